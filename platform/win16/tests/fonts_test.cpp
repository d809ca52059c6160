// Text through FreeType on one-bit bitmaps: the LOGFONT height rules, the
// text extent against FreeType's own advance widths for the three faces at
// 8 to 72 points, and drawn text against ImageMagick's rendering of it.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/win16/fonts.h"

namespace {

using namespace win16;

// Returns what the command prints to standard output, with trailing newlines and spaces cut so
// that a path or a number can be used as it is. The exit status is dropped, so a command that
// fails without printing gives an empty string, as does a failed popen; callers notice it when
// they use the result.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// `windows` is the face name given to CreateFont, `family` the name fc-match looks up for the font
// file to compare with.
struct Face {
  const char* windows;
  const char* family;
};
const Face kFaces[] = {{"Arial", "Liberation Sans"},
                       {"Times New Roman", "Liberation Serif"},
                       {"Courier New", "Liberation Mono"}};

// Callers pass sizeof kLine - 1, which leaves out the terminating zero.
const char kLine[] = "Fax to Mr. Jaworski, 12 pages (urgent) - quality: FINE";

TEST(Fonts, ExtentIsFreeTypesAdvanceWidthsAt8To72Points) {
  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  const HDC dc = CreateCompatibleDC(0);
  for (const Face& face : kFaces) {
    // The quotes inside the command keep a family name with spaces one argument, and the format
    // prints the file's path alone.
    const std::string path = Shell(std::string("fc-match -f '%{file}' '") + face.family + "'");
    FT_Face ft;
    ASSERT_EQ(FT_New_Face(library, path.c_str(), 0, &ft), 0) << path;
    for (int points : {8, 10, 12, 18, 24, 36, 48, 72}) {
      // Points to pixels at 96 dots an inch, rounded to nearest by adding half of 72: 8 points
      // give 804 / 72 = 11, so the height is -11. The minus sign asks for a character height, not
      // a cell height.
      const int16_t height = static_cast<int16_t>(-(points * 96 + 36) / 72);
      const HFONT font = CreateFont(height, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, face.windows);
      SelectFont(dc, font);
      FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(-height));
      long width = 0;
      for (const char* c = kLine; *c; ++c) {
        ASSERT_EQ(FT_Load_Char(ft, static_cast<unsigned char>(*c), FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO), 0);
        // Advances are in 64ths of a pixel. Each is rounded before it is added, since rounding
        // only the sum could give another width: 480 (7.5 pixels) becomes 8.
        width += (ft->glyph->advance.x + 32) >> 6;
      }
      // The width is in the low word and the height in the high word.
      const DWORD extent = GetTextExtent(dc, kLine, sizeof kLine - 1);
      EXPECT_EQ(extent & 0xFFFF, width) << face.windows << " " << points;
      TEXTMETRIC tm;
      ASSERT_TRUE(GetTextMetrics(dc, &tm));
      EXPECT_EQ(extent >> 16, static_cast<DWORD>(tm.tmHeight));
      EXPECT_GE(tm.tmHeight, -height);  // the cell holds the em and its leading
      SelectFont(dc, 0);
      DeleteFont(font);
    }
    FT_Done_Face(ft);
  }
  DeleteDC(dc);
  FT_Done_FreeType(library);
}

TEST(Fonts, PositiveHeightIsTheCellNegativeTheCharacter) {
  const HDC dc = CreateCompatibleDC(0);
  for (const Face& face : kFaces) {
    for (int16_t cell : {13, 20, 40}) {
      // Width and height rules differ only by sign here: a positive height asks for the whole
      // cell, so tmHeight itself must come within a pixel of it.
      const HFONT font = CreateFont(cell, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, face.windows);
      SelectFont(dc, font);
      TEXTMETRIC tm;
      ASSERT_TRUE(GetTextMetrics(dc, &tm));
      EXPECT_NEAR(tm.tmHeight, cell, 1) << face.windows;
      EXPECT_GT(tm.tmInternalLeading, 0);
      SelectFont(dc, 0);
      DeleteFont(font);
    }
  }
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
  DeleteDC(dc);
}

TEST(Fonts, DrawnTextMatchesImageMagicksInkWithinTwoPixels) {
  char dir[] = "/tmp/fonts-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  for (const Face& face : kFaces) {
    for (int points : {8, 12, 24, 72}) {
      const int16_t em = static_cast<int16_t>((points * 96 + 36) / 72);
      const HDC dc = CreateCompatibleDC(0);
      const HBITMAP page = CreateCompatibleBitmap(dc, 2400, 200);
      SelectObject(dc, page);
      const HFONT font = CreateFont(static_cast<int16_t>(-em), 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0,
                                    0, face.windows);
      SelectFont(dc, font);
      ASSERT_TRUE(TextOut(dc, 10, 10, "Minimum", 7));
      // The same file is overwritten for each face and size.
      const std::string ours = std::string(dir) + "/ours.pbm";
      if (FILE* f = fopen(ours.c_str(), "w")) {
        fputs(BitmapToPbm(page).c_str(), f);
        fclose(f);
      }
      const std::string path = Shell(std::string("fc-match -f '%{file}' '") + face.family + "'");
      // Width and height of the ink, ours and ImageMagick's (same face and
      // em; a word without kerning pairs, since TextOut does not kern).
      const std::string mine = Shell("convert " + ours + " -trim -format '%w %h' info:");
      // At a density of 72 one point is one pixel, so the em in pixels can be passed as the point
      // size. Antialiasing is off to match one-bit text, and trimming both pictures makes the
      // drawing position irrelevant.
      const std::string theirs =
          Shell("convert -font " + path + " -pointsize " + std::to_string(em) +
                " -density 72 +antialias label:Minimum -trim -format '%w %h' info:");
      int mw = 0, mh = 0, tw = 0, th = 0;
      // Empty or unexpected output from convert stops here instead of being compared as zero
      // sizes.
      ASSERT_EQ(sscanf(mine.c_str(), "%d %d", &mw, &mh), 2) << mine;
      ASSERT_EQ(sscanf(theirs.c_str(), "%d %d", &tw, &th), 2) << theirs;
      // The width's tolerance grows with the word, as rounded advances add up: 400 pixels allow 2
      // + 10.
      EXPECT_NEAR(mw, tw, 2 + tw / 40) << face.windows << " " << points;
      EXPECT_NEAR(mh, th, 2) << face.windows << " " << points;
      SelectFont(dc, 0);
      DeleteFont(font);
      DeleteDC(dc);
      DeleteObject(page);
    }
  }
  Shell(std::string("rm -rf ") + dir);
}

