// GDI: one-bit and colour bitmaps and the device contexts that draw into
// them (pens, brushes with the stock objects, rectangles, lines, pixels,
// BitBlt and StretchBlt with the ternary raster operations, DIBs), mapping
// modes and clipping.
//
// One-bit bitmaps keep Windows' monochrome layout: rows top first, each a
// whole number of 16-bit words, most significant bit first; a set bit is
// white (the background), a clear bit black. Colours drawn on them become
// black or white by their brightness (above 128 of 255 is white). Colour
// bitmaps hold 32 bits a pixel (x8r8g8b8, as pixman keeps them).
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
// of ((width + 15) / 16) * 2 bytes) or white when bits is null; with 24 or
// 32 bits a pixel a colour bitmap (rows of width * 4 bytes, x8r8g8b8, black
// when bits is null); 0 when the size is not positive, over 32767, or the
// format is none of these.
HBITMAP CreateBitmap(int16_t width, int16_t height, uint8_t planes, uint8_t bits_per_pixel,
                     const void* bits);
// A bitmap of the context's format: colour when the context's bitmap is
// colour, or it is a memory context made compatible with a colour one.
HBITMAP CreateCompatibleBitmap(HDC dc, int16_t width, int16_t height);
// The bitmap's physical size in 0.1 mm (0, 0: none, the default). A memory
// context whose bitmap has one reports that bitmap's size and the resolution
// it gives (GetDeviceCaps, the fixed mapping modes), so a page-sized bitmap
// of 2195 x 2794 (1728 x 2200 dots) draws at 200 dpi. Returns the old size.
DWORD SetBitmapDimension(HBITMAP bitmap, int16_t x, int16_t y);
DWORD GetBitmapDimension(HBITMAP bitmap);
// A memory device context with a 1 x 1 bitmap selected, the black pen and the
// white brush.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
HPEN CreatePen(int16_t style, int16_t width, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);
// Selects a bitmap, pen, brush or font (stock objects included); returns the
// one it replaces, 0 when the object or the context does not exist. A region
// becomes the clip (as SelectClipRgn; the answer is the region's kind).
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
// The colour set (as the surface holds it), 0xFFFFFFFF outside the clip.
COLORREF SetPixel(HDC dc, int16_t x, int16_t y, COLORREF color);
COLORREF GetPixel(HDC dc, int16_t x, int16_t y);  // 0xFFFFFFFF outside the bitmap
// Any ternary raster operation; between one bit and colour the source is
// mapped through the contexts' colours (SetTextColor, SetBkColor). Sizes go
// through each context's mapping.
BOOL BitBlt(HDC dest, int16_t x, int16_t y, int16_t w, int16_t h, HDC src, int16_t sx,
            int16_t sy, DWORD rop);

// A module's bitmap (MAKEINTRESOURCE id) as a new bitmap object. The
// resource's bytes: width and height as little-endian 16-bit numbers, then the
// rows in the layout above. 0 when there is no such resource or it is short.
HBITMAP LoadBitmap(HINSTANCE instance, const char* name);

// System colours (GetSysColor): Windows 3.1's standard scheme. A brush
// handle of a colour's number plus one (a class's hbrBackground) paints in
// that colour.
constexpr int16_t COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_ACTIVECAPTION = 2,
                  COLOR_INACTIVECAPTION = 3, COLOR_MENU = 4, COLOR_WINDOW = 5,
                  COLOR_WINDOWFRAME = 6, COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8,
                  COLOR_CAPTIONTEXT = 9, COLOR_ACTIVEBORDER = 10, COLOR_INACTIVEBORDER = 11,
                  COLOR_APPWORKSPACE = 12, COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14,
                  COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16, COLOR_GRAYTEXT = 17,
                  COLOR_BTNTEXT = 18, COLOR_INACTIVECAPTIONTEXT = 19, COLOR_BTNHIGHLIGHT = 20;
COLORREF GetSysColor(int16_t index);
// The 16 colours of the VGA palette (0 black ... 7 light grey, 8 dark grey
// ... 15 white), which the system colours are made of.
COLORREF VgaColour(int16_t index);

