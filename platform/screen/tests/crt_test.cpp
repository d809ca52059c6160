#include "platform/screen/crt.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/screen/codepage.h"
#include "platform/screen/dump.h"
#include "platform/screen/tests/headless_fixture.h"

namespace screen {
namespace {

using Crt = HeadlessScreen;

// A window in colour that wraps, scrolls twice (the second time with a new
// attribute, which the freed row takes), backspaces against its left edge;
// then the last screen row with box drawing and national letters, a cell
// holding 00h and one holding a control glyph.
TEST_F(Crt, WindowWithColoursAndScrollingDumpsAsExpected) {
  ClrScr();
  Window(11, 3, 20, 5);
  TextBackground(Blue);
  TextColor(Yellow);
  ClrScr();
  Write("one\r\n");
  Write("two\r\n");
  Write("0123456789AB");
  EXPECT_EQ(WhereX(), 3);
  EXPECT_EQ(WhereY(), 3);
  TextColor(LightRed | Blink);
  Write("\r\n!");
  Write("\b\bX");
  Window(1, 1, 80, 25);
  GotoXY(1, 25);
  SetTextAttr(0x70);
  Write(Utf8ToDos("╔═╗ Þór ÁÍÓÚ"));
  ClrEol();
  VideoMemory()[0] = 0x00;
  VideoMemory()[79 * 2] = 0x01;
  VideoMemory()[79 * 2 + 1] = 0x4F;
  DumpScreen();

  const auto expected =
      SplitLines(ReadFile(std::string(VELMIRA_SOURCE) +
                          "/platform/screen/tests/fixtures/window_scroll.dump"));
  const auto actual = SplitLines(ReadFile(DumpPath()));
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t line = 0; line < expected.size(); ++line) {
    EXPECT_EQ(actual[line], expected[line]) << "dump line " << line + 1;
  }
}

TEST_F(Crt, WritingTheLastCellOfTheWindowScrollsAtOnce) {
  Window(1, 24, 80, 25);
  SetTextAttr(0x1F);
  GotoXY(1, 2);
  Write(std::string(80, 'x'));
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 2);
  EXPECT_EQ(VideoMemory()[(23 * 80) * 2], 'x');
  EXPECT_EQ(VideoMemory()[(24 * 80) * 2], ' ');
  EXPECT_EQ(VideoMemory()[(24 * 80) * 2 + 1], 0x1F);
  // Rows above the window are untouched.
  EXPECT_EQ(VideoMemory()[(22 * 80) * 2 + 1], 0x07);
}

TEST_F(Crt, PositionsAreRelativeToTheWindowAndOutsideOnesAreIgnored) {
  Window(5, 10, 14, 12);
  EXPECT_EQ(CursorColumn(), 4);
  EXPECT_EQ(CursorRow(), 9);
  GotoXY(10, 3);
  EXPECT_EQ(WhereX(), 10);
  EXPECT_EQ(WhereY(), 3);
  GotoXY(11, 1);  // right of the window
  GotoXY(1, 4);   // below it
  GotoXY(0, 1);
  EXPECT_EQ(WhereX(), 10);
  EXPECT_EQ(WhereY(), 3);

  for (const auto& bad : {std::array{0, 1, 10, 10}, std::array{1, 1, 81, 10},
                          std::array{1, 1, 10, 26}, std::array{10, 1, 9, 10},
                          std::array{1, 10, 10, 9}}) {
    Window(bad[0], bad[1], bad[2], bad[3]);
    EXPECT_EQ(WindowLeft(), 5);
    EXPECT_EQ(WindowBottom(), 12);
  }
}

TEST_F(Crt, ClrEolStopsAtTheWindowEdge) {
  Window(1, 1, 80, 25);
  SetTextAttr(0x2A);
  ClrScr();
  Window(21, 2, 30, 2);
  SetTextAttr(0x4E);
  GotoXY(6, 1);
  ClrEol();
  const uint8_t* row = VideoMemory() + 80 * 2;
  EXPECT_EQ(row[24 * 2 + 1], 0x2A);  // column 25, left of the cursor
  EXPECT_EQ(row[25 * 2 + 1], 0x4E);  // column 26, the cursor
  EXPECT_EQ(row[29 * 2 + 1], 0x4E);  // column 30, the window's edge
  EXPECT_EQ(row[30 * 2 + 1], 0x2A);
  EXPECT_EQ(WhereX(), 6);
}

TEST_F(Crt, ColoursComposeTheAttribute) {
  struct Case {
    uint8_t start;
    bool foreground;
    uint8_t colour;
    uint8_t attr;
  };
  const Case cases[] = {
      {0x07, true, Yellow, 0x0E},         {0x1F, true, Black, 0x10},
      {0x1F, true, Red | Blink, 0x94},    {0x9F, true, White, 0x1F},
      {0x07, false, Blue, 0x17},          {0x8E, false, LightGray, 0xFE},
      {0x07, false, Yellow, 0x67},  // background keeps three bits
  };
  for (const Case& c : cases) {
    SetTextAttr(c.start);
    c.foreground ? TextColor(c.colour) : TextBackground(c.colour);
    EXPECT_EQ(TextAttr(), c.attr) << int(c.start) << " " << int(c.colour);
  }
}

}  // namespace
}  // namespace screen
