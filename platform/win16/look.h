// What the standard controls and the window frames draw with: fills in
// system colours, raised and sunken edges, the arrows of scroll bars and
// combo boxes, text in a control's font, WM_CTLCOLOR, and the
// three-dimensional dialog look (grey faces, sunken edits).
#pragma once

#include <string>

#include "platform/win16/fonts.h"
#include "platform/win16/gdi.h"
#include "platform/win16/user.h"

namespace win16 {

// WM_CTLCOLOR: wParam the control's context, lParam the control and its
// kind; the answer is the brush of the control's background, with the
// context's text and background colours set.
constexpr UINT WM_CTLCOLOR = 0x0019;
constexpr WORD CTLCOLOR_MSGBOX = 0, CTLCOLOR_EDIT = 1, CTLCOLOR_LISTBOX = 2, CTLCOLOR_BTN = 3,
               CTLCOLOR_DLG = 4, CTLCOLOR_SCROLLBAR = 5, CTLCOLOR_STATIC = 6;

// The three-dimensional look of a dialog and of the controls in it (the
// three-dimensional controls' calls say which have it): the dialog and its
// labels, buttons and group boxes on the grey face (COLOR_BTNFACE) instead
// of white, and edits, list boxes and combo boxes with a border sunken by
// two pixels (the outer ring drawn by the dialog around the control, the
// inner ring the control's own border).
bool ThreeDLook(HWND hwnd);

// What DefWindowProc answers to WM_CTLCOLOR: black text on white (on the
// face in the three-dimensional look, for everything but edits and lists),
// grey for scroll bars. The brush is a system colour's number plus one.
HBRUSH DefaultControlColour(HWND parent, HDC dc, WORD kind);
// Asks the control's parent (its owner for a pop-up list) for the
// control's colours, as a control does before it paints.
HBRUSH ControlColour(HWND control, HDC dc, WORD kind);

// Fills with a colour.
void FillColour(HDC dc, const RECT& r, COLORREF colour);
// A one-pixel outline: top and left in one colour, bottom and right in the
// other.
void Edge(HDC dc, const RECT& r, COLORREF top_left, COLORREF bottom_right);
// A raised face as a push button or a scroll bar's arrow has it (the face,
// a white highlight top and left, a two-pixel shadow bottom and right, or
// pushed: one pixel of shadow top and left), inside a black outline when
// `outline`.
void RaisedFace(HDC dc, RECT r, bool pushed, bool outline);
// A border sunken by two pixels (the three-dimensional look's edit border).
void SunkenEdge(HDC dc, const RECT& r);
// A solid triangle pointing up, down, left or right, centred in r, `size`
// pixels high (for up and down).
enum class Arrow { kUp, kDown, kLeft, kRight };
void DrawArrow(HDC dc, const RECT& r, Arrow way, int size, COLORREF colour);
// The control's font (WM_GETFONT), 0 for the system font.
HFONT ControlFont(HWND control);
// The window's text.
std::string TextOf(HWND hwnd);

}  // namespace win16
