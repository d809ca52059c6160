// The container's side of in-place activation.
//
// The object's server runs in a process of its own, and the desk shows
// top-level windows only, so the object's in-place window is a borderless
// top-level window of the server that the container keeps over the item's
// place in its view: it tells the server the place and the view's visible
// part in screen coordinates whenever the item, the view or the frame moves.
//
// While the object is UI-active the container's frame shows a shared menu
// bar: the container's in-place menu (its groups parted by two separators:
// file | container | window) with the object's groups (edit | object |
// help) between them, in that order. The frame's window procedure is hooked
// meanwhile: a command of the object's pop-ups is posted to the object's
// window, the object's pop-ups are brought up to date by the object before
// they open, and moving or sizing the frame moves the object's window with
// it. The container's in-place accelerators go to the object with the
// activation: the object hands a key they name back to the frame as its
// command (Esc ending the editing, for one).
#include <algorithm>
#include <map>

#include "platform/win16/display.h"
#include "platform/winfw/afx_document.h"
#include "platform/winfw/afx_exceptions.h"
#include "platform/winfw/doc_template.h"
#include "platform/winfw/frames.h"
#include "platform/winfw/ole_client_item.h"

namespace winfw {

using win16::HMENU;
using win16::UINT;

namespace {

struct FrameHook {
  win16::WNDPROC old = nullptr;
  COleClientItem* item = nullptr;
};
std::map<HWND, FrameHook>& Hooks() {
  static std::map<HWND, FrameHook> hooks;
  return hooks;
}

win16::RECT ToScreen(HWND window, const win16::RECT& r) {
  win16::POINT a{r.left, r.top}, b{r.right, r.bottom};
  win16::ClientToScreen(window, &a);
  win16::ClientToScreen(window, &b);
  return win16::RECT{a.x, a.y, b.x, b.y};
}

// The top-level menu split at its separators: three groups of positions.
std::vector<std::vector<int>> Groups(HMENU menu) {
  std::vector<std::vector<int>> groups(1);
  const int count = win16::GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    const int state = win16::GetMenuState(menu, static_cast<UINT>(i), win16::MF_BYPOSITION);
    if (state != -1 && (state & win16::MF_SEPARATOR) != 0 && win16::GetSubMenu(menu, i) == 0) {
      groups.emplace_back();
    } else {
      groups.back().push_back(i);
    }
  }
  groups.resize(3);
  return groups;
}

std::vector<std::vector<const ole::MenuEntry*>> EntryGroups(const std::vector<ole::MenuEntry>& menu) {
  std::vector<std::vector<const ole::MenuEntry*>> groups(1);
  for (const ole::MenuEntry& e : menu) {
    if ((e.flags & win16::MF_SEPARATOR) != 0 && (e.flags & win16::MF_POPUP) == 0) {
      groups.emplace_back();
    } else {
      groups.back().push_back(&e);
    }
  }
  groups.resize(3);
  return groups;
}

void Commands(const std::vector<ole::MenuEntry>& entries, std::vector<UINT>* ids) {
  for (const ole::MenuEntry& e : entries) {
    if ((e.flags & win16::MF_POPUP) != 0) {
      Commands(e.items, ids);
    } else if ((e.flags & win16::MF_SEPARATOR) == 0) {
      ids->push_back(e.id);
    }
  }
}

// Sets the states of the pop-up's items from the object's entries.
void ApplyStates(HMENU popup, const std::vector<ole::MenuEntry>& entries) {
  const int count = std::min<int>(win16::GetMenuItemCount(popup), static_cast<int>(entries.size()));
  for (int i = 0; i < count; ++i) {
    const ole::MenuEntry& e = entries[static_cast<size_t>(i)];
    if (HMENU sub = win16::GetSubMenu(popup, i)) {
      ApplyStates(sub, e.items);
      continue;
    }
    if ((e.flags & win16::MF_SEPARATOR) != 0) continue;
    win16::EnableMenuItem(popup, static_cast<UINT>(i),
                          win16::MF_BYPOSITION | (e.flags & (win16::MF_GRAYED | win16::MF_DISABLED)));
    win16::CheckMenuItem(popup, static_cast<UINT>(i), win16::MF_BYPOSITION | (e.flags & win16::MF_CHECKED));
  }
}

}  // namespace

