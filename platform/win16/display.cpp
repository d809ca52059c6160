#include "platform/win16/display.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "platform/win16/cursor.h"
#include "platform/win16/desk_client.h"
#include "platform/win16/display_internal.h"
#include "platform/win16/gdi.h"
#include "platform/win16/nonclient.h"
#include "platform/win16/user_internal.h"

namespace win16 {
namespace {

// Changed windows go out at most this often while messages keep coming; a
// queue about to wait puts them out at once.
constexpr auto kPresentInterval = std::chrono::milliseconds(15);
// Two presses of a button on one window within this time and these pixels
// make a double click (Windows' defaults).
constexpr DWORD kDoubleClickMs = 500;
constexpr int kDoubleClickPixels = 4;
constexpr WORD kClassDoubleClicks = 0x0008;  // CS_DBLCLKS

struct State {
  bool chosen = false;
  std::unique_ptr<DisplayBackend> backend;
  std::map<HWND, DisplayFrame> shown;  // shown top-level windows and the frame last put
  std::map<HWND, std::string> titles;  // their titles as last given to the screen
  std::chrono::steady_clock::time_point last_present;
  HWND focus_top = 0;  // the top-level window of the focus at the last pump
  struct Press {
    HWND hwnd = 0;
    UINT message = 0;
    DWORD time = 0;
    POINT at;
  } last_press;  // the last press of a button, for double clicks
  bool pumping = false;
  HWND pointer_top = 0;  // the top-level window the mouse was last in
  std::map<HWND, uint16_t> pointers;  // the glyph last given to each
};

State& S() {
  static State* state = new State;
  return *state;
}

void Shutdown() {
  State& s = S();
  s.shown.clear();
  s.titles.clear();
  s.backend.reset();
}

DisplayBackend* Chosen() {
  State& s = S();
  if (!s.chosen) {
    s.chosen = true;
    const char* setting = std::getenv("WIN16_DISPLAY");
    const std::string name = setting == nullptr ? "" : setting;
    if (name == "x11") {
      // A process with a desk leaves the X connection to it: the desk holds
      // the one connection of the session and the X windows of every process.
      std::string error;
      s.backend = DeskOn() ? MakeDeskDisplay(&error) : MakeX11Display(WakeMessageWait, &error);
      if (s.backend == nullptr) {
        std::fprintf(stderr, "win16: WIN16_DISPLAY=x11: %s; using the null display\n",
                     error.c_str());
      } else {
        std::atexit(Shutdown);
      }
    } else if (!name.empty() && name != "null") {
      std::fprintf(stderr, "win16: WIN16_DISPLAY=%s is not a display (null, x11); using null\n",
                   name.c_str());
    }
  }
  return s.backend.get();
}

bool IsTopLevel(HWND hwnd) {
  return IsWindow(hwnd) && (GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD) == 0;
}

bool Visible(HWND hwnd) { return (GetWindowLong(hwnd, GWL_STYLE) & WS_VISIBLE) != 0; }

bool Intersect(RECT* a, const RECT& b) {
  a->left = std::max(a->left, b.left);
  a->top = std::max(a->top, b.top);
  a->right = std::min(a->right, b.right);
  a->bottom = std::min(a->bottom, b.bottom);
  return a->left < a->right && a->top < a->bottom;
}

// Copies a surface into the frame with its top left at (ox, oy), within `clip`.
void Blit(HBITMAP surface, int ox, int oy, const RECT& clip, DisplayFrame* f) {
  BITMAP bm;
  if (surface == 0 || GetObject(surface, sizeof bm, &bm) != sizeof bm || bm.bmBits == nullptr) return;
  const auto* bits = static_cast<const uint8_t*>(bm.bmBits);
  const int y0 = std::max<int>(clip.top, oy), y1 = std::min<int>(clip.bottom, oy + bm.bmHeight);
  const int x0 = std::max<int>(clip.left, ox), x1 = std::min<int>(clip.right, ox + bm.bmWidth);
  for (int y = y0; y < y1 && x0 < x1; ++y) {
    const uint8_t* row = bits + static_cast<size_t>(y - oy) * static_cast<uint16_t>(bm.bmWidthBytes);
    auto* out = reinterpret_cast<uint32_t*>(f->bits.data() + static_cast<size_t>(y) * f->stride);
    if (bm.bmBitsPixel == 32) {
      std::memcpy(out + x0, row + static_cast<size_t>(x0 - ox) * 4, static_cast<size_t>(x1 - x0) * 4);
      continue;
    }
    for (int x = x0; x < x1; ++x) {  // one bit: a set bit is white
      const int sx = x - ox;
      out[x] = ((row[sx / 8] >> (7 - sx % 8)) & 1) ? 0xFFFFFFu : 0xFF000000u;
    }
  }
}

// Draws `hwnd`, whose window rectangle starts at (wx, wy) of the frame: its
// frame, its client area, then its children, within `clip`.
void ComposeInto(HWND hwnd, int wx, int wy, RECT clip, DisplayFrame* f) {
  RECT window;
  GetWindowRect(hwnd, &window);
  const RECT whole{static_cast<int16_t>(wx), static_cast<int16_t>(wy),
                   static_cast<int16_t>(wx + window.right - window.left),
                   static_cast<int16_t>(wy + window.bottom - window.top)};
  if (!Intersect(&clip, whole)) return;
  if (HasFrame(hwnd)) {
    PaintFrameIfChanged(hwnd);
    if (!IsWindow(hwnd)) return;
    Blit(WindowFrameSurface(hwnd), wx, wy, clip, f);
  }
  RECT client;
  GetClientRect(hwnd, &client);
  POINT origin{};
  ClientToScreen(hwnd, &origin);
  const int ox = wx + origin.x - window.left, oy = wy + origin.y - window.top;
  const RECT area{static_cast<int16_t>(ox), static_cast<int16_t>(oy), static_cast<int16_t>(ox + client.right),
                  static_cast<int16_t>(oy + client.bottom)};
  if (!Intersect(&clip, area)) return;
  Blit(WindowSurface(hwnd), ox, oy, clip, f);
  std::vector<HWND> children;  // top of the Z-order first
  for (HWND c = GetWindow(hwnd, GW_CHILD); c != 0; c = GetWindow(c, GW_HWNDNEXT))
    children.push_back(c);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    // Owned pop-ups are windows of the screen's own, not part of the owner's picture.
    if (!Visible(*it) || !(GetWindowLong(*it, GWL_STYLE) & WS_CHILD)) continue;
    RECT at;
    GetWindowRect(*it, &at);
    ComposeInto(*it, wx + at.left - window.left, wy + at.top - window.top, clip, f);
  }
}

bool SameFrame(const DisplayFrame& a, const DisplayFrame& b) {
  return a.width == b.width && a.height == b.height && a.bits == b.bits;
}

void PresentChanged(DisplayBackend* backend) {
  State& s = S();
  for (auto& [top, last] : s.shown) {
    char title[256] = {};
    GetWindowText(top, title, sizeof title);
    if (s.titles[top] != title) {
      s.titles[top] = title;
      backend->Retitle(top, title);
    }
    DisplayFrame frame;
    if (!ComposeWindow(top, &frame) || SameFrame(frame, last)) continue;
    backend->Present(top, frame);
    last = std::move(frame);
  }
}

// The deepest visible, enabled window at a point of the top-level window's
// client area that does not let the mouse through (HTTRANSPARENT).
HWND WindowAt(HWND top, POINT screen) {
  HWND found = top;
  for (bool deeper = true; deeper;) {
    deeper = false;
    for (HWND c = GetWindow(found, GW_CHILD); c != 0; c = GetWindow(c, GW_HWNDNEXT)) {
      if (!Visible(c) || !IsWindowEnabled(c) || !(GetWindowLong(c, GWL_STYLE) & WS_CHILD)) continue;
      RECT r;
      GetWindowRect(c, &r);
      if (screen.x < r.left || screen.x >= r.right || screen.y < r.top || screen.y >= r.bottom)
        continue;
      if (SendMessage(c, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)) == HTTRANSPARENT)
        continue;
      found = c;
      deeper = true;
      break;
    }
  }
  return found;
}

