// Colour surfaces: blits between one-bit and colour with the text and
// background colours, DIBs of every depth, stretched colour DIBs against
// ImageMagick, the stretch modes, hatched and pattern brushes, and the
// binary and ternary raster operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win16/fonts.h"
#include "platform/win16/gdi.h"
#include "platform/win16/regions.h"
#include "platform/win16/tests/picture.h"

namespace {

using namespace win16;
using picture::Canvas;

constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255),
                   kWhite = RGB(255, 255, 255);

TEST(Colour, BlitsBetweenOneBitAndColourMapThroughTheContextsColours) {
  // One bit onto colour: black takes the destination's text colour, white
  // its background colour.
  const uint8_t mono_bits[2] = {0xA0, 0x00};  // white black white black
  const HBITMAP mono = CreateBitmap(4, 1, 1, 1, mono_bits);
  const HDC mono_dc = CreateCompatibleDC(0);
  const HGDIOBJ old_mono = SelectObject(mono_dc, mono);
  Canvas colour(4, 1, 24);
  SetTextColor(colour.dc, kRed);
  SetBkColor(colour.dc, kBlue);
  BitBlt(colour.dc, 0, 0, 4, 1, mono_dc, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(colour.dc, 0, 0), kBlue);
  EXPECT_EQ(GetPixel(colour.dc, 1, 0), kRed);
  EXPECT_EQ(GetPixel(colour.dc, 3, 0), kRed);

  // Colour onto one bit: the source's background colour becomes white,
  // every other colour black.
  SetPixel(colour.dc, 2, 0, kGreen);
  SetBkColor(colour.dc, kRed);
  BitBlt(mono_dc, 0, 0, 4, 1, colour.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(picture::Rows(BitmapToPbm(mono))[0], "1010");  // blue red green red

  // Colour onto colour keeps the colours; SRCINVERT is a bitwise XOR.
  Canvas other(4, 1, 32);
  BitBlt(other.dc, 0, 0, 4, 1, colour.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(other.dc, 2, 0), kGreen);
  BitBlt(other.dc, 0, 0, 4, 1, colour.dc, 0, 0, SRCINVERT);
  EXPECT_EQ(GetPixel(other.dc, 2, 0), 0u);
  SelectObject(mono_dc, old_mono);
  DeleteObject(mono);
  DeleteDC(mono_dc);
}

// A 5 x 3 DIB whose pixel (x, y) (top row first) has colour index
// (x + 2 * y) % 5 in a five-colour table, stored at `bits` bits a pixel.
struct Dib {
  Dib(int bits, bool top_down) {
    info.bmiHeader.biWidth = 5;
    info.bmiHeader.biHeight = top_down ? -3 : 3;
    info.bmiHeader.biBitCount = static_cast<WORD>(bits);
    const RGBQUAD table[5] = {{0, 0, 0, 0}, {255, 255, 255, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}};
    if (bits == 1) {
      info.bmiColors[0] = table[0];
      info.bmiColors[1] = table[1];
    } else if (bits != 24) {
      for (int i = 0; i < 5; ++i) info.bmiColors[i] = table[i];
      info.bmiHeader.biClrUsed = 5;
    }
    const size_t stride = static_cast<size_t>((5 * bits + 31) / 32) * 4;
    data.assign(stride * 3, 0);
    for (int y = 0; y < 3; ++y) {
      const int stored = top_down ? y : 2 - y;
      uint8_t* row = data.data() + stored * stride;
      for (int x = 0; x < 5; ++x) {
        const int index = bits == 1 ? (x + y) % 2 : (x + 2 * y) % 5;
        const RGBQUAD& q = table[index];
        expected[y][x] = RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
        switch (bits) {
          case 1: row[x / 8] |= static_cast<uint8_t>(index << (7 - x % 8)); break;
          case 4: row[x / 2] |= static_cast<uint8_t>(index << (x % 2 == 0 ? 4 : 0)); break;
          case 8: row[x] = static_cast<uint8_t>(index); break;
          case 24:
            row[x * 3] = q.rgbBlue;
            row[x * 3 + 1] = q.rgbGreen;
            row[x * 3 + 2] = q.rgbRed;
            break;
        }
      }
    }
  }
  BITMAPINFO info;
  std::vector<uint8_t> data;
  COLORREF expected[3][5];
};

TEST(Colour, DibsOfEveryDepthSetAndReadBack) {
  for (int bits : {1, 4, 8, 24}) {
    for (bool top_down : {false, true}) {
      const Dib dib(bits, top_down);
      Canvas c(5, 3, 24);
      const HBITMAP made = CreateDIBitmap(c.dc, &dib.info.bmiHeader, CBM_INIT, dib.data.data(),
                                          &dib.info, DIB_RGB_COLORS);
      ASSERT_NE(made, 0) << bits;
      const HDC mem = CreateCompatibleDC(c.dc);
      const HGDIOBJ old = SelectObject(mem, made);
      EXPECT_EQ(SetDIBitsToDevice(c.dc, 0, 0, 5, 3, 0, 0, 0, 3, dib.data.data(), &dib.info,
                                  DIB_RGB_COLORS),
                3);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
          EXPECT_EQ(GetPixel(mem, static_cast<int16_t>(x), static_cast<int16_t>(y)), dib.expected[y][x])
              << bits << (top_down ? " top-down " : " bottom-up ") << x << "," << y;
          EXPECT_EQ(GetPixel(c.dc, static_cast<int16_t>(x), static_cast<int16_t>(y)), dib.expected[y][x])
              << "to device " << bits;
        }
      // Read back as 24 bits: the colours, bottom row first.
      BITMAPINFO back;
      back.bmiHeader.biBitCount = 24;
      std::vector<uint8_t> got(16 * 3);
      ASSERT_EQ(GetDIBits(mem, made, 0, 3, got.data(), &back, DIB_RGB_COLORS), 3);
      EXPECT_EQ(got[0 * 16 + 2], static_cast<uint8_t>(dib.expected[2][0] & 0xFF));  // red of (0, 2)
      EXPECT_EQ(got[2 * 16 + 4 * 3], static_cast<uint8_t>(dib.expected[0][4] >> 16));  // blue of (4, 0)
      back.bmiHeader.biBitCount = 32;
      std::vector<uint8_t> wide(20 * 3);
      ASSERT_EQ(GetDIBits(mem, made, 0, 3, wide.data(), &back, DIB_RGB_COLORS), 3);
      EXPECT_EQ(back.bmiHeader.biSizeImage, 60u);
      EXPECT_EQ(wide[2 * 20 + 4 * 4], static_cast<uint8_t>(dib.expected[0][4] >> 16));
      SelectObject(mem, old);
      DeleteDC(mem);
      DeleteObject(made);
    }
  }
  // A table index past biClrUsed is black, not memory beyond the table.
  Dib dib(8, false);
  dib.data[0] = 200;
  Canvas c(5, 3, 24);
  StretchDIBits(c.dc, 0, 0, 5, 3, 0, 0, 5, 3, dib.data.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(GetPixel(c.dc, 0, 2), 0u);
  dib.info.bmiHeader.biClrUsed = 300;  // more than 8 bits can index
  EXPECT_EQ(StretchDIBits(c.dc, 0, 0, 5, 3, 0, 0, 5, 3, dib.data.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY), 0);
}

TEST(Colour, StretchedColourDibMatchesImageMagicksSample) {
  const size_t objects = GdiObjectCount();
  // A 7 x 5 picture of distinct colours as a 24-bit bottom-up DIB and as a PPM.
  constexpr int kW = 7, kH = 5;
  BITMAPINFO info;
  info.bmiHeader.biWidth = kW;
  info.bmiHeader.biHeight = kH;
  info.bmiHeader.biBitCount = 24;
  const size_t stride = (kW * 3 + 3) / 4 * 4;
  std::vector<uint8_t> bits(stride * kH);
  std::string ppm = "P6\n7 5\n255\n";
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint8_t r = static_cast<uint8_t>(x * 36), g = static_cast<uint8_t>(y * 60),
                    b = static_cast<uint8_t>((x * 7 + y * 13) * 5);
      ppm += static_cast<char>(r);
      ppm += static_cast<char>(g);
      ppm += static_cast<char>(b);
      uint8_t* p = bits.data() + (kH - 1 - y) * stride + x * 3;
      p[0] = b;
      p[1] = g;
      p[2] = r;
    }
  picture::TempDir dir;
  dir.Write("in.ppm", ppm);
  struct Case {
    int16_t w, h;
    const char* geometry;
  };
  for (const Case& c : {Case{21, 15, "300%"}, Case{11, 8, "11x8!"}, Case{3, 2, "3x2!"}}) {
    Canvas canvas(c.w, c.h, 24);
    SetStretchBltMode(canvas.dc, COLORONCOLOR);
    ASSERT_EQ(StretchDIBits(canvas.dc, 0, 0, c.w, c.h, 0, 0, kW, kH, bits.data(), &info,
                            DIB_RGB_COLORS, SRCCOPY),
              kH);
    const std::string theirs =
        picture::Shell("convert " + dir.path + "/in.ppm -sample " + c.geometry + " ppm:-");
    const std::string ours = BitmapToPpm(canvas.bitmap);
    ASSERT_GT(theirs.size(), 15u) << c.geometry;
    EXPECT_EQ(ours.substr(ours.size() - c.w * c.h * 3), theirs.substr(theirs.size() - c.w * c.h * 3))
        << c.geometry;
    // Clipped, the visible part is the same and the rest untouched.
    Canvas clipped(c.w, c.h, 24);
    SetStretchBltMode(clipped.dc, COLORONCOLOR);
    IntersectClipRect(clipped.dc, 1, 1, static_cast<int16_t>(c.w - 1), static_cast<int16_t>(c.h - 1));
    StretchDIBits(clipped.dc, 0, 0, c.w, c.h, 0, 0, kW, kH, bits.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    for (int16_t y = 0; y < c.h; ++y)
      for (int16_t x = 0; x < c.w; ++x) {
        const bool inside = x >= 1 && y >= 1 && x < c.w - 1 && y < c.h - 1;
        EXPECT_EQ(GetPixel(clipped.dc, x, y), inside ? GetPixel(canvas.dc, x, y) : kWhite)
            << c.geometry << " " << x << "," << y;
      }
  }
  // A destination far larger than the surface costs only the surface.
  Canvas small(10, 10, 24);
  EXPECT_TRUE(StretchBlt(small.dc, -30000, -30000, 32000, 32000, small.dc, 0, 0, 10, 10, SRCCOPY));
  SetStretchBltMode(small.dc, WHITEONBLACK);
  EXPECT_TRUE(StretchBlt(small.dc, 0, 0, 10, 10, small.dc, -30000, -30000, 32000, 32000, SRCCOPY));
  EXPECT_EQ(GdiObjectCount(), objects + 3);  // the small canvas: context and two bitmaps
}

TEST(Colour, StretchModesJoinShrunkPixelsAsNamed) {
  // White, black, white, white shrunk to one pixel.
  const uint8_t row[2] = {0xB0, 0x00};
  const HBITMAP src = CreateBitmap(4, 1, 1, 1, row);
  const HDC src_dc = CreateCompatibleDC(0);
  const HGDIOBJ old = SelectObject(src_dc, src);
  struct Case {
    int16_t mode;
    COLORREF result;
  };
  for (const Case& c : {Case{BLACKONWHITE, 0}, Case{WHITEONBLACK, kWhite}, Case{COLORONCOLOR, kWhite}}) {
    Canvas one(1, 1);
    EXPECT_EQ(SetStretchBltMode(one.dc, c.mode), BLACKONWHITE);
    StretchBlt(one.dc, 0, 0, 1, 1, src_dc, 0, 0, 4, 1, SRCCOPY);
    EXPECT_EQ(GetPixel(one.dc, 0, 0), c.result) << c.mode;
  }
  SelectObject(src_dc, old);
  DeleteDC(src_dc);
  DeleteObject(src);
}

TEST(Colour, HatchedAndPatternBrushes) {
  Canvas c(16, 8, 24);
  SetBkColor(c.dc, kGreen);
  const HBRUSH cross = CreateHatchBrush(HS_CROSS, kRed);
  const RECT r{0, 0, 16, 8};
  FillRect(c.dc, &r, cross);
  EXPECT_EQ(GetPixel(c.dc, 8, 3), kRed);   // on the vertical line
  EXPECT_EQ(GetPixel(c.dc, 3, 0), kRed);   // on the horizontal line
  EXPECT_EQ(GetPixel(c.dc, 3, 3), kGreen);  // the background, opaque
  PatBlt(c.dc, 0, 0, 16, 8, WHITENESS);
  SetBkMode(c.dc, TRANSPARENT);
  FillRect(c.dc, &r, cross);
  EXPECT_EQ(GetPixel(c.dc, 3, 3), kWhite);  // left alone
  EXPECT_EQ(GetPixel(c.dc, 11, 0), kRed);
  // The brush origin moves the hatch: the vertical line from column 8 to 11.
  PatBlt(c.dc, 0, 0, 16, 8, WHITENESS);
  SetBrushOrg(c.dc, 3, 2);
  FillRect(c.dc, &r, cross);
  EXPECT_EQ(GetPixel(c.dc, 11, 5), kRed);
  EXPECT_EQ(GetPixel(c.dc, 8, 5), kWhite);
  EXPECT_EQ(GetPixel(c.dc, 5, 2), kRed);  // the horizontal line moved to row 2
  EXPECT_EQ(SetBrushOrg(c.dc, 0, 0), static_cast<DWORD>(MAKELPARAM(3, 2)));
  DeleteObject(cross);
  EXPECT_EQ(CreateHatchBrush(9, kRed), 0);

  // A one-bit pattern: black pixels in the text colour, white in the
  // background colour; it repeats every 8 pixels.
  const uint8_t checker[16] = {0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0};
  const HBITMAP pattern = CreateBitmap(8, 8, 1, 1, checker);
  const HBRUSH brush = CreatePatternBrush(pattern);
  DeleteObject(pattern);  // the brush keeps a copy
  SetTextColor(c.dc, kBlue);
  FillRect(c.dc, &r, brush);
  EXPECT_EQ(GetPixel(c.dc, 0, 0), kGreen);
  EXPECT_EQ(GetPixel(c.dc, 1, 0), kBlue);
  EXPECT_EQ(GetPixel(c.dc, 9, 1), kGreen);
  DeleteObject(brush);
}

TEST(Colour, RasterOperationsOnColours) {
  // A one-pixel pen of 0x00FF00 (green) over a destination of 0x0000FF and
  // the expected COLORREF.
  const COLORREF pen = kGreen, dest = kRed;  // 0x00FF00, 0x0000FF
  struct Case {
    int16_t rop2;
    COLORREF result;
  };
  for (const Case& k : {Case{R2_COPYPEN, 0x00FF00}, Case{R2_XORPEN, 0x00FFFF},
                        Case{R2_NOT, 0xFFFF00}, Case{R2_MASKPEN, 0x000000},
                        Case{R2_MERGEPEN, 0x00FFFF}, Case{R2_NOP, 0x0000FF},
                        Case{R2_BLACK, 0}, Case{R2_WHITE, 0xFFFFFF},
                        Case{R2_NOTCOPYPEN, 0xFF00FF}, Case{R2_MERGEPENNOT, 0xFFFF00}}) {
    Canvas c(4, 1, 24);
    SetPixel(c.dc, 1, 0, dest);
    const HPEN p = CreatePen(PS_SOLID, 1, pen);
    const HGDIOBJ old = SelectObject(c.dc, p);
    SetROP2(c.dc, k.rop2);
    MoveTo(c.dc, 1, 0);
    LineTo(c.dc, 2, 0);
    EXPECT_EQ(GetPixel(c.dc, 1, 0), k.result) << k.rop2;
    SelectObject(c.dc, old);
    DeleteObject(p);
  }
  // XOR drawn twice leaves the picture as it was (rubber bands).
  Canvas c(10, 10, 24);
  SetPixel(c.dc, 4, 4, kBlue);
  SetROP2(c.dc, R2_XORPEN);
  const HPEN p = CreatePen(PS_SOLID, 3, kRed);
  SelectObject(c.dc, p);
  const std::string before = BitmapToPpm(c.bitmap);
  for (int i = 0; i < 2; ++i) {
    MoveTo(c.dc, 0, 4);
    LineTo(c.dc, 9, 5);
  }
  EXPECT_EQ(BitmapToPpm(c.bitmap), before);
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  DeleteObject(p);
  EXPECT_EQ(SetROP2(c.dc, 0), 0);

  // Ternary: PATINVERT XORs the brush in, MERGECOPY ANDs source and brush.
  const HBRUSH brush = CreateSolidBrush(kRed);
  SelectObject(c.dc, brush);
  PatBlt(c.dc, 0, 0, 10, 10, WHITENESS);
  PatBlt(c.dc, 0, 0, 10, 10, PATINVERT);
  EXPECT_EQ(GetPixel(c.dc, 3, 3), RGB(0, 255, 255));
  Canvas src(10, 10, 24);
  PatBlt(src.dc, 0, 0, 10, 10, WHITENESS);
  SetPixel(src.dc, 2, 2, kBlue);
  BitBlt(c.dc, 0, 0, 10, 10, src.dc, 0, 0, MERGECOPY);
  EXPECT_EQ(GetPixel(c.dc, 2, 2), 0u);  // blue AND red
  EXPECT_EQ(GetPixel(c.dc, 3, 3), kRed);
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(brush);
}

}  // namespace
