#include "platform/imgx/pnm_writer.h"

#include <algorithm>
#include <vector>

namespace imgx {

namespace {

uint32_t Pixel(const PageImage& page, const uint8_t* row, int32_t x) {
  switch (page.bit_count) {
    case 24: {
      const uint8_t* p = row + 3 * x;
      return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
    }
    default: {
      const int bits = page.bit_count;
      const uint32_t bit = static_cast<uint32_t>(x) * bits;
      const uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
      return index < page.colours.size() ? page.colours[index] : 0;
    }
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
  std::vector<uint8_t> out_row(line);
  for (int32_t y = 0; y < page.height; ++y) {
    const uint8_t* row = page.Row(y);
    std::fill(out_row.begin(), out_row.end(), 0);
    for (int32_t x = 0; x < page.width; ++x) {
      const uint32_t rgb = Pixel(page, row, x);
      if (bilevel) {
        if (rgb == 0) out_row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));  // PBM: 1 is black
      } else {
        out_row[3 * x] = static_cast<uint8_t>(rgb >> 16);
        out_row[3 * x + 1] = static_cast<uint8_t>(rgb >> 8);
        out_row[3 * x + 2] = static_cast<uint8_t>(rgb);
      }
    }
    if (std::fwrite(out_row.data(), 1, line, out) != line) return false;
  }
  return std::fflush(out) == 0;
}

}  // namespace imgx
