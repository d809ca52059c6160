// The non-client area as Windows 3.1 draws it (DefWindowProc's
// WM_NCPAINT): borders (a black line; a dialog frame's band in the
// caption's colour; a sizing frame's grey band between two black lines,
// notched where the corners size both ways), the caption in the active or
// the inactive colours with the title centred, the system menu box at its
// left and the minimise and maximise boxes at its right, the menu bar, and
// the window's own scroll bars. The frame is painted again when what it
// shows has changed (size, style, title, activation, menu, scroll bars),
// checked each time the window is composed for the screen.
#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/win16/controls.h"
#include "platform/win16/look.h"
#include "platform/win16/menus.h"
#include "platform/win16/nonclient.h"
#include "platform/win16/scrollbar.h"
#include "platform/win16/user_internal.h"

namespace win16 {
namespace {

// Maps each window to the FrameState text of its last painting. DrawFrame and PaintFrameIfChanged
// both write it. The map is allocated on first use and never deleted, so no destructor takes it
// away during program exit.
std::map<HWND, std::string>& Painted() {
  static auto* painted = new std::map<HWND, std::string>;
  return *painted;
}

// Climbs from a child through its parents to the first window without WS_CHILD, so a child's frame
// follows the activation of its top-level window. The test for 0 matters: without it, a chain that
// ends without a parent would count as active whenever GetActiveWindow also returns 0.
bool Active(HWND hwnd) {
  HWND top = hwnd;
  while (top != 0 && (GetWindowLong(top, GWL_STYLE) & WS_CHILD)) top = GetParent(top);
  return top != 0 && GetActiveWindow() == top;
}


// Moves all four sides inwards: {0, 0, 100, 50} by 1 gives {1, 1, 99, 49}.
RECT Inset(RECT r, int by) {
  return RECT{static_cast<int16_t>(r.left + by), static_cast<int16_t>(r.top + by),
              static_cast<int16_t>(r.right - by), static_cast<int16_t>(r.bottom - by)};
}

// The window's client area within its window rectangle.
RECT ClientInWindow(HWND hwnd) {
  RECT window, client;
  GetWindowRect(hwnd, &window);
  GetClientRect(hwnd, &client);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  // Both origins are on the screen, so their difference is the offset inside the window: a window
  // at 100,50 whose client area starts at 104,73 gives 4,23. GetClientRect starts at 0,0, so its
  // right and bottom serve as width and height.
  const auto x = static_cast<int16_t>(origin.x - window.left), y = static_cast<int16_t>(origin.y - window.top);
  return RECT{x, y, static_cast<int16_t>(x + client.right), static_cast<int16_t>(y + client.bottom)};
}

// Draws the frame as nested rings from the outside in. Width 0 draws nothing and width 1 only the
// outer line; a wider frame gets a coloured band closed by a second black line at inset width - 1.
void DrawBorder(HDC dc, const RECT& all, LONG style, bool active) {
  const int width = FrameWidth(style);
  if (width == 0) return;
  const COLORREF black = GetSysColor(COLOR_WINDOWFRAME);
  Edge(dc, all, black, black);
  if (width == 1) return;
  const RECT band = Inset(all, 1);
  if (style & WS_THICKFRAME) {
    const COLORREF grey = GetSysColor(active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER);
    // With a width of 4 this paints the rings at insets 1 and 2, leaving inset 0 and inset 3 to
    // the black lines.
    for (int i = 0; i < width - 2; ++i) Edge(dc, Inset(band, i), grey, grey);
    Edge(dc, Inset(all, width - 1), black, black);
    // The notches: where a corner sizes both ways.
    const int16_t notch = static_cast<int16_t>(GetSystemMetrics(SM_CYCAPTION) + width - 1);
    const auto mark = [&](int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
      FillColour(dc, RECT{x0, y0, x1, y1}, black);
    };
    // Each mark is one pixel thick and as long as the frame is wide. If the caption metric is 20
    // and the width 4, notch is 23: the left mark is the column at 23, the right one the column at
    // right - 24. The extra 1 on the right and bottom sides is there because those rectangle edges
    // are exclusive, and it leaves 23 pixels outside the mark at both ends.
    mark(static_cast<int16_t>(all.left + notch), all.top, static_cast<int16_t>(all.left + notch + 1), static_cast<int16_t>(all.top + width));
    mark(static_cast<int16_t>(all.right - notch - 1), all.top, static_cast<int16_t>(all.right - notch), static_cast<int16_t>(all.top + width));
    mark(static_cast<int16_t>(all.left + notch), static_cast<int16_t>(all.bottom - width), static_cast<int16_t>(all.left + notch + 1), all.bottom);
    mark(static_cast<int16_t>(all.right - notch - 1), static_cast<int16_t>(all.bottom - width), static_cast<int16_t>(all.right - notch), all.bottom);
    mark(all.left, static_cast<int16_t>(all.top + notch), static_cast<int16_t>(all.left + width), static_cast<int16_t>(all.top + notch + 1));
    mark(static_cast<int16_t>(all.right - width), static_cast<int16_t>(all.top + notch), all.right, static_cast<int16_t>(all.top + notch + 1));
    mark(all.left, static_cast<int16_t>(all.bottom - notch - 1), static_cast<int16_t>(all.left + width), static_cast<int16_t>(all.bottom - notch));
    mark(static_cast<int16_t>(all.right - width), static_cast<int16_t>(all.bottom - notch - 1), all.right, static_cast<int16_t>(all.bottom - notch));
    return;
  }
  // A dialog frame: its band in the caption's colour.
  const COLORREF band_colour = GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
  for (int i = 0; i < width - 2; ++i) Edge(dc, Inset(band, i), band_colour, band_colour);
  Edge(dc, Inset(all, width - 1), black, black);
}

// Works by using up the bar: each box is drawn at one end, then bar.left or bar.right moves past
// it and its black divider. The title comes last and is centred in what remains, not in the whole
// window.
void DrawCaption(HWND hwnd, HDC dc, const RECT& all, LONG style, bool active) {
  const int16_t frame = FrameWidth(style);
  // One pixel of the caption metric is kept for the line underneath: a metric of 20 gives a bar of
  // 19.
  const int16_t height = static_cast<int16_t>(GetSystemMetrics(SM_CYCAPTION) - 1);
  RECT bar{static_cast<int16_t>(all.left + frame), static_cast<int16_t>(all.top + frame),
           static_cast<int16_t>(all.right - frame), static_cast<int16_t>(all.top + frame + height)};
  // A window no wider than its two side frames has no room for a caption: a width of 6 with frames
  // of 4 gives left 4 and right 2.
  if (bar.right <= bar.left) return;
  FillColour(dc, bar, GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
  // The line under the caption, which the client area's edge shares.
  FillColour(dc, RECT{bar.left, bar.bottom, bar.right, static_cast<int16_t>(bar.bottom + 1)},
             GetSysColor(COLOR_WINDOWFRAME));
  const COLORREF black = GetSysColor(COLOR_WINDOWFRAME);
  if (style & WS_SYSMENU) {
    const RECT box{bar.left, bar.top, static_cast<int16_t>(bar.left + height), bar.bottom};
    FillColour(dc, box, GetSysColor(COLOR_BTNFACE));
    FillColour(dc, RECT{box.right, box.top, static_cast<int16_t>(box.right + 1), box.bottom}, black);
    // The bar of the system menu: white with a shadow under and beside it.
    const int16_t mid = static_cast<int16_t>(box.top + height / 2 - 1);
    // The black block is three rows high and the white strip is painted over its middle row, so
    // the order matters. With a height of 19, mid is 8 rows below the top: black covers rows 8 to
    // 10 and white row 9.
    FillColour(dc, RECT{static_cast<int16_t>(box.left + 3), mid, static_cast<int16_t>(box.right - 3), static_cast<int16_t>(mid + 3)}, black);
    FillColour(dc, RECT{static_cast<int16_t>(box.left + 4), static_cast<int16_t>(mid + 1), static_cast<int16_t>(box.right - 4), static_cast<int16_t>(mid + 2)},
               GetSysColor(COLOR_WINDOW));
    bar.left = static_cast<int16_t>(box.right + 1);
  }
  // The maximise box at the right end, the minimise box beside it: raised,
  // a black line on their left, an arrow up or down.
  for (const auto& [bit, way] : {std::pair{WS_MAXIMIZEBOX, Arrow::kUp}, std::pair{WS_MINIMIZEBOX, Arrow::kDown}}) {
    // Maximise comes first in the list and so takes the right end; a window with only a minimise
    // box has it there instead. With a height of 19 and bar.right at 200, the first box spans 181
    // to 200 with its divider at 180, and the second 161 to 180.
    if (!(style & bit)) continue;
    const RECT box{static_cast<int16_t>(bar.right - height), bar.top, bar.right, bar.bottom};
    FillColour(dc, RECT{static_cast<int16_t>(box.left - 1), box.top, box.left, box.bottom}, black);
    RaisedFace(dc, box, false, false);
    DrawArrow(dc, box, way, 4, GetSysColor(COLOR_BTNTEXT));
    bar.right = static_cast<int16_t>(box.left - 1);
  }
  const std::string title = TextOf(hwnd);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
  // DT_NOPREFIX shows an ampersand in a title as it is, where a menu item's text would turn it
  // into an underline.
  DrawText(dc, title.c_str(), -1, &bar, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void DrawMenuBar(HWND hwnd, HDC dc, const RECT& all, LONG style, const RECT& client) {
  const HMENU menu = MenuBarOf(hwnd);
  // A child window has no menu bar; Windows uses its menu slot for the control's id.
  if (menu == 0 || (style & WS_CHILD)) return;
  const int16_t frame = FrameWidth(style);
  const int16_t bottom = client.top;
  const int16_t top = static_cast<int16_t>(bottom - GetSystemMetrics(SM_CYMENU));
  const RECT bar{static_cast<int16_t>(all.left + frame), top, static_cast<int16_t>(all.right - frame), bottom};
  FillColour(dc, bar, GetSysColor(COLOR_MENU));
  FillColour(dc, RECT{bar.left, static_cast<int16_t>(bottom - 1), bar.right, bottom}, GetSysColor(COLOR_WINDOWFRAME));
  SetBkMode(dc, TRANSPARENT);
  // The rectangles are in menu position order, so index i serves for the rectangle, the text and
  // the flags alike. They end one pixel above the client area, so the highlight does not cover the
  // dark line drawn at the bar's bottom.
  const std::vector<RECT> items = MenuBarItems(hwnd);
  const int open = MenuBarHighlight(hwnd);
  for (size_t i = 0; i < items.size(); ++i) {
    char text[128] = {};
    GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    const int state = MenuItemFlags(menu, static_cast<UINT>(i));
    const bool lit = static_cast<int>(i) == open;
    if (lit) FillColour(dc, items[i], GetSysColor(COLOR_HIGHLIGHT));
    // The sign is tested first because a negative state such as -1 has every bit set and would
    // pass for greyed. The highlight wins over grey.
    SetTextColor(dc, lit ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                         : (state >= 0 && (state & MF_GRAYED)) ? GetSysColor(COLOR_GRAYTEXT) : GetSysColor(COLOR_MENUTEXT));
    RECT at = items[i];
    DrawText(dc, text, -1, &at, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  }
}

void DrawScrollBars(HWND hwnd, HDC dc, LONG style, const RECT& client) {
  // Windows lets a system colour index plus one stand for a brush of that colour.
  const HBRUSH shaft = static_cast<HBRUSH>(COLOR_SCROLLBAR + 1);
  const bool enabled = IsWindowEnabled(hwnd) != 0;
  if (style & WS_VSCROLL) {
    const ScrollState* s = WindowScrollBar(hwnd, SB_VERT);
    // The bars lie outside the client rectangle, along its right and bottom edges. Each reaches
    // one pixel past the client area at both ends, onto the neighbouring lines.
    const RECT r{client.right, static_cast<int16_t>(client.top - 1),
                 static_cast<int16_t>(client.right + GetSystemMetrics(SM_CXVSCROLL)),
                 static_cast<int16_t>(client.bottom + 1)};
    if (s != nullptr) PaintScrollBar(dc, MeasureScrollBar(r, true, s->min, s->max, s->pos), enabled, shaft, ScrollPart::kNone);
  }
  if (style & WS_HSCROLL) {
    const ScrollState* s = WindowScrollBar(hwnd, SB_HORZ);
    const RECT r{static_cast<int16_t>(client.left - 1), client.bottom,
                 static_cast<int16_t>(client.right + 1),
                 static_cast<int16_t>(client.bottom + GetSystemMetrics(SM_CYHSCROLL))};
    if (s != nullptr) PaintScrollBar(dc, MeasureScrollBar(r, false, s->min, s->max, s->pos), enabled, shaft, ScrollPart::kNone);
  }
  // With both bars present, the square where they meet belongs to neither and is filled
  // separately.
  if ((style & WS_VSCROLL) && (style & WS_HSCROLL)) {
    FillColour(dc, RECT{client.right, client.bottom, static_cast<int16_t>(client.right + GetSystemMetrics(SM_CXVSCROLL)),
                        static_cast<int16_t>(client.bottom + GetSystemMetrics(SM_CYHSCROLL))},
               GetSysColor(COLOR_BTNFACE));
  }
}

// What the frame shows, to tell when it must be painted again.
std::string FrameState(HWND hwnd) {
  RECT window;
  GetWindowRect(hwnd, &window);
  const RECT client = ClientInWindow(hwnd);
  // Only the size goes in, not the position, since moving a window leaves its frame unchanged.
  // Anything new that the frame shows must be added to this text, or a change in it will not cause
  // a repaint.
  std::string state = std::to_string(window.right - window.left) + "x" + std::to_string(window.bottom - window.top) +
                      "/" + std::to_string(client.left) + "," + std::to_string(client.top) + "," +
                      std::to_string(client.right) + "," + std::to_string(client.bottom) + "/" +
                      std::to_string(GetWindowLong(hwnd, GWL_STYLE)) + "/" + (Active(hwnd) ? "a" : "i") +
                      (IsWindowEnabled(hwnd) ? "e" : "d") + "/" + TextOf(hwnd) + "/" +
                      (ThreeDLook(hwnd) ? "3" : "2") + "/m" + std::to_string(MenuBarHighlight(hwnd));
  for (int16_t bar : {SB_HORZ, SB_VERT}) {
    if (const ScrollState* s = WindowScrollBar(hwnd, bar))
      state += "/" + std::to_string(s->min) + ":" + std::to_string(s->max) + ":" + std::to_string(s->pos);
  }
  if (const HMENU menu = MenuBarOf(hwnd)) {
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      char text[128] = {};
      GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
      // Text and state are both recorded, so renaming or greying an item repaints the bar.
      state += "/" + std::string(text) + ":" + std::to_string(GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION));
    }
  }
  return state;
}

}  // namespace

// Lays out the menu items from left to right in window coordinates, one rectangle per menu
// position. The result is empty for a window without a menu and for a child.
std::vector<RECT> MenuBarItems(HWND hwnd) {
  std::vector<RECT> items;
  const HMENU menu = MenuBarOf(hwnd);
  const LONG style = GetWindowLong(hwnd, GWL_STYLE);
  if (menu == 0 || (style & WS_CHILD)) return items;
  const RECT client = ClientInWindow(hwnd);
  const int16_t bottom = static_cast<int16_t>(client.top - 1);
  const int16_t top = static_cast<int16_t>(client.top - GetSystemMetrics(SM_CYMENU));
  // The screen's device context is used only to measure; DT_CALCRECT draws nothing.
  const HDC dc = GetDC(0);
  int16_t x = static_cast<int16_t>(FrameWidth(style) + 4);
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    char text[128] = {};
    GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    RECT measured{0, 0, 0, 0};
    DrawText(dc, text, -1, &measured, DT_SINGLELINE | DT_CALCRECT);
    // The 12 extra pixels become 6 on each side once the text is centred. With a frame of 4, x
    // starts at 8; a text 30 wide gives an item from 8 to 50, and the next starts at 50.
    const RECT item{x, top, static_cast<int16_t>(x + measured.right + 12), bottom};
    items.push_back(item);
    x = item.right;
  }
  ReleaseDC(0, dc);
  return items;
}

// A window has a frame when its client area does not cover its window rectangle exactly.
bool HasFrame(HWND hwnd) {
  RECT window;
  GetWindowRect(hwnd, &window);
  const RECT client = ClientInWindow(hwnd);
  return client.left != 0 || client.top != 0 || client.right != window.right - window.left ||
         client.bottom != window.bottom - window.top;
}

// Paints the whole frame in window coordinates, background first and the parts over it, then
// records the state so that PaintFrameIfChanged does not paint it again. Without a device context
// it returns unrecorded.
void DrawFrame(HWND hwnd) {
  const HDC dc = GetWindowDC(hwnd);
  if (dc == 0) return;
  RECT window;
  GetWindowRect(hwnd, &window);
  const RECT all{0, 0, static_cast<int16_t>(window.right - window.left), static_cast<int16_t>(window.bottom - window.top)};
  const LONG style = GetWindowLong(hwnd, GWL_STYLE);
  const bool active = Active(hwnd);
  const RECT client = ClientInWindow(hwnd);
  // What the frame leaves between its parts (a caption-less window's
  // menu bar edge, a missing bar) is the window's background.
  FillColour(dc, all, GetSysColor(COLOR_WINDOW));
  DrawBorder(dc, all, style, active);
  // This redraws the ring DrawBorder has just drawn in black for a width of 1, so it has to come
  // after it.
  if ((style & WS_CHILD) && FrameWidth(style) == 1 && ThreeDLook(hwnd))  // the sunken edge's inner ring
    Edge(dc, all, GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_BTNFACE));
  // WS_CAPTION consists of two bits, one of them WS_BORDER, so the whole mask is compared; a plain
  // border would pass a simple non-zero test.
  if ((style & WS_CAPTION) == WS_CAPTION) DrawCaption(hwnd, dc, all, style, active);
  DrawMenuBar(hwnd, dc, all, style, client);
  DrawScrollBars(hwnd, dc, style, client);
  ReleaseDC(hwnd, dc);
  Painted()[hwnd] = FrameState(hwnd);
}

void PaintFrameIfChanged(HWND hwnd) {
  auto& painted = Painted();
  // Entries of destroyed windows go first, so that a new window given an old handle is not
  // compared with its predecessor's state. erase returns the next iterator, which keeps the loop
  // valid.
  for (auto it = painted.begin(); it != painted.end();) {
    if (IsWindow(it->first)) ++it;
    else it = painted.erase(it);
  }
  if (!HasFrame(hwnd)) return;
  auto it = painted.find(hwnd);
  if (it != painted.end() && it->second == FrameState(hwnd)) return;
  // Going through the window procedure lets a window paint its own frame; the 1 asks for the
  // entire frame. The handler may destroy the window, hence the IsWindow test before the state is
  // stored.
  SendMessage(hwnd, WM_NCPAINT, 1, 0);
  // A window that paints its frame itself and never calls the default is
  // still taken as painted.
  if (IsWindow(hwnd)) painted[hwnd] = FrameState(hwnd);
}

}  // namespace win16
