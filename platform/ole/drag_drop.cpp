// Drag and drop between windows of any process (see data_transfer.h).
#include <cstring>
#include <map>

#include "platform/ole/data_transfer.h"
#include "platform/win16/desk_client.h"
#include "platform/win16/cursor.h"
#include "platform/win16/modules.h"

namespace ole {

using win16::HGLOBAL;
using win16::HWND;
using win16::LPARAM;
using win16::LRESULT;
using win16::POINT;
using win16::UINT;
using win16::WPARAM;

namespace {


enum DragOp : uint16_t { kEnter = 1, kOver = 2, kLeave = 3, kDrop = 4 };

// What one call of the drag carries, in a shareable block.
struct DragCall {
  uint16_t op;
  uint16_t site;  // the data object's site (enter and drop)
  uint32_t keys;
  // Signed, since a point on a desktop can lie left of or above the origin.
  int16_t x, y;   // screen coordinates
  uint32_t effect;  // the effects the source allows
};

// Registering the same name gives the same number in each process, so both ends agree without
// sharing a constant.
UINT DragMessage() { return win16::RegisterWindowMessage("OleDragDrop"); }

// Climbs only while the window has WS_CHILD: GetParent of a popup gives its owner, and the climb
// must stop at the popup. A control in a dialog gives the dialog, not the window that owns it.
HWND TopLevelOf(HWND hwnd) {
  while (hwnd != 0 && (win16::GetWindowLong(hwnd, win16::GWL_STYLE) & win16::WS_CHILD) != 0) {
    const HWND parent = win16::GetParent(hwnd);
    if (parent == 0) break;
    hwnd = parent;
  }
  return hwnd;
}

// ----------------------------------------------------------------- the target's process

struct TopState {
  win16::LONG old_proc = 0;
  HWND entered = 0;  // the registered window the drag is over, 0: none
  std::shared_ptr<DataObject> data;
};

std::map<HWND, DropTarget*>& Targets() {
  static auto* targets = new std::map<HWND, DropTarget*>;
  return *targets;
}
// The entry of a top-level window exists while TopProc stands in for its procedure. Map nodes stay
// in place, so Serve's reference to one survives a target registering other windows during a call.
std::map<HWND, TopState>& Tops() {
  static auto* tops = new std::map<HWND, TopState>;
  return *tops;
}

// The right and bottom edges lie outside, so neighbours that share an edge do not both claim a
// point: a window from x 10 to 20 holds 10 to 19.
bool Contains(HWND hwnd, POINT screen) {
  win16::RECT r;
  win16::GetWindowRect(hwnd, &r);
  return screen.x >= r.left && screen.x < r.right && screen.y >= r.top && screen.y < r.bottom;
}

// The registered window under the point: the deepest visible window there,
// or the nearest of its parents with a target.
HWND RegisteredAt(HWND top, POINT screen) {
  HWND found = top;
  for (bool deeper = true; deeper;) {
    deeper = false;
    for (HWND c = win16::GetWindow(found, win16::GW_CHILD); c != 0; c = win16::GetWindow(c, win16::GW_HWNDNEXT)) {
      if (!win16::IsWindowVisible(c) || !Contains(c, screen)) continue;
      found = c;
      deeper = true;
      break;
    }
  }
  for (HWND w = found; w != 0; w = w == top ? 0 : win16::GetParent(w))
    if (Targets().count(w) != 0) return w;
  return 0;
}

// Leaves state.data alone, because a move between two registered windows of one top-level window
// still needs it. The count check keeps operator[] from adding an empty target.
uint32_t Leave(TopState& state) {
  if (state.entered != 0 && Targets().count(state.entered) != 0) Targets()[state.entered]->DragLeave();
  state.entered = 0;
  return DROPEFFECT_NONE;
}

// Turns one call into the target's DragEnter, DragOver, DragLeave and Drop. A target is entered
// before it gets any other call, a failing target counts as refusing, and answers are cut to the
// effects the source allows: allowed 1 (copy), answered 2 (move), gives 2 & 1 = 0, none.
uint32_t Serve(HWND top, TopState& state, const DragCall& call) {
  const POINT at{call.x, call.y};
  if (call.op == kLeave) {
    Leave(state);
    state.data.reset();
    return DROPEFFECT_NONE;
  }
  if (call.op == kEnter || !state.data) state.data = DataObjectOfSite(call.site);
  if (!state.data) return DROPEFFECT_NONE;
  const HWND under = RegisteredAt(top, at);
  if (under != state.entered) {
    Leave(state);
    if (under != 0) {
      uint32_t effect = call.effect;
      state.entered = under;
      if (FAILED(Targets()[under]->DragEnter(state.data, call.keys, at, &effect))) effect = DROPEFFECT_NONE;
      // DragEnter's answer serves for an enter or over. A drop goes on instead, so a target first
      // reached by the drop gets both DragEnter and Drop.
      if (call.op != kDrop) return effect & call.effect;
    }
  }
  // Also catches a target that revoked itself inside DragEnter, which clears entered, before it is
  // looked up.
  if (state.entered == 0) return DROPEFFECT_NONE;
  DropTarget* target = Targets()[state.entered];
  uint32_t effect = call.effect;
  if (call.op == kDrop) {
    // The state is cleared before Drop runs, with the local pointer keeping the data alive, since
    // Drop may serve messages that bring a new drag into the same state.
    std::shared_ptr<DataObject> data = state.data;
    state.entered = 0;
    state.data.reset();
    if (FAILED(target->Drop(data, call.keys, at, &effect))) effect = DROPEFFECT_NONE;
    return effect & call.effect;
  }
  if (FAILED(target->DragOver(call.keys, at, &effect))) effect = DROPEFFECT_NONE;
  return effect & call.effect;
}

LRESULT TopProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto it = Tops().find(hwnd);
  if (it == Tops().end()) return win16::DefWindowProc(hwnd, message, wparam, lparam);
  // Copied out because WM_NCDESTROY erases the entry before the old procedure gets the message.
  const win16::LONG old = it->second.old_proc;
  if (message == DragMessage()) {
    DragCall call{};
    const auto block = static_cast<HGLOBAL>(lparam);
    const void* bytes = win16::GlobalLock(block);
    const bool whole = bytes != nullptr && win16::GlobalSize(block) >= sizeof call;
    // Copied and unlocked before Serve, so no lock is held while the target's code runs. A block
    // smaller than DragCall is answered with 0, no effect.
    if (whole) std::memcpy(&call, bytes, sizeof call);
    win16::GlobalUnlock(block);
    return whole ? static_cast<LRESULT>(Serve(hwnd, it->second, call)) : 0;
  }
  if (message == win16::WM_NCDESTROY) {
    win16::SetWindowLong(hwnd, win16::GWL_WNDPROC, old);
    Tops().erase(it);
  }
  return win16::CallWindowProc(win16::WndProcFromValue(old), hwnd, message, wparam, lparam);
}

// ----------------------------------------------------------------- the source's process

LRESULT TrackProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return win16::DefWindowProc(hwnd, message, wparam, lparam);
}

