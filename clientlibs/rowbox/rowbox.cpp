// ROWBOX: the control window, its list pane and the library's exports.
//
// Each control is a CVirtualListCtrl whose window holds a vertical scroll bar
// and a CVirtualListPane that shows the rows. The pane keeps only the keys of
// its visible rows; every key comes from the owner through AskOwner, and every
// row is painted by the owner's draw callback.
#include "clientlibs/rowbox/rowbox.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <string>

#include "platform/win16/controls.h"
#include "platform/win16/global_memory.h"
#include "platform/win16/modules.h"

using namespace win16;

namespace rowbox {

bool SameKey(const ListKey& a, const ListKey& b) { return std::memcmp(a.bytes, b.bytes, 7) == 0; }

bool IsZeroKey(const ListKey& key) {
  static const ListKey zero;
  return SameKey(key, zero);
}

ListKey MakeKey(uint32_t first, uint8_t second, uint16_t third) {
  ListKey key;
  for (int i = 0; i < 4; ++i) key.bytes[i] = static_cast<uint8_t>(first >> (8 * i));
  key.bytes[4] = second;
  key.bytes[5] = static_cast<uint8_t>(third);
  key.bytes[6] = static_cast<uint8_t>(third >> 8);
  return key;
}

uint32_t KeyFirst(const ListKey& key) {
  uint32_t first = 0;
  for (int i = 0; i < 4; ++i) first |= static_cast<uint32_t>(key.bytes[i]) << (8 * i);
  return first;
}

namespace {

constexpr WORD VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
constexpr UINT WM_CANCELMODE = 0x001F;
constexpr int16_t kScrollLimit = 32700;

// The one all-zero key of the library: every NULL answer of the owner becomes it.
ListKey ZeroKey;

HINSTANCE hModule = 0;
std::string ClassName;  // the module's window class, registered on first use
int16_t PendingCx = 0, PendingCy = 0;  // a size that arrived before creation finished

class CVirtualListCtrl;

// The pane inside a control: its page of keys and the single-selection caret.
class CVirtualListPane {
 public:
  explicit CVirtualListPane(CVirtualListCtrl* control);
  virtual ~CVirtualListPane();

  HWND m_hWnd = 0;
  int16_t visible_rows = 0;
  int16_t client_height = 0;
  CVirtualListCtrl* control;
  int16_t row_height;
  ListKey current;
  int16_t caret_row = -1;
  std::deque<ListKey> page;
  std::list<ListKey> selection;  // multiple selection, in the order selected
  ListKey anchor;                 // the fixed end of ranges, or the ZeroKey
  ListKey range_end;              // the moving end, or the ZeroKey
  int16_t drag_value = 0;
  HWND drag_target_window = 0;
  CVirtualListCtrl* drag_target = nullptr;
  int16_t filling = 0;

  void FillPage(const ListKey* top);
  int16_t Scroll(WPARAM code);
  void SelectRow(int16_t row);
  void SetCurrentKey(const ListKey& key);
  void Reset();
  int16_t RowOfKey(const ListKey& key) const;
  int16_t RowOfKeyWithRefill(const ListKey& key);
  void DrawRow(HDC dc, int16_t row, BOOL selected, WORD action);
  void RepaintRowOfKey(const ListKey& key, WORD action);
  bool IsSelected(const ListKey& key) const;
  bool SetSelected(const ListKey& key, bool select);  // returns the previous state

  LRESULT Message(UINT message, WPARAM wparam, LPARAM lparam);

 private:
  void Paint();
  void ResizeRows();
};

class CVirtualListCtrl {
 public:
  CVirtualListCtrl();
  virtual ~CVirtualListCtrl();

  HWND m_hWnd = 0;
  CVirtualListPane* pane = nullptr;
  HWND scroll_bar = 0;
  void* type_ahead = nullptr;  // the open type-ahead box; none is ever opened yet
  ListDataProc data = nullptr;
  ListDrawProc draw = nullptr;
  int16_t multiple = 0;
  int16_t created = 0;
  int16_t row_height = 0;
  int32_t item_count = 0;
  uint32_t user_value = 0;
  HFONT font = 0;
  HGLOBAL key_block = 0;

  // Calls the owner's data callback with a copy of `key` in the key block.
  // Key codes answered with zero give the ZeroKey's address.
  intptr_t AskOwner(uint32_t code, const ListKey* key, intptr_t param);
  ListKey AskKey(uint32_t code, const ListKey* key, intptr_t param = 0) {
    return *reinterpret_cast<const ListKey*>(AskOwner(code, key, param));
  }
  ListKey* KeyBlock() { return static_cast<ListKey*>(GlobalLock(key_block)); }
  WORD Id() const { return GetWindowWord(m_hWnd, GWW_ID); }
  void Recount();
  void SetThumb(int16_t pos) { SetScrollPos(scroll_bar, SB_CTL, pos, TRUE); }
  int16_t ScrollAndThumb(WPARAM code);

