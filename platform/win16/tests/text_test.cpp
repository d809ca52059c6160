// Text beyond TextOut: the alignment of the reference point, the current
// position, ExtTextOut's rectangle and widths, turned text against
// ImageMagick's rotation of the upright text, underline and strike-out,
// LOGFONT width, and multi-line DrawText with word breaks and DT_CALCRECT.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/win16/fonts.h"
#include "platform/win16/gdi.h"
#include "platform/win16/tests/picture.h"

namespace {

using namespace win16;
using picture::Canvas;

// The ink's bounding box (right and bottom exclusive); left -1 for none.
RECT InkBox(const Canvas& c) {
  const auto rows = c.Rows();
  RECT r{-1, -1, -1, -1};
  for (int y = 0; y < static_cast<int>(rows.size()); ++y)
    for (int x = 0; x < static_cast<int>(rows[y].size()); ++x) {
      if (rows[y][x] != '1') continue;
      if (r.left < 0 || x < r.left) r.left = static_cast<int16_t>(x);
      if (r.top < 0) r.top = static_cast<int16_t>(y);
      r.right = std::max<int16_t>(r.right, static_cast<int16_t>(x + 1));
      r.bottom = static_cast<int16_t>(y + 1);
    }
  return r;
}

struct Font {
  explicit Font(int16_t height, const char* face = "Arial", uint8_t underline = 0,
                uint8_t strike = 0, int16_t escapement = 0, int16_t width = 0)
      : handle(CreateFont(height, width, escapement, 0, 400, 0, underline, strike, 0, 0, 0, 0, 0, face)) {}
  ~Font() { DeleteObject(handle); }
  HFONT handle;
};

TEST(Text, AlignmentPlacesTheReferencePoint) {
  const Font font(-40);
  struct Case {
    UINT align;
    int left;    // expected ink left less x, in extents (0, -1/2, -1)
    int bottom;  // 0: ink inside the cell below y; 1: resting on y; 2: above y by the descent
  };
  for (const Case& c : {Case{TA_LEFT | TA_TOP, 0, 0}, Case{TA_CENTER | TA_TOP, -1, 0},
                        Case{TA_RIGHT | TA_TOP, -2, 0}, Case{TA_LEFT | TA_BASELINE, 0, 1},
                        Case{TA_RIGHT | TA_BOTTOM, -2, 2}}) {
    Canvas canvas(300, 140);
    SelectObject(canvas.dc, font.handle);
    SetBkMode(canvas.dc, TRANSPARENT);
    SetTextAlign(canvas.dc, c.align);
    TEXTMETRIC tm;
    GetTextMetrics(canvas.dc, &tm);
    const int width = static_cast<int>(GetTextExtent(canvas.dc, "HEH", 3) & 0xFFFF);
    TextOut(canvas.dc, 150, 70, "HEH", 3);
    const RECT ink = InkBox(canvas);
    EXPECT_NEAR(ink.left, 150 + c.left * width / 2, 4) << c.align;
    if (c.bottom == 0) {
      EXPECT_GT(ink.top, 70) << c.align;
      EXPECT_EQ(ink.bottom, 70 + tm.tmAscent) << c.align;  // capitals sit on the baseline
    } else {
      EXPECT_EQ(ink.bottom, c.bottom == 1 ? 70 : 70 - tm.tmDescent) << c.align;
    }
    SelectObject(canvas.dc, 0);
  }
}

TEST(Text, UpdatingTheCurrentPositionContinuesTheLine) {
  const Font font(-20);
  Canvas once(200, 40), twice(200, 40);
  for (Canvas* c : {&once, &twice}) SelectObject(c->dc, font.handle);
  TextOut(once.dc, 10, 5, "ABCD", 4);
  SetTextAlign(twice.dc, TA_UPDATECP);
  MoveTo(twice.dc, 10, 5);
  TextOut(twice.dc, 0, 0, "AB", 2);  // x and y are ignored
  TextOut(twice.dc, 0, 0, "CD", 2);
  EXPECT_EQ(twice.Rows(), once.Rows());
  const int width = static_cast<int>(GetTextExtent(once.dc, "ABCD", 4) & 0xFFFF);
  EXPECT_EQ(MoveTo(twice.dc, 0, 0), static_cast<DWORD>(MAKELPARAM(static_cast<WORD>(10 + width), 5)));
  for (Canvas* c : {&once, &twice}) SelectObject(c->dc, 0);
  // Text going up the page moves the position up.
  const Font up(-20, "Arial", 0, 0, 900);
  SelectObject(twice.dc, up.handle);
  MoveTo(twice.dc, 100, 39);
  TextOut(twice.dc, 0, 0, "AB", 2);
  const int up_width = static_cast<int>(GetTextExtent(twice.dc, "AB", 2) & 0xFFFF);
  EXPECT_EQ(MoveTo(twice.dc, 0, 0), static_cast<DWORD>(MAKELPARAM(100, static_cast<WORD>(39 - up_width))));
  SelectObject(twice.dc, 0);
}

TEST(Text, ExtTextOutRectangleWidthsAndCharacterExtra) {
  const Font font(-30);
  Canvas c(300, 60, 24);
  SelectObject(c.dc, font.handle);
  SetBkColor(c.dc, RGB(0, 0, 255));
  // ETO_OPAQUE fills the whole rectangle with the background colour, and
  // ETO_CLIPPED keeps the text inside it.
  const RECT r{20, 10, 60, 50};
  ASSERT_TRUE(ExtTextOut(c.dc, 30, 12, ETO_OPAQUE | ETO_CLIPPED, &r, "WWWW", 4, nullptr));
  EXPECT_EQ(GetPixel(c.dc, 21, 48), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(c.dc, 19, 48), RGB(255, 255, 255));
  for (int y = 0; y < 60; ++y)
    for (int x = 60; x < 300; ++x)
      ASSERT_EQ(GetPixel(c.dc, static_cast<int16_t>(x), static_cast<int16_t>(y)), RGB(255, 255, 255))
          << x << "," << y;

  // The width array sets each advance: "ii" 50 apart.
  Canvas m(300, 60);
  SelectObject(m.dc, font.handle);
  SetBkMode(m.dc, TRANSPARENT);
  const int16_t dx[2] = {50, 50};
  ExtTextOut(m.dc, 10, 10, 0, nullptr, "ii", 2, dx);
  const auto rows = m.Rows();
  int first = -1, second = -1;
  for (int x = 0; x < 300; ++x) {
    bool ink = false;
    for (const auto& row : rows) ink |= row[x] == '1';
    if (ink && first < 0) first = x;
    if (ink && x > first + 20 && second < 0) second = x;
  }
  EXPECT_EQ(second - first, 50);
  // The character extra widens the extent by count x extra.
  const DWORD plain = GetTextExtent(m.dc, "abcde", 5);
  SetTextCharacterExtra(m.dc, 3);
  EXPECT_EQ(GetTextExtent(m.dc, "abcde", 5) & 0xFFFF, (plain & 0xFFFF) + 15);
  EXPECT_EQ(GetTextCharacterExtra(m.dc), 3);
  SelectObject(c.dc, 0);
  SelectObject(m.dc, 0);
}

TEST(Text, TurnedTextIsTheUprightTextRotated) {
  picture::TempDir dir;
  const Font upright(-24, "Times New Roman", 1);
  Canvas base(200, 200);
  SelectObject(base.dc, upright.handle);
  SetTextAlign(base.dc, TA_BASELINE);
  SetBkMode(base.dc, TRANSPARENT);
  TextOut(base.dc, 100, 100, "Fax 42", 6);
  dir.Write("upright.pbm", BitmapToPbm(base.bitmap));
  struct Case {
    int16_t escapement;
    const char* rotate;  // ImageMagick's (clockwise) rotation of the upright text
  };
  for (const Case& c : {Case{900, "-90"}, Case{1800, "180"}, Case{2700, "90"}}) {
    const Font turned(-24, "Times New Roman", 1, 0, c.escapement);
    Canvas canvas(200, 200);
    SelectObject(canvas.dc, turned.handle);
    SetTextAlign(canvas.dc, TA_BASELINE);
    SetBkMode(canvas.dc, TRANSPARENT);
    TextOut(canvas.dc, 100, 100, "Fax 42", 6);
    const auto theirs = picture::Rows(picture::Shell(
        "convert " + dir.path + "/upright.pbm -rotate " + c.rotate + " -compress none pbm:-"));
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(canvas.Rows(), theirs) << c.escapement;
    SelectObject(canvas.dc, 0);
  }
  // Other angles turn the run too: at 45 degrees it rises to the right.
  const Font oblique(-24, "Times New Roman", 0, 0, 450);
  Canvas canvas(200, 200);
  SelectObject(canvas.dc, oblique.handle);
  SetTextAlign(canvas.dc, TA_BASELINE);
  SetBkMode(canvas.dc, TRANSPARENT);
  TextOut(canvas.dc, 50, 150, "Fax 42", 6);
  const RECT ink = InkBox(canvas);
  const int along = static_cast<int>(GetTextExtent(canvas.dc, "Fax 42", 6) & 0xFFFF);
  EXPECT_NEAR(ink.right - 50, along * 707 / 1000, 12);
  EXPECT_NEAR(150 - ink.top, along * 707 / 1000, 24);  // plus the glyphs' height
  SelectObject(canvas.dc, 0);
  SelectObject(base.dc, 0);
}

TEST(Text, UnderlineStrikeOutAndWidth) {
  // A row of ink as long as the text: below the baseline for the underline,
  // above it for the strike-out.
  for (int strike : {0, 1}) {
    const Font font(-32, "Courier New", static_cast<uint8_t>(!strike), static_cast<uint8_t>(strike));
    Canvas c(200, 60);
    SelectObject(c.dc, font.handle);
    SetBkMode(c.dc, TRANSPARENT);
    SetTextAlign(c.dc, TA_BASELINE);
    TextOut(c.dc, 10, 40, "i i", 3);
    const int width = static_cast<int>(GetTextExtent(c.dc, "i i", 3) & 0xFFFF);
    const auto rows = c.Rows();
    int full = -1;
    for (int y = 0; y < 60; ++y)
      if (std::count(rows[y].begin() + 10, rows[y].begin() + 10 + width, '1') == width) full = y;
    if (strike) {
      EXPECT_GT(full, 20);
      EXPECT_LT(full, 40);
    } else {
      EXPECT_GE(full, 40);
    }
    SelectObject(c.dc, 0);
  }
  // lfWidth is the average width: twice the natural width doubles the text.
  const Font natural(-30, "Arial");
  const HDC dc = CreateCompatibleDC(0);
  SelectObject(dc, natural.handle);
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  const int plain = static_cast<int>(GetTextExtent(dc, "Wide text", 9) & 0xFFFF);
  const Font wide(-30, "Arial", 0, 0, 0, static_cast<int16_t>(2 * tm.tmAveCharWidth));
  SelectObject(dc, wide.handle);
  TEXTMETRIC wide_tm;
  GetTextMetrics(dc, &wide_tm);
  EXPECT_NEAR(wide_tm.tmAveCharWidth, 2 * tm.tmAveCharWidth, 2);  // hinted advances round
  EXPECT_NEAR(GetTextExtent(dc, "Wide text", 9) & 0xFFFF, 2 * plain, plain / 10);
  EXPECT_EQ(wide_tm.tmHeight, tm.tmHeight);
  SelectObject(dc, 0);
  DeleteDC(dc);
}

TEST(Text, FaceNamesAndCharacterWidths) {
  const HDC dc = CreateCompatibleDC(0);
  char name[32];
  EXPECT_EQ(GetTextFace(dc, sizeof name, name), 5);
  EXPECT_STREQ(name, "Arial");  // the system font
  struct Case {
    const char* asked;
    const char* reported;
  };
  for (const Case& c : {Case{"Times New Roman", "Times New Roman"}, Case{"courier new", "Courier New"},
                        Case{"No Such Face", "Arial"}}) {
    const Font font(-16, c.asked);
    SelectObject(dc, font.handle);
    GetTextFace(dc, sizeof name, name);
    EXPECT_STREQ(name, c.reported);
    int16_t widths[3];
    ASSERT_TRUE(GetCharWidth(dc, 'A', 'C', widths));
    EXPECT_EQ(static_cast<DWORD>(widths[0] + widths[1] + widths[2]), GetTextExtent(dc, "ABC", 3) & 0xFFFF);
    SelectObject(dc, 0);
  }
  EXPECT_EQ(GetTextFace(dc, 4, name), 3);  // cut to the buffer
  EXPECT_STREQ(name, "Ari");
  DeleteDC(dc);
}

TEST(Text, DrawTextBreaksLinesAndMeasures) {
  Canvas c(300, 200);
  const Font font(-16);
  SelectObject(c.dc, font.handle);
  TEXTMETRIC tm;
  GetTextMetrics(c.dc, &tm);
  const int word = static_cast<int>(GetTextExtent(c.dc, "alpha beta", 10) & 0xFFFF);
  struct Case {
    const char* text;
    UINT format;
    int16_t width;  // of the rectangle
    int lines;
  };
  for (const Case& k : {Case{"one\r\ntwo\nthree", DT_LEFT, 300, 3},
                        Case{"one\r\ntwo\nthree", DT_SINGLELINE, 300, 1},
                        Case{"alpha beta alpha beta", DT_WORDBREAK, static_cast<int16_t>(word + 2), 2},
                        Case{"alpha beta alpha beta", DT_LEFT, static_cast<int16_t>(word + 2), 1},
                        Case{"alphabetagammadelta", DT_WORDBREAK, 20, 1},  // one long word
                        Case{"a\r\n\r\nb", DT_WORDBREAK, 100, 3}}) {
    RECT r{10, 10, static_cast<int16_t>(10 + k.width), 10};
    EXPECT_EQ(DrawText(c.dc, k.text, -1, &r, k.format | DT_CALCRECT), k.lines * tm.tmHeight) << k.text;
    EXPECT_EQ(r.bottom, 10 + k.lines * tm.tmHeight) << k.text;
    EXPECT_LE(r.right, 10 + std::max<int>(k.width, static_cast<int>(GetTextExtent(c.dc, k.text, static_cast<int16_t>(std::string(k.text).size())) & 0xFFFF)))
        << k.text;
    // Drawn: the ink fills that many lines.
    PatBlt(c.dc, 0, 0, 300, 200, WHITENESS);
    RECT draw{10, 10, static_cast<int16_t>(10 + k.width), 190};
    EXPECT_EQ(DrawText(c.dc, k.text, -1, &draw, k.format | DT_NOCLIP), k.lines * tm.tmHeight);
    const RECT ink = InkBox(c);
    EXPECT_GT(ink.bottom, 10 + (k.lines - 1) * tm.tmHeight) << k.text;
    EXPECT_LE(ink.bottom, 10 + k.lines * tm.tmHeight) << k.text;
  }
  // Without DT_NOCLIP nothing leaves the rectangle.
  PatBlt(c.dc, 0, 0, 300, 200, WHITENESS);
  RECT small{10, 10, 40, 20};
  DrawText(c.dc, "Clipped text here", -1, &small, DT_LEFT);
  const RECT ink = InkBox(c);
  EXPECT_GE(ink.left, 10);
  EXPECT_LE(ink.right, 40);
  EXPECT_LE(ink.bottom, 20);
  SelectObject(c.dc, 0);
}

}  // namespace