HWND MakeTrackWindow() { return CreateLayerWindow("OleDragTrack", TrackProc); }

// The button is passed in from what the loop has seen; Shift and Ctrl come from GetKeyState,
// negative while a key is down. Button and Ctrl give 1 | 8 = 9.
uint32_t KeysNow(bool button) {
  uint32_t keys = button ? MK_LBUTTON : 0;
  if (win16::GetKeyState(win16::VK_SHIFT) < 0) keys |= MK_SHIFT;
  if (win16::GetKeyState(win16::VK_CONTROL) < 0) keys |= MK_CONTROL;
  return keys;
}

// The source's side of the talk, with one top-level window at a time. One block serves all calls,
// because SendMessage returns only when the target is done reading it.
class Drag {
 public:
  Drag(HWND site, uint32_t ok) : site_(site), ok_(ok) {
    block_ = win16::GlobalAlloc(win16::GMEM_MOVEABLE | win16::GMEM_DDESHARE, sizeof(DragCall));
  }
  ~Drag() {
    if (block_ != 0) win16::GlobalFree(block_);
  }
  bool ready() const { return block_ != 0; }

  // The pointer is at the point: the window there hears of it.
  uint32_t Move(POINT screen, uint32_t keys) {
    const HWND top = win16::DeskTopWindowAt(screen);
    if (top != top_) {
      // Sent before top_ changes, since Call addresses top_.
      if (top_ != 0) Call(kLeave, keys, screen);
      top_ = top;
      effect_ = top_ != 0 ? Call(kEnter, keys, screen) : DROPEFFECT_NONE;
    } else if (top_ != 0) {
      effect_ = Call(kOver, keys, screen);
    }
    return effect_;
  }
  void Leave(POINT screen) {
    if (top_ != 0) Call(kLeave, 0, screen);
    top_ = 0;
    effect_ = DROPEFFECT_NONE;
  }
  uint32_t Drop(POINT screen, uint32_t keys) {
    // Where the last answer was none, the window hears a leave rather than a drop, so it still
    // lets go of the data.
    if (top_ == 0 || effect_ == DROPEFFECT_NONE) {
      Leave(screen);
      return DROPEFFECT_NONE;
    }
    const uint32_t done = Call(kDrop, keys, screen);
    top_ = 0;
    return done;
  }

