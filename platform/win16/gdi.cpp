#include "platform/win16/gdi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "platform/win16/gdi_internal.h"
#include "platform/win16/modules.h"
#include "platform/win16/resources.h"

namespace win16 {
namespace {

constexpr uint16_t kStockBase = 0x7F80;
constexpr uint16_t kFirstObject = 0x2000;

struct Bitmap {
  int16_t width = 0, height = 0, stride = 0;
  std::vector<uint8_t> bits;
};

struct Pen {
  bool none = false;
  int16_t width = 1;
  bool white = false;
};

struct Brush {
  bool none = false;
  bool white = true;
};

struct Dc {
  HBITMAP bitmap = 0;
  HBITMAP own_bitmap = 0;  // the 1 x 1 bitmap a new memory context starts with
  HPEN pen = 0;
  HBRUSH brush = 0;
  POINT pos;
  uint16_t font = 0;
  int16_t bk_mode = 2;  // OPAQUE
};

enum class Kind { kBitmap, kPen, kBrush, kDc };

struct Object {
  Kind kind;
  Bitmap bitmap;
  Pen pen;
  Brush brush;
  Dc dc;
};

struct Gdi {
  std::map<uint16_t, std::unique_ptr<Object>> objects;
  std::map<HWND, HBITMAP> surfaces;
  uint16_t next = kFirstObject;
};

Gdi& G() {
  static Gdi* gdi = new Gdi;
  return *gdi;
}

bool White(COLORREF c) {
  const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  return (r * 30 + g * 59 + b * 11) / 100 > 128;  // mid grey (shadows) is black
}

bool IsStock(uint16_t h) { return h >= kStockBase && h <= kStockBase + 16; }

Object* Find(uint16_t h, Kind kind) {
  auto it = G().objects.find(h);
  if (it == G().objects.end() || it->second->kind != kind) return nullptr;
  return it->second.get();
}

uint16_t Add(std::unique_ptr<Object> o) {
  Gdi& g = G();
  if (g.objects.size() >= 0x4000) return 0;
  uint16_t h = g.next;
  while (h < kFirstObject || h >= kStockBase || g.objects.count(h)) {
    h = static_cast<uint16_t>(h + 1 >= kStockBase ? kFirstObject : h + 1);
  }
  g.next = static_cast<uint16_t>(h + 1);
  g.objects[h] = std::move(o);
  return h;
}

Pen PenOf(HPEN h) {
  if (IsStock(h)) {
    Pen p;
    p.none = h == kStockBase + NULL_PEN;
    p.white = h == kStockBase + WHITE_PEN;
    return p;
  }
  if (Object* o = Find(h, Kind::kPen)) return o->pen;
  return Pen{};
}

Brush BrushOf(HBRUSH h) {
  if (IsStock(h)) {
    Brush b;
    const int n = h - kStockBase;
    b.none = n == NULL_BRUSH;
    b.white = n == WHITE_BRUSH || n == LTGRAY_BRUSH;
    return b;
  }
  if (Object* o = Find(h, Kind::kBrush)) return o->brush;
  return Brush{};
}

Dc* DcOf(HDC h) {
  Object* o = Find(h, Kind::kDc);
  return o == nullptr ? nullptr : &o->dc;
}

Bitmap* BitmapOf(HBITMAP h) {
  Object* o = Find(h, Kind::kBitmap);
  return o == nullptr ? nullptr : &o->bitmap;
}

Bitmap* Surface(HDC h) {
  Dc* dc = DcOf(h);
  return dc == nullptr ? nullptr : BitmapOf(dc->bitmap);
}

bool Get(const Bitmap& b, int x, int y) {
  return (b.bits[static_cast<size_t>(y) * b.stride + x / 8] >> (7 - x % 8)) & 1;
}

void Put(Bitmap& b, int x, int y, bool white) {
  if (x < 0 || y < 0 || x >= b.width || y >= b.height) return;
  uint8_t& byte = b.bits[static_cast<size_t>(y) * b.stride + x / 8];
  const uint8_t mask = static_cast<uint8_t>(0x80 >> (x % 8));
  byte = white ? (byte | mask) : (byte & ~mask);
}

void Fill(Bitmap& b, int left, int top, int right, int bottom, bool white) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min<int>(right, b.width);
  bottom = std::min<int>(bottom, b.height);
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) Put(b, x, y, white);
}

