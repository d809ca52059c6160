/*
 * Runs the graphics library on a headless screen and checks it from outside: by the dots in the
 * emulated adapter, by the dumped frame files and by the keys a script feeds in. The fixture
 * steers all this through environment variables, which are set before InitGraph, and gives each
 * test a fresh directory for its dumps. A test that changes the adapter or the dump format sets
 * the variable and then starts graphics.
 */
#include "platform/graph/graph.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/graph/font8x8.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/video.h"

namespace graph {
namespace {

class GraphTest : public ::testing::Test {
 protected:
  // mkdtemp writes the final name into the array, so a string literal would not do. The
  // environment belongs to the whole process, so settings left by an earlier test or the shell are
  // cleared.
  void SetUp() override {
    char pattern[] = "/tmp/graph_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    setenv("GRAPH_SCREEN", "headless", 1);
    setenv("GRAPH_DUMP", (dir_ + "/frame.pbm").c_str(), 1);
    unsetenv("GRAPH_ADAPTER");
    unsetenv("DOS_SCREEN_KEYS");
    unsetenv("DOS_SCREEN_FIFO");
    unsetenv("DOS_SCREEN_DUMP");
    RegisterBGIdriver(EgaVgaDriver);
  }
  // Graphics is closed before the directory goes, because closing can still write a last frame
  // into it.
  void TearDown() override {
    CloseGraph();
    screen::Shutdown();
    std::filesystem::remove_all(dir_);
  }

  // Reading the result also resets it, so a later GraphResult in a test no longer sees an error
  // from this start.
  int Start(int driver = Detect, int mode = 0) {
    InitGraph(driver, mode, "");
    return GraphResult();
  }

  // Binary, as dumps hold arbitrary bytes. A missing file reads as an empty string.
  static std::string Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

