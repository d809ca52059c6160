#include "dostools/pagepeek/pagepeek.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "platform/graph/graph.h"
#include "platform/screen/video.h"

#include "dostools/pagepeek/tests/viewer_fixture.h"

namespace pagepeek {
namespace {

TEST(MoveViewTest, PositionsOfTheWindowOverAFaxPage) {
  const PageGeometry page{0, 0, 1727, 1143, 216};
  struct Case {
    std::vector<uint8_t> commands;
    std::vector<int32_t> x0;  // after each command
  };
  // Home, then Right: 0, 40, 80, 120, 137, and 137 stays.
  View view;
  std::vector<int32_t> seen;
  for (int i = 0; i < 5; ++i) {
    MoveView(kRight, page, view);
    seen.push_back(view.x0);
    EXPECT_EQ(view.x1, view.x0 + kViewWidth);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{40, 80, 120, 137, 137}));
  for (const uint8_t command : {kEnd, kCtrlEnd}) {
    View v;
    MoveView(command, page, v);
    EXPECT_EQ(v.x0, 137);
  }
  // Left back: 97, 57, 17, then nothing; Ctrl+Home to the line's start.
  seen.clear();
  for (int i = 0; i < 4; ++i) {
    MoveView(kLeft, page, view);
    seen.push_back(view.x0);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{97, 57, 17, 17}));
  // Down from the top: 120, 240, ... and the step past ymax ends at 743/1143.
  view = View{};
  seen.clear();
  for (int i = 0; i < 8; ++i) {
    MoveView(kDown, page, view);
    seen.push_back(view.y0);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{120, 240, 360, 480, 600, 720, 743, 743}));
  EXPECT_EQ(view.y1, 1143);
  MoveView(kUp, page, view);
  EXPECT_EQ(view, (View{0, 623, 640, 1023}));
  MoveView(kCtrlEnd, page, view);
  EXPECT_EQ(view, (View{137, 623, 777, 1023}));
  MoveView(kCtrlHome, page, view);
  EXPECT_EQ(view, (View{0, 623, 640, 1023}));
  view.y0 = 100;
  view.y1 = 500;
  MoveView(kUp, page, view);
  EXPECT_EQ(view, (View{0, 0, 640, 400}));
  MoveView(kEnd, page, view);
  MoveView(kHome, page, view);
  EXPECT_EQ(view, View{});
}

TEST(MoveViewTest, ShortAndNarrowPagesKeepTheWindowOnThePage) {
  const PageGeometry short_page{0, 0, 1727, 299, 216};
  View view;
  MoveView(kEnd, short_page, view);
  EXPECT_EQ(view, (View{137, 0, 777, 299}));
  MoveView(kDown, short_page, view);
  EXPECT_EQ(view.y0, 0);
  const PageGeometry narrow{0, 0, 399, 2199, 50};
  view = View{};
  MoveView(kRight, narrow, view);
  EXPECT_EQ(view.x0, 0);
}

TEST(TemporaryNameTest, DayHourMinuteSecondThenHundredths) {
  dos::DateTime moment;
  moment.day = 7;
  moment.hour = 9;
  moment.minute = 5;
  moment.second = 30;
  moment.hundredths = 4;
  EXPECT_EQ(TemporaryName(moment), "07090530.T04");
}

class PagePeekTest : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    DrawPages();
    pages_ = OneBitPcx("a.pbm b.pbm");
    ASSERT_EQ(pages_.size(), 2u);
    Write(Path("a1.pcx"), pages_[0]);
    Write(Path("b1.pcx"), pages_[1]);
    // How an independent reader sees the pages: set bits are white there, as
    // on the viewer's screen.
    ASSERT_EQ(Shell("pcxtoppm a1.pcx | convert - seen_a.pbm && pcxtoppm b1.pcx | convert - seen_b.pbm"), 0);
    Write(Path("fax.dcx"), MakeDcx(pages_));
  }

  int Peek(const std::string& keys, const std::string& file = "fax.dcx") {
    return View("pagepeek", file, keys);
  }

  std::vector<std::string> pages_;
};