// One raster operation on a pixel: S source, D destination, P pattern.
bool Rop(DWORD rop, bool s, bool d, bool p) {
  switch (rop) {
    case SRCCOPY: return s;
    case SRCPAINT: return s || d;
    case SRCAND: return s && d;
    case SRCINVERT: return s != d;
    case NOTSRCCOPY: return !s;
    case PATCOPY: return p;
    case DSTINVERT: return !d;
    case BLACKNESS: return false;
    case WHITENESS: return true;
  }
  return d;
}

}  // namespace

HBITMAP CreateBitmap(int16_t width, int16_t height, uint8_t planes, uint8_t bits_per_pixel,
                     const void* bits) {
  if (width <= 0 || height <= 0 || planes != 1 || bits_per_pixel != 1) return 0;
  auto o = std::make_unique<Object>();
  o->kind = Kind::kBitmap;
  Bitmap& b = o->bitmap;
  b.width = width;
  b.height = height;
  b.stride = static_cast<int16_t>(((width + 15) / 16) * 2);
  const size_t size = static_cast<size_t>(b.stride) * height;
  if (bits != nullptr) {
    b.bits.assign(static_cast<const uint8_t*>(bits), static_cast<const uint8_t*>(bits) + size);
  } else {
    b.bits.assign(size, 0xFF);
  }
  return Add(std::move(o));
}

HBITMAP CreateCompatibleBitmap(HDC, int16_t width, int16_t height) {
  return CreateBitmap(width, height, 1, 1, nullptr);
}

HDC CreateCompatibleDC(HDC) {
  const HBITMAP first = CreateBitmap(1, 1, 1, 1, nullptr);
  if (first == 0) return 0;
  auto o = std::make_unique<Object>();
  o->kind = Kind::kDc;
  o->dc.bitmap = first;
  o->dc.own_bitmap = first;
  o->dc.pen = GetStockObject(BLACK_PEN);
  o->dc.brush = GetStockObject(WHITE_BRUSH);
  const HDC h = Add(std::move(o));
  if (h == 0) DeleteObject(first);
  return h;
}

BOOL DeleteDC(HDC h) {
  Dc* dc = DcOf(h);
  if (dc == nullptr) return 0;
  const HBITMAP own = dc->own_bitmap;
  G().objects.erase(h);
  G().objects.erase(own);
  return 1;
}

HPEN CreatePen(int16_t style, int16_t width, COLORREF color) {
  auto o = std::make_unique<Object>();
  o->kind = Kind::kPen;
  o->pen.none = style == PS_NULL;
  o->pen.width = std::max<int16_t>(width, 1);
  o->pen.white = White(color);
  return Add(std::move(o));
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto o = std::make_unique<Object>();
  o->kind = Kind::kBrush;
  o->brush.white = White(color);
  return Add(std::move(o));
}

HGDIOBJ SelectObject(HDC h, HGDIOBJ object) {
  Dc* dc = DcOf(h);
  if (dc == nullptr) return 0;
  if (IsStock(object)) {
    const int n = object - kStockBase;
    HGDIOBJ old = 0;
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
      // A bitmap is selected into one context at a time.
      for (auto& [handle, o] : G().objects) {
        if (o->kind == Kind::kDc && handle != h && o->dc.bitmap == object) return 0;
      }
      old = dc->bitmap;
      dc->bitmap = object;
      break;
    }
    case Kind::kPen: old = dc->pen; dc->pen = object; break;
    case Kind::kBrush: old = dc->brush; dc->brush = object; break;
    case Kind::kDc: return 0;
  }
  return old;
}

