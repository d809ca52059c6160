// What the GDI part's files share: the object table, surfaces, device
// contexts with their mapping and clipping, and the spans every primitive
// draws through (so that each honours the clip and the raster operation).
#pragma once

#include <pixman.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "platform/win16/fonts.h"
#include "platform/win16/gdi.h"

namespace win16 {

struct PrinterDevice;

// A surface: one bit a pixel (set bit white) or 32 bits (pixman's x8r8g8b8).
// Rows live in `own` or, for a context opened on a packed DIB, in the
// caller's memory (`ext`, bottom row first).
struct Bitmap {
  int width = 0, height = 0, bpp = 1, stride = 0;
  std::vector<uint8_t> own;
  uint8_t* ext = nullptr;
  bool bottom_up = false;
  int dpi_x = 96, dpi_y = 96;
  int dim_x = 0, dim_y = 0;  // SetBitmapDimension's size in 0.1 mm; 0: none
  uint8_t* Row(int y) {
    uint8_t* base = ext != nullptr ? ext : own.data();
    return base + static_cast<size_t>(bottom_up ? height - 1 - y : y) * stride;
  }
};

bool WhiteColour(COLORREF c);
// A pixel as a COLORREF (one-bit pixels are black or white); no bounds check.
COLORREF PixelAt(Bitmap& b, int x, int y);
void PutPixel(Bitmap& b, int x, int y, COLORREF c);

struct Pen {
  int16_t style = 0;  // PS_*
  int16_t width = 1;
  COLORREF colour = 0;
};

struct Brush {
  int16_t style = 0;  // BS_*
  COLORREF colour = 0xFFFFFF;
  int16_t hatch = 0;
  Bitmap pattern;  // BS_PATTERN: a copy of the bitmap
};

struct Region {
  Region() { pixman_region32_init(&r); }
  ~Region() { pixman_region32_fini(&r); }
  Region(const Region& o) {
    pixman_region32_init(&r);
    pixman_region32_copy(&r, const_cast<pixman_region32_t*>(&o.r));
  }
  Region& operator=(const Region& o) {
    if (this != &o) pixman_region32_copy(&r, const_cast<pixman_region32_t*>(&o.r));
    return *this;
  }
  pixman_region32_t r;
};

struct Dc {
  HBITMAP bitmap = 0;
  HBITMAP own_bitmap = 0;  // the 1 x 1 bitmap a new memory context starts with
  HPEN pen = 0;
  HBRUSH brush = 0;
  int pos_x = 0, pos_y = 0;  // current position, logical
  uint16_t font = 0;
  int16_t bk_mode = 2;  // OPAQUE
  COLORREF text_colour = 0, bk_colour = 0xFFFFFF;
  int16_t rop2 = 13;  // R2_COPYPEN
  int16_t stretch_mode = 1;  // BLACKONWHITE
  int16_t poly_fill = 1;  // ALTERNATE
  int brush_org_x = 0, brush_org_y = 0;  // where hatches and patterns start
  UINT text_align = 0;
  int char_extra = 0;
  int16_t map_mode = 1;  // MM_TEXT
  int wox = 0, woy = 0, wex = 1, wey = 1, vox = 0, voy = 0, vex = 1, vey = 1;
  bool has_clip = false;
  Region clip;  // device coordinates
  bool has_vis = false;
  Region vis;  // BeginPaint's update area
  bool colour_device = false;
  bool dib_driver = false;  // opened on a packed DIB (CreateDC "DIB")
  std::shared_ptr<PrinterDevice> printer;  // a printer's context: its driver and device
  std::vector<Dc> saved;  // SaveDC's states, oldest first
};

enum class Kind { kBitmap, kPen, kBrush, kDc, kRegion };

struct Object {
  Kind kind;
  Bitmap bitmap;
  Pen pen;
  Brush brush;
  Dc dc;
  Region region;
};

Object* FindObject(uint16_t handle, Kind kind);
uint16_t AddObject(std::unique_ptr<Object> o);
// A context that draws into `surface` (rows in memory of the caller's, as
// `ext`), with the black pen and the white brush; `setup` marks what kind
// of device it is. 0 when the table is full.
HDC AddContextOnSurface(const Bitmap& surface, const std::function<void(Dc&)>& setup);
Dc* DcOf(HDC dc);
Bitmap* SurfaceOf(HDC dc);
Pen PenOf(HPEN pen);
Brush BrushOf(HBRUSH brush);

// Logical to device coordinates of a context (rounded as GDI does).
int DeviceX(const Dc& dc, int x);
int DeviceY(const Dc& dc, int y);
// Lengths: logical to device and back, sign kept.
int DeviceDX(const Dc& dc, int dx);
int DeviceDY(const Dc& dc, int dy);
int LogicalDX(const Dc& dc, int dx);
int LogicalDY(const Dc& dc, int dy);

// Binary and ternary raster operations on colours, bit by bit.
uint32_t Rop2(int code, uint32_t pen, uint32_t dest);
uint32_t Rop3(DWORD rop, uint32_t pattern, uint32_t source, uint32_t dest);

// The brush's colour at a device pixel; false where a hatch leaves the
// background alone (transparent mode) or for the null brush.
bool BrushColourAt(const Brush& brush, const Dc& dc, int x, int y, COLORREF* out);

// Where a context may draw: the surface, the clip region and the update
// area, as device boxes. Spans outside are dropped.
class Target {
 public:
  explicit Target(HDC dc, const RECT* extra_clip = nullptr);
  bool ok() const { return dc_ != nullptr && bitmap_ != nullptr; }
  Dc& dc() { return *dc_; }
  Bitmap& bitmap() { return *bitmap_; }
  bool Visible(int x, int y) const {
    for (const pixman_box32_t& b : boxes_)
      if (x >= b.x1 && x < b.x2 && y >= b.y1 && y < b.y2) return true;
    return false;
  }
  // Calls f(a, z) for each visible run [a, z) of row y within [x0, x1).
  template <typename F>
  void Runs(int y, int x0, int x1, F f) {
    for (const pixman_box32_t& b : boxes_) {
      if (y < b.y1 || y >= b.y2) continue;
      const int a = std::max<int>(x0, b.x1), z = std::min<int>(x1, b.x2);
      if (a < z) f(a, z);
    }
  }
  // Calls f(x) for each visible pixel of row y in [x0, x1).
  template <typename F>
  void Span(int y, int x0, int x1, F f) {
    Runs(y, x0, x1, [&](int a, int z) {
      for (int x = a; x < z; ++x) f(x);
    });
  }
  // A run of one colour, copied (no raster operation); whole bytes at a
  // time on one bit.
  void Solid(int y, int x0, int x1, COLORREF c);
  // A pixel with the context's binary raster operation applied.
  void Mix(int x, int y, COLORREF c) {
    PutPixel(*bitmap_, x, y, Rop2(dc_->rop2, c, PixelAt(*bitmap_, x, y)) & 0xFFFFFF);
  }
  // A span of the brush (with the binary raster operation when `mix`).
  void BrushSpan(const Brush& brush, int y, int x0, int x1, bool mix);
  const std::vector<pixman_box32_t>& boxes() const { return boxes_; }

