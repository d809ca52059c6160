// The mouse cursor's shape. The null display has no pointer to draw: it keeps
// the current cursor, so that programs and tests can see which one is shown.
#pragma once

#include "platform/win16/user.h"

namespace win16 {

// Shows the cursor (0 hides it) and returns the one shown before.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// Where the mouse is, in screen coordinates: the point of the last mouse
// input the layer received (null display input or the screen's pointer).
BOOL GetCursorPos(POINT* point);
// Sets that point; the layer calls it as mouse input arrives.
void SetCursorPos(int16_t x, int16_t y);

}  // namespace win16