// Device contexts on windows. Each window has a colour surface of its
// client area's size (white when made or resized), which GetDC's contexts
// draw into; a window with a frame also has a surface of its whole size for
// GetWindowDC, which the frame is drawn on and the client area's surface is
// composed over (without a frame, GetWindowDC is GetDC). BeginPaint sends WM_ERASEBKGND (fErase stays set when the
// window answers 0) and marks the window painted. GetDC(0) and
// CreateDC("DISPLAY") give a colour context of the screen's size.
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
// The surface of the whole window that GetWindowDC draws on; 0 before.
HBITMAP WindowFrameSurface(HWND hwnd);
// Moves the pixels of the window's surface within `area` (client
// coordinates) by dx, dy; what moves out of the area is dropped, what it
// uncovers keeps its old pixels (ScrollWindow).
void ScrollSurface(HWND hwnd, const RECT& area, int dx, int dy);

// Copies a w x h source rectangle onto a dw x dh one, applying the raster
// operation. Growing repeats pixels (nearest); shrinking follows the
// destination's stretch mode (SetStretchBltMode; the default BLACKONWHITE
// lets black win, so thin black lines survive). Colour sources are scaled by
// pixman. Sizes of opposite signs mirror the picture.
BOOL StretchBlt(HDC dest, int16_t x, int16_t y, int16_t dw, int16_t dh, HDC src, int16_t sx,
                int16_t sy, int16_t sw, int16_t sh, DWORD rop);

// Device-independent bitmaps of 1, 4, 8 or 24 bits a pixel (BI_RGB): rows of
// whole 32-bit words, bottom row first when biHeight is positive (top first
// when negative); 1, 4 and 8 bits index the colour table (biClrUsed entries,
// or all 2^n when 0), 24 bits are blue, green, red. On a one-bit bitmap the
// colours become black or white by brightness. Other depths and compressions
// are refused.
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
  RGBQUAD bmiColors[256];
};
constexpr UINT DIB_RGB_COLORS = 0;

// Sets `lines` rows of the bitmap from the DIB, starting at DIB row `start`
// (counted from the DIB's first stored row); returns the rows set, 0 on error.
int16_t SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
                  const BITMAPINFO* info, UINT usage);
// Reads rows of the bitmap into a DIB of the bitmap's width: with
// info->bmiHeader.biBitCount 24 or 32 a DIB of that depth (blue, green, red
// bytes), with any other a one-bit DIB with the colour table black, white
// (bits null: fills in the header only); returns the rows.
int16_t GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
                  UINT usage);
// StretchBlt from a DIB; the source rectangle's y counts from the DIB's
// bottom row for a bottom-up DIB, as GDI does. Returns the rows drawn.
int16_t StretchDIBits(HDC dc, int16_t x, int16_t y, int16_t dw, int16_t dh, int16_t sx, int16_t sy,
                      int16_t sw, int16_t sh, const void* bits, const BITMAPINFO* info,
                      UINT usage, DWORD rop);

// The bitmap as a binary PPM (P6), one-bit bitmaps included; for tests.
std::string BitmapToPpm(HBITMAP bitmap);

// The bitmap as a plain PBM (P1 rows of 0 for white, 1 for black: PBM's own
// meaning), for tests and dumps; empty for no bitmap.
std::string BitmapToPbm(HBITMAP bitmap);

// GDI objects alive in this process, stock objects apart (for leak checks).
size_t GdiObjectCount();

// ----------------------------------------------------------------- colour

// Text and background colours: text colour for text and for the black pixels
// of a one-bit source blitted onto colour, background colour for its white
// pixels, for the gaps of styled pens and hatches in OPAQUE mode, and, going
// from colour to one bit, the colour that becomes white. Each returns the
// previous colour (0x80000000 for no context).
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetTextColor(HDC dc);
COLORREF GetBkColor(HDC dc);

constexpr int16_t HS_HORIZONTAL = 0, HS_VERTICAL = 1, HS_FDIAGONAL = 2, HS_BDIAGONAL = 3,
                  HS_CROSS = 4, HS_DIAGCROSS = 5;