 private:
  Dc* dc_ = nullptr;
  Bitmap* bitmap_ = nullptr;
  std::vector<pixman_box32_t> boxes_;
};

// A one-bit surface's rows as they lie in memory (top row first unless the
// surface is a bottom-up DIB's).
struct SurfaceView {
  uint8_t* bits = nullptr;  // rows of `stride` bytes, set bit white
  int width = 0;
  int height = 0;
  int stride = 0;
};
// The one-bit bitmap selected into the context; false for no context or a
// colour bitmap.
bool DcSurface(HDC dc, SurfaceView* view);

// The context's font (0: the system font) and background mode; null for no
// context.
uint16_t* DcFont(HDC dc);
int16_t* DcBkMode(HDC dc);

}  // namespace win16

namespace win16 {

// A pen line in device pixels from (x0, y0) up to, not including, (x1, y1);
// `phase` carries a styled pen's dash position from segment to segment.
void DrawPenLine(Target& t, const Pen& pen, int x0, int y0, int x1, int y1, int* phase);
// The pen's width in device pixels (at least 1).
int PenWidth(const Dc& dc, const Pen& pen);
// The runs [x0, x1) of row y whose pixel centres lie inside a polygon (by
// the fill rule) or inside the ellipse inscribed in a rectangle.
void PolygonSpans(const std::vector<std::pair<double, double>>& points, bool winding,
                  const std::function<void(int, int, int)>& span);
void EllipseSpans(int left, int top, int right, int bottom,
                  const std::function<void(int, int, int)>& span);

}  // namespace win16

