/*
 * Draws icons pixel by pixel or as built-in pictures, and picks the icon for a message box.
 * DrawIcon asks LoadedResource what a handle stands for: instance 0 leads to DrawStandard, which
 * composes the picture from Disc, Mark and filled rectangles, and any other instance leads to the
 * mask bytes of its icon resource. MessageBoxIcon yields handles loaded with instance 0, so they
 * come back through the first path.
 */
#include "platform/win16/icons.h"

#include <cstring>

#include "platform/win16/fonts.h"
#include "platform/win16/look.h"
#include "platform/win16/modules.h"
#include "platform/win16/user_internal.h"

namespace win16 {
namespace {

constexpr int kSize = 32;

// The old pen and brush are selected back before the new ones are deleted, because GDI objects
// must not be deleted while a device context still holds them. With inset 1 the ellipse's box runs
// from 1 to 31 in the 32-pixel square.
void Disc(HDC dc, int16_t x, int16_t y, int16_t inset, COLORREF inside, COLORREF outline) {
  const HPEN pen = CreatePen(PS_SOLID, 1, outline);
  const HBRUSH brush = CreateSolidBrush(inside);
  const HGDIOBJ old_pen = SelectObject(dc, pen), old_brush = SelectObject(dc, brush);
  Ellipse(dc, static_cast<int16_t>(x + inset), static_cast<int16_t>(y + inset),
          static_cast<int16_t>(x + kSize - inset), static_cast<int16_t>(y + kSize - inset));
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(pen);
  DeleteObject(brush);
}

// Leaves the device context's text colour and transparent background mode changed; only the font
// is put back.
void Mark(HDC dc, int16_t x, int16_t y, const char* text, COLORREF colour) {
  LOGFONT lf;
  lf.lfHeight = 24;
  lf.lfWeight = 700;
  std::strcpy(lf.lfFaceName, "Times New Roman");
  const HFONT font = CreateFontIndirect(&lf);
  const HFONT old = SelectFont(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  RECT r{x, static_cast<int16_t>(y + 1), static_cast<int16_t>(x + kSize), static_cast<int16_t>(y + kSize)};
  DrawText(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectFont(dc, old);
  DeleteFont(font);
}

// Returns false for an id without a picture, having drawn nothing; DrawIcon then answers 0.
bool DrawStandard(HDC dc, int16_t x, int16_t y, UINT id) {
  const COLORREF black = VgaColour(0), white = VgaColour(15);
  switch (id) {
    case IDI_HAND: {  // a red stop disc with a white bar across
      Disc(dc, x, y, 1, VgaColour(9), black);
      // The bar is 18 by 6 pixels and centred: 7 + 25 and 13 + 19 both make 32.
      FillColour(dc, RECT{static_cast<int16_t>(x + 7), static_cast<int16_t>(y + 13), static_cast<int16_t>(x + 25),
                          static_cast<int16_t>(y + 19)}, white);
      return true;
    }
    case IDI_QUESTION:
      Disc(dc, x, y, 1, white, black);
      Mark(dc, x, y, "?", VgaColour(4));
      return true;
    case IDI_EXCLAMATION:
      Disc(dc, x, y, 1, VgaColour(11), black);
      Mark(dc, x, y, "!", black);
      return true;
    case IDI_ASTERISK:
      Disc(dc, x, y, 1, white, black);
      Mark(dc, x, y, "i", VgaColour(12));
      return true;
    case IDI_APPLICATION: {  // a window: a frame with a caption
      const RECT all{static_cast<int16_t>(x + 2), static_cast<int16_t>(y + 4), static_cast<int16_t>(x + 30),
                     static_cast<int16_t>(y + 28)};
      FillColour(dc, all, white);
      Edge(dc, all, black, black);
      // Starts one pixel inside the frame so that the black edge stays visible; the caption is 5
      // pixels high.
      FillColour(dc, RECT{static_cast<int16_t>(all.left + 1), static_cast<int16_t>(all.top + 1),
                          static_cast<int16_t>(all.right - 1), static_cast<int16_t>(all.top + 6)}, VgaColour(4));
      return true;
    }
  }
  return false;
}

}  // namespace

BOOL DrawIcon(HDC dc, int16_t x, int16_t y, HICON icon) {
  HINSTANCE instance = 0;
  UINT id = 0;
  const void* named = nullptr;
  if (!LoadedResource(icon, &instance, &id, &named)) return 0;
  if (instance == 0) return DrawStandard(dc, x, y, id) ? 1 : 0;
  // An icon loaded by name already carries its resource; one loaded by number is looked up in its
  // module here.
  const Resource* r = named != nullptr ? static_cast<const Resource*>(named)
                                       : FindModuleResource(instance, RT_ICON, id);
  // Two masks of 32 rows by 4 bytes are 128 bytes each, so the loop reads up to byte 255 and a
  // shorter resource is refused.
  if (r == nullptr || r->size < 256) return 0;
  const auto* bytes = static_cast<const uint8_t*>(r->data);
  for (int row = 0; row < kSize; ++row)
    for (int col = 0; col < kSize; ++col) {
      // The leftmost pixel is the highest bit. Row 2, column 10 is byte 2 * 4 + 1 = 9 with bit
      // 0x20, and its XOR bit is in byte 137.
      const size_t at = static_cast<size_t>(row) * 4 + col / 8;
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (col % 8));
      const bool keep = (bytes[at] & bit) != 0, invert = (bytes[128 + at] & bit) != 0;
      const auto px = static_cast<int16_t>(x + col), py = static_cast<int16_t>(y + row);
      if (keep && !invert) continue;
      if (keep) {
        const COLORREF c = GetPixel(dc, px, py);
        // GetPixel answers 0xFFFFFFFF for a point outside the clipping region, which has no colour
        // to invert. The XOR flips the three colour bytes and leaves the top byte alone.
        if (c != 0xFFFFFFFF) SetPixel(dc, px, py, c ^ 0xFFFFFF);
      } else {
        SetPixel(dc, px, py, invert ? RGB(255, 255, 255) : RGB(0, 0, 0));
      }
    }
  return 1;
}

HICON MessageBoxIcon(UINT type) {
  // The mask drops the button bits: type 0x0024 becomes 0x0020, the question mark.
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return LoadIcon(0, MAKEINTRESOURCE(IDI_HAND));
    case MB_ICONQUESTION: return LoadIcon(0, MAKEINTRESOURCE(IDI_QUESTION));
    case MB_ICONEXCLAMATION: return LoadIcon(0, MAKEINTRESOURCE(IDI_EXCLAMATION));
    case MB_ICONASTERISK: return LoadIcon(0, MAKEINTRESOURCE(IDI_ASTERISK));
  }
  return 0;
}

}  // namespace win16
