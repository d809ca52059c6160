// One-bit fax page bitmaps in memory.
//
// Rows are packed eight dots to a byte, the leftmost dot in the high bit, and
// a set bit is a black dot. Files use other conventions (PCX: a set bit is
// white); the codecs translate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace faxnet {

// Width of every page on the line: 1728 dots at 200 dots per inch.
constexpr int kPageWidth = 1728;
// Rows of an 11-inch page at 200 and at 100 rows per inch.
constexpr int kFineRows = 2200;
constexpr int kNormalRows = 1100;

struct Bitmap {
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes per row
  int dpi_x = 200;
  int dpi_y = 200;
  std::vector<uint8_t> bits;

  Bitmap() = default;
  Bitmap(int w, int h, int dpi_y_ = 200);

  bool Get(int x, int y) const;
  void Set(int x, int y);
  // Fills a rectangle with black, clipped to the page.
  void Fill(int x, int y, int w, int h);
  const uint8_t* Row(int y) const { return bits.data() + static_cast<size_t>(y) * stride; }
  uint8_t* Row(int y) { return bits.data() + static_cast<size_t>(y) * stride; }
};

// The page at half the vertical resolution: each pair of rows becomes one
// row that is black wherever either row was.
Bitmap HalveRows(const Bitmap& page);

// The page made kPageWidth wide: narrower pages get white on the right,
// wider ones are cut, as a fax machine scans them.
Bitmap FitWidth(const Bitmap& page);

}  // namespace faxnet
