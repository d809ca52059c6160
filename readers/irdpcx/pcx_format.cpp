#include "readers/irdpcx/pcx_format.h"

#include <algorithm>
#include <cstring>

#include "readers/imdl_common.h"

namespace irdpcx {

using imdl::Fail;

const uint8_t kFixedPalette[16][3] = {
    {0, 0, 0},       {84, 84, 255},  {84, 255, 84},  {84, 255, 255},
    {255, 84, 84},   {255, 84, 255}, {255, 255, 84}, {255, 255, 255},
    {84, 84, 84},    {0, 0, 168},    {0, 168, 0},    {0, 168, 168},
    {168, 0, 0},     {168, 0, 168},  {168, 168, 0},  {168, 168, 168},
};

namespace {

// Entry n holds the four bits of the nibble n (first dot = most significant
// bit), each in the lowest bit of its own 4-bit dot, in memory order when
// stored little-endian.
const uint16_t kSpread[16] = {
    0x0000, 0x0100, 0x1000, 0x1100, 0x0001, 0x0101, 0x1001, 0x1101,
    0x0010, 0x0110, 0x1010, 0x1110, 0x0011, 0x0111, 0x1011, 0x1111,
};

bool Merged(const PcxShape& s) { return s.bits_per_pixel == 1 && s.planes >= 2 && s.planes <= 4; }

}  // namespace

PcxShape ShapeOf(const uint8_t* header) {
  PcxShape s;
  s.width = static_cast<int32_t>(imdl::Get(header, kXmax)) - static_cast<int32_t>(imdl::Get(header, kXmin)) + 1;
  s.height = static_cast<int32_t>(imdl::Get(header, kYmax)) - static_cast<int32_t>(imdl::Get(header, kYmin)) + 1;
  s.bits_per_pixel = imdl::Get(header, kBitsPerPixel);
  s.planes = imdl::Get(header, kPlanes);
  s.bytes_per_line = imdl::Get(header, kBytesPerLine);
  s.line_length = s.planes * s.bytes_per_line;
  return s;
}

uint16_t CheckHeader(const uint8_t* header) {
  if (imdl::Get(header, kManufacturer) != 10) return imdl::kErrBadHeader;
  const uint32_t version = imdl::Get(header, kVersion);
  if (version != 0 && version != 2 && version != 3 && version != 4 && version != 5) return imdl::kErrVersion;
  // Only shapes whose rows become DIB rows: one plane of 1, 4 or 8 bits,
  // two to four planes of 1 bit, three planes of 8 bits; each plane's line
  // long enough for the width.
  const PcxShape s = ShapeOf(header);
  const bool one_plane = s.planes == 1 && (s.bits_per_pixel == 1 || s.bits_per_pixel == 4 || s.bits_per_pixel == 8);
  const bool known = one_plane || Merged(s) || (s.planes == 3 && s.bits_per_pixel == 8);
  if (!known || s.width <= 0 || s.height <= 0) return imdl::kErrBadHeader;
  if (static_cast<uint64_t>(s.bytes_per_line) * 8 < static_cast<uint64_t>(s.width) * s.bits_per_pixel) {
    return imdl::kErrBadHeader;
  }
  return 0;
}

int16_t DecodeScanLine(PcxBuffer& in, uint8_t* line, uint32_t length) {
  uint32_t filled = 0;
  while (filled < length) {
    int b = in.Next();
    if (b < 0) return Fail(imdl::kErrEndOfFile, kImdlReadError);
    uint32_t count = 1;
    if ((b & 0xC0) == 0xC0) {
      count = static_cast<uint32_t>(b & 0x3F);
      b = in.Next();
      if (b < 0) return Fail(imdl::kErrEndOfFile, kImdlReadError);
    }
    // A run past the line's end is cut there; the next line starts with the
    // next pair.
    count = std::min(count, length - filled);
    std::memset(line + filled, b, count);
    filled += count;
  }
  return kImdlOk;
}

int16_t SkipScanLine(PcxBuffer& in, uint32_t length) {
  uint32_t counted = 0;
  while (counted < length) {
    const int b = in.Next();
    if (b < 0) return Fail(imdl::kErrEndOfFile, kImdlReadError);
    if ((b & 0xC0) == 0xC0) {
      if (in.Next() < 0) return Fail(imdl::kErrEndOfFile, kImdlReadError);
      counted += static_cast<uint32_t>(b & 0x3F);
    } else {
      ++counted;
    }
  }
  return kImdlOk;
}

uint32_t PlaneOffset(const PcxShape& shape, uint32_t byte_offset) {
  if (shape.planes == 3 && shape.bits_per_pixel == 8) return byte_offset / 3;
  if (Merged(shape)) return byte_offset / 4;
  return byte_offset;
}

void ConvertLine(const PcxShape& shape, const uint8_t* line, uint32_t plane_offset, uint8_t* slot,
                 uint32_t bytes_per_row) {
  const uint32_t bpl = shape.bytes_per_line;
  if (plane_offset >= bpl) return;
  if (shape.planes == 1) {
    std::memcpy(slot, line + plane_offset, std::min(bytes_per_row, bpl - plane_offset));
  } else if (Merged(shape)) {
    const uint32_t end = std::min<uint32_t>((static_cast<uint32_t>(shape.width) + 7) / 8, bpl);
    uint32_t out = 0;
    for (uint32_t i = plane_offset; i < end && out < bytes_per_row; ++i) {
      uint16_t first = 0, second = 0;
      for (int k = static_cast<int>(shape.planes) - 1; k >= 0; --k) {
        const uint8_t b = line[static_cast<uint32_t>(k) * bpl + i];
        first = static_cast<uint16_t>((first << 1) | kSpread[b >> 4]);
        second = static_cast<uint16_t>((second << 1) | kSpread[b & 15]);
      }
      const uint8_t dots[4] = {static_cast<uint8_t>(first), static_cast<uint8_t>(first >> 8),
                               static_cast<uint8_t>(second), static_cast<uint8_t>(second >> 8)};
      for (int j = 0; j < 4 && out < bytes_per_row; ++j) slot[out++] = dots[j];
    }
  } else if (shape.planes == 3 && shape.bits_per_pixel == 8) {
    const uint32_t pixels = std::min(bytes_per_row / 3, bpl - plane_offset);
    for (uint32_t i = 0; i < pixels; ++i) {
      slot[3 * i] = line[2 * bpl + plane_offset + i];
      slot[3 * i + 1] = line[bpl + plane_offset + i];
      slot[3 * i + 2] = line[plane_offset + i];
    }
  }
}

}  // namespace irdpcx
