/*
 * Keeps contexts, bitmaps, pens and brushes in one process-wide table of 16-bit handles and draws
 * on their surfaces in software. A typical drawing call finds its context, turns logical
 * coordinates into device pixels, builds a Target holding the visible boxes and writes through
 * PutPixel or a faster span. Surfaces are one bit deep (a set bit is white) or 32 bits in pixman's
 * x8r8g8b8 order, while colours travel as COLORREF with red in the low byte. Calls on a metafile
 * context are mostly recorded instead of drawn. Window surfaces stay in the table between GetDC
 * calls; the contexts on them come and go.
 */
#include "platform/win16/gdi.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include <strings.h>

#include "platform/win16/caret.h"
#include "platform/win16/fonts.h"
#include "platform/win16/regions.h"
#include "platform/win16/gdi_internal.h"
#include "platform/win16/printing.h"
#include "platform/win16/modules.h"
#include "platform/win16/nonclient.h"
#include "platform/win16/resources.h"

namespace win16 {
namespace {

// Stock objects are bare numbers from here upwards and have no entry in the table. Allocated
// handles run from kFirstObject up to just below this value, so the two ranges cannot meet.
constexpr uint16_t kStockBase = 0x7F80;
constexpr uint16_t kFirstObject = 0x2000;

// `objects` owns everything; the other members merely name bitmaps in it by handle. Dropping a
// window's surface therefore takes two steps, one in `objects` and one in the map that names it.
struct Gdi {
  std::map<uint16_t, std::unique_ptr<Object>> objects;
  std::map<HWND, HBITMAP> surfaces;  // client areas
  std::map<HWND, HBITMAP> frames;    // whole windows, for their frames
  HBITMAP screen = 0;                // what screen contexts draw on
  // Where the search for a free handle begins. It moves past each handle given out, so a deleted
  // handle is not reused until the search has gone round the range.
  uint16_t next = kFirstObject;
};

// Allocated on first use and never freed, so the table still exists while other static objects are
// being destroyed at exit.
Gdi& G() {
  static Gdi* gdi = new Gdi;
  return *gdi;
}

// Both ends count, which makes 17 handles. Callers subtract kStockBase after this test and may
// rely on the result being 0 to 16.
bool IsStock(uint16_t h) { return h >= kStockBase && h <= kStockBase + 16; }

Object* Find(uint16_t h, Kind kind) { return FindObject(h, kind); }

uint16_t Add(std::unique_ptr<Object> o) { return AddObject(std::move(o)); }

Bitmap* BitmapOf(HBITMAP h) {
  Object* o = Find(h, Kind::kBitmap);
  return o == nullptr ? nullptr : &o->bitmap;
}

Bitmap* Surface(HDC h) { return SurfaceOf(h); }

// a * b / c rounded half away from zero, as MulDiv does.
int MulDiv(int a, int b, int c) {
  // A zero divisor gives 0 instead of a trap. The product is formed in 64 bits, as two ints can
  // overflow 32.
  if (c == 0) return 0;
  const long long n = static_cast<long long>(a) * b;
  // Doubling both sides adds the half before dividing, and the sign is put back afterwards. For 5
  // * 1 / 2 this is (10 + 2) / 4 = 3, and for -5 it gives -3, not -2.
  const long long q = (std::llabs(n) * 2 + std::llabs(c)) / (2 * std::llabs(static_cast<long long>(c)));
  return static_cast<int>((n < 0) != (c < 0) ? -q : q);
}

// Device rectangle of a logical one, normalised.
pixman_box32_t DeviceBox(const Dc& dc, int left, int top, int right, int bottom) {
  // An axis that grows upwards, as in the metric modes, maps top below bottom. Sorting the corners
  // here lets callers loop from y1 up to y2, with x2 and y2 exclusive.
  int x0 = DeviceX(dc, left), x1 = DeviceX(dc, right);
  int y0 = DeviceY(dc, top), y1 = DeviceY(dc, bottom);
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  return {x0, y0, x1, y1};
}

bool IsColour(const Bitmap& b) { return b.bpp != 1; }

// DIB rows are padded to four bytes, unlike CreateBitmap's rows, which are padded to two. A row of
// 5 pixels at 24 bits is 120 bits, so (120 + 31) / 32 = 4 groups, or 16 bytes.
size_t DibStride(LONG width, int bits) {
  return static_cast<size_t>((width * bits + 31) / 32) * 4;
}

}  // namespace

// A handle of another kind gives null just like an unknown one, so callers need a single check.
// The pointer belongs to the table and holds until that object is erased; adding other objects
// does not move it.
Object* FindObject(uint16_t h, Kind kind) {
  auto it = G().objects.find(h);
  if (it == G().objects.end() || it->second->kind != kind) return nullptr;
  return it->second.get();
}

// Takes ownership. When the table is full the object is destroyed and 0 returned, so a caller must
// clean up whatever else it made for it. The limit of 0x4000 entries is below the 0x5F80 handles
// in the range, which guarantees that the search below ends.
uint16_t AddObject(std::unique_ptr<Object> o) {
  Gdi& g = G();
  if (g.objects.size() >= 0x4000) return 0;
  uint16_t h = g.next;
  // Wraps at the top of the range: after 0x7F7F the next candidate is kStockBase, which the test
  // rejects and turns into kFirstObject.
  while (h < kFirstObject || h >= kStockBase || g.objects.count(h)) {
    h = static_cast<uint16_t>(h + 1 >= kStockBase ? kFirstObject : h + 1);
  }
  g.next = static_cast<uint16_t>(h + 1);
  g.objects[h] = std::move(o);
  return h;
}

Dc* DcOf(HDC h) {
  Object* o = Find(h, Kind::kDc);
  return o == nullptr ? nullptr : &o->dc;
}

// Null both for an unknown context and for one whose selected bitmap is no longer in the table.
Bitmap* SurfaceOf(HDC h) {
  Dc* dc = DcOf(h);
  return dc == nullptr ? nullptr : BitmapOf(dc->bitmap);
}

// Decides black or white for one-bit surfaces by weighted brightness. Grey 128 gives exactly 128
// and is black, 192 is white, pure green gives 150 and is white, pure red gives 76 and is black.
bool WhiteColour(COLORREF c) {
  const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  return (r * 30 + g * 59 + b * 11) / 100 > 128;  // mid grey (shadows) is black
}

// Does not check x and y: the caller must keep them inside the bitmap. On one bit the leftmost
// pixel is the top bit of its byte.
COLORREF PixelAt(Bitmap& b, int x, int y) {
  const uint8_t* row = b.Row(y);
  if (b.bpp == 1) return ((row[x / 8] >> (7 - x % 8)) & 1) ? 0xFFFFFF : 0;
  uint32_t v;
  std::memcpy(&v, row + static_cast<size_t>(x) * 4, 4);
  // Swaps red and blue between pixman's order and COLORREF: a stored 0xFF0000 comes back as
  // 0x0000FF. The unused top byte is dropped, so surfaces filled with 0xFF bytes still read as
  // plain 0xFFFFFF.
  return ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
}

// Needs coordinates inside the bitmap, as PixelAt does. On one bit the colour is first reduced by
// WhiteColour, so reading a pixel back may give a different colour from the one written.
void PutPixel(Bitmap& b, int x, int y, COLORREF c) {
  uint8_t* row = b.Row(y);
  if (b.bpp == 1) {
    uint8_t& byte = row[x / 8];
    // For x = 10 this is byte 1 and mask 0x20, the third bit from the left.
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (x % 8));
    byte = WhiteColour(c) ? (byte | mask) : static_cast<uint8_t>(byte & ~mask);
    return;
  }
  const uint32_t v = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  std::memcpy(row + static_cast<size_t>(x) * 4, &v, 4);
}

// Returns a copy, so a drawing routine does not depend on the table entry while it works. Stock
// pens other than the two tested here, and unknown handles, get the default Pen.
Pen PenOf(HPEN h) {
  Pen p;
  if (IsStock(h)) {
    if (h == kStockBase + NULL_PEN) p.style = PS_NULL;
    if (h == kStockBase + WHITE_PEN) p.colour = 0xFFFFFF;
    return p;
  }
  if (Object* o = Find(h, Kind::kPen)) return o->pen;
  return p;
}

// Hands out a copy, pattern pixels included. The argument may be a table handle, a stock handle or
// a small number that stands for a system colour.
Brush BrushOf(HBRUSH h) {
  Brush b;
  if (IsStock(h)) {
    // The stock number itself is the index, so the order must follow the stock brush numbers from
    // white to black.
    static const COLORREF kGreys[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0};
    const int n = h - kStockBase;
    if (n == NULL_BRUSH) b.style = BS_NULL;
    else if (n >= 0 && n <= BLACK_BRUSH) b.colour = kGreys[n];
    return b;
  }
  // Table handles start at kFirstObject, far above the small system colour numbers tested next, so
  // a real brush cannot be mistaken for one.
  if (Object* o = Find(h, Kind::kBrush)) return o->brush;
  // A class's background may be a system colour's number plus one.
  if (h >= 1 && h <= COLOR_BTNHIGHLIGHT + 1) b.colour = GetSysColor(static_cast<int16_t>(h - 1));
  return b;
}

// Moves to the window origin, scales by viewport extent over window extent, then adds the viewport
// origin. With window extent 254 and viewport extent 96, a logical distance of 254 becomes 96
// pixels; with a viewport extent of -96, y = -254 becomes 96 pixels downwards.
int DeviceX(const Dc& dc, int x) { return dc.vox + MulDiv(x - dc.wox, dc.vex, dc.wex); }
int DeviceY(const Dc& dc, int y) { return dc.voy + MulDiv(y - dc.woy, dc.vey, dc.wey); }
// Scales a length without the origins and keeps its sign. Because of rounding it can differ by a
// pixel from the distance between two mapped points, so code that needs edges to meet maps both
// ends instead.
int DeviceDX(const Dc& dc, int dx) { return MulDiv(dx, dc.vex, dc.wex); }
int DeviceDY(const Dc& dc, int dy) { return MulDiv(dy, dc.vey, dc.wey); }
// The inverse scale, from pixels back to logical units; a small length may round to 0.
int LogicalDX(const Dc& dc, int dx) { return MulDiv(dx, dc.wex, dc.vex); }
int LogicalDY(const Dc& dc, int dy) { return MulDiv(dy, dc.wey, dc.vey); }

// Works on all 24 colour bits at once. The code less one is a truth table with one bit for each
// pair of pen and destination bits: R2_COPYPEN is 13, the table is 1100 in binary, entries 2 and 3
// are set, and the result is the pen.
uint32_t Rop2(int code, uint32_t pen, uint32_t dest) {
  const int table = (code - 1) & 0x0F;  // bit (P << 1 | D)
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    if (!((table >> i) & 1)) continue;
    out |= ((i & 2) ? pen : ~pen) & ((i & 1) ? dest : ~dest);
  }
  // The complements set the bits above the colour as well; this removes them.
  return out & 0xFFFFFF;
}

// The same method with three inputs and the raster operation's third byte as the table. SRCCOPY
// has 0xCC there, which sets entries 2, 3, 6 and 7, exactly those where the source bit is 1.
uint32_t Rop3(DWORD rop, uint32_t pattern, uint32_t source, uint32_t dest) {
  const int table = static_cast<int>((rop >> 16) & 0xFF);  // bit (P << 2 | S << 1 | D)
  uint32_t out = 0;
  for (int i = 0; i < 8; ++i) {
    if (!((table >> i) & 1)) continue;
    out |= ((i & 4) ? pattern : ~pattern) & ((i & 2) ? source : ~source) & ((i & 1) ? dest : ~dest);
  }
  return out & 0xFFFFFF;
}

namespace {

// Hatches repeat every 8 device pixels. Masking with 7 also folds negative coordinates correctly
// (-1 becomes 7), which a remainder would not.
bool HatchBit(int16_t hatch, int x, int y) {
  x &= 7;
  y &= 7;
  const bool horizontal = y == 0, vertical = x == 0, forward = x == y, backward = x + y == 7;
  switch (hatch) {
    case HS_HORIZONTAL: return horizontal;
    case HS_VERTICAL: return vertical;
    case HS_FDIAGONAL: return forward;
    case HS_BDIAGONAL: return backward;
    case HS_CROSS: return horizontal || vertical;
    case HS_DIAGCROSS: return forward || backward;
  }
  return false;
}

}  // namespace

