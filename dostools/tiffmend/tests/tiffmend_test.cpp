// TIFFMEND on pages made by the field's tools, checked by tiffinfo, tifftopnm
// and ImageMagick; its series of numbered page files and its exit codes.
#include <gtest/gtest.h>

#include <filesystem>

#include "dostools/tiffmend/tiffmend.h"
#include "platform/dos/drives.h"
#include "platform/ccitt/tests/fax_fixture.h"

namespace {

using fax_fixture::Page;
namespace fs = std::filesystem;

class Tiffmend : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fax_fixture::TempDir("tiffmend-test");
    setenv("DOS_DRIVES", ("F=" + dir_).c_str(), 1);
    dos::ReloadDrives();
  }
  void TearDown() override { fax_fixture::RemoveTree(dir_); }

  int Run(const std::string& in, const std::string& out, std::string* text = nullptr) {
    std::vector<std::string> args;
    if (!in.empty()) args.push_back(in);
    if (!out.empty()) args.push_back(out);
    char* buf = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buf, &size);
    const int rc = tiffmend::Main(args, f);
    fclose(f);
    if (text) *text = std::string(buf, size);
    free(buf);
    return rc;
  }

  std::string dir_;
};

// tiffinfo's view of a file: pages, width, length, compression, resolution.
struct Info {
  int pages = 0;
  std::string text;
};

Info TiffInfo(const std::string& path) {
  Info i;
  i.text = fax_fixture::Output("tiffinfo -D '" + path + "' 2>&1");
  for (size_t at = 0; (at = i.text.find("TIFF Directory", at)) != std::string::npos; ++at) ++i.pages;
  return i;
}

TEST_F(Tiffmend, CopiesEveryCodingAsGroup3OneDimensional) {
  struct Case {
    const char* coding;  // "mh": Modified Huffman through libtiff
    int width;
    bool lsb;
  } cases[] = {{"g3:1d", 1728, false}, {"g3:2d", 1728, true},      {"g3:2d:fill", 2048, false},
               {"g4", 1728, false},    {"g4", 2048, true},         {"g3:1d:fill", 2048, true},
               {"mh", 1728, false},    {"mh", 2048, true},         {"none", 1728, false},
               {"none", 2048, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.coding) + " " + std::to_string(c.width) + (c.lsb ? " lsb" : ""));
    const Page page = fax_fixture::MakePage(c.width, 150, static_cast<unsigned>(c.width + c.lsb));
    const std::string in = dir_ + "/IN.TIF";
    if (std::string(c.coding) == "mh") ASSERT_TRUE(fax_fixture::MakeMhTiff(page, in, c.lsb));
    else ASSERT_TRUE(fax_fixture::MakeTiff(page, dir_, "IN.TIF", c.coding, c.lsb, 40, 204));
    ASSERT_EQ(Run("F:\\IN.TIF", "F:\\OUT.TIF"), 0);
    const std::string out = dir_ + "/OUT.TIF";
    const Info info = TiffInfo(out);
    EXPECT_EQ(info.pages, 1);
    EXPECT_NE(info.text.find("Image Width: " + std::to_string(c.width) + " Image Length: 150"), std::string::npos)
        << info.text;
    EXPECT_NE(info.text.find("Compression Scheme: CCITT Group 3"), std::string::npos);
    EXPECT_EQ(info.text.find("2-D encoding"), std::string::npos);
    EXPECT_EQ(info.text.find("rror"), std::string::npos) << info.text;
    const std::string want_res = std::string(c.coding) == "mh" ? "Resolution: 204, 196 pixels/inch"
                                                               : "Resolution: 204, 102 pixels/inch";
    EXPECT_NE(info.text.find(want_res), std::string::npos) << info.text;
    Page got, by_magick;
    ASSERT_TRUE(fax_fixture::DecodeWithLibtiff(out, got));
    EXPECT_TRUE(got == page);
    ASSERT_TRUE(fax_fixture::DecodeWithMagick(out, 0, by_magick));
    EXPECT_TRUE(by_magick == page);
  }
}