// The ink's bounding box of a one-bit bitmap: left, top, right, bottom
// (exclusive); all -1 when there is none.
RECT Ink(HBITMAP bitmap) {
  const std::string pbm = BitmapToPbm(bitmap);
  RECT r{-1, -1, -1, -1};
  // Skips the two header lines. After them, each line is a row with one character per pixel, so
  // the offset in the line is the column.
  size_t at = pbm.find('\n', pbm.find('\n') + 1) + 1;
  for (int16_t y = 0; at < pbm.size(); ++y) {
    const size_t end = pbm.find('\n', at);
    for (int16_t x = 0; x < static_cast<int16_t>(end - at); ++x) {
      if (pbm[at + x] != '1') continue;
      // Rows come top down, so the first with ink fixes the top and the latest sets the bottom,
      // while left and right are compared over all rows. Ink in columns 3 to 5 of row 2 alone
      // gives 3, 2, 6, 3.
      if (r.left < 0 || x < r.left) r.left = x;
      if (r.top < 0) r.top = y;
      r.right = std::max<int16_t>(r.right, static_cast<int16_t>(x + 1));
      r.bottom = static_cast<int16_t>(y + 1);
    }
    at = end + 1;
  }
  return r;
}

TEST(Fonts, DrawTextAlignsAndUnderlinesTheMnemonic) {
  const HDC dc = CreateCompatibleDC(0);
  const HBITMAP page = CreateCompatibleBitmap(dc, 300, 60);
  SelectObject(dc, page);
  SetBkMode(dc, TRANSPARENT);
  const RECT box{0, 0, 300, 60};
  const int width = static_cast<int>(GetTextExtent(dc, "Send", 4) & 0xFFFF);
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  struct Case {
    UINT format;
    int left_near;  // where the ink starts, within 3 pixels
    int top_near;   // the cell's top
  };
  for (const Case& c : {Case{DT_LEFT, 0, 0}, Case{DT_RIGHT, 300 - width, 0},
                        Case{DT_CENTER | DT_SINGLELINE | DT_VCENTER, (300 - width) / 2, (60 - tm.tmHeight) / 2},
                        Case{DT_VCENTER, 0, 0},  // no single line: no centring
                        Case{DT_SINGLELINE | DT_BOTTOM, 0, 60 - tm.tmHeight}}) {
    // Clears the previous case's ink, which would otherwise widen the box measured below.
    PatBlt(dc, 0, 0, 300, 60, WHITENESS);
    EXPECT_EQ(DrawText(dc, "Send", -1, &box, c.format), tm.tmHeight);
    const RECT ink = Ink(page);
    EXPECT_NEAR(ink.left, c.left_near, 3) << c.format;
    EXPECT_GE(ink.top, c.top_near) << c.format;
    EXPECT_LE(ink.bottom, c.top_near + tm.tmHeight + 1) << c.format;
  }
  // "&Send": the S is underlined one row below the baseline; "&&" is an "&".
  PatBlt(dc, 0, 0, 300, 60, WHITENESS);
  DrawText(dc, "&Send", -1, &box, DT_LEFT);
  // No letter of "Send" goes below the baseline, so the underline is the lowest ink. With an
  // ascent of 13 it lies in row 14, and the exclusive bottom is 15.
  EXPECT_EQ(Ink(page).bottom, tm.tmAscent + 2);
  PatBlt(dc, 0, 0, 300, 60, WHITENESS);
  // DT_LEFT is zero, so this is plain right alignment. The left edge then shows the width used,
  // which must be that of a single "&".
  DrawText(dc, "A&&B", -1, &box, DT_LEFT | DT_RIGHT);
  EXPECT_NEAR(Ink(page).left, 300 - static_cast<int>(GetTextExtent(dc, "A&B", 3) & 0xFFFF), 3);
  // A tab reaches the next multiple of eight average widths.
  PatBlt(dc, 0, 0, 300, 60, WHITENESS);
  DrawText(dc, "\tX", -1, &box, DT_EXPANDTABS);
  EXPECT_NEAR(Ink(page).left, 8 * tm.tmAveCharWidth, 3);
  // The context goes first because the page is still selected into it.
  DeleteDC(dc);
  DeleteObject(page);
}

}  // namespace
