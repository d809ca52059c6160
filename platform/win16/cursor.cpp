#include "platform/win16/cursor.h"

#include "platform/win16/display.h"
#include "platform/win16/modules.h"

namespace win16 {
namespace {

HCURSOR& Current() {
  static HCURSOR cursor = LoadCursor(0, MAKEINTRESOURCE(IDC_ARROW));
  return cursor;
}

}  // namespace

HCURSOR SetCursor(HCURSOR cursor) {
  const HCURSOR before = Current();
  Current() = cursor;
  DisplayCursorChanged(cursor);
  return before;
}

HCURSOR GetCursor() { return Current(); }

namespace {
POINT& Position() {
  static POINT position;
  return position;
}
}  // namespace

BOOL GetCursorPos(POINT* point) {
  if (point == nullptr) return 0;
  *point = Position();
  return 1;
}

void SetCursorPos(int16_t x, int16_t y) { Position() = POINT{x, y}; }

}  // namespace win16
