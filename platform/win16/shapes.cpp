// Lines with styled and wide pens, polygons by either fill mode, ellipses,
// rounded rectangles, arcs, pies and chords. Shapes are rasterised in device
// pixels by sampling pixel centres, so the right and bottom edges of a
// bounding rectangle stay outside, as GDI draws them.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "platform/win16/gdi.h"
#include "platform/win16/fonts.h"
#include "platform/win16/gdi_internal.h"

namespace win16 {

int PenWidth(const Dc& dc, const Pen& pen) {
  if (pen.width <= 1) return 1;
  return std::max(1, std::abs(DeviceDX(dc, pen.width)));
}

void DrawPenLine(Target& t, const Pen& pen, int x0, int y0, int x1, int y1, int* phase) {
  if (pen.style == PS_NULL) return;
  const int width = PenWidth(t.dc(), pen);
  // Styled pens are one pixel wide: dashes of 18 on, 6 off; dots 3 on, 3 off.
  const bool styled = (pen.style == PS_DASH || pen.style == PS_DOT) && width == 1;
  const int on = pen.style == PS_DASH ? 18 : 3, period = pen.style == PS_DASH ? 24 : 6;
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  const int lo = -(width - 1) / 2, hi = width / 2;
  Dc& dc = t.dc();
  while (x0 != x1 || y0 != y1) {
    if (styled) {
      const bool ink = (*phase)++ % period < on;
      if (ink && t.Visible(x0, y0)) t.Mix(x0, y0, pen.colour);
      else if (!ink && dc.bk_mode == OPAQUE && t.Visible(x0, y0)) t.Mix(x0, y0, dc.bk_colour);
    } else {
      for (int oy = lo; oy <= hi; ++oy)
        t.Span(y0 + oy, x0 + lo, x0 + hi + 1, [&](int x) { t.Mix(x, y0 + oy, pen.colour); });
    }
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
}

void PolygonSpans(const std::vector<std::pair<double, double>>& p, bool winding,
                  const std::function<void(int, int, int)>& span) {
  if (p.size() < 3) return;
  double top = p[0].second, bottom = p[0].second;
  for (const auto& q : p) {
    top = std::min(top, q.second);
    bottom = std::max(bottom, q.second);
  }
  struct Cross {
    double x;
    int dir;
  };
  std::vector<Cross> xs;
  for (int y = static_cast<int>(std::floor(top)); y <= static_cast<int>(std::ceil(bottom)); ++y) {
    const double cy = y + 0.5;
    xs.clear();
    for (size_t i = 0; i < p.size(); ++i) {
      const auto& a = p[i];
      const auto& b = p[(i + 1) % p.size()];
      if (a.second == b.second) continue;
      const bool down = a.second < b.second;
      const double y0 = down ? a.second : b.second, y1 = down ? b.second : a.second;
      if (cy < y0 || cy >= y1) continue;
      xs.push_back({a.first + (cy - a.second) * (b.first - a.first) / (b.second - a.second), down ? 1 : -1});
    }
    std::sort(xs.begin(), xs.end(), [](const Cross& l, const Cross& r) { return l.x < r.x; });
    int count = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
      count += winding ? xs[i].dir : 1;
      const bool inside = winding ? count != 0 : (count & 1) != 0;
      if (!inside) continue;
      // Pixels whose centre lies in [xs[i], xs[i + 1]).
      const int x0 = static_cast<int>(std::ceil(xs[i].x - 0.5));
      const int x1 = static_cast<int>(std::ceil(xs[i + 1].x - 0.5));
      if (x1 > x0) span(y, x0, x1);
    }
  }
}

void EllipseSpans(int left, int top, int right, int bottom,
                  const std::function<void(int, int, int)>& span) {
  const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
  const double rx = (right - left) / 2.0, ry = (bottom - top) / 2.0;
  if (rx <= 0 || ry <= 0) return;
  for (int y = top; y < bottom; ++y) {
    const double v = (y + 0.5 - cy) / ry;
    if (v * v > 1.0) continue;
    const double half = rx * std::sqrt(1.0 - v * v);
    // Pixels whose centre lies within [cx - half, cx + half].
    const int x0 = static_cast<int>(std::ceil(cx - half - 0.5));
    const int x1 = static_cast<int>(std::floor(cx + half - 0.5)) + 1;
    if (x1 > x0) span(y, x0, x1);
  }
}

namespace {

struct DPoint {
  double x, y;
};

std::vector<DPoint> DevicePoints(const Dc& dc, const POINT* points, int count) {
  std::vector<DPoint> out;
  for (int i = 0; i < count; ++i)
    out.push_back({static_cast<double>(DeviceX(dc, points[i].x)),
                   static_cast<double>(DeviceY(dc, points[i].y))});
  return out;
}

// Fills the polygon's inside: pixel centres inside by the fill rule.
void FillPolygon(Target& t, const std::vector<DPoint>& p, bool winding, const Brush& brush) {
  if (brush.style == BS_NULL) return;
  std::vector<std::pair<double, double>> points;
  for (const DPoint& q : p) points.emplace_back(q.x, q.y);
  PolygonSpans(points, winding, [&](int y, int x0, int x1) { t.BrushSpan(brush, y, x0, x1, true); });
}

struct Oval {
  double cx, cy, rx, ry;
  bool Inside(double x, double y, double shrink = 0) const {
    const double a = rx - shrink, b = ry - shrink;
    if (a <= 0 || b <= 0) return false;
    const double u = (x - cx) / a, v = (y - cy) / b;
    return u * u + v * v <= 1.0;
  }
};

Oval EllipseOf(const pixman_box32_t& b) {
  return {(b.x1 + b.x2) / 2.0, (b.y1 + b.y2) / 2.0, (b.x2 - b.x1) / 2.0, (b.y2 - b.y1) / 2.0};
}

pixman_box32_t Box(const Dc& dc, int left, int top, int right, int bottom) {
  int x0 = DeviceX(dc, left), x1 = DeviceX(dc, right), y0 = DeviceY(dc, top), y1 = DeviceY(dc, bottom);
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  return {x0, y0, x1, y1};
}

// Counter-clockwise angle on screen (y downward) of a point from the centre.
double Angle(double cx, double cy, double x, double y) {
  double a = std::atan2(-(y - cy), x - cx);
  if (a < 0) a += 2 * M_PI;
  return a;
}

bool InSweep(double a, double from, double to) {
  if (to <= from) to += 2 * M_PI;
  if (a < from) a += 2 * M_PI;
  return a <= to;
}

enum class Curve { kArc, kPie, kChord, kEllipse };

// Draws an ellipse or a part of one: `inside` tells which pixel centres the
// brush fills, the ring of the pen's width is the outline.
bool Styled(const Dc& dc, const Pen& pen) {
  return (pen.style == PS_DASH || pen.style == PS_DOT) && PenWidth(dc, pen) == 1;
}

// A styled pen's outline of the ellipse from angle `from` counter-clockwise
// to `to` (the whole ellipse when they are equal): short pen lines through
// the outline's pixel centres, the dash pattern running on from one to the
// next.
void StyledCurve(Target& t, const Pen& pen, const Oval& e, double from, double to, int* phase) {
  if (to <= from) to += 2 * M_PI;
  const double rx = e.rx - 0.5, ry = e.ry - 0.5;
  const int steps = std::max(8, static_cast<int>(std::ceil((to - from) * std::max(rx, ry))));
  auto at = [&](int i, int* x, int* y) {
    const double a = from + (to - from) * i / steps;
    *x = static_cast<int>(std::floor(e.cx + rx * std::cos(a)));
    *y = static_cast<int>(std::floor(e.cy - ry * std::sin(a)));
  };
  int x0, y0;
  at(0, &x0, &y0);
  for (int i = 1; i <= steps; ++i) {
    int x1, y1;
    at(i, &x1, &y1);
    if (x1 == x0 && y1 == y0) continue;
    DrawPenLine(t, pen, x0, y0, x1, y1, phase);
    x0 = x1;
    y0 = y1;
  }
}

template <typename Inside, typename OnOutline>
void DrawRound(Target& t, const pixman_box32_t& b, const Oval& e, bool fill, Inside inside,
               OnOutline on_outline) {
  Dc& dc = t.dc();
  const Pen pen = PenOf(dc.pen);
  const Brush brush = BrushOf(dc.brush);
  // Styled pens draw their outline as dashes along the curve (StyledCurve).
  const int w = pen.style == PS_NULL || Styled(dc, pen) ? 0 : PenWidth(dc, pen);
  for (int y = b.y1; y < b.y2; ++y) {
    const double cy = y + 0.5;
    t.Span(y, b.x1, b.x2, [&](int x) {
      const double cx = x + 0.5;
      if (!e.Inside(cx, cy) || !inside(cx, cy)) return;
      const bool ring = w > 0 && !e.Inside(cx, cy, w) && on_outline(cx, cy);
      if (ring) {
        t.Mix(x, y, pen.colour);
      } else if (fill) {
        COLORREF c;
        if (BrushColourAt(brush, dc, x, y, &c)) t.Mix(x, y, c);
      }
    });
  }
}

BOOL Curved(HDC h, Curve kind, int left, int top, int right, int bottom, int x1, int y1, int x2,
            int y2) {
  Target t(h);
  if (!t.ok()) return 0;
  Dc& dc = t.dc();
  const pixman_box32_t b = Box(dc, left, top, right, bottom);
  const Oval e = EllipseOf(b);
  const Pen pen = PenOf(dc.pen);
  const bool styled = Styled(dc, pen);
  int phase = 0;
  if (kind == Curve::kEllipse) {
    DrawRound(t, b, e, true, [](double, double) { return true; }, [](double, double) { return true; });
    if (styled) StyledCurve(t, pen, e, 0, 2 * M_PI, &phase);
    return 1;
  }
  const double from = Angle(e.cx, e.cy, DeviceX(dc, x1), DeviceY(dc, y1));
  const double to = Angle(e.cx, e.cy, DeviceX(dc, x2), DeviceY(dc, y2));
  const double sx = e.cx + e.rx * std::cos(from), sy = e.cy - e.ry * std::sin(from);
  const double ex = e.cx + e.rx * std::cos(to), ey = e.cy - e.ry * std::sin(to);
  auto swept = [&](double x, double y) { return InSweep(Angle(e.cx, e.cy, x, y), from, to); };
  if (kind == Curve::kArc) {
    DrawRound(t, b, e, false, swept, [](double, double) { return true; });
    if (styled) StyledCurve(t, pen, e, from, to, &phase);
    return 1;
  }
  if (kind == Curve::kPie) {
    DrawRound(t, b, e, true, swept, [](double, double) { return true; });
  } else {
    // The chord keeps the side of the line from end to start that holds the arc.
    auto side = [&](double x, double y) { return (ex - sx) * (y - sy) - (ey - sy) * (x - sx) >= 0; };
    DrawRound(t, b, e, true, side, [](double, double) { return true; });
  }
  if (styled) StyledCurve(t, pen, e, from, to, &phase);
  const int scx = static_cast<int>(std::floor(sx)), scy = static_cast<int>(std::floor(sy));
  const int ecx = static_cast<int>(std::floor(ex)), ecy = static_cast<int>(std::floor(ey));
  if (kind == Curve::kPie) {
    const int ccx = static_cast<int>(std::floor(e.cx)), ccy = static_cast<int>(std::floor(e.cy));
    DrawPenLine(t, pen, ccx, ccy, scx, scy, &phase);
    DrawPenLine(t, pen, ecx, ecy, ccx, ccy, &phase);
  } else {
    DrawPenLine(t, pen, ecx, ecy, scx, scy, &phase);
  }
  return 1;
}

}  // namespace

BOOL Polyline(HDC h, const POINT* points, int16_t count) {
  if (MetaDc(h)) return MetaPoints(h, kMetaPolyline, points, count);
  Target t(h);
  if (!t.ok() || points == nullptr || count < 2) return 0;
  const Pen pen = PenOf(t.dc().pen);
  int phase = 0;
  for (int i = 0; i + 1 < count; ++i)
    DrawPenLine(t, pen, DeviceX(t.dc(), points[i].x), DeviceY(t.dc(), points[i].y),
                DeviceX(t.dc(), points[i + 1].x), DeviceY(t.dc(), points[i + 1].y), &phase);
  return 1;
}

BOOL Polygon(HDC h, const POINT* points, int16_t count) {
  if (MetaDc(h)) return MetaPoints(h, kMetaPolygon, points, count);
  Target t(h);
  if (!t.ok() || points == nullptr || count < 2) return 0;
  Dc& dc = t.dc();
  FillPolygon(t, DevicePoints(dc, points, count), dc.poly_fill == WINDING, BrushOf(dc.brush));
  const Pen pen = PenOf(dc.pen);
  int phase = 0;
  for (int i = 0; i < count; ++i) {
    const POINT& a = points[i];
    const POINT& b = points[(i + 1) % count];
    DrawPenLine(t, pen, DeviceX(dc, a.x), DeviceY(dc, a.y), DeviceX(dc, b.x), DeviceY(dc, b.y), &phase);
  }
  return 1;
}

BOOL Ellipse(HDC h, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  if (MetaDc(h)) return MetaRecord(h, kMetaEllipse, {bottom, right, top, left});
  return Curved(h, Curve::kEllipse, left, top, right, bottom, 0, 0, 0, 0);
}

BOOL Arc(HDC h, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t x1, int16_t y1,
         int16_t x2, int16_t y2) {
  if (MetaDc(h)) return MetaRecord(h, kMetaArc, {y2, x2, y1, x1, bottom, right, top, left});
  return Curved(h, Curve::kArc, left, top, right, bottom, x1, y1, x2, y2);
}

BOOL Pie(HDC h, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t x1, int16_t y1,
         int16_t x2, int16_t y2) {
  if (MetaDc(h)) return MetaRecord(h, kMetaPie, {y2, x2, y1, x1, bottom, right, top, left});
  return Curved(h, Curve::kPie, left, top, right, bottom, x1, y1, x2, y2);
}

BOOL Chord(HDC h, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t x1,
           int16_t y1, int16_t x2, int16_t y2) {
  if (MetaDc(h)) return MetaRecord(h, kMetaChord, {y2, x2, y1, x1, bottom, right, top, left});
  return Curved(h, Curve::kChord, left, top, right, bottom, x1, y1, x2, y2);
}

BOOL RoundRect(HDC h, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t w,
               int16_t hgt) {
  if (MetaDc(h)) return MetaRecord(h, kMetaRoundRect, {hgt, w, bottom, right, top, left});
  Target t(h);
  if (!t.ok()) return 0;
  Dc& dc = t.dc();
  const pixman_box32_t b = Box(dc, left, top, right, bottom);
  const double rx = std::min(std::abs(DeviceDX(dc, w)) / 2.0, (b.x2 - b.x1) / 2.0);
  const double ry = std::min(std::abs(DeviceDY(dc, hgt)) / 2.0, (b.y2 - b.y1) / 2.0);
  const Pen pen = PenOf(dc.pen);
  const Brush brush = BrushOf(dc.brush);
  const int pw = pen.style == PS_NULL ? 0 : PenWidth(dc, pen);
  // Inside the rounded rectangle shrunk by `s` on every side.
  auto inside = [&](double x, double y, double s) {
    const double l = b.x1 + s, r = b.x2 - s, tp = b.y1 + s, bt = b.y2 - s;
    if (x < l || x > r || y < tp || y > bt) return false;
    const double a = rx - s, c = ry - s;
    if (a <= 0 || c <= 0) return true;
    const double qx = x < l + a ? l + a : (x > r - a ? r - a : x);
    const double qy = y < tp + c ? tp + c : (y > bt - c ? bt - c : y);
    const double u = (x - qx) / a, v = (y - qy) / c;
    return u * u + v * v <= 1.0;
  };
  for (int y = b.y1; y < b.y2; ++y)
    t.Span(y, b.x1, b.x2, [&](int x) {
      const double cx = x + 0.5, cy = y + 0.5;
      if (!inside(cx, cy, 0)) return;
      if (pw > 0 && !inside(cx, cy, pw)) {
        t.Mix(x, y, pen.colour);
      } else {
        COLORREF c;
        if (BrushColourAt(brush, dc, x, y, &c)) t.Mix(x, y, c);
      }
    });
  return 1;
}

}  // namespace win16