  LRESULT Message(UINT message, WPARAM wparam, LPARAM lparam);

 private:
  void KeyDown(WPARAM key);
  void Char(WPARAM ch);
};

// Every control the library made, newest first.
std::list<CVirtualListCtrl*> LiveControlList;
// Windows of controls and panes, for the class's window procedure.
std::map<HWND, CVirtualListCtrl*> ControlWindows;
std::map<HWND, CVirtualListPane*> PaneWindows;

struct CreateParam {
  CVirtualListCtrl* control = nullptr;
  CVirtualListPane* pane = nullptr;
};

LRESULT ListWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lparam);
    const auto* param = static_cast<const CreateParam*>(cs->lpCreateParams);
    if (param && param->control) {
      param->control->m_hWnd = hwnd;
      ControlWindows[hwnd] = param->control;
    } else if (param && param->pane) {
      param->pane->m_hWnd = hwnd;
      PaneWindows[hwnd] = param->pane;
    }
  }
  if (message == WM_NCDESTROY) {
    if (auto c = ControlWindows.find(hwnd); c != ControlWindows.end()) {
      c->second->m_hWnd = 0;
      ControlWindows.erase(c);
    }
    if (auto p = PaneWindows.find(hwnd); p != PaneWindows.end()) {
      p->second->m_hWnd = 0;
      PaneWindows.erase(p);
    }
    return DefWindowProc(hwnd, message, wparam, lparam);
  }
  if (auto c = ControlWindows.find(hwnd); c != ControlWindows.end())
    return c->second->Message(message, wparam, lparam);
  if (auto p = PaneWindows.find(hwnd); p != PaneWindows.end())
    return p->second->Message(message, wparam, lparam);
  return DefWindowProc(hwnd, message, wparam, lparam);
}

bool RegisterListClass() {
  if (!ClassName.empty()) return true;
  const std::string name = "RowBox:" + std::to_string(hModule);
  WNDCLASS wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = ListWndProc;
  wc.hInstance = hModule;
  wc.hCursor = LoadCursor(0, MAKEINTRESOURCE(IDC_ARROW));
  wc.hbrBackground = GetStockObject(LTGRAY_BRUSH);
  wc.lpszClassName = name.c_str();
  if (!RegisterClass(&wc)) return false;
  ClassName = name;
  return true;
}

// ---------------------------------------------------------------- the control

CVirtualListCtrl::CVirtualListCtrl() { key_block = GlobalAlloc(GMEM_DDESHARE | GMEM_ZEROINIT, 8); }

CVirtualListCtrl::~CVirtualListCtrl() {
  if (key_block) GlobalFree(key_block);
  if (font) DeleteFont(font);
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
  if (m_hWnd) ControlWindows.erase(m_hWnd);
  delete pane;
}

intptr_t CVirtualListCtrl::AskOwner(uint32_t code, const ListKey* key, intptr_t param) {
  ListKey* block = nullptr;
  if (key) {
    block = KeyBlock();
    *block = *key;
  }
  const intptr_t answer = data ? data(Id(), code, block, param) : 0;
  if (block) GlobalUnlock(key_block);
  if (answer) return answer;
  const bool key_code = code == RBC_FIRST || code == RBC_NEXT || code == RBC_LAST ||
                        code == RBC_PREV || code == RBC_ATINDEX || code == RBC_FIND;
  return key_code ? reinterpret_cast<intptr_t>(&ZeroKey) : 0;
}

void CVirtualListCtrl::Recount() {
  // The whole answer is kept: a count cut to its low 16 bits would put the
  // thumb of a list of a million items at 16960.
  item_count = static_cast<int32_t>(
      std::clamp<intptr_t>(AskOwner(RBC_COUNT, nullptr, 0), 0, INT32_MAX));
  const int16_t rows = pane ? pane->visible_rows : 0;
  const int32_t top = std::max<int32_t>(0, std::min<int32_t>(kScrollLimit, item_count - rows));
  SetScrollRange(scroll_bar, SB_CTL, 0, static_cast<int16_t>(top), TRUE);
  EnableWindow(scroll_bar, item_count != 0);
}

int16_t CVirtualListCtrl::ScrollAndThumb(WPARAM code) {
  const int16_t scrolled = pane->Scroll(code);
  if (code == SB_TOP)
    SetThumb(0);
  else if (code == SB_BOTTOM)
    SetThumb(static_cast<int16_t>(std::min<int32_t>(item_count, kScrollLimit)));
  else
    SetThumb(static_cast<int16_t>(GetScrollPos(scroll_bar, SB_CTL) + scrolled));
  return scrolled;
}