win16::LRESULT InPlaceFrameHook(HWND hwnd, UINT message, win16::WPARAM wparam, win16::LPARAM lparam) {
  auto it = Hooks().find(hwnd);
  if (it == Hooks().end()) return win16::DefWindowProc(hwnd, message, wparam, lparam);
  const FrameHook hook = it->second;
  COleClientItem* item = hook.item;
  switch (message) {
    case win16::WM_COMMAND:
      // A menu command (no control) of the object's pop-ups is the object's.
      if (win16::LOWORD(lparam) == 0 && item->m_hWndServer != 0 &&
          std::find(item->server_commands_.begin(), item->server_commands_.end(), wparam) !=
              item->server_commands_.end()) {
        win16::PostMessage(item->m_hWndServer, win16::WM_COMMAND, wparam, 0);
        return 0;
      }
      break;
    case win16::WM_INITMENUPOPUP:
      if (std::find(item->server_popups_.begin(), item->server_popups_.end(), static_cast<HMENU>(wparam)) !=
          item->server_popups_.end()) {
        std::vector<ole::MenuEntry> menu;
        if (item->object_ && ole::SUCCEEDED(item->object_->GetInPlaceMenu(&menu))) {
          std::vector<const ole::MenuEntry*> popups;
          for (const ole::MenuEntry& e : menu) {
            if ((e.flags & win16::MF_POPUP) != 0) popups.push_back(&e);
          }
          for (size_t i = 0; i < popups.size() && i < item->server_popups_.size(); ++i) {
            ApplyStates(item->server_popups_[i], popups[i]->items);
          }
        }
        return 0;
      }
      break;
    case win16::WM_MENUSELECT: {
      // The prompt of the object's own command comes from the object.
      const win16::WORD flags = win16::LOWORD(lparam);
      const bool command = flags != 0xFFFF && (flags & (win16::MF_POPUP | win16::MF_SEPARATOR)) == 0;
      auto* frame = dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(hwnd));
      std::string prompt;
      if (command && frame != nullptr && item->object_ &&
          std::find(item->server_commands_.begin(), item->server_commands_.end(), wparam) !=
              item->server_commands_.end() &&
          ole::SUCCEEDED(item->object_->GetCommandPrompt(wparam, &prompt))) {
        frame->SetMessageText(prompt.c_str());
        return 0;
      }
      break;
    }
    case win16::WM_DESTROY: {
      // The frame goes first: its menu bar must not take the container's pop-ups with it.
      item->RestoreMenus();
      return win16::CallWindowProc(hook.old, hwnd, message, wparam, lparam);
    }
    default:
      break;
  }
  const win16::LRESULT result = win16::CallWindowProc(hook.old, hwnd, message, wparam, lparam);
  // The frame put a menu bar of its own up meanwhile (an MDI frame does at
  // idle time): that is the bar it shows once the object is done; the
  // shared bar stays until then.
  if (Hooks().count(hwnd) != 0 && item->shared_menu_ != 0 && win16::IsWindow(hwnd)) {
    const HMENU now = win16::GetMenu(hwnd);
    if (now != item->shared_menu_ && now != 0) {
      item->saved_menu_ = now;
      win16::SetMenu(hwnd, item->shared_menu_);
      win16::DrawMenuBar(hwnd);
    }
  }
  // The frame moved, or came to the front over the object's window: the
  // object's window follows.
  const bool activated = message == win16::WM_ACTIVATE && win16::LOWORD(wparam) != win16::WA_INACTIVE;
  if ((message == win16::WM_MOVE || message == win16::WM_SIZE || activated) && Hooks().count(hwnd) != 0 &&
      item->IsInPlaceActive()) {
    item->SetItemRects();
  }
  return result;
}