void Route(DisplayBackend* backend, const DisplayEvent& e) {
  State& s = S();
  switch (e.kind) {
    case DisplayEvent::kKey:
      PostKeyInput(e.vk, e.scan, e.down);
      return;
    case DisplayEvent::kButton:
    case DisplayEvent::kMotion: {
      if (!IsWindow(e.top)) return;
      s.pointer_top = e.top;
      RECT placed;
      GetWindowRect(e.top, &placed);
      POINT p{static_cast<int16_t>(placed.left + e.x), static_cast<int16_t>(placed.top + e.y)};
      SetCursorPos(p.x, p.y);
      // A press in a window the focus is not in activates it first.
      if (e.message == WM_LBUTTONDOWN || e.message == WM_RBUTTONDOWN) {
        HWND focus_top = GetFocus();
        while (focus_top != 0 && (GetWindowLong(focus_top, GWL_STYLE) & WS_CHILD) != 0)
          focus_top = GetParent(focus_top);
        if (focus_top != e.top && GetCapture() == 0) SetFocus(e.top);
      }
      const HWND target = GetCapture() != 0 ? GetCapture() : WindowAt(e.top, p);
      const POINT screen = p;
      UINT message = e.kind == DisplayEvent::kMotion ? WM_MOUSEMOVE : e.message;
      // Outside the client area the frame answers, with the non-client
      // messages at screen coordinates.
      if (GetCapture() == 0) {
        const LPARAM at = MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
        const LRESULT hit = SendMessage(target, WM_NCHITTEST, 0, at);
        if (!IsWindow(target)) return;
        SendMessage(target, WM_SETCURSOR, target, MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(message)));
        if (hit != HTCLIENT && hit != HTTRANSPARENT && hit != HTNOWHERE && hit != HTERROR) {
          PostMessage(target, message - WM_MOUSEMOVE + WM_NCMOUSEMOVE, static_cast<WPARAM>(hit), at);
          return;
        }
      }
      ScreenToClient(target, &p);
      if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN) {
        // The second press of a double click, for windows whose class asks.
        const auto& last = s.last_press;
        const bool twice = last.hwnd == target && last.message == message &&
                           e.time - last.time <= kDoubleClickMs &&
                           std::abs(screen.x - last.at.x) <= kDoubleClickPixels &&
                           std::abs(screen.y - last.at.y) <= kDoubleClickPixels &&
                           (GetClassWord(target, GCW_STYLE) & kClassDoubleClicks) != 0;
        s.last_press = twice ? State::Press{} : State::Press{target, message, e.time, screen};
        if (twice) message = message == WM_LBUTTONDOWN ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK;
      }
      PostMessage(target, message, e.buttons,
                  MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
      return;
    }
    case DisplayEvent::kExpose: {
      auto it = s.shown.find(e.top);
      if (it != s.shown.end() && it->second.width > 0) backend->Present(e.top, it->second);
      return;
    }
    case DisplayEvent::kFocusIn:
      // The screen's focus gives the keyboard to a window only when no window
      // of the process has it; otherwise the focus stays where the program put it.
      if (GetFocus() == 0 && IsWindow(e.top) && IsWindowVisible(e.top)) SetFocus(e.top);
      return;
    case DisplayEvent::kClose:
      if (IsWindow(e.top)) PostMessage(e.top, WM_CLOSE, 0, 0);
      return;
  }
}

}  // namespace