LRESULT CVirtualListCtrl::Message(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE: {
      scroll_bar = CreateWindow("scrollbar", "", WS_CHILD | WS_VISIBLE | SBS_VERT, 0, 0, 0, 0,
                                m_hWnd, 0, hModule, nullptr);
      pane = new CVirtualListPane(this);
      CreateParam param;
      param.pane = pane;
      CreateWindow(ClassName.c_str(), "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, m_hWnd, 0, hModule,
                   &param);
      if (!scroll_bar || !pane->m_hWnd) return -1;
      pane->Reset();
      Recount();
      InvalidateRect(m_hWnd, nullptr, TRUE);
      created = 1;
      Message(WM_SIZE, 0, MAKELPARAM(static_cast<WORD>(PendingCx), static_cast<WORD>(PendingCy)));
      return 0;
    }
    case WM_SIZE: {
      const auto cx = static_cast<int16_t>(LOWORD(lparam));
      const auto cy = static_cast<int16_t>(HIWORD(lparam));
      if (!created) {
        PendingCx = cx;
        PendingCy = cy;
        return 0;
      }
      const int16_t bar = GetSystemMetrics(SM_CXVSCROLL);
      MoveWindow(scroll_bar, static_cast<int16_t>(cx - bar), 0, bar, cy, TRUE);
      MoveWindow(pane->m_hWnd, 0, 0, static_cast<int16_t>(std::max(0, cx - bar)), cy, TRUE);
      ShowWindow(scroll_bar, SW_SHOW);
      ShowWindow(pane->m_hWnd, SW_SHOW);
      pane->FillPage(nullptr);
      return 0;
    }
    case WM_VSCROLL: {
      if (wparam == 5) return 0;  // SB_THUMBTRACK: nothing until the thumb is released
      if (wparam == SB_THUMBPOSITION) {
        const auto pos = static_cast<int16_t>(LOWORD(lparam));
        const ListKey key = AskKey(RBC_ATINDEX, nullptr, static_cast<WORD>(pos));
        if (!IsZeroKey(key)) {
          pane->FillPage(&key);
          InvalidateRect(pane->m_hWnd, nullptr, TRUE);
          SetThumb(pos);
        }
      }
      ScrollAndThumb(wparam);
      return 0;
    }
    case WM_KEYDOWN:
      KeyDown(wparam);
      return 0;
    case WM_CHAR:
      Char(wparam);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTALLKEYS;
    case WM_RBCLOSEFIND:
      return 0;  // no type-ahead box is ever open yet
    default:
      return DefWindowProc(m_hWnd, message, wparam, lparam);
  }
}

void CVirtualListCtrl::KeyDown(WPARAM key) {
  if (key == VK_TAB) {
    const HWND next = GetNextDlgTabItem(GetParent(m_hWnd), m_hWnd, GetKeyState(VK_SHIFT) < 0);
    if (next) SetFocus(next);
    return;
  }
  if (key != VK_PRIOR && key != VK_NEXT && key != VK_END && key != VK_HOME && key != VK_UP &&
      key != VK_DOWN)
    return;
  CVirtualListPane& p = *pane;
  if (multiple) {
    // Moves without the shift and control keys' range selection: the page
    // scrolls and the thumb follows.
    int16_t scrolled = 0;
    if (key == VK_PRIOR) scrolled = p.Scroll(SB_PAGEUP);
    if (key == VK_NEXT) scrolled = p.Scroll(SB_PAGEDOWN);
    if (key == VK_UP) scrolled = p.Scroll(SB_LINEUP);
    if (key == VK_DOWN) scrolled = p.Scroll(SB_LINEDOWN);
    if (key == VK_HOME) {
      p.Scroll(SB_TOP);
      SetThumb(0);
    } else if (key == VK_END) {
      p.Scroll(SB_BOTTOM);
      SetThumb(static_cast<int16_t>(std::min<int32_t>(item_count, kScrollLimit)));
    } else {
      const int32_t pos = GetScrollPos(scroll_bar, SB_CTL) + scrolled;
      SetThumb(static_cast<int16_t>(std::max<int32_t>(0, std::min<int32_t>(pos, item_count))));
    }
    InvalidateRect(p.m_hWnd, nullptr, TRUE);
    return;
  }
  int16_t row = p.RowOfKeyWithRefill(p.current);
  const auto last_row = [&p] { return static_cast<int16_t>(std::max<int>(0, p.page.size() - 1)); };
  switch (key) {
    case VK_PRIOR:
      p.SelectRow(-1);
      ScrollAndThumb(SB_PAGEUP);
      p.SelectRow(0);
      UpdateWindow(p.m_hWnd);
      break;
    case VK_NEXT:
      p.SelectRow(-1);
      ScrollAndThumb(SB_PAGEDOWN);
      p.SelectRow(last_row());
      UpdateWindow(p.m_hWnd);
      break;
    case VK_END:
      ScrollAndThumb(SB_BOTTOM);
      p.SelectRow(last_row());
      InvalidateRect(p.m_hWnd, nullptr, TRUE);
      break;
    case VK_HOME:
      ScrollAndThumb(SB_TOP);
      p.SelectRow(0);
      InvalidateRect(p.m_hWnd, nullptr, TRUE);
      break;
    case VK_UP:
      if (row < 0) row = 0;
      if (row > 0) {
        --row;
      } else {
        p.SelectRow(-1);
        ScrollAndThumb(SB_LINEUP);
        UpdateWindow(p.m_hWnd);
      }
      p.SelectRow(row);
      break;
    case VK_DOWN:
      if (row < 0) row = 0;
      if (row == last_row()) {
        p.SelectRow(-1);
        ScrollAndThumb(SB_LINEDOWN);
        UpdateWindow(p.m_hWnd);
      }
      row = std::min<int16_t>(static_cast<int16_t>(row + 1), last_row());
      p.SelectRow(row);
      break;
  }
  AskOwner(RBC_SELCHANGE, nullptr, 0);
}