BOOL COleClientItem::DoVerb(int32_t verb, CView* view, win16::MSG* msg) {
  Activate(verb, view, msg);
  return 1;
}

void COleClientItem::Activate(int32_t verb, CView* view, win16::MSG*) {
  if (!object_) AfxThrowOleException(ole::E_FAIL);
  if (view != nullptr) m_pView = view;
  if ((verb == ole::OLEIVERB_PRIMARY || verb == ole::OLEIVERB_SHOW) && view != nullptr && view->m_hWnd != 0) {
    if (IsInPlaceActive() && m_pView == view) {
      if (m_nItemState == activeState) OnActivateUI();
      return;
    }
    if (ActivateInPlace(view)) return;
  }
  const ole::HRESULT hr = object_->DoVerb(verb);
  if (ole::FAILED(hr)) AfxThrowOleException(hr);
}

bool COleClientItem::ActivateInPlace(CView* view) {
  if (IsInPlaceActive()) Deactivate();
  m_pView = view;
  ole::InPlaceFrameInfo info;
  info.view = view->m_hWnd;
  info.frame = FrameWindow();
  CRect position, clip;
  OnGetItemPosition(position);
  OnGetClipRect(clip);
  info.position = ToScreen(view->m_hWnd, position);
  info.clip = ToScreen(view->m_hWnd, clip);
  HMENU menu = 0;
  win16::HACCEL accelerators = 0;
  OnGetInPlaceResources(&menu, &accelerators);
  size_t count = 0;
  if (const win16::AccelEntry* entries = win16::AcceleratorEntries(accelerators, &count)) {
    for (size_t i = 0; i < count; ++i) {
      info.accelerators.push_back(entries[i]);
      if (entries[i].flags & win16::FLAST_ACCEL) break;
    }
  }
  HWND window = 0;
  if (ole::FAILED(object_->ActivateInPlace(info, &window)) || window == 0) return false;
  // Active once the object took the place (an object that cannot be
  // activated in place leaves the item, and the view's selection, alone).
  m_hWndServer = window;
  OnActivate();
  OnActivateUI();
  return true;
}

void COleClientItem::OnActivateUI() {
  m_nItemState = activeUIState;
  MergeMenus();
}

void COleClientItem::Deactivate() {
  if (!IsInPlaceActive()) return;
  if (m_nItemState == activeUIState) DeactivateUI();
  if (!IsInPlaceActive()) return;
  // The object tells us it went (OnInPlaceDeactivate) before it answers;
  // one that does not is taken as gone all the same.
  if (object_) object_->InPlaceDeactivate();
  if (IsInPlaceActive()) OnDeactivate();
}

void COleClientItem::DeactivateUI() {
  if (m_nItemState != activeUIState) return;
  if (object_) object_->UIDeactivate();
  if (m_nItemState == activeUIState) OnDeactivateUI(0);
}

void COleClientItem::OnDeactivateUI(BOOL) {
  RestoreMenus();
  if (m_nItemState == activeUIState) m_nItemState = activeState;
  if (m_pView != nullptr && m_pView->m_hWnd != 0) {
    win16::SetFocus(m_pView->m_hWnd);
    // The screen's keyboard, which the object's window had, comes back.
    win16::DisplayTakeKeyboard(m_pView->m_hWnd);
  }
}

void COleClientItem::OnDeactivate() {
  RestoreMenus();
  m_hWndServer = 0;
  if (IsInPlaceActive()) m_nItemState = loadedState;
}

