#include "platform/faxnet/bitmap.h"

#include <algorithm>
#include <cstring>

namespace faxnet {

Bitmap::Bitmap(int w, int h, int dpi_y_)
    : width(w), height(h), stride((w + 7) / 8), dpi_y(dpi_y_),
      bits(static_cast<size_t>((w + 7) / 8) * static_cast<size_t>(h), 0) {}

bool Bitmap::Get(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return false;
  return (Row(y)[x >> 3] >> (7 - (x & 7))) & 1;
}

void Bitmap::Set(int x, int y) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  Row(y)[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
}

void Bitmap::Fill(int x, int y, int w, int h) {
  const int x1 = std::min(width, x + w), y1 = std::min(height, y + h);
  for (int yy = std::max(0, y); yy < y1; ++yy)
    for (int xx = std::max(0, x); xx < x1; ++xx) Set(xx, yy);
}

Bitmap HalveRows(const Bitmap& page) {
  Bitmap out(page.width, (page.height + 1) / 2, page.dpi_y / 2);
  out.dpi_x = page.dpi_x;
  for (int y = 0; y < out.height; ++y) {
    uint8_t* dst = out.Row(y);
    const uint8_t* a = page.Row(2 * y);
    std::memcpy(dst, a, out.stride);
    if (2 * y + 1 < page.height) {
      const uint8_t* b = page.Row(2 * y + 1);
      for (int i = 0; i < out.stride; ++i) dst[i] |= b[i];
    }
  }
  return out;
}

Bitmap FitWidth(const Bitmap& page) {
  if (page.width == kPageWidth) return page;
  Bitmap out(kPageWidth, page.height, page.dpi_y);
  out.dpi_x = page.dpi_x;
  const int copy = std::min(page.width, kPageWidth);
  for (int y = 0; y < page.height; ++y) {
    std::memcpy(out.Row(y), page.Row(y), static_cast<size_t>(copy / 8));
    for (int x = copy & ~7; x < copy; ++x)
      if (page.Get(x, y)) out.Set(x, y);
  }
  return out;
}

}  // namespace faxnet
