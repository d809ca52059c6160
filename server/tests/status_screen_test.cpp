// The status screen: header, key bar, message frame, line panels and the
// configuration panel, read back from video memory and the screen dump.
#include "server/status_screen.h"

#include <regex>

#include "platform/screen/crt.h"
#include "server/tests/server_fixture.h"

namespace server::test {
namespace {

using StatusScreen = ServerTree;

uint8_t Attr(int column, int row) { return screen::VideoMemory()[((row - 1) * 80 + column - 1) * 2 + 1]; }
uint8_t Cell(int column, int row) { return screen::VideoMemory()[((row - 1) * 80 + column - 1) * 2]; }

// The screen bytes of a row from column first to column last, trailing
// blanks removed.
std::string Cells(int row, int first, int last) {
  std::string text;
  for (int column = first; column <= last; ++column) text += static_cast<char>(Cell(column, row));
  return TrimmedRight(text);
}

// Texts put at their screen columns on a blank row, seen from column first
// on, trailing blanks removed.
std::string Row(int first, std::initializer_list<std::pair<int, std::string>> texts) {
  std::string row(80, ' ');
  for (const auto& [column, text] : texts) row.replace(column - 1, text.size(), text);
  return TrimmedRight(row.substr(first - 1));
}

TEST_F(StatusScreen, HeaderKeyBarAndMessageFrame) {
  Settings().drive_list = "FGH";
  Settings().server_number = 12;
  DrawHeader();
  const ScreenText text = CurrentScreen();
  EXPECT_EQ(text.rows[0], Row(1, {{2, "[FGH]"}, {10, "Velmira 3.01 Fax Server 12"}}));
  EXPECT_EQ(text.rows[24], Row(1, {{2, "F1"}, {5, "Help"}, {12, "F2"}, {15, "Info"}, {22, "F10/Esc"}, {30, "Quit"}}));
  EXPECT_EQ(Cells(11, 1, 80), " \xD5" + std::string(76, '\xCD') + "\xB8");
  EXPECT_EQ(Cells(24, 1, 80), " \xD4" + std::string(76, '\xCD') + "\xBE");
  EXPECT_EQ(Cell(2, 15), 0xB3);
  EXPECT_EQ(Attr(1, 1), 0x70);
  EXPECT_EQ(Attr(80, 1), 0x70);
  EXPECT_EQ(Attr(2, 25), 0x7F);   // key names white
  EXPECT_EQ(Attr(5, 25), 0x70);   // their meanings black
  EXPECT_EQ(Attr(40, 5), 0x1F);   // the rest blue
  // Messages go inside the frame.
  EXPECT_EQ(screen::WindowLeft(), 3);
  EXPECT_EQ(screen::WindowTop(), 12);
  EXPECT_EQ(screen::WindowRight(), 78);
  EXPECT_EQ(screen::WindowBottom(), 23);

  OpenClockArea();
  WriteClock();
  EXPECT_TRUE(std::regex_match(CurrentScreen().rows[0].substr(59),
                               std::regex(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d)")))
      << CurrentScreen().rows[0];
}

TEST_F(StatusScreen, LinePanelsTwoToARowWithEachState) {
  Settings().FaxLines = 5;
  SetPanelRows();
  EXPECT_EQ(Settings().panel_rows, 3);
  Line(1).line_state = 0;
  Line(2).line_state = 4;
  Line(2).receiving = 1;
  Line(2).pages_done = 3;
  Line(3).line_state = 3;
  Line(3).pages_done = 1;
  Line(3).pages_total = 4;
  Line(3).percent = 25;
  Line(4).line_state = -3;
  Line(5).line_state = 7;
  DrawHeader();
  DrawLinePanels();
  EXPECT_EQ(Cells(4, 3, 78), Row(3, {{4, "1  On hook"}, {43, "2  Receiving"}, {58, "3 page(s) received"}}));
  EXPECT_EQ(Cells(5, 3, 78), Row(3, {{4, "3  Sending"}, {19, "Page 2 of 4"}, {34, "25%"}, {43, "4  Error:-3"}}));
  EXPECT_EQ(Cells(6, 3, 78), Row(3, {{4, "5  Status:7"}}));
  // A code the operator meets is said in words beside it.
  Line(4).line_state = -1123;
  DrawLinePanels();
  EXPECT_EQ(Cells(5, 3, 78), Row(3, {{4, "3  Sending"}, {19, "Page 2 of 4"}, {34, "25%"}, {43, "4  Error:-1123 no answer"}}));
  // The last call's result stays beside "On hook" until the next call.
  Line(1).last_status = "Error";
  Line(1).last_code = -1123;
  DrawLinePanels();
  EXPECT_EQ(Cells(4, 3, 78), Row(3, {{4, "1  On hook  Error:-1123 no answer"}, {43, "2  Receiving"},
                                     {58, "3 page(s) received"}}));
  EXPECT_EQ(Attr(16, 4), 0x1C);
  // The frame closes below the third row.
  EXPECT_EQ(Cell(2, 3), 0xDA);
  EXPECT_EQ(Cell(2, 7), 0xC0);
  EXPECT_EQ(Attr(7, 4), 0x1F);    // "On hook" white
  EXPECT_EQ(Attr(46, 4), 0x1E);   // "Receiving" yellow
  EXPECT_EQ(Attr(58, 4), 0x1F);   // its pages white
  EXPECT_EQ(Attr(7, 5), 0x1E);    // "Sending" yellow
  EXPECT_EQ(Attr(19, 5), 0x1F);
  EXPECT_EQ(Attr(46, 5), 0x1C);   // an error light red
  EXPECT_EQ(Attr(7, 6), 0x1E);
  Line(5).line_state = 0;
  Line(5).last_status = "Complete";
  DrawLinePanels();
  EXPECT_EQ(Cells(6, 3, 78), Row(3, {{4, "5  On hook  Complete"}}));
}

TEST_F(StatusScreen, ConfigPanelWaitsForAKeyAndLeavesTheRowsBlue) {
  Set("DOS_SCREEN_KEYS", "F5");
  ServerSettings& s = Settings();
  s.root = "F:\\VM\\";
  s.job_directory = "F:\\VM\\FaxOut\\";
  s.version_text = "Btrieve N/DOS 1.0";
  s.FaxLines = 2;
  s.Retries = 3;
  s.Delay = 15;
  s.device_kind = kDeviceFaxination;
  s.poll_period = 5;
  s.api = true;
  s.converter_type = 9;
  CurrentLine().cas_directory = "C:\\CAS\\";
  DrawHeader();
  ShowConfigPanel();
  // The key was read: the panel was shown until then (the last refresh),
  // and its rows are blank blue now.
  const ScreenText shown = ParseDump(ReadHostFile(dir_ + "/screen.dump"));
  // Inside its double frame at columns 2 and 79.
  const auto framed = [](std::initializer_list<std::pair<int, std::string>> texts) {
    std::string inside = Row(3, texts);
    inside.resize(76, ' ');
    return " \u2551" + inside + "\u2551";
  };
  EXPECT_EQ(shown.rows[3], framed({{3, "KxPath  :F:\\VM\\"}, {30, "FaxLines :2"}, {52, "Poll Time :5"}}));
  EXPECT_EQ(shown.rows[4], framed({{3, "FaxPath :C:\\CAS\\"}, {30, "Retries  :3"}, {52, "ApiInUse  :TRUE"}}));
  EXPECT_EQ(shown.rows[5], framed({{3, "APIPath :F:\\VM\\FaxOut\\"}, {30, "Delay    :15"}, {52, "Hard Copy :FALSE"}}));
  EXPECT_EQ(shown.rows[6], framed({{3, "Btrieve N/DOS 1.0"}, {30, "FaxDevice:Faxination"}, {52, "Converter ::9"}}));
  const ScreenText now = CurrentScreen();
  for (int row = 1; row <= 8; ++row) EXPECT_EQ(now.rows[row], "") << row;
  EXPECT_EQ(Attr(40, 5), 0x1F);
  EXPECT_FALSE(screen::KeyPressed());  // both halves of the extended key were read

  // A long text is cut a blank before the next column: the usual root's job
  // directory would otherwise run into "Delay", a CAS directory into
  // "Retries".
  Set("DOS_SCREEN_KEYS", "F5");
  screen::Shutdown();  // the next use starts afresh with the new key script
  s.root = "F:\\VELMIRA\\";
  s.job_directory = "F:\\VELMIRA\\FaxOut\\";
  CurrentLine().cas_directory = "F:\\VELMIRA\\CAS\\LINE1\\INCOMING\\";
  DrawHeader();
  ShowConfigPanel();
  const ScreenText again = ParseDump(ReadHostFile(dir_ + "/screen.dump"));
  EXPECT_EQ(again.rows[5], framed({{3, "APIPath :F:\\VELMIRA\\FaxOut"}, {30, "Delay    :15"}, {52, "Hard Copy :FALSE"}}));
  EXPECT_EQ(again.rows[4], framed({{3, "FaxPath :F:\\VELMIRA\\CAS\\LI"}, {30, "Retries  :3"},
                                   {52, "ApiInUse  :TRUE"}}));
}

}  // namespace
}  // namespace server::test
