// The converters: the PCL interpreter's raster modes, resolutions, text and
// pages; the TIFF pages read back by libtiff's and ImageMagick's tools; the
// programs' command lines.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/converters/converters.h"
#include "platform/converters/pcl.h"
#include "platform/dos/drives.h"
#include "platform/faxnet/font.h"
#include "platform/faxnet/pcx.h"

namespace {

std::string Esc(const std::string& rest) { return "\x1b" + rest; }

// The raster rows of a small picture: a diagonal, a box edge and a gap.
std::vector<std::vector<uint8_t>> Picture() {
  std::vector<std::vector<uint8_t>> rows(12, std::vector<uint8_t>(6, 0));
  for (int y = 0; y < 12; ++y) {
    rows[y][y / 2] |= static_cast<uint8_t>(0x80 >> (y % 8));
    rows[y][5] = y % 3 == 0 ? 0xFF : 0x81;
    if (y == 6) std::fill(rows[y].begin(), rows[y].end(), 0xAA);
  }
  rows[4].assign(6, 0);
  return rows;
}

std::string Row(int mode, const std::vector<uint8_t>& row, const std::vector<uint8_t>& seed) {
  std::string data;
  switch (mode) {
    case 0: data.assign(row.begin(), row.end()); break;
    case 1:  // pairs of (count - 1, byte)
      for (size_t i = 0; i < row.size();) {
        size_t n = 1;
        while (i + n < row.size() && row[i + n] == row[i] && n < 256) ++n;
        data += static_cast<char>(n - 1);
        data += static_cast<char>(row[i]);
        i += n;
      }
      break;
    case 2:  // PackBits: literal runs only, and one repeat for a row of one byte
      if (std::all_of(row.begin(), row.end(), [&](uint8_t b) { return b == row[0]; })) {
        data += static_cast<char>(1 - static_cast<int>(row.size()));
        data += static_cast<char>(row[0]);
      } else {
        data += static_cast<char>(row.size() - 1);
        data.append(row.begin(), row.end());
      }
      break;
    case 3:  // delta row: each changed byte replaced on its own
      for (size_t i = 0, last = 0; i < row.size(); ++i) {
        if (row[i] == seed[i]) continue;
        const size_t offset = i - last;
        if (offset < 31) {
          data += static_cast<char>(offset);
        } else {
          data += static_cast<char>(31);
          size_t rest = offset - 31;
          while (rest >= 255) {
            data += static_cast<char>(255);
            rest -= 255;
          }
          data += static_cast<char>(rest);
        }
        data += static_cast<char>(row[i]);
        last = i + 1;
      }
      break;
  }
  return Esc("*b" + std::to_string(data.size()) + "W") + data;
}

std::string RasterJob(int mode, int resolution) {
  std::string job = Esc("E") + Esc("*t" + std::to_string(resolution) + "R") + Esc("*p300x600Y") + Esc("*r1A") +
                    Esc("*b" + std::to_string(mode) + "M");
  std::vector<uint8_t> seed(6, 0);
  for (const auto& row : Picture()) {
    job += Row(mode, row, seed);
    seed = row;
  }
  return job + Esc("*rB") + "\f";
}

TEST(Pcl, EveryCompressionModeGivesTheSamePicture) {
  // At 100 dpi each raster dot is a 2 x 2 block of fax dots, from the
  // cursor (300, 600) in PCL dots = (50 + 200, 400) in fax dots.
  for (int mode = 0; mode <= 3; ++mode) {
    const std::vector<faxnet::Bitmap> pages = converters::InterpretPcl(RasterJob(mode, 100));
    ASSERT_EQ(pages.size(), 1u) << mode;
    const faxnet::Bitmap& page = pages[0];
    EXPECT_EQ(page.width, 1728);
    EXPECT_EQ(page.height, 2200);
    const auto picture = Picture();
    long black = 0;
    for (int y = 0; y < page.height; ++y)
      for (int x = 0; x < page.width; ++x) black += page.Get(x, y);
    long expected = 0;
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 48; ++x) {
        const bool dot = (picture[y][x / 8] >> (7 - x % 8) & 1) != 0;
        expected += dot ? 4 : 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx)
            ASSERT_EQ(page.Get(250 + 2 * x + dx, 400 + 2 * y + dy), dot) << "mode " << mode << " " << x << "," << y;
      }
    }
    EXPECT_EQ(black, expected) << "nothing outside the picture, mode " << mode;
  }
}

