// A first part of GDI: one-bit bitmaps and the memory device contexts that
// draw into them (pens, brushes with the stock objects, rectangles, lines,
// pixels and BitBlt with the common raster operations).
//
// Bitmaps keep Windows' monochrome layout: rows top first, each a whole
// number of 16-bit words, most significant bit first; a set bit is white
// (the background), a clear bit black. Colours become black or white by
// their brightness (at least 128 of 255 is white).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win16/user.h"

namespace win16 {

using HDC = uint16_t;
using HBITMAP = uint16_t;
using HPEN = uint16_t;
using HGDIOBJ = uint16_t;
using COLORREF = DWORD;

constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<COLORREF>(r | (g << 8) | (b << 16));
}

struct BITMAP {
  int16_t bmType = 0;
  int16_t bmWidth = 0;
  int16_t bmHeight = 0;
  int16_t bmWidthBytes = 0;
  uint8_t bmPlanes = 1;
  uint8_t bmBitsPixel = 1;
  void* bmBits = nullptr;
};

// Raster operations.
constexpr DWORD SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6,
                SRCINVERT = 0x00660046, NOTSRCCOPY = 0x00330008, PATCOPY = 0x00F00021,
                DSTINVERT = 0x00550009, BLACKNESS = 0x00000042, WHITENESS = 0x00FF0062;

constexpr int16_t PS_SOLID = 0, PS_NULL = 5;

// A one-bit bitmap of width x height, from `bits` in the layout above (rows
// of ((width + 15) / 16) * 2 bytes) or white when bits is null; 0 when the
// size is not positive, over 32767, or the bitmap is not one plane of one bit.
HBITMAP CreateBitmap(int16_t width, int16_t height, uint8_t planes, uint8_t bits_per_pixel,
                     const void* bits);
HBITMAP CreateCompatibleBitmap(HDC dc, int16_t width, int16_t height);
// A memory device context with a 1 x 1 bitmap selected, the black pen and the
// white brush.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
HPEN CreatePen(int16_t style, int16_t width, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);
// Selects a bitmap, pen or brush (stock objects included); returns the one it
// replaces, 0 when the object or the context does not exist.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Stock objects cannot be deleted (TRUE, nothing happens); a selected one is
// refused.
BOOL DeleteObject(HGDIOBJ object);
int16_t GetObject(HGDIOBJ object, int16_t size, void* out);  // BITMAP for a bitmap

BOOL PatBlt(HDC dc, int16_t x, int16_t y, int16_t w, int16_t h, DWORD rop);
int16_t FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// The outline with the pen (inside right and bottom edges excluded, as GDI
// draws), the inside with the brush.
BOOL Rectangle(HDC dc, int16_t left, int16_t top, int16_t right, int16_t bottom);
DWORD MoveTo(HDC dc, int16_t x, int16_t y);
// A line from the current position up to, not including, the end point.
BOOL LineTo(HDC dc, int16_t x, int16_t y);
COLORREF SetPixel(HDC dc, int16_t x, int16_t y, COLORREF color);
COLORREF GetPixel(HDC dc, int16_t x, int16_t y);  // 0xFFFFFFFF outside the bitmap
BOOL BitBlt(HDC dest, int16_t x, int16_t y, int16_t w, int16_t h, HDC src, int16_t sx,
            int16_t sy, DWORD rop);

// A module's bitmap (MAKEINTRESOURCE id) as a new bitmap object. The
// resource's bytes: width and height as little-endian 16-bit numbers, then the
// rows in the layout above. 0 when there is no such resource or it is short.
HBITMAP LoadBitmap(HINSTANCE instance, const char* name);

// System colours (GetSysColor): the null display's standard scheme.
constexpr int16_t COLOR_WINDOW = 5, COLOR_WINDOWTEXT = 8, COLOR_BTNFACE = 15,
                  COLOR_BTNSHADOW = 16, COLOR_BTNTEXT = 18;
COLORREF GetSysColor(int16_t index);

// Device contexts on windows. Each window of the null display has a one-bit
// surface of its size (white when made or resized), which these contexts
// draw into; BeginPaint also marks the window painted.
struct PAINTSTRUCT {
  HDC hdc = 0;
  BOOL fErase = 0;
  RECT rcPaint;
};
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
int16_t ReleaseDC(HWND hwnd, HDC dc);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
void EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
// The window's surface (for dumps and tests); 0 before anything was drawn.
HBITMAP WindowSurface(HWND hwnd);

// Copies a w x h source rectangle onto a dw x dh one, applying the raster
// operation. Growing repeats pixels (nearest); shrinking joins the source
// pixels that fall on one destination pixel as the default stretch mode
// (BLACKONWHITE) does: black wins, so thin black lines survive. Negative
// sizes (mirroring) are refused.
BOOL StretchBlt(HDC dest, int16_t x, int16_t y, int16_t dw, int16_t dh, HDC src, int16_t sx,
                int16_t sy, int16_t sw, int16_t sh, DWORD rop);

// Device-independent bitmaps of one bit a pixel (BI_RGB): rows of whole
// 32-bit words, bottom row first when biHeight is positive (top first when
// negative); each bit indexes the two-colour table, whose colours become
// black or white by brightness. Other depths and compressions are refused.
struct BITMAPINFOHEADER {
  DWORD biSize = 40;
  LONG biWidth = 0;
  LONG biHeight = 0;
  WORD biPlanes = 1;
  WORD biBitCount = 1;
  DWORD biCompression = 0;
  DWORD biSizeImage = 0;
  LONG biXPelsPerMeter = 0;
  LONG biYPelsPerMeter = 0;
  DWORD biClrUsed = 0;
  DWORD biClrImportant = 0;
};
struct RGBQUAD {
  uint8_t rgbBlue = 0, rgbGreen = 0, rgbRed = 0, rgbReserved = 0;
};
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[2];
};
constexpr UINT DIB_RGB_COLORS = 0;

// Sets `lines` rows of the bitmap from the DIB, starting at DIB row `start`
// (counted from the DIB's first stored row); returns the rows set, 0 on error.
int16_t SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
                  const BITMAPINFO* info, UINT usage);
// Reads rows of the bitmap into a DIB of the bitmap's width with the colour
// table black, white (bits null: fills in the header only); returns the rows.
int16_t GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
                  UINT usage);
// StretchBlt from a DIB; the source rectangle's y counts from the DIB's
// bottom row for a bottom-up DIB, as GDI does. Returns the rows drawn.
int16_t StretchDIBits(HDC dc, int16_t x, int16_t y, int16_t dw, int16_t dh, int16_t sx, int16_t sy,
                      int16_t sw, int16_t sh, const void* bits, const BITMAPINFO* info,
                      UINT usage, DWORD rop);

// The bitmap as a plain PBM (P1 rows of 0 for white, 1 for black: PBM's own
// meaning), for tests and dumps; empty for no bitmap.
std::string BitmapToPbm(HBITMAP bitmap);

// GDI objects alive in this process, stock objects apart (for leak checks).
size_t GdiObjectCount();

}  // namespace win16
