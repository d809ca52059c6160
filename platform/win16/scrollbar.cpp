// The scroll bar: its measure and paint (shared with the windows' own
// scroll bars) and the scroll bar control. The control keeps its range and
// position in its window words (minimum at 0, maximum at 2, position at 4).
// A press on an arrow or on the shaft sends the line or page code at once
// and again while the button stays down over that part (a timer, after a
// first pause), a press on the thumb drags it (SB_THUMBTRACK at each move,
// SB_THUMBPOSITION where it is let go); SB_ENDSCROLL ends every press. The
// control takes the focus from a click only when it is a tab stop.
#include "platform/win16/scrollbar.h"

#include <algorithm>

#include "platform/win16/controls.h"
#include "platform/win16/look.h"
#include "platform/win16/user_internal.h"

namespace win16 {

// A vertical bar 16 wide and 116 long, with range 0 to 100 and position 50, gets arrows of 16, a
// shaft of 116 - 48 = 68 and a thumb at 16 + 50 * 68 / 100 = 50.
ScrollGeometry MeasureScrollBar(const RECT& r, bool vertical, int min, int max, int pos) {
  ScrollGeometry g;
  g.r = r;
  g.vertical = vertical;
  g.length = vertical ? r.bottom - r.top : r.right - r.left;
  const int width = vertical ? r.right - r.left : r.bottom - r.top;
  // On a short bar the arrows share the length: 20 long and 16 wide gives two arrows of 10, which
  // leaves no room for a thumb.
  g.arrow = std::max(0, std::min(width, g.length / 2));
  // Two arrows and the thumb itself are taken off, so this is the distance the thumb's start can
  // travel, not the whole gap between the arrows.
  const int shaft = g.length - 3 * g.arrow;
  g.thumb = min != max && shaft >= 0 && g.arrow > 0;
  if (g.thumb) {
    const int range = std::max(std::abs(max - min), 1);
    const int at = std::clamp(pos, std::min(min, max), std::max(min, max)) - std::min(min, max);
    g.thumb_at = g.arrow + at * shaft / range;
  }
  return g;
}

// Each part includes its first pixel and excludes its end. With arrows of 16, length 116 and the
// thumb at 50, offsets 16 to 49 page up, 50 to 65 are the thumb, 66 to 99 page down and 100
// onwards is the far arrow. Without a thumb the shaft answers kNone, so presses there do nothing.
ScrollPart ScrollPartAt(const ScrollGeometry& g, int x, int y) {
  if (x < g.r.left || x >= g.r.right || y < g.r.top || y >= g.r.bottom) return ScrollPart::kNone;
  const int along = g.vertical ? y - g.r.top : x - g.r.left;
  if (along < g.arrow) return ScrollPart::kLineUp;
  if (along >= g.length - g.arrow) return ScrollPart::kLineDown;
  if (!g.thumb) return ScrollPart::kNone;
  if (along < g.thumb_at) return ScrollPart::kPageUp;
  if (along >= g.thumb_at + g.arrow) return ScrollPart::kPageDown;
  return ScrollPart::kThumb;
}

// The reverse of MeasureScrollBar's thumb position. With a shaft of 68, arrows of 16 and range 0
// to 100, a start of 50 gives (34 * 100 + 34) / 68 = 50. A start before the shaft or past its end
// is clamped to the range.
int ScrollPosAt(const ScrollGeometry& g, int along, int min, int max) {
  // At least 1, as it is the divisor below.
  const int shaft = std::max(g.length - 3 * g.arrow, 1);
  const int steps = (along - g.arrow) * (max - min);  // to the nearest position
  // Integer division cuts toward zero, so negative steps are negated first and round to the
  // nearest position in the same way as positive ones.
  const int v = min + (steps >= 0 ? (steps + shaft / 2) / shaft : -((-steps + shaft / 2) / shaft));
  return std::clamp(v, std::min(min, max), std::max(min, max));
}

namespace {

// Turns offsets along the bar into a rectangle across its full width, for either direction.
RECT Along(const ScrollGeometry& g, int from, int to) {
  if (g.vertical)
    return RECT{g.r.left, static_cast<int16_t>(g.r.top + from), g.r.right, static_cast<int16_t>(g.r.top + to)};
  return RECT{static_cast<int16_t>(g.r.left + from), g.r.top, static_cast<int16_t>(g.r.left + to), g.r.bottom};
}

}  // namespace

// Paints from the back forward: the shaft colour covers the whole bar, then come the outline, the
// arrows and the thumb, each over what is already there. The thumb is never drawn pushed, even
// when it is the pressed part.
void PaintScrollBar(HDC dc, const ScrollGeometry& g, bool enabled, HBRUSH shaft, ScrollPart pressed) {
  if (g.r.right <= g.r.left || g.r.bottom <= g.r.top) return;
  FillRect(dc, &g.r, shaft);
  Edge(dc, g.r, 0, 0);
  if (g.arrow <= 0) return;
  const int width = g.vertical ? g.r.right - g.r.left : g.r.bottom - g.r.top;
  const COLORREF ink = enabled ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT);
  // A bar 16 wide with arrows of 16 gets (16 - 4) / 3 = 4; very small bars still get 1.
  const int size = std::max(1, (std::min(width, g.arrow) - 4) / 3);
  const RECT first = Along(g, 0, g.arrow), last = Along(g, g.length - g.arrow, g.length);
  RaisedFace(dc, first, pressed == ScrollPart::kLineUp, true);
  RaisedFace(dc, last, pressed == ScrollPart::kLineDown, true);
  DrawArrow(dc, first, g.vertical ? Arrow::kUp : Arrow::kLeft, size, ink);
  DrawArrow(dc, last, g.vertical ? Arrow::kDown : Arrow::kRight, size, ink);
  if (enabled && g.thumb) RaisedFace(dc, Along(g, g.thumb_at, g.thumb_at + g.arrow), false, true);
}

