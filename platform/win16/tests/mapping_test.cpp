// Mapping modes and device capabilities: every mode's scale on a 96 dpi
// memory context and on a 200 dpi page of the DIB driver, origins, the
// isotropic rule, and a page drawn the way pages are rasterised (one page
// unit two dots, y upward) straight into the packed DIB's memory.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/win16/fonts.h"
#include "platform/win16/gdi.h"
#include "platform/win16/regions.h"
#include "platform/win16/tests/picture.h"

namespace {

using namespace win16;

// A packed one-bit DIB of w x h at `ppm` pixels per metre, all white: the
// 40-byte header, black and white, then bottom-up rows.
std::vector<uint8_t> PackedDib(int w, int h, int ppm) {
  const size_t stride = static_cast<size_t>((w + 31) / 32) * 4;
  std::vector<uint8_t> dib(48 + stride * h, 0xFF);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) dib[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  std::memset(dib.data(), 0, 48);
  put32(0, 40);
  put32(4, static_cast<uint32_t>(w));
  put32(8, static_cast<uint32_t>(h));
  dib[12] = 1;
  dib[14] = 1;
  put32(20, static_cast<uint32_t>(stride * h));
  put32(24, static_cast<uint32_t>(ppm));
  put32(28, static_cast<uint32_t>(ppm));
  put32(44, 0x00FFFFFF);  // colour 1 white; colour 0 stays black
  return dib;
}

bool DibBlack(const std::vector<uint8_t>& dib, int w, int h, int x, int y) {
  const size_t stride = static_cast<size_t>((w + 31) / 32) * 4;
  return !((dib[48 + (h - 1 - y) * stride + x / 8] >> (7 - x % 8)) & 1);
}

TEST(Mapping, EachModeScalesByTheDevicesResolution) {
  std::vector<uint8_t> page = PackedDib(1728, 2200, 7874);
  const HDC dib = CreateDC("DIB", nullptr, nullptr, page.data());
  ASSERT_NE(dib, 0);
  const HDC memory = CreateCompatibleDC(0);
  struct Case {
    bool on_page;  // the 200 dpi page, else the 96 dpi memory context
    int16_t mode;
    POINT logical, device;
  };
  for (const Case& c : {Case{false, MM_TEXT, {10, 20}, {10, 20}},
                        Case{false, MM_LOMETRIC, {254, -254}, {96, 96}},
                        Case{true, MM_LOMETRIC, {254, -127}, {200, 100}},
                        Case{false, MM_HIMETRIC, {2540, -2540}, {96, 96}},
                        Case{true, MM_LOENGLISH, {100, -50}, {200, 100}},
                        Case{false, MM_HIENGLISH, {1000, -500}, {96, 48}},
                        Case{false, MM_TWIPS, {1440, -720}, {96, 48}},
                        Case{true, MM_TWIPS, {-144, 72}, {-20, -10}}}) {
    const HDC dc = c.on_page ? dib : memory;
    SetMapMode(dc, c.mode);
    POINT p = c.logical;
    ASSERT_TRUE(LPtoDP(dc, &p, 1));
    EXPECT_EQ(p.x, c.device.x) << c.mode << (c.on_page ? " page" : " memory");
    EXPECT_EQ(p.y, c.device.y) << c.mode << (c.on_page ? " page" : " memory");
    ASSERT_TRUE(DPtoLP(dc, &p, 1));
    EXPECT_EQ(p.x, c.logical.x) << c.mode;
    EXPECT_EQ(p.y, c.logical.y) << c.mode;
    // The fixed modes keep their extents.
    if (c.mode != MM_TEXT) {
      EXPECT_EQ(SetWindowExt(dc, 1, 1), 0u);
    }
  }

  // Origins: logical (20, 30) less the window origin plus the viewport's.
  SetMapMode(memory, MM_TEXT);
  SetWindowOrg(memory, 10, 10);
  SetViewportOrg(memory, 5, 5);
  POINT p{20, 30};
  LPtoDP(memory, &p, 1);
  EXPECT_EQ(p.x, 15);
  EXPECT_EQ(p.y, 25);
  EXPECT_EQ(OffsetWindowOrg(memory, 5, 0), static_cast<DWORD>(MAKELPARAM(10, 10)));
  p = {20, 30};
  LPtoDP(memory, &p, 1);
  EXPECT_EQ(p.x, 10);

  // Isotropic: the larger viewport extent shrinks so x and y units match.
  SetWindowOrg(memory, 0, 0);
  SetViewportOrg(memory, 0, 0);
  SetMapMode(memory, MM_ISOTROPIC);
  SetWindowExt(memory, 100, 100);
  SetViewportExt(memory, 400, 200);
  EXPECT_EQ(GetViewportExt(memory), static_cast<DWORD>(MAKELPARAM(200, 200)));
  p = {100, 100};
  LPtoDP(memory, &p, 1);
  EXPECT_EQ(p.x, 200);
  EXPECT_EQ(p.y, 200);
  SetMapMode(memory, MM_ANISOTROPIC);
  EXPECT_EQ(SetWindowExt(memory, 0, 5), 0u);  // an extent of 0 is refused
  SetViewportExt(memory, 400, 200);
  EXPECT_EQ(GetViewportExt(memory), static_cast<DWORD>(MAKELPARAM(400, 200)));
  DeleteDC(memory);
  DeleteDC(dib);
}

TEST(Mapping, DeviceCapsOfTheDisplayAColourContextAndThePage) {
  std::vector<uint8_t> page = PackedDib(1728, 2200, 7874);
  const HDC dib = CreateDC("DIB", nullptr, nullptr, page.data());
  const HDC mono = CreateCompatibleDC(0);
  picture::Canvas colour(4, 4, 24);
  struct Case {
    HDC dc;
    int16_t index;
    int16_t value;
  };
  for (const Case& c : {Case{mono, LOGPIXELSX, 96}, Case{mono, LOGPIXELSY, 96},
                        Case{mono, HORZRES, 640}, Case{mono, VERTRES, 480},
                        Case{mono, HORZSIZE, 169}, Case{mono, VERTSIZE, 127},
                        Case{mono, BITSPIXEL, 1}, Case{mono, PLANES, 1},
                        Case{mono, NUMCOLORS, 2}, Case{colour.dc, BITSPIXEL, 24},
                        Case{dib, LOGPIXELSX, 200}, Case{dib, LOGPIXELSY, 200},
                        Case{dib, HORZRES, 1728}, Case{dib, VERTRES, 2200},
                        Case{dib, HORZSIZE, 219}, Case{dib, VERTSIZE, 279},
                        Case{dib, BITSPIXEL, 1}, Case{dib, NUMCOLORS, 2}}) {
    EXPECT_EQ(GetDeviceCaps(c.dc, c.index), c.value) << c.index;
  }
  EXPECT_TRUE(GetDeviceCaps(dib, RASTERCAPS) & RC_STRETCHDIB);
  // A page-sized memory bitmap of 219.5 x 279.4 mm draws at 200 dpi.
  picture::Canvas sheet(1728, 2200);
  EXPECT_EQ(SetBitmapDimension(sheet.bitmap, 2195, 2794), 0u);
  for (const Case& c : {Case{sheet.dc, LOGPIXELSX, 200}, Case{sheet.dc, LOGPIXELSY, 200},
                        Case{sheet.dc, HORZRES, 1728}, Case{sheet.dc, VERTSIZE, 279}}) {
    EXPECT_EQ(GetDeviceCaps(c.dc, c.index), c.value) << "sheet " << c.index;
  }
  SetMapMode(sheet.dc, MM_LOENGLISH);
  POINT inch{100, -100};
  LPtoDP(sheet.dc, &inch, 1);
  EXPECT_EQ(inch.x, 200);
  EXPECT_EQ(inch.y, 200);
  EXPECT_EQ(GetBitmapDimension(sheet.bitmap), static_cast<DWORD>(MAKELPARAM(2195, 2794)));
  EXPECT_TRUE(GetDeviceCaps(mono, RASTERCAPS) & RC_BITBLT);
  // A context compatible with a colour one makes colour bitmaps.
  const HDC child = CreateCompatibleDC(colour.dc);
  const HBITMAP b = CreateCompatibleBitmap(child, 2, 2);
  BITMAP bm;
  GetObject(b, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  DeleteObject(b);
  DeleteDC(child);
  DeleteDC(mono);
  DeleteDC(dib);

  // The display's context is colour at the screen's size; of DIBs only the
  // one-bit DIB driver: anything else is refused.
  const HDC display = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  ASSERT_NE(display, 0);
  EXPECT_EQ(GetDeviceCaps(display, BITSPIXEL), 24);
  EXPECT_EQ(GetDeviceCaps(display, HORZRES), 640);
  DeleteDC(display);
  const HDC screen = GetDC(0);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 24);
  ReleaseDC(0, screen);
  EXPECT_EQ(CreateDC("PRINTER", nullptr, nullptr, page.data()), 0);
  std::vector<uint8_t> odd = PackedDib(8, 8, 0);
  odd[14] = 8;
  EXPECT_EQ(CreateDC("DIB", nullptr, nullptr, odd.data()), 0);
}

TEST(Mapping, APageInHundredthsOfAnInchLandsOnTheRightDots) {
  // One page unit (0.01 inch, y upward) is two dots.
  constexpr int kW = 1728, kH = 2200;
  std::vector<uint8_t> page = PackedDib(kW, kH, 7874);
  const HDC dc = CreateDC("DIB", nullptr, nullptr, page.data());
  ASSERT_NE(dc, 0);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExt(dc, 100, -100);
  SetViewportExt(dc, 200, 200);
  const HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_BRUSH));
  Rectangle(dc, 100, -100, 200, -200);
  SelectObject(dc, old);
  EXPECT_TRUE(DibBlack(page, kW, kH, 200, 200));
  EXPECT_TRUE(DibBlack(page, kW, kH, 399, 399));
  EXPECT_FALSE(DibBlack(page, kW, kH, 400, 300));
  EXPECT_FALSE(DibBlack(page, kW, kH, 199, 300));
  EXPECT_FALSE(DibBlack(page, kW, kH, 300, 400));

  // A font's height is logical: 33 units make a cell of 66 dots. The text
  // goes down the page from the rectangle's top-left corner.
  const int16_t height = static_cast<int16_t>((12 * GetDeviceCaps(dc, LOGPIXELSY) + 36) / 72);
  EXPECT_EQ(height, 33);
  const HFONT font = CreateFont(height, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 2, 0, "Arial");
  SelectObject(dc, font);
  TEXTMETRIC tm;
  ASSERT_TRUE(GetTextMetrics(dc, &tm));
  EXPECT_NEAR(tm.tmHeight, 33, 1);
  SetBkMode(dc, TRANSPARENT);
  RECT r{500, -100, 500, -100};
  DrawText(dc, "Hl\r\nHl", -1, &r, DT_NOCLIP | DT_LEFT);
  int top = kH, bottom = -1, left = kW;
  for (int y = 0; y < kH; ++y)
    for (int x = 900; x < kW; ++x)
      if (DibBlack(page, kW, kH, x, y)) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        left = std::min(left, x);
      }
  EXPECT_GE(top, 200);
  EXPECT_LE(top, 200 + 66 - 40);  // the ascender of H within the first cell
  EXPECT_NEAR(bottom, 200 + 66 + tm.tmAscent * 2, 6);  // second line's baseline
  EXPECT_NEAR(left, 1000, 6);
  SelectObject(dc, 0);
  DeleteDC(dc);
  DeleteObject(font);
}

}  // namespace

