// Shapes against Ghostscript and text against ImageMagick, each drawn from
// one description. Tolerance: every black pixel of either picture lies
// within one pixel (its 8 neighbours) of a black pixel of the other. Both
// fill the pixels whose centres lie inside a shape (Ghostscript's fill
// adjustment is set to 0), but they round edges, thin lines, dash ends and
// glyph stems in their own ways, so an edge may move by one pixel and no
// more; a missing fill, a wrong fill rule or a shifted shape fails. Text may
// have a few such pixels more (2% of its ink), from hinting.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "platform/win16/fonts.h"
#include "platform/win16/gdi.h"
#include "platform/win16/tests/picture.h"

namespace {

using namespace win16;
using picture::Canvas;
using picture::Rows;
using picture::Shell;
using picture::Unmatched;

constexpr int kW = 80, kH = 60;

std::vector<std::string> Ghostscript(const picture::TempDir& dir, const std::string& body) {
  dir.Write("shape.ps", "%!PS\n<< /PageSize [" + std::to_string(kW) + " " + std::to_string(kH) +
                            "] >> setpagedevice\n0 " + std::to_string(kH) +
                            " translate 1 -1 scale 0 setgray 0 0 .setfilladjust2\n" + body + "\nshowpage\n");
  return Rows(Shell("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pbm -r72 -sOutputFile=- " +
                    dir.path + "/shape.ps"));
}

// The pentagram's points, the first at the top.
const POINT kStar[5] = {{40, 5}, {55, 52}, {15, 23}, {65, 23}, {25, 52}};
const char kStarPath[] = "newpath 40 5 moveto 55 52 lineto 15 23 lineto 65 23 lineto 25 52 lineto closepath";

struct Shape {
  const char* name;
  std::function<void(HDC)> draw;
  const char* postscript;
};

void Filled(HDC dc) {
  SelectObject(dc, GetStockObject(NULL_PEN));
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
}

void Outlined(HDC dc) {
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(NULL_BRUSH));
}