TEST(Pcl, TextAtTheCursorPageSizesAndLandscape) {
  // "A" at column 10 of row 2 (0-based, 10 cpi, 6 lpi below the top margin).
  const std::string job = Esc("E") + Esc("&l26A") + Esc("&a10c2R") + "A" + "\f";
  const std::vector<faxnet::Bitmap> pages = converters::InterpretPcl(job);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].height, 2339);  // A4
  faxnet::Bitmap expected(1728, 2339);
  // Column 10 is 300 PCL dots, row 2 the baseline 150 + 37 + 100 dots.
  faxnet::DrawChar(expected, 50 + 300 * 2 / 3, (150 + 37 + 100) * 2 / 3 - 24, 'A');
  EXPECT_EQ(pages[0].bits, expected.bits);

  const std::vector<faxnet::Bitmap> landscape =
      converters::InterpretPcl(Esc("E") + Esc("&l1O") + "Wide page" + Esc("E"));
  ASSERT_EQ(landscape.size(), 1u);
  EXPECT_EQ(landscape[0].width, 1728);
  EXPECT_EQ(landscape[0].height, 2200);

  // Pages end at form feeds, resets and the end; empty ones are not made.
  EXPECT_EQ(converters::InterpretPcl(Esc("E") + "one\fTwo\f\f" + Esc("E") + Esc("E") + "three").size(), 3u);
  EXPECT_TRUE(converters::InterpretPcl(Esc("E") + "\f" + Esc("E")).empty());
  // A line past the bottom goes on on a new page.
  EXPECT_EQ(converters::InterpretPcl(std::string(70, 'x') + std::string(70, '\n') + "y").size(), 2u);
}

TEST(Pcl, BadInputNeverCrashes) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string job;
    const int n = static_cast<int>(random() % 400);
    for (int i = 0; i < n; ++i) {
      const uint32_t r = random();
      // Mostly escape sequences of the subset with wild numbers.
      if (r % 5 == 0) job += Esc(std::string("*b") + std::to_string(r % 70000) + (r & 1 ? "W" : "M"));
      else if (r % 5 == 1) job += Esc("*r" + std::to_string(static_cast<int>(r % 7) - 3) + "A");
      else if (r % 5 == 2) job += Esc("&a-" + std::to_string(r % 100000) + "V");
      else job += static_cast<char>(r & 0xFF);
    }
    const auto pages = converters::InterpretPcl(job);
    for (const auto& page : pages) EXPECT_EQ(page.width, 1728);
  }
}