// False means that the brush leaves this pixel alone, and `out` is then not written. Callers
// differ in what they make of it: BrushSpan skips the pixel, while PatBlt and DeviceStretch use
// the background colour as the pattern.
bool BrushColourAt(const Brush& brush, const Dc& dc, int x, int y, COLORREF* out) {
  x -= dc.brush_org_x;
  y -= dc.brush_org_y;
  switch (brush.style) {
    case BS_NULL: return false;
    case BS_HATCHED:
      if (HatchBit(brush.hatch, x, y)) {
        *out = brush.colour;
        return true;
      }
      // The gaps between hatch lines are painted in the opaque mode alone; in any other mode what
      // lies below shows through.
      if (dc.bk_mode != OPAQUE) return false;
      *out = dc.bk_colour;
      return true;
    // A one-bit pattern has no colours of its own: its white pixels take the context's background
    // colour and its black ones the text colour, read at drawing time. A colour pattern is used as
    // it is.
    case BS_PATTERN: {
      Bitmap& p = const_cast<Bitmap&>(brush.pattern);
      if (p.width <= 0 || p.height <= 0) return false;
      // Adding the size before the second remainder keeps the index in range left of the brush
      // origin: for x = -3 and width 8, -3 + 8 = 5.
      const COLORREF c = PixelAt(p, ((x % p.width) + p.width) % p.width,
                                 ((y % p.height) + p.height) % p.height);
      *out = p.bpp == 1 ? (c != 0 ? dc.bk_colour : dc.text_colour) : c;
      return true;
    }
  }
  *out = brush.colour;
  return true;
}

// Works out once where this context may draw: the surface, cut by the selected clip, the visible
// region and the extra rectangle, all in device pixels. The result is kept as a list of boxes, and
// since none reaches outside the bitmap, spans cut to them need no further bounds check.
Target::Target(HDC h, const RECT* extra_clip) {
  dc_ = DcOf(h);
  bitmap_ = dc_ == nullptr ? nullptr : BitmapOf(dc_->bitmap);
  if (bitmap_ == nullptr) return;
  pixman_region32_t r;
  pixman_region32_init_rect(&r, 0, 0, static_cast<unsigned>(bitmap_->width),
                            static_cast<unsigned>(bitmap_->height));
  if (dc_->has_clip) pixman_region32_intersect(&r, &r, &dc_->clip.r);
  if (dc_->has_vis) pixman_region32_intersect(&r, &r, &dc_->vis.r);
  // The size arguments are unsigned, so a reversed rectangle must not get this far. A null
  // `extra_clip` means no extra limit, whereas an empty one means that nothing may be drawn.
  if (extra_clip != nullptr && extra_clip->right > extra_clip->left &&
      extra_clip->bottom > extra_clip->top) {
    pixman_region32_intersect_rect(&r, &r, extra_clip->left, extra_clip->top,
                                   static_cast<unsigned>(extra_clip->right - extra_clip->left),
                                   static_cast<unsigned>(extra_clip->bottom - extra_clip->top));
  } else if (extra_clip != nullptr) {
    pixman_region32_clear(&r);
  }
  int n = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(&r, &n);
  // The boxes are copied because the pointer leads into the region's own storage, which is
  // released next.
  boxes_.assign(boxes, boxes + n);
  pixman_region32_fini(&r);
}

// Fills a row without regard to the drawing mode, giving the same pixels as PutPixel would but
// reducing the colour once for the whole span instead of once for each pixel.
void Target::Solid(int y, int x0, int x1, COLORREF c) {
  if (bitmap_->bpp != 1) {
    const uint32_t v = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);  // as PutPixel stores it
    uint8_t* row = bitmap_->Row(y);
    Runs(y, x0, x1, [&](int a, int z) {
      for (int x = a; x < z; ++x) std::memcpy(row + static_cast<size_t>(x) * 4, &v, 4);
    });
    return;
  }
  const uint8_t fill = WhiteColour(c) ? 0xFF : 0x00;
  uint8_t* row = bitmap_->Row(y);
  Runs(y, x0, x1, [&](int a, int z) {
    auto bits = [&](int from, int to) {  // within one byte
      // Bits from `from` up to but not including `to`; the range must be non-empty and stay in one
      // byte. From 3 to 6: 0xFF >> 3 is 0x1F, 0xFF << 2 ends in 0xFC, and together they leave
      // 0x1C, the bits 3, 4 and 5.
      const uint8_t mask = static_cast<uint8_t>((0xFF >> (from % 8)) & (0xFF << (7 - (to - 1) % 8)));
      uint8_t& byte = row[from / 8];
      byte = static_cast<uint8_t>((byte & ~mask) | (fill & mask));
    };
    // Splits the run at byte boundaries. For 5 to 30 these are 8 and 24: bits 5 to 8 are masked
    // in, bytes 1 and 2 are set whole, and bits 24 to 30 are masked in.
    const int first_whole = (a + 7) / 8 * 8, last_whole = z / 8 * 8;
    if (first_whole >= last_whole) {
      // No whole byte: one or two partial ones.
      if (a / 8 == (z - 1) / 8) {
        // A run such as 3 to 6 lies inside one byte and has to be one masked write, since the
        // rounded boundaries 8 and 0 are outside the run. A run of 5 to 11 crosses a boundary and
        // takes the two writes below.
        bits(a, z);
      } else {
        bits(a, first_whole);
        bits(last_whole, z);
      }
      return;
    }
    if (a < first_whole) bits(a, first_whole);
    std::memset(row + first_whole / 8, fill, static_cast<size_t>(last_whole - first_whole) / 8);
    if (last_whole < z) bits(last_whole, z);
  });
}

// `mix` says whether the context's drawing mode applies: shapes such as Rectangle pass true,
// FillRect and FrameRect pass false and overwrite.
void Target::BrushSpan(const Brush& brush, int y, int x0, int x1, bool mix) {
  if (brush.style == BS_NULL) return;
  // With a plain colour and no real mixing the result does not depend on the destination, so the
  // fast fill gives the same pixels.
  if (brush.style == BS_SOLID && (!mix || dc_->rop2 == R2_COPYPEN)) {
    Solid(y, x0, x1, brush.colour);
    return;
  }
  Span(y, x0, x1, [&](int x) {
    COLORREF c;
    if (!BrushColourAt(brush, *dc_, x, y, &c)) return;
    if (mix) Mix(x, y, c);
    else PutPixel(*bitmap_, x, y, c);
  });
}

// Depths 24 and 32 both give a 32-bit surface. Returns 0 for an empty size, another depth, more
// than one plane or a full table.
HBITMAP CreateBitmap(int16_t width, int16_t height, uint8_t planes, uint8_t bits_per_pixel,
                     const void* bits) {
  if (width <= 0 || height <= 0 || planes != 1) return 0;
  if (bits_per_pixel != 1 && bits_per_pixel != 24 && bits_per_pixel != 32) return 0;
  auto o = std::make_unique<Object>();
  o->kind = Kind::kBitmap;
  Bitmap& b = o->bitmap;
  b.width = width;
  b.height = height;
  b.bpp = bits_per_pixel == 1 ? 1 : 32;
  // One-bit rows are padded to 16 bits: a width of 17 takes (17 + 15) / 16 = 2 words, 4 bytes. The
  // given bits must already be laid out this way, as they are copied in one piece.
  b.stride = b.bpp == 1 ? ((width + 15) / 16) * 2 : width * 4;
  const size_t size = static_cast<size_t>(b.stride) * height;
  if (bits != nullptr) {
    b.own.assign(static_cast<const uint8_t*>(bits), static_cast<const uint8_t*>(bits) + size);
  } else {
    // With no bits given, a one-bit bitmap starts white and a colour one black. Code that wants a
    // white colour surface fills it afterwards, as SurfaceFor and DibPicture do.
    b.own.assign(size, b.bpp == 1 ? 0xFF : 0x00);
  }
  return Add(std::move(o));
}

namespace {

// Whether bitmaps made for this context should be in colour. A colour device that still has its
// own small one-bit bitmap selected counts too; otherwise a memory context made from a colour one
// would hand out one-bit bitmaps.
bool ColourContext(HDC h) {
  Dc* dc = DcOf(h);
  if (dc == nullptr) return false;
  Bitmap* b = BitmapOf(dc->bitmap);
  if (b != nullptr && IsColour(*b)) return true;
  return dc->colour_device && dc->bitmap == dc->own_bitmap;
}

}  // namespace

HBITMAP CreateCompatibleBitmap(HDC dc, int16_t width, int16_t height) {
  return CreateBitmap(width, height, 1, ColourContext(dc) ? 32 : 1, nullptr);
}

// Each context gets a one-pixel bitmap of its own, so that one is selected from the start. It is
// remembered in `own_bitmap`, stays the context's property whatever is selected later, and goes
// away in DeleteDC.
HDC CreateCompatibleDC(HDC from) {
  const HBITMAP first = CreateBitmap(1, 1, 1, 1, nullptr);
  if (first == 0) return 0;
  auto o = std::make_unique<Object>();
  o->kind = Kind::kDc;
  o->dc.bitmap = first;
  o->dc.own_bitmap = first;
  o->dc.pen = GetStockObject(BLACK_PEN);
  o->dc.brush = GetStockObject(WHITE_BRUSH);
  o->dc.colour_device = ColourContext(from);
  const HDC h = Add(std::move(o));
  // The context was destroyed when the table refused it, so its bitmap has no owner and is removed
  // here.
  if (h == 0) DeleteObject(first);
  return h;
}

BOOL DeleteDC(HDC h) {
  Dc* dc = DcOf(h);
  if (dc == nullptr) return 0;
  // Read before the erase, which destroys the context that `dc` points to. The selected bitmap,
  // when it is another one, is left in the table; window and screen surfaces outlive their
  // contexts through this.
  const HBITMAP own = dc->own_bitmap;
  G().objects.erase(h);
  G().objects.erase(own);
  return 1;
}

HPEN CreatePen(int16_t style, int16_t width, COLORREF color) {
  auto o = std::make_unique<Object>();
  o->kind = Kind::kPen;
  o->pen.style = style;
  // Widths of 0 or below are stored as 1, so later code can count on a positive width.
  o->pen.width = std::max<int16_t>(width, 1);
  // Keeps the three colour bytes and drops whatever flag a caller put in the top one.
  o->pen.colour = color & 0xFFFFFF;
  return Add(std::move(o));
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto o = std::make_unique<Object>();
  o->kind = Kind::kBrush;
  o->brush.colour = color & 0xFFFFFF;
  return Add(std::move(o));
}

HBRUSH CreateHatchBrush(int16_t hatch, COLORREF colour) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return 0;
  auto o = std::make_unique<Object>();
  o->kind = Kind::kBrush;
  o->brush.style = BS_HATCHED;
  o->brush.hatch = hatch;
  o->brush.colour = colour & 0xFFFFFF;
  return Add(std::move(o));
}

// Copies at most the top left 8 x 8 pixels, so the bitmap may be changed or deleted afterwards
// without touching the brush. A smaller bitmap gives a smaller tile, and BrushColourAt repeats it
// at its own size.
HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  Bitmap* b = BitmapOf(bitmap);
  if (b == nullptr) return 0;
  auto o = std::make_unique<Object>();
  o->kind = Kind::kBrush;
  o->brush.style = BS_PATTERN;
  Bitmap& p = o->brush.pattern;
  p.width = std::min(b->width, 8);
  p.height = std::min(b->height, 8);
  p.bpp = b->bpp;
  // Eight one-bit pixels need one byte, padded to the two of a one-bit row.
  p.stride = p.bpp == 1 ? 2 : p.width * 4;
  p.own.assign(static_cast<size_t>(p.stride) * p.height, 0);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) PutPixel(p, x, y, PixelAt(*b, x, y));
  return Add(std::move(o));
}

// Tells by the object's kind which of the context's slots to change and returns what was there.
// Fonts are handled first, by their own code; 0 means that nothing was selected.
HGDIOBJ SelectObject(HDC h, HGDIOBJ object) {
  Dc* dc = DcOf(h);
  if (dc == nullptr) return 0;
  if (IsFont(object)) return SelectFont(h, object);
  // A metafile context records the selection before its own state changes, and a refusal leaves
  // that state as it was.
  if (MetaDc(h) && !MetaSelect(h, object)) return 0;
  if (IsStock(object)) {
    const int n = object - kStockBase;
    HGDIOBJ old = 0;
    // The range tests rest on the order of the stock numbers: brushes up to NULL_BRUSH, then pens
    // up to NULL_PEN. A stock handle above those changes nothing here and returns 0.
    if (n <= NULL_BRUSH) {
      old = dc->brush;
      dc->brush = object;
    } else if (n <= NULL_PEN) {
      old = dc->pen;
      dc->pen = object;
    }
    return old;
  }
  auto it = G().objects.find(object);
  if (it == G().objects.end()) return 0;
  HGDIOBJ old = 0;
  switch (it->second->kind) {
    case Kind::kBitmap: {
      // A context of the DIB driver draws on the caller's page and keeps it for life.
      if (dc->dib_driver) return 0;
      // A bitmap is selected into one context at a time; a window's or the
      // screen's surface into as many as GetDC gives out.
      Gdi& g = G();
      bool shared = object == g.screen;
      for (const auto& [w, b] : g.surfaces) shared |= b == object;
      for (const auto& [w, b] : g.frames) shared |= b == object;
      // Looks for another context that holds this bitmap. Selecting it again into the same context
      // is allowed, hence the test against `h`.
      for (auto& [handle, o] : g.objects) {
        if (!shared && o->kind == Kind::kDc && handle != h && o->dc.bitmap == object) return 0;
      }
      old = dc->bitmap;
      dc->bitmap = object;
      break;
    }
    case Kind::kPen: old = dc->pen; dc->pen = object; break;
    case Kind::kBrush: old = dc->brush; dc->brush = object; break;
    // A region becomes the clip, and the answer is the kind of region, not a previous handle; it
    // must not be passed back to SelectObject.
    case Kind::kRegion: return static_cast<HGDIOBJ>(SelectClipRgn(h, object));  // the kind
    case Kind::kDc: return 0;
  }
  return old;
}

