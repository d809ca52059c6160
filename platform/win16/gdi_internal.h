// What the GDI part's files share: a context's surface and text state.
#pragma once

#include <cstdint>

#include "platform/win16/gdi.h"

namespace win16 {

struct SurfaceView {
  uint8_t* bits = nullptr;  // rows of `stride` bytes, set bit white
  int width = 0;
  int height = 0;
  int stride = 0;
};

// The bitmap selected into the context; false for no context.
bool DcSurface(HDC dc, SurfaceView* view);
// The context's font (0: the system font) and background mode; null for no
// context.
uint16_t* DcFont(HDC dc);
int16_t* DcBkMode(HDC dc);

}  // namespace win16
