// Regions and clipping: region arithmetic by table, and every drawing
// primitive kept inside a clip made of a region less an excluded rectangle.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/win16/fonts.h"
#include "platform/win16/gdi.h"
#include "platform/win16/regions.h"
#include "platform/win16/tests/picture.h"

namespace {

using namespace win16;

// Each row builds its regions afresh, combines a and b into d and probes d at four points. The
// operation then runs again with a as its own destination, which overwrites a's square, so d has
// to be computed first.
TEST(Regions, CombineByTable) {
  // a = [0,10) x [0,10), b = [5,15) x [5,15); probes in a only, b only, both
  // and neither.
  struct Case {
    int16_t op;
    int16_t kind;
    // The probes are (2,2), (12,12), (7,7) and (20,2), in that order. For RGN_XOR, "1100" says
    // that the two outer points are in d, while (7,7), which both squares hold, is not.
    const char* inside;  // a-only, b-only, both, neither as 1/0
    RECT box;
  };
  // RGN_AND and RGN_COPY leave one rectangle: [5,10) x [5,10) and a itself. RGN_DIFF leaves an L,
  // whose bounding box is still the whole of a.
  for (const Case& c : {Case{RGN_AND, SIMPLEREGION, "0010", {5, 5, 10, 10}},
                        Case{RGN_OR, COMPLEXREGION, "1110", {0, 0, 15, 15}},
                        Case{RGN_XOR, COMPLEXREGION, "1100", {0, 0, 15, 15}},
                        Case{RGN_DIFF, COMPLEXREGION, "1000", {0, 0, 10, 10}},
                        Case{RGN_COPY, SIMPLEREGION, "1010", {0, 0, 10, 10}}}) {
    const HRGN a = CreateRectRgn(0, 0, 10, 10);
    const RECT rb{5, 5, 15, 15};
    const HRGN b = CreateRectRgnIndirect(&rb);
    const HRGN d = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(d, a, b, c.op), c.kind) << c.op;
    const std::string got = std::string(PtInRegion(d, 2, 2) ? "1" : "0") +
                            (PtInRegion(d, 12, 12) ? "1" : "0") + (PtInRegion(d, 7, 7) ? "1" : "0") +
                            (PtInRegion(d, 20, 2) ? "1" : "0");
    EXPECT_EQ(got, c.inside) << c.op;
    RECT box;
    GetRgnBox(d, &box);
    EXPECT_EQ(box.left, c.box.left) << c.op;
    EXPECT_EQ(box.bottom, c.box.bottom) << c.op;
    // The destination may be an operand.
    EXPECT_EQ(CombineRgn(a, a, b, c.op), c.kind);
    EXPECT_TRUE(EqualRgn(a, d));
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(d);
  }
  const HRGN r = CreateRectRgn(0, 0, 10, 10);
  const RECT touching{10, 0, 20, 10}, overlapping{9, 9, 30, 30};
  EXPECT_FALSE(RectInRegion(r, &touching));  // right and bottom edges are outside
  EXPECT_TRUE(RectInRegion(r, &overlapping));
  EXPECT_FALSE(PtInRegion(r, 10, 5));
  SetRectRgn(r, 20, 20, 10, 10);  // inverted: empty
  RECT box;
  EXPECT_EQ(GetRgnBox(r, &box), NULLREGION);
  EXPECT_EQ(CombineRgn(r, r, 0x1234, RGN_OR), RGN_ERROR);
  DeleteObject(r);
}

