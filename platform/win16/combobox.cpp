// The combo box class, in its three styles. Its items live in a list box
// window of its own: a child under the field for CBS_SIMPLE, a pop-up list
// in screen coordinates under the box for the drop-down styles, shown
// while dropped. CBS_SIMPLE and CBS_DROPDOWN edit their text in an edit
// child; CBS_DROPDOWNLIST draws the chosen item's text itself (highlighted
// with the focus). The drop-down styles keep the box one field high and the
// rest of the height they were made with for the list.
#include <algorithm>
#include <map>
#include <string>

#include "platform/win16/controls_internal.h"
#include "platform/win16/look.h"

namespace win16 {
namespace {

// Runs a combo box as a layer over two other windows, a list box that holds the items and, in two
// of the styles, an edit that holds the text. ComboBoxProc finds the box's ComboState by its
// handle, answers what concerns the box itself and passes the item messages on through ToList. The
// selection lives in the list alone, so a key, a click in the list and CB_SETCURSEL are each
// followed by ShowSelection, which copies the item's text to the field. Drop opens and closes the
// pop-up list and tells the parent. The state is filled at WM_CREATE and goes at WM_NCDESTROY.
constexpr int16_t kFontWord = 0;
constexpr int kFieldHeight = 22;  // a row of the system font and its frame
constexpr int kButtonWidth = 17;  // as a scroll bar's arrow
constexpr WORD VK_F4 = 0x73;
constexpr WORD CBN_EDITCHANGE = 5;

struct ComboState {
  HWND edit = 0;
  HWND list = 0;
  int list_height = 100;
  bool dropped = false;
  bool pressed = false;  // the button, while the mouse holds it
};

// Looking up with operator[] makes an empty entry for an unknown handle, so a message that comes
// before WM_CREATE finds zero handles in it. References into a std::map stay good while other
// entries are added, which lets Create and Drop hold one across calls that may make further boxes.
// The map is never destroyed, so it is still there for windows that go late in the program's exit.
std::map<HWND, ComboState>& Combos() {
  static auto* combos = new std::map<HWND, ComboState>;
  return *combos;
}

// The low two style bits are a number and not flags, so the result is compared with == and never
// tested bit by bit.
LONG Kind(HWND hwnd) { return GetWindowLong(hwnd, GWL_STYLE) & 0x03; }

// The text part of the box. A client area 120 wide and 100 high gives 103 by 22 for the drop-down
// styles, which leave room for the button, and 120 by 22 for CBS_SIMPLE.
RECT Field(HWND hwnd) {
  RECT r;
  GetClientRect(hwnd, &r);
  r.bottom = static_cast<int16_t>(std::min<int>(r.bottom, kFieldHeight));
  if (Kind(hwnd) != CBS_SIMPLE) r.right = static_cast<int16_t>(std::max(0, r.right - kButtonWidth));
  return r;
}

RECT Button(HWND hwnd) {
  RECT r;
  GetClientRect(hwnd, &r);
  return RECT{static_cast<int16_t>(std::max(0, r.right - kButtonWidth)), 0, r.right,
              static_cast<int16_t>(std::min<int>(r.bottom, kFieldHeight))};
}

// Without a list the answer is CB_ERR, which is negative, so callers treat it like "no such item"
// or "nothing selected".
LRESULT ToList(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  const HWND list = Combos()[hwnd].list;
  return list == 0 ? CB_ERR : SendMessage(list, message, wparam, lparam);
}

std::string ItemText(HWND hwnd, LRESULT at) {
  const LRESULT n = ToList(hwnd, LB_GETTEXTLEN, static_cast<WPARAM>(at), 0);
  if (n < 0) return "";
  // LB_GETTEXT also writes a terminating zero, so the buffer has one byte more than the length;
  // the resize below takes it off again.
  std::string text(static_cast<size_t>(n) + 1, '\0');
  ToList(hwnd, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(n));
  return text;
}

// The field shows the selected item.
void ShowSelection(HWND hwnd) {
  const LRESULT at = ToList(hwnd, LB_GETCURSEL, 0, 0);
  const std::string text = at >= 0 ? ItemText(hwnd, at) : "";
  ComboState& c = Combos()[hwnd];
  if (c.edit != 0) {
    SetWindowText(c.edit, text.c_str());
    // Selects the whole text (Win16 packs start and end into lParam), so that typing replaces it.
    SendMessage(c.edit, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
  } else {
    // With no edit, the text is kept as the box's own window text, from where Paint reads it back.
    DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  InvalidateRect(hwnd, nullptr, 1);
}

// Does nothing for a simple box or when the list is already in the state asked for, so callers may
// ask for a close at any time and the parent gets one notification for each real change.
void Drop(HWND hwnd, bool down) {
  ComboState& c = Combos()[hwnd];
  if (Kind(hwnd) == CBS_SIMPLE || c.list == 0 || c.dropped == down) return;
  c.dropped = down;
  if (down) {
    // The parent hears of it before the list is placed and shown, so it can still fill the list at
    // this point.
    NotifyParent(hwnd, CBN_DROPDOWN);
    RECT r;
    GetWindowRect(hwnd, &r);
    // The pop-up is placed in screen coordinates, just under the box and as wide as it. Neither
    // this call nor SW_SHOWNA activates the list, so the focus stays where it was.
    SetWindowPos(c.list, 0, r.left, r.bottom, static_cast<int16_t>(r.right - r.left),
                 static_cast<int16_t>(c.list_height), SWP_NOACTIVATE | SWP_NOZORDER);
    ShowWindow(c.list, SW_SHOWNA);
    // With the capture, the list also gets clicks made outside it while it is down.
    SetCapture(c.list);
  } else {
    // Only the list's own capture is released; another window may have taken it meanwhile.
    if (GetCapture() == c.list) ReleaseCapture();
    ShowWindow(c.list, SW_HIDE);
    NotifyParent(hwnd, CBN_CLOSEUP);
  }
  InvalidateRect(hwnd, nullptr, 1);
}

void Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(hwnd, &ps);
  RECT all;
  GetClientRect(hwnd, &all);
  const ComboState& c = Combos()[hwnd];
  // Around the field and the list of a simple box, the background of the parent.
  const HBRUSH parent_back = ControlColour(hwnd, dc, CTLCOLOR_DLG);
  // WM_ERASEBKGND does no erasing, so the whole client area has to be filled here.
  FillRect(dc, &all, parent_back);
  const RECT field = Field(hwnd);
  // Only CBS_DROPDOWNLIST draws its field; in the other styles the edit child covers it.
  if (c.edit == 0) {
    const HBRUSH back = ControlColour(hwnd, dc, CTLCOLOR_EDIT);
    FillRect(dc, &field, back);
    Edge(dc, field, GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOWFRAME));
    const std::string text = TextOf(hwnd);
    const bool focus = GetFocus() == hwnd;
    const RECT inside{static_cast<int16_t>(field.left + 2), static_cast<int16_t>(field.top + 2),
                      static_cast<int16_t>(field.right - 2), static_cast<int16_t>(field.bottom - 2)};
    if (focus) FillColour(dc, inside, GetSysColor(COLOR_HIGHLIGHT));
    const HFONT old = SelectFont(dc, ControlFont(hwnd));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, focus ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                           : IsWindowEnabled(hwnd) ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT));
    RECT at{static_cast<int16_t>(inside.left + 1), inside.top, inside.right, inside.bottom};
    DrawText(dc, text.c_str(), -1, &at, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SelectFont(dc, old);
    if (focus) DrawFocusRect(dc, &inside);
  }
  if (Kind(hwnd) != CBS_SIMPLE) {
    const RECT button = Button(hwnd);
    RaisedFace(dc, button, c.pressed, true);
    const COLORREF ink = IsWindowEnabled(hwnd) ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT);
    DrawArrow(dc, button, Arrow::kDown, 4, ink);
  }
  EndPaint(hwnd, &ps);
}