void COleClientItem::SetItemRects(const win16::RECT* position, const win16::RECT* clip) {
  if (!IsInPlaceActive() || !object_ || m_pView == nullptr || m_pView->m_hWnd == 0) return;
  CRect place, visible;
  if (position != nullptr) {
    static_cast<win16::RECT&>(place) = *position;
  } else {
    OnGetItemPosition(place);
  }
  if (clip != nullptr) {
    static_cast<win16::RECT&>(visible) = *clip;
  } else {
    OnGetClipRect(visible);
  }
  object_->SetObjectRects(ToScreen(m_pView->m_hWnd, place), ToScreen(m_pView->m_hWnd, visible));
}

void COleClientItem::OnGetClipRect(CRect& clip) {
  clip = CRect();
  if (m_pView != nullptr && m_pView->m_hWnd != 0) m_pView->GetClientRect(&clip);
}

BOOL COleClientItem::OnChangeItemPosition(const CRect& position) {
  SetItemRects(&position);
  return 1;
}

void COleClientItem::OnGetInPlaceResources(HMENU* menu, win16::HACCEL* accelerators) {
  *menu = 0;
  *accelerators = 0;
  COleDocument* document = GetDocument();
  if (document == nullptr) return;
  *menu = document->m_hMenuInPlace;
  *accelerators = document->m_hAccelInPlace;
  // The template's container resources (SetContainerInfo), unless the
  // document was given its own.
  if (CDocTemplate* docs = document->GetDocTemplate()) {
    if (*menu == 0) *menu = docs->m_hMenuInPlace;
    if (*accelerators == 0) *accelerators = docs->m_hAccelInPlace;
  }
}

HWND COleClientItem::FrameWindow() const {
  if (m_pView == nullptr) return 0;
  HWND top = m_pView->m_hWnd;
  while (top != 0 && win16::GetParent(top) != 0) top = win16::GetParent(top);
  return top;
}

void COleClientItem::MergeMenus() {
  if (shared_menu_ != 0) return;
  const HWND frame = FrameWindow();
  HMENU container = 0;
  win16::HACCEL accelerators = 0;
  OnGetInPlaceResources(&container, &accelerators);
  // One object at a time has its menus in a frame (another view of the
  // frame, a splitter's other pane, may hold one): that one's go first.
  auto other = Hooks().find(frame);
  if (other != Hooks().end() && other->second.item != this) other->second.item->DeactivateUI();
  std::vector<ole::MenuEntry> server;
  if (frame == 0 || !object_ || ole::FAILED(object_->GetInPlaceMenu(&server))) return;
  HMENU shared = win16::CreateMenu();
  if (shared == 0) return;
  const auto ours = container != 0 ? Groups(container) : std::vector<std::vector<int>>(3);
  const auto theirs = EntryGroups(server);
  server_commands_.clear();
  server_popups_.clear();
  container_positions_.clear();
  int at = 0;
  for (size_t group = 0; group < 3; ++group) {
    for (int position : ours[group]) {
      char text[256] = {};
      win16::GetMenuString(container, static_cast<UINT>(position), text, sizeof text, win16::MF_BYPOSITION);
      if (HMENU popup = win16::GetSubMenu(container, position)) {
        win16::AppendMenu(shared, win16::MF_POPUP, popup, text);
      } else {
        win16::AppendMenu(shared, win16::MF_STRING, static_cast<UINT>(win16::GetMenuItemID(container, position)),
                          text);
      }
      container_positions_.push_back(at++);
    }
    for (const ole::MenuEntry* e : theirs[group]) {
      if ((e->flags & win16::MF_POPUP) != 0) {
        HMENU popup = ole::BuildMenu(e->items, true);
        if (popup == 0) continue;
        win16::AppendMenu(shared, win16::MF_POPUP, popup, e->text.c_str());
        server_popups_.push_back(popup);
        Commands(e->items, &server_commands_);
      } else {
        win16::AppendMenu(shared, win16::MF_STRING | (e->flags & (win16::MF_GRAYED | win16::MF_DISABLED)), e->id,
                          e->text.c_str());
        server_commands_.push_back(e->id);
      }
      ++at;
    }
  }
  saved_menu_ = win16::GetMenu(frame);
  shared_menu_ = shared;
  menu_frame_ = frame;
  win16::SetMenu(frame, shared);
  win16::DrawMenuBar(frame);
  if (Hooks().count(frame) == 0) {
    FrameHook hook;
    hook.old = win16::WndProcFromValue(
        win16::SetWindowLong(frame, win16::GWL_WNDPROC, win16::WndProcValue(InPlaceFrameHook)));
    hook.item = this;
    Hooks()[frame] = hook;
  } else {
    Hooks()[frame].item = this;
  }
}