BOOL DeleteObject(HGDIOBJ object) {
  if (IsStock(object)) return 1;
  auto it = G().objects.find(object);
  if (it == G().objects.end() || it->second->kind == Kind::kDc) return 0;
  for (auto& [handle, o] : G().objects) {
    if (o->kind != Kind::kDc) continue;
    if (o->dc.bitmap == object || o->dc.pen == object || o->dc.brush == object) return 0;
  }
  G().objects.erase(it);
  return 1;
}

int16_t GetObject(HGDIOBJ object, int16_t size, void* out) {
  Bitmap* b = BitmapOf(object);
  if (b == nullptr || out == nullptr || size < static_cast<int16_t>(sizeof(BITMAP))) return 0;
  BITMAP bm;
  bm.bmWidth = b->width;
  bm.bmHeight = b->height;
  bm.bmWidthBytes = b->stride;
  bm.bmBits = b->bits.data();
  std::memcpy(out, &bm, sizeof bm);
  return sizeof(BITMAP);
}

BOOL PatBlt(HDC h, int16_t x, int16_t y, int16_t w, int16_t hgt, DWORD rop) {
  Bitmap* b = Surface(h);
  if (b == nullptr) return 0;
  const Brush brush = BrushOf(DcOf(h)->brush);
  const int x0 = std::max<int>(x, 0), y0 = std::max<int>(y, 0);
  const int x1 = std::min<int>(x + w, b->width), y1 = std::min<int>(y + hgt, b->height);
  for (int yy = y0; yy < y1; ++yy)
    for (int xx = x0; xx < x1; ++xx) Put(*b, xx, yy, Rop(rop, false, Get(*b, xx, yy), brush.white));
  return 1;
}

int16_t FillRect(HDC h, const RECT* rect, HBRUSH brush_handle) {
  Bitmap* b = Surface(h);
  if (b == nullptr || rect == nullptr) return 0;
  const Brush brush = BrushOf(brush_handle);
  if (!brush.none) Fill(*b, rect->left, rect->top, rect->right, rect->bottom, brush.white);
  return 1;
}

BOOL Rectangle(HDC h, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  Bitmap* b = Surface(h);
  if (b == nullptr) return 0;
  Dc* dc = DcOf(h);
  const Pen pen = PenOf(dc->pen);
  const Brush brush = BrushOf(dc->brush);
  if (pen.none) {
    if (!brush.none) Fill(*b, left, top, right - 1, bottom - 1, brush.white);
    return 1;
  }
  const int w = pen.width;
  if (!brush.none) Fill(*b, left + w, top + w, right - w, bottom - w, brush.white);
  Fill(*b, left, top, right, top + w, pen.white);
  Fill(*b, left, bottom - w, right, bottom, pen.white);
  Fill(*b, left, top, left + w, bottom, pen.white);
  Fill(*b, right - w, top, right, bottom, pen.white);
  return 1;
}

DWORD MoveTo(HDC h, int16_t x, int16_t y) {
  Dc* dc = DcOf(h);
  if (dc == nullptr) return 0;
  const DWORD old = static_cast<DWORD>(MAKELPARAM(static_cast<WORD>(dc->pos.x), static_cast<WORD>(dc->pos.y)));
  dc->pos = {x, y};
  return old;
}