namespace {

using namespace win16;

TEST(Mapping, SaveDcAndRestoreDcBringBackTheState) {
  picture::Canvas c(40, 30);
  const HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  EXPECT_EQ(SaveDC(c.dc), 1);
  SetMapMode(c.dc, MM_ANISOTROPIC);
  SetViewportExt(c.dc, 2, 2);
  SetTextColor(c.dc, RGB(0, 0, 255));
  const HGDIOBJ black = SelectObject(c.dc, red);
  IntersectClipRect(c.dc, 0, 0, 5, 5);
  EXPECT_EQ(SaveDC(c.dc), 2);
  SetMapMode(c.dc, MM_TEXT);
  SelectClipRgn(c.dc, 0);
  // Back to depth 2: the mapping and the clip of the first changes.
  ASSERT_TRUE(RestoreDC(c.dc, -1));
  EXPECT_EQ(GetMapMode(c.dc), MM_ANISOTROPIC);
  RECT box;
  GetClipBox(c.dc, &box);
  EXPECT_EQ(box.right, 5);
  // Back to depth 1: everything as it was; depth 2 is gone.
  EXPECT_EQ(SaveDC(c.dc), 2);
  ASSERT_TRUE(RestoreDC(c.dc, 1));
  EXPECT_EQ(GetMapMode(c.dc), MM_TEXT);
  EXPECT_EQ(GetTextColor(c.dc), 0u);
  GetClipBox(c.dc, &box);
  EXPECT_EQ(box.right, 40);
  EXPECT_FALSE(RestoreDC(c.dc, -1));  // nothing saved any more
  EXPECT_EQ(SelectObject(c.dc, black), black);  // the black pen was back
  EXPECT_TRUE(DeleteObject(red));
}

}  // namespace