namespace {

constexpr int16_t kMinWord = 0, kMaxWord = 2, kPosWord = 4;
constexpr UINT kRepeatTimer = 0x7F01;
// A held arrow sends its code at 0, about 400, 450 and 500 ms and so on.
constexpr UINT kFirstRepeatMs = 400, kRepeatMs = 50;

// The one press being followed (the mouse is captured meanwhile).
struct Tracking {
  // 0 when no press is followed; Move, Release and the timer compare it with their own window and
  // ignore the rest.
  HWND hwnd = 0;
  ScrollPart part = ScrollPart::kNone;
  // Used only for the thumb. Taken at 55 with its start at 50, the grip is 5, so a pointer at 62
  // puts the start at 57 and the thumb does not jump to the pointer.
  int grip = 0;      // where on the thumb it was taken
  // Kept apart from the position in the window words, which a drag does not change; the parent
  // decides whether to store it with SetScrollPos.
  int16_t pos = 0;   // the thumb's position while dragged
  bool over = false;  // the pointer is over the pressed part
};

Tracking& T() {
  static Tracking tracking;
  return tracking;
}

bool Vertical(HWND hwnd) { return (GetWindowLong(hwnd, GWL_STYLE) & SBS_VERT) != 0; }

// Measures from the stored position, so during a drag the result does not show where the thumb is
// drawn.
ScrollGeometry Measure(HWND hwnd) {
  RECT r;
  GetClientRect(hwnd, &r);
  int16_t lo = 0, hi = 0;
  GetScrollRange(hwnd, SB_CTL, &lo, &hi);
  return MeasureScrollBar(r, Vertical(hwnd), lo, hi, GetScrollPos(hwnd, SB_CTL));
}

WPARAM CodeOf(ScrollPart part) {
  switch (part) {
    case ScrollPart::kLineUp: return SB_LINEUP;
    case ScrollPart::kLineDown: return SB_LINEDOWN;
    case ScrollPart::kPageUp: return SB_PAGEUP;
    case ScrollPart::kPageDown: return SB_PAGEDOWN;
    default: return SB_ENDSCROLL;
  }
}

// The parent handles the message before this returns, and may move the thumb, change the range or
// destroy the control. Callers that go on using the window afterwards must check it again.
void Tell(HWND hwnd, WPARAM code, int16_t pos) {
  SendMessage(GetParent(hwnd), Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, code,
              MAKELPARAM(static_cast<WORD>(pos), hwnd));
}

void Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(hwnd, &ps);
  const HBRUSH shaft = ControlColour(hwnd, dc, CTLCOLOR_SCROLLBAR);
  ScrollGeometry g = Measure(hwnd);
  Tracking& t = T();
  // During a drag the thumb is drawn at the tracked position, as the stored one may not have
  // moved.
  if (t.hwnd == hwnd && t.part == ScrollPart::kThumb) {
    int16_t lo = 0, hi = 0;
    GetScrollRange(hwnd, SB_CTL, &lo, &hi);
    g = MeasureScrollBar(g.r, g.vertical, lo, hi, t.pos);
  }
  // An arrow springs back up while the pointer is off it, though the press is still followed.
  const ScrollPart pressed = t.hwnd == hwnd && t.over ? t.part : ScrollPart::kNone;
  PaintScrollBar(dc, g, IsWindowEnabled(hwnd) != 0, shaft, pressed);
  EndPaint(hwnd, &ps);
}