namespace win16 {

// The metafile record functions.
enum MetaFunction : uint16_t {
  kMetaEof = 0x0000,
  kMetaSaveDc = 0x001E,
  kMetaSetBkMode = 0x0102,
  kMetaSetMapMode = 0x0103,
  kMetaSetRop2 = 0x0104,
  kMetaSetPolyFillMode = 0x0106,
  kMetaSetStretchBltMode = 0x0107,
  kMetaSetTextCharExtra = 0x0108,
  kMetaRestoreDc = 0x0127,
  kMetaSelectObject = 0x012D,
  kMetaSetTextAlign = 0x012E,
  kMetaDibCreatePatternBrush = 0x0142,
  kMetaDeleteObject = 0x01F0,
  kMetaSetBkColor = 0x0201,
  kMetaSetTextColor = 0x0209,
  kMetaSetWindowOrg = 0x020B,
  kMetaSetWindowExt = 0x020C,
  kMetaSetViewportOrg = 0x020D,
  kMetaSetViewportExt = 0x020E,
  kMetaOffsetWindowOrg = 0x020F,
  kMetaOffsetViewportOrg = 0x0211,
  kMetaLineTo = 0x0213,
  kMetaMoveTo = 0x0214,
  kMetaCreatePenIndirect = 0x02FA,
  kMetaCreateFontIndirect = 0x02FB,
  kMetaCreateBrushIndirect = 0x02FC,
  kMetaPolygon = 0x0324,
  kMetaPolyline = 0x0325,
  kMetaExcludeClipRect = 0x0415,
  kMetaIntersectClipRect = 0x0416,
  kMetaEllipse = 0x0418,
  kMetaRectangle = 0x041B,
  kMetaSetPixel = 0x041F,
  kMetaTextOut = 0x0521,
  kMetaRoundRect = 0x061C,
  kMetaPatBlt = 0x061D,
  kMetaArc = 0x0817,
  kMetaPie = 0x081A,
  kMetaChord = 0x0830,
  kMetaExtTextOut = 0x0A32,
  kMetaDibStretchBlt = 0x0B41,
  kMetaStretchDib = 0x0F43,
};

// Metafile contexts (metafile.cpp). On a context made by CreateMetaFile the
// drawing calls record themselves instead of drawing, and the calls that
// set state record themselves and then keep the state as on any context.
bool MetaDc(HDC dc);
// Adds a record with these 16-bit parameters (a colour first, for the
// second form); returns TRUE, a drawing call's answer on a metafile context.
BOOL MetaRecord(HDC dc, uint16_t function, std::initializer_list<int> params);
BOOL MetaRecordColour(HDC dc, uint16_t function, COLORREF colour, std::initializer_list<int> params);
BOOL MetaPoints(HDC dc, uint16_t function, const POINT* points, int16_t count);
// Records the object's creation the first time the metafile meets it, then
// its selection; false for an object a metafile cannot hold (a bitmap, a
// region).
bool MetaSelect(HDC dc, HGDIOBJ object);
// The object is being deleted: every metafile that holds it records that.
void MetaObjectDeleted(HGDIOBJ object);
BOOL MetaText(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, UINT count,
              const int16_t* dx);
// StretchDIBits, and BitBlt or StretchBlt (a DIB of the source rectangle, or
// PATBLT for an operation without a source), on a metafile context.
BOOL MetaStretchDib(HDC dc, int x, int y, int dw, int dh, int sx, int sy, int sw, int sh,
                    const void* bits, const BITMAPINFO* info, DWORD rop);
BOOL MetaBlt(HDC dc, int x, int y, int dw, int dh, HDC src, int sx, int sy, int sw, int sh, DWORD rop);
// FillRect (or FrameRect) with a brush: selected, PATBLT, the old one back.
int16_t MetaBrushRects(HDC dc, const RECT* rect, HBRUSH brush, bool frame);

// Kinds of a handle, stock objects included.
bool IsPenObject(HGDIOBJ object);
bool IsBrushObject(HGDIOBJ object);
// The font's LOGFONT; false for no font.
bool GetFontObject(HFONT font, LOGFONT* lf);

}  // namespace win16