void COleClientItem::RestoreMenus() {
  if (shared_menu_ == 0) return;
  const HWND frame = menu_frame_;
  auto hook = Hooks().find(frame);
  if (hook != Hooks().end() && hook->second.item == this) {
    if (win16::WndProcFromValue(win16::GetWindowLong(frame, win16::GWL_WNDPROC)) == InPlaceFrameHook) {
      win16::SetWindowLong(frame, win16::GWL_WNDPROC, win16::WndProcValue(hook->second.old));
    }
    Hooks().erase(hook);
  }
  if (win16::IsWindow(frame) && win16::GetMenu(frame) == shared_menu_) {
    win16::SetMenu(frame, win16::IsMenu(saved_menu_) ? saved_menu_ : 0);
    win16::DrawMenuBar(frame);
  }
  // The container's pop-ups stay its own: out of the shared bar before it goes.
  for (auto position = container_positions_.rbegin(); position != container_positions_.rend(); ++position) {
    win16::RemoveMenu(shared_menu_, static_cast<UINT>(*position), win16::MF_BYPOSITION);
  }
  win16::DestroyMenu(shared_menu_);
  shared_menu_ = 0;
  saved_menu_ = 0;
  menu_frame_ = 0;
  server_commands_.clear();
  server_popups_.clear();
  container_positions_.clear();
}

// ----------------------------------------------------------------- the object's calls

ole::HRESULT COleClientItem::Site::SaveObject() {
  COleClientItem* item = item_;
  if (!item->object_) return ole::E_FAIL;
  if (!item->m_lpStorage) {
    try {
      item->GetItemStorage(true);
    } catch (CException&) {
      return ole::STG_E_WRITEFAULT;
    }
  }
  ole::HRESULT hr = item->object_->Save(*item->m_lpStorage);
  if (ole::SUCCEEDED(hr)) hr = item->m_lpStorage->Commit();
  if (ole::FAILED(hr)) return hr;
  if (COleDocument* document = item->GetDocument()) document->SetModifiedFlag();
  item->OnChange(OLE_SAVED, 0);
  return ole::S_OK;
}

void COleClientItem::Site::OnDataChange(uint32_t aspect) { item_->OnChange(OLE_CHANGED, aspect); }

void COleClientItem::Site::OnPosRectChange(const win16::RECT& position) {
  if (item_->m_pView == nullptr || item_->m_pView->m_hWnd == 0) return;
  win16::POINT a{position.left, position.top}, b{position.right, position.bottom};
  win16::ScreenToClient(item_->m_pView->m_hWnd, &a);
  win16::ScreenToClient(item_->m_pView->m_hWnd, &b);
  item_->OnChangeItemPosition(CRect(a.x, a.y, b.x, b.y));
}

void COleClientItem::Site::OnUIDeactivate() {
  if (item_->m_nItemState == activeUIState) item_->OnDeactivateUI(0);
}

void COleClientItem::Site::OnInPlaceDeactivate() {
  if (item_->IsInPlaceActive()) item_->OnDeactivate();
}

void COleClientItem::Site::OnShowWindow(bool shown) {
  if (shown) {
    item_->m_nItemState = openState;
  } else if (item_->m_nItemState == openState) {
    item_->m_nItemState = loadedState;
  }
  item_->OnChange(OLE_CHANGED_STATE, shown ? 1 : 0);
}

}  // namespace winfw
