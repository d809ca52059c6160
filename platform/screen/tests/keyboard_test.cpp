#include "platform/screen/keyboard.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>

#include "platform/screen/tests/headless_fixture.h"

namespace screen {
namespace {

// Codes as the BIOS of an enhanced keyboard gives them.
TEST(KeyScript, NamesGiveBiosKeysAndShiftFlags) {
  struct Case {
    const char* item;
    uint16_t key;
    uint8_t shift;
  };
  const Case cases[] = {
      {"F1", 0x3B00, 0},          {"F2", 0x3C00, 0},           {"f10", 0x4400, 0},
      {"F11", 0x8500, 0},         {"Shift+F1", 0x5400, kLeftShift},
      {"Ctrl+F10", 0x6700, kCtrl}, {"Alt+F1", 0x6800, kAlt},   {"Esc", 0x011B, 0},
      {"Alt+X", 0x2D00, kAlt},    {"alt+x", 0x2D00, kAlt},     {"Alt+1", 0x7800, kAlt},
      {"Alt+0", 0x8100, kAlt},    {"Enter", 0x1C0D, 0},        {"Ctrl+Enter", 0x1C0A, kCtrl},
      {"Tab", 0x0F09, 0},         {"Shift+Tab", 0x0F00, kLeftShift},
      {"Backspace", 0x0E08, 0},   {"Space", 0x3920, 0},        {"Home", 0x4700, 0},
      {"Up", 0x4800, 0},          {"PgUp", 0x4900, 0},         {"Left", 0x4B00, 0},
      {"Right", 0x4D00, 0},       {"End", 0x4F00, 0},          {"Down", 0x5000, 0},
      {"PgDn", 0x5100, 0},        {"Ins", 0x5200, 0},          {"Del", 0x5300, 0},
      {"Ctrl+Left", 0x7300, kCtrl}, {"Ctrl+PgUp", 0x8400, kCtrl},
      {"a", 0x1E61, 0},           {"A", 0x1E41, kLeftShift},   {"Shift+a", 0x1E41, kLeftShift},
      {"Ctrl+A", 0x1E01, kCtrl},  {"Ctrl+Shift+F", 0x2106, kCtrl | kLeftShift},
      {"y", 0x1579, 0},           {"N", 0x314E, kLeftShift},   {"?", 0x353F, kLeftShift},
      {"1", 0x0231, 0},           {"þ", 0x0095, 0},            {"Ð", 0x008B, 0},
  };
  for (const Case& c : cases) {
    std::vector<ScriptKey> keys;
    std::string error;
    ASSERT_TRUE(ParseKeyScript(c.item, keys, error)) << c.item << ": " << error;
    ASSERT_EQ(keys.size(), 1u) << c.item;
    EXPECT_EQ(keys[0].key, c.key) << c.item;
    EXPECT_EQ(keys[0].shift, c.shift) << c.item;
  }
}

TEST(KeyScript, TextAndPausesAndBadItems) {
  std::vector<ScriptKey> keys;
  std::string error;
  EXPECT_TRUE(ParseKeyScript(" \"Jó \\\"x\\\\\"\tWait:250\nF2 ", keys, error));
  ASSERT_EQ(keys.size(), 8u);
  const uint16_t typed[] = {0x244A, 0x00A2, 0x3920, 0x2822, 0x2D78, 0x2B5C};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(keys[i].key, typed[i]) << i;
  EXPECT_EQ(keys[6].wait_ms, 250);
  EXPECT_EQ(keys[7].key, 0x3C00);

  for (const char* bad : {"Foo", "Wait:x", "Wait:-5", "Ctrl+1", "Alt+þ", "\"open", "\"ñ\""}) {
    keys.clear();
    error.clear();
    EXPECT_FALSE(ParseKeyScript(std::string("F1 ") + bad + " F3", keys, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
    ASSERT_GE(keys.size(), 1u) << bad;
    EXPECT_EQ(keys.front().key, 0x3B00) << bad;
  }
}

using Keyboard = HeadlessScreen;

TEST_F(Keyboard, ExtendedKeysArriveAsZeroThenTheScanCode) {
  setenv("DOS_SCREEN_KEYS", "F2 x F10 Esc Alt+X", 1);
  ASSERT_TRUE(KeyPressed());
  const uint8_t expected[] = {0, 0x3C, 'x', 0, 0x44, 27, 0, 0x2D};
  for (uint8_t code : expected) {
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), code);
  }
  EXPECT_FALSE(KeyPressed());
}

TEST_F(Keyboard, BiosFormPeeksAndReads) {
  setenv("DOS_SCREEN_KEYS", "Shift+Tab Enter", 1);
  uint16_t key = 0;
  ASSERT_TRUE(BiosPeekKey(key));
  EXPECT_EQ(key, 0x0F00);
  EXPECT_EQ(BiosReadKey(), 0x0F00);
  EXPECT_EQ(ShiftFlags() & kLeftShift, kLeftShift);
  EXPECT_EQ(BiosReadKey(), 0x1C0D);
  EXPECT_EQ(ShiftFlags(), 0);
  EXPECT_FALSE(BiosPeekKey(key));
}

// Ins toggles as it arrives, so the pauses keep the second and third away
// until the one before has been read.
TEST_F(Keyboard, InsToggles) {
  setenv("DOS_SCREEN_KEYS", "Ins Wait:20 Ins Wait:20 Ins", 1);
  for (uint8_t expected : {kInsertOn, uint8_t{0}, kInsertOn}) {
    BiosReadKey();
    EXPECT_EQ(ShiftFlags() & kInsertOn, expected);
  }
}

TEST_F(Keyboard, WaitHoldsBackTheKeysAfterIt) {
  setenv("DOS_SCREEN_KEYS", "a Wait:150 b", 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_FALSE(KeyPressed());
  EXPECT_EQ(ReadKey(), 'b');
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
}

TEST_F(Keyboard, DelayTakesTheFullTime) {
  setenv("DOS_SCREEN_KEYS", "Wait:20 a", 1);
  const auto start = std::chrono::steady_clock::now();
  Delay(120);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(120));
  EXPECT_TRUE(KeyPressed());
}

TEST_F(Keyboard, FifoTakesCompleteLinesWhileTheProgramRuns) {
  const std::string fifo = dir_ + "/keys";
  setenv("DOS_SCREEN_KEYS", "a", 1);
  setenv("DOS_SCREEN_FIFO", fifo.c_str(), 1);
  EXPECT_EQ(ReadKey(), 'a');  // the script first; the FIFO is made now
  const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "Al", 2), 2);
  EXPECT_FALSE(KeyPressed());
  ASSERT_EQ(write(writer, "t+X Bogus\nF10\n", 14), 14);
  close(writer);  // the program keeps reading after a writer leaves
  const uint8_t expected[] = {0, 0x2D, 0, 0x44};
  for (uint8_t code : expected) EXPECT_EQ(ReadKey(), code);