class Programs : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/converters-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    setenv("DOS_DRIVES", ("F=" + dir_).c_str(), 1);
    dos::ReloadDrives();
  }
  void TearDown() override {
    unsetenv("CONVERTERS_OUTPUT");
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  int Run(const std::string& program, const std::string& args) {
    return std::system(("cd '" + dir_ + "' && '" VELMIRA_BIN "/" + program + "' " + args + " 2>/dev/null").c_str()) >> 8;
  }
  static std::string Shell(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    for (size_t n; pipe != nullptr && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    if (pipe != nullptr) pclose(pipe);
    return out;
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  std::string dir_;
};

TEST_F(Programs, LaserFaxTiffPagesAreTheFaxProfileAndHoldTheDrawing) {
  Write("12345678.PCL", RasterJob(2, 100) + "second page");
  ASSERT_EQ(Run("laserfax", "12345678.PCL -Otif -Hf"), 0);
  for (const char* page : {"12345678.001", "12345678.002"}) {
    const std::string path = dir_ + "/" + page;
    const std::string info = Shell("tiffinfo -D '" + path + "' 2>&1");
    EXPECT_EQ(info.find("rror"), std::string::npos) << info;
    EXPECT_NE(info.find("Image Width: 1728 Image Length: 2200"), std::string::npos) << info;
    EXPECT_NE(info.find("CCITT Group 3"), std::string::npos) << info;
    EXPECT_NE(info.find("min-is-white"), std::string::npos) << info;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/12345678.003"));
  // ImageMagick decodes page 1 to the interpreter's page, dot for dot.
  const std::string pbm = Shell("convert '" + dir_ + "/12345678.001' -compress none pbm:- 2>/dev/null");
  const faxnet::Bitmap page = converters::InterpretPcl(RasterJob(2, 100))[0];
  std::istringstream in(pbm);
  std::string magic;
  int width = 0, height = 0;
  in >> magic >> width >> height;
  ASSERT_EQ(magic, "P1");
  ASSERT_EQ(width, 1728);
  long differ = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int dot = 0;
      in >> dot;
      differ += (dot != 0) != page.Get(x, y);
    }
  EXPECT_EQ(differ, 0);

  ASSERT_EQ(Run("laserfax", "12345678.PCL -Odcx"), 0);
  std::ifstream dcx(dir_ + "/12345678.DCX", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(dcx)), std::istreambuf_iterator<char>());
  std::vector<faxnet::ByteView> pages;
  ASSERT_TRUE(faxnet::SplitDcx(faxnet::ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), pages));
  EXPECT_EQ(pages.size(), 2u);
}

TEST_F(Programs, CommandLinesAndFailures) {
  const struct {
    const char* program;
    const char* args;
    int exit_code;
  } cases[] = {
      {"laserfax", "", 2},           {"laserfax", "X.PCL", 2},       {"laserfax", "X.PCL -Odcx", 1},
      {"usprint", "", 2},            {"usprint", "NONE.PS", 1},      {"faxps", "-q0 NONE.PS OUT.DCX", 1},
      {"faxps", "-q0 ONLY", 2},      {"pclcnv", "", 2},              {"usprint", "--help", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.program, c.args), c.exit_code) << c.program << " " << c.args;
  Write("EMPTY.PS", "%!PS\n");
  EXPECT_EQ(Run("usprint", "EMPTY.PS"), 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/US001.PCX"));
}

TEST_F(Programs, ThePrinterUtilityWritesItsArgumentsToThePort) {
  setenv("DOS_LPT2", (dir_ + "/lpt2.out").c_str(), 1);
  EXPECT_EQ(Run("pclcnv", "LPT2 -e"), 0);
  EXPECT_EQ(Run("pclcnv", "LPT2 -d"), 0);
  unsetenv("DOS_LPT2");
  std::ifstream in(dir_ + "/lpt2.out", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "PCLCNV LPT2 -e\r\nPCLCNV LPT2 -d\r\n");
}

// A port that is not a printer port is refused: the file of that name is
// neither made nor emptied.
TEST_F(Programs, ThePrinterUtilityRefusesAFileForItsPort) {
  Write("LETTER.TXT", "keep me");
  for (const char* args : {"LETTER.TXT -e", "NEW.TXT -d", "LPT4 -e"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(Run("pclcnv", args), 2);
  }
  std::ifstream in(dir_ + "/LETTER.TXT", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "keep me");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/NEW.TXT"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/LPT4"));
  setenv("DOS_LPT1", (dir_ + "/prn.out").c_str(), 1);
  EXPECT_EQ(Run("pclcnv", "prn: -e"), 0);
  unsetenv("DOS_LPT1");
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/prn.out"));
}

}  // namespace
