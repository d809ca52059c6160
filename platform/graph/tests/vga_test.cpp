/*
 * Drives the emulated adapter through its ports and video memory as a program would, and reads the
 * outcome back as dot colours. Each test or case builds its own Vga, so the registers start from
 * their defaults.
 */
#include "platform/graph/vga.h"

#include <gtest/gtest.h>

namespace graph {
namespace {

// The eight dots of the byte at (offset) on line 0.
std::array<uint8_t, 8> Dots(const Vga& vga, uint16_t offset) {
  std::array<uint8_t, 8> dots{};
  for (int i = 0; i < 8; ++i) dots[i] = vga.Pixel(offset * 8 + i, 0);
  return dots;
}

TEST(VgaTest, ByteWritesAfterAModeSetReachAllPlanesMostSignificantBitLeft) {
  Vga vga;
  // A5h is 10100101 in binary, and each set bit lights all four planes, giving colour 15.
  vga.Write(3, 0xA5);
  EXPECT_EQ(Dots(vga, 3), (std::array<uint8_t, 8>{15, 0, 15, 0, 0, 15, 0, 15}));
  vga.Write(kBytesPerLine * 2 + 1, 0x80);  // line 2, dot 8
  EXPECT_EQ(vga.Pixel(8, 2), 15);
  EXPECT_EQ(vga.Pixel(9, 2), 0);
}

TEST(VgaTest, RegistersShapeWritesAsTheAdapterDoes) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint16_t, uint8_t>> ports;  // after filling the byte with colour 9
    uint8_t value;
    std::array<uint8_t, 8> dots;
  };
  const std::vector<Case> cases = {
      {"map mask keeps other planes", {{kSequencerIndex, 2}, {kSequencerData, 0x02}}, 0xF0,
       {11, 11, 11, 11, 9, 9, 9, 9}},
      {"bit mask keeps latched dots", {{kGraphicsIndex, 8}, {kGraphicsData, 0x0F}}, 0x00,
       {9, 9, 9, 9, 0, 0, 0, 0}},
      {"set/reset gives its colour", {{kGraphicsIndex, 0}, {kGraphicsData, 4}, {kGraphicsIndex, 1}, {kGraphicsData, 0x0F}},
       0x00, {4, 4, 4, 4, 4, 4, 4, 4}},
      {"write mode 2 takes the colour", {{kGraphicsIndex, 5}, {kGraphicsData, 2}, {kGraphicsIndex, 8}, {kGraphicsData, 0xC0}},
       0x06, {6, 6, 9, 9, 9, 9, 9, 9}},
      {"xor function", {{kGraphicsIndex, 3}, {kGraphicsData, 0x18}}, 0xFF, {6, 6, 6, 6, 6, 6, 6, 6}},
  };
  // Colour 9 fills planes 0 and 3. Enabling plane 1 alone and writing F0h makes the left four dots
  // 9 | 2 = 11; XOR with FFh in all planes gives 9 ^ 15 = 6.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vga vga;
    for (int x = 0; x < 8; ++x) vga.SetPixel(x, 0, 9);
    for (const auto& [port, value] : c.ports) vga.Out(port, value);
    // Without it the latches would be 0, and dots kept by the bit mask would turn black.
    vga.Read(0);  // loads the latches
    vga.Write(0, c.value);
    EXPECT_EQ(Dots(vga, 0), c.dots);
  }
}

TEST(VgaTest, ReadAnswersThePlaneThatReadMapSelectNames) {
  Vga vga;
  // Sets plane 2 alone.
  vga.SetPixel(0, 0, 0b0100);
  vga.Out(kGraphicsIndex, 4);
  vga.Out(kGraphicsData, 2);
  EXPECT_EQ(vga.Read(0), 0x80);
  // The index register still holds 4, so the data port alone switches the plane.
  vga.Out(kGraphicsData, 0);
  EXPECT_EQ(vga.Read(0), 0x00);
  EXPECT_EQ(vga.In(kGraphicsData), 0);
  vga.Reset();
  EXPECT_EQ(vga.Pixel(0, 0), 0);
}

}  // namespace
}  // namespace graph