  const int second = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(second, 0);
  ASSERT_EQ(write(second, "Esc\n", 4), 4);
  close(second);
  EXPECT_EQ(ReadKey(), 27);
}

TEST_F(Keyboard, AFifoSettingThatNamesAPlainFileIsRefused) {
  const std::string plain = dir_ + "/plain";
  std::ofstream(plain) << "F2\n";
  setenv("DOS_SCREEN_FIFO", plain.c_str(), 1);
  setenv("DOS_SCREEN_KEYS", "x", 1);
  EXPECT_EQ(ReadKey(), 'x');
  EXPECT_FALSE(KeyPressed());
}

TEST_F(Keyboard, KeyScriptFromAFile) {
  const std::string script = dir_ + "/script";
  std::ofstream(script) << "F2\n\"ok\"\n";
  setenv("DOS_SCREEN_KEYS", ("@" + script).c_str(), 1);
  EXPECT_EQ(BiosReadKey(), 0x3C00);
  EXPECT_EQ(ReadKey(), 'o');
  EXPECT_EQ(ReadKey(), 'k');
}

TEST_F(Keyboard, AReadThatCanNeverBeAnsweredEndsTheProgramWithItsDump) {
  setenv("DOS_SCREEN_KEYS", "x", 1);
  EXPECT_EXIT(
      {
        VideoMemory()[0] = 'E';
        ReadKey();
        ReadKey();
      },
      ::testing::ExitedWithCode(3), "no more keys");
  EXPECT_EQ(ReadFile(DumpPath())[0], 'E');
}

bool g_hook_saw_flags = false;

TEST_F(Keyboard, HookConsumesKeysBeforeTheBuffer) {
  setenv("DOS_SCREEN_KEYS", "a Ctrl+Shift+F b", 1);
  g_hook_saw_flags = false;
  SetKeyHook([](uint16_t key, uint8_t flags) {
    if (key != 0x2106) return false;
    g_hook_saw_flags = (flags & 0x0F) == (kCtrl | kLeftShift);
    return true;
  });
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_EQ(ReadKey(), 'b');
  EXPECT_TRUE(g_hook_saw_flags);
}

}  // namespace
}  // namespace screen