 private:
  uint32_t Call(DragOp op, uint32_t keys, POINT screen) {
    // A window that closed during the drag is forgotten, and the next Move enters whatever lies
    // there then.
    if (!win16::IsWindow(top_)) {
      top_ = 0;
      return DROPEFFECT_NONE;
    }
    DragCall call{op, site_, keys, screen.x, screen.y, ok_};
    void* to = win16::GlobalLock(block_);
    if (to == nullptr) return DROPEFFECT_NONE;
    std::memcpy(to, &call, sizeof call);
    win16::GlobalUnlock(block_);
    const auto answer = static_cast<uint32_t>(win16::SendMessage(top_, DragMessage(), 0, block_));
    return answer & ok_;
  }

  HWND site_;
  uint32_t ok_;
  HGLOBAL block_ = 0;
  HWND top_ = 0;
  // The answer to the last enter or over; a drop is sent only when it is not none.
  uint32_t effect_ = DROPEFFECT_NONE;
};

}  // namespace

HRESULT DropSource::QueryContinueDrag(bool escape, uint32_t keys) {
  if (escape) return DRAGDROP_S_CANCEL;
  if ((keys & MK_LBUTTON) == 0) return DRAGDROP_S_DROP;
  return S_OK;
}

HRESULT DropSource::GiveFeedback(uint32_t) { return DRAGDROP_S_USEDEFAULTCURSORS; }

win16::HCURSOR DragCursor(uint32_t effect) {
  // With several bits set, link goes before move and move before copy: 3 (copy and move) shows the
  // move cursor.
  UINT id = win16::IDC_ARROW;
  if (effect & DROPEFFECT_LINK) id = win16::IDC_UPARROW;
  else if (effect & DROPEFFECT_MOVE) id = win16::IDC_SIZE;
  else if (effect & DROPEFFECT_COPY) id = win16::IDC_CROSS;
  return win16::LoadCursor(0, win16::MAKEINTRESOURCE(id));
}

HRESULT RegisterDragDrop(HWND hwnd, DropTarget* target) {
  if (!win16::IsWindow(hwnd) || target == nullptr) return DRAGDROP_E_INVALIDHWND;
  if (Targets().count(hwnd) != 0) return DRAGDROP_E_ALREADYREGISTERED;
  const HWND top = TopLevelOf(hwnd);
  // One replacement serves all registered windows under the same top. A second one would store
  // TopProc as its own old procedure, and CallWindowProc would never reach the real one.
  if (Tops().count(top) == 0) {
    TopState state;
    state.old_proc = win16::SetWindowLong(top, win16::GWL_WNDPROC, win16::WndProcValue(TopProc));
    Tops()[top] = state;
  }
  Targets()[hwnd] = target;
  return S_OK;
}

HRESULT RevokeDragDrop(HWND hwnd) {
  auto it = Targets().find(hwnd);
  if (it == Targets().end()) return DRAGDROP_E_NOTREGISTERED;
  Targets().erase(it);
  // Forgets the window where a drag is over it, so no DragLeave goes to the revoked target.
  // TopProc stays in place until the top-level window is destroyed.
  for (auto& [top, state] : Tops())
    if (state.entered == hwnd) state.entered = 0;
  return S_OK;
}