BOOL LineTo(HDC h, int16_t x, int16_t y) {
  Dc* dc = DcOf(h);
  Bitmap* b = Surface(h);
  if (dc == nullptr || b == nullptr) return 0;
  const Pen pen = PenOf(dc->pen);
  int x0 = dc->pos.x, y0 = dc->pos.y;
  dc->pos = {x, y};
  if (pen.none) return 1;
  const int dx = std::abs(x - x0), dy = -std::abs(y - y0);
  const int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
  int err = dx + dy;
  const int lo = -(pen.width - 1) / 2, hi = pen.width / 2;
  while (x0 != x || y0 != y) {
    for (int oy = lo; oy <= hi; ++oy)
      for (int ox = lo; ox <= hi; ++ox) Put(*b, x0 + ox, y0 + oy, pen.white);
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
  return 1;
}

COLORREF SetPixel(HDC h, int16_t x, int16_t y, COLORREF color) {
  Bitmap* b = Surface(h);
  if (b == nullptr || x < 0 || y < 0 || x >= b->width || y >= b->height) return 0xFFFFFFFF;
  Put(*b, x, y, White(color));
  return White(color) ? RGB(255, 255, 255) : 0;
}

COLORREF GetPixel(HDC h, int16_t x, int16_t y) {
  Bitmap* b = Surface(h);
  if (b == nullptr || x < 0 || y < 0 || x >= b->width || y >= b->height) return 0xFFFFFFFF;
  return Get(*b, x, y) ? RGB(255, 255, 255) : 0;
}

BOOL BitBlt(HDC dest, int16_t x, int16_t y, int16_t w, int16_t h, HDC src, int16_t sx,
            int16_t sy, DWORD rop) {
  Bitmap* d = Surface(dest);
  if (d == nullptr || w < 0 || h < 0) return 0;
  Bitmap* s = src == 0 ? nullptr : Surface(src);
  if (src != 0 && s == nullptr) return 0;
  const bool pattern = BrushOf(DcOf(dest)->brush).white;
  // The source is read whole first, so that a context may copy onto itself.
  std::vector<uint8_t> from(static_cast<size_t>(w) * h, 1);
  if (s != nullptr) {
    for (int yy = 0; yy < h; ++yy)
      for (int xx = 0; xx < w; ++xx) {
        const int px = sx + xx, py = sy + yy;
        if (px >= 0 && py >= 0 && px < s->width && py < s->height)
          from[static_cast<size_t>(yy) * w + xx] = Get(*s, px, py);
      }
  }
  for (int yy = 0; yy < h; ++yy)
    for (int xx = 0; xx < w; ++xx) {
      const int px = x + xx, py = y + yy;
      if (px < 0 || py < 0 || px >= d->width || py >= d->height) continue;
      Put(*d, px, py, Rop(rop, from[static_cast<size_t>(yy) * w + xx] != 0, Get(*d, px, py), pattern));
    }
  return 1;
}

BOOL StretchBlt(HDC dest, int16_t x, int16_t y, int16_t dw, int16_t dh, HDC src, int16_t sx,
                int16_t sy, int16_t sw, int16_t sh, DWORD rop) {
  Bitmap* d = Surface(dest);
  Bitmap* s = Surface(src);
  if (d == nullptr || s == nullptr || dw < 0 || dh < 0 || sw <= 0 || sh <= 0) return 0;
  const bool pattern = BrushOf(DcOf(dest)->brush).white;
  auto source = [&](int px, int py) {
    return px >= 0 && py >= 0 && px < s->width && py < s->height ? Get(*s, px, py) : true;
  };
  std::vector<uint8_t> from(static_cast<size_t>(dw) * dh, 1);
  for (int j = 0; j < dh; ++j) {
    const int y0 = sy + j * sh / dh;
    const int y1 = std::max(y0 + 1, sy + (j + 1) * sh / dh);
    for (int i = 0; i < dw; ++i) {
      const int x0 = sx + i * sw / dw;
      const int x1 = std::max(x0 + 1, sx + (i + 1) * sw / dw);
      bool white = true;
      for (int py = y0; py < y1 && white; ++py)
        for (int px = x0; px < x1 && white; ++px) white = source(px, py);
      from[static_cast<size_t>(j) * dw + i] = white;
    }
  }
  for (int j = 0; j < dh; ++j)
    for (int i = 0; i < dw; ++i) {
      const int px = x + i, py = y + j;
      if (px < 0 || py < 0 || px >= d->width || py >= d->height) continue;
      Put(*d, px, py, Rop(rop, from[static_cast<size_t>(j) * dw + i] != 0, Get(*d, px, py), pattern));
    }
  return 1;
}

namespace {

bool OneBitDib(const BITMAPINFO* info) {
  return info != nullptr && info->bmiHeader.biBitCount == 1 && info->bmiHeader.biPlanes == 1 &&
         info->bmiHeader.biCompression == 0 && info->bmiHeader.biWidth > 0 &&
         info->bmiHeader.biWidth <= 32767 && info->bmiHeader.biHeight != 0 &&
         info->bmiHeader.biHeight >= -32767 && info->bmiHeader.biHeight <= 32767;
}

size_t DibStride(LONG width) { return static_cast<size_t>((width + 31) / 32) * 4; }

bool PaletteWhite(const RGBQUAD& q) { return White(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue)); }

}  // namespace

