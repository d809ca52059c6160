// The system caret: one per task, owned by a window. It is drawn by
// inverting its rectangle on the window's client surface while shown (no
// blinking: the null display and the X display show the same pixels at any
// moment), and taken off while the window paints (BeginPaint to EndPaint)
// so that the painting never leaves half a caret behind.
#pragma once

#include "platform/win16/user.h"

namespace win16 {

// A caret of width x height (0 for the border width, SM_CXBORDER) for the
// window, hidden; a caret another window had is destroyed first. A bitmap
// is taken only as its size.
void CreateCaret(HWND hwnd, uint16_t bitmap, int16_t width, int16_t height);
void DestroyCaret();
// Shows and hides are counted: the caret shows once every HideCaret has
// been matched by a ShowCaret. Only the caret's owner (or 0) may ask.
void ShowCaret(HWND hwnd);
void HideCaret(HWND hwnd);
void SetCaretPos(int16_t x, int16_t y);
void GetCaretPos(POINT* point);
UINT GetCaretBlinkTime();
void SetCaretBlinkTime(UINT milliseconds);

// For BeginPaint and EndPaint: takes the caret off the window's surface
// while it paints, and puts it back.
void CaretPaintBegins(HWND hwnd);
void CaretPaintEnds(HWND hwnd);
// The caret's owner, 0 for none (tests).
HWND CaretOwner();

}  // namespace win16