bool ComposeWindow(HWND hwnd, DisplayFrame* frame) {
  if (!IsWindow(hwnd) || frame == nullptr) return false;
  RECT window;
  GetWindowRect(hwnd, &window);
  frame->width = std::max<int>(window.right - window.left, 0);
  frame->height = std::max<int>(window.bottom - window.top, 0);
  frame->stride = frame->width * 4;
  frame->bits.assign(static_cast<size_t>(frame->stride) * frame->height, 0xFF);
  const RECT all{0, 0, static_cast<int16_t>(frame->width), static_cast<int16_t>(frame->height)};
  ComposeInto(hwnd, 0, 0, all, frame);
  return true;
}

std::string FrameToPbm(const DisplayFrame& frame) {
  std::string out = "P1\n" + std::to_string(frame.width) + " " + std::to_string(frame.height) + "\n";
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) out += frame.White(x, y) ? '0' : '1';
    out += '\n';
  }
  return out;
}

std::string FrameToPpm(const DisplayFrame& frame) {
  std::string out = "P6\n" + std::to_string(frame.width) + " " + std::to_string(frame.height) + "\n255\n";
  out.reserve(out.size() + static_cast<size_t>(frame.width) * frame.height * 3);
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) {
      const uint32_t p = frame.Pixel(x, y);
      out += static_cast<char>((p >> 16) & 0xFF);
      out += static_cast<char>((p >> 8) & 0xFF);
      out += static_cast<char>(p & 0xFF);
    }
  return out;
}

