// Console lines, frames and the screen save around a child program.
#include "server/console.h"

#include "platform/screen/crt.h"
#include "server/tests/server_fixture.h"

namespace server::test {
namespace {

using Console = ServerTree;

uint8_t Cell(int column, int row) { return screen::VideoMemory()[((row - 1) * 80 + column - 1) * 2]; }
uint8_t Attr(int column, int row) { return screen::VideoMemory()[((row - 1) * 80 + column - 1) * 2 + 1]; }

TEST_F(Console, LinesAndNumbersAtTheCursor) {
  ClearScreen();
  PrintLine("first");
  PrintStatusLine("Error Get first", 9);
  WriteText("Mplx=");
  WriteNumber(203, 4);
  WriteNumber(12345, 2);
  GotoColumn(30);
  WriteText("x");
  EXPECT_EQ(CurrentScreen().Lines(),
            (std::vector<std::string>{"first", "Error Get first:9", "Mplx= 20312345" + std::string(15, ' ') + "x"}));
  EXPECT_EQ(Attr(1, 1), 0x0F);
}

// Headless without a dump the lines go to standard output as the screen
// shows them: counts written over each other at a column are told once, in
// their last state.
TEST_F(Console, StandardOutputTellsALineAsTheScreenShowsIt) {
  Set("DOS_SCREEN_DUMP", "");
  screen::Shutdown();  // the next use starts afresh without the dump
  ClearScreen();
  testing::internal::CaptureStdout();
  WriteText("HP-Printing=>F:\\DOCS\\FAX.DCX");
  for (int page = 1; page <= 2; ++page) {
    GotoColumn(50);
    WriteText("    0  Page #  " + std::to_string(page));
    for (const char* rows : {"  150", "  300"}) {
      GotoColumn(50);
      WriteText(rows);
    }
  }
  PrintLine("");
  PrintLine("next");
  const std::string told = testing::internal::GetCapturedStdout();
  std::string first = "HP-Printing=>F:\\DOCS\\FAX.DCX";
  first.resize(49, ' ');
  EXPECT_EQ(told, first + "  300  Page #  2\nnext\n");
  EXPECT_EQ(CurrentScreen().Lines()[0], first + "  300  Page #  2");
}

TEST_F(Console, BoxesByStyleWithTheirInsideAsWindow) {
  const struct {
    int style;
    uint8_t top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
  } styles[] = {
      {kBoxSingle, 0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},
      {kBoxDouble, 0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA},
      {kBoxSingleDouble, 0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3},
      {kBoxSingleTee, 0xC2, 0xC2, 0xC0, 0xD9, 0xC4, 0xB3},
      {9, ' ', ' ', ' ', ' ', ' ', ' '},
  };
  for (const auto& s : styles) {
    SCOPED_TRACE(s.style);
    ClearScreen();
    DrawBox(2, 11, 79, 24, screen::Blue, screen::White, s.style);
    EXPECT_EQ(Cell(2, 11), s.top_left);
    EXPECT_EQ(Cell(79, 11), s.top_right);
    EXPECT_EQ(Cell(2, 24), s.bottom_left);
    EXPECT_EQ(Cell(79, 24), s.bottom_right);
    EXPECT_EQ(Cell(40, 11), s.horizontal);
    EXPECT_EQ(Cell(40, 24), s.horizontal);
    EXPECT_EQ(Cell(2, 15), s.vertical);
    EXPECT_EQ(Cell(79, 15), s.vertical);
    EXPECT_EQ(Attr(2, 11), 0x1F);
    EXPECT_EQ(Attr(50, 20), 0x1F);  // the inside, cleared in the same colours
    EXPECT_EQ(screen::WindowLeft(), 3);
    EXPECT_EQ(screen::WindowTop(), 12);
    EXPECT_EQ(screen::WindowRight(), 78);
    EXPECT_EQ(screen::WindowBottom(), 23);
  }
  // The bottom right corner of the screen is drawn without scrolling.
  ClearScreen();
  DrawBox(1, 1, 80, 25, screen::Black, screen::Yellow, kBoxDouble);
  EXPECT_EQ(Cell(80, 25), 0xBC);
  EXPECT_EQ(Cell(1, 1), 0xC9);
  // One that does not fit draws nothing.
  ClearScreen();
  DrawBox(0, 3, 81, 8, screen::Black, screen::Yellow, kBoxDouble);
  EXPECT_EQ(Cell(1, 3), ' ');
}

TEST_F(Console, ScreenComesBackAfterAChild) {
  ClearScreen();
  DrawBox(2, 11, 79, 24, screen::Blue, screen::White, kBoxSingleDouble);
  PrintLine("message");
  const int column = screen::WhereX(), row = screen::WhereY();
  const uint16_t cursor = screen::CursorAddress();
  const std::vector<uint8_t> before(screen::VideoMemory(), screen::VideoMemory() + screen::kVideoBytes);
  SaveScreen();
  EXPECT_EQ(CurrentScreen().Lines(), std::vector<std::string>{});
  PrintLine("the child's output");
  SetVideoMode(7);
  RestoreScreen();
  EXPECT_EQ(VideoMode(), 3);
  EXPECT_EQ(std::vector<uint8_t>(screen::VideoMemory(), screen::VideoMemory() + screen::kVideoBytes), before);
  EXPECT_EQ(screen::CursorAddress(), cursor);
  EXPECT_EQ(screen::WhereX(), column);
  EXPECT_EQ(screen::WhereY(), row);
  EXPECT_EQ(screen::WindowLeft(), 3);
  EXPECT_EQ(screen::WindowBottom(), 23);
  EXPECT_EQ(CriticalErrorHandler(), 3);
}

}  // namespace
}  // namespace server::test