  std::string dir_;
};

TEST_F(GraphTest, DetectionFindsTheAdapterAndItsBestMode) {
  ASSERT_EQ(Start(), grOk);
  EXPECT_EQ(GetMaxX(), 639);
  EXPECT_EQ(GetMaxY(), 479);
  CloseGraph();
  setenv("GRAPH_ADAPTER", "ega", 1);
  ASSERT_EQ(Start(), grOk);
  EXPECT_EQ(GetMaxY(), 349);
  CloseGraph();
  unsetenv("GRAPH_ADAPTER");
  ASSERT_EQ(Start(EGA, EGAHi), grOk);
  EXPECT_EQ(GetMaxY(), 349);
  CloseGraph();
  EXPECT_EQ(Start(VGA, 7), grInvalidMode);
  EXPECT_EQ(GraphResult(), grOk);  // reading the result resets it
}

TEST_F(GraphTest, InitGraphFailsWithTheLayersMessageWhenNoBackendStarts) {
  setenv("GRAPH_SCREEN", "none", 1);
  EXPECT_EQ(Start(), grNotDetected);
  EXPECT_FALSE(GraphActive());
  setenv("GRAPH_SCREEN", "window", 1);
  const char* display = std::getenv("DISPLAY");
  // A copy, because the pointer from getenv may not survive unsetenv.
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  EXPECT_EQ(Start(), grNotDetected);
  if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
  EXPECT_EQ(GraphErrorMsg(grNotDetected), "Graphics hardware not detected");
  EXPECT_EQ(RegisterBGIdriver("not a driver"), grInvalidDriver);
}

TEST_F(GraphTest, DrawingStaysInsideAClippingViewport) {
  ASSERT_EQ(Start(), grOk);
  SetViewPort(100, 100, 199, 149, true);
  SetBkColor(2);
  ClearViewPort();
  Rectangle(-10, 20, 500, 35);  // the right edge lies outside
  // A covers x = 187 to 194; B would need 195 to 202, so the whole letter is left out and 195 to
  // 199 stay background.
  OutTextXY(87, 0, "AB");       // B does not fit
  const Vga& vga = Adapter();
  EXPECT_EQ(vga.Pixel(99, 120), 0);
  EXPECT_EQ(vga.Pixel(100, 100), 2);
  EXPECT_EQ(vga.Pixel(100, 120), 15);
  EXPECT_EQ(vga.Pixel(199, 120), 15);
  EXPECT_EQ(vga.Pixel(200, 120), 0);
  EXPECT_EQ(vga.Pixel(150, 127), 2);  // no right edge inside
  for (int x = 195; x < 200; ++x) EXPECT_EQ(vga.Pixel(x, 101), 2) << x;
  const uint8_t* a = Glyph8x8('A');
  for (int row = 0; row < 8; ++row) {
    for (int col = 0; col < 8; ++col) {
      // Bit 0 of a font row is its leftmost dot, the opposite of video memory.
      EXPECT_EQ(vga.Pixel(187 + col, 100 + row), (a[row] >> col & 1) ? 15 : 2) << row << "," << col;
    }
  }
  SetViewPort(0, 0, 639, 479, false);
  OutTextXY(636, 0, "A");  // no clipping: the part on the screen is drawn
  EXPECT_EQ(vga.Pixel(636 + 2, 1), 15);
}

TEST_F(GraphTest, GetImageAndPutImageRestoreTheArea) {
  ASSERT_EQ(Start(), grOk);
  for (int i = 0; i < 200; ++i) PokeVideo(static_cast<uint16_t>(i * 37), static_cast<uint8_t>(i * 13));
  SetViewPort(50, 50, 400, 200, true);
  const unsigned size = ImageSize(0, 0, 350, 150);
  ASSERT_GT(size, 0u);
  std::vector<uint8_t> block(size);
  std::vector<uint8_t> frame(640 * 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) frame[y * 640 + x] = Adapter().Pixel(x, y);
  GetImage(0, 0, 350, 150, block.data());
  ClearViewPort();
  OutTextXY(10, 10, "Help");
  PutImage(0, 0, block.data(), COPY_PUT);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_EQ(Adapter().Pixel(x, y), frame[y * 640 + x]) << x << "," << y;
  // The full screen needs 640 x 480 / 8 x 4 = 153600 bytes.
  EXPECT_EQ(ImageSize(0, 0, 639, 479), 0u);  // above 64 KiB
  EXPECT_EQ(GraphResult(), grError);
}

TEST_F(GraphTest, FrameIsDumpedAtRefreshesThatChangeItAndKeysComeFromTheScript) {
  setenv("DOS_SCREEN_KEYS", "F1 Ctrl+PgDn x", 1);
  ASSERT_EQ(Start(), grOk);
  const std::string dump = dir_ + "/frame.pbm";
  PokeVideo(0, 0x0F);
  // A key without a character arrives as 0 and then its scan code: 3Bh for F1, 76h for Ctrl+PgDn.
  EXPECT_EQ(screen::ReadKey(), 0);  // a refresh point
  EXPECT_EQ(screen::ReadKey(), 0x3B);
  const std::string first = Read(dump);
  const std::string header = "P4\n640 480\n";
  ASSERT_EQ(first.size(), header.size() + 80 * 480);
  EXPECT_EQ(first.substr(0, header.size()), header);
  // The byte 0Fh makes four black and then four white dots, hence F0h.
  EXPECT_EQ(static_cast<uint8_t>(first[header.size()]), 0xF0);  // white dots are 0 in PBM
  // With the old file gone, its presence afterwards would prove a new dump.
  std::filesystem::remove(dump);
  EXPECT_TRUE(screen::KeyPressed());  // nothing changed: no new dump
  EXPECT_FALSE(std::filesystem::exists(dump));
  EXPECT_EQ(screen::ReadKey(), 0);
  EXPECT_EQ(screen::ReadKey(), 0x76);
  EXPECT_EQ(screen::ReadKey(), 'x');
  PokeVideo(1, 0xFF);
  CloseGraph();  // the end of graphics dumps the last frame
  const std::string last = Read(dump);
  ASSERT_EQ(last.size(), first.size());
  EXPECT_EQ(static_cast<uint8_t>(last[header.size() + 1]), 0x00);
}

TEST_F(GraphTest, PngDumpIsReadByImageMagick) {
  setenv("GRAPH_DUMP", (dir_ + "/frame.png").c_str(), 1);
  ASSERT_EQ(Start(), grOk);
  SetColor(4);
  Line(0, 0, 639, 0);
  CloseGraph();
  // Cuts out the dot at (5, 0), on the line drawn in colour 4, and has it listed as text. The test
  // needs the convert program on the path.
  const std::string command = "convert " + dir_ + "/frame.png -crop 1x1+5+0 txt:- > " + dir_ + "/pixel.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_NE(Read(dir_ + "/pixel.txt").find("#AA0000"), std::string::npos) << Read(dir_ + "/pixel.txt");
}

}  // namespace
}  // namespace graph