int16_t SetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
                  const BITMAPINFO* info, UINT) {
  Bitmap* b = BitmapOf(bitmap);
  if (b == nullptr || bits == nullptr || !OneBitDib(info)) return 0;
  const LONG height = std::abs(info->bmiHeader.biHeight);
  const bool bottom_up = info->bmiHeader.biHeight > 0;
  const size_t stride = DibStride(info->bmiHeader.biWidth);
  const bool white[2] = {PaletteWhite(info->bmiColors[0]), PaletteWhite(info->bmiColors[1])};
  const auto* in = static_cast<const uint8_t*>(bits);
  int16_t done = 0;
  for (UINT r = 0; r < lines && start + r < static_cast<UINT>(height); ++r) {
    const LONG row = static_cast<LONG>(start + r);
    const LONG top_row = bottom_up ? height - 1 - row : row;
    const uint8_t* line = in + static_cast<size_t>(r) * stride;
    for (LONG x = 0; x < info->bmiHeader.biWidth; ++x)
      Put(*b, x, top_row, white[(line[x / 8] >> (7 - x % 8)) & 1]);
    ++done;
  }
  return done;
}

int16_t GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
                  UINT) {
  Bitmap* b = BitmapOf(bitmap);
  if (b == nullptr || info == nullptr) return 0;
  info->bmiHeader = BITMAPINFOHEADER{};
  info->bmiHeader.biWidth = b->width;
  info->bmiHeader.biHeight = b->height;
  info->bmiHeader.biSizeImage = static_cast<DWORD>(DibStride(b->width) * b->height);
  info->bmiColors[0] = RGBQUAD{};
  info->bmiColors[1] = RGBQUAD{255, 255, 255, 0};
  if (bits == nullptr) return static_cast<int16_t>(b->height);
  const size_t stride = DibStride(b->width);
  auto* out = static_cast<uint8_t*>(bits);
  int16_t done = 0;
  for (UINT r = 0; r < lines && start + r < static_cast<UINT>(b->height); ++r) {
    const int top_row = b->height - 1 - static_cast<int>(start + r);
    uint8_t* line = out + static_cast<size_t>(r) * stride;
    std::memset(line, 0, stride);
    for (int x = 0; x < b->width; ++x)
      if (Get(*b, x, top_row)) line[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    ++done;
  }
  return done;
}

int16_t StretchDIBits(HDC dc, int16_t x, int16_t y, int16_t dw, int16_t dh, int16_t sx, int16_t sy,
                      int16_t sw, int16_t sh, const void* bits, const BITMAPINFO* info,
                      UINT usage, DWORD rop) {
  if (!OneBitDib(info) || bits == nullptr || Surface(dc) == nullptr) return 0;
  const auto width = static_cast<int16_t>(info->bmiHeader.biWidth);
  const auto height = static_cast<int16_t>(std::abs(info->bmiHeader.biHeight));
  const HBITMAP picture = CreateBitmap(width, height, 1, 1, nullptr);
  const HDC mem = CreateCompatibleDC(dc);
  if (picture == 0 || mem == 0) {
    DeleteDC(mem);
    DeleteObject(picture);
    return 0;
  }
  SetDIBits(dc, picture, 0, static_cast<UINT>(height), bits, info, usage);
  const HGDIOBJ old = SelectObject(mem, picture);
  const int16_t top = info->bmiHeader.biHeight > 0 ? static_cast<int16_t>(height - sy - sh) : sy;
  const BOOL ok = StretchBlt(dc, x, y, dw, dh, mem, sx, top, sw, sh, rop);
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(picture);
  return ok ? sh : 0;
}

std::string BitmapToPbm(HBITMAP bitmap) {
  Bitmap* b = BitmapOf(bitmap);
  if (b == nullptr) return "";
  std::string out = "P1\n" + std::to_string(b->width) + " " + std::to_string(b->height) + "\n";
  for (int y = 0; y < b->height; ++y) {
    for (int x = 0; x < b->width; ++x) out += Get(*b, x, y) ? '0' : '1';
    out += '\n';
  }
  return out;
}

size_t GdiObjectCount() { return G().objects.size(); }

bool DcSurface(HDC h, SurfaceView* view) {
  Bitmap* b = Surface(h);
  if (b == nullptr) return false;
  view->bits = b->bits.data();
  view->width = b->width;
  view->height = b->height;
  view->stride = b->stride;
  return true;
}

uint16_t* DcFont(HDC h) {
  Dc* dc = DcOf(h);
  return dc == nullptr ? nullptr : &dc->font;
}

int16_t* DcBkMode(HDC h) {
  Dc* dc = DcOf(h);
  return dc == nullptr ? nullptr : &dc->bk_mode;
}

HBITMAP LoadBitmap(HINSTANCE instance, const char* name) {
  const Resource* r = FindNamedResource(instance, RT_BITMAP, name);  // a number or a name
  if (r == nullptr || r->size < 4) return 0;
  const auto* bytes = static_cast<const uint8_t*>(r->data);
  const auto width = static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
  const auto height = static_cast<int16_t>(bytes[2] | (bytes[3] << 8));
  if (width <= 0 || height <= 0) return 0;
  const size_t need = static_cast<size_t>((width + 15) / 16) * 2 * height;
  if (r->size - 4 < need) return 0;
  return CreateBitmap(width, height, 1, 1, bytes + 4);
}

COLORREF GetSysColor(int16_t index) {
  switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(192, 192, 192);
    case COLOR_BTNSHADOW: return RGB(128, 128, 128);
  }
  return RGB(0, 0, 0);
}