void Press(HWND hwnd, LPARAM at) {
  const int x = static_cast<int16_t>(LOWORD(at)), y = static_cast<int16_t>(HIWORD(at));
  const ScrollGeometry g = Measure(hwnd);
  const ScrollPart part = ScrollPartAt(g, x, y);
  if (part == ScrollPart::kNone) return;
  if (GetWindowLong(hwnd, GWL_STYLE) & WS_TABSTOP) SetFocus(hwnd);
  Tracking& t = T();
  // Filled in before the first code is sent, so that whatever the parent does in answer finds the
  // press already recorded.
  t = Tracking{hwnd, part, (g.vertical ? y - g.r.top : x - g.r.left) - g.thumb_at,
               GetScrollPos(hwnd, SB_CTL), true};
  // With the mouse captured, moves and the release reach the control even when the pointer is
  // outside it.
  SetCapture(hwnd);
  InvalidateRect(hwnd, nullptr, 0);
  if (part == ScrollPart::kThumb) return;
  Tell(hwnd, CodeOf(part), 0);
  // The parent's handler may have destroyed the control or let the press end meanwhile; a timer
  // started then would have no release left to stop it.
  if (IsWindow(hwnd) && T().hwnd == hwnd) SetTimer(hwnd, kRepeatTimer, kFirstRepeatMs, nullptr);
}

void Move(HWND hwnd, LPARAM at) {
  Tracking& t = T();
  if (t.hwnd != hwnd) return;
  // Under capture the pointer can be left of or above the control, so the words are read as
  // signed: 0xFFFB is -5.
  const int x = static_cast<int16_t>(LOWORD(at)), y = static_cast<int16_t>(HIWORD(at));
  const ScrollGeometry g = Measure(hwnd);
  if (t.part == ScrollPart::kThumb) {
    int16_t lo = 0, hi = 0;
    GetScrollRange(hwnd, SB_CTL, &lo, &hi);
    // Only the offset along the bar counts, so drifting off sideways does not break the drag.
    const auto pos = static_cast<int16_t>(ScrollPosAt(g, (g.vertical ? y - g.r.top : x - g.r.left) - t.grip, lo, hi));
    // Several pixels can stand for one position; the parent hears only of changes.
    if (pos == t.pos) return;
    t.pos = pos;
    InvalidateRect(hwnd, nullptr, 0);
    Tell(hwnd, SB_THUMBTRACK, pos);
    return;
  }
  // Measured afresh at each move, since the parent may have moved the thumb and so changed which
  // part lies under the pointer.
  const bool over = ScrollPartAt(g, x, y) == t.part;
  if (over != t.over) {
    t.over = over;
    InvalidateRect(hwnd, nullptr, 0);
  }
}

void Release(HWND hwnd) {
  Tracking& t = T();
  if (t.hwnd != hwnd) return;
  // The state is copied and cleared before anything is called, so that a message arriving during
  // the calls below finds no press and cannot end it twice.
  const Tracking done = t;
  t = Tracking{};
  KillTimer(hwnd, kRepeatTimer);
  if (GetCapture() == hwnd) ReleaseCapture();
  InvalidateRect(hwnd, nullptr, 0);
  if (done.part == ScrollPart::kThumb) Tell(hwnd, SB_THUMBPOSITION, done.pos);
  // The parent may have destroyed the control while handling SB_THUMBPOSITION.
  if (IsWindow(hwnd)) Tell(hwnd, SB_ENDSCROLL, 0);
}

LRESULT ScrollBarProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      SetWindowWord(hwnd, kMaxWord, 100);
      return 0;
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint covers it all
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, 0);
      return 0;
    case WM_KEYDOWN: {
      // 0xFFFF stands for a key that does not scroll. Both arrow pairs work whichever way the bar
      // lies, and a key sends its one code with no SB_ENDSCROLL after it.
      WPARAM code = 0xFFFF;
      if (wparam == VK_UP || wparam == VK_LEFT) code = SB_LINEUP;
      if (wparam == VK_DOWN || wparam == VK_RIGHT) code = SB_LINEDOWN;
      if (code != 0xFFFF) Tell(hwnd, code, 0);
      return 0;
    }
    case WM_LBUTTONDOWN:
    // The second of two quick clicks can arrive as a double click; it counts as a press too, so
    // fast clicking loses no steps.
    case WM_LBUTTONDBLCLK:
      Press(hwnd, lparam);
      return 0;
    case WM_MOUSEMOVE:
      Move(hwnd, lparam);
      return 0;
    case WM_LBUTTONUP:
      Release(hwnd);
      return 0;
    case WM_KILLFOCUS:
      return 0;
    case WM_TIMER: {
      Tracking& t = T();
      if (wparam != kRepeatTimer || t.hwnd != hwnd) return 0;
      // Setting the same timer again replaces the long first pause by the short one. It comes
      // before the code is sent, so a release or destruction during the parent's handling is not
      // followed by a new timer. While the pointer is off the part the timer runs on silently, and
      // the codes resume when it returns.
      SetTimer(hwnd, kRepeatTimer, kRepeatMs, nullptr);
      // The page codes stop once the thumb has come under the pointer.
      if (t.over) Tell(hwnd, CodeOf(t.part), 0);
      return 0;
    }
    case WM_NCDESTROY:
      // Windows handles can be used again, so a press left recorded here could be taken for one on
      // a later window.
      if (T().hwnd == hwnd) T() = Tracking{};
      return 0;
  }
  return DefWindowProc(hwnd, message, wparam, lparam);
}

}  // namespace