TEST(Oracle, ShapesMatchGhostscriptWithinOnePixel) {
  const Shape shapes[] = {
      {"filled ellipse", [](HDC dc) { Filled(dc); Ellipse(dc, 10, 5, 70, 55); },
       "gsave 40 30 translate 30 25 scale newpath 0 0 1 0 360 arc fill grestore"},
      {"ellipse outline", [](HDC dc) { Outlined(dc); Ellipse(dc, 10, 5, 70, 55); },
       "matrix currentmatrix 40 30 translate 29.5 24.5 scale newpath 0 0 1 0 360 arc setmatrix "
       "0 setlinewidth stroke"},
      {"star, alternate", [](HDC dc) { Filled(dc); SetPolyFillMode(dc, ALTERNATE); Polygon(dc, kStar, 5); },
       "STAR eofill"},
      {"star, winding", [](HDC dc) { Filled(dc); SetPolyFillMode(dc, WINDING); Polygon(dc, kStar, 5); },
       "STAR fill"},
      {"lines", [](HDC dc) {
         Outlined(dc);
         for (int16_t y : {5, 20, 40, 55}) {
           MoveTo(dc, 5, 5);
           LineTo(dc, 75, y);
         }
       },
       "0 setlinewidth 5.5 5.5 moveto 75.5 5.5 lineto stroke 5.5 5.5 moveto 75.5 20.5 lineto stroke "
       "5.5 5.5 moveto 75.5 40.5 lineto stroke 5.5 5.5 moveto 75.5 55.5 lineto stroke"},
      {"polyline", [](HDC dc) {
         Outlined(dc);
         const POINT zig[4] = {{5, 50}, {30, 10}, {50, 50}, {75, 10}};
         Polyline(dc, zig, 4);
       },
       "0 setlinewidth 5.5 50.5 moveto 30.5 10.5 lineto 50.5 50.5 lineto 75.5 10.5 lineto stroke"},
      {"pie", [](HDC dc) { Filled(dc); Pie(dc, 10, 5, 70, 55, 70, 30, 40, 5); },
       "matrix currentmatrix 40 30 translate 30 25 scale newpath 0 0 moveto 0 0 1 0 -90 arcn "
       "closepath setmatrix fill"},
      {"chord", [](HDC dc) { Filled(dc); Chord(dc, 10, 5, 70, 55, 10, 30, 70, 30); },
       "matrix currentmatrix 40 30 translate 30 25 scale newpath 0 0 1 180 0 arcn closepath "
       "setmatrix fill"},
      {"arc", [](HDC dc) { Outlined(dc); Arc(dc, 10, 5, 70, 55, 70, 30, 10, 30); },
       "matrix currentmatrix 40 30 translate 29.5 24.5 scale newpath 1 0 moveto 0 0 1 0 -180 arcn "
       "setmatrix 0 setlinewidth stroke"},
      {"round rectangle", [](HDC dc) { Filled(dc); RoundRect(dc, 10, 10, 70, 50, 20, 20); },
       "newpath 20 10 moveto 70 10 70 50 10 arcto 4 {pop} repeat 70 50 10 50 10 arcto 4 {pop} "
       "repeat 10 50 10 10 10 arcto 4 {pop} repeat 10 10 70 10 10 arcto 4 {pop} repeat closepath "
       "fill"},
      {"dashed line", [](HDC dc) {
         const HPEN dash = CreatePen(PS_DASH, 1, 0);
         SelectObject(dc, dash);
         MoveTo(dc, 5, 30);
         LineTo(dc, 75, 30);
         SelectObject(dc, GetStockObject(BLACK_PEN));
         DeleteObject(dash);
       },
       "[18 6] 0 setdash 0 setlinewidth 5 30.5 moveto 75 30.5 lineto stroke"},
      {"dotted line", [](HDC dc) {
         const HPEN dot = CreatePen(PS_DOT, 1, 0);
         SelectObject(dc, dot);
         SetBkMode(dc, TRANSPARENT);
         MoveTo(dc, 5, 30);
         LineTo(dc, 75, 30);
         SelectObject(dc, GetStockObject(BLACK_PEN));
         DeleteObject(dot);
       },
       "[3 3] 0 setdash 0 setlinewidth 5 30.5 moveto 75 30.5 lineto stroke"},
      {"wide frame", [](HDC dc) {
         const HPEN wide = CreatePen(PS_SOLID, 3, 0);
         SelectObject(dc, wide);
         SelectObject(dc, GetStockObject(NULL_BRUSH));
         Rectangle(dc, 10, 10, 70, 50);
         SelectObject(dc, GetStockObject(BLACK_PEN));
         DeleteObject(wide);
       },
       "10 10 60 40 rectfill 1 setgray 13 13 54 34 rectfill"},
  };
  picture::TempDir dir;
  for (const Shape& s : shapes) {
    Canvas c(kW, kH);
    s.draw(c.dc);
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
    std::string body = s.postscript;
    if (body.compare(0, 4, "STAR") == 0) body = kStarPath + body.substr(4);
    const auto theirs = Ghostscript(dir, body);
    const auto ours = c.Rows();
    ASSERT_FALSE(theirs.empty()) << s.name;
    EXPECT_GT(picture::Ink(ours), 0) << s.name;
    EXPECT_EQ(Unmatched(ours, theirs, 1), 0) << s.name;
    EXPECT_EQ(Unmatched(theirs, ours, 1), 0) << s.name;
  }
}