void CVirtualListCtrl::Char(WPARAM ch) {
  if (ch == 27 || ch == 9) {
    const WORD shift = GetKeyState(VK_SHIFT) < 0 ? 1 : 0;
    AskOwner(RBC_TABESC, nullptr, MAKELPARAM(shift, static_cast<WORD>(ch)));
    return;
  }
  if (ch == 13) {
    if (!multiple) {
      if (!IsZeroKey(pane->current)) AskOwner(RBC_ACTIVATE, &pane->current, 0);
    } else if (!pane->selection.empty()) {
      const ListKey first = pane->selection.front();
      AskOwner(RBC_ACTIVATE, &first, 0);
    }
    return;
  }
  // Backspace and Space do nothing; other characters would open the
  // type-ahead box, which is not built yet.
}

// ---------------------------------------------------------------- the pane

CVirtualListPane::CVirtualListPane(CVirtualListCtrl* owner)
    : control(owner), row_height(owner->row_height) {}

CVirtualListPane::~CVirtualListPane() {
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
  if (m_hWnd) PaneWindows.erase(m_hWnd);
}

void CVirtualListPane::ResizeRows() {
  // A last row at least half visible counts. A row height of 0 never
  // divides: the page then holds one row when the pane has any height.
  int rows = row_height > 0 ? (client_height + row_height - row_height / 2) / row_height : 0;
  if (rows == 0 && client_height > 0) rows = 1;
  visible_rows = static_cast<int16_t>(rows);
}

int16_t CVirtualListPane::RowOfKey(const ListKey& key) const {
  if (IsZeroKey(key)) return -1;
  for (size_t i = 0; i < page.size(); ++i)
    if (SameKey(page[i], key)) return static_cast<int16_t>(i);
  return -1;
}

int16_t CVirtualListPane::RowOfKeyWithRefill(const ListKey& key) {
  const int16_t row = RowOfKey(key);
  if (row >= 0 || IsZeroKey(key)) return row;
  const ListKey top = key;
  FillPage(&top);
  InvalidateRect(m_hWnd, nullptr, TRUE);
  return 0;
}

void CVirtualListPane::FillPage(const ListKey* top) {
  if (filling) return;
  filling = 1;
  const size_t wanted = static_cast<size_t>(std::max<int16_t>(visible_rows, 1));
  bool dropped_all = false;
  if (top && !IsZeroKey(*top)) {
    page.clear();
    page.push_back(*top);
  } else {
    const bool had = !page.empty();
    while (!page.empty() && !control->AskOwner(RBC_EXISTS, &page.front(), 0)) page.pop_front();
    dropped_all = had && page.empty();
  }
  ListKey start;
  if (!page.empty()) {
    start = page.front();
  } else {
    if (dropped_all) control->Recount();
    start = control->AskKey(RBC_FIRST, nullptr);
  }
  page.clear();
  if (!IsZeroKey(start)) {
    page.push_back(start);
    while (page.size() < wanted) {
      const ListKey next = control->AskKey(RBC_NEXT, &page.back());
      if (IsZeroKey(next)) break;
      page.push_back(next);
    }
    while (page.size() < wanted) {
      const ListKey prev = control->AskKey(RBC_PREV, &page.front());
      if (IsZeroKey(prev)) break;
      page.push_front(prev);
    }
  }
  if (!control->multiple && caret_row != -1) {
    const int16_t row = RowOfKey(current);
    if (row < 0) {
      RECT rect{0, static_cast<int16_t>(caret_row * row_height), 0x7FFF,
                static_cast<int16_t>((caret_row + 1) * row_height)};
      current = ZeroKey;
      caret_row = -1;
      InvalidateRect(m_hWnd, &rect, TRUE);
    } else if (row != caret_row) {
      caret_row = row;
      RECT rect{0, static_cast<int16_t>(row * row_height), 0x7FFF,
                static_cast<int16_t>((row + 1) * row_height)};
      InvalidateRect(m_hWnd, &rect, TRUE);
    }
  }
  filling = 0;
}