constexpr int16_t BS_SOLID = 0, BS_NULL = 1, BS_HATCHED = 2, BS_PATTERN = 3;
// Hatched brushes: 8 x 8 patterns aligned on the device origin, lines in the
// brush's colour, the rest the background colour (OPAQUE) or left alone.
HBRUSH CreateHatchBrush(int16_t hatch, COLORREF colour);
// A brush from a bitmap's top-left 8 x 8 pixels (a copy); a one-bit pattern
// draws its black pixels in the text colour and its white in the background
// colour, as Windows does.
HBRUSH CreatePatternBrush(HBITMAP bitmap);

// The device point where hatches and patterns begin (0 to 7 each way);
// returns the previous one. UnrealizeObject has nothing to undo here.
DWORD SetBrushOrg(HDC dc, int16_t x, int16_t y);
BOOL UnrealizeObject(HGDIOBJ object);

constexpr int16_t PS_DASH = 1, PS_DOT = 2, PS_INSIDEFRAME = 6;
// Binary raster operations for pens and shape insides.
constexpr int16_t R2_BLACK = 1, R2_NOTMERGEPEN = 2, R2_MASKNOTPEN = 3, R2_NOTCOPYPEN = 4,
                  R2_MASKPENNOT = 5, R2_NOT = 6, R2_XORPEN = 7, R2_NOTMASKPEN = 8,
                  R2_MASKPEN = 9, R2_NOTXORPEN = 10, R2_NOP = 11, R2_MERGENOTPEN = 12,
                  R2_COPYPEN = 13, R2_MERGEPENNOT = 14, R2_MERGEPEN = 15, R2_WHITE = 16;
int16_t SetROP2(HDC dc, int16_t mode);  // previous mode, 0 for a bad one
int16_t GetROP2(HDC dc);

// More ternary raster operations (any of the 256 is applied by its index).
constexpr DWORD MERGECOPY = 0x00C000CA, MERGEPAINT = 0x00BB0226, NOTSRCERASE = 0x001100A6,
                SRCERASE = 0x00440328, PATPAINT = 0x00FB0A09, PATINVERT = 0x005A0049;

// How StretchBlt joins source pixels when shrinking: BLACKONWHITE keeps black
// (AND), WHITEONBLACK keeps white (OR), COLORONCOLOR drops rows and columns
// (nearest, through pixman on colour).
constexpr int16_t BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3;
int16_t SetStretchBltMode(HDC dc, int16_t mode);
int16_t GetStretchBltMode(HDC dc);

// A bitmap of the context's format from a DIB (CBM_INIT: with its bits).
constexpr DWORD CBM_INIT = 4;
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage);
// The DIB's w x h rectangle at (sx, sy) copied unscaled to (x, y), the
// source's y counted from the DIB's bottom row for a bottom-up DIB, as in
// StretchDIBits; `bits` holds the DIB's stored rows [start, start + lines),
// the rest counts as white. Returns the rows drawn.
int16_t SetDIBitsToDevice(HDC dc, int16_t x, int16_t y, int16_t w, int16_t h, int16_t sx,
                          int16_t sy, UINT start, UINT lines, const void* bits,
                          const BITMAPINFO* info, UINT usage);

// A context of the DIB driver (driver "DIB") on a packed one-bit DIB in
// memory (header, colour table, rows), the way pages are drawn: it draws
// into that memory directly, and its resolution comes from the header's
// pixels per metre (7874 = 200 dpi; 0 = 96). 0 for any other driver or a
// DIB that is not one bit deep with colour 0 black and colour 1 white.
HDC CreateDC(const char* driver, const char* device, const char* output, const void* init);

// The context's state (selected objects, colours, modes, mapping, clip and
// current position) kept on a stack: SaveDC returns the new depth (0 on
// error); RestoreDC goes back to depth n (-1: the last saved), dropping the
// states above it.
int16_t SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int16_t saved);

// Palettes: the one-bit and true-colour surfaces need none; the default
// palette (GetStockObject(DEFAULT_PALETTE)) is accepted and realising
// changes no colour.
using HPALETTE = uint16_t;
constexpr int16_t DEFAULT_PALETTE = 15;
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL background);
UINT RealizePalette(HDC dc);

