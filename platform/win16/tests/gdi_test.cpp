// One-bit GDI on memory bitmaps: rectangles, fills and inversions compared
// with the same picture made by netpbm, lines pixel by pixel, BitBlt's raster
// operations, and the objects' lifetimes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win16/gdi.h"

namespace {

using namespace win16;

// The pixels of a PBM (1 = black), whatever its layout.
std::string Pixels(const std::string& pbm) {
  std::string out;
  size_t at = pbm.find('\n', pbm.find('\n') + 1);  // past "P1" and the size line
  for (size_t i = at; i < pbm.size(); ++i) {
    if (pbm[i] == '0' || pbm[i] == '1') out += pbm[i];
  }
  return out;
}

std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

struct Canvas {
  Canvas(int16_t w, int16_t h) {
    dc = CreateCompatibleDC(0);
    bitmap = CreateCompatibleBitmap(dc, w, h);
    old = SelectObject(dc, bitmap);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

TEST(Gdi, RectanglesAndFillsMatchNetpbm) {
  const size_t before = GdiObjectCount();
  {
    Canvas c(40, 30);
    Rectangle(c.dc, 5, 5, 20, 15);  // black pen, white brush
    const RECT r{25, 5, 35, 25};
    FillRect(c.dc, &r, GetStockObject(BLACK_BRUSH));
    PatBlt(c.dc, 30, 20, 10, 10, DSTINVERT);
    const HPEN wide = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
    const HBRUSH dark = CreateSolidBrush(RGB(40, 40, 40));
    const HGDIOBJ old_pen = SelectObject(c.dc, wide);
    const HGDIOBJ old_brush = SelectObject(c.dc, dark);
    Rectangle(c.dc, 2, 18, 12, 28);  // a 2-pixel frame round a dark inside: all black
    EXPECT_FALSE(DeleteObject(wide));  // still selected
    SelectObject(c.dc, old_pen);
    SelectObject(c.dc, old_brush);
    EXPECT_TRUE(DeleteObject(wide));
    EXPECT_TRUE(DeleteObject(dark));

    const std::string expected = Shell(
        "pbmmake -white 40 30 > /tmp/gdi_$$.pbm && "
        "pbmmake -black 15 10 | pnmpaste - 5 5 /tmp/gdi_$$.pbm > /tmp/gdi_$$.a && "
        "pbmmake -white 13 8 | pnmpaste - 6 6 /tmp/gdi_$$.a > /tmp/gdi_$$.b && "
        "pbmmake -black 10 20 | pnmpaste - 25 5 /tmp/gdi_$$.b > /tmp/gdi_$$.c && "
        "pbmmake -black 10 10 | pnmpaste - 2 18 /tmp/gdi_$$.c > /tmp/gdi_$$.d && "
        "pamcut -left 30 -top 20 -width 10 -height 10 /tmp/gdi_$$.d | pnminvert | "
        "pnmpaste - 30 20 /tmp/gdi_$$.d | pamtopnm -plain; rm -f /tmp/gdi_$$.*");
    ASSERT_FALSE(Pixels(expected).empty());
    EXPECT_EQ(Pixels(BitmapToPbm(c.bitmap)), Pixels(expected));
  }
  EXPECT_EQ(GdiObjectCount(), before);
}

TEST(Gdi, LinesStopBeforeTheirEndPoint) {
  Canvas c(8, 8);
  MoveTo(c.dc, 1, 1);
  LineTo(c.dc, 5, 1);  // 1..4 on row 1
  LineTo(c.dc, 5, 5);  // 1..4 on column 5, from where the last one stopped
  LineTo(c.dc, 1, 1);  // the diagonal 5,5 .. 2,2
  EXPECT_EQ(Pixels(BitmapToPbm(c.bitmap)),
            "00000000"
            "01111100"
            "00100100"
            "00010100"
            "00001100"
            "00000100"
            "00000000"
            "00000000");
  EXPECT_EQ(GetPixel(c.dc, 5, 1), 0u);
  EXPECT_EQ(GetPixel(c.dc, 8, 0), 0xFFFFFFFFu);
}

TEST(Gdi, BitBltRasterOperations) {
  // Source pixels white, black; destination white, black, in every pairing.
  const uint8_t src_bits[2] = {0xA0, 0x00};  // 1 0 1 0 (white black white black)
  const uint8_t dst_bits[2] = {0xC0, 0x00};  // 1 1 0 0
  struct Case {
    DWORD rop;
    const char* black;  // PBM pixels of the result (1 = black)
  };
  for (const Case& k : {Case{SRCCOPY, "0101"}, Case{SRCAND, "0111"}, Case{SRCPAINT, "0001"},
                        Case{SRCINVERT, "1001"}, Case{NOTSRCCOPY, "1010"},
                        Case{DSTINVERT, "1100"}, Case{BLACKNESS, "1111"},
                        Case{WHITENESS, "0000"}}) {
    const HDC src = CreateCompatibleDC(0);
    const HDC dst = CreateCompatibleDC(0);
    const HBITMAP s = CreateBitmap(4, 1, 1, 1, src_bits);
    const HBITMAP d = CreateBitmap(4, 1, 1, 1, dst_bits);
    const HGDIOBJ old_s = SelectObject(src, s);
    const HGDIOBJ old_d = SelectObject(dst, d);
    EXPECT_EQ(SelectObject(src, d), 0);  // a bitmap is in one context at a time
    BitBlt(dst, 0, 0, 4, 1, src, 0, 0, k.rop);
    EXPECT_EQ(Pixels(BitmapToPbm(d)), k.black) << std::hex << k.rop;
    SelectObject(src, old_s);
    SelectObject(dst, old_d);
    DeleteObject(s);
    DeleteObject(d);
    DeleteDC(src);
    DeleteDC(dst);
  }
  BITMAP bm;
  const HBITMAP wide = CreateBitmap(17, 3, 1, 1, nullptr);
  ASSERT_EQ(GetObject(wide, sizeof bm, &bm), static_cast<int16_t>(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 17);
  EXPECT_EQ(bm.bmWidthBytes, 4);  // rows are whole 16-bit words
  DeleteObject(wide);
  EXPECT_EQ(CreateBitmap(0, 3, 1, 1, nullptr), 0);
  EXPECT_EQ(CreateBitmap(8, 3, 1, 8, nullptr), 0);
}

TEST(Gdi, StretchBltGrowsLikeImageMagicksSampleAndKeepsBlackWhenShrinking) {
  // A 7 x 5 picture with a frame, a dot and a diagonal.
  Canvas small(7, 5);
  Rectangle(small.dc, 0, 0, 7, 5);
  SetPixel(small.dc, 3, 2, 0);
  MoveTo(small.dc, 1, 1);
  LineTo(small.dc, 3, 3);
  char dir[] = "/tmp/gdi-stretch-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string in = std::string(dir) + "/in.pbm";
  if (FILE* f = fopen(in.c_str(), "w")) {
    fputs(BitmapToPbm(small.bitmap).c_str(), f);
    fclose(f);
  }
  Canvas big(21, 15);
  ASSERT_TRUE(StretchBlt(big.dc, 0, 0, 21, 15, small.dc, 0, 0, 7, 5, SRCCOPY));
  const std::string expected = Shell("convert " + in + " -sample 300% -compress none pbm:-");
  ASSERT_FALSE(Pixels(expected).empty());
  EXPECT_EQ(Pixels(BitmapToPbm(big.bitmap)), Pixels(expected));
  Shell(std::string("rm -rf ") + dir);

  // Shrinking a one-pixel black line by 4 keeps it.
  Canvas lined(16, 16);
  MoveTo(lined.dc, 0, 5);
  LineTo(lined.dc, 16, 5);
  Canvas shrunk(4, 4);
  ASSERT_TRUE(StretchBlt(shrunk.dc, 0, 0, 4, 4, lined.dc, 0, 0, 16, 16, SRCCOPY));
  EXPECT_EQ(Pixels(BitmapToPbm(shrunk.bitmap)), "0000111100000000");
  // A negative width mirrors: the line is its own mirror image.
  PatBlt(shrunk.dc, 0, 0, 4, 4, WHITENESS);
  ASSERT_TRUE(StretchBlt(shrunk.dc, 4, 0, -4, 4, lined.dc, 0, 0, 16, 16, SRCCOPY));
  EXPECT_EQ(Pixels(BitmapToPbm(shrunk.bitmap)), "0000111100000000");
}

TEST(Gdi, StretchedDibMatchesImageMagick) {
  // A 10 x 6 bottom-up DIB whose colour table says 0 = white, 1 = black (as
  // PBM does), so its rows can be written as a PBM for the oracle.
  const char* rows[6] = {"1111111111", "1000000001", "1011110001",
                         "1000011001", "1000000001", "1111111111"};  // top first
  BITMAPINFO info;
  info.bmiHeader.biWidth = 10;
  info.bmiHeader.biHeight = 6;
  info.bmiColors[0] = RGBQUAD{255, 255, 255, 0};
  info.bmiColors[1] = RGBQUAD{0, 0, 0, 0};
  uint8_t bits[6 * 4] = {};
  std::string pbm = "P1\n10 6\n";
  for (int r = 0; r < 6; ++r) {
    pbm += std::string(rows[r]) + "\n";
    for (int x = 0; x < 10; ++x)
      if (rows[r][x] == '1') bits[(5 - r) * 4 + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  }
  char dir[] = "/tmp/gdi-dib-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string in = std::string(dir) + "/in.pbm";
  if (FILE* f = fopen(in.c_str(), "w")) {
    fputs(pbm.c_str(), f);
    fclose(f);
  }
  Canvas c(20, 18);
  EXPECT_EQ(StretchDIBits(c.dc, 0, 0, 20, 18, 0, 0, 10, 6, bits, &info, DIB_RGB_COLORS, SRCCOPY), 6);
  const std::string expected =
      Shell("convert " + in + " -sample 200%x300% -compress none pbm:-");
  ASSERT_FALSE(Pixels(expected).empty());
  EXPECT_EQ(Pixels(BitmapToPbm(c.bitmap)), Pixels(expected));
  Shell(std::string("rm -rf ") + dir);

  // Read back as a DIB (0 = black in the table GetDIBits gives) and set
  // again: the same picture.
  BITMAPINFO back;
  std::vector<uint8_t> got(4 * 18);
  ASSERT_EQ(GetDIBits(c.dc, c.bitmap, 0, 18, got.data(), &back, DIB_RGB_COLORS), 18);
  EXPECT_EQ(back.bmiHeader.biHeight, 18);
  const std::string before = BitmapToPbm(c.bitmap);
  PatBlt(c.dc, 0, 0, 20, 18, WHITENESS);
  EXPECT_EQ(SetDIBits(c.dc, c.bitmap, 0, 18, got.data(), &back, DIB_RGB_COLORS), 18);
  EXPECT_EQ(BitmapToPbm(c.bitmap), before);
  info.bmiHeader.biBitCount = 16;  // no such depth here
  EXPECT_EQ(StretchDIBits(c.dc, 0, 0, 20, 18, 0, 0, 10, 6, bits, &info, DIB_RGB_COLORS, SRCCOPY), 0);
}

}  // namespace