void Layout(HWND hwnd) {
  ComboState& c = Combos()[hwnd];
  RECT all;
  GetClientRect(hwnd, &all);
  const RECT field = Field(hwnd);
  if (c.edit != 0)
    MoveWindow(c.edit, field.left, field.top, static_cast<int16_t>(field.right - field.left),
               static_cast<int16_t>(field.bottom - field.top), 1);
  // One pixel is left between field and list: in a client area 100 high the field ends at 22 and
  // the list runs from 23 for 77 pixels. A pop-up list is not placed here but each time it drops.
  if (Kind(hwnd) == CBS_SIMPLE && c.list != 0)
    MoveWindow(c.list, 0, static_cast<int16_t>(field.bottom + 1), all.right,
               static_cast<int16_t>(std::max(0, all.bottom - field.bottom - 1)), 1);
}

void Create(HWND hwnd) {
  ComboState& c = Combos()[hwnd];
  RECT all;
  GetClientRect(hwnd, &all);
  const auto instance = static_cast<HINSTANCE>(GetWindowWord(hwnd, GWW_HINSTANCE));
  const LONG kind = Kind(hwnd);
  // An owner-drawn box needs an owner-drawn list. LBS_HASSTRINGS is added for it below, so that
  // the list still keeps the strings ItemText asks for.
  const LONG owner_draw = (GetWindowLong(hwnd, GWL_STYLE) & CBS_OWNERDRAWFIXED) ? LBS_OWNERDRAWFIXED : 0;
  if (kind != CBS_DROPDOWNLIST)
    c.edit = CreateWindow("edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 0, 0, 0, 0, hwnd,
                          1001, instance, nullptr);
  const LONG list_style = LBS_NOTIFY | WS_BORDER | WS_VSCROLL | owner_draw | (owner_draw ? LBS_HASSTRINGS : 0);
  if (kind == CBS_SIMPLE) {
    c.list = CreateWindow("listbox", "", WS_CHILD | WS_VISIBLE | list_style, 0, 0, 0, 0, hwnd, 1000, instance, nullptr);
  } else {
    // Taken from the client height as made, before the box is shrunk below. A box made 120 high
    // gets a list of 98; one made 22 high gets the least height, 44.
    c.list_height = std::max(all.bottom - kFieldHeight, 2 * kFieldHeight);
    c.list = CreateWindow("listbox", "", WS_POPUP | list_style, 0, 0, 0, 0, hwnd, 0, instance, nullptr);
    // The box itself is one field high; the rest was for the list.
    RECT r;
    GetWindowRect(hwnd, &r);
    SetWindowPos(hwnd, 0, 0, 0, static_cast<int16_t>(r.right - r.left), kFieldHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The children were made with no size; this gives them their first one.
  Layout(hwnd);
}

LRESULT ComboBoxProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      Create(hwnd);
      return 0;
    case WM_NCDESTROY: {
      // The handle is read before the entry is erased, because a lookup afterwards would make a
      // new, empty entry. IsWindow covers a list that is already gone, as a simple box's child may
      // be.
      const HWND list = Combos()[hwnd].list;
      Combos().erase(hwnd);
      if (IsWindow(list)) DestroyWindow(list);  // a pop-up list is not a child
      return 0;
    }
    case WM_SIZE:
      Layout(hwnd);
      return 0;
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    // Claims the erasing as done; Paint fills the background itself, which avoids a flash between
    // the two.
    case WM_ERASEBKGND:
      return 1;
    case WM_ENABLE:
      if (Combos()[hwnd].edit) EnableWindow(Combos()[hwnd].edit, wparam);
      InvalidateRect(hwnd, nullptr, 1);
      return 0;
    case WM_CTLCOLOR:  // the edit's and the list's colours are the box's parent's to give
      return SendMessage(GetParent(hwnd), WM_CTLCOLOR, wparam, lparam);
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
      // The list's items are the box's, under the box's id.
      if (lparam == 0) return 0;
      // The structure is changed in place before it goes on, so the parent sees the id of the box
      // and not that of a list it never made.
      if (message == WM_DRAWITEM) reinterpret_cast<DRAWITEMSTRUCT*>(lparam)->CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
      else reinterpret_cast<MEASUREITEMSTRUCT*>(lparam)->CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
      return SendMessage(GetParent(hwnd), message, static_cast<WPARAM>(GetDlgCtrlID(hwnd)), lparam);
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
      SetWindowWord(hwnd, kFontWord, wparam);
      if (Combos()[hwnd].edit) SendMessage(Combos()[hwnd].edit, WM_SETFONT, wparam, lparam);
      if (Combos()[hwnd].list) SendMessage(Combos()[hwnd].list, WM_SETFONT, wparam, lparam);
      return 0;
    case WM_GETFONT:
      return GetWindowWord(hwnd, kFontWord);
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
      // With an edit, the text is the edit's. Without one, the default procedure keeps it, in the
      // same place ShowSelection writes to.
      if (const HWND edit = Combos()[hwnd].edit) return SendMessage(edit, message, wparam, lparam);
      break;
    case WM_CHAR:
      if (const HWND edit = Combos()[hwnd].edit) return SendMessage(edit, message, wparam, lparam);
      if (wparam >= 0x20) {  // a letter chooses the next item it begins
        const char prefix[2] = {static_cast<char>(wparam), '\0'};
        // The search starts after the current item, so typing the same letter again moves on to
        // the next match.
        const LRESULT at = ToList(hwnd, LB_FINDSTRING, static_cast<WPARAM>(ToList(hwnd, LB_GETCURSEL, 0, 0)),
                                  reinterpret_cast<LPARAM>(prefix));
        if (at >= 0) {
          ToList(hwnd, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
          ShowSelection(hwnd);
          NotifyParent(hwnd, CBN_SELCHANGE);
        }
      }
      return 0;
    case WM_SETFOCUS:
      // A box with an edit never keeps the focus for itself. Passing it on brings the box a
      // WM_KILLFOCUS, which closes a list that is down.
      if (const HWND edit = Combos()[hwnd].edit) SetFocus(edit);
      InvalidateRect(hwnd, nullptr, 1);
      return 0;
    case WM_KILLFOCUS:
      // Moving the focus into the list itself must not close it.
      if (GetFocus() != Combos()[hwnd].list) Drop(hwnd, false);
      InvalidateRect(hwnd, nullptr, 1);
      return 0;
    case WM_COMMAND: {
      // Win16 packs the sender's handle into the low word of lParam and the code into the high
      // word. The sender is told by handle, since the pop-up list has no child id.
      const WORD code = HIWORD(lparam);
      const auto from = static_cast<HWND>(LOWORD(lparam));
      ComboState& c = Combos()[hwnd];
      if (from == c.edit && code == EN_CHANGE) NotifyParent(hwnd, CBN_EDITCHANGE);
      if (from == c.list && code == LBN_SELCHANGE) {
        // The field is brought up to date first, so a parent that reads the text while handling
        // CBN_SELCHANGE gets the new one.
        ShowSelection(hwnd);
        NotifyParent(hwnd, CBN_SELCHANGE);
      }
      // The list asks to be closed by sending a combo box code.
      if (from == c.list && code == CBN_CLOSEUP) Drop(hwnd, false);
      return 0;
    }
    case WM_KEYDOWN: {
      if (wparam == VK_F4) {
        Drop(hwnd, !Combos()[hwnd].dropped);
        return 0;
      }
      // Up and Down step through the list.
      const LRESULT count = ToList(hwnd, LB_GETCOUNT, 0, 0);
      LRESULT at = ToList(hwnd, LB_GETCURSEL, 0, 0);
      const LRESULT was = at;
      // With nothing selected, at is -1, so Down goes to item 0. At the last of three items 2 + 1
      // < 3 fails and the selection stays. In an empty list 0 < 0 fails as well.
      if (wparam == VK_DOWN && at + 1 < count) ++at;
      else if (wparam == VK_UP && at > 0) --at;
      else if (wparam == VK_DOWN && at < 0 && count > 0) at = 0;
      // Both keys only close the list; Escape does not bring back an earlier selection.
      if (wparam == VK_RETURN || wparam == VK_ESCAPE) Drop(hwnd, false);
      if (at != was) {
        ToList(hwnd, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
        ShowSelection(hwnd);
        NotifyParent(hwnd, CBN_SELCHANGE);
      }
      return 0;
    }
    case WM_SYSKEYDOWN:
      if (wparam == VK_DOWN || wparam == VK_UP) {
        Drop(hwnd, !Combos()[hwnd].dropped);
        return 0;
      }
      break;
    case WM_LBUTTONDOWN: {
      // The casts to int16_t keep the sign, since a position can be negative while the mouse is
      // captured.
      const int x = static_cast<int16_t>(LOWORD(lparam)), y = static_cast<int16_t>(HIWORD(lparam));
      const RECT b = Button(hwnd);
      const bool on_button = x >= b.left && x < b.right && y >= b.top && y < b.bottom;
      // The focus must be set before Drop: on its way to the edit it leaves the box, and the
      // WM_KILLFOCUS would close a list opened just before.
      SetFocus(hwnd);
      if (Kind(hwnd) != CBS_SIMPLE && (on_button || Kind(hwnd) == CBS_DROPDOWNLIST))
        Drop(hwnd, !Combos()[hwnd].dropped);
      return 0;
    }
    case CB_SHOWDROPDOWN:
      Drop(hwnd, wparam != 0);
      return 1;
    case CB_GETDROPPEDSTATE:
      return Combos()[hwnd].dropped ? 1 : 0;
    // The list's error results have the same values as the combo box's, so they go back unchanged.
    case CB_ADDSTRING: return ToList(hwnd, LB_ADDSTRING, wparam, lparam);
    case CB_INSERTSTRING: return ToList(hwnd, LB_INSERTSTRING, wparam, lparam);
    case CB_DELETESTRING: return ToList(hwnd, LB_DELETESTRING, wparam, lparam);
    case CB_RESETCONTENT: return ToList(hwnd, LB_RESETCONTENT, wparam, lparam);
    case CB_GETCOUNT: return ToList(hwnd, LB_GETCOUNT, wparam, lparam);
    case CB_GETCURSEL: return ToList(hwnd, LB_GETCURSEL, wparam, lparam);
    case CB_GETLBTEXT: return ToList(hwnd, LB_GETTEXT, wparam, lparam);
    case CB_GETITEMDATA: return ToList(hwnd, LB_GETITEMDATA, wparam, lparam);
    case CB_SETITEMDATA: return ToList(hwnd, LB_SETITEMDATA, wparam, lparam);
    // A selection of -1 empties the field. Unlike a choice by key or mouse, this sends no
    // CBN_SELCHANGE, so a parent may set the selection while handling one.
    case CB_SETCURSEL: {
      const LRESULT r = ToList(hwnd, LB_SETCURSEL, wparam, lparam);
      ShowSelection(hwnd);
      return r;
    }
  }
  return DefWindowProc(hwnd, message, wparam, lparam);
}

}  // namespace

WNDPROC ComboBoxClassProc() { return ComboBoxProc; }

}  // namespace win16
