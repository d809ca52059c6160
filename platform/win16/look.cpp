// The look the standard controls and frames share. Every part is drawn
// with whole-pixel fills in system colours, so the null display and the X
// display show the same pixels and a table of expected pixels can check them.
#include "platform/win16/look.h"

#include <algorithm>

#include "platform/win16/ctl3d.h"

namespace win16 {

// Draws control parts by splitting each shape into solid rectangles, and settles which colours a
// control paints with. Edge, RaisedFace and DrawArrow all end in FillColour. ControlColour asks
// the parent first and falls back on DefaultControlColour, which consults ThreeDLook. No state is
// kept here: system colours are read anew at each call. Rectangles exclude their right and bottom
// coordinates, and sums made in int are cast back to the 16-bit fields of RECT.
bool ThreeDLook(HWND hwnd) { return Ctl3dLook(hwnd); }

// The plus one keeps colour number 0 from looking like a null brush, which ControlColour takes as
// no answer.
HBRUSH DefaultControlColour(HWND parent, HDC dc, WORD kind) {
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  if (kind == CTLCOLOR_SCROLLBAR) {
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    return static_cast<HBRUSH>(COLOR_SCROLLBAR + 1);
  }
  const bool face = ThreeDLook(parent) && kind != CTLCOLOR_EDIT && kind != CTLCOLOR_LISTBOX;
  const int16_t colour = face ? COLOR_BTNFACE : COLOR_WINDOW;
  SetBkColor(dc, GetSysColor(colour));
  return static_cast<HBRUSH>(colour + 1);
}

HBRUSH ControlColour(HWND control, HDC dc, WORD kind) {
  const HWND parent = GetParent(control);
  // Without a parent the control stands in for it, so the look is tested on the control itself.
  if (parent == 0) return DefaultControlColour(control, dc, kind);
  const auto brush = static_cast<HBRUSH>(
      SendMessage(parent, WM_CTLCOLOR, dc, MAKELPARAM(control, kind)));
  // After a zero answer the defaults set the context's text and background colours again,
  // replacing what the parent may have set.
  return brush != 0 ? brush : DefaultControlColour(parent, dc, kind);
}

void FillColour(HDC dc, const RECT& r, COLORREF colour) {
  // Callers may pass empty or inverted rectangles, such as the inner ring of a tiny control;
  // nothing is drawn.
  if (r.right <= r.left || r.bottom <= r.top) return;
  const HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void Edge(HDC dc, const RECT& r, COLORREF top_left, COLORREF bottom_right) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  // The last column and row lie one before the exclusive bounds: {0, 0, 4, 3} gives x1 = 3 and y1
  // = 2.
  const auto x0 = r.left, y0 = r.top, x1 = static_cast<int16_t>(r.right - 1),
             y1 = static_cast<int16_t>(r.bottom - 1);
  FillColour(dc, RECT{x0, y0, r.right, static_cast<int16_t>(y0 + 1)}, top_left);
  FillColour(dc, RECT{x0, y0, static_cast<int16_t>(x0 + 1), r.bottom}, top_left);
  FillColour(dc, RECT{x0, y1, r.right, r.bottom}, bottom_right);
  FillColour(dc, RECT{x1, y0, r.right, r.bottom}, bottom_right);
  // The corners where the colours meet go to the bottom right.
  FillColour(dc, RECT{x1, y0, r.right, static_cast<int16_t>(y0 + 1)}, bottom_right);
  FillColour(dc, RECT{x0, y1, static_cast<int16_t>(x0 + 1), r.bottom}, bottom_right);
}

void RaisedFace(HDC dc, RECT r, bool pushed, bool outline) {
  if (outline) {
    Edge(dc, r, 0, 0);
    r = RECT{static_cast<int16_t>(r.left + 1), static_cast<int16_t>(r.top + 1),
             static_cast<int16_t>(r.right - 1), static_cast<int16_t>(r.bottom - 1)};
  }
  FillColour(dc, r, GetSysColor(COLOR_BTNFACE));
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
  if (pushed) {
    FillColour(dc, RECT{r.left, r.top, r.right, static_cast<int16_t>(r.top + 1)}, shadow);
    FillColour(dc, RECT{r.left, r.top, static_cast<int16_t>(r.left + 1), r.bottom}, shadow);
    return;
  }
  // The highlight one pixel wide, the shadow two, as Windows 3.1's buttons.
  FillColour(dc, RECT{r.left, r.top, static_cast<int16_t>(r.right - 1), static_cast<int16_t>(r.top + 1)}, light);
  FillColour(dc, RECT{r.left, r.top, static_cast<int16_t>(r.left + 1), static_cast<int16_t>(r.bottom - 1)}, light);
  // The second pass starts one pixel further in, so the ends of the highlight survive. For {0, 0,
  // 10, 8} the first pass fills row 7 and column 9 in full, the second row 6 from x = 1 and column
  // 8 from y = 1.
  for (int i = 1; i <= 2; ++i) {
    FillColour(dc, RECT{static_cast<int16_t>(r.left + i - 1), static_cast<int16_t>(r.bottom - i), r.right,
                        static_cast<int16_t>(r.bottom - i + 1)}, shadow);
    FillColour(dc, RECT{static_cast<int16_t>(r.right - i), static_cast<int16_t>(r.top + i - 1),
                        static_cast<int16_t>(r.right - i + 1), r.bottom}, shadow);
  }
}

// Two nested rings, shadow and highlight outside, black and face inside. At two pixels or less in
// width or height the inner ring is empty and Edge skips it.
void SunkenEdge(HDC dc, const RECT& r) {
  Edge(dc, r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
  Edge(dc,
       RECT{static_cast<int16_t>(r.left + 1), static_cast<int16_t>(r.top + 1),
            static_cast<int16_t>(r.right - 1), static_cast<int16_t>(r.bottom - 1)},
       0, GetSysColor(COLOR_BTNFACE));
}

void DrawArrow(HDC dc, const RECT& r, Arrow way, int size, COLORREF colour) {
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  for (int i = 0; i < size; ++i) {
    // Row i from the point: 2i + 1 pixels wide.
    switch (way) {
      case Arrow::kUp:
      case Arrow::kDown: {
        // The two roundings make both directions cover the same rows. With size 4 and cy = 10, up
        // runs from y = 8 to 11 and down from 11 to 8, each 1, 3, 5 and 7 pixels wide.
        const int y = way == Arrow::kUp ? cy - size / 2 + i : cy + (size - 1) / 2 - i;
        FillColour(dc, RECT{static_cast<int16_t>(cx - i), static_cast<int16_t>(y),
                            static_cast<int16_t>(cx + i + 1), static_cast<int16_t>(y + 1)}, colour);
        break;
      }
      case Arrow::kLeft:
      case Arrow::kRight: {
        const int x = way == Arrow::kLeft ? cx - size / 2 + i : cx + (size - 1) / 2 - i;
        FillColour(dc, RECT{static_cast<int16_t>(x), static_cast<int16_t>(cy - i),
                            static_cast<int16_t>(x + 1), static_cast<int16_t>(cy + i + 1)}, colour);
        break;
      }
    }
  }
}

HFONT ControlFont(HWND control) { return static_cast<HFONT>(SendMessage(control, WM_GETFONT, 0, 0)); }

std::string TextOf(HWND hwnd) {
  // One character more than the length, for the terminator GetWindowText writes; the resize then
  // cuts the string to the count copied.
  std::string text(static_cast<size_t>(GetWindowTextLength(hwnd)) + 1, '\0');
  text.resize(static_cast<size_t>(GetWindowText(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace win16