void DisplayCursorChanged(HCURSOR cursor) {
  State& s = S();
  if (s.backend == nullptr || s.pointer_top == 0 || s.shown.count(s.pointer_top) == 0) return;
  HINSTANCE instance = 0;
  UINT id = 0;
  const void* named = nullptr;
  uint16_t glyph = 68;  // left_ptr
  if (LoadedResource(cursor, &instance, &id, &named) && instance == 0) {
    switch (id) {
      case IDC_IBEAM: glyph = 152; break;     // xterm
      case IDC_WAIT: glyph = 150; break;      // watch
      case IDC_CROSS: glyph = 34; break;      // crosshair
      case IDC_UPARROW: glyph = 22; break;    // center_ptr
      case IDC_SIZE: glyph = 52; break;       // fleur
      case IDC_SIZEWE: glyph = 108; break;    // sb_h_double_arrow
      case IDC_SIZENS: glyph = 116; break;    // sb_v_double_arrow
      case IDC_SIZENWSE: glyph = 14; break;   // bottom_right_corner
      case IDC_SIZENESW: glyph = 12; break;   // bottom_left_corner
    }
  }
  auto& last = s.pointers[s.pointer_top];
  if (last == glyph) return;
  last = glyph;
  s.backend->Pointer(s.pointer_top, glyph);
}

DisplayBackend* ActiveDisplay() { return Chosen(); }

bool DisplayOnScreen() { return S().backend != nullptr; }

const char* DisplayName() {
  DisplayBackend* b = Chosen();
  return b == nullptr ? "null" : b->Name();
}

void DisplayFlush() {
  DisplayBackend* b = S().backend.get();
  if (b == nullptr) return;
  PresentChanged(b);
  b->Sync();
}

uint32_t DisplayNativeWindow(HWND top) {
  DisplayBackend* b = S().backend.get();
  return b == nullptr ? 0 : b->NativeWindow(top);
}

void DisplayWindowShown(HWND hwnd, bool visible) {
  if (!IsTopLevel(hwnd)) return;
  DeskTopPlaced(hwnd, visible, visible);
  DisplayBackend* b = Chosen();
  if (b == nullptr) return;
  State& s = S();
  if (visible) {
    RECT where;
    GetWindowRect(hwnd, &where);
    char title[256] = {};
    GetWindowText(hwnd, title, sizeof title);
    b->Show(hwnd, where, title);
    s.shown[hwnd] = DisplayFrame{};
    s.titles[hwnd] = title;
  } else if (s.shown.erase(hwnd) != 0) {
    s.titles.erase(hwnd);
    b->Hide(hwnd);
  }
}

void DisplayWindowPlaced(HWND hwnd) {
  if (IsTopLevel(hwnd)) DeskTopPlaced(hwnd, IsWindowVisible(hwnd) != 0, false);
  State& s = S();
  if (s.backend == nullptr || s.shown.count(hwnd) == 0) return;
  RECT where;
  GetWindowRect(hwnd, &where);
  s.backend->Place(hwnd, where);
}

void DisplayTakeKeyboard(HWND hwnd) {
  State& s = S();
  DisplayBackend* b = s.backend.get();
  HWND top = hwnd;
  while (top != 0 && (GetWindowLong(top, GWL_STYLE) & WS_CHILD) != 0) top = GetParent(top);
  if (b == nullptr || top == 0 || s.shown.count(top) == 0) return;
  s.focus_top = top;
  b->Activate(top);
}

void DisplayWindowDestroyed(HWND hwnd) {
  State& s = S();
  if (s.backend == nullptr) return;
  s.shown.erase(hwnd);
  s.titles.erase(hwnd);
  s.pointers.erase(hwnd);
  if (s.pointer_top == hwnd) s.pointer_top = 0;
  s.backend->Forget(hwnd);
}

void DisplayPump(bool idle) {
  State& s = S();
  DisplayBackend* b = s.backend.get();
  if (b == nullptr || s.pumping) return;
  s.pumping = true;
  // Changes go out first: putting them may read the server's answers, and
  // input read meanwhile is taken just below rather than left waiting.
  const auto now = std::chrono::steady_clock::now();
  if (idle || now - s.last_present >= kPresentInterval) {
    PresentChanged(b);
    s.last_present = now;
  }
  // The focus moved into another shown top-level window: the screen follows.
  HWND top = GetFocus();
  while (top != 0 && (GetWindowLong(top, GWL_STYLE) & WS_CHILD) != 0) top = GetParent(top);
  if (top != s.focus_top) {
    s.focus_top = top;
    if (top != 0 && s.shown.count(top) != 0) b->Activate(top);
  }
  std::vector<DisplayEvent> events;
  b->TakeEvents(&events);
  for (size_t i = 0; i < events.size(); ++i) {
    const DisplayEvent& e = events[i];
    // Moves of the mouse are joined: only the last of a run goes to the queue.
    if (e.kind == DisplayEvent::kMotion && i + 1 < events.size() &&
        events[i + 1].kind == DisplayEvent::kMotion && events[i + 1].top == e.top)
      continue;
    Route(b, e);
  }
  s.pumping = false;
}

}  // namespace win16
