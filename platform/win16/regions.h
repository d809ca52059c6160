// Regions and clipping: rectangle regions combined by pixman's region
// arithmetic, the clip region of a device context (device coordinates, as
// GDI keeps it) and the calls that paint through a region. Every drawing
// call of the GDI honours the clip.
#pragma once

#include "platform/win16/gdi.h"

namespace win16 {

using HRGN = uint16_t;

// Region kinds, the answer of the calls that build or read regions.
constexpr int16_t RGN_ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3;
constexpr int16_t RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5;

// A region of the rectangle's pixels, right and bottom edges outside; an
// empty or inverted rectangle gives an empty region.
HRGN CreateRectRgn(int16_t left, int16_t top, int16_t right, int16_t bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
void SetRectRgn(HRGN region, int16_t left, int16_t top, int16_t right, int16_t bottom);
// The pixels whose centres lie inside the ellipse inscribed in the
// rectangle, or inside the polygon by the fill mode (ALTERNATE, WINDING).
HRGN CreateEllipticRgn(int16_t left, int16_t top, int16_t right, int16_t bottom);
HRGN CreateEllipticRgnIndirect(const RECT* rect);
HRGN CreatePolygonRgn(const POINT* points, int16_t count, int16_t fill_mode);
// dest = a op b (RGN_COPY: a); dest may be a or b. Returns the kind.
int16_t CombineRgn(HRGN dest, HRGN a, HRGN b, int16_t op);
BOOL PtInRegion(HRGN region, int16_t x, int16_t y);
BOOL RectInRegion(HRGN region, const RECT* rect);  // any part of it
BOOL EqualRgn(HRGN a, HRGN b);
int16_t GetRgnBox(HRGN region, RECT* rect);
int16_t OffsetRgn(HRGN region, int16_t x, int16_t y);

// The context's clip becomes a copy of the region (null: no clip). Regions
// are in device coordinates.
int16_t SelectClipRgn(HDC dc, HRGN region);
// These take logical coordinates and narrow or cut the clip.
int16_t IntersectClipRect(HDC dc, int16_t left, int16_t top, int16_t right, int16_t bottom);
int16_t ExcludeClipRect(HDC dc, int16_t left, int16_t top, int16_t right, int16_t bottom);
int16_t OffsetClipRgn(HDC dc, int16_t x, int16_t y);
// The smallest rectangle round where the context can draw, in logical
// coordinates.
int16_t GetClipBox(HDC dc, RECT* rect);
// Whether any of the logical rectangle or point can be drawn on.
BOOL RectVisible(HDC dc, const RECT* rect);
BOOL PtVisible(HDC dc, int16_t x, int16_t y);

// Painting a region (logical coordinates, as GDI takes them): with a brush,
// with the context's brush, inverted, or framed w x h units wide.
BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush);
BOOL PaintRgn(HDC dc, HRGN region);
BOOL InvertRgn(HDC dc, HRGN region);
BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int16_t w, int16_t h);

}  // namespace win16
