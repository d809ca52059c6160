// The list box class: items (a text and a 32-bit value each, sorted with
// LBS_SORT), one selected item, the top row, rows drawn by the list or by
// the parent (owner-drawn lists: WM_MEASUREITEM once for a fixed height,
// per item for a variable one, then WM_DRAWITEM per row), the keys and
// clicks that move the selection, and the window's own vertical scroll bar
// (WS_VSCROLL) over the rows that do not fit, taken away when all fit.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <strings.h>

#include "platform/win16/controls_internal.h"
#include "platform/win16/look.h"

namespace win16 {
namespace {

constexpr int16_t kFontWord = 0;
constexpr int16_t kRowHeight = 16;
constexpr WORD VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24;

struct Item {
  std::string text;
  DWORD data = 0;
  // 0 means the list's row_height applies. Inserted items start that way, and Measure gives an
  // item its own height only in a variable-height list.
  int height = kRowHeight;
};

struct ListState {
  std::vector<Item> items;
  LRESULT current = LB_ERR;  // the selected item
  LRESULT top = 0;           // the item on the first row
  int row_height = kRowHeight;
  bool measured = false;
  bool wants_bar = false;  // made with WS_VSCROLL: the bar comes and goes with the rows
};

// Indexing creates a default state for a window that has none yet; WM_NCDESTROY erases it.
// References into a std::map stay valid while other lists come and go, which matters because a
// ListState is held across messages sent to the parent.
std::map<HWND, ListState>& Lists() {
  static auto* lists = new std::map<HWND, ListState>;
  return *lists;
}

LONG Style(HWND hwnd) { return GetWindowLong(hwnd, GWL_STYLE); }
bool OwnerDrawn(HWND hwnd) { return (Style(hwnd) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
// An owner-drawn list without LBS_HASSTRINGS keeps the caller's 32-bit value in data and leaves
// text empty. Adding, sorting and LB_GETTEXT all branch on this.
bool HasStrings(HWND hwnd) { return !OwnerDrawn(hwnd) || (Style(hwnd) & LBS_HASSTRINGS); }

// The parent the list talks to (a drop-down list's combo box is its owner).
HWND Parent(HWND hwnd) { return GetParent(hwnd); }

// Decided by the parent's class name, so the same list code reports itself as a combo box's list
// when one owns it.
UINT ControlType(HWND hwnd) {
  char name[16] = {};
  GetClassName(Parent(hwnd), name, sizeof name);
  return strcasecmp(name, "combobox") == 0 ? ODT_COMBOBOX : ODT_LISTBOX;
}

int HeightOf(const ListState& l, size_t i) {
  return l.items[i].height > 0 ? l.items[i].height : l.row_height;
}

// Rows from the top item that fit the client area (at least one).
LRESULT RowsShown(HWND hwnd, const ListState& l) {
  RECT r;
  GetClientRect(hwnd, &r);
  int y = 0;
  LRESULT n = 0;
  for (size_t i = static_cast<size_t>(std::max<LRESULT>(l.top, 0)); i < l.items.size(); ++i) {
    y += HeightOf(l, i);
    // Only rows that fit completely count: with 16-pixel rows and a height of 40 the answer is 2,
    // though Paint also draws the cut third row.
    if (y > r.bottom) break;
    ++n;
  }
  // Reached when the list has no rows from top on, or when the first one is taller than the
  // window. The estimate uses the common row height.
  if (n == 0) n = std::max<LRESULT>(1, r.bottom / std::max(l.row_height, 1));
  return std::max<LRESULT>(n, 1);
}

// Also the place where top is brought back into range after items were removed or a scroll went
// too far, but only for lists made with WS_VSCROLL. With 20 items and 5 rows fitting, top may be 0
// to 15. The fit is reckoned with row_height, not with the heights of single items.
void UpdateScrollBar(HWND hwnd) {
  ListState& l = Lists()[hwnd];
  if (!l.wants_bar) return;
  const auto count = static_cast<LRESULT>(l.items.size());
  RECT r;
  GetClientRect(hwnd, &r);
  const LRESULT fit = std::max<LRESULT>(1, r.bottom / std::max(l.row_height, 1));
  const LRESULT max = std::max<LRESULT>(0, count - fit);
  l.top = std::clamp<LRESULT>(l.top, 0, max);
  SetScrollRange(hwnd, SB_VERT, 0, static_cast<int16_t>(max), 0);
  SetScrollPos(hwnd, SB_VERT, static_cast<int16_t>(l.top), 1);
}

// Adds up the heights from the top row, so the item must exist and must not lie above top. With
// 16-pixel rows and top 2, item 4 spans 32 to 48.
RECT RowRect(HWND hwnd, const ListState& l, LRESULT item) {
  RECT r;
  GetClientRect(hwnd, &r);
  int y = 0;
  for (LRESULT i = l.top; i < item; ++i) y += HeightOf(l, static_cast<size_t>(i));
  return RECT{0, static_cast<int16_t>(y), r.right,
              static_cast<int16_t>(y + HeightOf(l, static_cast<size_t>(item)))};
}

void DrawRow(HWND hwnd, HDC dc, const ListState& l, LRESULT i, UINT action) {
  const RECT row = RowRect(hwnd, l, i);
  const bool selected = i == l.current;
  const bool focus = selected && GetFocus() == hwnd;
  const Item& item = l.items[static_cast<size_t>(i)];
  if (OwnerDrawn(hwnd)) {
    DRAWITEMSTRUCT dis;
    dis.CtlType = ControlType(hwnd);
    dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
    dis.itemID = static_cast<UINT>(i);
    dis.itemAction = action;
    dis.itemState = (selected ? ODS_SELECTED : 0) | (focus ? ODS_FOCUS : 0) |
                    (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
    dis.hwndItem = hwnd;
    dis.hDC = dc;
    dis.rcItem = row;
    dis.itemData = item.data;
    // SendMessage returns only after the parent has handled the message, so a pointer to this
    // local structure is good for the whole call.
    SendMessage(Parent(hwnd), WM_DRAWITEM, static_cast<WPARAM>(dis.CtlID), reinterpret_cast<LPARAM>(&dis));
    return;
  }
  // The colour found in the device context is kept and put back after the text, so a selected row
  // does not pass its highlight colour on to the next one.
  const COLORREF ink = GetTextColor(dc);
  if (selected) FillColour(dc, row, GetSysColor(COLOR_HIGHLIGHT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                            : IsWindowEnabled(hwnd) ? ink : GetSysColor(COLOR_GRAYTEXT));
  RECT text{static_cast<int16_t>(row.left + 2), row.top, row.right, row.bottom};
  DrawText(dc, item.text.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_EXPANDTABS);
  SetTextColor(dc, ink);
  if (focus) DrawFocusRect(dc, &row);
}

void Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(hwnd, &ps);
  RECT all;
  GetClientRect(hwnd, &all);
  // The parent can choose the colours here, so this comes before any row is drawn; DrawRow takes
  // its normal text colour from the device context.
  const HBRUSH back = ControlColour(hwnd, dc, CTLCOLOR_LISTBOX);
  FillRect(dc, &all, back);
  const ListState& l = Lists()[hwnd];
  const HFONT old = SelectFont(dc, ControlFont(hwnd));
  int y = 0;
  // Stops at the first row that would start below the client area, so a long list costs no more to
  // paint than what is visible.
  for (auto i = static_cast<size_t>(std::max<LRESULT>(l.top, 0)); i < l.items.size() && y < all.bottom; ++i) {
    DrawRow(hwnd, dc, l, static_cast<LRESULT>(i), ODA_DRAWENTIRE);
    y += HeightOf(l, i);
  }
  SelectFont(dc, old);
  EndPaint(hwnd, &ps);
}

// The common last step after a change to items, selection or top. The scroll bar is updated first
// because that can still move top. LBS_NOREDRAW suppresses only the repainting.
void Repaint(HWND hwnd) {
  UpdateScrollBar(hwnd);
  if (!(Style(hwnd) & LBS_NOREDRAW)) InvalidateRect(hwnd, nullptr, 1);
}

// Makes the item the selected one and brings it into view.
void Select(HWND hwnd, LRESULT at, bool notify) {
  // An index out of range is clamped, so key handling can pass at - 1 or at + page unchecked. An
  // empty list is left alone.
  ListState& l = Lists()[hwnd];
  const auto count = static_cast<LRESULT>(l.items.size());
  if (count == 0) return;
  at = std::clamp<LRESULT>(at, 0, count - 1);
  // An item above the view becomes the top row; one below scrolls down just far enough. With top
  // 0, 5 rows shown and item 7 wanted, top ends at 3. RowsShown is asked again at each step
  // because rows may differ in height, and top never passes the item.
  if (at < l.top) l.top = at;
  while (at >= l.top + RowsShown(hwnd, l) && l.top < at) ++l.top;
  const bool changed = at != l.current;
  l.current = at;
  Repaint(hwnd);
  // Sent last, when the state is complete, since the parent may send messages back to this list.
  // Selecting the current item again sends nothing.
  if (changed && notify && (Style(hwnd) & LBS_NOTIFY)) NotifyParent(hwnd, LBN_SELCHANGE);
}

// A fixed-height list asks once and keeps the answer in row_height; a variable one asks for each
// inserted item. An insertion must therefore come before this call, so that the parent gets the
// item's data.
void Measure(HWND hwnd, ListState& l, size_t i) {
  if (!OwnerDrawn(hwnd)) return;
  const bool variable = (Style(hwnd) & LBS_OWNERDRAWVARIABLE) != 0;
  if (!variable && l.measured) return;
  MEASUREITEMSTRUCT mis;
  mis.CtlType = ControlType(hwnd);
  mis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
  mis.itemID = static_cast<UINT>(i);
  mis.itemHeight = static_cast<UINT>(l.row_height);
  // At WM_CREATE a fixed-height list is measured before it has any items, so the data is then 0.
  mis.itemData = i < l.items.size() ? l.items[i].data : 0;
  SendMessage(Parent(hwnd), WM_MEASUREITEM, static_cast<WPARAM>(mis.CtlID), reinterpret_cast<LPARAM>(&mis));
  // At least 1, because a zero height would mean "use the list's height" in HeightOf; at most 255.
  const int h = std::clamp<int>(static_cast<int>(mis.itemHeight), 1, 255);
  if (variable && i < l.items.size()) {
    l.items[i].height = h;
  } else {
    l.row_height = h;
    l.measured = true;
  }
}

// Only the vertical position counts. With 16-pixel rows and top 3, y = 40 falls in item 5, which
// covers 32 to 47. Above the window or below the last item the answer is LB_ERR, and the mouse
// code then leaves the selection as it is.
LRESULT ItemAt(HWND hwnd, int y) {
  const ListState& l = Lists()[hwnd];
  if (y < 0) return LB_ERR;
  int top = 0;
  for (auto i = static_cast<size_t>(std::max<LRESULT>(l.top, 0)); i < l.items.size(); ++i) {
    const int h = HeightOf(l, i);
    if (y < top + h) return static_cast<LRESULT>(i);
    top += h;
  }
  return LB_ERR;
}

}  // namespace

// Answers the LB_ messages without going through the window procedure, which lets WM_CHAR call it
// directly. Indexes in wparam are read as signed 16-bit numbers, so 0xFFFF means -1. A message it
// does not handle gets LB_ERR.
LRESULT ListBoxMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  ListState& l = Lists()[hwnd];
  const auto count = static_cast<LRESULT>(l.items.size());
  switch (message) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
      Item item;
      if (HasStrings(hwnd)) item.text = lparam == 0 ? "" : reinterpret_cast<const char*>(lparam);
      else item.data = static_cast<DWORD>(lparam);
      // Cleared so that the row follows row_height until Measure gives it a height of its own.
      item.height = 0;
      LRESULT at = message == LB_ADDSTRING ? count : static_cast<int16_t>(wparam);
      // An insertion at -1, or at any index past the end, appends.
      if (at < 0 || at > count) at = count;
      if (message == LB_ADDSTRING && (Style(hwnd) & LBS_SORT) && HasStrings(hwnd)) {
        // upper_bound finds the place after equal texts, so items that differ only in case stay in
        // the order they were added: "B" added to a, b, c goes to index 2. LB_INSERTSTRING skips
        // this and keeps the position it was given.
        at = std::upper_bound(l.items.begin(), l.items.end(), item,
                              [](const Item& a, const Item& b) { return strcasecmp(a.text.c_str(), b.text.c_str()) < 0; }) -
             l.items.begin();
      }
      // Keeps every index within the signed 16 bits in which messages carry it.
      if (count >= 0x7FFF) return LB_ERR;
      l.items.insert(l.items.begin() + at, item);
      // Keeps the selection on the same item when one is put in at or before it. Without a
      // selection, current is negative and stays so.
      if (l.current >= at) ++l.current;
      Measure(hwnd, Lists()[hwnd], static_cast<size_t>(at));
      Repaint(hwnd);
      return at;
    }
    case LB_DELETESTRING: {
      const LRESULT at = static_cast<int16_t>(wparam);
      if (at < 0 || at >= count) return LB_ERR;
      l.items.erase(l.items.begin() + at);
      // Deleting the selected item leaves none selected; deleting one before it moves the index
      // down with the item.
      if (l.current == at) l.current = LB_ERR;
      else if (l.current > at) --l.current;
      Repaint(hwnd);
      return count - 1;
    }
    case LB_RESETCONTENT: {
      // The row height, the fact that it was measured and the scroll bar wish belong to the
      // window, not to its contents. Without them a refilled fixed-height list would ask the
      // parent to measure again.
      const int height = l.row_height;
      const bool measured = l.measured;
      const bool bar = l.wants_bar;
      l = ListState{};
      l.row_height = height;
      l.measured = measured;
      l.wants_bar = bar;
      Repaint(hwnd);
      return 0;
    }
    case LB_SETCURSEL: {
      const LRESULT at = static_cast<int16_t>(wparam);
      if (at >= 0 && at < count) {
        // No LBN_SELCHANGE here: the notice is for choices made by key or mouse.
        Select(hwnd, at, false);
        return at;
      }
      // An index out of range also clears the selection; only -1 counts as success.
      l.current = LB_ERR;
      Repaint(hwnd);
      return at == -1 ? 0 : LB_ERR;
    }
    case LB_GETCURSEL:
      return l.current;
    case LB_GETCOUNT:
      return count;
    case LB_GETTOPINDEX:
      return l.top;
    case LB_SETTOPINDEX:
      if (static_cast<int16_t>(wparam) < 0 || static_cast<int16_t>(wparam) >= count) return LB_ERR;
      l.top = static_cast<int16_t>(wparam);
      Repaint(hwnd);
      return 0;
    case LB_GETITEMHEIGHT:
      if ((Style(hwnd) & LBS_OWNERDRAWVARIABLE) && static_cast<int16_t>(wparam) >= 0 &&
          static_cast<int16_t>(wparam) < count)
        return HeightOf(l, static_cast<size_t>(static_cast<int16_t>(wparam)));
      return l.row_height;
    case LB_SETITEMHEIGHT:
      l.row_height = std::clamp<int>(LOWORD(lparam), 1, 255);
      Repaint(hwnd);
      return 0;
    case LB_GETITEMDATA: {
      const LRESULT at = static_cast<int16_t>(wparam);
      return at >= 0 && at < count ? static_cast<LRESULT>(l.items[at].data) : LB_ERR;
    }
    case LB_SETITEMDATA: {
      const LRESULT at = static_cast<int16_t>(wparam);
      if (at < 0 || at >= count) return LB_ERR;
      l.items[at].data = static_cast<DWORD>(lparam);
      return 0;
    }
    case LB_GETTEXTLEN: {
      const LRESULT at = static_cast<int16_t>(wparam);
      return at >= 0 && at < count ? static_cast<LRESULT>(l.items[at].text.size()) : LB_ERR;
    }
    case LB_GETTEXT: {
      const LRESULT at = static_cast<int16_t>(wparam);
      if (at < 0 || at >= count || lparam == 0) return LB_ERR;
      // Without strings the caller gets the 4-byte item value, not text, and the result is 4.
      if (!HasStrings(hwnd)) {
        const DWORD data = l.items[at].data;
        std::memcpy(reinterpret_cast<void*>(lparam), &data, sizeof data);
        return sizeof data;
      }
      const std::string& item = l.items[at].text;
      // No buffer length comes with the message, so the buffer must hold the text and its closing
      // zero; LB_GETTEXTLEN gives the length without that zero.
      std::copy(item.begin(), item.end(), reinterpret_cast<char*>(lparam));
      reinterpret_cast<char*>(lparam)[item.size()] = '\0';
      return static_cast<LRESULT>(item.size());
    }
    case LB_FINDSTRING: {
      const char* prefix = lparam == 0 ? "" : reinterpret_cast<const char*>(lparam);
      const size_t n = std::strlen(prefix);
      for (LRESULT k = 1; k <= count; ++k) {
        // Starts after the given item and wraps round to end on it. From item 2 of 5 the order is
        // 3, 4, 0, 1, 2; from -1 it starts at 0.
        const LRESULT i = (static_cast<int16_t>(wparam) + k + count) % count;
        if (strncasecmp(l.items[i].text.c_str(), prefix, n) == 0) return i;
      }
      return LB_ERR;
    }
  }
  return LB_ERR;
}

namespace {

LRESULT ListBoxProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      Lists()[hwnd] = ListState{};
      Lists()[hwnd].wants_bar = (Style(hwnd) & WS_VSCROLL) != 0;
      // Only fixed-height lists are measured at creation; a variable one is measured as its items
      // arrive.
      if (Style(hwnd) & LBS_OWNERDRAWFIXED) Measure(hwnd, Lists()[hwnd], 0);
      UpdateScrollBar(hwnd);
      return 0;
    case WM_NCDESTROY:
      Lists().erase(hwnd);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_ERASEBKGND:
      // Claims the background is erased, because Paint fills the whole client area itself.
      return 1;
    case WM_SIZE:
      UpdateScrollBar(hwnd);
      return 0;
    case WM_ENABLE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // The focus rectangle and the grey text of a disabled list depend on these states, so the
      // rows are drawn anew.
      InvalidateRect(hwnd, nullptr, 1);
      return 0;
    case WM_SETFONT:
    case WM_GETFONT:
      return FontMessage(hwnd, message, wparam, lparam, kFontWord);
    case WM_VSCROLL: {
      ListState& l = Lists()[hwnd];
      LRESULT to = l.top;
      // A page is one row less than is shown, so one row stays in view as a link: 5 rows shown
      // scroll by 4. It is at least 1, or a window of one row would never move.
      const LRESULT page = std::max<LRESULT>(1, RowsShown(hwnd, l) - 1);
      if (wparam == SB_LINEUP) --to;
      else if (wparam == SB_LINEDOWN) ++to;
      else if (wparam == SB_PAGEUP) to -= page;
      else if (wparam == SB_PAGEDOWN) to += page;
      else if (wparam == SB_THUMBPOSITION || wparam == SB_THUMBTRACK) to = LOWORD(lparam);
      else if (wparam == SB_TOP) to = 0;
      else if (wparam == SB_BOTTOM) to = static_cast<LRESULT>(l.items.size());
      else return 0;
      if (to != l.top) {
        l.top = to;
        Repaint(hwnd);
      }
      return 0;
    }
    case WM_KEYDOWN: {
      ListState& l = Lists()[hwnd];
      const auto count = static_cast<LRESULT>(l.items.size());
      if (count == 0) return 0;
      // With nothing selected, an arrow key chooses the first item and the page keys count from
      // it.
      const LRESULT at = l.current < 0 ? 0 : l.current;
      const LRESULT page = std::max<LRESULT>(1, RowsShown(hwnd, l) - 1);
      LRESULT to = at;
      switch (wparam) {
        case VK_UP: case VK_LEFT: to = l.current < 0 ? 0 : at - 1; break;
        case VK_DOWN: case VK_RIGHT: to = l.current < 0 ? 0 : at + 1; break;
        case VK_PRIOR: to = at - page; break;
        case VK_NEXT: to = at + page; break;
        case VK_HOME: to = 0; break;
        case VK_END: to = count - 1; break;
        default: return 0;
      }
      Select(hwnd, to, true);
      return 0;
    }
    case WM_CHAR: {
      // A letter moves to the next item it begins.
      if (wparam < 0x20) return 0;
      const char prefix[2] = {static_cast<char>(wparam), '\0'};
      // Searching from the selected item makes repeated presses of one letter walk through all
      // items that begin with it and then start over.
      const LRESULT found = ListBoxMessage(hwnd, LB_FINDSTRING, static_cast<WPARAM>(Lists()[hwnd].current),
                                           reinterpret_cast<LPARAM>(prefix));
      if (found != LB_ERR) Select(hwnd, found, true);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      // A list that is not a child window, such as a drop-down list, leaves the focus where it is.
      if (Style(hwnd) & WS_CHILD) SetFocus(hwnd);
      // With the capture, moves and the button release still arrive when the pointer leaves the
      // window.
      SetCapture(hwnd);
      const LRESULT row = ItemAt(hwnd, static_cast<int16_t>(HIWORD(lparam)));
      if (row != LB_ERR) Select(hwnd, row, true);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (GetCapture() == hwnd && (wparam & 0x0001)) {
        // During a drag the pointer may be above the window; the signed cast turns 0xFFFB into -5,
        // which ItemAt rejects.
        const LRESULT row = ItemAt(hwnd, static_cast<int16_t>(HIWORD(lparam)));
        if (row != LB_ERR) Select(hwnd, row, true);
      }
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == hwnd) ReleaseCapture();
      // A drop-down list tells its combo box the choice is made.
      if (!(Style(hwnd) & WS_CHILD) && ControlType(hwnd) == ODT_COMBOBOX)
        SendMessage(Parent(hwnd), WM_COMMAND, 0, MAKELPARAM(hwnd, CBN_CLOSEUP));
      return 0;
    case WM_LBUTTONDBLCLK:
      if (Style(hwnd) & LBS_NOTIFY) NotifyParent(hwnd, LBN_DBLCLK);
      return 0;
  }
  // The LB_ messages arrive in this range above WM_USER; other messages without a case get the
  // default handling.
  if (message >= WM_USER && message < WM_USER + 0x40) return ListBoxMessage(hwnd, message, wparam, lparam);
  return DefWindowProc(hwnd, message, wparam, lparam);
}

}  // namespace

WNDPROC ListBoxClassProc() { return ListBoxProc; }

}  // namespace win16
