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

}  // namespace win16
