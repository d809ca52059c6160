// The host's reading of the pop-up key, as the resident tests it.
#include "platform/resident/host.h"

#include <gtest/gtest.h>

#include "platform/screen/keyboard.h"

namespace resident {
namespace {

TEST(HostPopUpKey, OnlyCtrlWithLeftShiftOrAllFourModifiersOrF12) {
  constexpr uint8_t kScanF = 0x21;
  const uint16_t f = kScanF << 8 | 6;  // Ctrl+F
  using namespace screen;
  const struct {
    uint16_t key;
    uint8_t shift;
    bool pop_up;
  } cases[] = {
      {f, kCtrl | kLeftShift, true},
      {f, kCtrl | kRightShift, false},
      {f, kCtrl | kLeftShift | kRightShift, false},
      {f, kCtrl | kLeftShift | kAlt, false},
      {f, kCtrl | kLeftShift | kRightShift | kAlt, true},
      {f, kCtrl, false},
      {f, kCtrl | kLeftShift | 0x40, true},  // Caps Lock does not matter
      {0x2207, kCtrl | kLeftShift, false},  // another key
      {0x8600, 0, true},                    // F12
  };
  for (const auto& c : cases) EXPECT_EQ(IsPopUpKey(c.key, c.shift, kScanF), c.pop_up) << std::hex << c.key << " " << int(c.shift);
}

}  // namespace
}  // namespace resident