TEST_F(PagePeekTest, HomeOnPageTwoOfAnImageMagickDcxShowsItsTopLeftCorner) {
  ASSERT_EQ(Shell("convert -size 1728x2200 xc:white b.pbm -monochrome magick.dcx"), 0);
  ASSERT_EQ(Peek("Ctrl+PgDn Home Esc Esc", "magick.dcx"), 0);
  // ImageMagick writes a one-bit page's black dots as set bits, which the
  // viewer (like netpbm's reader, which follows the palette) shows white: the
  // frame is the negative of what convert reads.
  ASSERT_EQ(Shell("convert 'magick.dcx[1]' -negate magick_b.pbm"), 0);
  EXPECT_EQ(Differ("magick_b.pbm", 632, 400, 0, 0), 0);
  EXPECT_EQ(Differ("seen_b.pbm", 632, 400, 0, 0), 0);
  // The 80th byte of each line is never written.
  ASSERT_EQ(Shell("convert -size 8x400 xc:black black.pbm"), 0);
  EXPECT_EQ(Differ("black.pbm", 8, 400, 0, 0, 632, 0), 0);
  EXPECT_EQ(Read(Path("out.txt")), "");
}

TEST_F(PagePeekTest, KeysMoveTheWindowOverThePage) {
  struct Case {
    const char* keys;
    const char* image;
    int x, y;  // the page's dot shown at the window's top left
  };
  const Case cases[] = {
      {"Right Right Right Right", "seen_a.pbm", 1096, 0},
      {"Right Right Right Right Right Left", "seen_a.pbm", 776, 0},
      {"End", "seen_a.pbm", 1096, 1799},
      {"End Ctrl+Home", "seen_a.pbm", 0, 1799},
      {"Down Down Up Ctrl+End", "seen_a.pbm", 1096, 120},
      {"Ctrl+PgDn Down Down Down Down Down Down Down", "seen_b.pbm", 0, 743},
      {"Ctrl+PgDn Ctrl+PgDn Right", "seen_b.pbm", 320, 0},  // no page after the last
      {"Right Ctrl+PgUp", "seen_a.pbm", 0, 0},              // page 1 again, from the top
      {"Ctrl+PgDn Right Ctrl+PgUp", "seen_a.pbm", 0, 0},
      {"F1 Right", "seen_a.pbm", 320, 0},                   // the help goes, the window moves
      {"Esc Right PgUp PgDn F5 x", "seen_a.pbm", 0, 0},     // a key after a single Esc is lost
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ASSERT_EQ(Peek(std::string(c.keys) + " Esc Esc"), 0) << Read(Path("err.txt"));
    EXPECT_EQ(Differ(c.image, 632, 400, c.x, c.y), 0);
  }
}

// A PBM frame's dots.
class Frame {
 public:
  explicit Frame(std::string pbm, int lines = 480) : pbm_(std::move(pbm)), lines_(lines) {}
  bool Valid() const { return pbm_.size() == HeaderSize() + 80u * lines_; }
  bool Black(int x, int y) const {
    return (static_cast<uint8_t>(pbm_[HeaderSize() + y * 80 + x / 8]) >> (7 - x % 8) & 1) != 0;
  }
 private:
  size_t HeaderSize() const { return ("P4\n640 " + std::to_string(lines_) + "\n").size(); }
  std::string pbm_;
  int lines_;
};

struct Text {
  int x, y;
  std::string text;
};

// The texts drawn alone by the graphics layer at their places on the screen,
// white on black, as a frame.
Frame DrawTexts(const std::string& path, const std::vector<Text>& texts, bool ega = false) {
  setenv("GRAPH_SCREEN", "headless", 1);
  setenv("GRAPH_DUMP", path.c_str(), 1);
  if (ega) setenv("GRAPH_ADAPTER", "ega", 1);
  graph::RegisterBGIdriver(graph::EgaVgaDriver);
  int driver = graph::Detect, mode = 0;
  graph::InitGraph(driver, mode, "");
  EXPECT_EQ(graph::GraphResult(), graph::grOk);
  for (const Text& t : texts) graph::OutTextXY(t.x, t.y, t.text);
  graph::CloseGraph();
  screen::Shutdown();
  unsetenv("GRAPH_ADAPTER");
  return Frame(ViewerTest::Read(path), ega ? 350 : 480);
}

