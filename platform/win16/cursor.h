// The mouse cursor's shape. The null display has no pointer to draw: it keeps
// the current cursor, so that programs and tests can see which one is shown.
#pragma once

#include "platform/win16/user.h"

namespace win16 {

// Shows the cursor (0 hides it) and returns the one shown before.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

}  // namespace win16