TEST_F(Tiffmend, DamagedPagesKeepEveryLineAndTheGoodOnes) {
  for (const char* coding : {"g3:1d", "g3:2d", "g4"}) {
    for (const bool zeroed : {true, false}) {
      SCOPED_TRACE(std::string(coding) + (zeroed ? " zeroed" : " flipped"));
      const Page page = fax_fixture::MakePage(1728, 200, 21);
      ASSERT_TRUE(fax_fixture::MakeTiff(page, dir_, "IN.TIF", coding));
      // Damage bytes in the middle of the coded data (the strip follows the
      // 8-byte header when tiffcp writes it).
      std::vector<uint8_t> strip = fax_fixture::RawStrip(dir_ + "/IN.TIF");
      auto bytes = fax_fixture::Output("cat '" + dir_ + "/IN.TIF'");
      const size_t at = bytes.find(std::string(strip.begin(), strip.begin() + 64));
      ASSERT_NE(at, std::string::npos);
      for (size_t i = at + strip.size() / 2; i < at + strip.size() / 2 + 8; ++i)
        bytes[i] = zeroed ? 0 : static_cast<char>(bytes[i] ^ 0xA5);
      {
        std::ofstream f(dir_ + "/IN.TIF", std::ios::binary | std::ios::trunc);
        f << bytes;
      }
      ASSERT_EQ(Run("F:\\IN.TIF", "F:\\OUT.TIF"), 0);
      Page got;
      ASSERT_TRUE(fax_fixture::DecodeWithLibtiff(dir_ + "/OUT.TIF", got));
      ASSERT_EQ(got.height, page.height);  // every line
      ASSERT_EQ(got.width, page.width);
      auto same = [&](int y, int from) { return std::equal(got.row(y), got.row(y) + 216, page.row(from)); };
      // The lines before the damage come through as they were.
      for (int y = 0; y < 90; ++y) EXPECT_TRUE(same(y, y)) << y;
      if (std::string(coding) == "g4") continue;  // no end-of-line codes to find the place again
      // With end-of-line codes the lines after it come through too, moved by
      // the rows whose end-of-line codes the damage took or made (the page
      // keeps its line count: lines short or over at its end).
      int best = 0;
      for (int shift = -3; shift <= 3; ++shift) {
        int equal = 0;
        for (int y = 110; y < page.height - 3; ++y) equal += same(y, y + shift);
        best = std::max(best, equal);
      }
      EXPECT_GE(best, page.height - 110 - 3 - 3);
    }
  }
}

TEST_F(Tiffmend, NumberedSeries) {
  const Page page = fax_fixture::MakePage(1728, 30, 2);
  ASSERT_TRUE(fax_fixture::MakeTiff(page, dir_, "T0001001.TIF", "g4"));
  fs::copy_file(dir_ + "/T0001001.TIF", dir_ + "/T0001002.TIF");
  fs::copy_file(dir_ + "/T0001001.TIF", dir_ + "/T0001003.TIF");
  fs::create_directory(dir_ + "/FaxIn");
  EXPECT_EQ(Run("F:\\T0001001.TIF", "F:\\FaxIn\\F0001001.TIF"), 0);
  for (const char* n : {"F0001001.TIF", "F0001002.TIF", "F0001003.TIF"}) {
    Page got;
    ASSERT_TRUE(fax_fixture::DecodeWithLibtiff(dir_ + "/FaxIn/" + n, got)) << n;
    EXPECT_TRUE(got == page) << n;
  }
  EXPECT_FALSE(fs::exists(dir_ + "/FaxIn/F0001004.TIF"));
  // The names keep their dot and extension: nothing else was made.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ + "/FaxIn"), fs::directory_iterator()), 3);

  // The first input missing.
  EXPECT_EQ(Run("F:\\T0002001.TIF", "F:\\FaxIn\\F0002001.TIF"), 3);

  // One character before the dot: copied alone.
  fs::copy_file(dir_ + "/T0001001.TIF", dir_ + "/A.TIF");
  fs::copy_file(dir_ + "/T0001001.TIF", dir_ + "/B.TIF");
  EXPECT_EQ(Run("F:\\A.TIF", "F:\\C.TIF"), 0);
  EXPECT_TRUE(fs::exists(dir_ + "/C.TIF"));
  // An output name too short for a number: the input's series is not followed.
  EXPECT_EQ(Run("F:\\T0001002.TIF", "F:\\D.TIF"), 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 10);
}