// The names of the viewer's temporary files in a directory.
std::vector<std::string> TemporaryFiles(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string file = entry.path().filename().string();
    if (std::regex_match(file, std::regex(R"(\d{8}\.T\d\d)"))) names.push_back(file);
  }
  return names;
}

// Dots of the texts' cells where the frames differ.
int TextsDiffer(const Frame& got, const Frame& want, const std::vector<Text>& texts) {
  int differ = 0;
  for (const Text& t : texts) {
    for (int y = t.y; y < t.y + 8; ++y) {
      for (int x = t.x; x < t.x + 8 * static_cast<int>(t.text.size()); ++x) {
        differ += got.Black(x, y) != want.Black(x, y);
      }
    }
  }
  return differ;
}

TEST_F(PagePeekTest, PanelAndHelpTextsAreWhereTheyBelong) {
  ASSERT_EQ(Peek("Ctrl+PgDn F1"), 3);  // the help waits for a key that never comes
  const Frame frame(Read(Path("frame.pbm")));
  ASSERT_TRUE(frame.Valid());
  // The panel's frame: lines 400 and 479, columns 0 and 639.
  for (int x = 0; x < 640; x += 7) {
    EXPECT_FALSE(frame.Black(x, 400)) << x;
    EXPECT_FALSE(frame.Black(x, 479)) << x;
  }
  EXPECT_FALSE(frame.Black(0, 440));
  EXPECT_FALSE(frame.Black(639, 440));
  EXPECT_TRUE(frame.Black(1, 440));
  // The help box's frame at (51, 51) to (399, 239): tall enough for all
  // ten lines.
  for (int x = 51; x <= 399; x += 5) {
    EXPECT_FALSE(frame.Black(x, 51)) << x;
    EXPECT_FALSE(frame.Black(x, 239)) << x;
  }
  const std::vector<Text> texts = {
      {319, 410, "Information"},       {319, 425, "Page #2"},   {319, 440, "Scanline #1143"},
      {319, 455, "Press F1 for help"}, {10, 440, kProductLine}, {10, 460, kNoticeLine},
      {160, 60, "Help Information"},   {60, 80, "<CTRL>+<PGDN>    --> for next page"},
      {60, 185, "<LEFT ARROW>     --> a bit to left"}, {60, 200, "<UP ARROW>       --> a bit up"},
      {60, 215, "<DOWN ARROW>     --> a bit down"},
  };
  const Frame want = DrawTexts(Path("texts.pbm"), texts);
  ASSERT_TRUE(want.Valid());
  EXPECT_EQ(TextsDiffer(frame, want, texts), 0);
  // Ended by the key source running dry: the temporary file went all the same.
  EXPECT_TRUE(TemporaryFiles(dir_).empty());
}

TEST_F(PagePeekTest, OnAnEgaScreenThePanelKeepsItsPageNumberInSight) {
  ASSERT_EQ(View("pagepeek", "fax.dcx", "Ctrl+PgDn Esc Esc", "GRAPH_ADAPTER=ega"), 0);
  const Frame frame(Read(Path("frame.pbm")), 350);
  ASSERT_TRUE(frame.Valid());
  const std::vector<Text> texts = {{319, 280, "Information"}, {319, 295, "Page #2"}, {319, 310, "Scanline #1143"}};
  const Frame want = DrawTexts(Path("texts.pbm"), texts, true);
  ASSERT_TRUE(want.Valid());
  EXPECT_EQ(TextsDiffer(frame, want, texts), 0);
}

TEST_F(PagePeekTest, EndingsAndFailures) {
  // No argument: at once, nothing drawn.
  EXPECT_EQ(View("pagepeek", "", "Esc Esc"), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("frame.pbm")));
  // Graphics that cannot start.
  EXPECT_EQ(Shell("env GRAPH_SCREEN=none " VELMIRA_BIN "/pagepeek fax.dcx > out.txt"), 1);
  EXPECT_EQ(Read(Path("out.txt")), "Graphics hardware not detected\n");
  // A file that is no DCX: no panel, nothing drawn.
  Write(Path("note.txt"), std::string(5000, 'x'));
  EXPECT_EQ(Peek("Right Ctrl+PgDn Esc Esc", "note.txt"), 0);
  const std::string frame = Read(Path("frame.pbm"));
  ASSERT_EQ(frame.size(), 11u + 80 * 480);
  EXPECT_EQ(frame.substr(11), std::string(80 * 480, '\xFF'));
  // A missing file: the same, and keys still work.
  EXPECT_EQ(Peek("Down Esc Esc", "missing.dcx"), 0);
  EXPECT_EQ(Read(Path("frame.pbm")).substr(11), std::string(80 * 480, '\xFF'));
  // The temporary file is gone after Esc, and no file is left but ours.
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    EXPECT_FALSE(std::regex_match(entry.path().filename().string(), std::regex(R"(\d{8}\.T\d\d)")))
        << entry.path();
  }
}

