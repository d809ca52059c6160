#include "platform/screen/video.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/screen/dump.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/tests/headless_fixture.h"

namespace screen {
namespace {

using Video = HeadlessScreen;

uint8_t CharAt(int column, int row) { return VideoMemory()[(row * kColumns + column) * 2]; }
uint8_t AttrAt(int column, int row) { return VideoMemory()[(row * kColumns + column) * 2 + 1]; }

TEST_F(Video, SaveAndRestoreGiveBackCellsModeCursorAndShape) {
  for (int i = 0; i < kVideoBytes; ++i) VideoMemory()[i] = static_cast<uint8_t>(i * 7 + i / 256);
  SetCursorPosition(33, 7);
  SetCursorShape(0x0007);
  DumpScreen();
  const std::string before = ReadFile(DumpPath());

  const ScreenSnapshot saved = SaveScreen();
  SetVideoMode(kMonoMode);
  std::memset(VideoMemory(), 0x41, kVideoBytes);
  SetCursorPosition(1, 1);
  SetCursorShape(kHiddenCursor);
  RestoreScreen(saved);

  EXPECT_EQ(VideoMode(), kColourMode);
  EXPECT_EQ(CursorColumn(), 33);
  EXPECT_EQ(CursorRow(), 7);
  EXPECT_EQ(CursorShape(), 0x0007);
  EXPECT_EQ(std::memcmp(VideoMemory(), saved.cells.data(), kVideoBytes), 0);
  DumpScreen();
  EXPECT_EQ(ReadFile(DumpPath()), before);
}

TEST_F(Video, VideoModeClearsAndSetsSegmentAndCursor) {
  struct Case {
    int requested, mode;
    uint16_t segment, shape;
  };
  for (const Case& c : {Case{kMonoMode, kMonoMode, 0xB000, kMonoCursor},
                        Case{kColourMode, kColourMode, 0xB800, kColourCursor},
                        Case{2, kColourMode, 0xB800, kColourCursor}}) {
    VideoMemory()[500] = 'Z';
    VideoMemory()[501] = 0x4F;
    SetCursorPosition(10, 10);
    SetVideoMode(c.requested);
    EXPECT_EQ(VideoMode(), c.mode);
    EXPECT_EQ(VideoSegment(), c.segment);
    EXPECT_EQ(CursorShape(), c.shape);
    EXPECT_EQ(CursorAddress(), 0);
    EXPECT_EQ(VideoMemory()[500], ' ');
    EXPECT_EQ(VideoMemory()[501], 0x07);
  }
}

TEST_F(Video, MonochromeStartFromTheSetting) {
  setenv("DOS_VIDEO_MODE", "7", 1);
  EXPECT_EQ(VideoMode(), kMonoMode);
  EXPECT_EQ(VideoSegment(), 0xB000);
  EXPECT_EQ(CursorShape(), kMonoCursor);
}

TEST_F(Video, CursorAddressIsTheRegisterFormOfThePosition) {
  SetCursorPosition(79, 24);
  EXPECT_EQ(CursorAddress(), 1999);
  SetCursorAddress(2 * 80 + 5);
  EXPECT_EQ(CursorColumn(), 5);
  EXPECT_EQ(CursorRow(), 2);
  // Row 25 is the usual way to put the cursor off the screen.
  SetCursorPosition(0, 25);
  SetCursorShape(kHiddenCursor);
  DumpScreen();
  EXPECT_EQ(SplitLines(ReadFile(DumpPath())).back(), "cursor 0,25 shape 2000 mode 3");
}

TEST_F(Video, ScrollMovesOnlyTheRectangle) {
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      VideoMemory()[(row * kColumns + column) * 2] = static_cast<uint8_t>('a' + row);
    }
  }
  ScrollUp(2, 1, 5, 3, 1, 0x1E);
  EXPECT_EQ(CharAt(2, 1), 'c');
  EXPECT_EQ(CharAt(5, 2), 'd');
  EXPECT_EQ(CharAt(3, 3), ' ');
  EXPECT_EQ(AttrAt(3, 3), 0x1E);
  EXPECT_EQ(CharAt(6, 1), 'b');  // right of the rectangle
  EXPECT_EQ(CharAt(2, 0), 'a');  // above it

  ScrollDown(0, 0, 200, 1, 1, 0x70);  // clipped to the screen's width
  EXPECT_EQ(CharAt(79, 1), 'a');
  EXPECT_EQ(CharAt(0, 0), ' ');
  EXPECT_EQ(AttrAt(79, 0), 0x70);
  EXPECT_EQ(CharAt(0, 2), 'c');

  for (int lines : {0, 3, 9}) {
    VideoMemory()[(2 * kColumns + 1) * 2] = 'q';
    ScrollUp(0, 1, 3, 3, lines, 0x47);
    EXPECT_EQ(CharAt(1, 2), ' ') << lines;
    EXPECT_EQ(AttrAt(0, 1), 0x47) << lines;
    EXPECT_EQ(AttrAt(3, 3), 0x47) << lines;
  }
}

// The dump follows the screen at refresh points only, and is rewritten only
// when the screen changed, so that programs can refresh often.
TEST_F(Video, DumpIsWrittenAtRefreshPointsThatChangedTheScreen) {
  Refresh();
  ASSERT_TRUE(std::filesystem::exists(DumpPath()));
  VideoMemory()[0] = 'Q';
  EXPECT_EQ(ReadFile(DumpPath())[0], ' ');
  KeyPressed();
  EXPECT_EQ(ReadFile(DumpPath())[0], 'Q');

  std::filesystem::remove(DumpPath());
  Refresh();
  EXPECT_FALSE(std::filesystem::exists(DumpPath()));
  SetCursorPosition(3, 4);
  Refresh();
  EXPECT_EQ(SplitLines(ReadFile(DumpPath())).back(), "cursor 3,4 shape 0607 mode 3");

  VideoMemory()[2] = 'R';
  Shutdown();
  EXPECT_EQ(ReadFile(DumpPath()).substr(0, 2), "QR");
}

}  // namespace
}  // namespace screen