// Refuses an object that some context has selected now, so callers must select the old one back
// first. States put away by SaveDC are not searched; RestoreDC copes with a bitmap that vanished
// meanwhile. Stock objects report success and stay, and contexts have to go through DeleteDC.
BOOL DeleteObject(HGDIOBJ object) {
  if (IsStock(object)) return 1;
  if (IsFont(object)) return DeleteFont(object);
  auto it = G().objects.find(object);
  if (it == G().objects.end() || it->second->kind == Kind::kDc) return 0;
  for (auto& [handle, o] : G().objects) {
    if (o->kind != Kind::kDc) continue;
    if (o->dc.bitmap == object || o->dc.pen == object || o->dc.brush == object) return 0;
  }
  MetaObjectDeleted(object);
  G().objects.erase(it);
  return 1;
}

// Answers for bitmaps alone, and needs room for a whole BITMAP; otherwise it returns 0 and writes
// nothing.
int16_t GetObject(HGDIOBJ object, int16_t size, void* out) {
  Bitmap* b = BitmapOf(object);
  if (b == nullptr || out == nullptr || size < static_cast<int16_t>(sizeof(BITMAP))) return 0;
  BITMAP bm;
  bm.bmWidth = static_cast<int16_t>(b->width);
  bm.bmHeight = static_cast<int16_t>(b->height);
  bm.bmWidthBytes = static_cast<int16_t>(b->stride);
  bm.bmBitsPixel = static_cast<uint8_t>(b->bpp);
  // Points at the bitmap's live pixels, not at a copy, so it is good only as long as the bitmap
  // exists.
  bm.bmBits = b->ext != nullptr ? b->ext : b->own.data();
  std::memcpy(out, &bm, sizeof bm);
  return sizeof(BITMAP);
}

DWORD SetBitmapDimension(HBITMAP bitmap, int16_t x, int16_t y) {
  Bitmap* b = BitmapOf(bitmap);
  if (b == nullptr) return 0;
  const DWORD old = static_cast<DWORD>(MAKELPARAM(static_cast<WORD>(b->dim_x), static_cast<WORD>(b->dim_y)));
  // Both sides must be positive to count; otherwise the dimension is cleared and the resolution
  // goes back to 96.
  if (x > 0 && y > 0) {
    b->dim_x = x;
    b->dim_y = y;
    // The dimension is in tenths of a millimetre, 254 to the inch. A bitmap 640 pixels wide with x
    // = 1693 gets 640 * 254 / 1693 = 96 pixels per inch. GetDeviceCaps reports this value, and
    // SetMapMode reads it when a metric mode is set.
    b->dpi_x = std::max(1, MulDiv(b->width, 254, x));
    b->dpi_y = std::max(1, MulDiv(b->height, 254, y));
  } else {
    b->dim_x = b->dim_y = 0;
    b->dpi_x = b->dpi_y = 96;
  }
  return old;
}

DWORD GetBitmapDimension(HBITMAP bitmap) {
  Bitmap* b = BitmapOf(bitmap);
  return b == nullptr ? 0
                      : static_cast<DWORD>(MAKELPARAM(static_cast<WORD>(b->dim_x), static_cast<WORD>(b->dim_y)));
}

COLORREF SetTextColor(HDC h, COLORREF colour) {
  MetaRecordColour(h, kMetaSetTextColor, colour, {});
  Dc* dc = DcOf(h);
  // Cannot be mistaken for an earlier colour, since stored colours are cut to 24 bits.
  if (dc == nullptr) return 0x80000000;
  const COLORREF old = dc->text_colour;
  dc->text_colour = colour & 0xFFFFFF;
  return old;
}

COLORREF SetBkColor(HDC h, COLORREF colour) {
  MetaRecordColour(h, kMetaSetBkColor, colour, {});
  Dc* dc = DcOf(h);
  if (dc == nullptr) return 0x80000000;
  const COLORREF old = dc->bk_colour;
  dc->bk_colour = colour & 0xFFFFFF;
  return old;
}

COLORREF GetTextColor(HDC h) {
  Dc* dc = DcOf(h);
  return dc == nullptr ? 0x80000000 : dc->text_colour;
}

COLORREF GetBkColor(HDC h) {
  Dc* dc = DcOf(h);
  return dc == nullptr ? 0x80000000 : dc->bk_colour;
}

int16_t SetROP2(HDC h, int16_t mode) {
  Dc* dc = DcOf(h);
  // 0 is free to mean failure because the valid modes start above it. The check comes before the
  // recording, so a bad mode does not reach a metafile.
  if (dc == nullptr || mode < R2_BLACK || mode > R2_WHITE) return 0;
  MetaRecord(h, kMetaSetRop2, {mode});
  const int16_t old = dc->rop2;
  dc->rop2 = mode;
  return old;
}

int16_t GetROP2(HDC h) {
  Dc* dc = DcOf(h);
  return dc == nullptr ? 0 : dc->rop2;
}

int16_t SetStretchBltMode(HDC h, int16_t mode) {
  Dc* dc = DcOf(h);
  if (dc == nullptr || mode < BLACKONWHITE || mode > COLORONCOLOR) return 0;
  MetaRecord(h, kMetaSetStretchBltMode, {mode});
  const int16_t old = dc->stretch_mode;
  dc->stretch_mode = mode;
  return old;
}

int16_t GetStretchBltMode(HDC h) {
  Dc* dc = DcOf(h);
  return dc == nullptr ? 0 : dc->stretch_mode;
}

DWORD SetBrushOrg(HDC h, int16_t x, int16_t y) {
  Dc* dc = DcOf(h);
  if (dc == nullptr) return 0;
  const DWORD old = static_cast<DWORD>(
      MAKELPARAM(static_cast<WORD>(dc->brush_org_x), static_cast<WORD>(dc->brush_org_y)));
  // Hatches repeat every 8 pixels, so the origin is kept modulo 8: -3 becomes 5.
  dc->brush_org_x = x & 7;
  dc->brush_org_y = y & 7;
  return old;
}

bool IsPenObject(HGDIOBJ object) {
  if (IsStock(object)) return object - kStockBase >= WHITE_PEN && object - kStockBase <= NULL_PEN;
  return Find(object, Kind::kPen) != nullptr;
}

bool IsBrushObject(HGDIOBJ object) {
  if (IsStock(object)) return object - kStockBase <= NULL_BRUSH;
  return Find(object, Kind::kBrush) != nullptr;
}

// Nothing is cached for a brush, since its origin is read from the context at each pixel. The call
// therefore just reports whether the object exists.
BOOL UnrealizeObject(HGDIOBJ object) {
  return IsStock(object) || G().objects.count(object) != 0 ? 1 : 0;
}

int16_t SetPolyFillMode(HDC h, int16_t mode) {
  Dc* dc = DcOf(h);
  if (dc == nullptr || (mode != ALTERNATE && mode != WINDING)) return 0;
  MetaRecord(h, kMetaSetPolyFillMode, {mode});
  const int16_t old = dc->poly_fill;
  dc->poly_fill = mode;
  return old;
}

int16_t SaveDC(HDC h) {
  Dc* dc = DcOf(h);
  // The depth is returned as a 16-bit number, which sets the limit on the stack.
  if (dc == nullptr || dc->saved.size() >= 0x7FFF) return 0;
  MetaRecord(h, kMetaSaveDc, {});
  Dc state = *dc;
  // The copy drops its own stack; otherwise each level would carry all the earlier ones and memory
  // would double with each save.
  state.saved.clear();
  dc->saved.push_back(std::move(state));
  // The new depth is also the level's number, counted from 1, which RestoreDC accepts.
  return static_cast<int16_t>(dc->saved.size());
}

BOOL RestoreDC(HDC h, int16_t saved) {
  Dc* dc = DcOf(h);
  if (dc == nullptr) return 0;
  const int depth = static_cast<int>(dc->saved.size());
  // Negative numbers count back from the newest state. At depth 3, -1 is level 3 and -2 is level
  // 2.
  const int level = saved < 0 ? depth + 1 + saved : saved;
  if (level < 1 || level > depth) return 0;
  MetaRecord(h, kMetaRestoreDc, {saved});
  // The stack is moved out first because the assignment below replaces the whole context, its
  // saved states included.
  std::vector<Dc> stack = std::move(dc->saved);
  const HBITMAP own = dc->own_bitmap;
  const bool dib = dc->dib_driver;
  *dc = std::move(stack[static_cast<size_t>(level - 1)]);
  // Drops the restored level and the newer ones: going back to level 2 of 3 leaves level 1.
  stack.resize(static_cast<size_t>(level - 1));
  dc->saved = std::move(stack);
  // These two belong to the context itself, not to its drawing state. DeleteDC relies on
  // `own_bitmap` to free the right bitmap.
  dc->own_bitmap = own;
  dc->dib_driver = dib;
  // A bitmap deleted since it was saved gives way to the context's own.
  if (BitmapOf(dc->bitmap) == nullptr) dc->bitmap = own;
  return 1;
}

// The default palette is the one palette accepted, so a successful call returns that same handle
// as the previous one.
HPALETTE SelectPalette(HDC h, HPALETTE palette, BOOL) {
  if (DcOf(h) == nullptr || palette != GetStockObject(DEFAULT_PALETTE)) return 0;
  return GetStockObject(DEFAULT_PALETTE);
}

UINT RealizePalette(HDC h) { return DcOf(h) == nullptr ? static_cast<UINT>(-1) : 0; }

// ----------------------------------------------------------------- mapping

