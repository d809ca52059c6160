// The PCX format as IRDPCX reads it: the 128-byte header, the DCX page table,
// run-length scan lines and their conversion into DIB rows.
#pragma once

#include <cstdint>

#include "platform/fields/byte_order.h"
#include "readers/file_buffer.h"

namespace irdpcx {

constexpr uint32_t kDcxMagic = 0x3ADE68B1;
constexpr int kDcxMaxPages = 1024;
constexpr int kDcxHeaderSize = 4 + 4 * kDcxMaxPages;
constexpr int kPcxHeaderSize = 128;

// Fields of the PCX header.
constexpr imdl::LayoutField kManufacturer{0, 1};
constexpr imdl::LayoutField kVersion{1, 1};
constexpr imdl::LayoutField kEncoding{2, 1};
constexpr imdl::LayoutField kBitsPerPixel{3, 1};
constexpr imdl::LayoutField kXmin{4, 2};
constexpr imdl::LayoutField kYmin{6, 2};
constexpr imdl::LayoutField kXmax{8, 2};
constexpr imdl::LayoutField kYmax{10, 2};
constexpr imdl::LayoutField kHorizontalDpi{12, 2};
constexpr imdl::LayoutField kVerticalDpi{14, 2};
constexpr uint16_t kHeaderPalette = 16;  // 48 bytes: red, green, blue per colour
constexpr imdl::LayoutField kPlanes{65, 1};
constexpr imdl::LayoutField kBytesPerLine{66, 2};

using PcxBuffer = imdl::FileBuffer<512>;

struct PcxShape {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t bits_per_pixel = 0;
  uint32_t planes = 0;
  uint32_t bytes_per_line = 0;
  uint32_t line_length = 0;  // planes x bytes per line
};

PcxShape ShapeOf(const uint8_t* header);

// 0 when the header is one IRDPCX reads; else the last error it gives
// (7: not a PCX header or a shape whose rows it does not make; 8: a version
// it does not know), always with result 3.
uint16_t CheckHeader(const uint8_t* header);

// Decodes one scan line of `length` bytes into `line`. Result 1, or 3 with
// last error 5 when the file ends inside it.
int16_t DecodeScanLine(PcxBuffer& in, uint8_t* line, uint32_t length);

// Passes over one scan line; same results.
int16_t SkipScanLine(PcxBuffer& in, uint32_t length);

// The plane byte offset of a DIB byte offset.
uint32_t PlaneOffset(const PcxShape& shape, uint32_t byte_offset);

// Converts a decoded scan line from `plane_offset` on into a DIB row slot of
// `bytes_per_row` bytes.
void ConvertLine(const PcxShape& shape, const uint8_t* line, uint32_t plane_offset, uint8_t* slot,
                 uint32_t bytes_per_row);

// The fixed 16-colour palette of versions 3 and 4: red, green, blue.
extern const uint8_t kFixedPalette[16][3];

}  // namespace irdpcx
