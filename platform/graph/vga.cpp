/*
 * Emulates the adapter's write and read paths over four bit planes. Out sets the registers that
 * shape later calls of Write, and Read fills the latches that Write merges in, so a masked write
 * depends on a read of the same offset before it. Pixel and SetPixel go to the planes directly,
 * past registers and latches.
 */
#include "platform/graph/vga.h"

#include <cstddef>

namespace graph {

void Vga::Reset() {
  for (auto& plane : planes_) plane.fill(0);
  latch_.fill(0);
  sequencer_index_ = graphics_index_ = 0;
  map_mask_ = 0x0F;
  set_reset_ = enable_set_reset_ = rotate_function_ = read_map_ = mode_ = 0;
  bit_mask_ = 0xFF;
}

void Vga::Write(uint16_t offset, uint8_t value) {
  const int rotate = rotate_function_ & 7;
  // A rotation by 3 turns 01h into 20h. With a count of 0 the second term lies wholly above the
  // low byte and the cast drops it.
  const auto rotated = static_cast<uint8_t>((value >> rotate) | (value << (8 - rotate)));
  const int function = (rotate_function_ >> 3) & 3;
  for (int p = 0; p < 4; ++p) {
    if ((map_mask_ & (1 << p)) == 0) continue;
    uint8_t data;
    // The colour's bit p fills the whole byte of plane p, whatever set/reset is enabled.
    if ((mode_ & 3) == 2) {
      data = (value & (1 << p)) ? 0xFF : 0x00;
    } else if (enable_set_reset_ & (1 << p)) {
      data = (set_reset_ & (1 << p)) ? 0xFF : 0x00;
    } else {
      data = rotated;
    }
    switch (function) {
      case 1: data &= latch_[p]; break;
      case 2: data |= latch_[p]; break;
      case 3: data ^= latch_[p]; break;
      default: break;
    }
    // With mask 0Fh, data 00h and latch FFh the plane gets F0h: the left four dots keep their
    // latched value.
    planes_[p][offset] = static_cast<uint8_t>((data & bit_mask_) | (latch_[p] & ~bit_mask_));
  }
}

uint8_t Vga::Read(uint16_t offset) {
  // All four planes are latched, though the answer comes from one.
  for (int p = 0; p < 4; ++p) latch_[p] = planes_[p][offset];
  return latch_[read_map_ & 3];
}

// A data port acts on the register last named through its index port. Indexes not listed here and
// other ports are ignored.
void Vga::Out(uint16_t port, uint8_t value) {
  switch (port) {
    case kSequencerIndex: sequencer_index_ = value; break;
    case kSequencerData:
      if (sequencer_index_ == 2) map_mask_ = value & 0x0F;
      break;
    case kGraphicsIndex: graphics_index_ = value; break;
    case kGraphicsData:
      switch (graphics_index_) {
        case 0: set_reset_ = value & 0x0F; break;
        case 1: enable_set_reset_ = value & 0x0F; break;
        case 3: rotate_function_ = value & 0x1F; break;
        case 4: read_map_ = value & 3; break;
        case 5: mode_ = value; break;
        case 8: bit_mask_ = value; break;
        default: break;
      }
      break;
    default: break;
  }
}

uint8_t Vga::In(uint16_t port) const {
  switch (port) {
    case kSequencerIndex: return sequencer_index_;
    case kSequencerData: return sequencer_index_ == 2 ? map_mask_ : 0;
    case kGraphicsIndex: return graphics_index_;
    case kGraphicsData:
      switch (graphics_index_) {
        case 0: return set_reset_;
        case 1: return enable_set_reset_;
        case 3: return rotate_function_;
        case 4: return read_map_;
        case 5: return mode_;
        case 8: return bit_mask_;
        default: return 0;
      }
    default: return 0xFF;
  }
}

// Coordinates are not checked, so x and y must lie on the screen. Dot (10, 2) is bit 5 of byte
// 161.
uint8_t Vga::Pixel(int x, int y) const {
  const size_t offset = static_cast<size_t>(y) * kBytesPerLine + x / 8;
  const int bit = 7 - x % 8;
  uint8_t colour = 0;
  for (int p = 0; p < 4; ++p) colour |= ((planes_[p][offset] >> bit) & 1) << p;
  return colour;
}

void Vga::SetPixel(int x, int y, uint8_t colour) {
  const size_t offset = static_cast<size_t>(y) * kBytesPerLine + x / 8;
  const auto bit = static_cast<uint8_t>(0x80 >> (x % 8));
  for (int p = 0; p < 4; ++p) {
    if (colour & (1 << p)) {
      planes_[p][offset] |= bit;
    } else {
      planes_[p][offset] &= static_cast<uint8_t>(~bit);
    }
  }
}

uint32_t PaletteColour(uint8_t colour) {
  static constexpr uint32_t kPalette[16] = {
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
  };
  // The mask keeps the index inside the table: 18 gives colour 2.
  return kPalette[colour & 15];
}

}  // namespace graph