HBITMAP WindowSurface(HWND hwnd) {
  auto it = G().surfaces.find(hwnd);
  return it == G().surfaces.end() ? 0 : it->second;
}

HDC GetDC(HWND hwnd) {
  if (!IsWindow(hwnd)) return 0;
  Gdi& g = G();
  // Surfaces of windows destroyed since go first.
  for (auto it = g.surfaces.begin(); it != g.surfaces.end();) {
    if (IsWindow(it->first)) {
      ++it;
      continue;
    }
    bool selected = false;
    for (auto& [h, o] : g.objects) selected |= o->kind == Kind::kDc && o->dc.bitmap == it->second;
    if (selected) {
      ++it;
      continue;
    }
    g.objects.erase(it->second);
    it = g.surfaces.erase(it);
  }
  RECT r;
  GetClientRect(hwnd, &r);
  const auto w = static_cast<int16_t>(std::max<int>(r.right, 1));
  const auto h = static_cast<int16_t>(std::max<int>(r.bottom, 1));
  HBITMAP surface = WindowSurface(hwnd);
  Bitmap* b = BitmapOf(surface);
  if (b == nullptr || b->width != w || b->height != h) {
    if (surface != 0) g.objects.erase(surface);
    surface = CreateBitmap(w, h, 1, 1, nullptr);
    if (surface == 0) return 0;
    g.surfaces[hwnd] = surface;
  }
  const HDC dc = CreateCompatibleDC(0);
  if (dc == 0) return 0;
  SelectObject(dc, surface);
  return dc;
}

HDC GetWindowDC(HWND hwnd) { return GetDC(hwnd); }

int16_t ReleaseDC(HWND, HDC dc) { return DeleteDC(dc); }

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  const HDC dc = GetDC(hwnd);
  if (ps != nullptr) {
    ps->hdc = dc;
    ps->fErase = 1;
    GetClientRect(hwnd, &ps->rcPaint);
  }
  if (dc != 0) {
    const HBRUSH background = GetClassWord(hwnd, GCW_HBRBACKGROUND);
    RECT r;
    GetClientRect(hwnd, &r);
    if (background != 0) FillRect(dc, &r, background);
  }
  ValidateRect(hwnd, nullptr);
  return dc;
}

void EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (ps != nullptr) ReleaseDC(hwnd, ps->hdc);
}

}  // namespace win16