// Each case draws on a canvas of its own, so ink left by one primitive cannot count for the next.
TEST(Regions, EveryPrimitiveStaysInsideTheClip) {
  // Clip: [10,50) x [10,40) less [25,35) x [20,30). Each primitive covers
  // the whole canvas; nothing may be drawn outside the clip, and something
  // must be drawn inside it.
  const HFONT font = CreateFont(-40, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  const HPEN wide = CreatePen(PS_SOLID, 9, 0);
  struct Case {
    const char* name;
    std::function<void(HDC, HDC)> draw;  // canvas, a black source
  };
  const RECT all{0, 0, 60, 50};
  const POINT tri[3] = {{0, 0}, {60, 0}, {30, 50}};
  const Case cases[] = {
      {"FillRect", [&](HDC dc, HDC) { FillRect(dc, &all, GetStockObject(BLACK_BRUSH)); }},
      {"PatBlt", [](HDC dc, HDC) { PatBlt(dc, 0, 0, 60, 50, BLACKNESS); }},
      {"LineTo", [&](HDC dc, HDC) {
         SelectObject(dc, wide);
         // Lines start 8 rows apart under a pen 9 wide, so neighbouring strokes overlap and run
         // across the clip's edges and its hole.
         for (int y = 0; y < 50; y += 8) {
           MoveTo(dc, 0, static_cast<int16_t>(y));
           LineTo(dc, 60, static_cast<int16_t>(y + 5));
         }
         SelectObject(dc, GetStockObject(BLACK_PEN));
       }},
      {"Ellipse", [](HDC dc, HDC) {
         SelectObject(dc, GetStockObject(BLACK_BRUSH));
         // The box is centred on (30,25) with half-axes of 40 and 35, so the ellipse covers the
         // whole clip and spills past it on all four sides.
         Ellipse(dc, -10, -10, 70, 60);
         SelectObject(dc, GetStockObject(WHITE_BRUSH));
       }},
      {"Polygon", [&](HDC dc, HDC) {
         SelectObject(dc, GetStockObject(BLACK_BRUSH));
         Polygon(dc, tri, 3);
         SelectObject(dc, GetStockObject(WHITE_BRUSH));
       }},
      {"TextOut", [&](HDC dc, HDC) {
         SelectObject(dc, font);
         for (int y = -5; y < 50; y += 20) TextOut(dc, -3, static_cast<int16_t>(y), "WMWMWM", 6);
         SelectObject(dc, 0);
       }},
      {"BitBlt", [](HDC dc, HDC src) { BitBlt(dc, 0, 0, 60, 50, src, 0, 0, SRCCOPY); }},
      {"StretchBlt", [](HDC dc, HDC src) { StretchBlt(dc, 0, 0, 60, 50, src, 0, 0, 3, 3, SRCCOPY); }},
      {"SetPixel", [](HDC dc, HDC) {
         for (int y = 0; y < 50; ++y)
           for (int x = 0; x < 60; ++x) SetPixel(dc, static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
       }},
  };
  picture::Canvas black(60, 50);
  PatBlt(black.dc, 0, 0, 60, 50, BLACKNESS);
  for (const Case& c : cases) {
    picture::Canvas canvas(60, 50);
    const HRGN clip = CreateRectRgn(10, 10, 50, 40);
    EXPECT_EQ(SelectClipRgn(canvas.dc, clip), SIMPLEREGION);
    DeleteObject(clip);  // the context keeps a copy
    // Cutting a hole out of the middle leaves a ring, which no single rectangle describes, hence
    // the change of kind.
    EXPECT_EQ(ExcludeClipRect(canvas.dc, 25, 20, 35, 30), COMPLEXREGION);
    c.draw(canvas.dc, black.dc);
    const auto rows = canvas.Rows();
    int inside = 0, outside = 0;
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 60; ++x) {
        // Worked out from the coordinates and not by asking the region code, so a mistake there
        // cannot hide itself. Of the 3000 pixels, 40 * 30 - 10 * 10 = 1100 count as inside.
        const bool in = x >= 10 && x < 50 && y >= 10 && y < 40 && !(x >= 25 && x < 35 && y >= 20 && y < 30);
        (in ? inside : outside) += rows[y][x] == '1';
      }
    EXPECT_EQ(outside, 0) << c.name;
    EXPECT_GT(inside, 0) << c.name;
    RECT box;
    EXPECT_EQ(GetClipBox(canvas.dc, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.bottom, 40);
    // The first rectangle lies in the excluded part but within the clip's bounding box, so a check
    // against the box alone would call it visible. The second meets the clip in the single pixel
    // (10,10).
    const RECT hole{26, 21, 34, 29}, edge{0, 0, 11, 11};
    EXPECT_FALSE(RectVisible(canvas.dc, &hole)) << c.name;
    EXPECT_TRUE(RectVisible(canvas.dc, &edge)) << c.name;
  }
  DeleteObject(wide);
  DeleteObject(font);
}

TEST(Regions, ClipFollowsTheMappingAndPaintingRegionsMatchNetpbm) {
  // IntersectClipRect takes logical units: at two dots a unit, [5,15) is
  // [10,30).
  const size_t objects = GdiObjectCount();
  {
  picture::Canvas c(40, 30);
  SetMapMode(c.dc, MM_ANISOTROPIC);
  SetWindowExt(c.dc, 1, 1);
  SetViewportExt(c.dc, 2, 2);
  IntersectClipRect(c.dc, 5, 5, 15, 10);
  // 20 by 15 units is the full 40 by 30 canvas, so the edges of the black patch come from the clip
  // alone: [10,30) x [10,20) in pixels.
  PatBlt(c.dc, 0, 0, 20, 15, BLACKNESS);
  SelectClipRgn(c.dc, 0);
  SetMapMode(c.dc, MM_TEXT);
  // Then a framed and an inverted region.
  const HRGN frame = CreateRectRgn(2, 22, 12, 29);
  // Bars 2 wide at the sides and 1 high at top and bottom leave 6 by 5 of the 10 by 7 region
  // white, starting at (4,23): the white patch pasted in the command below.
  FrameRgn(c.dc, frame, GetStockObject(BLACK_BRUSH), 2, 1);
  const HRGN flip = CreateRectRgn(30, 0, 40, 30);
  InvertRgn(c.dc, flip);
  // $$ is the shell's process id, the same throughout one command, so its steps share their
  // temporary files. The last step writes plain PBM because Rows reads nothing else.
  const std::string expected = picture::Shell(
      "pbmmake -white 40 30 > /tmp/rgn_$$.a && "
      "pbmmake -black 20 10 | pnmpaste - 10 10 /tmp/rgn_$$.a > /tmp/rgn_$$.b && "
      "pbmmake -black 10 7 | pnmpaste - 2 22 /tmp/rgn_$$.b > /tmp/rgn_$$.c && "
      "pbmmake -white 6 5 | pnmpaste - 4 23 /tmp/rgn_$$.c > /tmp/rgn_$$.d && "
      "pamcut -left 30 -top 0 -width 10 -height 30 /tmp/rgn_$$.d | pnminvert | "
      "pnmpaste - 30 0 /tmp/rgn_$$.d | pamtopnm -plain; rm -f /tmp/rgn_$$.*");
  // Without the Netpbm tools the output would be empty; the test stops here instead of reporting a
  // wrong drawing.
  ASSERT_FALSE(picture::Rows(expected).empty());
  EXPECT_EQ(c.Rows(), picture::Rows(expected));
  DeleteObject(frame);
  DeleteObject(flip);
  }
  EXPECT_EQ(GdiObjectCount(), objects);  // FrameRgn's own region is gone too
}

TEST(Regions, EllipticAndPolygonRegionsCoverWhatTheShapesFill) {
  // The same pixels as Ellipse and Polygon with a null pen, so a clip of
  // such a region paints exactly the shape.
  const POINT star[5] = {{40, 5}, {55, 52}, {15, 23}, {65, 23}, {25, 52}};
  struct Case {
    const char* name;
    HRGN region;
    std::function<void(HDC)> shape;
  };
  // The star's edges cross, and its central pentagon is wound twice: ALTERNATE leaves it empty and
  // WINDING fills it. The two rows therefore show that the fill mode reaches both the region and
  // the shape.
  const Case cases[] = {
      {"ellipse", CreateEllipticRgn(10, 5, 71, 54), [](HDC dc) { Ellipse(dc, 10, 5, 71, 54); }},
      {"star, alternate", CreatePolygonRgn(star, 5, ALTERNATE),
       [&](HDC dc) { SetPolyFillMode(dc, ALTERNATE); Polygon(dc, star, 5); }},
      {"star, winding", CreatePolygonRgn(star, 5, WINDING),
       [&](HDC dc) { SetPolyFillMode(dc, WINDING); Polygon(dc, star, 5); }},
  };
  for (const Case& c : cases) {
    picture::Canvas shape(80, 60), clipped(80, 60);
    // A pen would add an outline along the edge, pixels that the region does not have.
    SelectObject(shape.dc, GetStockObject(NULL_PEN));
    SelectObject(shape.dc, GetStockObject(BLACK_BRUSH));
    c.shape(shape.dc);
    SelectObject(shape.dc, GetStockObject(BLACK_PEN));
    SelectObject(shape.dc, GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(SelectClipRgn(clipped.dc, c.region), COMPLEXREGION) << c.name;
    PatBlt(clipped.dc, 0, 0, 80, 60, BLACKNESS);
    EXPECT_EQ(clipped.Rows(), shape.Rows()) << c.name;
    DeleteObject(c.region);
  }
  const RECT flat{5, 5, 5, 20};
  // Left equals right, so the box has no width. The result is still a handle to a region, an empty
  // one, and has to be deleted.
  const HRGN empty = CreateEllipticRgnIndirect(&flat);
  RECT box;
  EXPECT_EQ(GetRgnBox(empty, &box), NULLREGION);
  DeleteObject(empty);
}

}  // namespace
