// A scroll bar's parts, measured and painted the same way for the scroll
// bar control and for a window's own scroll bars: an arrow at each end as
// long as the bar is wide, the shaft between, and a thumb as long as an
// arrow standing at arrow + (pos - min) * (length - 3 arrows) / (max - min).
#pragma once

#include "platform/win16/gdi.h"
#include "platform/win16/user.h"

namespace win16 {

struct ScrollGeometry {
  RECT r;            // the whole bar
  bool vertical = true;
  int length = 0;    // along the bar
  int arrow = 0;     // each arrow's length
  int thumb_at = 0;  // the thumb's start along the bar
  bool thumb = false;  // no thumb for an empty range or a bar too short
};

enum class ScrollPart { kNone, kLineUp, kLineDown, kPageUp, kPageDown, kThumb };

ScrollGeometry MeasureScrollBar(const RECT& r, bool vertical, int min, int max, int pos);
// The part under a point of the bar's coordinates.
ScrollPart ScrollPartAt(const ScrollGeometry& g, int x, int y);
// The position the thumb stands for when its start is at `along`.
int ScrollPosAt(const ScrollGeometry& g, int along, int min, int max);
// Paints the bar: arrows and thumb raised in a black outline, the shaft in
// `shaft`; a disabled bar's arrows grey and no thumb. `pressed` is drawn
// pushed.
void PaintScrollBar(HDC dc, const ScrollGeometry& g, bool enabled, HBRUSH shaft, ScrollPart pressed);

}  // namespace win16
