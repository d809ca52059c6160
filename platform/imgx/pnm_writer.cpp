#include "platform/imgx/pnm_writer.h"

#include <algorithm>
#include <vector>

namespace imgx {

namespace {

// One output row from a DIB row, whole: bilevel rows are the DIB's bits
// (inverted when colour 0 is black, since PBM's 1 is black), colour rows go
// through a table of the palette's RGB bytes, 24-bit rows swap blue and red.
void ConvertRow(const PageImage& page, const uint8_t* row, bool bilevel, const std::vector<uint8_t>& rgb_of,
                std::vector<uint8_t>& out) {
  const int32_t width = page.width;
  if (bilevel) {
    const bool invert = page.colours[0] == 0;
    const size_t bytes = out.size();
    for (size_t i = 0; i < bytes; ++i) out[i] = invert ? static_cast<uint8_t>(~row[i]) : row[i];
    if (const int spare = static_cast<int>(bytes * 8 - static_cast<size_t>(width)); spare > 0)
      out[bytes - 1] &= static_cast<uint8_t>(0xFF << spare);
    return;
  }
  uint8_t* o = out.data();
  if (page.bit_count == 24) {
    for (int32_t x = 0; x < width; ++x, o += 3, row += 3) {
      o[0] = row[2];
      o[1] = row[1];
      o[2] = row[0];
    }
    return;
  }
  const int bits = page.bit_count;
  const uint32_t mask = (1u << bits) - 1;
  for (int32_t x = 0; x < width; ++x, o += 3) {
    const uint32_t bit = static_cast<uint32_t>(x) * bits;
    const uint8_t* c = &rgb_of[3 * ((row[bit / 8] >> (8 - bits - bit % 8)) & mask)];
    o[0] = c[0];
    o[1] = c[1];
    o[2] = c[2];
  }
}

}  // namespace

bool WritePnm(const PageImage& page, std::FILE* out) {
  const int bits = page.bit_count;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return false;
  const bool bilevel = bits == 1 && page.colours.size() == 2 &&
                       ((page.colours[0] == 0 && page.colours[1] == 0xFFFFFF) ||
                        (page.colours[0] == 0xFFFFFF && page.colours[1] == 0));
  std::fprintf(out, "%s\n%d %d\n", bilevel ? "P4" : "P6", page.width, page.height);
  if (!bilevel) std::fprintf(out, "255\n");
  const size_t line = bilevel ? (static_cast<size_t>(page.width) + 7) / 8 : 3 * static_cast<size_t>(page.width);
  // The palette as RGB bytes; an index past the palette is black.
  std::vector<uint8_t> rgb_of(3u << (bits <= 8 ? bits : 0), 0);
  for (size_t k = 0; bits <= 8 && k < page.colours.size() && k < (1u << bits); ++k) {
    rgb_of[3 * k] = static_cast<uint8_t>(page.colours[k] >> 16);
    rgb_of[3 * k + 1] = static_cast<uint8_t>(page.colours[k] >> 8);
    rgb_of[3 * k + 2] = static_cast<uint8_t>(page.colours[k]);
  }
  std::vector<uint8_t> out_row(line);
  for (int32_t y = 0; y < page.height; ++y) {
    ConvertRow(page, page.Row(y), bilevel, rgb_of, out_row);
    if (std::fwrite(out_row.data(), 1, line, out) != line) return false;
  }
  return std::fflush(out) == 0;
}

}  // namespace imgx
