// Menus as a person sees them on a screen while one runs: the open item of
// the menu bar drawn in the highlight colours, and the open pop-up as a
// window of its own (an owned pop-up, in screen coordinates) under it:
// items a row each (separators a thin line), grey when disabled, a check
// mark when checked, an arrow when they open a pop-up of their own, the
// highlighted one in the highlight colours.
#include <algorithm>
#include <map>
#include <string>

#include "platform/win16/look.h"
#include "platform/win16/menu_window.h"
#include "platform/win16/menus.h"
#include "platform/win16/nonclient.h"
#include "platform/win16/user_internal.h"

namespace win16 {
namespace {

// PaintPopup draws the line half way down the row: with 8 it is one pixel high, 4 below the row's
// top.
constexpr int kSeparatorHeight = 8;
// Kept free on both sides of the text, on the left for the check mark and on the right for the
// arrow, which is why MenuShowPopup adds it twice to the width.
constexpr int kCheckWidth = 16;

// What is on the screen now. There is one pop-up window for the whole program, so a pop-up opened
// from another one takes its place in the same window; the open bar items are kept per top-level
// window.
struct Shown {
  std::map<HWND, int> bar_items;  // top-level window -> open bar item
  HWND popup = 0;                 // the pop-up window
  HMENU menu = 0;                 // the menu it shows
  int highlight = -1;
};

// The object is never freed, so window procedures that still run while the program ends can go on
// reading it.
Shown& S() {
  static auto* shown = new Shown;
  return *shown;
}

// Painting, sizing and hit testing all take their heights from here, so what is drawn and what is
// clicked agree. An item that no longer exists has the flags -1, all bits set, and so counts as a
// separator.
int RowHeight(HMENU menu, int i) {
  return (MenuItemFlags(menu, static_cast<UINT>(i)) & MF_SEPARATOR) ? kSeparatorHeight
                                                                                 : GetSystemMetrics(SM_CYMENU);
}

void PaintPopup(HWND hwnd) {
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(hwnd, &ps);
  RECT all;
  GetClientRect(hwnd, &all);
  FillColour(dc, all, GetSysColor(COLOR_MENU));
  const Shown& s = S();
  SetBkMode(dc, TRANSPARENT);
  int y = 0;
  // The menu is read again at each painting. If it has been destroyed meanwhile its count is -1,
  // and the empty background is all that is drawn.
  for (int i = 0; s.menu != 0 && i < GetMenuItemCount(s.menu); ++i) {
    const int h = RowHeight(s.menu, i);
    const int state = MenuItemFlags(s.menu, static_cast<UINT>(i));
    const RECT row{0, static_cast<int16_t>(y), all.right, static_cast<int16_t>(y + h)};
    y += h;
    if (state & MF_SEPARATOR) {
      FillColour(dc, RECT{row.left, static_cast<int16_t>(row.top + h / 2), row.right,
                          static_cast<int16_t>(row.top + h / 2 + 1)}, GetSysColor(COLOR_WINDOWFRAME));
      continue;
    }
    const bool lit = i == s.highlight;
    if (lit) FillColour(dc, row, GetSysColor(COLOR_HIGHLIGHT));
    // The highlight wins over grey: a disabled item that is lit gets the highlight's text colour.
    // The check mark and the arrow use the same ink.
    const COLORREF ink = lit ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                             : (state & MF_GRAYED) ? GetSysColor(COLOR_GRAYTEXT) : GetSysColor(COLOR_MENUTEXT);
    SetTextColor(dc, ink);
    char text[128] = {};
    GetMenuString(s.menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    std::string label = text;
    // "Open\tCtrl+O" gives "Open" at the left and "Ctrl+O" at the right of the same rectangle.
    // Without a tab, find answers npos and substr(0, npos) is the whole text.
    const size_t tab = label.find('\t');  // an accelerator's name goes to the right
    RECT left{static_cast<int16_t>(kCheckWidth), row.top, static_cast<int16_t>(row.right - kCheckWidth), row.bottom};
    DrawText(dc, label.substr(0, tab).c_str(), -1, &left, DT_SINGLELINE | DT_VCENTER);
    if (tab != std::string::npos)
      DrawText(dc, label.substr(tab + 1).c_str(), -1, &left, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
    // In a row from 0 to 20, cy is 10: the short stroke goes down over x 4 to 6, its top at 9, 10,
    // 11, and the long one up over x 7 to 11, its top from 11 to 7. Both stay inside the 16 pixels
    // of the left margin.
    if (state & MF_CHECKED) {  // a check mark: a short and a long stroke
      const int cx = 7, cy = row.top + h / 2;
      for (int k = 0; k < 3; ++k)
        FillColour(dc, RECT{static_cast<int16_t>(cx - 3 + k), static_cast<int16_t>(cy - 1 + k),
                            static_cast<int16_t>(cx - 2 + k), static_cast<int16_t>(cy + 1 + k)}, ink);
      for (int k = 0; k < 5; ++k)
        FillColour(dc, RECT{static_cast<int16_t>(cx + k), static_cast<int16_t>(cy + 1 - k),
                            static_cast<int16_t>(cx + 1 + k), static_cast<int16_t>(cy + 3 - k)}, ink);
    }
    if (state & MF_POPUP) {
      const RECT arrow{static_cast<int16_t>(row.right - kCheckWidth), row.top, row.right, row.bottom};
      DrawArrow(dc, arrow, Arrow::kRight, 4, ink);
    }
  }
  EndPaint(hwnd, &ps);
}

// Erasing is reported as done because PaintPopup fills the whole client area itself. MA_NOACTIVATE
// keeps a click on the pop-up from taking the activation away from its owner.
LRESULT PopupProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      PaintPopup(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
  }
  return DefWindowProc(hwnd, message, wparam, lparam);
}

// The class is registered once, by the static's initialiser, the first time a pop-up is made.
const char* PopupClass() {
  static const char* name = [] {
    WNDCLASS wc;
    wc.lpfnWndProc = PopupProc;
    wc.lpszClassName = "#32768";
    RegisterClass(&wc);
    return "#32768";
  }();
  return name;
}

}  // namespace

int MenuBarHighlight(HWND hwnd) {
  auto it = S().bar_items.find(hwnd);
  return it == S().bar_items.end() ? -1 : it->second;
}

void MenuShowBarItem(HWND top, int item) {
  if (item < 0) S().bar_items.erase(top);
  else S().bar_items[top] = item;  // the frame shows it when next composed
}

// The menu loops call this on every pass, so the window is kept between calls and is moved,
// repainted or shown just where something differs from the last call.
void MenuShowPopup(HWND top, HMENU menu, int highlight, POINT at) {
  Shown& s = S();
  int width = 0, height = 0;
  const HDC dc = GetDC(0);
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    char text[128] = {};
    GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    RECT measured{0, 0, 0, 0};
    DrawText(dc, text, -1, &measured, DT_SINGLELINE | DT_CALCRECT | DT_EXPANDTABS);
    // A text 60 pixels wide asks for 60 + 32 + 8 = 100, and the window becomes 102 wide with its
    // border. The widest item decides.
    width = std::max<int>(width, measured.right + 2 * kCheckWidth + 8);
    height += RowHeight(menu, i);
  }
  ReleaseDC(0, dc);
  const auto w = static_cast<int16_t>(width + 2), h = static_cast<int16_t>(height + 2);  // and the border
  if (!IsWindow(s.popup))
    s.popup = CreateWindow(PopupClass(), "", WS_POPUP | WS_BORDER, at.x, at.y, w, h, top, 0, 0, nullptr);
  if (s.popup == 0) return;
  // Compared before the new values are stored; afterwards the difference could not be seen. They
  // must be stored before UpdateWindow, since PaintPopup reads them from there.
  const bool changed = s.menu != menu || s.highlight != highlight;
  s.menu = menu;
  s.highlight = highlight;
  RECT r;
  GetWindowRect(s.popup, &r);
  if (r.left != at.x || r.top != at.y || r.right - r.left != w || r.bottom - r.top != h)
    SetWindowPos(s.popup, 0, at.x, at.y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  if (changed) InvalidateRect(s.popup, nullptr, 1);
  // SW_SHOWNA shows the window without activating it, so the owner stays the active window.
  if (!IsWindowVisible(s.popup)) ShowWindow(s.popup, SW_SHOWNA);
  UpdateWindow(s.popup);
}

// May be called when nothing is shown. The window may also be gone already, as an owned window is
// destroyed with its owner, hence the IsWindow test.
void MenuHidePopup() {
  Shown& s = S();
  if (IsWindow(s.popup)) DestroyWindow(s.popup);
  s.popup = 0;
  s.menu = 0;
  s.highlight = -1;
}

int MenuPopupItemAt(POINT screen) {
  const Shown& s = S();
  if (!IsWindow(s.popup) || !IsWindowVisible(s.popup)) return -2;
  POINT p = screen;
  ScreenToClient(s.popup, &p);
  RECT client;
  GetClientRect(s.popup, &client);
  // The border is outside the client area, so a point on it counts as outside the pop-up.
  if (p.x < 0 || p.y < 0 || p.x >= client.right || p.y >= client.bottom) return -2;
  int y = 0;
  for (int i = 0; i < GetMenuItemCount(s.menu); ++i) {
    // y is the lower edge of row i. With rows of 20, 8 and 20, a point at 22 is past 20 but above
    // 28 and gives 1: a separator's row answers with its own index, and the menu loops' choose
    // turns it down.
    y += RowHeight(s.menu, i);
    if (p.y < y) return i;
  }
  return -1;
}

HWND MenuPopupWindow() { return IsWindow(S().popup) ? S().popup : 0; }

int MenuBarItemAt(HWND top, POINT screen) {
  RECT window;
  GetWindowRect(top, &window);
  const std::vector<RECT> items = MenuBarItems(top);
  for (size_t i = 0; i < items.size(); ++i) {
    const RECT& r = items[i];
    // The item rectangles count from the window's top left corner, not the client area's, so the
    // point is moved there first. Right and bottom edges belong to no item.
    const int x = screen.x - window.left, y = screen.y - window.top;
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return static_cast<int>(i);
  }
  return -1;
}

POINT MenuPopupPlace(HWND top, int bar_item) {
  RECT window;
  GetWindowRect(top, &window);
  const std::vector<RECT> items = MenuBarItems(top);
  // An index that is not in the bar gives the window's own corner, so the caller always has a
  // point to use.
  if (bar_item < 0 || static_cast<size_t>(bar_item) >= items.size()) return POINT{window.left, window.top};
  return POINT{static_cast<int16_t>(window.left + items[static_cast<size_t>(bar_item)].left),
               static_cast<int16_t>(window.top + items[static_cast<size_t>(bar_item)].bottom + 1)};
}

}  // namespace win16
