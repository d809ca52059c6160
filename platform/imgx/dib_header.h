// The 40-byte bitmap information header of a device-independent bitmap and
// its colour table (blue, green, red, 0 per colour).
#pragma once

#include <cstdint>

#include "platform/fields/byte_order.h"

namespace imdl {

constexpr uint16_t kDibHeaderSize = 40;

constexpr LayoutField kBiSize{0, 4};
constexpr LayoutField kBiWidth{4, 4};
constexpr LayoutField kBiHeight{8, 4};
constexpr LayoutField kBiPlanes{12, 2};
constexpr LayoutField kBiBitCount{14, 2};
constexpr LayoutField kBiCompression{16, 4};
constexpr LayoutField kBiSizeImage{20, 4};
constexpr LayoutField kBiXPelsPerMeter{24, 4};
constexpr LayoutField kBiYPelsPerMeter{28, 4};
constexpr LayoutField kBiClrUsed{32, 4};
constexpr LayoutField kBiClrImportant{36, 4};

// Colour k of the table that follows the header.
inline void PutColour(uint8_t* header, int k, uint8_t red, uint8_t green, uint8_t blue) {
  uint8_t* entry = header + kDibHeaderSize + 4 * k;
  entry[0] = blue;
  entry[1] = green;
  entry[2] = red;
  entry[3] = 0;
}

// Bytes of one DIB row: whole 32-bit words.
inline uint32_t DibStride(uint32_t width, uint32_t bit_count) {
  return static_cast<uint32_t>((static_cast<uint64_t>(width) * bit_count + 31) / 32 * 4);
}

}  // namespace imdl