int16_t CVirtualListPane::Scroll(WPARAM code) {
  if (page.empty()) return 0;
  int16_t scrolled = 0;
  const size_t wanted = static_cast<size_t>(std::max<int16_t>(visible_rows, 1));
  if (code == SB_LINEUP || code == SB_PAGEUP) {
    const size_t times = code == SB_LINEUP ? 1 : page.size() + 1;
    for (size_t i = 0; i < times; ++i) {
      const ListKey prev = control->AskKey(RBC_PREV, &page.front());
      if (IsZeroKey(prev)) continue;  // asked again, as many times as requested
      page.push_front(prev);
      if (page.size() > wanted) page.pop_back();
      --scrolled;
    }
    // Our USER has no ScrollWindow: the moved rows are repainted instead.
    if (scrolled) InvalidateRect(m_hWnd, nullptr, TRUE);
    if (page.size() < wanted) FillPage(nullptr);
  } else if (code == SB_LINEDOWN || code == SB_PAGEDOWN) {
    const size_t times = code == SB_LINEDOWN ? 1 : page.size() - 1;
    for (size_t i = 0; i < times; ++i) {
      const ListKey next = control->AskKey(RBC_NEXT, &page.back());
      if (IsZeroKey(next)) continue;
      page.push_back(next);
      if (page.size() > wanted) page.pop_front();
      ++scrolled;
    }
    if (scrolled) InvalidateRect(m_hWnd, nullptr, TRUE);
  } else if (code == SB_TOP) {
    page.clear();
    FillPage(nullptr);
  } else if (code == SB_BOTTOM) {
    page.clear();
    const ListKey last = control->AskKey(RBC_LAST, nullptr);
    if (!IsZeroKey(last)) {
      page.push_back(last);
      while (page.size() < wanted) {
        const ListKey prev = control->AskKey(RBC_PREV, &page.front());
        if (IsZeroKey(prev)) break;
        page.push_front(prev);
      }
    }
    InvalidateRect(m_hWnd, nullptr, TRUE);
  } else {
    return 0;
  }
  if (!control->multiple && !IsZeroKey(current)) caret_row = RowOfKey(current);
  return scrolled;
}

void CVirtualListPane::DrawRow(HDC dc, int16_t row, BOOL selected, WORD action) {
  if (row < 0 || static_cast<size_t>(row) >= page.size() || !control->draw || row_height <= 0)
    return;
  RECT rect;
  GetClientRect(m_hWnd, &rect);
  rect.top = static_cast<int16_t>(row * row_height);
  rect.bottom = static_cast<int16_t>(rect.top + row_height);
  const HFONT old = control->font ? SelectFont(dc, control->font) : 0;
  ListKey* block = control->KeyBlock();
  *block = page[static_cast<size_t>(row)];
  control->draw(control->Id(), block, dc, rect, selected, action);
  GlobalUnlock(control->key_block);
  if (old) SelectFont(dc, old);
}

void CVirtualListPane::RepaintRowOfKey(const ListKey& key, WORD action) {
  const int16_t row = RowOfKey(key);
  if (row < 0) return;
  const HDC dc = GetDC(m_hWnd);
  DrawRow(dc, row, IsSelected(key), action);
  ReleaseDC(m_hWnd, dc);
}

bool CVirtualListPane::IsSelected(const ListKey& key) const {
  if (!control->multiple) return !IsZeroKey(current) && SameKey(current, key);
  return std::any_of(selection.begin(), selection.end(),
                     [&key](const ListKey& k) { return SameKey(k, key); });
}

bool CVirtualListPane::SetSelected(const ListKey& key, bool select) {
  const auto it = std::find_if(selection.begin(), selection.end(),
                               [&key](const ListKey& k) { return SameKey(k, key); });
  const bool was = it != selection.end();
  if (IsZeroKey(key) || was == select) return was;
  if (select)
    selection.push_back(key);
  else
    selection.erase(it);
  control->AskOwner(RBC_SELCHANGE, nullptr, 0);
  RepaintRowOfKey(key, kDrawState);
  return was;
}

