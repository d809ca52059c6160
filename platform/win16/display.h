// The display: where top-level windows are seen and where input comes from.
//
// USER tells the display when a top-level window is shown, hidden, moved or
// destroyed, and pumps it while it looks for messages: the display's input
// (keys, mouse buttons and moves, focus, a close asked by the screen) then
// becomes the usual queue input, and each shown top-level window's surface,
// with the surfaces of its visible children composed into it, is put to the
// screen when it has changed.
//
// Backends, chosen by WIN16_DISPLAY when first needed:
// - "null" (the default): no screen; nothing is put anywhere, input comes from
//   PostKeyInput and PostMouseInput, and any window can still be composed and
//   dumped (ComposeWindow, FrameToPbm).
// - "x11": one X window per shown top-level window on the X server that
//   DISPLAY names, through xcb (shared memory where the server has it, else
//   PutImage), keys through xkbcommon. Without a server it falls back to null
//   and says so on standard error. A process that works with a desk leaves
//   the X connection to the desk, which holds the one connection of the
//   session and the X windows of every process: the process hands it its
//   composed frames through shared memory and takes its windows' input back.
//
// A backend is a DisplayBackend: the in-process X11 one and the desk's
// implement the same calls.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win16/user.h"

namespace win16 {

// A picture of the screen's colours: rows top first, `stride` bytes each,
// 32 bits a pixel (x8r8g8b8 in the machine's byte order, as pixman and the
// colour surfaces keep them).
struct DisplayFrame {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<uint8_t> bits;

  // The pixel as 0xRRGGBB.
  uint32_t Pixel(int x, int y) const {
    uint32_t p;
    std::memcpy(&p, &bits[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4], 4);
    return p & 0xFFFFFF;
  }
  // Whether the pixel is on the white side, by GDI's rule for one bit
  // (brightness above 128 of 255; mid grey is black).
  bool White(int x, int y) const {
    const uint32_t p = Pixel(x, y);
    return (((p >> 16) & 0xFF) * 30 + ((p >> 8) & 0xFF) * 59 + (p & 0xFF) * 11) / 100 > 128;
  }
};

// The window's surface with the surfaces of its visible descendants drawn over
// it at their places (bottom of the Z-order first), each clipped to its
// parent. A window that never painted is white. False for no window.
bool ComposeWindow(HWND hwnd, DisplayFrame* frame);
// A plain PBM (P1: 1 is black, by White above) and a binary PPM (P6) of the frame.
std::string FrameToPbm(const DisplayFrame& frame);
std::string FrameToPpm(const DisplayFrame& frame);

// What a backend reports.
struct DisplayEvent {
  enum Kind { kKey, kButton, kMotion, kExpose, kFocusIn, kClose };
  Kind kind = kKey;
  HWND top = 0;    // the top-level window it happened in (0 for keys: the focus)
  int16_t x = 0;   // client coordinates of the top-level window (mouse)
  int16_t y = 0;
  WORD vk = 0;     // keys: virtual key, PC scan code, press or release
  uint8_t scan = 0;
  bool down = false;
  UINT message = 0;  // buttons: WM_LBUTTONDOWN ... WM_RBUTTONUP
  WORD buttons = 0;  // mouse: the MK_ bits (buttons, Shift, Ctrl) as the message has them
  DWORD time = 0;    // buttons: the screen's time in milliseconds
};

class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;
  virtual const char* Name() const = 0;
  // A top-level window is shown at `where` (screen coordinates) with its title.
  virtual void Show(HWND top, const RECT& where, const std::string& title) = 0;
  virtual void Hide(HWND top) = 0;
  virtual void Place(HWND top, const RECT& where) = 0;
  virtual void Retitle(HWND top, const std::string& title) = 0;
  // The window the keyboard's focus moved into: the screen's keyboard goes to
  // it, and it comes to the front.
  virtual void Activate(HWND top) = 0;
  virtual void Forget(HWND top) = 0;
  // Puts the window's composed surface on the screen.
  virtual void Present(HWND top, const DisplayFrame& frame) = 0;
  // The events since the last call, oldest first.
  virtual void TakeEvents(std::vector<DisplayEvent>* events) = 0;
  // Returns once the screen has done everything asked so far.
  virtual void Sync() = 0;
  // The screen's own name of the window (the X window id), 0 when none.
  virtual uint32_t NativeWindow(HWND top) const = 0;
  // The mouse pointer's shape over the window: a glyph of the X cursor
  // font. A backend without pointer shapes ignores it.
  virtual void Pointer(HWND /*top*/, uint16_t /*glyph*/) {}
  // The screen's size in pixels; false when the backend does not know it.
  virtual bool ScreenSize(int* /*width*/, int* /*height*/) const { return false; }
};

// The backend in use; null for the null display.
DisplayBackend* ActiveDisplay();
// True once a screen backend is in use (never chooses one).
bool DisplayOnScreen();
// "null" or "x11".
const char* DisplayName();
// The size of the screen top-level windows are placed on: the X screen's,
// or kScreenWidth x kScreenHeight on the null display.
void DisplayScreenSize(int* width, int* height);

// Puts every shown top-level window that changed on the screen and waits until
// the screen has it (tests and programs before a screenshot).
void DisplayFlush();
// The X window of a shown top-level window under "x11"; 0 otherwise.
uint32_t DisplayNativeWindow(HWND top);

// The cursor SetCursor shows, as the pointer over the top-level window the
// mouse was last in: the standard cursors as the X cursor font's arrow,
// I-beam, watch, cross and double arrows; a module's own cursor as the arrow.
void DisplayCursorChanged(HCURSOR cursor);

// The screen's keyboard goes to the shown top-level window of hwnd, which
// comes to the front, as when it is activated: for a window its process
// counts as active already, whose screen window another process's window
// took the keyboard from (an object's in-place window and its container).
void DisplayTakeKeyboard(HWND hwnd);

// ---- what USER calls (top-level windows only; the rest is ignored)
void DisplayWindowShown(HWND hwnd, bool visible);
void DisplayWindowPlaced(HWND hwnd);
void DisplayWindowDestroyed(HWND hwnd);
// Takes the display's input into the queue and puts changed windows on the
// screen. `idle`: the queue is about to wait, so every change goes out now.
void DisplayPump(bool idle);

}  // namespace win16
