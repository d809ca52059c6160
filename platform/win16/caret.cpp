/*
 * Keeps a single caret record: the public calls change its counters or position, then Settle
 * compares what should show with `drawn` and inverts the rectangle if they differ. Inverting twice
 * restores the pixels, so the position and size must not change while the caret is drawn.
 */
#include "platform/win16/caret.h"

#include "platform/win16/gdi.h"

namespace win16 {
namespace {

struct Caret {
  HWND hwnd = 0;
  int16_t x = 0, y = 0, w = 1, h = 1;
  // Starts at 1, so one ShowCaret suffices after creation; two HideCaret calls before it make it
  // three.
  int hidden = 1;   // ShowCaret calls still wanting; 0 shows it
  bool drawn = false;  // inverted on the surface now
  int painting = 0;
  UINT blink = 530;
};

Caret& C() {
  static Caret caret;
  return caret;
}

void Invert() {
  Caret& c = C();
  if (!IsWindow(c.hwnd)) return;
  const HDC dc = GetDC(c.hwnd);
  const RECT r{c.x, c.y, static_cast<int16_t>(c.x + c.w), static_cast<int16_t>(c.y + c.h)};
  InvertRect(dc, &r);
  ReleaseDC(c.hwnd, dc);
  c.drawn = !c.drawn;
}

// Puts the caret on the surface or takes it off as its state says.
void Settle() {
  Caret& c = C();
  const bool want = c.hwnd != 0 && c.hidden == 0 && c.painting == 0 && IsWindow(c.hwnd) &&
                    IsWindowVisible(c.hwnd);
  if (want != c.drawn) Invert();
}

}  // namespace

void CreateCaret(HWND hwnd, uint16_t, int16_t width, int16_t height) {
  if (!IsWindow(hwnd)) return;
  DestroyCaret();
  Caret& c = C();
  c.hwnd = hwnd;
  c.w = width > 0 ? width : GetSystemMetrics(SM_CXBORDER);
  c.h = height > 0 ? height : GetSystemMetrics(SM_CYBORDER);
  c.x = c.y = 0;
  c.hidden = 1;
  c.drawn = false;
  c.painting = 0;
}

void DestroyCaret() {
  Caret& c = C();
  if (c.hwnd == 0) return;
  c.hidden = 1;
  // Takes the caret off while its window and rectangle are still known; the reset below forgets
  // them but keeps the blink time.
  Settle();
  const UINT blink = c.blink;
  c = Caret{};
  c.blink = blink;
}

void ShowCaret(HWND hwnd) {
  Caret& c = C();
  if (c.hwnd == 0 || (hwnd != 0 && hwnd != c.hwnd)) return;
  if (c.hidden > 0) --c.hidden;
  Settle();
}

void HideCaret(HWND hwnd) {
  Caret& c = C();
  if (c.hwnd == 0 || (hwnd != 0 && hwnd != c.hwnd)) return;
  ++c.hidden;
  Settle();
}

void SetCaretPos(int16_t x, int16_t y) {
  Caret& c = C();
  if (c.hwnd == 0 || (c.x == x && c.y == y)) return;
  const bool was = c.drawn;
  // Erased at the old place first; Settle draws it at the new one.
  if (was) Invert();
  c.x = x;
  c.y = y;
  Settle();
}

void GetCaretPos(POINT* point) {
  if (point == nullptr) return;
  point->x = C().x;
  point->y = C().y;
}

UINT GetCaretBlinkTime() { return C().blink; }
void SetCaretBlinkTime(UINT milliseconds) { C().blink = milliseconds; }

void CaretPaintBegins(HWND hwnd) {
  Caret& c = C();
  if (c.hwnd != hwnd) return;
  // Counted, so nested paints bring the caret back only after the last one ends.
  ++c.painting;
  Settle();
}

void CaretPaintEnds(HWND hwnd) {
  Caret& c = C();
  if (c.hwnd != hwnd || c.painting == 0) return;
  --c.painting;
  Settle();
}

HWND CaretOwner() { return IsWindow(C().hwnd) ? C().hwnd : 0; }

}  // namespace win16