// A page of the series that exists but cannot be read ends the run with the
// failure, not as the series' end: the caller keeps every page.
TEST_F(Tiffmend, AnUnreadableMiddlePageFailsTheSeries) {
  const Page page = fax_fixture::MakePage(1728, 30, 2);
  struct Case {
    std::string page_2;
    int code;
  } cases[] = {{"", 3}, {"not a tiff", 3}, {std::string("II*\0\x40\0\0\0garbage", 15), 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE("page 2: " + std::to_string(c.page_2.size()) + " bytes");
    ASSERT_TRUE(fax_fixture::MakeTiff(page, dir_, "T0001001.TIF", "g4"));
    fs::copy_file(dir_ + "/T0001001.TIF", dir_ + "/T0001003.TIF", fs::copy_options::overwrite_existing);
    std::ofstream(dir_ + "/T0001002.TIF", std::ios::binary | std::ios::trunc) << c.page_2;
    EXPECT_EQ(Run("F:\\T0001001.TIF", "F:\\A0001001.TIF"), c.code);
    EXPECT_TRUE(fs::exists(dir_ + "/A0001001.TIF"));
    EXPECT_FALSE(fs::exists(dir_ + "/A0001003.TIF"));
  }
}

TEST_F(Tiffmend, SeriesStopsAtNinetyNine) {
  const Page page = fax_fixture::MakePage(64, 4, 2);
  ASSERT_TRUE(fax_fixture::MakeTiff(page, dir_, "T0001098.TIF", "g3:1d"));
  fs::copy_file(dir_ + "/T0001098.TIF", dir_ + "/T0001099.TIF");
  EXPECT_EQ(Run("F:\\T0001098.TIF", "F:\\O0001098.TIF"), 0);
  EXPECT_TRUE(fs::exists(dir_ + "/O0001099.TIF"));
  EXPECT_FALSE(fs::exists(dir_ + "/O0001000.TIF"));
  // A hundredth page is there: the run does not report the series complete.
  fs::copy_file(dir_ + "/T0001098.TIF", dir_ + "/T0001100.TIF");
  EXPECT_EQ(Run("F:\\T0001098.TIF", "F:\\O0001098.TIF"), tiffmend::kPagesLeft);
}

TEST_F(Tiffmend, UsageAndFailures) {
  std::string text;
  EXPECT_EQ(Run("F:\\A.TIF", "", &text), 1);
  EXPECT_EQ(text,
            "Usage is TIFFMEND <input file> <output file>\n"
            "   This program will copy tiff file ignoring compression errors\n"
            "   The output file will be a TIFF-3-1d type file\n");
  // Not a TIFF file: its page cannot be opened.
  {
    std::ofstream(dir_ + "/X.TIF") << std::string("II*\0\x40\0\0\0garbage", 15);
  }
  EXPECT_EQ(Run("F:\\X.TIF", "F:\\Y.TIF"), 4);
  {
    std::ofstream(dir_ + "/Z.TIF") << "not a tiff";
  }
  EXPECT_EQ(Run("F:\\Z.TIF", "F:\\Y.TIF"), 3);
  // The output cannot be created.
  const Page page = fax_fixture::MakePage(64, 4, 2);
  ASSERT_TRUE(fax_fixture::MakeTiff(page, dir_, "G.TIF", "g4"));
  EXPECT_EQ(Run("F:\\G.TIF", "F:\\NODIR\\Y.TIF"), 5);
  // The real program, through its command line.
  EXPECT_EQ(fax_fixture::Run("DOS_DRIVES='F=" + dir_ + "' " VELMIRA_BIN "/tiffmend 'F:\\G.TIF' 'F:\\H.TIF'"), 0);
  Page got;
  ASSERT_TRUE(fax_fixture::DecodeWithLibtiff(dir_ + "/H.TIF", got));
  EXPECT_TRUE(got == page);
}

}  // namespace
