// Text pages, the font, and the PCX/DCX writer checked by the field's tools.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/faxnet/font.h"
#include "platform/faxnet/pcx.h"
#include "platform/faxnet/tests/tool_helpers.h"
#include "platform/faxnet/text_pages.h"

namespace {

using namespace faxnet;
using namespace faxnet_test;

std::string Lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "line " + std::to_string(i) + "\r\n";
  return s;
}

TEST(TextPages, PageCountsFollowLinesAndFormFeeds) {
  const struct {
    std::string text;
    size_t pages;
  } cases[] = {
      {"", 1},
      {Lines(66), 1},
      {Lines(67), 2},
      {Lines(66) + "\f", 1},  // the page is full: its form feed adds none
      {"one\ftwo", 2},
      {"one\f", 1},
      {"one\f\ftwo", 3},  // a blank page between
      {std::string(80 * 66 + 1, 'x'), 2},  // long lines go on on the next line
      {"short\x1a" + Lines(200), 1},         // Ctrl-Z ends the file
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RenderText(c.text, true).size(), c.pages) << c.text.substr(0, 40);
  }
}

TEST(TextPages, FineAndNormalPagesHaveTheirSizes) {
  const auto fine = RenderText("A", true);
  const auto normal = RenderText("A", false);
  ASSERT_EQ(fine.size(), 1u);
  ASSERT_EQ(normal.size(), 1u);
  EXPECT_EQ(fine[0].width, 1728);
  EXPECT_EQ(fine[0].height, 2200);
  EXPECT_EQ(normal[0].width, 1728);
  EXPECT_EQ(normal[0].height, 1100);
  EXPECT_EQ(normal[0].dpi_y, 100);
}

TEST(TextPages, CharactersLandInTheirColumnsAndLines) {
  // "X" in column 79 of line 65 (the last cell) and a tab to column 8.
  std::string text = Lines(65) + std::string(79, ' ') + "X";
  const Bitmap last = RenderText(text, true)[0];
  Bitmap cell(kPageWidth, kFineRows);
  DrawChar(cell, 24 + 79 * kCellWidth, 11 + 65 * kCellHeight, 'X');
  bool found = false;
  for (int y = 11 + 65 * kCellHeight; y < 11 + 66 * kCellHeight; ++y)
    for (int x = 24 + 79 * kCellWidth; x < 24 + 80 * kCellWidth; ++x) {
      EXPECT_EQ(last.Get(x, y), cell.Get(x, y));
      found = found || last.Get(x, y);
    }
  EXPECT_TRUE(found);
  EXPECT_TRUE(SameBits(RenderText("\tA", true)[0], RenderText("        A", true)[0]));
  // A lone CR returns to the start of the line: "A\rB" overstrikes.
  Bitmap both = RenderText("A", true)[0];
  const Bitmap b = RenderText("B", true)[0];
  for (size_t i = 0; i < both.bits.size(); ++i) both.bits[i] |= b.bits[i];
  EXPECT_TRUE(SameBits(RenderText("A\rB", true)[0], both));
}

TEST(Font, LettersAndNationalLettersHaveDistinctGlyphs) {
  std::set<std::vector<uint8_t>> seen;
  std::vector<int> codes;
  for (int c = 0x21; c <= 0x7E; ++c) codes.push_back(c);
  for (int c = 0x80; c <= 0xAF; ++c) codes.push_back(c);
  for (int c : {0xE1, 0xE6, 0xF1, 0xF8, 0xFD}) codes.push_back(c);
  for (int c : codes) {
    EXPECT_TRUE(HasGlyph(static_cast<uint8_t>(c))) << std::hex << c;
    Bitmap cell(kCellWidth, kCellHeight);
    DrawChar(cell, 0, 0, static_cast<uint8_t>(c));
    EXPECT_TRUE(seen.insert(cell.bits).second) << "glyph of " << std::hex << c << " repeats another";
  }
  // Line-drawing characters join across cells: a row of horizontal lines
  // is one unbroken stroke.
  Bitmap row(3 * kCellWidth, kCellHeight);
  for (int i = 0; i < 3; ++i) DrawChar(row, i * kCellWidth, 0, 0xC4);
  for (int x = 0; x < row.width; ++x) EXPECT_TRUE(row.Get(x, kCellHeight / 2)) << x;
}

class ImageTools : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDir("faxnet-img"); }
  void TearDown() override { RemoveTree(dir_); }
  std::string dir_;
};

TEST_F(ImageTools, NetpbmAndImageMagickReadOurPcxPages) {
  for (bool fine : {true, false}) {
    const Bitmap page = RenderText("Velmira \x94\x9a\x8b\x8c \xc9\xcd\xbb\r\nThe quick brown fox", fine)[0];
    const std::string path = dir_ + "/page.pcx";
    WriteFile(path, EncodePcx(page));
    Bitmap seen;
    ASSERT_TRUE(DecodeWithNetpbm(path, seen));
    EXPECT_TRUE(SameBits(seen, page)) << "fine " << fine;
    EXPECT_EQ(RunTool("identify -format '%w %h %m %[colors]' '" + path + "'"),
              fine ? "1728 2200 PCX 2" : "1728 1100 PCX 2");
    // Odd widths keep white beyond the page's last dot.
    Bitmap odd(13, 5);
    odd.Fill(0, 0, 13, 5);
    WriteFile(path, EncodePcx(odd));
    ASSERT_TRUE(DecodeWithNetpbm(path, seen));
    EXPECT_TRUE(SameBits(seen, odd));
  }
}