TEST(Oracle, StyledPensOnCurvesDashTheSolidOutline) {
  // No oracle counts dashes along a curve as GDI does (by pixels, not by
  // length), so: a styled outline lies on the solid one and leaves its
  // share of gaps.
  struct Case {
    int16_t style;
    double low, high;  // share of the solid outline's ink
  };
  for (const Case& c : {Case{PS_DASH, 0.65, 0.85}, Case{PS_DOT, 0.4, 0.6}}) {
    for (bool arc : {false, true}) {
      Canvas solid(kW, kH), styled(kW, kH);
      for (Canvas* canvas : {&solid, &styled}) {
        const HPEN pen = CreatePen(canvas == &solid ? PS_SOLID : c.style, 1, 0);
        SelectObject(canvas->dc, pen);
        SelectObject(canvas->dc, GetStockObject(NULL_BRUSH));
        SetBkMode(canvas->dc, TRANSPARENT);
        if (arc) Arc(canvas->dc, 5, 5, 75, 55, 75, 30, 5, 30);
        else Ellipse(canvas->dc, 5, 5, 75, 55);
        SelectObject(canvas->dc, GetStockObject(BLACK_PEN));
        SelectObject(canvas->dc, GetStockObject(WHITE_BRUSH));
        DeleteObject(pen);
      }
      const auto a = solid.Rows(), b = styled.Rows();
      EXPECT_EQ(Unmatched(b, a, 1), 0) << c.style << arc;
      const double share = 1.0 * picture::Ink(b) / picture::Ink(a);
      EXPECT_GT(share, c.low) << c.style << arc;
      EXPECT_LT(share, c.high) << c.style << arc;
    }
  }
}

// The ink of a picture, trimmed, padded with white to w x h.
std::vector<std::string> Padded(std::vector<std::string> rows, size_t w, size_t h) {
  for (std::string& r : rows) r.resize(w, '0');
  rows.resize(h, std::string(w, '0'));
  return rows;
}

TEST(Oracle, TextMatchesImageMagickPixelForPixelWithinOnePixel) {
  struct Face {
    const char* windows;
    const char* family;
  };
  picture::TempDir dir;
  for (const Face& face : {Face{"Arial", "Liberation Sans"}, Face{"Times New Roman", "Liberation Serif"},
                           Face{"Courier New", "Liberation Mono"}}) {
    std::string path = Shell(std::string("fc-match -f '%{file}' '") + face.family + "'");
    for (int points : {8, 12, 24, 48, 72}) {
      for (const char* word : {"Minimum", "1234567890"}) {
        const int16_t em = static_cast<int16_t>((points * 96 + 36) / 72);
        Canvas c(static_cast<int16_t>(em * 8 + 20), static_cast<int16_t>(em * 2 + 20));
        const HFONT font = CreateFont(static_cast<int16_t>(-em), 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, face.windows);
        SelectObject(c.dc, font);
        TextOut(c.dc, 10, 10, word, static_cast<int16_t>(std::string(word).size()));
        SelectObject(c.dc, 0);
        DeleteObject(font);
        dir.Write("ours.pbm", BitmapToPbm(c.bitmap));
        auto ours = Rows(Shell("convert " + dir.path + "/ours.pbm -trim +repage -compress none pbm:-"));
        auto theirs = Rows(Shell("convert -font " + path + " -pointsize " + std::to_string(em) +
                                 " -density 72 +antialias label:" + word +
                                 " -trim +repage -monochrome -compress none pbm:-"));
        ASSERT_FALSE(ours.empty());
        ASSERT_FALSE(theirs.empty());
        const size_t w = std::max(ours[0].size(), theirs[0].size());
        const size_t h = std::max(ours.size(), theirs.size());
        ours = Padded(ours, w, h);
        theirs = Padded(theirs, w, h);
        // At most a few stray pixels (hinting of single stems) of the ink.
        const int allowed = picture::Ink(theirs) / 50;
        EXPECT_LE(Unmatched(ours, theirs, 1), allowed) << face.windows << " " << points << " " << word;
        EXPECT_LE(Unmatched(theirs, ours, 1), allowed) << face.windows << " " << points << " " << word;
      }
    }
  }
}

}  // namespace
