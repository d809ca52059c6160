#include <gtest/gtest.h>

#include <cstdlib>

#include "server/hex_text.h"

namespace server {
namespace {

TEST(HexText, FourAndThreeDigits) {
  struct Case {
    uint16_t value;
    const char* hex4;
    const char* hex3;
  };
  for (const Case& c : {Case{0, "0000", "000"}, Case{1, "0001", "001"}, Case{10, "000A", "00A"},
                        Case{26, "001A", "01A"}, Case{0xFF, "00FF", "0FF"}, Case{0xFFF, "0FFF", "FFF"},
                        Case{4096, "1000", "000"}, Case{0xABCD, "ABCD", "BCD"}, Case{0xFFFF, "FFFF", "FFF"}}) {
    EXPECT_EQ(Hex4(c.value), c.hex4) << c.value;
    EXPECT_EQ(Hex3(c.value), c.hex3) << c.value;
  }
}

TEST(HexText, DigitsAndAValueOutOfRange) {
  EXPECT_EQ(HexDigit(0), '0');
  EXPECT_EQ(HexDigit(9), '9');
  EXPECT_EQ(HexDigit(10), 'A');
  EXPECT_EQ(HexDigit(15), 'F');
  setenv("DOS_SCREEN", "headless", 1);
  EXPECT_EQ(HexDigit(16), '\0');
  EXPECT_EQ(HexDigit(-1), '\0');
}

TEST(HexText, HexToInt) {
  struct Case {
    const char* text;
    int value;
  };
  for (const Case& c : {Case{"0a", 10}, Case{"1F", 31}, Case{"ff", 255}, Case{"00", 0}, Case{"7", 7},
                        Case{"", 0},
                        // A character that is no digit counts as the digit read before it.
                        Case{"G5", 0x55}, Case{"5G", 0x50}, Case{"-", 0}}) {
    EXPECT_EQ(HexToInt(c.text), c.value) << c.text;
  }
}

}  // namespace
}  // namespace server