TEST_F(ImageTools, DcxFilesCarryEveryPageInOrder) {
  std::vector<Bitmap> pages = RenderText("first\fsecond\fthird", true);
  ASSERT_EQ(pages.size(), 3u);
  std::vector<Bytes> pcx;
  for (const Bitmap& p : pages) pcx.push_back(EncodePcx(p));
  const std::string dcx = dir_ + "/fax.dcx";
  WriteFile(dcx, EncodeDcx(pcx));
  EXPECT_EQ(RunTool("identify -format '%m %w %h\\n' '" + dcx + "'"),
            "DCX 1728 2200\nDCX 1728 2200\nDCX 1728 2200\n");
  ASSERT_EQ(SplitDcxWithPython(dcx, dir_), 3);
  for (int i = 0; i < 3; ++i) {
    Bitmap seen;
    ASSERT_TRUE(DecodeWithNetpbm(dir_ + "/page" + std::to_string(i + 1) + ".pcx", seen));
    EXPECT_TRUE(SameBits(seen, pages[i])) << "page " << i + 1;
  }
  EXPECT_TRUE(EncodeDcx({}).empty());
  EXPECT_TRUE(EncodeDcx(std::vector<Bytes>(kDcxMaxPages + 1, pcx[0])).empty());
}

TEST_F(ImageTools, ReaderTakesPagesTheToolsMade) {
  // A 1-bit page by netpbm (palette black, white), 24- and 32-bit ones by ImageMagick
  // and a DCX of two pages by ImageMagick; each must read as netpbm reads it.
  const std::string pbm = dir_ + "/in.pbm";
  RunTool("convert -size 200x60 xc:white -fill black -draw 'rectangle 10,10 90,40' -draw 'circle 150,30 150,50' "
      "'" + pbm + "'");
  RunTool("ppmtopcx '" + pbm + "' > '" + dir_ + "/mono.pcx' 2>/dev/null");
  RunTool("convert '" + pbm + "' '" + dir_ + "/rgb.pcx'");
  RunTool("convert '" + pbm + "' -alpha set '" + dir_ + "/rgba.pcx'");
  RunTool("convert '" + pbm + "' -negate '" + pbm + "' '" + dir_ + "/two.dcx'");
  RunTool("pnminvert '" + pbm + "' | ppmtopcx > '" + dir_ + "/neg.pcx' 2>/dev/null");
  for (const char* name : {"mono.pcx", "rgb.pcx", "rgba.pcx", "neg.pcx"}) {
    Bitmap want, got;
    ASSERT_TRUE(DecodeWithNetpbm(dir_ + "/" + name, want)) << name;
    ImageError e;
    ASSERT_TRUE(DecodePcx(ReadFile(dir_ + "/" + name), got, &e)) << name;
    EXPECT_TRUE(SameBits(got, want)) << name;
  }
  const Bytes dcx = ReadFile(dir_ + "/two.dcx");
  std::vector<ByteView> views;
  ASSERT_TRUE(SplitDcx(dcx, views));
  ASSERT_EQ(views.size(), 2u);
  ASSERT_EQ(SplitDcxWithPython(dir_ + "/two.dcx", dir_), 2);
  for (int i = 0; i < 2; ++i) {
    Bitmap want, got;
    ASSERT_TRUE(DecodeWithNetpbm(dir_ + "/page" + std::to_string(i + 1) + ".pcx", want));
    ASSERT_TRUE(DecodePcx(views[i], got));
    EXPECT_TRUE(SameBits(got, want)) << "page " << i + 1;
  }
}

TEST(ImageReader, BadFilesAreRefusedWithoutHarm) {
  Bitmap page(40, 8);
  page.Fill(3, 3, 20, 2);
  const Bytes good = EncodePcx(page);
  Bytes wrong_maker = good;
  wrong_maker[0] = 11;
  Bytes huge = good;
  huge[8] = 0xFF;
  huge[9] = 0xFF;  // xmax 65535
  Bytes cut(good.begin(), good.begin() + 140);
  const struct {
    const char* what;
    Bytes data;
    ImageError error;
  } pcx_cases[] = {
      {"empty", {}, ImageError::kBadHeader},
      {"short header", Bytes(good.begin(), good.begin() + 60), ImageError::kBadHeader},
      {"not PCX", wrong_maker, ImageError::kBadHeader},
      {"oversized", huge, ImageError::kBadHeader},
      {"cut data", cut, ImageError::kTruncated},
  };
  for (const auto& c : pcx_cases) {
    Bitmap out;
    ImageError e = ImageError::kNone;
    EXPECT_FALSE(DecodePcx(c.data, out, &e)) << c.what;
    EXPECT_EQ(e, c.error) << c.what;
    EXPECT_EQ(out.width, 0) << c.what;
  }
  const Bytes dcx = EncodeDcx({good, good});
  Bytes far = dcx;
  far[4] = 0xFF;
  far[5] = 0xFF;
  far[6] = 0xFF;  // first page beyond the end
  Bytes no_pages = dcx;
  std::fill(no_pages.begin() + 4, no_pages.begin() + 12, 0);
  const struct {
    const char* what;
    Bytes data;
  } dcx_cases[] = {{"page offset beyond the end", far},
                   {"no pages", no_pages},
                   {"table cut short", Bytes(dcx.begin(), dcx.begin() + 10)},
                   {"not DCX", good}};
  for (const auto& c : dcx_cases) {
    std::vector<ByteView> pages;
    EXPECT_FALSE(SplitDcx(c.data, pages)) << c.what;
    EXPECT_TRUE(pages.empty()) << c.what;
  }
}

}  // namespace