namespace {

DWORD Pair(int x, int y) {
  return static_cast<DWORD>(MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
}

// The device's pixels per inch for the fixed modes.
void DeviceDpi(HDC h, int* x, int* y) {
  Bitmap* b = Surface(h);
  *x = b != nullptr ? b->dpi_x : 96;
  *y = b != nullptr ? b->dpi_y : 96;
}

// Makes a logical unit equally long both ways by shrinking the viewport extent of the axis with
// the larger scale. Window 100 x 100 with viewport 200 x 300 has scales 2 and 3, so the height
// becomes 200. Signs are kept, and no extent falls below 1, because the extents serve as divisors
// in both directions.
void FixIsotropic(Dc& dc) {
  if (dc.map_mode != MM_ISOTROPIC) return;
  const double sx = std::abs(static_cast<double>(dc.vex) / dc.wex);
  const double sy = std::abs(static_cast<double>(dc.vey) / dc.wey);
  if (sx < sy) {
    const int v = std::max(1, static_cast<int>(std::lround(std::abs(dc.wey) * sx)));
    dc.vey = dc.vey < 0 ? -v : v;
  } else if (sy < sx) {
    const int v = std::max(1, static_cast<int>(std::lround(std::abs(dc.wex) * sy)));
    dc.vex = dc.vex < 0 ? -v : v;
  }
}

}  // namespace

// Changes the extents but not the origins. The metric modes take the resolution of the bitmap
// selected at this moment; selecting another bitmap later does not update them.
int16_t SetMapMode(HDC h, int16_t mode) {
  Dc* dc = DcOf(h);
  if (dc == nullptr || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
  MetaRecord(h, kMetaSetMapMode, {mode});
  const int16_t old = dc->map_mode;
  dc->map_mode = mode;
  int dpi_x, dpi_y;
  DeviceDpi(h, &dpi_x, &dpi_y);
  int units = 0;  // logical units per inch
  switch (mode) {
    case MM_TEXT: dc->wex = dc->wey = dc->vex = dc->vey = 1; break;
    case MM_LOMETRIC: units = 254; break;
    case MM_HIMETRIC: units = 2540; break;
    case MM_LOENGLISH: units = 100; break;
    case MM_HIENGLISH: units = 1000; break;
    case MM_TWIPS: units = 1440; break;
    case MM_ISOTROPIC: FixIsotropic(*dc); break;
  }
  // One inch of logical units is set against one inch of pixels: MM_TWIPS at 96 dpi pairs 1440
  // with 96, so 720 units are 48 pixels. The minus sign makes y grow upwards. MM_ANISOTROPIC comes
  // here with no units and keeps the extents of the mode before it.
  if (units != 0) {
    dc->wex = dc->wey = units;
    dc->vex = dpi_x;
    dc->vey = -dpi_y;
  }
  return old;
}

int16_t GetMapMode(HDC h) {
  Dc* dc = DcOf(h);
  return dc == nullptr ? 0 : dc->map_mode;
}

DWORD SetWindowOrg(HDC h, int16_t x, int16_t y) {
  Dc* dc = DcOf(h);
  if (dc == nullptr) return 0;
  // Metafile records hold their parameters in reverse order, so y goes before x here and in the
  // similar calls below.
  MetaRecord(h, kMetaSetWindowOrg, {y, x});
  const DWORD old = Pair(dc->wox, dc->woy);
  dc->wox = x;
  dc->woy = y;
  return old;
}

DWORD OffsetWindowOrg(HDC h, int16_t x, int16_t y) {
  Dc* dc = DcOf(h);
  if (dc == nullptr) return 0;
  // Passes through SetWindowOrg, so a metafile receives the resulting absolute origin, not the
  // offset.
  return SetWindowOrg(h, static_cast<int16_t>(dc->wox + x), static_cast<int16_t>(dc->woy + y));
}

DWORD SetViewportOrg(HDC h, int16_t x, int16_t y) {
  Dc* dc = DcOf(h);
  if (dc == nullptr) return 0;
  MetaRecord(h, kMetaSetViewportOrg, {y, x});
  const DWORD old = Pair(dc->vox, dc->voy);
  dc->vox = x;
  dc->voy = y;
  return old;
}

DWORD OffsetViewportOrg(HDC h, int16_t x, int16_t y) {
  Dc* dc = DcOf(h);
  if (dc == nullptr) return 0;
  return SetViewportOrg(h, static_cast<int16_t>(dc->vox + x), static_cast<int16_t>(dc->voy + y));
}

DWORD SetWindowExt(HDC h, int16_t x, int16_t y) {
  Dc* dc = DcOf(h);
  // Zero is refused because the extents are divisors. The other mapping modes have fixed extents,
  // so there the call returns 0 and changes nothing.
  if (dc == nullptr || x == 0 || y == 0 ||
      (dc->map_mode != MM_ISOTROPIC && dc->map_mode != MM_ANISOTROPIC))
    return 0;
  MetaRecord(h, kMetaSetWindowExt, {y, x});
  const DWORD old = Pair(dc->wex, dc->wey);
  dc->wex = x;
  dc->wey = y;
  // In the isotropic mode this may shrink the stored viewport extent, and the size asked for
  // earlier is not remembered. Setting the window extent before the viewport extent therefore
  // gives the expected fit.
  FixIsotropic(*dc);
  return old;
}

DWORD SetViewportExt(HDC h, int16_t x, int16_t y) {
  Dc* dc = DcOf(h);
  if (dc == nullptr || x == 0 || y == 0 ||
      (dc->map_mode != MM_ISOTROPIC && dc->map_mode != MM_ANISOTROPIC))
    return 0;
  MetaRecord(h, kMetaSetViewportExt, {y, x});
  // The extent returned may be the one FixIsotropic adjusted, not the one last passed in.
  const DWORD old = Pair(dc->vex, dc->vey);
  dc->vex = x;
  dc->vey = y;
  FixIsotropic(*dc);
  return old;
}

DWORD GetWindowOrg(HDC h) {
  Dc* dc = DcOf(h);
  return dc == nullptr ? 0 : Pair(dc->wox, dc->woy);
}
DWORD GetWindowExt(HDC h) {
  Dc* dc = DcOf(h);
  return dc == nullptr ? 0 : Pair(dc->wex, dc->wey);
}
DWORD GetViewportOrg(HDC h) {
  Dc* dc = DcOf(h);
  return dc == nullptr ? 0 : Pair(dc->vox, dc->voy);
}
DWORD GetViewportExt(HDC h) {
  Dc* dc = DcOf(h);
  return dc == nullptr ? 0 : Pair(dc->vex, dc->vey);
}

// Converts the points in place and cuts the results to 16 bits. A count of 0 succeeds even with a
// null pointer.
BOOL LPtoDP(HDC h, POINT* points, int16_t count) {
  Dc* dc = DcOf(h);
  if (dc == nullptr || (points == nullptr && count > 0)) return 0;
  for (int i = 0; i < count; ++i) {
    points[i].x = static_cast<int16_t>(DeviceX(*dc, points[i].x));
    points[i].y = static_cast<int16_t>(DeviceY(*dc, points[i].y));
  }
  return 1;
}

BOOL DPtoLP(HDC h, POINT* points, int16_t count) {
  Dc* dc = DcOf(h);
  if (dc == nullptr || (points == nullptr && count > 0)) return 0;
  for (int i = 0; i < count; ++i) {
    // The inverse of DeviceX. Rounding loses detail when a pixel covers several logical units, so
    // a point sent there and back may return slightly changed.
    points[i].x = static_cast<int16_t>(dc->wox + MulDiv(points[i].x - dc->vox, dc->wex, dc->vex));
    points[i].y = static_cast<int16_t>(dc->woy + MulDiv(points[i].y - dc->voy, dc->wey, dc->vey));
  }
  return 1;
}

int16_t GetDeviceCaps(HDC h, int16_t index) {
  // Printer contexts answer first, and their answers stand. What follows also serves a zero or
  // unknown handle, which gets the null display.
  if (int16_t answer = 0; PrinterDeviceCaps(h, index, &answer)) return answer;
  Dc* dc = DcOf(h);
  Bitmap* b = dc == nullptr ? nullptr : BitmapOf(dc->bitmap);
  // The DIB driver and a bitmap with a dimension report their page; every
  // other context the null display (640 x 480 at 96 dpi), with the colour
  // depth of its bitmap.
  int width = 640, height = 480, dpi_x = 96, dpi_y = 96;
  if (dc != nullptr && b != nullptr && (dc->dib_driver || b->dim_x > 0)) {
    width = b->width;
    height = b->height;
    dpi_x = b->dpi_x;
    dpi_y = b->dpi_y;
  }
  const bool colour = h != 0 && ColourContext(h);
  switch (index) {
    case LOGPIXELSX: return static_cast<int16_t>(dpi_x);
    case LOGPIXELSY: return static_cast<int16_t>(dpi_y);
    case HORZRES: return static_cast<int16_t>(width);
    case VERTRES: return static_cast<int16_t>(height);
    // Millimetres from pixels: 640 * 254 / 960 gives 169 for the null display's width, and its
    // height of 480 gives 127.
    case HORZSIZE: return static_cast<int16_t>(MulDiv(width, 254, dpi_x * 10));
    case VERTSIZE: return static_cast<int16_t>(MulDiv(height, 254, dpi_y * 10));
    // Colour is reported as 24 bits although surfaces store 32, as the fourth byte carries
    // nothing.
    case BITSPIXEL: return colour ? 24 : 1;
    case PLANES: return 1;
    // -1 stands for more colours than a device table would list.
    case NUMCOLORS: return colour ? -1 : 2;
    case TECHNOLOGY: return MetaDc(h) ? DT_METAFILE : DT_RASDISPLAY;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
  }
  return 0;
}

// ----------------------------------------------------------------- drawing

BOOL PatBlt(HDC h, int16_t x, int16_t y, int16_t w, int16_t hgt, DWORD rop) {
  // A fill is recorded as a blit without a source.
  if (MetaDc(h)) return MetaBlt(h, x, y, w, hgt, 0, 0, 0, 0, 0, rop);
  Target t(h);
  if (!t.ok()) return 0;
  Dc& dc = t.dc();
  const Brush brush = BrushOf(dc.brush);
  const pixman_box32_t box = DeviceBox(dc, x, y, x + w, y + hgt);
  // Operations whose result is one colour, whatever the destination holds:
  // filled a span at a time, as FillRect fills.
  const bool solid_brush = brush.style == BS_SOLID;
  if (rop == BLACKNESS || rop == WHITENESS || (rop == PATCOPY && solid_brush)) {
    // The brush colour is used for PATCOPY alone; the other two operations ignore the brush,
    // whatever its style.
    const COLORREF colour = rop == BLACKNESS ? 0 : rop == WHITENESS ? 0xFFFFFF : brush.colour;
    for (int yy = box.y1; yy < box.y2; ++yy) t.Solid(yy, box.x1, box.x2, colour);
    return 1;
  }
  for (int yy = box.y1; yy < box.y2; ++yy)
    t.Span(yy, box.x1, box.x2, [&](int xx) {
      COLORREF p = 0;
      // The raster operation needs some pattern value, so where the brush paints nothing the
      // background colour stands in.
      if (!BrushColourAt(brush, dc, xx, yy, &p)) p = dc.bk_colour;
      // No source exists here and 0 is passed for it, so an operation that reads the source sees
      // black.
      PutPixel(t.bitmap(), xx, yy, Rop3(rop, p, 0, PixelAt(t.bitmap(), xx, yy)));
    });
  return 1;
}

// Ignores the context's drawing mode and its own selected brush. The handle goes through BrushOf,
// so a system colour number plus one works as well, and a rectangle with swapped sides is filled
// all the same.
int16_t FillRect(HDC h, const RECT* rect, HBRUSH brush_handle) {
  if (MetaDc(h)) return MetaBrushRects(h, rect, brush_handle, false);
  Target t(h);
  if (!t.ok() || rect == nullptr) return 0;
  const Brush brush = BrushOf(brush_handle);
  const pixman_box32_t box = DeviceBox(t.dc(), rect->left, rect->top, rect->right, rect->bottom);
  for (int y = box.y1; y < box.y2; ++y) t.BrushSpan(brush, y, box.x1, box.x2, false);
  return 1;
}

// The border is one device pixel thick whatever the mapping, and is drawn with a brush, not the
// pen.
int16_t FrameRect(HDC h, const RECT* rect, HBRUSH brush_handle) {
  if (MetaDc(h)) return MetaBrushRects(h, rect, brush_handle, true);
  Target t(h);
  if (!t.ok() || rect == nullptr) return 0;
  const Brush brush = BrushOf(brush_handle);
  const pixman_box32_t b = DeviceBox(t.dc(), rect->left, rect->top, rect->right, rect->bottom);
  if (b.x2 <= b.x1 || b.y2 <= b.y1) return 1;
  for (int y = b.y1; y < b.y2; ++y) {
    // The first and last rows are drawn whole and the others at their two ends. In a box one pixel
    // wide both ends are the same pixel; writing it twice does no harm, as nothing is mixed.
    if (y == b.y1 || y == b.y2 - 1) {
      t.BrushSpan(brush, y, b.x1, b.x2, false);
    } else {
      t.BrushSpan(brush, y, b.x1, b.x1 + 1, false);
      t.BrushSpan(brush, y, b.x2 - 1, b.x2, false);
    }
  }
  return 1;
}

void InvertRect(HDC h, const RECT* rect) {
  if (MetaDc(h) && rect != nullptr) {
    MetaBlt(h, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, 0, 0, 0, 0, 0,
            DSTINVERT);
    return;
  }
  Target t(h);
  if (!t.ok() || rect == nullptr) return;
  const pixman_box32_t b = DeviceBox(t.dc(), rect->left, rect->top, rect->right, rect->bottom);
  for (int y = b.y1; y < b.y2; ++y)
    t.Span(y, b.x1, b.x2, [&](int x) {
      // Flips the colour bits, so inverting the same rectangle twice brings the picture back.
      PutPixel(t.bitmap(), x, y, ~PixelAt(t.bitmap(), x, y) & 0xFFFFFF);
    });
}

// Inverts every other pixel of the border, so a second call with the same rectangle removes it.
// The parity comes from device coordinates, which makes both calls touch the same pixels.
void DrawFocusRect(HDC h, const RECT* rect) {
  Target t(h);
  if (!t.ok() || rect == nullptr) return;
  const pixman_box32_t b = DeviceBox(t.dc(), rect->left, rect->top, rect->right, rect->bottom);
  auto flip = [&](int x, int y) {
    if (((x + y) & 1) == 0 && t.Visible(x, y))
      PutPixel(t.bitmap(), x, y, ~PixelAt(t.bitmap(), x, y) & 0xFFFFFF);
  };
  for (int x = b.x1; x < b.x2; ++x) {
    flip(x, b.y1);
    // Each border pixel may be flipped once only, or the two flips would cancel. A box one row
    // high therefore skips its bottom edge, and the loop for the sides leaves out the corner rows.
    if (b.y2 - 1 > b.y1) flip(x, b.y2 - 1);
  }
  for (int y = b.y1 + 1; y < b.y2 - 1; ++y) {
    flip(b.x1, y);
    if (b.x2 - 1 > b.x1) flip(b.x2 - 1, y);
  }
}

BOOL Rectangle(HDC h, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  if (MetaDc(h)) return MetaRecord(h, kMetaRectangle, {bottom, right, top, left});
  Target t(h);
  if (!t.ok()) return 0;
  Dc& dc = t.dc();
  const Pen pen = PenOf(dc.pen);
  const Brush brush = BrushOf(dc.brush);
  const pixman_box32_t b = DeviceBox(dc, left, top, right, bottom);
  if (pen.style == PS_NULL) {
    // Without a border the fill stops one pixel short at the right and bottom, on top of those
    // edges being exclusive already.
    for (int y = b.y1; y < b.y2 - 1; ++y) t.BrushSpan(brush, y, b.x1, b.x2 - 1, true);
    return 1;
  }
  const int w = PenWidth(dc, pen);
  // The brush covers just what lies inside the border, so a mixing mode does not combine brush and
  // pen on the same pixel.
  for (int y = b.y1 + w; y < b.y2 - w; ++y) t.BrushSpan(brush, y, b.x1 + w, b.x2 - w, true);
  if (pen.style == PS_DASH || pen.style == PS_DOT) {
    // One phase runs through all four sides, which carries the dash pattern round the corners.
    int phase = 0;
    DrawPenLine(t, pen, b.x1, b.y1, b.x2 - 1, b.y1, &phase);
    DrawPenLine(t, pen, b.x2 - 1, b.y1, b.x2 - 1, b.y2 - 1, &phase);
    DrawPenLine(t, pen, b.x2 - 1, b.y2 - 1, b.x1, b.y2 - 1, &phase);
    DrawPenLine(t, pen, b.x1, b.y2 - 1, b.x1, b.y1, &phase);
    return 1;
  }
  for (int y = b.y1; y < b.y2; ++y) {
    const bool edge = y < b.y1 + w || y >= b.y2 - w;
    auto mix = [&](int x) { t.Mix(x, y, pen.colour); };
    if (edge) {
      t.Span(y, b.x1, b.x2, mix);
    } else {
      t.Span(y, b.x1, std::min<int>(b.x1 + w, b.x2), mix);
      // The lower limit stops the right band from overlapping the left one. In a box 3 wide with a
      // pen of 2, the left band takes 2 pixels and the right the remaining 1; an overlap would be
      // mixed twice and vanish under an inverting mode.
      t.Span(y, std::max<int>(b.x2 - w, b.x1 + w), b.x2, mix);
    }
  }
  return 1;
}

DWORD MoveTo(HDC h, int16_t x, int16_t y) {
  Dc* dc = DcOf(h);
  if (dc == nullptr) return 0;
  MetaRecord(h, kMetaMoveTo, {y, x});
  const DWORD old = Pair(dc->pos_x, dc->pos_y);
  // The position is kept in logical units, so a later change of mapping moves the point where the
  // next line starts.
  dc->pos_x = x;
  dc->pos_y = y;
  return old;
}

BOOL LineTo(HDC h, int16_t x, int16_t y) {
  if (MetaDc(h)) {
    // The position is kept up to date on a metafile context too, although nothing is drawn there.
    DcOf(h)->pos_x = x;
    DcOf(h)->pos_y = y;
    return MetaRecord(h, kMetaLineTo, {y, x});
  }
  Target t(h);
  if (!t.ok()) return 0;
  Dc& dc = t.dc();
  const Pen pen = PenOf(dc.pen);
  // The start is mapped before the position is overwritten by the new end point.
  const int x0 = DeviceX(dc, dc.pos_x), y0 = DeviceY(dc, dc.pos_y);
  dc.pos_x = x;
  dc.pos_y = y;
  // Starts from zero for each call, so a dashed polyline made of several LineTo calls begins its
  // pattern anew at each corner.
  int phase = 0;
  DrawPenLine(t, pen, x0, y0, DeviceX(dc, x), DeviceY(dc, y), &phase);
  return 1;
}

COLORREF SetPixel(HDC h, int16_t x, int16_t y, COLORREF color) {
  if (MetaDc(h)) return MetaRecordColour(h, kMetaSetPixel, color, {y, x}) ? color & 0xFFFFFF : 0xFFFFFFFF;
  Target t(h);
  if (!t.ok()) return 0xFFFFFFFF;
  const int dx = DeviceX(t.dc(), x), dy = DeviceY(t.dc(), y);
  if (!t.Visible(dx, dy)) return 0xFFFFFFFF;
  PutPixel(t.bitmap(), dx, dy, color & 0xFFFFFF);
  // Reads the pixel back, so on a one-bit surface the caller learns whether the colour became
  // black or white. A clipped or outside point has already returned 0xFFFFFFFF.
  return PixelAt(t.bitmap(), dx, dy);
}

COLORREF GetPixel(HDC h, int16_t x, int16_t y) {
  Dc* dc = DcOf(h);
  Bitmap* b = Surface(h);
  if (b == nullptr) return 0xFFFFFFFF;
  const int dx = DeviceX(*dc, x), dy = DeviceY(*dc, y);
  // Checks the surface's bounds alone; unlike SetPixel, reading pays no attention to the clip.
  if (dx < 0 || dy < 0 || dx >= b->width || dy >= b->height) return 0xFFFFFFFF;
  return PixelAt(*b, dx, dy);
}

// ----------------------------------------------------------------- blits

namespace {

// The source's pixel in the destination's format: one bit onto colour takes
// the destination's text colour for black and background colour for white;
// colour onto one bit is white where it equals the source's background.
COLORREF Convert(COLORREF c, const Bitmap& from, const Dc& from_dc, const Bitmap& to,
                 const Dc& to_dc) {
  if (from.bpp == 1 && to.bpp != 1) return c != 0 ? to_dc.bk_colour : to_dc.text_colour;
  if (from.bpp != 1 && to.bpp == 1) return c == from_dc.bk_colour ? 0xFFFFFF : 0;
  return c;
}

// Scales the source's device rectangle through pixman (nearest) to dw x dh
// and keeps the cw x ch part at (ox, oy) of it; false when pixman refuses.
bool PixmanScale(Bitmap& s, int sx, int sy, int sw, int sh, int dw, int dh, bool flip_x,
                 bool flip_y, int ox, int oy, int cw, int ch, std::vector<uint32_t>* out) {
  pixman_image_t* src = pixman_image_create_bits(
      PIXMAN_x8r8g8b8, s.width, s.height, reinterpret_cast<uint32_t*>(s.Row(0)), s.stride);
  if (src == nullptr) return false;
  out->assign(static_cast<size_t>(cw) * ch, 0);
  pixman_image_t* dst =
      pixman_image_create_bits(PIXMAN_x8r8g8b8, cw, ch, out->data(), cw * 4);
  if (dst == nullptr) {
    pixman_image_unref(src);
    return false;
  }
  // Destination pixel centre (i + 0.5) maps to sx + (i + 0.5) * sw / dw
  // (mirrored when asked).
  pixman_transform_t m;
  // Steps through the source by sw / dw per destination pixel, from the far edge backwards when
  // mirrored. With sx = 0, sw = 4 and dw = 8, the centre 2.5 maps to 1.25, source pixel 1;
  // mirrored, it maps to 4 - 1.25 = 2.75, pixel 2.
  const double ax = static_cast<double>(sw) / dw * (flip_x ? -1 : 1);
  const double ay = static_cast<double>(sh) / dh * (flip_y ? -1 : 1);
  const double bx = flip_x ? sx + sw : sx, by = flip_y ? sy + sh : sy;
  pixman_transform_init_identity(&m);
  m.matrix[0][0] = pixman_double_to_fixed(ax);
  m.matrix[0][2] = pixman_double_to_fixed(bx);
  m.matrix[1][1] = pixman_double_to_fixed(ay);
  m.matrix[1][2] = pixman_double_to_fixed(by);
  pixman_image_set_transform(src, &m);
  pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
  // Positions outside the source repeat its edge pixels instead of reading as empty.
  pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
  // ox and oy shift the sampled area, so the result holds just the visible part of the stretched
  // picture, though the scale still follows the full size.
  pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, ox, oy, 0, 0, 0, 0, cw, ch);
  pixman_image_unref(dst);
  pixman_image_unref(src);
  return true;
}

// The stretch in device pixels; sizes may be negative (mirroring).
BOOL DeviceStretch(HDC dest, int x, int y, int dw, int dh, HDC src, int sx, int sy, int sw,
                   int sh, DWORD rop) {
  Target t(dest);
  // A destination of no size is a success that draws nothing; a context without a surface is a
  // failure.
  if (!t.ok() || dw == 0 || dh == 0) return t.ok() ? 1 : 0;
  Dc& ddc = t.dc();
  Bitmap& d = t.bitmap();
  const Dc* sdc = src == 0 ? nullptr : DcOf(src);
  Bitmap* s = src == 0 ? nullptr : Surface(src);
  if (src != 0 && s == nullptr) return 0;
  bool flip_x = false, flip_y = false;
  // Turns a negative size into a positive one from the other edge plus a mirror: x = 10 with dw =
  // -4 becomes x = 6, dw = 4. Mirroring both source and destination cancels out.
  if (dw < 0) { x += dw; dw = -dw; flip_x = !flip_x; }
  if (dh < 0) { y += dh; dh = -dh; flip_y = !flip_y; }
  if (sw < 0) { sx += sw; sw = -sw; flip_x = !flip_x; }
  if (sh < 0) { sy += sh; sh = -sh; flip_y = !flip_y; }
  const Brush brush = BrushOf(ddc.brush);
  // The source is read whole first, so that a context may copy onto itself.
  // Only the part of the destination that can be drawn on is worked out.
  int cx0 = x + dw, cy0 = y + dh, cx1 = x, cy1 = y;
  // Finds the smallest rectangle round the visible parts of the destination. The starting values
  // are reversed, so when nothing is visible it stays empty and the function ends below.
  for (const pixman_box32_t& box : t.boxes()) {
    cx0 = std::min(cx0, std::max<int>(box.x1, x));
    cy0 = std::min(cy0, std::max<int>(box.y1, y));
    cx1 = std::max(cx1, std::min<int>(box.x2, x + dw));
    cy1 = std::max(cy1, std::min<int>(box.y2, y + dh));
  }
  if (cx1 <= cx0 || cy1 <= cy0) return 1;
  const int cw = cx1 - cx0, ch = cy1 - cy0;
  // Holds the converted source for the visible rectangle, row by row. It starts white and stays so
  // when the call has no source.
  std::vector<COLORREF> from(static_cast<size_t>(cw) * ch, 0xFFFFFF);
  if (s != nullptr && sw > 0 && sh > 0) {
    const int mode = ddc.stretch_mode;
    const bool shrinking = sw > dw || sh > dh;
    std::vector<uint32_t> scaled;
    // Pixman picks one source pixel for each destination pixel, which is right for COLORONCOLOR or
    // when neither side shrinks. The two joining modes must see all the pixels that fall together,
    // and one-bit sources are read directly; both take the loop below, as does a refusal by
    // pixman.
    if (IsColour(*s) && (mode == COLORONCOLOR || !shrinking) &&
        PixmanScale(*s, sx, sy, sw, sh, dw, dh, flip_x, flip_y, cx0 - x, cy0 - y, cw, ch, &scaled)) {
      for (size_t i = 0; i < from.size(); ++i) {
        const uint32_t v = scaled[i];
        // Reorders pixman's word into a COLORREF before the conversion, which compares it with the
        // source's background colour.
        from[i] = Convert(((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16), *s, *sdc, d, ddc);
      }
    } else {
      auto source = [&](int px, int py) -> COLORREF {
        if (px < 0 || py < 0 || px >= s->width || py >= s->height) return 0xFFFFFF;
        return PixelAt(*s, px, py);
      };
      for (int j = cy0 - y; j < cy1 - y; ++j) {
        const int jj = flip_y ? dh - 1 - j : j;
        // The source rows that fall on this destination row. Shrinking 10 rows to 4, row 1 covers
        // 10 / 4 = 2 up to but not including 20 / 4 = 5. When enlarging, the two ends may
        // coincide, and the maximum then keeps one row.
        int y0 = sy + static_cast<int>(static_cast<long long>(jj) * sh / dh);
        int y1 = std::max(y0 + 1, sy + static_cast<int>(static_cast<long long>(jj + 1) * sh / dh));
        for (int i = cx0 - x; i < cx1 - x; ++i) {
          const int ii = flip_x ? dw - 1 - i : i;
          int x0 = sx + static_cast<int>(static_cast<long long>(ii) * sw / dw);
          int x1 = std::max(x0 + 1, sx + static_cast<int>(static_cast<long long>(ii + 1) * sw / dw));
          COLORREF c;
          if (mode == COLORONCOLOR) {
            c = source(x0, y0);
          } else {
            // BLACKONWHITE joins with AND, WHITEONBLACK with OR; pixels
            // outside the source are white.
            const bool outside = x0 < 0 || y0 < 0 || x1 > s->width || y1 > s->height;
            // OR has to start from black and AND from white for the first pixel to come through
            // unchanged. With OR, a cell partly outside the source starts white and stays white;
            // with AND, a white outside pixel changes nothing.
            c = mode == WHITEONBLACK ? (outside ? 0xFFFFFF : 0) : 0xFFFFFF;
            for (int py = std::max(y0, 0); py < std::min(y1, s->height); ++py)
              for (int px = std::max(x0, 0); px < std::min(x1, s->width); ++px)
                c = mode == WHITEONBLACK ? (c | source(px, py)) : (c & source(px, py));
          }
          // Indexes are relative to the visible rectangle, not to the whole destination.
          from[static_cast<size_t>(j - (cy0 - y)) * cw + (i - (cx0 - x))] = Convert(c, *s, *sdc, d, ddc);
        }
      }
    }
  }
  for (int py = cy0; py < cy1; ++py) {
    t.Span(py, cx0, cx1, [&](int px) {
      COLORREF p = 0;
      if (!BrushColourAt(brush, ddc, px, py, &p)) p = ddc.bk_colour;
      // The source was gathered beforehand, but the destination is read at the moment of writing,
      // as the raster operation needs its present value.
      PutPixel(d, px, py,
               Rop3(rop, p, from[static_cast<size_t>(py - cy0) * cw + (px - cx0)], PixelAt(d, px, py)));
    });
  }
  return 1;
}

}  // namespace

BOOL BitBlt(HDC dest, int16_t x, int16_t y, int16_t w, int16_t h, HDC src, int16_t sx,
            int16_t sy, DWORD rop) {
  Dc* d = DcOf(dest);
  // Negative sizes are refused here, while StretchBlt takes them as mirroring.
  if (d == nullptr || w < 0 || h < 0) return 0;
  if (MetaDc(dest)) return MetaBlt(dest, x, y, w, h, src, sx, sy, w, h, rop);
  const Dc* s = src == 0 ? nullptr : DcOf(src);
  // A source of 0 is allowed for operations that use just the brush and the destination; a
  // non-zero handle that is no context is an error.
  if (src != 0 && s == nullptr) return 0;
  // Extents go through each context's own mapping.
  const int dx = DeviceX(*d, x), dy = DeviceY(*d, y);
  // Both ends are mapped and subtracted, so two blits that touch in logical units also touch in
  // pixels, with no gap from rounding. Source and destination scales may differ, in which case
  // even BitBlt stretches.
  const int dw = DeviceX(*d, x + w) - dx, dh = DeviceY(*d, y + h) - dy;
  if (s == nullptr) return DeviceStretch(dest, dx, dy, dw, dh, 0, 0, 0, 0, 0, rop);
  const int ssx = DeviceX(*s, sx), ssy = DeviceY(*s, sy);
  const int sw = DeviceX(*s, sx + w) - ssx, sh = DeviceY(*s, sy + h) - ssy;
  return DeviceStretch(dest, dx, dy, dw, dh, src, ssx, ssy, sw, sh, rop);
}

BOOL StretchBlt(HDC dest, int16_t x, int16_t y, int16_t dw, int16_t dh, HDC src, int16_t sx,
                int16_t sy, int16_t sw, int16_t sh, DWORD rop) {
  if (MetaDc(dest)) return MetaBlt(dest, x, y, dw, dh, src, sx, sy, sw, sh, rop);
  Dc* d = DcOf(dest);
  Dc* s = DcOf(src);
  // Unlike BitBlt, this needs a real source with some extent, whatever the raster operation.
  if (d == nullptr || s == nullptr || Surface(src) == nullptr || sw == 0 || sh == 0) return 0;
  const int ddx = DeviceX(*d, x), ddy = DeviceY(*d, y);
  const int ssx = DeviceX(*s, sx), ssy = DeviceY(*s, sy);
  return DeviceStretch(dest, ddx, ddy, DeviceX(*d, x + dw) - ddx, DeviceY(*d, y + dh) - ddy, src,
                       ssx, ssy, DeviceX(*s, sx + sw) - ssx, DeviceY(*s, sy + sh) - ssy, rop);
}

// ----------------------------------------------------------------- DIBs

namespace {

// Accepts uncompressed pictures of 1, 4, 8 or 24 bits. The limit of 32767 on each side lets
// callers cast the sizes to int16_t, and the limit on colours keeps the table within what the
// depth can index. A negative height is allowed and marks rows stored from the top.
bool GoodDib(const BITMAPINFO* info) {
  if (info == nullptr) return false;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const int bits = h.biBitCount;
  return (bits == 1 || bits == 4 || bits == 8 || bits == 24) && h.biPlanes == 1 &&
         h.biCompression == 0 && h.biWidth > 0 && h.biWidth <= 32767 && h.biHeight != 0 &&
         h.biHeight >= -32767 && h.biHeight <= 32767 &&
         (bits == 24 || h.biClrUsed <= (1u << bits));
}

// A count of 0 means a full table, 16 entries for 4 bits. A pixel that points past a shorter table
// becomes black instead of reading beyond it.
COLORREF TableColour(const BITMAPINFO* info, unsigned index) {
  const unsigned size =
      info->bmiHeader.biClrUsed != 0 ? info->bmiHeader.biClrUsed : 1u << info->bmiHeader.biBitCount;
  if (index >= size) return 0;
  const RGBQUAD& q = info->bmiColors[index];
  return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

// Writes one stored DIB row into the bitmap's row `y`.
void PutDibRow(Bitmap& b, int y, const uint8_t* line, const BITMAPINFO* info) {
  const int bits = info->bmiHeader.biBitCount;
  // A picture wider than the bitmap is cut at the right; a narrower one leaves the rest of the row
  // untouched.
  const int width = std::min<int>(info->bmiHeader.biWidth, b.width);
  // Full colour rows are converted by pixman in one step; the other combinations go pixel by
  // pixel.
  if (bits == 24 && b.bpp == 32) {
    // Blue, green, red bytes are pixman's r8g8b8 on a little-endian host.
    pixman_image_t* in = pixman_image_create_bits(
        PIXMAN_r8g8b8, width, 1,
        reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(line)),
        static_cast<int>(DibStride(info->bmiHeader.biWidth, 24)));
    pixman_image_t* out = pixman_image_create_bits(
        PIXMAN_x8r8g8b8, width, 1, reinterpret_cast<uint32_t*>(b.Row(y)), b.stride);
    if (in != nullptr && out != nullptr)
      pixman_image_composite32(PIXMAN_OP_SRC, in, nullptr, out, 0, 0, 0, 0, 0, 0, width, 1);
    if (in != nullptr) pixman_image_unref(in);
    if (out != nullptr) pixman_image_unref(out);
    return;
  }
  for (int x = 0; x < width; ++x) {
    COLORREF c;
    // In one-bit rows the leftmost pixel is the top bit, and in four-bit rows an even x is the
    // high half of the byte.
    switch (bits) {
      case 1: c = TableColour(info, (line[x / 8] >> (7 - x % 8)) & 1); break;
      case 4: c = TableColour(info, (line[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F); break;
      case 8: c = TableColour(info, line[x]); break;
      default: c = RGB(line[x * 3 + 2], line[x * 3 + 1], line[x * 3]); break;
    }
    PutPixel(b, x, y, c);
  }
}

// A temporary memory context holding the DIB in the format of `like`'s
// surface (colour or one bit), with the stored rows [start, start + lines).
struct DibPicture {
  // Takes its format from the surface of `like`, which also decides how the colours are reduced.
  // `ok` turns true only once bitmap and context both exist and are joined; users must test it
  // before drawing from `dc`.
  DibPicture(HDC like, const void* bits, const BITMAPINFO* info, UINT start, UINT lines) {
    const auto width = static_cast<int16_t>(info->bmiHeader.biWidth);
    const auto height = static_cast<int16_t>(std::abs(info->bmiHeader.biHeight));
    Bitmap* target = SurfaceOf(like);
    const bool colour = target != nullptr && target->bpp != 1;
    bitmap = CreateBitmap(width, height, 1, colour ? 32 : 1, nullptr);
    if (colour && bitmap != 0) {
      Bitmap* b = &FindObject(bitmap, Kind::kBitmap)->bitmap;
      // Rows outside the given band are not written later, so they stay white. A one-bit bitmap is
      // white from the start, and this gives the colour one the same ground.
      std::fill(b->own.begin(), b->own.end(), 0xFF);
    }
    dc = CreateCompatibleDC(like);
    if (bitmap == 0 || dc == 0) return;
    SetDIBits(like, bitmap, start, lines, bits, info, DIB_RGB_COLORS);
    old = SelectObject(dc, bitmap);
    ok = true;
  }
  // DeleteObject refuses a bitmap that a context still holds, so the old one is selected back and
  // the context removed before the bitmap goes.
  ~DibPicture() {
    if (ok) SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  HBITMAP bitmap = 0;
  HDC dc = 0;
  HGDIOBJ old = 0;
  bool ok = false;
};

}  // namespace

// `start` counts rows in stored order, and `bits` points at that row, not at row 0. Colours come
// from the table in `info`; the context and the usage argument are ignored. Returns the number of
// rows taken, 0 on bad input.
int16_t SetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
                  const BITMAPINFO* info, UINT) {
  Bitmap* b = BitmapOf(bitmap);
  if (b == nullptr || bits == nullptr || !GoodDib(info)) return 0;
  const LONG height = std::abs(info->bmiHeader.biHeight);
  const bool bottom_up = info->bmiHeader.biHeight > 0;
  const size_t stride = DibStride(info->bmiHeader.biWidth, info->bmiHeader.biBitCount);
  const auto* in = static_cast<const uint8_t*>(bits);
  int16_t done = 0;
  for (UINT r = 0; r < lines && start + r < static_cast<UINT>(height); ++r) {
    const LONG row = static_cast<LONG>(start + r);
    // Stored row to row from the top: in a bottom-up picture 10 rows high, stored row 2 is row 7.
    const LONG top_row = bottom_up ? height - 1 - row : row;
    // A row below the end of a shorter bitmap is counted as done but not written.
    if (top_row < b->height) PutDibRow(*b, top_row, in + static_cast<size_t>(r) * stride, info);
    ++done;
  }
  return done;
}

int16_t GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
                  UINT) {
  Bitmap* b = BitmapOf(bitmap);
  if (b == nullptr || info == nullptr) return 0;
  // Read before the header is cleared, because this field is input as well as output. Depths other
  // than 24 and 32 are answered as one bit.
  const int asked = info->bmiHeader.biBitCount;
  const int depth = asked == 24 || asked == 32 ? asked : 1;
  info->bmiHeader = BITMAPINFOHEADER{};
  info->bmiHeader.biWidth = b->width;
  info->bmiHeader.biHeight = b->height;
  info->bmiHeader.biBitCount = static_cast<WORD>(depth);
  const size_t stride = DibStride(b->width, depth);
  info->bmiHeader.biSizeImage = static_cast<DWORD>(stride * b->height);
  // The caller must have room for two colour entries behind the header in the one-bit case; no
  // table is written for the others.
  if (depth == 1) {
    info->bmiColors[0] = RGBQUAD{};
    info->bmiColors[1] = RGBQUAD{255, 255, 255, 0};
  }
  // Without a buffer the call fills in the header alone and returns the full height, so a caller
  // can ask for the size first.
  if (bits == nullptr) return static_cast<int16_t>(b->height);
  auto* out = static_cast<uint8_t*>(bits);
  int16_t done = 0;
  for (UINT r = 0; r < lines && start + r < static_cast<UINT>(b->height); ++r) {
    // Rows are always delivered bottom-up, to match the positive height in the header, and `start`
    // counts from the bottom.
    const int top_row = b->height - 1 - static_cast<int>(start + r);
    uint8_t* line = out + static_cast<size_t>(r) * stride;
    // Clears the row first: on one bit only white pixels are set afterwards, and the padding and
    // the fourth byte of 32-bit pixels come out as 0.
    std::memset(line, 0, stride);
    for (int x = 0; x < b->width; ++x) {
      const COLORREF c = PixelAt(*b, x, top_row);
      if (depth == 1) {
        if (WhiteColour(c)) line[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      } else {
        uint8_t* p = line + static_cast<size_t>(x) * (depth / 8);
        // DIB pixels run blue, green, red, the reverse of a COLORREF's bytes.
        p[0] = static_cast<uint8_t>(c >> 16);
        p[1] = static_cast<uint8_t>(c >> 8);
        p[2] = static_cast<uint8_t>(c);
      }
    }
    ++done;
  }
  return done;
}

int16_t StretchDIBits(HDC dc, int16_t x, int16_t y, int16_t dw, int16_t dh, int16_t sx, int16_t sy,
                      int16_t sw, int16_t sh, const void* bits, const BITMAPINFO* info,
                      UINT, DWORD rop) {
  if (MetaDc(dc)) return MetaStretchDib(dc, x, y, dw, dh, sx, sy, sw, sh, bits, info, rop) ? sh : 0;
  if (!GoodDib(info) || bits == nullptr || Surface(dc) == nullptr) return 0;
  const auto height = static_cast<int16_t>(std::abs(info->bmiHeader.biHeight));
  DibPicture picture(dc, bits, info, 0, static_cast<UINT>(height));
  if (!picture.ok) return 0;
  // In a bottom-up picture sy is measured from the bottom, while the temporary bitmap counts from
  // the top: with height 100, sy = 0 and sh = 30, the part starts at row 70.
  const int16_t top = info->bmiHeader.biHeight > 0 ? static_cast<int16_t>(height - sy - sh) : sy;
  const BOOL ok = StretchBlt(dc, x, y, dw, dh, picture.dc, sx, top, sw, sh, rop);
  return ok ? sh : 0;
}

namespace {

// A one-bit DIB of black and white onto a one-bit surface that nothing
// clips, row by row: the printed page's road, a page a call. False when the
// case is not that one (the general road then draws it).
bool CopyMonochromeDib(HDC dc, int x, int y, int w, int h, int sx, int top, UINT start, UINT lines,
                       const void* bits, const BITMAPINFO* info) {
  const BITMAPINFOHEADER& hd = info->bmiHeader;
  if (hd.biBitCount != 1 || w <= 0 || h <= 0 || sx < 0 || top < 0) return false;
  const unsigned colours = hd.biClrUsed != 0 ? hd.biClrUsed : 2;
  if (colours != 2) return false;
  const bool white0 = WhiteColour(TableColour(info, 0)), white1 = WhiteColour(TableColour(info, 1));
  // Two entries that reduce to the same shade would make the picture uniform, which copying bits
  // cannot express.
  if (white0 == white1) return false;
  Target t(dc);
  // Building the Target also works out the clip, which is examined below; a colour surface or a
  // different drawing mode goes back to the general road.
  if (!t.ok() || t.bitmap().bpp != 1 || t.dc().rop2 != 13) return false;
  Bitmap& b = t.bitmap();
  const int width = static_cast<int>(hd.biWidth), height = std::abs(static_cast<int>(hd.biHeight));
  // Both rectangles must lie wholly inside their pictures, so the loops below need no bounds
  // checks.
  if (x < 0 || y < 0 || x + w > b.width || y + h > b.height || sx + w > width || top + h > height) return false;
  // Nothing may clip: one box over the whole destination.
  if (t.boxes().size() != 1) return false;
  const pixman_box32_t& box = t.boxes().front();
  if (box.x1 > x || box.y1 > y || box.x2 < x + w || box.y2 < y + h) return false;
  const size_t stride = DibStride(hd.biWidth, 1);
  const auto* base = static_cast<const uint8_t*>(bits);
  const uint8_t flip = white1 ? 0x00 : 0xFF;  // a set bit is white on the surface
  for (int row = 0; row < h; ++row) {
    const int dib_row = top + row;  // counted from the picture's top
    // Turns a row counted from the top into its place in storage.
    const int stored = hd.biHeight > 0 ? height - 1 - dib_row : dib_row;
    uint8_t* dst = b.Row(y + row);
    // Rows outside the band that was passed in have no data. They are written white, which matches
    // the white ground DibPicture gives the general road.
    const bool present = stored >= static_cast<int>(start) && stored < static_cast<int>(start + lines);
    const uint8_t* src = present ? base + static_cast<size_t>(stored - static_cast<int>(start)) * stride : nullptr;
    for (int i = 0; i < w;) {
      const int sxi = sx + i, dxi = x + i;
      // Whole bytes can be copied once source and destination both stand on a byte boundary. With
      // sx = 3 and x = 11, five single pixels lead to 8 and 16, and bytes follow. If the two never
      // line up, the whole row goes bit by bit.
      if (sxi % 8 == 0 && dxi % 8 == 0 && w - i >= 8) {
        const int bytes = (w - i) / 8;
        if (src != nullptr)
          for (int k = 0; k < bytes; ++k) dst[dxi / 8 + k] = static_cast<uint8_t>(src[sxi / 8 + k] ^ flip);
        else
          std::memset(dst + dxi / 8, 0xFF, static_cast<size_t>(bytes));
        i += bytes * 8;
        continue;
      }
      // True when the pixel is white: a missing row, or a bit whose value stands for the white
      // table entry.
      const bool set = src == nullptr || ((((src[sxi / 8] >> (7 - sxi % 8)) & 1) != 0) == white1);
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (dxi % 8));
      dst[dxi / 8] = set ? (dst[dxi / 8] | bit) : (dst[dxi / 8] & ~bit);
      ++i;
    }
  }
  return true;
}

}  // namespace

int16_t SetDIBitsToDevice(HDC dc, int16_t x, int16_t y, int16_t w, int16_t h, int16_t sx,
                          int16_t sy, UINT start, UINT lines, const void* bits,
                          const BITMAPINFO* info, UINT) {
  Dc* d = DcOf(dc);
  if (!GoodDib(info) || bits == nullptr || d == nullptr || Surface(dc) == nullptr) return 0;
  const auto height = static_cast<int16_t>(std::abs(info->bmiHeader.biHeight));
  // The fast copy is tried first and either does the whole job or reports false before writing
  // anything, so falling through to the general road is sound.
  if (const int top = info->bmiHeader.biHeight > 0 ? height - sy - h : sy;
      CopyMonochromeDib(dc, DeviceX(*d, x), DeviceY(*d, y), w, h, sx, top, start, lines, bits, info))
    return static_cast<int16_t>(std::min<UINT>(lines, static_cast<UINT>(height) - std::min<UINT>(start, height)));
  // Holds the full picture, with just the band filled in.
  DibPicture picture(dc, bits, info, start, lines);
  if (!picture.ok) return 0;
  const int top = info->bmiHeader.biHeight > 0 ? height - sy - h : sy;
  // The destination point is logical, the size device pixels.
  if (!DeviceStretch(dc, DeviceX(*d, x), DeviceY(*d, y), w, h, picture.dc, sx, top, w, h, SRCCOPY))
    return 0;
  // Counts the band's rows that lie inside the picture: height 100, start 80 and 50 lines give 20.
  // The inner minimum keeps the unsigned subtraction from wrapping when start is past the end.
  return static_cast<int16_t>(std::min<UINT>(lines, static_cast<UINT>(height) - std::min<UINT>(start, height)));
}

// The header gives the size, the context decides between colour and one bit, and `info` describes
// the bits, if any. Without CBM_INIT the bitmap is returned with its initial contents.
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage) {
  if (header == nullptr || header->biWidth <= 0 || header->biWidth > 32767 ||
      header->biHeight == 0 || std::abs(header->biHeight) > 32767)
    return 0;
  const HBITMAP b = CreateBitmap(static_cast<int16_t>(header->biWidth),
                                 static_cast<int16_t>(std::abs(header->biHeight)), 1,
                                 ColourContext(dc) ? 32 : 1, nullptr);
  if (b == 0 || !(init & CBM_INIT)) return b;
  // No row taken means bad bits or header, and the new bitmap is removed so that the caller gets 0
  // and no stray object.
  if (SetDIBits(dc, b, 0, static_cast<UINT>(std::abs(header->biHeight)), bits, info, usage) == 0) {
    DeleteObject(b);
    return 0;
  }
  return b;
}

namespace {

// Builds the number from bytes, so neither the alignment of the block nor the host's byte order
// matters. The top byte is widened to unsigned first, as shifting it in a signed int could
// overflow.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

// The driver name chooses the road, without regard to case: DISPLAY gives a context on the screen
// bitmap, DIB one on the caller's packed picture, and any other name goes to the printer code. A
// null name gives 0.
HDC CreateDC(const char* driver, const char* device, const char* output, const void* init) {
  if (driver != nullptr && strcasecmp(driver, "DISPLAY") == 0) {
    // A context of the whole screen: colour, the screen's size. It draws on
    // a picture of its own; what is seen of windows is drawn through theirs.
    Gdi& g = G();
    // Made on first need and then shared by all screen contexts, so what one draws the next one
    // sees.
    if (BitmapOf(g.screen) == nullptr) g.screen = CreateBitmap(kScreenWidth, kScreenHeight, 1, 32, nullptr);
    const HDC dc = g.screen == 0 ? 0 : CreateCompatibleDC(0);
    if (dc == 0) return 0;
    SelectObject(dc, g.screen);
    if (Dc* d = DcOf(dc)) d->colour_device = true;
    return dc;
  }
  if (driver != nullptr && strcasecmp(driver, "DIB") != 0) return CreatePrinterDC(driver, device, output, init);
  if (driver == nullptr || strcasecmp(driver, "DIB") != 0 || init == nullptr) return 0;
  // The packed DIB: a BITMAPINFOHEADER's fields, little-endian, then the
  // colour table, then the rows.
  auto* p = static_cast<uint8_t*>(const_cast<void*>(init));
  const uint32_t size = Le32(p);
  const auto width = static_cast<int32_t>(Le32(p + 4));
  const auto height = static_cast<int32_t>(Le32(p + 8));
  const uint16_t planes = Le16(p + 12), bits = Le16(p + 14);
  const uint32_t compression = Le32(p + 16);
  const auto ppm_x = static_cast<int32_t>(Le32(p + 24)), ppm_y = static_cast<int32_t>(Le32(p + 28));
  uint32_t colours = Le32(p + 32);
  // The page must be a plain one-bit picture with sides that fit 16 bits. The header may be longer
  // than 40 bytes, since the colour table is found through its stated size.
  if (size < 40 || size > 1024 || planes != 1 || bits != 1 || compression != 0 || width <= 0 ||
      width > 32767 || height == 0 || std::abs(height) > 32767 || colours > 2)
    return 0;
  if (colours == 0) colours = 2;
  const uint8_t* table = p + size;
  // Colour 0 black, colour 1 white: the layout our one-bit surfaces keep.
  auto white = [&](int i) { return WhiteColour(RGB(table[i * 4 + 2], table[i * 4 + 1], table[i * 4])); };
  // Surfaces here read a set bit as white. A table the other way round is refused, because drawing
  // straight into the page would come out inverted.
  if (colours != 2 || white(0) || !white(1)) return 0;
  Bitmap b;
  b.width = width;
  b.height = std::abs(height);
  b.bpp = 1;
  b.stride = static_cast<int>(DibStride(width, 1));
  // Drawing goes directly into the caller's block and nothing is copied, so that memory must stay
  // valid and writable for as long as the context lives.
  b.ext = p + size + colours * 4;
  b.bottom_up = height > 0;
  // Pixels per metre to pixels per inch: 3780 * 0.0254 is 96.01, so 96, and 11811 gives 300. A
  // missing or negative value counts as 96.
  auto dpi = [](int32_t ppm) { return ppm <= 0 ? 96 : static_cast<int>(std::lround(ppm * 0.0254)); };
  b.dpi_x = dpi(ppm_x);
  b.dpi_y = dpi(ppm_y);
  return AddContextOnSurface(b, [](Dc& dc) { dc.dib_driver = true; });
}

// Wraps an existing surface in a bitmap entry and puts a context on it. The entry becomes the
// context's own bitmap, so DeleteDC removes both; memory that the surface merely points to is not
// freed.
HDC AddContextOnSurface(const Bitmap& surface, const std::function<void(Dc&)>& setup) {
  auto o = std::make_unique<Object>();
  o->kind = Kind::kBitmap;
  o->bitmap = surface;
  const HBITMAP page = Add(std::move(o));
  if (page == 0) return 0;
  auto d = std::make_unique<Object>();
  d->kind = Kind::kDc;
  d->dc.bitmap = page;
  d->dc.own_bitmap = page;
  d->dc.pen = GetStockObject(BLACK_PEN);
  d->dc.brush = GetStockObject(WHITE_BRUSH);
  // Runs before the context has a handle, so `setup` can set fields but cannot call functions that
  // look the context up.
  setup(d->dc);
  const HDC h = Add(std::move(d));
  if (h == 0) G().objects.erase(page);
  return h;
}

std::string BitmapToPbm(HBITMAP bitmap) {
  Bitmap* b = BitmapOf(bitmap);
  if (b == nullptr) return "";
  std::string out = "P1\n" + std::to_string(b->width) + " " + std::to_string(b->height) + "\n";
  for (int y = 0; y < b->height; ++y) {
    // In this text format 1 is black, the reverse of the surface's bits. Colour bitmaps are
    // reduced by WhiteColour.
    for (int x = 0; x < b->width; ++x) out += WhiteColour(PixelAt(*b, x, y)) ? '0' : '1';
    out += '\n';
  }
  return out;
}

std::string BitmapToPpm(HBITMAP bitmap) {
  Bitmap* b = BitmapOf(bitmap);
  if (b == nullptr) return "";
  std::string out = "P6\n" + std::to_string(b->width) + " " + std::to_string(b->height) + "\n255\n";
  for (int y = 0; y < b->height; ++y)
    for (int x = 0; x < b->width; ++x) {
      const COLORREF c = PixelAt(*b, x, y);
      // The format wants red, green, blue, which is a COLORREF from its low byte upwards.
      out += static_cast<char>(c & 0xFF);
      out += static_cast<char>((c >> 8) & 0xFF);
      out += static_cast<char>((c >> 16) & 0xFF);
    }
  return out;
}

// Counts the hidden bitmaps as well: a single CreateCompatibleDC adds two entries. Stock objects
// do not appear.
size_t GdiObjectCount() { return G().objects.size(); }

// Gives direct access to the pixels of a one-bit surface and refuses colour ones. The view does
// not own the memory and is good only while the bitmap exists.
bool DcSurface(HDC h, SurfaceView* view) {
  Bitmap* b = Surface(h);
  if (b == nullptr || b->bpp != 1 || view == nullptr) return false;
  view->bits = b->ext != nullptr ? b->ext : b->own.data();
  view->width = b->width;
  view->height = b->height;
  view->stride = b->stride;
  return true;
}

// Points into the context itself, so the caller can read and replace the selected font's handle;
// do not keep it past the context's deletion.
uint16_t* DcFont(HDC h) {
  Dc* dc = DcOf(h);
  return dc == nullptr ? nullptr : &dc->font;
}

int16_t* DcBkMode(HDC h) {
  Dc* dc = DcOf(h);
  return dc == nullptr ? nullptr : &dc->bk_mode;
}

// The resource holds width and height as two little-endian 16-bit numbers, then one-bit rows
// padded to 16 bits, the layout CreateBitmap copies as it stands.
HBITMAP LoadBitmap(HINSTANCE instance, const char* name) {
  const Resource* r = FindNamedResource(instance, RT_BITMAP, name);  // a number or a name
  if (r == nullptr || r->size < 4) return 0;
  const auto* bytes = static_cast<const uint8_t*>(r->data);
  const auto width = static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
  const auto height = static_cast<int16_t>(bytes[2] | (bytes[3] << 8));
  if (width <= 0 || height <= 0) return 0;
  const size_t need = static_cast<size_t>((width + 15) / 16) * 2 * height;
  // Checked before the copy, which reads exactly this many bytes; 17 x 2 pixels need 4 * 2 = 8.
  // The subtraction cannot wrap, as sizes under 4 were turned away above.
  if (r->size - 4 < need) return 0;
  return CreateBitmap(width, height, 1, 1, bytes + 4);
}

COLORREF GetSysColor(int16_t index) {
  // Windows 3.1's standard scheme, in the 16 VGA colours.
  static const COLORREF kScheme[] = {
      RGB(192, 192, 192),  // COLOR_SCROLLBAR
      RGB(0, 128, 128),    // COLOR_BACKGROUND
      RGB(0, 0, 128),      // COLOR_ACTIVECAPTION
      RGB(255, 255, 255),  // COLOR_INACTIVECAPTION
      RGB(192, 192, 192),  // COLOR_MENU
      RGB(255, 255, 255),  // COLOR_WINDOW
      RGB(0, 0, 0),        // COLOR_WINDOWFRAME
      RGB(0, 0, 0),        // COLOR_MENUTEXT
      RGB(0, 0, 0),        // COLOR_WINDOWTEXT
      RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
      RGB(192, 192, 192),  // COLOR_ACTIVEBORDER
      RGB(192, 192, 192),  // COLOR_INACTIVEBORDER
      RGB(255, 255, 255),  // COLOR_APPWORKSPACE
      RGB(0, 0, 128),      // COLOR_HIGHLIGHT
      RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
      RGB(192, 192, 192),  // COLOR_BTNFACE
      RGB(128, 128, 128),  // COLOR_BTNSHADOW
      RGB(128, 128, 128),  // COLOR_GRAYTEXT
      RGB(0, 0, 0),        // COLOR_BTNTEXT
      RGB(0, 0, 0),        // COLOR_INACTIVECAPTIONTEXT
      RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
  };
  // The position in the table is the colour's number, so the entries must keep their order. An
  // unknown index gives black.
  if (index < 0 || index >= static_cast<int16_t>(sizeof kScheme / sizeof kScheme[0])) return 0;
  return kScheme[index];
}

COLORREF VgaColour(int16_t index) {
  static const COLORREF kVga[16] = {
      RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
      RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
      RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
      RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};
  return index >= 0 && index < 16 ? kVga[index] : 0;
}

HBITMAP WindowSurface(HWND hwnd) {
  auto it = G().surfaces.find(hwnd);
  return it == G().surfaces.end() ? 0 : it->second;
}

// Moves the pixels of the area by dx, dy and copies nothing in from outside it. The uncovered
// strip keeps its old pixels, and repainting it is up to the caller. The area is first cut to the
// surface.
void ScrollSurface(HWND hwnd, const RECT& area, int dx, int dy) {
  Bitmap* b = BitmapOf(WindowSurface(hwnd));
  if (b == nullptr) return;
  const int left = std::max<int>(area.left, 0), right = std::min<int>(area.right, b->width);
  const int top = std::max<int>(area.top, 0), bottom = std::min<int>(area.bottom, b->height);
  if (left >= right || top >= bottom) return;
  // Rows in the order that reads each source row before it is written over.
  const bool down = dy > 0;
  for (int i = 0; i < bottom - top; ++i) {
    // Moving down by 2, the bottom row is written first and read from two rows above, which has
    // not been overwritten yet. Moving up goes the other way.
    const int y = down ? bottom - 1 - i : top + i;
    const int from = y - dy;
    if (from < top || from >= bottom) continue;
    // Whole bytes of a one-bit row when the area's sides lie on byte
    // boundaries (or at the row's end); else pixel by pixel.
    if (dx == 0 && b->bpp == 1 && left % 8 == 0 && (right % 8 == 0 || right == b->width)) {
      // At the row's end the last byte may hold padding bits; they are copied along, which does no
      // harm as they lie beyond the width.
      std::memmove(b->Row(y) + left / 8, b->Row(from) + left / 8, static_cast<size_t>((right - left + 7) / 8));
      continue;
    }
    if (dx == 0 && b->bpp != 1) {
      std::memmove(b->Row(y) + static_cast<size_t>(left) * 4, b->Row(from) + static_cast<size_t>(left) * 4,
                   static_cast<size_t>(right - left) * 4);
      continue;
    }
    const bool rightwards = dx > 0;
    for (int j = 0; j < right - left; ++j) {
      // With no vertical move a row is copied onto itself, so pixels too must go in the order that
      // reads each one before it is overwritten: moving right starts at the right end.
      const int x = rightwards ? right - 1 - j : left + j;
      const int source = x - dx;
      if (source >= left && source < right) PutPixel(*b, x, y, PixelAt(*b, source, from));
    }
  }
}


namespace {

// Drops the surfaces of windows destroyed since, unless a context still
// has one selected.
void DropDeadSurfaces(std::map<HWND, HBITMAP>* surfaces) {
  Gdi& g = G();
  for (auto it = surfaces->begin(); it != surfaces->end();) {
    if (IsWindow(it->first)) {
      ++it;
      continue;
    }
    bool selected = false;
    // A context that outlived its window may still be drawn on, so its surface waits for a later
    // call.
    for (auto& [h, o] : g.objects) selected |= o->kind == Kind::kDc && o->dc.bitmap == it->second;
    if (selected) {
      ++it;
      continue;
    }
    g.objects.erase(it->second);
    // Erasing returns the next entry, which is why this branch does not advance the iterator
    // itself.
    it = surfaces->erase(it);
  }
}

// The colour surface of w x h in `surfaces` for the window, made white
// when new or when the size changed.
HBITMAP SurfaceFor(std::map<HWND, HBITMAP>* surfaces, HWND hwnd, int16_t w, int16_t h) {
  Gdi& g = G();
  HBITMAP surface = 0;
  if (auto it = surfaces->find(hwnd); it != surfaces->end()) surface = it->second;
  Bitmap* b = BitmapOf(surface);
  // Also true when the window has no surface yet. A change of size throws the old picture away, so
  // the window has to be painted again.
  if (b == nullptr || b->width != w || b->height != h) {
    if (surface != 0) g.objects.erase(surface);
    surface = CreateBitmap(w, h, 1, 32, nullptr);
    if (surface == 0) return 0;
    Bitmap* made = BitmapOf(surface);
    std::fill(made->own.begin(), made->own.end(), 0xFF);
    (*surfaces)[hwnd] = surface;
  }
  return surface;
}

// A colour context on the surface.
HDC ContextOn(HBITMAP surface) {
  // The surface is selected but is not the context's own bitmap, so deleting the context leaves
  // the picture in place for the next GetDC.
  if (surface == 0) return 0;
  const HDC dc = CreateCompatibleDC(0);
  if (dc == 0) return 0;
  SelectObject(dc, surface);
  if (Dc* d = DcOf(dc)) d->colour_device = true;
  return dc;
}

}  // namespace

HBITMAP WindowFrameSurface(HWND hwnd) {
  auto it = G().frames.find(hwnd);
  return it == G().frames.end() ? 0 : it->second;
}

// Makes a new context on each call; drawing persists because the surface is kept per window. Every
// one has to be given back through ReleaseDC, or it stays in the table.
HDC GetDC(HWND hwnd) {
  if (hwnd == 0) return CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  if (!IsWindow(hwnd)) return 0;
  Gdi& g = G();
  // The maps are not told when a window is destroyed, so dead entries are cleared here before a
  // surface is looked up.
  DropDeadSurfaces(&g.surfaces);
  RECT r;
  GetClientRect(hwnd, &r);
  // An empty client area still gets one pixel, because CreateBitmap refuses a size of 0.
  const auto w = static_cast<int16_t>(std::max<int>(r.right, 1));
  const auto h = static_cast<int16_t>(std::max<int>(r.bottom, 1));
  return ContextOn(SurfaceFor(&g.surfaces, hwnd, w, h));
}

// The whole window, frame included: a surface of the window's size that
// the frame is drawn on, with the client area's own surface composed over it.
HDC GetWindowDC(HWND hwnd) {
  if (hwnd == 0) return GetDC(0);
  if (!IsWindow(hwnd)) return 0;
  // Without a frame the window is its client area.
  if (!HasFrame(hwnd)) return GetDC(hwnd);
  Gdi& g = G();
  DropDeadSurfaces(&g.frames);
  RECT r;
  GetWindowRect(hwnd, &r);
  const auto w = static_cast<int16_t>(std::max<int>(r.right - r.left, 1));
  const auto h = static_cast<int16_t>(std::max<int>(r.bottom - r.top, 1));
  // Frames have their own map, so the same window can have a client surface and a whole-window
  // surface of different sizes.
  return ContextOn(SurfaceFor(&g.frames, hwnd, w, h));
}

// Contexts are not pooled, so releasing one deletes it. The window argument is ignored.
int16_t ReleaseDC(HWND, HDC dc) { return DeleteDC(dc); }

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  // Paired with CaretPaintEnds in EndPaint, so each BeginPaint needs its EndPaint even when
  // nothing is drawn.
  CaretPaintBegins(hwnd);
  const HDC dc = GetDC(hwnd);
  // Painting is clipped to the update rectangle (the whole client area when
  // nothing was invalidated).
  RECT area;
  // Read now, because ValidateRect below empties the update area.
  if (!GetUpdateRect(hwnd, &area, 0) || area.right <= area.left || area.bottom <= area.top)
    GetClientRect(hwnd, &area);
  if (Dc* d = DcOf(dc)) {
    d->has_vis = true;
    // The old region is released before the field is initialised again, as pixman's init does not
    // free what was there.
    pixman_region32_fini(&d->vis.r);
    pixman_region32_init_rect(&d->vis.r, area.left, area.top,
                              static_cast<unsigned>(area.right - area.left),
                              static_cast<unsigned>(area.bottom - area.top));
  }
  // The window erases its background itself (WM_ERASEBKGND, whose default
  // fills with the class's brush); an answer of 0 leaves it to be erased.
  const BOOL erased = dc != 0 && SendMessage(hwnd, WM_ERASEBKGND, dc, 0) != 0;
  if (ps != nullptr) {
    ps->hdc = dc;
    ps->fErase = erased ? 0 : 1;
    ps->rcPaint = area;
  }
  ValidateRect(hwnd, nullptr);
  return dc;
}

void EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  // The context is released before the caret code is told that painting has ended. With a null
  // `ps` there is no handle to release, but the caret is still told.
  if (ps != nullptr) ReleaseDC(hwnd, ps->hdc);
  CaretPaintEnds(hwnd);
}

}  // namespace win16