void CVirtualListPane::SelectRow(int16_t row) {
  if (control->multiple) {
    // A click's selection in a multiple-selection list: the row becomes the
    // only selected one.
    const ListKey key = row >= 0 && static_cast<size_t>(row) < page.size()
                            ? page[static_cast<size_t>(row)] : ZeroKey;
    const std::list<ListKey> old = selection;
    for (const ListKey& k : old)
      if (!SameKey(k, key)) SetSelected(k, false);
    anchor = key;
    range_end = ZeroKey;
    if (!IsZeroKey(key)) SetSelected(key, true);
    return;
  }
  if (row == caret_row) return;
  const HDC dc = GetDC(m_hWnd);
  if (caret_row != -1) DrawRow(dc, caret_row, 0, kDrawState);
  current = row >= 0 && static_cast<size_t>(row) < page.size() ? page[static_cast<size_t>(row)]
                                                               : ZeroKey;
  if (IsZeroKey(current)) {
    caret_row = -1;
  } else {
    caret_row = row;
    DrawRow(dc, row, 1, kDrawState);
  }
  ReleaseDC(m_hWnd, dc);
}

void CVirtualListPane::SetCurrentKey(const ListKey& key) {
  SelectRow(-1);
  FillPage(&key);
  if (!control->multiple)
    SelectRow(RowOfKey(key));
  else
    SetSelected(key, true);
  InvalidateRect(m_hWnd, nullptr, TRUE);
  control->AskOwner(RBC_SELCHANGE, nullptr, 0);
}

