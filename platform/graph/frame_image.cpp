/*
 * Turns the adapter's four bit planes into one colour number per dot, and such a colour array into
 * a PNG or PBM image held in a string. Both encoders expect width * height entries, row by row,
 * and look colours up through PaletteColour.
 */
#include "platform/graph/frame_image.h"

#include <png.h>

#include <algorithm>

namespace graph {

std::vector<uint8_t> FrameColours(const Vga& vga, int width, int height) {
  std::vector<uint8_t> colours(static_cast<size_t>(width) * height);
  // Only whole bytes that lie within a video line are read.
  const int bytes = std::min(width / 8, kBytesPerLine);
  for (int y = 0; y < height; ++y) {
    uint8_t* out = colours.data() + static_cast<size_t>(y) * width;
    for (int b = 0; b < bytes; ++b) {
      const size_t offset = static_cast<size_t>(y) * kBytesPerLine + b;
      const uint8_t p0 = vga.Plane(0)[offset], p1 = vga.Plane(1)[offset];
      const uint8_t p2 = vga.Plane(2)[offset], p3 = vga.Plane(3)[offset];
      // Bit 7 is the leftmost dot, and plane n supplies bit n of the colour: set bits in planes 0
      // and 2 give colour 5.
      for (int bit = 7; bit >= 0; --bit) {
        *out++ = static_cast<uint8_t>((p0 >> bit & 1) | (p1 >> bit & 1) << 1 | (p2 >> bit & 1) << 2 |
                                      (p3 >> bit & 1) << 3);
      }
    }
  }
  return colours;
}

namespace {

void AppendToString(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// Passed because libpng would otherwise use its default flush, which treats the io pointer as a
// FILE*, while here it is a string.
void NoFlush(png_structp) {}

}  // namespace

std::string EncodePng(const std::vector<uint8_t>& colours, int width, int height) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return out;
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so this must precede the calls that write; the
  // caller then gets an empty string.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, AppendToString, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 4,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    const uint32_t rgb = PaletteColour(static_cast<uint8_t>(i));
    palette[i] = {static_cast<png_byte>(rgb >> 16), static_cast<png_byte>(rgb >> 8), static_cast<png_byte>(rgb)};
  }
  png_set_PLTE(png, info, palette, 16);
  png_write_info(png, info);
  // Two dots a byte, rounded up: 5 dots take 3 bytes.
  std::vector<png_byte> row(static_cast<size_t>(width + 1) / 2);
  for (int y = 0; y < height; ++y) {
    // The row is reused and filled by OR, so old dots must be cleared first.
    std::fill(row.begin(), row.end(), 0);
    for (int x = 0; x < width; ++x) {
      const uint8_t c = colours[static_cast<size_t>(y) * width + x];
      // The left dot takes the high nibble: colours 15 and 2 give 0xF2. A colour above 15 would
      // spill into its neighbour.
      row[x / 2] |= static_cast<png_byte>(x % 2 == 0 ? c << 4 : c);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::string EncodePbm(const std::vector<uint8_t>& colours, int width, int height) {
  std::string out = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
  const size_t stride = static_cast<size_t>(width + 7) / 8;
  const size_t start = out.size();
  out.resize(start + stride * height, '\0');
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t rgb = PaletteColour(colours[static_cast<size_t>(y) * width + x]);
      const int brightness = static_cast<int>((rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF));
      // In PBM a set bit is black, with the leftmost dot in the top bit. A dot is black when its
      // red, green and blue sum is below 384: 0x555555 sums to 255 and is black, 0xAAAAAA to 510
      // and stays white.
      if (brightness < 3 * 0x80) out[start + y * stride + x / 8] |= static_cast<char>(0x80 >> (x % 8));
    }
  }
  return out;
}

}  // namespace graph
