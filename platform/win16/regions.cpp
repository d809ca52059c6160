/*
 * Implements region objects and clipping on top of pixman's 32-bit region arithmetic. Callers hold
 * handles, which RegionOf turns into pointers to the stored objects; an unknown handle makes a
 * call fail rather than crash. A context's clip is kept in device coordinates and is built lazily
 * by ClipOf, while rectangles given to the clip calls and regions given to the painting calls are
 * in logical coordinates and pass through DeviceRect first. Painting then walks the mapped boxes
 * row by row through a Target. Calls that reshape a region or clip report its resulting complexity
 * through KindOf.
 */
#include "platform/win16/regions.h"

#include <algorithm>
#include <memory>

#include "platform/win16/gdi_internal.h"

namespace win16 {
namespace {

// The pointer is borrowed from the object behind the handle, so it must not outlive that object.
// Null means that the handle names no region.
Region* RegionOf(HRGN h) {
  Object* o = FindObject(h, Kind::kRegion);
  return o == nullptr ? nullptr : &o->region;
}

// Complexity is the number of boxes pixman needs: an L shape takes two, so it is COMPLEXREGION
// even though it is one connected area.
int16_t KindOf(pixman_region32_t* r) {
  const int n = pixman_region32_n_rects(r);
  return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The region must already be initialised, because its old storage is released before it is
// rebuilt. Corners are not sorted: a reversed or zero-size rectangle such as 10,0,5,8 gives an
// empty region, and the test also keeps the unsigned width and height from wrapping.
void SetRect(pixman_region32_t* r, int left, int top, int right, int bottom) {
  pixman_region32_fini(r);
  if (right > left && bottom > top) {
    pixman_region32_init_rect(r, left, top, static_cast<unsigned>(right - left),
                              static_cast<unsigned>(bottom - top));
  } else {
    pixman_region32_init(r);
  }
}

// The context's clip as a region of its own, made from the surface when it
// has none yet.
pixman_region32_t* ClipOf(Dc& dc) {
  if (!dc.has_clip) {
    Bitmap* b = FindObject(dc.bitmap, Kind::kBitmap) == nullptr
                    ? nullptr
                    : &FindObject(dc.bitmap, Kind::kBitmap)->bitmap;
    SetRect(&dc.clip.r, 0, 0, b == nullptr ? 0 : b->width, b == nullptr ? 0 : b->height);
    dc.has_clip = true;
  }
  return &dc.clip.r;
}

// Maps both corners and then sorts them, because a mapping may flip an axis. If y is negated, top
// 10 and bottom 30 become -10 and -30, and the swap restores y0 = -30, y1 = -10.
pixman_box32_t DeviceRect(const Dc& dc, int left, int top, int right, int bottom) {
  int x0 = DeviceX(dc, left), x1 = DeviceX(dc, right), y0 = DeviceY(dc, top), y1 = DeviceY(dc, bottom);
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  return {x0, y0, x1, y1};
}

// The region's boxes in device coordinates of the context.
std::vector<pixman_box32_t> DeviceBoxes(const Dc& dc, Region* r) {
  int n = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(&r->r, &n);
  std::vector<pixman_box32_t> out;
  for (int i = 0; i < n; ++i)
    out.push_back(DeviceRect(dc, boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2));
  return out;
}

}  // namespace

HRGN CreateRectRgn(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  auto o = std::make_unique<Object>();
  o->kind = Kind::kRegion;
  SetRect(&o->region.r, left, top, right, bottom);
  return AddObject(std::move(o));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  if (rect == nullptr) return 0;
  return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

namespace {

// A region of runs, one row at a time.
HRGN RegionOfSpans(const std::function<void(const std::function<void(int, int, int)>&)>& make) {
  auto o = std::make_unique<Object>();
  o->kind = Kind::kRegion;
  std::vector<pixman_box32_t> boxes;
  make([&](int y, int x0, int x1) { boxes.push_back({x0, y, x1, y + 1}); });
  // The init call below overwrites the region without freeing it, so the old contents are released
  // first.
  pixman_region32_fini(&o->region.r);
  pixman_region32_init_rects(&o->region.r, boxes.data(), static_cast<int>(boxes.size()));
  return AddObject(std::move(o));
}

}  // namespace

// Unlike CreateRectRgn, this sorts the corners, so reversed ones describe the same ellipse.
HRGN CreateEllipticRgn(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  return RegionOfSpans([&](const std::function<void(int, int, int)>& span) {
    EllipseSpans(std::min(left, right), std::min(top, bottom), std::max(left, right),
                 std::max(top, bottom), span);
  });
}

HRGN CreateEllipticRgnIndirect(const RECT* rect) {
  if (rect == nullptr) return 0;
  return CreateEllipticRgn(rect->left, rect->top, rect->right, rect->bottom);
}

// Any fill mode other than WINDING selects the other fill rule instead of failing.
HRGN CreatePolygonRgn(const POINT* points, int16_t count, int16_t fill_mode) {
  if (points == nullptr || count < 0) return 0;
  std::vector<std::pair<double, double>> p;
  for (int i = 0; i < count; ++i) p.emplace_back(points[i].x, points[i].y);
  return RegionOfSpans([&](const std::function<void(int, int, int)>& span) {
    PolygonSpans(p, fill_mode == WINDING, span);
  });
}

void SetRectRgn(HRGN region, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  if (Region* r = RegionOf(region)) SetRect(&r->r, left, top, right, bottom);
}

// The destination must be an existing region, and its old contents are replaced. The result is
// built in a temporary, so dest may be the same handle as a or b, and a failed operation leaves
// dest as it was.
int16_t CombineRgn(HRGN dest, HRGN a, HRGN b, int16_t op) {
  Region* d = RegionOf(dest);
  Region* ra = RegionOf(a);
  // A copy ignores b, so its handle may be invalid; aliasing it to a lets the null check below
  // pass.
  Region* rb = op == RGN_COPY ? ra : RegionOf(b);
  if (d == nullptr || ra == nullptr || rb == nullptr) return RGN_ERROR;
  pixman_region32_t out;
  pixman_region32_init(&out);
  bool ok = true;
  switch (op) {
    case RGN_AND: ok = pixman_region32_intersect(&out, &ra->r, &rb->r); break;
    case RGN_OR: ok = pixman_region32_union(&out, &ra->r, &rb->r); break;
    case RGN_DIFF: ok = pixman_region32_subtract(&out, &ra->r, &rb->r); break;
    case RGN_COPY: ok = pixman_region32_copy(&out, &ra->r); break;
    // Exclusive or is the union less the intersection. For spans 0 to 10 and 5 to 15, either is 0
    // to 15, both is 5 to 10, and the result is 0 to 5 and 10 to 15.
    case RGN_XOR: {
      pixman_region32_t both, either;
      pixman_region32_init(&both);
      pixman_region32_init(&either);
      ok = pixman_region32_union(&either, &ra->r, &rb->r) &&
           pixman_region32_intersect(&both, &ra->r, &rb->r) &&
           pixman_region32_subtract(&out, &either, &both);
      pixman_region32_fini(&both);
      pixman_region32_fini(&either);
      break;
    }
    default: ok = false;
  }
  if (!ok) {
    pixman_region32_fini(&out);
    return RGN_ERROR;
  }
  // Storage owned by out passes to dest with the assignment, so dest is released first and out
  // must not be finished afterwards.
  pixman_region32_fini(&d->r);
  d->r = out;  // pixman regions move by value
  return KindOf(&d->r);
}

// The right and bottom edges are outside: a region 0,0,10,10 contains 9,9 but not 10,10.
BOOL PtInRegion(HRGN region, int16_t x, int16_t y) {
  Region* r = RegionOf(region);
  return r != nullptr && pixman_region32_contains_point(&r->r, x, y, nullptr);
}

// Partial overlap is enough; the rectangle need not lie wholly inside. Empty or reversed
// rectangles are turned away before pixman sees them.
BOOL RectInRegion(HRGN region, const RECT* rect) {
  Region* r = RegionOf(region);
  if (r == nullptr || rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top)
    return 0;
  pixman_box32_t box{rect->left, rect->top, rect->right, rect->bottom};
  return pixman_region32_contains_rectangle(&r->r, &box) != PIXMAN_REGION_OUT;
}

BOOL EqualRgn(HRGN a, HRGN b) {
  Region* ra = RegionOf(a);
  Region* rb = RegionOf(b);
  return ra != nullptr && rb != nullptr && pixman_region32_equal(&ra->r, &rb->r);
}

// An empty region is not an error: it gives an all-zero rectangle and NULLREGION.
int16_t GetRgnBox(HRGN region, RECT* rect) {
  Region* r = RegionOf(region);
  if (r == nullptr || rect == nullptr) return RGN_ERROR;
  const pixman_box32_t* e = pixman_region32_extents(&r->r);
  *rect = pixman_region32_not_empty(&r->r)
              ? RECT{static_cast<int16_t>(e->x1), static_cast<int16_t>(e->y1),
                     static_cast<int16_t>(e->x2), static_cast<int16_t>(e->y2)}
              : RECT{};
  return KindOf(&r->r);
}

int16_t OffsetRgn(HRGN region, int16_t x, int16_t y) {
  Region* r = RegionOf(region);
  if (r == nullptr) return RGN_ERROR;
  pixman_region32_translate(&r->r, x, y);
  return KindOf(&r->r);
}

// The region is copied without mapping, so its coordinates are taken as device units, and later
// changes to it do not affect the clip.
int16_t SelectClipRgn(HDC h, HRGN region) {
  Dc* dc = DcOf(h);
  if (dc == nullptr) return RGN_ERROR;
  if (region == 0) {
    // A zero handle removes the clip; ClipOf rebuilds it from the bitmap's size when it is next
    // needed.
    dc->has_clip = false;
    return SIMPLEREGION;
  }
  Region* r = RegionOf(region);
  if (r == nullptr) return RGN_ERROR;
  pixman_region32_copy(&dc->clip.r, &r->r);
  dc->has_clip = true;
  return KindOf(&dc->clip.r);
}

// The clip can only shrink here. An empty mapped rectangle has nothing in common with it, so the
// clip is cleared.
int16_t IntersectClipRect(HDC h, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  // Metafile contexts record the call instead of running it, with the arguments last to first as
  // the format stores them. No clip is computed, so success is reported as SIMPLEREGION.
  if (MetaDc(h)) return MetaRecord(h, kMetaIntersectClipRect, {bottom, right, top, left}) ? SIMPLEREGION : RGN_ERROR;
  Dc* dc = DcOf(h);
  if (dc == nullptr) return RGN_ERROR;
  const pixman_box32_t b = DeviceRect(*dc, left, top, right, bottom);
  pixman_region32_t* clip = ClipOf(*dc);
  if (b.x2 > b.x1 && b.y2 > b.y1) {
    pixman_region32_intersect_rect(clip, clip, b.x1, b.y1, static_cast<unsigned>(b.x2 - b.x1),
                                   static_cast<unsigned>(b.y2 - b.y1));
  } else {
    pixman_region32_clear(clip);
  }
  return KindOf(clip);
}

int16_t ExcludeClipRect(HDC h, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  if (MetaDc(h)) return MetaRecord(h, kMetaExcludeClipRect, {bottom, right, top, left}) ? SIMPLEREGION : RGN_ERROR;
  Dc* dc = DcOf(h);
  if (dc == nullptr) return RGN_ERROR;
  const pixman_box32_t b = DeviceRect(*dc, left, top, right, bottom);
  pixman_region32_t* clip = ClipOf(*dc);
  // Cutting out an empty rectangle removes nothing, so the clip stays as it is, the opposite of
  // IntersectClipRect.
  if (b.x2 > b.x1 && b.y2 > b.y1) {
    pixman_region32_t cut;
    pixman_region32_init_rect(&cut, b.x1, b.y1, static_cast<unsigned>(b.x2 - b.x1),
                              static_cast<unsigned>(b.y2 - b.y1));
    pixman_region32_subtract(clip, clip, &cut);
    pixman_region32_fini(&cut);
  }
  return KindOf(clip);
}

int16_t OffsetClipRgn(HDC h, int16_t x, int16_t y) {
  Dc* dc = DcOf(h);
  if (dc == nullptr) return RGN_ERROR;
  pixman_region32_t* clip = ClipOf(*dc);
  // The offsets are distances, so they go through DeviceDX and DeviceDY rather than the position
  // mappings DeviceX and DeviceY.
  pixman_region32_translate(clip, DeviceDX(*dc, x), DeviceDY(*dc, y));
  return KindOf(clip);
}

int16_t GetClipBox(HDC h, RECT* rect) {
  Target t(h);
  if (!t.ok() || rect == nullptr) return RGN_ERROR;
  const auto& boxes = t.boxes();
  if (boxes.empty()) {
    *rect = RECT{};
    return NULLREGION;
  }
  // Grows from the first box to enclose them all, which is why the empty case returns earlier.
  // Boxes 0,0,10,10 and 20,5,30,15 give 0,0,30,15.
  pixman_box32_t e = boxes[0];
  for (const pixman_box32_t& b : boxes) {
    e.x1 = std::min(e.x1, b.x1);
    e.y1 = std::min(e.y1, b.y1);
    e.x2 = std::max(e.x2, b.x2);
    e.y2 = std::max(e.y2, b.y2);
  }
  POINT p[2] = {{static_cast<int16_t>(e.x1), static_cast<int16_t>(e.y1)},
                {static_cast<int16_t>(e.x2), static_cast<int16_t>(e.y2)}};
  // The corners are converted in place to logical units. A flipped axis can reverse them, so the
  // result is sorted again below.
  DPtoLP(h, p, 2);
  *rect = RECT{std::min(p[0].x, p[1].x), std::min(p[0].y, p[1].y), std::max(p[0].x, p[1].x),
               std::max(p[0].y, p[1].y)};
  return boxes.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL RectVisible(HDC h, const RECT* rect) {
  Target t(h);
  if (!t.ok() || rect == nullptr) return 0;
  const pixman_box32_t r = DeviceRect(t.dc(), rect->left, rect->top, rect->right, rect->bottom);
  // Strict comparisons keep boxes that merely touch from counting as overlap: 0 to 10 and 10 to 20
  // share no pixel.
  for (const pixman_box32_t& b : t.boxes())
    if (r.x1 < b.x2 && b.x1 < r.x2 && r.y1 < b.y2 && b.y1 < r.y2) return 1;
  return 0;
}

BOOL PtVisible(HDC h, int16_t x, int16_t y) {
  Target t(h);
  return t.ok() && t.Visible(DeviceX(t.dc(), x), DeviceY(t.dc(), y));
}

// The region is in logical units and is mapped box by box, then each device row is handed to the
// target as one brush span.
BOOL FillRgn(HDC h, HRGN region, HBRUSH brush_handle) {
  Target t(h);
  Region* r = RegionOf(region);
  if (!t.ok() || r == nullptr) return 0;
  const Brush brush = BrushOf(brush_handle);
  for (const pixman_box32_t& b : DeviceBoxes(t.dc(), r))
    for (int y = b.y1; y < b.y2; ++y) t.BrushSpan(brush, y, b.x1, b.x2, false);
  return 1;
}

BOOL PaintRgn(HDC h, HRGN region) {
  Dc* dc = DcOf(h);
  return dc != nullptr && FillRgn(h, region, dc->brush);
}

BOOL InvertRgn(HDC h, HRGN region) {
  Target t(h);
  Region* r = RegionOf(region);
  if (!t.ok() || r == nullptr) return 0;
  for (const pixman_box32_t& b : DeviceBoxes(t.dc(), r))
    for (int y = b.y1; y < b.y2; ++y)
      t.Span(y, b.x1, b.x2, [&](int x) {
        // The mask drops the high bits set by the complement, so 0x00FF00 becomes 0xFF00FF.
        // Inverting the same region again restores the pixels.
        PutPixel(t.bitmap(), x, y, ~PixelAt(t.bitmap(), x, y) & 0xFFFFFF);
      });
  return 1;
}

BOOL FrameRgn(HDC h, HRGN region, HBRUSH brush_handle, int16_t w, int16_t hgt) {
  Target t(h);
  Region* r = RegionOf(region);
  if (!t.ok() || r == nullptr || w <= 0 || hgt <= 0) return 0;
  // The frame: the region less itself shrunk by w and h, that is less the
  // pixels whose every neighbour within w, h is inside.
  pixman_region32_t inner, moved;
  // Inner keeps a point when it and the points exactly w to either side and hgt above and below
  // lie in the region. For 0,0,10,10 with w 2 and hgt 1, the shifts leave 2,1,8,9, and the frame
  // is the ring around it. The widths are logical units, as mapping happens later in FillRgn.
  pixman_region32_init(&inner);
  pixman_region32_copy(&inner, &r->r);
  pixman_region32_init(&moved);
  // Negation promotes to int, so the cast gives both list elements the same type, which the loop's
  // deduction requires.
  for (int dx : {-w, static_cast<int>(w)}) {
    pixman_region32_copy(&moved, &r->r);
    pixman_region32_translate(&moved, dx, 0);
    pixman_region32_intersect(&inner, &inner, &moved);
  }
  for (int dy : {-hgt, static_cast<int>(hgt)}) {
    pixman_region32_copy(&moved, &r->r);
    pixman_region32_translate(&moved, 0, dy);
    pixman_region32_intersect(&inner, &inner, &moved);
  }
  auto frame = std::make_unique<Object>();
  frame->kind = Kind::kRegion;
  pixman_region32_subtract(&frame->region.r, &r->r, &inner);
  pixman_region32_fini(&inner);
  pixman_region32_fini(&moved);
  // FillRgn takes a handle, so the frame is registered for the duration of the fill and deleted
  // whether or not it succeeds.
  const HRGN f = AddObject(std::move(frame));
  const BOOL ok = f != 0 && FillRgn(h, f, brush_handle);
  DeleteObject(f);
  return ok;
}

}  // namespace win16