TEST_F(PagePeekTest, DamagedFilesEndCleanly) {
  struct Case {
    const char* name;
    std::string bytes;
    int exit_code;
    const char* out;
  };
  const std::string dcx = MakeDcx(pages_);
  std::string past_end = dcx, far_off = dcx, tiny_header = dcx;
  past_end[8] = past_end[9] = past_end[10] = 0x7F;  // page 2 beyond the file's end
  far_off[11] = static_cast<char>(0x90);            // page 2 at 2.4 GB: a seek the run time refuses
  tiny_header[4100 + 8] = 3;                        // xmax 3: rows of no byte at all
  tiny_header[4100 + 9] = 0;
  const Case cases[] = {
      {"cut inside page 1", dcx.substr(0, 4100 + 128 + 5001), 0, ""},
      {"cut inside the table", dcx.substr(0, 100), 0, ""},
      {"page 2 past the end", past_end, 0, ""},
      {"page 2 far off", far_off, 100, "Runtime error 100\n"},
      {"rows of no byte", tiny_header, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(Path("bad.dcx"), c.bytes);
    EXPECT_EQ(Peek("End Right Ctrl+PgDn End Down Right Ctrl+PgUp Esc Esc", "bad.dcx"), c.exit_code);
    EXPECT_EQ(Read(Path("out.txt")), c.out);
    EXPECT_EQ(Read(Path("err.txt")), "");
    EXPECT_TRUE(TemporaryFiles(dir_).empty()) << "the run time's error exit too removes it";
  }
}

TEST_F(PagePeekTest, TheTemporaryFileHoldsTheDecodedRows) {
  // Keys from a FIFO: the viewer waits in the help screen while the file is
  // read, then ends with Esc.
  ASSERT_EQ(Shell("mkfifo keys"), 0);
  ASSERT_EQ(Shell("(env GRAPH_SCREEN=headless GRAPH_DUMP=frame.pbm DOS_SCREEN_FIFO=keys " VELMIRA_BIN
                  "/pagepeek fax.dcx > out.txt 2> err.txt; echo $? > code.txt) &"),
            0);
  std::ofstream(Path("keys")) << "Ctrl+PgDn F1\n";
  // The page's rows as netpbm reads page 2 (a PBM with black as set bits,
  // so negated), then whatever else the last chunk held; page 1's rows are
  // in the file first, until page 2 is decoded.
  ASSERT_EQ(Shell("convert seen_b.pbm -negate rows.pbm"), 0);
  const std::string pbm = Read(Path("rows.pbm"));
  const std::string want = pbm.substr(pbm.size() - 216 * 1144);
  std::string rows;
  for (int i = 0; i < 1000 && rows.substr(0, want.size()) != want; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::vector<std::string> names = TemporaryFiles(dir_);
    if (names.size() == 1) rows = Read(Path(names[0]));
  }
  EXPECT_TRUE(rows.substr(0, want.size()) == want) << "the temporary file does not hold page 2's rows";
  std::ofstream(Path("keys")) << "Esc Esc\n";
  for (int i = 0; i < 1000 && Read(Path("code.txt")).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Read(Path("code.txt")), "0\n");
  EXPECT_TRUE(TemporaryFiles(dir_).empty());
}

TEST_F(PagePeekTest, PageTableEdges) {
  // Page 1 at offset 0 is read right after the table.
  Write(Path("zero.dcx"), MakeDcx(pages_, {1, 0}));
  ASSERT_EQ(Peek("Esc Esc", "zero.dcx"), 0);
  EXPECT_EQ(Differ("seen_a.pbm", 632, 400, 0, 0), 0);
  ASSERT_EQ(Peek("Ctrl+PgDn Esc Esc", "zero.dcx"), 0);
  EXPECT_EQ(Differ("seen_b.pbm", 632, 400, 0, 0), 0);
  // Page 2's Ctrl+Page Up to a page 1 of offset 0 stays on page 2, decoded
  // again from the top.
  ASSERT_EQ(Peek("Ctrl+PgDn Right Ctrl+PgUp Esc Esc", "zero.dcx"), 0);
  EXPECT_EQ(Differ("seen_b.pbm", 632, 400, 0, 0), 0);
}

TEST_F(PagePeekTest, CtrlPageDownStopsAtTheTablesLastEntry) {
  // Every one of the 1,024 entries names the same small page.
  ASSERT_EQ(Shell("convert -size 1728x40 xc:white -fill black -draw 'rectangle 0,0 99,9' small.pbm"), 0);
  const std::vector<std::string> small = OneBitPcx("small.pbm");
  ASSERT_EQ(small.size(), 1u);
  std::string dcx = MakeDcx(small);
  for (int n = 1; n < 1024; ++n) {
    for (int i = 0; i < 4; ++i) dcx[4 + 4 * n + i] = dcx[4 + i];
  }
  Write(Path("full.dcx"), dcx);
  std::string keys;
  for (int n = 0; n < 1030; ++n) keys += "Ctrl+PgDn ";
  ASSERT_EQ(Peek(keys + "F1", "full.dcx"), 3);
  const Frame frame(Read(Path("frame.pbm")));
  const std::vector<Text> texts = {{319, 425, "Page #1024"}};
  EXPECT_EQ(TextsDiffer(frame, DrawTexts(Path("texts.pbm"), texts), texts), 0);
}

TEST_F(PagePeekTest, ShortPagesAndOddHeadersStayInsideThePageAndTheScreen) {
  ASSERT_EQ(Shell("convert -size 1728x300 xc:white -fill black -draw 'rectangle 1200,0 1727,299' "
                  "-draw 'rectangle 0,250 400,299' short.pbm"), 0);
  std::vector<std::string> short_page = OneBitPcx("short.pbm");
  ASSERT_EQ(short_page.size(), 1u);
  Write(Path("s.pcx"), short_page[0]);
  ASSERT_EQ(Shell("pcxtoppm s.pcx | convert - seen_s.pbm"), 0);
  Write(Path("short.dcx"), MakeDcx(short_page));
  // End puts the window's top on the first row, not before it.
  ASSERT_EQ(Peek("End Esc Esc", "short.dcx"), 0);
  EXPECT_EQ(Differ("seen_s.pbm", 632, 299, 1096, 0), 0);
  // Below the rows read, nothing of the page is copied: the lines under the
  // wait box are still black.
  ASSERT_EQ(Shell("convert -size 640x98 xc:black black.pbm"), 0);
  EXPECT_EQ(Differ("black.pbm", 640, 98, 0, 0, 0, 301), 0);

  // A header whose xmin and ymin are far off: the page still shows from the
  // window's first column, and nothing is written past the view.
  std::string odd = short_page[0];
  odd[4] = static_cast<char>(0x40);  // xmin 0x0640
  odd[5] = 0x06;
  odd[6] = static_cast<char>(0xFF);  // ymin 0xFFFF: no line is on the screen
  odd[7] = static_cast<char>(0xFF);
  Write(Path("odd.dcx"), MakeDcx({odd}));
  ASSERT_EQ(Peek("End Down Right Esc Esc", "odd.dcx"), 0);
  ASSERT_EQ(Shell("convert -size 640x400 xc:black black400.pbm"), 0);
  EXPECT_EQ(Differ("black400.pbm", 640, 199, 0, 0), 0);
  odd[6] = 10;  // ymin 10
  odd[7] = 0;
  Write(Path("odd.dcx"), MakeDcx({odd}));
  ASSERT_EQ(Peek("Esc Esc", "odd.dcx"), 0);
  EXPECT_EQ(Differ("seen_s.pbm", 632, 290, 0, 0, 0, 10), 0);
}

}  // namespace
}  // namespace pagepeek