HRESULT DoDragDrop(std::shared_ptr<DataObject> data, DropSource* source, uint32_t ok_effects, uint32_t* effect) {
  if (effect != nullptr) *effect = DROPEFFECT_NONE;
  if (!data || source == nullptr) return E_FAIL;
  const HWND site = ShareDataObject(data);
  const HWND track = MakeTrackWindow();
  if (site == 0 || track == 0) {
    if (site != 0) UnshareDataObject(site);
    if (track != 0) win16::DestroyWindow(track);
    return E_OUTOFMEMORY;
  }
  Drag drag(site, ok_effects);
  // The tracking window holds the mouse: every move and the release come to
  // it, wherever the pointer is (under X the pressing window keeps the
  // pointer's events until the button goes up, and they come through it).
  win16::SetCapture(track);
  HRESULT result = drag.ready() ? S_OK : E_OUTOFMEMORY;
  uint32_t done = DROPEFFECT_NONE;
  POINT last{0, 0};
  bool button = true;
  uint32_t shown = 0xFFFFFFFF;
  auto feedback = [&](uint32_t now) {
    if (source->GiveFeedback(now) == DRAGDROP_S_USEDEFAULTCURSORS && now != shown) win16::SetCursor(DragCursor(now));
    shown = now;
  };
  while (result == S_OK) {
    win16::MSG m;
    if (!win16::GetMessage(&m, 0, 0, 0)) {
      // GetMessage took the quit off the queue; posting it again lets the program's own loop see
      // it.
      win16::PostQuitMessage(static_cast<int16_t>(m.wParam));
      result = DRAGDROP_S_CANCEL;
      break;
    }
    bool escape = false;
    bool moved = false;
    if (m.message >= win16::WM_MOUSEFIRST && m.message <= win16::WM_MOUSELAST) {
      // Sign-extended, because with the mouse captured a point left of or above the window is
      // negative: 0xFFFB is -5, not 65531.
      POINT p{static_cast<int16_t>(win16::LOWORD(m.lParam)), static_cast<int16_t>(win16::HIWORD(m.lParam))};
      win16::ClientToScreen(m.hwnd, &p);
      last = p;
      moved = true;
      if (m.message == win16::WM_LBUTTONUP) button = false;
    } else if (m.message == win16::WM_KEYDOWN || m.message == win16::WM_KEYUP) {
      if (m.message == win16::WM_KEYDOWN && m.wParam == win16::VK_ESCAPE) escape = true;
      // Shift and Ctrl change the effect where the pointer is.
      moved = m.wParam == win16::VK_SHIFT || m.wParam == win16::VK_CONTROL;
    } else if (m.message == win16::WM_CHAR || m.message == win16::WM_SYSKEYDOWN || m.message == win16::WM_SYSKEYUP) {
      // Typing goes nowhere while dragging.
    } else {
      win16::TranslateMessage(&m);
      win16::DispatchMessage(&m);
      if (win16::GetCapture() != track) escape = true;  // someone took the mouse away
    }
    const uint32_t keys = KeysNow(button);
    const HRESULT go = source->QueryContinueDrag(escape, keys);
    if (go == DRAGDROP_S_CANCEL) {
      drag.Leave(last);
      result = DRAGDROP_S_CANCEL;
    } else if (go == DRAGDROP_S_DROP) {
      done = drag.Drop(last, keys);
      result = DRAGDROP_S_DROP;
    } else if (moved) {
      feedback(drag.Move(last, keys));
    }
  }
  if (win16::GetCapture() == track) win16::ReleaseCapture();
  win16::DestroyWindow(track);
  // The site goes only after Drop has returned, since a target in another process reads the data
  // through it.
  UnshareDataObject(site);
  win16::SetCursor(win16::LoadCursor(0, win16::MAKEINTRESOURCE(win16::IDC_ARROW)));
  if (effect != nullptr) *effect = result == DRAGDROP_S_DROP ? done : DROPEFFECT_NONE;
  return result;
}

}  // namespace ole