// ----------------------------------------------------------------- mapping

constexpr int16_t MM_TEXT = 1, MM_LOMETRIC = 2, MM_HIMETRIC = 3, MM_LOENGLISH = 4,
                  MM_HIENGLISH = 5, MM_TWIPS = 6, MM_ISOTROPIC = 7, MM_ANISOTROPIC = 8;
// The metric and English modes scale by the device's resolution with y
// upward; ISOTROPIC keeps x and y units equal (the smaller scale wins when
// the extents change); ANISOTROPIC takes the extents as they are.
int16_t SetMapMode(HDC dc, int16_t mode);
int16_t GetMapMode(HDC dc);
// Each returns the previous pair (x low word, y high word); 0 when refused
// (an extent of 0, or the mode fixes the extents).
DWORD SetWindowOrg(HDC dc, int16_t x, int16_t y);
DWORD SetWindowExt(HDC dc, int16_t x, int16_t y);
DWORD SetViewportOrg(HDC dc, int16_t x, int16_t y);
DWORD SetViewportExt(HDC dc, int16_t x, int16_t y);
DWORD OffsetWindowOrg(HDC dc, int16_t x, int16_t y);
DWORD OffsetViewportOrg(HDC dc, int16_t x, int16_t y);
DWORD GetWindowOrg(HDC dc);
DWORD GetWindowExt(HDC dc);
DWORD GetViewportOrg(HDC dc);
DWORD GetViewportExt(HDC dc);
BOOL LPtoDP(HDC dc, POINT* points, int16_t count);
BOOL DPtoLP(HDC dc, POINT* points, int16_t count);

// GetDeviceCaps indexes (LOGPIXELSX/Y are in fonts.h).
constexpr int16_t HORZSIZE = 4, VERTSIZE = 6, HORZRES = 8, VERTRES = 10, BITSPIXEL = 12,
                  PLANES = 14, NUMCOLORS = 24, RASTERCAPS = 38;
// TECHNOLOGY: DT_METAFILE for a metafile context, DT_RASDISPLAY otherwise.
constexpr int16_t TECHNOLOGY = 2, DT_RASDISPLAY = 1, DT_METAFILE = 5;
constexpr int16_t RC_BITBLT = 0x0001, RC_BITMAP64 = 0x0008, RC_DI_BITMAP = 0x0080,
                  RC_DIBTODEV = 0x0200, RC_STRETCHBLT = 0x0800, RC_STRETCHDIB = 0x2000;

// ----------------------------------------------------------------- shapes

constexpr int16_t ALTERNATE = 1, WINDING = 2;
int16_t SetPolyFillMode(HDC dc, int16_t mode);
// Lines through the points with the pen (each segment's end point excluded,
// as LineTo; the current position is not used or moved).
BOOL Polyline(HDC dc, const POINT* points, int16_t count);
// The closed polygon: inside with the brush by the fill mode, outline with
// the pen.
BOOL Polygon(HDC dc, const POINT* points, int16_t count);
// The ellipse inscribed in the rectangle (right and bottom edges excluded).
BOOL Ellipse(HDC dc, int16_t left, int16_t top, int16_t right, int16_t bottom);
// A rectangle whose corners are quarters of a w x h ellipse.
BOOL RoundRect(HDC dc, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t w,
               int16_t h);
// Part of the ellipse's outline, counter-clockwise from the ray through
// (x1, y1) to the ray through (x2, y2); Pie adds the two radii and fills,
// Chord the straight line between the ends and fills.
BOOL Arc(HDC dc, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t x1, int16_t y1,
         int16_t x2, int16_t y2);
BOOL Pie(HDC dc, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t x1, int16_t y1,
         int16_t x2, int16_t y2);
BOOL Chord(HDC dc, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t x1,
           int16_t y1, int16_t x2, int16_t y2);
// The focus rectangle: every other pixel of the outline inverted.
void DrawFocusRect(HDC dc, const RECT* rect);
int16_t FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
void InvertRect(HDC dc, const RECT* rect);

}  // namespace win16
