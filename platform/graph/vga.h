// The video memory and registers of an EGA/VGA adapter in its 16-colour
// planar modes, as far as programs reach them: four bit planes of 64 KiB
// each behind the segment A000h, the sequencer's map mask, and the graphics
// controller's set/reset, enable set/reset, data rotate and function, read
// map select, write mode and bit mask.
//
// A CPU write to A000:offset in write mode 0 rotates the byte, takes set/reset
// for the planes enabled there, combines each plane's byte with the latch by
// the function (replace, AND, OR, XOR), keeps the latch's bits where the bit
// mask is 0, and stores the result in the planes the map mask enables. Write
// mode 2 takes the low four bits of the byte as the colour. A read loads the
// four latches and answers the plane that read map select names. After a
// mode set every register has the BIOS default (all planes enabled, bit mask
// FFh, replace), so a byte written to video memory becomes eight pixels of
// colour 0 (bit clear) or 15 (bit set), most significant bit leftmost.
//
// The dot at (x, y) is bit 7 - x % 8 of byte y * 80 + x / 8 in each plane;
// plane p gives bit p of its colour.
#pragma once

#include <array>
#include <cstdint>

namespace graph {

inline constexpr uint16_t kVideoSegment = 0xA000;
inline constexpr int kBytesPerLine = 80;
inline constexpr int kPlaneBytes = 0x10000;

// Ports of the registers (index, then data).
inline constexpr uint16_t kSequencerIndex = 0x3C4;
inline constexpr uint16_t kSequencerData = 0x3C5;
inline constexpr uint16_t kGraphicsIndex = 0x3CE;
inline constexpr uint16_t kGraphicsData = 0x3CF;

class Vga {
 public:
  Vga() { Reset(); }

  // A mode set: registers to their defaults, the planes cleared.
  void Reset();

  // CPU access to A000:offset.
  void Write(uint16_t offset, uint8_t value);
  uint8_t Read(uint16_t offset);

  void Out(uint16_t port, uint8_t value);
  uint8_t In(uint16_t port) const;

  // The colour (0-15) of the dot at (x, y) of a 640-dot-wide screen.
  uint8_t Pixel(int x, int y) const;
  // Sets a dot's colour, as the graphics library's driver does (registers
  // untouched).
  void SetPixel(int x, int y, uint8_t colour);

  const uint8_t* Plane(int p) const { return planes_[p].data(); }

 private:
  std::array<std::array<uint8_t, kPlaneBytes>, 4> planes_{};
  std::array<uint8_t, 4> latch_{};
  uint8_t sequencer_index_ = 0;
  uint8_t graphics_index_ = 0;
  uint8_t map_mask_ = 0x0F;
  uint8_t set_reset_ = 0;
  uint8_t enable_set_reset_ = 0;
  uint8_t rotate_function_ = 0;  // bits 0-2 rotate count, 3-4 function
  uint8_t read_map_ = 0;
  uint8_t mode_ = 0;             // bits 0-1 write mode
  uint8_t bit_mask_ = 0xFF;
};

// The 16 colours of the default palette as 0xRRGGBB.
uint32_t PaletteColour(uint8_t colour);

}  // namespace graph