WNDPROC ScrollBarClassProc() { return ScrollBarProc; }

// Answers the position before the call, or 0 when the window has no such bar. The new one is
// clamped into the range: 120 in a range of 0 to 100 is stored as 100.
int16_t SetScrollPos(HWND hwnd, int16_t bar, int16_t pos, BOOL redraw) {
  if (bar != SB_CTL) {  // the window's own scroll bar
    ScrollState* s = WindowScrollBar(hwnd, bar);
    if (s == nullptr) return 0;
    const int16_t old = s->pos;
    s->pos = std::clamp<int16_t>(pos, std::min(s->min, s->max), std::max(s->min, s->max));
    return old;
  }
  const auto old = static_cast<int16_t>(GetWindowWord(hwnd, kPosWord));
  const auto lo = static_cast<int16_t>(GetWindowWord(hwnd, kMinWord));
  const auto hi = static_cast<int16_t>(GetWindowWord(hwnd, kMaxWord));
  // std::clamp needs its lower bound first, and a range may be set with min above max.
  pos = std::clamp<int16_t>(pos, std::min(lo, hi), std::max(lo, hi));
  SetWindowWord(hwnd, kPosWord, static_cast<WORD>(pos));
  if (redraw && pos != old) InvalidateRect(hwnd, nullptr, 1);
  return old;
}

int16_t GetScrollPos(HWND hwnd, int16_t bar) {
  if (bar != SB_CTL) {
    const ScrollState* s = WindowScrollBar(hwnd, bar);
    return s == nullptr ? 0 : s->pos;
  }
  return static_cast<int16_t>(GetWindowWord(hwnd, kPosWord));
}

void SetScrollRange(HWND hwnd, int16_t bar, int16_t min, int16_t max, BOOL redraw) {
  if (bar != SB_CTL) {
    ScrollState* s = WindowScrollBar(hwnd, bar);
    if (s == nullptr) return;
    s->min = min;
    s->max = max;
    s->pos = std::clamp<int16_t>(s->pos, std::min(min, max), std::max(min, max));
    ShowWindowScrollBar(hwnd, bar, min != max);  // an empty range takes the bar away
    return;
  }
  const bool changed = static_cast<int16_t>(GetWindowWord(hwnd, kMinWord)) != min ||
                       static_cast<int16_t>(GetWindowWord(hwnd, kMaxWord)) != max;
  SetWindowWord(hwnd, kMinWord, static_cast<WORD>(min));
  SetWindowWord(hwnd, kMaxWord, static_cast<WORD>(max));
  // Must follow both writes above, because SetScrollPos clamps against the stored range: position
  // 80 becomes 50 when the range shrinks to 0 to 50.
  SetScrollPos(hwnd, bar, GetScrollPos(hwnd, bar), redraw);
  // The thumb moves even when the position stays: 50 stands in the middle of 0 to 100 but a
  // quarter along 0 to 200.
  if (redraw && changed) InvalidateRect(hwnd, nullptr, 1);
}

// Either pointer may be null when that end is not wanted; a window without the bar gives 0 for
// both.
void GetScrollRange(HWND hwnd, int16_t bar, int16_t* min, int16_t* max) {
  if (bar != SB_CTL) {
    const ScrollState* s = WindowScrollBar(hwnd, bar);
    if (min != nullptr) *min = s == nullptr ? 0 : s->min;
    if (max != nullptr) *max = s == nullptr ? 0 : s->max;
    return;
  }
  if (min != nullptr) *min = static_cast<int16_t>(GetWindowWord(hwnd, kMinWord));
  if (max != nullptr) *max = static_cast<int16_t>(GetWindowWord(hwnd, kMaxWord));
}

}  // namespace win16