void CVirtualListPane::Reset() {
  page.clear();
  selection.clear();
  anchor = ZeroKey;
  range_end = ZeroKey;
  current = ZeroKey;
  caret_row = -1;
  FillPage(nullptr);
  InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CVirtualListPane::Paint() {
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(m_hWnd, &ps);
  if (row_height > 0) {
    const int first = ps.rcPaint.top / row_height;
    const int last = ps.rcPaint.bottom ? (ps.rcPaint.bottom + row_height - row_height / 2) / row_height
                                       : static_cast<int>(page.size());
    for (int row = first; row <= last; ++row) {
      if (static_cast<size_t>(row) >= page.size()) {
        RECT rest = ps.rcPaint;
        rest.top = static_cast<int16_t>(row * row_height);
        if (rest.top < rest.bottom) FillRect(dc, &rest, GetStockObject(LTGRAY_BRUSH));
        break;
      }
      DrawRow(dc, static_cast<int16_t>(row), IsSelected(page[static_cast<size_t>(row)]), kDrawRow);
    }
  }
  EndPaint(m_hWnd, &ps);
}

LRESULT CVirtualListPane::Message(UINT message, WPARAM wparam, LPARAM lparam) {
  const auto x = static_cast<int16_t>(LOWORD(lparam));
  const auto y = static_cast<int16_t>(HIWORD(lparam));
  const auto row_at = [this, y]() -> int16_t {
    if (row_height <= 0 || y < 0) return -1;
    const int row = y / row_height;
    return static_cast<size_t>(row) < page.size() ? static_cast<int16_t>(row) : -1;
  };
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_SIZE:
      client_height = static_cast<int16_t>(HIWORD(lparam));
      ResizeRows();
      return 0;
    case WM_CHAR:
      return control->Message(WM_CHAR, wparam, lparam);
    case WM_GETDLGCODE:
      return DLGC_WANTALLKEYS;
    case WM_LBUTTONDOWN: {
      if (GetFocus() != control->m_hWnd) SetFocus(control->m_hWnd);
      const int16_t row = row_at();
      if (row < 0) return 0;
      const ListKey key = page[static_cast<size_t>(row)];
      if (control->multiple && GetKeyState(VK_CONTROL) < 0) {
        // Ctrl+click toggles the one key and makes it the anchor.
        const bool now = !IsSelected(key);
        SetSelected(key, now);
        const HDC dc = GetDC(m_hWnd);
        DrawRow(dc, row, now, kDrawRow);
        ReleaseDC(m_hWnd, dc);
        anchor = key;
        range_end = ZeroKey;
      } else {
        SelectRow(row);
      }
      control->AskOwner(RBC_SELCHANGE, nullptr, 0);
      SetCapture(m_hWnd);
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_CANCELMODE:
      if (GetCapture() == m_hWnd) ReleaseCapture();
      return 0;
    case WM_LBUTTONDBLCLK: {
      const int16_t row = row_at();
      if (row >= 0) {
        const ListKey key = page[static_cast<size_t>(row)];
        control->AskOwner(RBC_ACTIVATE, &key, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
      }
      return 0;
    }
    case WM_RBUTTONDOWN: {
      const int16_t row = row_at();
      const ListKey key = row >= 0 ? page[static_cast<size_t>(row)] : ZeroKey;
      control->AskOwner(RBC_RBUTTON, &key, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
      return 0;
    }
    default:
      return DefWindowProc(m_hWnd, message, wparam, lparam);
  }
}

// Looks a control up by its window, deleting on the way every control whose
// window no longer exists.
CVirtualListCtrl* FindListControl(HWND hwnd) {
  for (auto it = LiveControlList.begin(); it != LiveControlList.end();) {
    CVirtualListCtrl* control = *it;
    if (!control->m_hWnd || !IsWindow(control->m_hWnd)) {
      it = LiveControlList.erase(it);
      delete control;
      continue;
    }
    if (control->m_hWnd == hwnd) return control;
    ++it;
  }
  return nullptr;
}

CVirtualListCtrl* FindMultiple(HWND hwnd) {
  CVirtualListCtrl* control = FindListControl(hwnd);
  return control && control->multiple ? control : nullptr;
}

const ExportOrdinal kOrdinals[] = {
    {1, "WEP"},           {2, "RBSELITEMRANGE"}, {3, "RBUPDATEPAGE"},  {4, "RBGETSEL"},
    {5, "RBSETSEL"},      {6, "RBENABLEDRAGDROP"}, {7, "RBRESET"},     {8, "RBSETFONT"},
    {9, "RBSELECTFIRST"}, {12, "SETUSERDATA"},   {13, "GETUSERDATA"},  {15, "RBGETCOUNT"},
    {16, "RBGETCURSEL"},  {17, "RBSETCURSEL"},   {18, "RBGETSELCOUNT"}, {19, "RBGETSELITEMS"},
    {20, "CREATEQUENLORLISTBOX"}};

__attribute__((constructor)) void LoadRowBox() {
  hModule = RegisterModule("ROWBOX", nullptr, 0);
  RegisterExportOrdinals(hModule, kOrdinals, sizeof kOrdinals / sizeof kOrdinals[0]);
}

}  // namespace
}  // namespace rowbox

using namespace rowbox;

extern "C" {

HWND CREATEQUENLORLISTBOX(HWND parent, UINT id, uint32_t style, int16_t row_height, BOOL multiple,
                          ListDataProc data, ListDrawProc draw) {
  auto* control = new CVirtualListCtrl;
  if (!control->key_block) {
    delete control;
    return 0;
  }
  control->data = data;
  control->draw = draw;
  control->multiple = multiple ? 1 : 0;
  control->row_height = row_height;
  if (!RegisterListClass()) {
    delete control;
    return 0;
  }
  const LONG kept = static_cast<LONG>(style) & (WS_VISIBLE | WS_BORDER | WS_TABSTOP);
  CreateParam param;
  param.control = control;
  CreateWindow(ClassName.c_str(), "", kept | WS_CHILD | 0x02000000 /* WS_CLIPCHILDREN */, 0, 0, 0,
               0, parent, static_cast<HMENU>(id), hModule, &param);
  LiveControlList.push_front(control);
  return control->m_hWnd;
}

int16_t RBGETCOUNT(HWND hwnd) {
  CVirtualListCtrl* control = FindListControl(hwnd);
  if (!control || !control->data) return 0;
  return static_cast<int16_t>(control->data(control->Id(), RBC_COUNT, nullptr, 0) & 0xFFFF);
}

const ListKey* RBGETCURSEL(HWND hwnd) {
  CVirtualListCtrl* control = FindListControl(hwnd);
  if (!control || control->multiple) return &ZeroKey;
  return &control->pane->current;
}

BOOL RBSETCURSEL(HWND hwnd, const ListKey* key) {
  CVirtualListCtrl* control = FindListControl(hwnd);
  if (!control) return 0;
  control->pane->SetCurrentKey(key ? *key : ZeroKey);
  return 1;
}

BOOL RBSELECTFIRST(HWND hwnd) {
  CVirtualListCtrl* control = FindListControl(hwnd);
  if (!control || control->pane->page.empty()) return 0;
  control->pane->SelectRow(0);
  return 1;
}

void RBRESET(HWND hwnd) {
  CVirtualListCtrl* control = FindListControl(hwnd);
  if (!control) return;
  control->pane->Reset();
  control->Recount();
  InvalidateRect(control->pane->m_hWnd, nullptr, TRUE);
}

void RBUPDATEPAGE(HWND hwnd, const ListKey* top) {
  CVirtualListCtrl* control = FindListControl(hwnd);
  if (!control) return;
  const int32_t count = static_cast<int32_t>(
      std::clamp<intptr_t>(control->AskOwner(RBC_COUNT, nullptr, 0), 0, INT32_MAX));
  const int32_t max = std::max<int32_t>(
      0, std::min<int32_t>(32700, count - static_cast<int32_t>(control->pane->page.size())));
  const int16_t pos = GetScrollPos(control->scroll_bar, SB_CTL);
  SetScrollRange(control->scroll_bar, SB_CTL, 0, static_cast<int16_t>(max), FALSE);
  SetScrollPos(control->scroll_bar, SB_CTL, pos, TRUE);
  EnableWindow(control->scroll_bar, max != 0);
  const ListKey copy = top ? *top : ZeroKey;
  control->pane->FillPage(top ? &copy : nullptr);
  InvalidateRect(control->pane->m_hWnd, nullptr, TRUE);
}

BOOL RBSETFONT(HWND hwnd, const LOGFONT* font) {
  CVirtualListCtrl* control = FindListControl(hwnd);
  if (!control || !font) return 0;
  if (control->font) DeleteFont(control->font);
  control->font = CreateFontIndirect(font);
  return control->font != 0;
}

uint32_t SETUSERDATA(HWND hwnd, uint32_t value) {
  CVirtualListCtrl* control = FindListControl(hwnd);
  if (!control) return 0;
  control->user_value = value;
  return value;
}

uint32_t GETUSERDATA(HWND hwnd) {
  CVirtualListCtrl* control = FindListControl(hwnd);
  return control ? control->user_value : 0;
}

BOOL RBSETSEL(HWND hwnd, BOOL select, const ListKey* key) {
  CVirtualListCtrl* control = FindMultiple(hwnd);
  if (!control || !key) return 0;
  const ListKey copy = *key;
  const bool was = std::any_of(control->pane->selection.begin(), control->pane->selection.end(),
                               [&copy](const ListKey& k) { return SameKey(k, copy); });
  if (!IsZeroKey(copy) && was != (select != 0)) {
    if (select)
      control->pane->selection.push_back(copy);
    else
      control->pane->selection.remove_if([&copy](const ListKey& k) { return SameKey(k, copy); });
  }
  control->AskOwner(RBC_SELCHANGE, nullptr, 0);
  return was;
}

BOOL RBGETSEL(HWND hwnd, const ListKey* key) {
  CVirtualListCtrl* control = FindMultiple(hwnd);
  return control && key && control->pane->IsSelected(*key);
}

int16_t RBGETSELCOUNT(HWND hwnd) {
  CVirtualListCtrl* control = FindMultiple(hwnd);
  return control ? static_cast<int16_t>(control->pane->selection.size()) : 0;
}

int16_t RBGETSELITEMS(HWND hwnd, WORD max, ListKey* buffer) {
  CVirtualListCtrl* control = FindMultiple(hwnd);
  if (!control || !buffer) return 0;
  int16_t copied = 0;
  for (const ListKey& key : control->pane->selection) {
    if (copied >= max) break;
    buffer[copied++] = key;
  }
  return copied;
}

BOOL RBSELITEMRANGE(HWND hwnd, const ListKey* from, const ListKey* to, BOOL select,
                    BOOL clear_first, int16_t* direction) {
  if (!direction || !from || !to) return 0;
  CVirtualListCtrl* control = FindMultiple(hwnd);
  if (!control) return 0;
  CVirtualListPane& pane = *control->pane;
  const ListKey start = *from, end = *to;
  if (clear_first) {
    const std::list<ListKey> old = pane.selection;
    pane.selection.clear();
    for (const ListKey& key : old) pane.RepaintRowOfKey(key, kDrawState);
    if (!select) {
      InvalidateRect(pane.m_hWnd, nullptr, TRUE);
      return 1;
    }
  }
  if (*direction == 0) {
    if (SameKey(start, end)) {
      *direction = 1;
    } else {
      ListKey forward = start, backward = start;
      while (!IsZeroKey(forward) || !IsZeroKey(backward)) {
        if (!IsZeroKey(forward)) {
          forward = control->AskKey(RBC_NEXT, &forward);
          if (!IsZeroKey(forward) && SameKey(forward, end)) {
            *direction = -1;
            break;
          }
        }
        if (!IsZeroKey(backward)) {
          backward = control->AskKey(RBC_PREV, &backward);
          if (!IsZeroKey(backward) && SameKey(backward, end)) {
            *direction = 1;
            break;
          }
        }
      }
    }
  }
  if (*direction == 0) return 0;
  const uint32_t step = *direction == 1 ? RBC_PREV : RBC_NEXT;
  ListKey key = start;
  while (!IsZeroKey(key)) {
    pane.SetSelected(key, select != 0);
    if (SameKey(key, end)) return 1;
    key = control->AskKey(step, &key);
  }
  return 0;
}

int16_t RBENABLEDRAGDROP(HWND source, HWND target, int16_t enable) {
  CVirtualListCtrl* from = FindListControl(source);
  CVirtualListCtrl* to = FindListControl(target);
  if (!from || !to) return 0;
  const int16_t previous = from->pane->drag_value;
  from->pane->drag_value = enable;
  from->pane->drag_target = enable == 1 ? to : nullptr;
  from->pane->drag_target_window = enable == 1 ? to->pane->m_hWnd : 0;
  return previous;
}

// The module's exit: deletes, newest first, every control still alive.
int16_t WEP(int16_t /*exit_type*/) {
  while (!LiveControlList.empty()) {
    CVirtualListCtrl* control = LiveControlList.front();
    LiveControlList.pop_front();
    delete control;
  }
  return 1;
}

}  // extern "C"
