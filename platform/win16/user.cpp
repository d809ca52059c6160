/*
 * Keeps a process's windows, classes, message queue, timers, hooks and activation in one User
 * object reached through U(). Posted messages and input enter its queue; GetMessage and
 * PeekMessage take them out through PeekOnce, which also makes up WM_QUIT, WM_PAINT and WM_TIMER,
 * and DispatchMessage passes them through SendMessage to the window's procedure. A procedure may
 * destroy windows, so a Window pointer held across a sent message has to be looked up again with
 * Find. The queue, the live handles and the quit and wake flags are guarded by queue_mutex, which
 * must be free while hooks or procedures run, since these may post.
 */
#include "platform/win16/user.h"

#include <dlfcn.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/win16/controls.h"
#include "platform/win16/cursor.h"
#include "platform/win16/desk.h"
#include "platform/win16/desk_client.h"
#include "platform/win16/display.h"
#include "platform/win16/gdi.h"
#include "platform/win16/look.h"
#include "platform/win16/nonclient.h"
#include "platform/win16/menu_window.h"
#include "platform/win16/menus.h"
#include "platform/win16/msgbox.h"
#include "platform/win16/modules.h"
#include "platform/win16/profile.h"
#include "platform/win16/resources.h"
#include "platform/win16/user_internal.h"

namespace win16 {
namespace {

// RegisterClass refuses a class that asks for more than this many extra bytes, for the class
// itself or for its windows.
constexpr int kMaxExtraBytes = 40;
// Posts and input are dropped once the queue holds this many messages. A character made by
// TranslateMessage still goes in, so the queue can grow slightly past it.
constexpr size_t kQueueLimit = 8192;
// The lowest handle that CreateWindowEx gives out by itself. The search for a free handle skips
// smaller values, 0 among them, when the 16-bit counter wraps.
constexpr HWND kFirstWindow = 0x1000;

// A registered class. It is held through a unique_ptr, so its address and the strings inside it
// stay put while the list of classes grows; windows keep a plain pointer to it.
struct Class {
  std::string name;
  std::string menu_name;  // the class menu (lpszMenuName), "#n" for a number
  // Its lpszClassName and lpszMenuName point into name and menu_name above, not at the caller's
  // strings, so the caller may free its own after registering.
  WNDCLASS wc;
  std::vector<uint8_t> extra;
  ATOM atom = 0;
  // The number of windows of this class that exist. Release counts it down, and the class can't be
  // unregistered until it is 0, since those windows point here.
  int windows = 0;
};

// One window of this process. The map in User owns it; parents, siblings and the rest refer to it
// by handle, so a window that has gone is found missing rather than used after its end.
struct Window {
  HWND handle = 0;
  Class* cls = nullptr;
  LONG style = 0;
  DWORD ex_style = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;  // relative to the parent's client area
  // The parent of a WS_CHILD window, or the owner of a pop-up. An owned pop-up is listed among its
  // owner's children too, though its place is on the screen; tests of WS_CHILD tell the two apart.
  HWND parent = 0;
  std::vector<HWND> children;  // top of the Z-order first
  WORD id = 0;
  HINSTANCE instance = 0;
  std::string text;
  std::vector<uint8_t> extra;
  // Copied from the class at creation. SetWindowLong with GWL_WNDPROC replaces it for this window
  // alone, while SetClassLong affects windows created later.
  WNDPROC proc = nullptr;
  bool needs_paint = false;
  RECT update{};              // the part to paint, in client coordinates, while needs_paint (kAll: all of it)
  // Set before WM_DESTROY goes out. A handler that calls DestroyWindow again then returns at once
  // instead of starting a second round, and NextToActivate passes the window over.
  bool destroying = false;
  RECT client{0, 0, -1, -1};  // within the window; right -1 until WM_NCCALCSIZE has set it
  ScrollState scroll[2];      // SB_HORZ, SB_VERT
};

// The update rectangle of a window invalidated as a whole.
constexpr RECT kAllOfIt() { return RECT{0, 0, 0x7FFF, 0x7FFF}; }

// The window needs painting, in `rect` (null: all of it) besides what it
// needed before.
void NeedsPaint(Window* w, const RECT* rect) {
  // The update area is one rectangle, so two separate parts become the box around both:
  // {0,0,10,10} and {20,5,30,8} give {0,0,30,10}. More may be repainted than was asked for, but
  // nothing is left out.
  const RECT r = rect == nullptr ? kAllOfIt() : *rect;
  if (r.right <= r.left || r.bottom <= r.top) {
    w->needs_paint = true;  // as before: a paint message, of the part already waiting
    return;
  }
  // With nothing waiting, or only an empty rectangle, the new part replaces the old one. Joining
  // it to an empty {0,0,0,0} would stretch the area to the top left corner.
  if (!w->needs_paint || w->update.right <= w->update.left || w->update.bottom <= w->update.top) {
    w->update = r;
  } else {
    w->update = {std::min(w->update.left, r.left), std::min(w->update.top, r.top),
                 std::max(w->update.right, r.right), std::max(w->update.bottom, r.bottom)};
  }
  w->needs_paint = true;
}

// Ends the wait for painting. Until this runs, PeekOnce goes on offering WM_PAINT for the window
// as long as it is visible.
void Painted(Window* w) {
  w->needs_paint = false;
  w->update = {};
}

// A message in the queue with what PeekOnce needs to know about it besides the MSG itself.
struct Queued {
  MSG msg;
  // Identifies the entry once the lock has been let go: the queue may have changed while a hook
  // ran, so a position or an iterator would no longer do.
  uint64_t serial = 0;
  // Set at the first look at the message. A key that is peeked at several times then changes the
  // key table once, and a keyboard message keeps the window it was given at that first look.
  bool key_state_applied = false;
  bool keyboard_input = false;  // goes to the window that has the focus when it is taken
  bool click_input = false;     // a button press of the mouse: activates as it is taken
};

// A timer, told apart by window and id together. One made without a window gets an id chosen by
// SetTimer.
struct Timer {
  HWND hwnd = 0;
  UINT id = 0;
  UINT elapse = 0;
  TIMERPROC proc = nullptr;
  // When the next WM_TIMER may be made. It moves on when the message is removed from the queue,
  // not when it is only looked at.
  std::chrono::steady_clock::time_point due;
};

// One entry of a hook chain. The newest stands first and is the one that gets called; it decides
// through CallNextHookEx or DefHookProc whether the older ones see the message.
struct Hook {
  HHOOK handle = 0;
  HOOKPROC proc = nullptr;
  bool everywhere = false;  // system-wide: with a desk, it sees other processes' messages too
};

// The state of the whole layer for this process. The members after queue_mutex may be touched from
// other threads while holding it; those before it have no lock and belong to the thread that runs
// the windows.
struct User {
  std::vector<std::unique_ptr<Class>> classes;
  ATOM next_atom = 0xC000;
  std::map<HWND, std::unique_ptr<Window>> windows;
  std::vector<HWND> top_level;  // top of the Z-order first
  // Where the search for a free handle starts. It moves past each handle given out, so a handle
  // just freed is not reused at once and a stale copy of it is more likely to be found missing.
  HWND next_window = kFirstWindow;
  HWND focus = 0;
  HWND capture = 0;
  std::vector<Timer> timers;
  std::map<int16_t, std::vector<Hook>> hooks;  // newest first
  HHOOK next_hook = 0x10001;
  std::vector<std::string> registered_messages;
  // Window procedures that have been handed out as LONG values. Entries are added but not removed,
  // because a value is the place in this list.
  std::vector<WNDPROC> procs;
  struct Loaded {
    HINSTANCE instance;
    UINT type;
    UINT id;
    const void* named;  // a resource with a name only
  };
  // Cursors, icons and the like that were loaded. A handle is 0x6000 plus the place in this list,
  // so entries must keep their order.
  std::vector<Loaded> loaded;
  // One byte for each virtual key: 0x80 while it is down, 0x01 flipping at each new press. It
  // follows the keys as the program takes them from the queue, not as they are typed.
  uint8_t keys[256] = {};
  DWORD message_time = 0;
  size_t beeps = 0;
  HWND active = 0;
  // The last press that could become the first half of a double click. PostMouseInput empties it
  // after a double click.
  struct Click {
    HWND hwnd = 0;
    UINT message = 0;
    DWORD time = 0;
    int16_t x = 0, y = 0;
  } last_click;
  UINT double_click_time = 0;  // 0 until read from WIN.INI
  bool input_alt = false;       // Alt is down, as the typed keys stand (not as taken)
  bool alt_alone = false;       // Alt went down and nothing else since: its release opens the menu

  // The queue is the one part other threads may touch (PostMessage).
  std::mutex queue_mutex;
  // Signalled when something is queued, on quit and on a wake-up. WaitMessage sleeps on it.
  std::condition_variable queue_changed;
  std::deque<Queued> queue;
  std::set<HWND> live;  // the windows, as PostMessage from any thread checks them
  uint64_t next_serial = 1;
  // WM_QUIT is this flag and not an entry in the queue, so it is delivered after the messages
  // already posted.
  bool quit = false;
  int16_t quit_code = 0;
  bool woken = false;  // the display has input (WakeMessageWait)
};

// The object is made at the first call and not deleted, so it can still be used while static
// objects are being destroyed at the end of the program.
User& U() {
  static User* user = new User;
  return *user;
}

// Milliseconds since the first call, in 32 bits. It wraps after about 49.7 days, so times are to
// be compared by unsigned subtraction, as PostMouseInput does.
DWORD Ticks() {
  static const auto start = std::chrono::steady_clock::now();
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count());
}

// Null for 0, for a window that has been destroyed and for a window of another process. The
// pointer is good until that window is released, which may happen inside a sent message.
Window* Find(HWND hwnd) {
  if (hwnd == 0) return nullptr;
  auto& windows = U().windows;
  auto it = windows.find(hwnd);
  return it == windows.end() ? nullptr : it->second.get();
}

// The client area within the window (all of it until the frame is known).
RECT ClientArea(const Window& w) {
  // A negative right edge marks a window whose WM_NCCALCSIZE has not been answered yet. Messages
  // sent early in its creation then find the whole window as client area instead of an empty one.
  if (w.client.right < 0) return RECT{0, 0, w.cx, w.cy};
  return w.client;
}

// Asks the window for its client area inside its frame.
void CalcClientArea(Window* w) {
  // The rectangle goes out in the parent's coordinates and comes back reduced by the frame; the
  // window's place is then taken off. A window at 100,50 of 300 by 200 with a thin border and a
  // caption comes back as {101,70,399,249}, which is stored as {1,20,299,199}.
  const HWND hwnd = w->handle;
  RECT r{w->x, w->y, static_cast<int16_t>(w->x + w->cx), static_cast<int16_t>(w->y + w->cy)};
  SendMessage(hwnd, WM_NCCALCSIZE, 0, reinterpret_cast<LPARAM>(&r));
  // The procedure may have destroyed its window while answering.
  if ((w = Find(hwnd)) == nullptr) return;
  // Whatever the procedure answers, the client area is kept inside the window, and the lines below
  // keep right and bottom from falling before left and top.
  auto clamp = [](int v, int hi) { return static_cast<int16_t>(std::clamp(v, 0, std::max(hi, 0))); };
  w->client.left = clamp(r.left - w->x, w->cx);
  w->client.top = clamp(r.top - w->y, w->cy);
  w->client.right = std::max(w->client.left, clamp(r.right - w->x, w->cx));
  w->client.bottom = std::max(w->client.top, clamp(r.bottom - w->y, w->cy));
}

// Names match without regard to case. A class registered by the same instance wins; otherwise the
// first one of that name from another instance serves, which is how programs reach the standard
// controls and the classes of libraries.
Class* FindClass(HINSTANCE instance, const char* name) {
  if (name == nullptr) return nullptr;
  EnsureStandardClasses();
  Class* global = nullptr;
  for (auto& c : U().classes) {
    if (strcasecmp(c->name.c_str(), name) != 0) continue;
    if (c->wc.hInstance == instance) return c.get();
    if (global == nullptr) global = c.get();
  }
  return global;
}

// The list that holds the window in Z-order: its parent's children, or the top-level list when it
// has no parent. The reference is to the list itself, so callers change the order through it, and
// w.parent must be right before the call.
std::vector<HWND>& Siblings(const Window& w) {
  if (Window* p = Find(w.parent)) return p->children;
  return U().top_level;
}

void Unlink(const Window& w) {
  auto& list = Siblings(w);
  list.erase(std::remove(list.begin(), list.end(), w.handle), list.end());
}

// Extra bytes are stored low byte first whatever the machine: 34 12 read with width 2 gives
// 0x1234. A negative index, or one whose last byte lies past the end, returns false and leaves the
// value alone.
bool ReadExtra(const std::vector<uint8_t>& bytes, int16_t index, int width, DWORD* value) {
  if (index < 0 || static_cast<size_t>(index) + width > bytes.size()) return false;
  DWORD v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | bytes[index + i];
  *value = v;
  return true;
}

// The counterpart of ReadExtra, with the same byte order and the same limits. Nothing is written
// when the value would not fit as a whole.
bool WriteExtra(std::vector<uint8_t>& bytes, int16_t index, int width, DWORD value) {
  if (index < 0 || static_cast<size_t>(index) + width > bytes.size()) return false;
  for (int i = 0; i < width; ++i) bytes[index + i] = static_cast<uint8_t>(value >> (8 * i));
  return true;
}

// A window handle of 0 lets the messages of all windows through, and a handle lets those of its
// child windows through too. The range 0 to 0 means no limit on the message number.
bool InFilter(const MSG& m, HWND hwnd, UINT first, UINT last) {
  if (hwnd != 0 && m.hwnd != hwnd && !IsChild(hwnd, m.hwnd)) return false;
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

bool IsKeyMessage(UINT message) { return message >= WM_KEYFIRST && message <= WM_KEYLAST; }

// A held key repeats its down message, so the toggle bit flips only when the key was up. For one
// key the byte goes 00, 81 on the press, 81 on a repeat, 01 on the release, 80 on the next press
// and 00 again.
void ApplyKeyState(const MSG& m) {
  User& u = U();
  const WORD vk = m.wParam & 0xFF;
  auto set = [&](WORD key, bool down) {
    if (down) {
      if (!(u.keys[key] & 0x80)) u.keys[key] ^= 0x01;
      u.keys[key] |= 0x80;
    } else {
      u.keys[key] &= static_cast<uint8_t>(~0x80);
    }
  };
  if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) set(vk, true);
  if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP) set(vk, false);
}

// Calls the newest hook and no other; older ones run if that hook passes the message on. With no
// hook the answer is 0, which for a key means that it is not taken away.
LRESULT CallHookChain(int16_t id, int16_t code, WPARAM wparam, LPARAM lparam) {
  auto& chain = U().hooks[id];
  if (chain.empty()) return 0;
  HOOKPROC head = chain.front().proc;
  return head(code, wparam, lparam);
}

}  // namespace

// Appends a line to the file named by WIN16_LOG and does nothing when the variable is unset or
// empty. The file is opened and closed for each line, so what was logged is there even if the
// program ends abruptly.
void WriteLog(const std::string& line) {
  const char* sink = std::getenv("WIN16_LOG");
  if (sink == nullptr || *sink == '\0') return;
  if (std::FILE* f = std::fopen(sink, "ab")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

namespace {

// Takes the window and its descendants out of the tables once both destroy
// messages have gone out.
void Release(HWND hwnd) {
  // The last step of DestroyWindow: no message goes to the window from here on. The children go
  // first, from a copy of the list, because each one takes itself out of its parent's list as it
  // is released.
  User& u = U();
  Window* w = Find(hwnd);
  if (w == nullptr) return;
  for (HWND child : std::vector<HWND>(w->children)) Release(child);
  DetachMenuBar(hwnd, true);  // a window's menu goes with it
  if (u.focus == hwnd) u.focus = 0;
  if (u.capture == hwnd) u.capture = 0;
  u.timers.erase(std::remove_if(u.timers.begin(), u.timers.end(),
                                [&](const Timer& t) { return t.hwnd == hwnd; }),
                 u.timers.end());
  // Unlinking and the class's count both need the Window, so they come before the erase, which
  // frees it.
  Unlink(*w);
  --w->cls->windows;
  u.windows.erase(hwnd);
  DeskWindowGone(hwnd);
  // The live set has to follow the map, as PostLocalMessage checks it from other threads to refuse
  // messages for windows that have gone.
  std::lock_guard<std::mutex> lock(u.queue_mutex);
  u.live.erase(hwnd);
}

// WM_DESTROY goes to the parent before its children, so a parent can still use its controls while
// it handles the message. The window is looked up again afterwards because the handler may have
// removed it.
void SendDestroy(HWND hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr) return;
  w->destroying = true;
  SendMessage(hwnd, WM_DESTROY, 0, 0);
  if ((w = Find(hwnd)) == nullptr) return;
  for (HWND child : std::vector<HWND>(w->children)) SendDestroy(child);
}

// WM_NCDESTROY goes the other way round, children first, so it is the last message a parent gets
// after those below it have finished.
void SendNcDestroy(HWND hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr) return;
  for (HWND child : std::vector<HWND>(w->children)) SendNcDestroy(child);
  SendMessage(hwnd, WM_NCDESTROY, 0, 0);
}

// Climbs through parents and owners alike, so a pop-up counts as hidden while its owner is hidden.
// Painting depends on this: a window that fails the test keeps its update area until it can be
// seen.
bool AllAncestorsVisible(const Window* w) {
  while (w != nullptr) {
    if (!(w->style & WS_VISIBLE)) return false;
    w = Find(w->parent);
  }
  return true;
}

constexpr LONG kModalFrame = 0x80;  // DS_MODALFRAME

// The frame's parts, as GetSystemMetrics measures them.
int16_t FrameWidthOf(LONG style) {
  // The order of the tests matters, as the styles share bits. WS_CAPTION is WS_BORDER and
  // WS_DLGFRAME together: a plain captioned window fails the dialog test and gets the thin border
  // of 1, while WS_DLGFRAME alone gets 4.
  if (style & WS_THICKFRAME) return GetSystemMetrics(SM_CXFRAME);
  // DS_MODALFRAME is a dialog's style: a child's low style bits are its class's own.
  if ((style & WS_CAPTION) == WS_DLGFRAME || ((style & kModalFrame) && !(style & (WS_BORDER | WS_CHILD))))
    return GetSystemMetrics(SM_CXDLGFRAME);
  if (style & WS_BORDER) return GetSystemMetrics(SM_CXBORDER);
  return 0;
}

// The window rectangle less its frame: border or frame, caption, menu bar
// and the window's own scroll bars.
RECT FrameInside(HWND hwnd, LONG style, RECT r) {
  // Takes the parts off from the outside in, and HitTest and AdjustWindowRect count on the same
  // measures. For a 300 by 200 window with a thin border and a caption, the border takes 1 from
  // each side and the caption 19 from the top, which leaves {1,20,299,199}; a menu bar would move
  // the top down by 18 more.
  const int16_t frame = FrameWidthOf(style);
  r.left = static_cast<int16_t>(r.left + frame);
  r.top = static_cast<int16_t>(r.top + frame);
  r.right = static_cast<int16_t>(r.right - frame);
  r.bottom = static_cast<int16_t>(r.bottom - frame);
  if ((style & WS_CAPTION) == WS_CAPTION) r.top = static_cast<int16_t>(r.top + GetSystemMetrics(SM_CYCAPTION) - 1);
  if (!(style & WS_CHILD) && MenuBarOf(hwnd) != 0) r.top = static_cast<int16_t>(r.top + GetSystemMetrics(SM_CYMENU));
  if (style & WS_VSCROLL) r.right = static_cast<int16_t>(r.right - GetSystemMetrics(SM_CXVSCROLL));
  if (style & WS_HSCROLL) r.bottom = static_cast<int16_t>(r.bottom - GetSystemMetrics(SM_CYHSCROLL));
  // A window smaller than its frame gets an empty client area, not one turned inside out.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// Where a screen point falls on the window.
LRESULT HitTest(const Window& w, int16_t sx, int16_t sy) {
  // Tests from the inside out: client area, scroll bars, frame, caption with its boxes, and what
  // is left above the client area is the menu bar. The point comes in screen coordinates and is
  // made relative to the window's corner, as the stored client area is.
  RECT window;
  GetWindowRect(w.handle, &window);
  if (sx < window.left || sx >= window.right || sy < window.top || sy >= window.bottom) return HTNOWHERE;
  const int x = sx - window.left, y = sy - window.top;
  const RECT area = ClientArea(w);
  if (x >= area.left && x < area.right && y >= area.top && y < area.bottom) return HTCLIENT;
  if ((w.style & WS_VSCROLL) && x >= area.right && y >= area.top && y < area.bottom) return HTVSCROLL;
  if ((w.style & WS_HSCROLL) && y >= area.bottom && x >= area.left && x < area.right) return HTHSCROLL;
  const int frame = FrameWidthOf(w.style);
  if (w.style & WS_THICKFRAME) {
    // The corners are tested before the sides, since a point in a corner lies on two sides at
    // once.
    const bool left = x < frame, right = x >= w.cx - frame, top = y < frame, bottom = y >= w.cy - frame;
    if (top && left) return HTTOPLEFT;
    if (top && right) return HTTOPRIGHT;
    if (bottom && left) return HTBOTTOMLEFT;
    if (bottom && right) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
  } else if (x < frame || x >= w.cx - frame || y < frame || y >= w.cy - frame) {
    return HTBORDER;
  }
  if ((w.style & WS_CAPTION) == WS_CAPTION && y < frame + GetSystemMetrics(SM_CYCAPTION) - 1) {
    // The boxes at the caption's ends, as square as the caption is high.
    const int box = GetSystemMetrics(SM_CYCAPTION) - 1;
    if ((w.style & WS_SYSMENU) && x < frame + box) return HTSYSMENU;
    // The boxes are laid out from the right. In a window 300 wide with a border of 1 and boxes of
    // 19, the maximize box takes x from 280 to 298 and the minimize box 260 to 278, with one pixel
    // between them. Without a maximize box, the minimize box moves into its place.
    int right = w.cx - frame;
    if (w.style & WS_MAXIMIZEBOX) {
      if (x >= right - box) return HTZOOM;
      right -= box + 1;
    }
    if ((w.style & WS_MINIMIZEBOX) && x >= right - box && x < right) return HTREDUCE;
    return HTCAPTION;
  }
  if (y < area.top) return HTMENU;
  return HTNOWHERE;
}

// The thumb of a window's scroll bar follows the mouse until the button is
// up, with SB_THUMBTRACK at each move and SB_THUMBPOSITION at the end (the
// position in the low word of lParam), then SB_ENDSCROLL. On the null
// display the drag also ends when no more mouse input is queued, since
// nobody is holding the button. `grip` is where on the thumb it was taken.
void DragThumb(HWND hwnd, int16_t bar, int grip) {
  const bool vertical = bar == SB_VERT;
  const UINT message = vertical ? WM_VSCROLL : WM_HSCROLL;
  auto position_at = [&](int16_t sx, int16_t sy) {
    Window* w = Find(hwnd);
    RECT window;
    GetWindowRect(hwnd, &window);
    const RECT area = ClientArea(*w);
    // The arrows and the thumb each take one arrow's length, so the thumb can travel the bar's
    // length less three of them. ClickScrollBar measures in the same way.
    const int arrow = GetSystemMetrics(vertical ? SM_CYVSCROLL : SM_CXHSCROLL);
    const int length = vertical ? area.bottom - area.top : area.right - area.left;
    const int along = (vertical ? sy - window.top - area.top : sx - window.left - area.left) - grip;
    const int shaft = std::max(length - 3 * arrow, 1);
    const ScrollState& s = w->scroll[bar];
    // On a bar 151 long with arrows of 17 the shaft is 100. With a range of 0 to 10, a thumb at 51
    // gives 34 * 10 = 340 steps, and (340 + 50) / 100 = 3. Negative steps are rounded on their
    // absolute value, as integer division would otherwise cut them towards zero.
    const int steps = (along - arrow) * (s.max - s.min);  // to the nearest position
    const int v = s.min + (steps >= 0 ? (steps + shaft / 2) / shaft : -((-steps + shaft / 2) / shaft));
    return static_cast<int16_t>(std::clamp(v, static_cast<int>(std::min(s.min, s.max)), static_cast<int>(std::max(s.min, s.max))));
  };
  int16_t position = Find(hwnd)->scroll[bar].pos;
  for (;;) {
    MSG m;
    if (!PeekMessage(&m, hwnd, 0, 0, PM_NOREMOVE)) break;
    const bool client = m.message >= WM_MOUSEMOVE && m.message <= WM_RBUTTONDBLCLK;
    const bool frame = m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCRBUTTONUP;
    // A message that is not from the mouse ends the drag. It was looked at without being removed,
    // so it is still there for the program's own loop.
    if (!client && !frame) break;
    PeekMessage(&m, hwnd, m.message, m.message, PM_REMOVE);
    POINT p{static_cast<int16_t>(LOWORD(static_cast<DWORD>(m.lParam))),
            static_cast<int16_t>(HIWORD(static_cast<DWORD>(m.lParam)))};
    // Client messages carry client coordinates and frame messages screen coordinates; both are
    // brought to the screen before the position is worked out.
    if (client) ClientToScreen(hwnd, &p);
    position = position_at(p.x, p.y);
    const bool up = m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP;
    // The release skips the tracking message, but its position has been stored and goes out with
    // SB_THUMBPOSITION below.
    if (up) break;
    SendMessage(hwnd, message, SB_THUMBTRACK, MAKELPARAM(static_cast<WORD>(position), 0));
    if (!IsWindow(hwnd)) return;
  }
  SendMessage(hwnd, message, SB_THUMBPOSITION, MAKELPARAM(static_cast<WORD>(position), 0));
  if (IsWindow(hwnd)) SendMessage(hwnd, message, SB_ENDSCROLL, 0);
}

// The next mouse message of a drag for the window (the capture's): on a
// screen it waits for the person's next move; on the null display the drag
// ends when no more mouse input is queued, since nobody holds the button.
bool NextDragMessage(HWND hwnd, MSG* m) {
  // Looks without removing first, so that a message from elsewhere stays in the queue when it ends
  // the drag. The mouse message is then removed by its exact number.
  for (;;) {
    if (PeekMessage(m, hwnd, 0, 0, PM_NOREMOVE)) {
      const bool client = m->message >= WM_MOUSEMOVE && m->message <= WM_RBUTTONDBLCLK;
      const bool frame = m->message >= WM_NCMOUSEMOVE && m->message <= WM_NCRBUTTONUP;
      if (!client && !frame) return false;
      PeekMessage(m, hwnd, m->message, m->message, PM_REMOVE);
      return true;
    }
    // Waiting makes sense only while a person can still move the mouse and the window still holds
    // the capture; a handler may have taken it away.
    if (!DisplayOnScreen() || !IsWindow(hwnd) || GetCapture() != hwnd) return false;
    WaitMessage();
  }
}

// Moving a window by its caption and sizing it by its frame, as Windows 3.1
// does by default: the mouse is followed until the button is let go, and
// the window then takes its new place (WM_GETMINMAXINFO's smallest size
// kept).
void TrackFrame(HWND hwnd, WPARAM hit, LPARAM at) {
  // Follows the mouse without moving the window and places it once at the end. WM_NCLBUTTONDOWN in
  // DefWindowProc starts it, with the part of the frame that was pressed and the point in screen
  // coordinates.
  Window* w = Find(hwnd);
  if (w == nullptr) return;
  const POINT start{static_cast<int16_t>(LOWORD(static_cast<DWORD>(at))), static_cast<int16_t>(HIWORD(static_cast<DWORD>(at)))};
  RECT r0;
  GetWindowRect(hwnd, &r0);
  MINMAXINFO mmi;
  // These are the limits offered before the program may change them: at least three caption
  // heights wide (60), and as high as the caption and both frames, 28 with a sizing frame of 4.
  mmi.ptMinTrackSize = {static_cast<int16_t>(3 * GetSystemMetrics(SM_CYCAPTION)),
                        static_cast<int16_t>(GetSystemMetrics(SM_CYCAPTION) + 2 * FrameWidthOf(w->style))};
  mmi.ptMaxTrackSize = {kScreenWidth, kScreenHeight};
  SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  // With the capture, moves outside the window reach it too, as they must when it is dragged away
  // or made larger.
  SetCapture(hwnd);
  POINT p = start;
  MSG m;
  while (NextDragMessage(hwnd, &m)) {
    POINT q{static_cast<int16_t>(LOWORD(static_cast<DWORD>(m.lParam))), static_cast<int16_t>(HIWORD(static_cast<DWORD>(m.lParam)))};
    if (m.message >= WM_MOUSEMOVE && m.message <= WM_RBUTTONDBLCLK) ClientToScreen(hwnd, &q);
    p = q;
    if (m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP) break;
  }
  if (GetCapture() == hwnd) ReleaseCapture();
  // The program may have destroyed the window while the mouse was followed.
  if (!IsWindow(hwnd)) return;
  const int dx = p.x - start.x, dy = p.y - start.y;
  int left = r0.left, top = r0.top, right = r0.right, bottom = r0.bottom;
  if (hit == HTCAPTION) {
    left += dx, right += dx, top += dy, bottom += dy;
  } else {
    // The dragged edge stops at the smallest size and the opposite edge stays. With edges at 100
    // and 300 and a least width of 60, dragging the left edge 180 to the right gives min(280, 240)
    // = 240.
    if (hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT) left = std::min(left + dx, right - mmi.ptMinTrackSize.x);
    if (hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT) right = std::max(right + dx, left + mmi.ptMinTrackSize.x);
    if (hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT) top = std::min(top + dy, bottom - mmi.ptMinTrackSize.y);
    if (hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT) bottom = std::max(bottom + dy, top + mmi.ptMinTrackSize.y);
    right = std::min(right, left + mmi.ptMaxTrackSize.x);
    bottom = std::min(bottom, top + mmi.ptMaxTrackSize.y);
  }
  // A plain click on the caption or frame ends here, so the window gets no position messages for a
  // move of nothing.
  if (left == r0.left && top == r0.top && right == r0.right && bottom == r0.bottom) return;
  // A child is placed in its parent's client area.
  POINT origin{static_cast<int16_t>(left), static_cast<int16_t>(top)};
  if ((w->style & WS_CHILD) && w->parent != 0) ScreenToClient(w->parent, &origin);
  SetWindowPos(hwnd, 0, origin.x, origin.y, static_cast<int16_t>(right - left), static_cast<int16_t>(bottom - top),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// A click on one of the window's scroll bars: an arrow scrolls a line, the
// shaft on either side of the thumb a page; SB_ENDSCROLL follows when the
// button is up, as the click is over.
void ClickScrollBar(HWND hwnd, int16_t bar, LPARAM at) {
  // Works out which part of the bar was hit and sends the matching code. Horizontal bars use the
  // same codes, as SB_LINEUP and SB_PAGEUP have the same values as their left-hand counterparts.
  Window* w = Find(hwnd);
  if (w == nullptr) return;
  POINT p{static_cast<int16_t>(LOWORD(static_cast<DWORD>(at))), static_cast<int16_t>(HIWORD(static_cast<DWORD>(at)))};
  RECT window;
  GetWindowRect(hwnd, &window);
  const RECT area = ClientArea(*w);
  // Along the bar: its length and the point's place on it.
  const bool vertical = bar == SB_VERT;
  const int start = vertical ? area.top : area.left;
  const int length = vertical ? area.bottom - area.top : area.right - area.left;
  const int along = (vertical ? p.y - window.top : p.x - window.left) - start;
  const int arrow = vertical ? GetSystemMetrics(SM_CYVSCROLL) : GetSystemMetrics(SM_CXHSCROLL);
  const ScrollState& s = w->scroll[bar];
  int code;
  if (along < arrow) {
    code = SB_LINEUP;
  } else if (along >= length - arrow) {
    code = SB_LINEDOWN;
  } else {
    // For a bar 151 long with arrows of 17, a range of 0 to 10 and position 3, the thumb starts at
    // 17 + 3 * 100 / 10 = 47 and ends before 64. A point at 40 is a page up, one at 70 a page
    // down, and from 134 on the lower arrow begins.
    const int shaft = std::max(length - 3 * arrow, 1);  // the thumb is as long as an arrow
    // An empty range counts as 1, which keeps the division below from dividing by zero.
    const int range = std::max(s.max - s.min, 1);
    const int thumb = arrow + (s.pos - s.min) * shaft / range;
    if (along < thumb) {
      code = SB_PAGEUP;
    } else if (along >= thumb + arrow) {
      code = SB_PAGEDOWN;
    } else {
      // The distance into the thumb goes along, so the thumb doesn't jump to put its start under
      // the pointer.
      DragThumb(hwnd, bar, along - thumb);
      return;
    }
  }
  const UINT message = vertical ? WM_VSCROLL : WM_HSCROLL;
  SendMessage(hwnd, message, static_cast<WPARAM>(code), 0);
  if (IsWindow(hwnd)) SendMessage(hwnd, message, SB_ENDSCROLL, 0);
}

// Alt+letter, Alt alone or F10 in a window: the menu bar of its top-level
// window, run from the keyboard.
void OpenKeyboardMenu(HWND hwnd, char first) {
  // Climbs from the control that has the focus to its top-level window, as the menu bar belongs
  // there. A first letter of 0 opens the menu without choosing an item; a window without a menu
  // bar ignores the key.
  Window* w = Find(hwnd);
  while (w != nullptr && (w->style & WS_CHILD)) w = Find(w->parent);
  if (w == nullptr) return;
  if (const HMENU bar = MenuBarOf(w->handle)) RunKeyboardMenu(w->handle, bar, first);
}

// Activation (defined with SetActiveWindow below).
void Activate(HWND hwnd, WORD how);
HWND NextToActivate(HWND leaving);
HWND TopLevelOf(HWND hwnd);

}  // namespace

// ----------------------------------------------------------------- classes

ATOM RegisterClass(const WNDCLASS* wc) {
  // Returns 0 without registering for a missing procedure or name, for extra bytes outside 0 to
  // 40, and for a name the same instance has used already. Another instance may use the same name.
  if (wc == nullptr || wc->lpfnWndProc == nullptr || wc->lpszClassName == nullptr ||
      *wc->lpszClassName == '\0')
    return 0;
  if (wc->cbClsExtra < 0 || wc->cbClsExtra > kMaxExtraBytes || wc->cbWndExtra < 0 ||
      wc->cbWndExtra > kMaxExtraBytes)
    return 0;
  User& u = U();
  for (auto& c : u.classes) {
    if (strcasecmp(c->name.c_str(), wc->lpszClassName) == 0 && c->wc.hInstance == wc->hInstance)
      return 0;
  }
  auto c = std::make_unique<Class>();
  c->name = wc->lpszClassName;
  c->wc = *wc;
  c->wc.lpszClassName = c->name.c_str();
  if (wc->lpszMenuName != nullptr) {
    // A value below 0x10000 is a resource number in place of a pointer and must not be read as a
    // string. It is kept as text, number 50 as "#50", the form in which CreateWindowEx passes it
    // to LoadMenu.
    const auto value = reinterpret_cast<uintptr_t>(wc->lpszMenuName);
    c->menu_name = value < 0x10000 ? "#" + std::to_string(value) : std::string(wc->lpszMenuName);
  }
  c->wc.lpszMenuName = c->menu_name.empty() ? nullptr : c->menu_name.c_str();
  c->extra.assign(wc->cbClsExtra, 0);
  c->atom = u.next_atom++;
  // Read out first, since the class is moved into the list on the next line.
  const ATOM atom = c->atom;
  u.classes.push_back(std::move(c));
  return atom;
}

BOOL UnregisterClass(const char* class_name, HINSTANCE instance) {
  User& u = U();
  for (auto it = u.classes.begin(); it != u.classes.end(); ++it) {
    Class& c = **it;
    if (strcasecmp(c.name.c_str(), class_name) == 0 && c.wc.hInstance == instance) {
      // Windows hold a plain pointer to their class, so it can't go while one of them exists.
      if (c.windows > 0) return 0;
      u.classes.erase(it);
      return 1;
    }
  }
  return 0;
}

// The copy's name pointers still lead to the class's own strings, so they are good until the class
// is unregistered.
BOOL GetClassInfo(HINSTANCE instance, const char* class_name, WNDCLASS* wc) {
  Class* c = FindClass(instance, class_name);
  if (c == nullptr || wc == nullptr) return 0;
  *wc = c->wc;
  return 1;
}

// The named indexes are negative and select a field of the class; from 0 up the index is a byte
// offset into the class's extra bytes. An unknown index or one out of range gives 0.
WORD GetClassWord(HWND hwnd, int16_t index) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  const Class& c = *w->cls;
  switch (index) {
    case GCW_HBRBACKGROUND: return c.wc.hbrBackground;
    case GCW_HCURSOR: return c.wc.hCursor;
    case GCW_HICON: return c.wc.hIcon;
    case GCW_HMODULE: return c.wc.hInstance;
    case GCW_CBWNDEXTRA: return static_cast<WORD>(c.wc.cbWndExtra);
    case GCW_CBCLSEXTRA: return static_cast<WORD>(c.wc.cbClsExtra);
    case GCW_STYLE: return c.wc.style;
  }
  DWORD v = 0;
  return ReadExtra(c.extra, index, 2, &v) ? static_cast<WORD>(v) : 0;
}

// A change counts for all windows of the class at once, as they share it. The old value is
// returned, and 0 when nothing was written.
WORD SetClassWord(HWND hwnd, int16_t index, WORD value) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  Class& c = *w->cls;
  const WORD old = GetClassWord(hwnd, index);
  switch (index) {
    case GCW_HBRBACKGROUND: c.wc.hbrBackground = value; return old;
    case GCW_HCURSOR: c.wc.hCursor = value; return old;
    case GCW_HICON: c.wc.hIcon = value; return old;
    case GCW_STYLE: c.wc.style = value; return old;
    case GCW_HMODULE: case GCW_CBWNDEXTRA: case GCW_CBCLSEXTRA: return 0;  // fixed at registration
  }
  return WriteExtra(c.extra, index, 2, value) ? old : 0;
}

LONG GetClassLong(HWND hwnd, int16_t index) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  if (index == GCL_WNDPROC) return WndProcValue(w->cls->wc.lpfnWndProc);
  DWORD v = 0;
  return ReadExtra(w->cls->extra, index, 4, &v) ? static_cast<LONG>(v) : 0;
}

LONG SetClassLong(HWND hwnd, int16_t index, LONG value) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  const LONG old = GetClassLong(hwnd, index);
  if (index == GCL_WNDPROC) {
    // A value that WndProcValue did not hand out leaves the procedure as it was.
    if (WNDPROC p = WndProcFromValue(value)) w->cls->wc.lpfnWndProc = p;
    return old;
  }
  return WriteExtra(w->cls->extra, index, 4, static_cast<DWORD>(value)) ? old : 0;
}

int GetClassName(HWND hwnd, char* buffer, int size) {
  Window* w = Find(hwnd);
  if (w == nullptr || buffer == nullptr || size <= 0) return 0;
  const int n = std::min<int>(size - 1, static_cast<int>(w->cls->name.size()));
  std::memcpy(buffer, w->cls->name.data(), n);
  buffer[n] = '\0';
  return n;
}

// A native pointer doesn't fit in a 32-bit LONG, so a procedure is stood for by a number: the
// first one asked about becomes 0x10000, the third 0x10002. The same procedure gives the same
// number again, so programs can compare and restore them.
LONG WndProcValue(WNDPROC proc) {
  if (proc == nullptr) return 0;
  auto& procs = U().procs;
  for (size_t i = 0; i < procs.size(); ++i) {
    if (procs[i] == proc) return static_cast<LONG>(0x00010000 + i);
  }
  procs.push_back(proc);
  return static_cast<LONG>(0x00010000 + procs.size() - 1);
}

WNDPROC WndProcFromValue(LONG value) {
  const auto& procs = U().procs;
  // The subtraction is done in 64 bits, so that a very negative value can't overflow and come out
  // as a place in the list.
  const int64_t i = static_cast<int64_t>(value) - 0x00010000;
  if (i < 0 || i >= static_cast<int64_t>(procs.size())) return nullptr;
  return procs[i];
}

// ----------------------------------------------------------------- windows

HWND CreateWindowEx(DWORD ex_style, const char* class_name, const char* title, LONG style,
                    int16_t x, int16_t y, int16_t cx, int16_t cy, HWND parent, HMENU menu_or_id,
                    HINSTANCE instance, const void* param) {
  // Order matters here: the window enters the tables before its first message, since SendMessage
  // finds it there, and it is shown only at the end. Each message may destroy it, hence the
  // lookups in between; the result is 0 if it did not survive.
  User& u = U();
  Class* c = FindClass(instance, class_name);
  if (c == nullptr) return 0;
  if (parent != 0 && Find(parent) == nullptr) return 0;
  if ((style & WS_CHILD) && parent == 0) return 0;
  // Fewer windows than there are handles from 0x1000 up, so the search for a free one below must
  // find one.
  if (u.windows.size() >= 0xE000) return 0;
  // The desk's handles name the same window in every process; a process
  // whose desk has gone makes its windows alone.
  HWND handle = DeskOn() ? DeskNewWindow(!(style & WS_CHILD), c->name.c_str(), title) : 0;
  if (handle == 0 && DeskOn() && !DeskBroken()) return 0;  // none free
  if (handle == 0) {
    // Tries handles one after the other from the last one given out. After the wrap past 0xFFFF
    // the counter starts at 0 and climbs over the values below kFirstWindow.
    handle = u.next_window;
    while (handle < kFirstWindow || handle == HWND_BROADCAST || Find(handle) != nullptr) ++handle;
    u.next_window = static_cast<HWND>(handle + 1);
  }

  auto w = std::make_unique<Window>();
  w->handle = handle;
  w->cls = c;
  // The window starts out hidden whatever was asked for. ShowWindow at the end must see a change
  // to send WM_SHOWWINDOW, ask for painting and activate the window.
  w->style = style & ~WS_VISIBLE;
  w->ex_style = ex_style;
  // 0x8000 stands for a place left to the system, which becomes 0 here.
  w->x = x == static_cast<int16_t>(0x8000) ? 0 : x;
  w->y = y == static_cast<int16_t>(0x8000) ? 0 : y;
  w->cx = cx == static_cast<int16_t>(0x8000) ? kScreenWidth / 2 : cx;
  w->cy = cy == static_cast<int16_t>(0x8000) ? kScreenHeight / 2 : cy;
  w->parent = parent;
  // The same argument is a control's id for a child window and a menu for any other.
  w->id = (style & WS_CHILD) ? menu_or_id : 0;
  w->instance = instance;
  w->extra.assign(c->wc.cbWndExtra, 0);
  w->proc = c->wc.lpfnWndProc;
  ++c->windows;
  // The Window itself stays where it is as its unique_ptr moves into the map. This pointer may be
  // used as long as Find still knows the handle.
  Window* raw = w.get();
  u.windows[handle] = std::move(w);
  {
    std::lock_guard<std::mutex> lock(u.queue_mutex);
    u.live.insert(handle);
  }
  // A new window goes to the bottom of the Z-order among its siblings. The list of a dialog's
  // children thus starts in creation order, which GetNextDlgTabItem walks as the tab order.
  Siblings(*raw).push_back(handle);

  CREATESTRUCT cs;
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu_or_id;
  cs.hwndParent = parent;
  cs.cx = raw->cx;
  cs.cy = raw->cy;
  cs.x = raw->x;
  cs.y = raw->y;
  // The style as the caller gave it, with WS_VISIBLE, although the window's own style does not
  // have that bit yet.
  cs.style = style;
  cs.lpszName = title;
  cs.lpszClass = class_name;
  cs.dwExStyle = ex_style;

  MINMAXINFO mmi;
  mmi.ptMaxSize = {kScreenWidth, kScreenHeight};
  mmi.ptMaxTrackSize = {kScreenWidth, kScreenHeight};
  SendMessage(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  bool ok = Find(handle) != nullptr &&
            SendMessage(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) != 0;
  if (ok) {
    raw->style = style & ~WS_VISIBLE;  // WM_NCCREATE may have set scroll ranges
    // A top-level window's menu: the one given, else its class's.
    if (!(style & WS_CHILD)) {
      HMENU menu = menu_or_id;
      if (menu == 0 && !c->menu_name.empty()) menu = LoadMenu(instance, c->menu_name.c_str());
      if (menu != 0) AttachMenuBar(handle, menu);
    }
    CalcClientArea(raw);
    ok = Find(handle) != nullptr &&
         SendMessage(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) != -1;
  }
  // A window that refused WM_NCCREATE or WM_CREATE still exists and is taken down here. If it is
  // gone already, DestroyWindow finds nothing and returns.
  if (!ok || Find(handle) == nullptr) {
    DestroyWindow(handle);
    return 0;
  }
  const RECT area = ClientArea(*raw);
  // Creation doesn't go through SetWindowPos, so the first WM_SIZE and WM_MOVE are sent here,
  // after WM_CREATE, when the window has its controls to lay out.
  SendMessage(handle, WM_SIZE, 0, MAKELPARAM(area.right - area.left, area.bottom - area.top));
  if (Find(handle) == nullptr) return 0;
  SendMessage(handle, WM_MOVE, 0, MAKELPARAM(raw->x, raw->y));
  if (Find(handle) == nullptr) return 0;
  if (style & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
  return Find(handle) != nullptr ? handle : 0;
}

HWND CreateWindow(const char* class_name, const char* title, LONG style, int16_t x, int16_t y,
                  int16_t cx, int16_t cy, HWND parent, HMENU menu_or_id, HINSTANCE instance,
                  const void* param) {
  return CreateWindowEx(0, class_name, title, style, x, y, cx, cy, parent, menu_or_id, instance,
                        param);
}

// Activation moves on first, while the window still exists; then WM_DESTROY goes down the tree and
// WM_NCDESTROY comes up it, and only after both are the tables cleared. Focus and capture are
// dropped without messages.
BOOL DestroyWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  if (w->destroying) return 1;
  ForgetPlacement(hwnd);
  ClipboardWindowDestroyed(hwnd);
  // The two calls above may lead to the window being destroyed already, which counts as success.
  if ((w = Find(hwnd)) == nullptr) return 1;
  User& u = U();
  if (u.active != 0 && u.active == hwnd) Activate(NextToActivate(hwnd), WA_ACTIVE);
  if (!IsWindow(hwnd)) return 1;
  // The window is still the active one when no other could take over.
  if (u.active == hwnd) u.active = 0;
  if (u.focus != 0 && (u.focus == hwnd || IsChild(hwnd, u.focus))) u.focus = 0;
  if (u.capture != 0 && (u.capture == hwnd || IsChild(hwnd, u.capture))) u.capture = 0;
  SendDestroy(hwnd);
  SendNcDestroy(hwnd);
  DisplayWindowDestroyed(hwnd);
  Release(hwnd);
  return 1;
}

// Windows of other processes on the desk count too, so a true answer does not mean that Find has
// the window.
BOOL IsWindow(HWND hwnd) { return Find(hwnd) != nullptr || DeskIsWindow(hwnd); }

// Climbs as long as the windows are WS_CHILD, so it covers grandchildren but not an owned pop-up.
// A window is not its own child.
BOOL IsChild(HWND parent, HWND hwnd) {
  Window* w = Find(hwnd);
  while (w != nullptr && (w->style & WS_CHILD)) {
    if (w->parent == parent) return 1;
    w = Find(w->parent);
  }
  return 0;
}

HWND GetParent(HWND hwnd) {
  Window* w = Find(hwnd);
  return w == nullptr ? 0 : w->parent;
}

// Refuses to put a window under itself or under one of its descendants, which would make the
// climbs through the parents run in a circle. The window lands on top in its new list and keeps
// its x and y, now measured from the new parent.
HWND SetParent(HWND hwnd, HWND parent) {
  Window* w = Find(hwnd);
  if (w == nullptr || (parent != 0 && Find(parent) == nullptr) || parent == hwnd ||
      IsChild(hwnd, parent))
    return 0;
  const HWND old = w->parent;
  // Must come before the parent changes, since Siblings finds the list through it.
  Unlink(*w);
  w->parent = parent;
  Siblings(*w).insert(Siblings(*w).begin(), hwnd);
  return old;
}

HWND GetWindow(HWND hwnd, UINT relation) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  if (relation == GW_CHILD) return w->children.empty() ? 0 : w->children.front();
  if (relation == GW_OWNER) return 0;
  const auto& list = Siblings(*w);
  auto it = std::find(list.begin(), list.end(), hwnd);
  switch (relation) {
    case GW_HWNDFIRST: return list.front();
    case GW_HWNDLAST: return list.back();
    case GW_HWNDNEXT: return it + 1 == list.end() ? 0 : *(it + 1);
    case GW_HWNDPREV: return it == list.begin() ? 0 : *(it - 1);
  }
  return 0;
}

// Searches the direct children only, from the top of the Z-order; of two with the same id the
// upper one is found. Ids compare as unsigned words, so -1 matches 0xFFFF.
HWND GetDlgItem(HWND parent, int16_t id) {
  Window* p = Find(parent);
  if (p == nullptr) return 0;
  for (HWND child : p->children) {
    if (Find(child)->id == static_cast<WORD>(id)) return child;
  }
  return 0;
}

int16_t GetDlgCtrlID(HWND hwnd) {
  Window* w = Find(hwnd);
  return w == nullptr ? 0 : static_cast<int16_t>(w->id);
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lparam) {
  Window* p = Find(parent);
  if (p == nullptr || proc == nullptr) return 0;
  // Children and their descendants, depth first; windows destroyed on the
  // way are skipped.
  for (HWND child : std::vector<HWND>(p->children)) {
    // The callback may have destroyed windows further along in the copied list. A callback that
    // returns 0 ends the whole walk, through the levels above as well.
    if (Find(child) == nullptr) continue;
    if (!proc(child, lparam)) return 0;
    if (Find(child) != nullptr && !Find(child)->children.empty() &&
        !EnumChildWindows(child, proc, lparam))
      return 0;
  }
  return 1;
}

// Returns whether the window was visible before, not whether the call worked. A call that changes
// nothing sends no message.
BOOL ShowWindow(HWND hwnd, int16_t command) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  if (IsPlacementCommand(command)) return ShowWindowPlacement(hwnd, command);
  const bool was = (w->style & WS_VISIBLE) != 0;
  const bool show = command != SW_HIDE;
  if (was == show) return was;
  // Sent while the style still tells the old state, so the handler can look at both.
  SendMessage(hwnd, WM_SHOWWINDOW, show ? 1 : 0, 0);
  if ((w = Find(hwnd)) == nullptr) return was;
  if (show) {
    w->style |= WS_VISIBLE;
    InvalidateRect(hwnd, nullptr, 1);
    if (!(w->style & WS_CHILD) && (command == SW_SHOW || command == SW_SHOWNORMAL) &&
        !(w->style & WS_DISABLED))
      Activate(hwnd, WA_ACTIVE);
  } else {
    w->style &= ~WS_VISIBLE;
    // A hidden window can't keep the keyboard, and neither can a control inside it. What it
    // covered is repainted through its parent, as a whole.
    if (U().focus == hwnd || IsChild(hwnd, U().focus)) U().focus = 0;
    if (Window* p = Find(w->parent)) NeedsPaint(p, nullptr);
    if (U().active == hwnd) Activate(NextToActivate(hwnd), WA_ACTIVE);
  }
  DisplayWindowShown(hwnd, show);
  return was;
}

BOOL IsWindowVisible(HWND hwnd) { return AllAncestorsVisible(Find(hwnd)) ? 1 : 0; }

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  const bool was_disabled = (w->style & WS_DISABLED) != 0;
  // True when the window is already in the state asked for, as was_disabled and enable are then
  // opposites; WM_ENABLE tells of changes only.
  if (was_disabled == !enable) return was_disabled;
  if (enable) {
    w->style &= ~WS_DISABLED;
  } else {
    w->style |= WS_DISABLED;
    if (U().focus == hwnd) U().focus = 0;
  }
  SendMessage(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
  return was_disabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = Find(hwnd);
  return w != nullptr && !(w->style & WS_DISABLED);
}

BOOL SetWindowPos(HWND hwnd, HWND after, int16_t x, int16_t y, int16_t cx, int16_t cy,
                  UINT flags) {
  // Each part of the change can be turned off by a flag, and WM_WINDOWPOSCHANGING may still alter
  // the numbers and the flags. The changes are stored, the display is told and the client area
  // worked out again before WM_WINDOWPOSCHANGED goes out, so its handler sees the new state.
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  // The window may change the new place and size while they are asked for.
  WINDOWPOS pos;
  pos.hwnd = hwnd;
  pos.hwndInsertAfter = after;
  pos.x = x;
  pos.y = y;
  pos.cx = cx;
  pos.cy = cy;
  pos.flags = flags;
  SendMessage(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  if ((w = Find(hwnd)) == nullptr) return 0;
  after = pos.hwndInsertAfter;
  x = pos.x;
  y = pos.y;
  cx = pos.cx;
  cy = pos.cy;
  flags = pos.flags;
  // Compared with the old place and size before these are overwritten; what is sent and repainted
  // below depends on a real difference.
  const bool moved = !(flags & SWP_NOMOVE) && (x != w->x || y != w->y);
  const bool sized = !(flags & SWP_NOSIZE) && (cx != w->cx || cy != w->cy);
  if (!(flags & SWP_NOMOVE)) {
    w->x = x;
    w->y = y;
  }
  if (!(flags & SWP_NOSIZE)) {
    // A negative size becomes 0.
    w->cx = std::max<int16_t>(cx, 0);
    w->cy = std::max<int16_t>(cy, 0);
  }
  if (!(flags & SWP_NOZORDER)) {
    auto& list = Siblings(*w);
    list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
    if (after == 1) {  // HWND_BOTTOM
      list.push_back(hwnd);
    } else {
      // The window goes directly behind the one named: moving C after A in A, B, C gives A, C, B.
      // With 0, or with a window that is not a sibling, it goes to the top.
      auto it = std::find(list.begin(), list.end(), after);
      list.insert(after == 0 || it == list.end() ? list.begin() : it + 1, hwnd);
    }
  }
  if (moved || sized) DisplayWindowPlaced(hwnd);
  if (sized || (flags & SWP_FRAMECHANGED)) {
    CalcClientArea(w);
    if ((w = Find(hwnd)) == nullptr) return 1;
  }
  if (sized) InvalidateRect(hwnd, nullptr, 1);
  // A visible, enabled top-level window becomes the active one unless told not to.
  if (!(flags & SWP_NOACTIVATE) && !(w->style & WS_CHILD) && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED)) {
    Activate(hwnd, WA_ACTIVE);
    if ((w = Find(hwnd)) == nullptr) return 1;
  }
  if (!moved && !sized && !(flags & SWP_FRAMECHANGED) && (flags & SWP_NOZORDER)) return 1;  // nothing changed
  pos.x = w->x;
  pos.y = w->y;
  pos.cx = w->cx;
  pos.cy = w->cy;
  // The added flags tell the default handling of WM_WINDOWPOSCHANGED which of WM_SIZE and WM_MOVE
  // it can leave out.
  pos.flags = flags | (sized ? 0 : SWP_NOCLIENTSIZE) | (moved ? 0 : SWP_NOCLIENTMOVE);
  SendMessage(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  return 1;
}

BOOL MoveWindow(HWND hwnd, int16_t x, int16_t y, int16_t cx, int16_t cy, BOOL repaint) {
  // Order and activation stay as they are. SetWindowPos asks for painting only when the size
  // changes, so repaint covers a plain move.
  const BOOL ok = SetWindowPos(hwnd, 0, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
  if (ok && repaint) InvalidateRect(hwnd, nullptr, 1);
  return ok;
}

// A child's place is in its parent's client area; a top-level window's,
// owned pop-ups included, is on the screen: the climb stops there.
void ClientToScreen(HWND hwnd, POINT* point) {
  // Each level adds the window's place and the offset of its client area. With a parent at 100,50
  // whose client area starts at 1,20 and a child without a frame at 40,30, the child's point 5,7
  // is at 100+1+40+5 = 146 and 50+20+30+7 = 107 on the screen.
  for (Window* w = Find(hwnd); w != nullptr && point != nullptr;
       w = (w->style & WS_CHILD) ? Find(w->parent) : nullptr) {
    const RECT area = ClientArea(*w);
    point->x = static_cast<int16_t>(point->x + w->x + area.left);
    point->y = static_cast<int16_t>(point->y + w->y + area.top);
  }
}

// Takes off the screen position of the client area's corner, so it undoes ClientToScreen without a
// climb of its own to keep in step.
void ScreenToClient(HWND hwnd, POINT* point) {
  POINT origin;
  ClientToScreen(hwnd, &origin);
  if (point == nullptr) return;
  point->x = static_cast<int16_t>(point->x - origin.x);
  point->y = static_cast<int16_t>(point->y - origin.y);
}

// For a handle unknown in this process the rectangle is left as the caller set it.
void GetWindowRect(HWND hwnd, RECT* rect) {
  Window* w = Find(hwnd);
  if (w == nullptr || rect == nullptr) return;
  POINT origin{w->x, w->y};
  if (w->parent != 0 && (w->style & WS_CHILD)) ClientToScreen(w->parent, &origin);
  *rect = {origin.x, origin.y, static_cast<int16_t>(origin.x + w->cx),
           static_cast<int16_t>(origin.y + w->cy)};
}

void GetClientRect(HWND hwnd, RECT* rect) {
  Window* w = Find(hwnd);
  if (w == nullptr || rect == nullptr) return;
  const RECT area = ClientArea(*w);
  *rect = {0, 0, static_cast<int16_t>(area.right - area.left), static_cast<int16_t>(area.bottom - area.top)};
}

// The focus changes before the messages go out, so GetFocus gives the new window inside both
// handlers. Returns the window that had it, and 0 for an unknown handle, which leaves the focus
// alone.
HWND SetFocus(HWND hwnd) {
  User& u = U();
  const HWND old = u.focus;
  if (hwnd == old) return old;
  if (hwnd != 0 && Find(hwnd) == nullptr) return 0;
  u.focus = hwnd;
  if (old != 0 && Find(old) != nullptr) SendMessage(old, WM_KILLFOCUS, hwnd, 0);
  // The handler of WM_KILLFOCUS may have moved the focus again; then this window does not have it
  // and must not be told that it does.
  if (hwnd != 0 && u.focus == hwnd) SendMessage(hwnd, WM_SETFOCUS, old, 0);
  return old;
}

HWND GetFocus() { return U().focus; }

HWND SetCapture(HWND hwnd) {
  const HWND old = U().capture;
  // An unknown handle ends the capture, so mouse input goes back to the window under the pointer.
  U().capture = Find(hwnd) != nullptr ? hwnd : 0;
  return old;
}

void ReleaseCapture() { U().capture = 0; }
HWND GetCapture() { return U().capture; }

// Goes through the message, so a window procedure of its own can store or show the text in its
// way; DefWindowProc stores it in the window.
void SetWindowText(HWND hwnd, const char* text) {
  SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text == nullptr ? "" : text));
}

int GetWindowText(HWND hwnd, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  // A procedure that doesn't answer WM_GETTEXT leaves the caller an empty string. The size is held
  // to 0xFFFF below because it travels in a 16-bit wParam.
  buffer[0] = '\0';
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(std::min(size, 0xFFFF)),
                                      reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) {
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

WORD GetWindowWord(HWND hwnd, int16_t index) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  switch (index) {
    case GWW_ID: return w->id;
    case GWW_HINSTANCE: return w->instance;
    case GWW_HWNDPARENT: return w->parent;
  }
  DWORD v = 0;
  return ReadExtra(w->extra, index, 2, &v) ? static_cast<WORD>(v) : 0;
}

// The parent can't be set this way, since the lists of children would have to change with it;
// SetParent does both.
WORD SetWindowWord(HWND hwnd, int16_t index, WORD value) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  const WORD old = GetWindowWord(hwnd, index);
  switch (index) {
    case GWW_ID: w->id = value; return old;
    case GWW_HINSTANCE: w->instance = value; return old;
    case GWW_HWNDPARENT: return 0;
  }
  return WriteExtra(w->extra, index, 2, value) ? old : 0;
}

LONG GetWindowLong(HWND hwnd, int16_t index) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  switch (index) {
    case GWL_STYLE: return w->style;
    case GWL_EXSTYLE: return static_cast<LONG>(w->ex_style);
    case GWL_WNDPROC: return WndProcValue(w->proc);
  }
  DWORD v = 0;
  return ReadExtra(w->extra, index, 4, &v) ? static_cast<LONG>(v) : 0;
}

// A new style is only stored. A change that affects the frame shows in the client area after
// RecalcFrame, or SetWindowPos with SWP_FRAMECHANGED.
LONG SetWindowLong(HWND hwnd, int16_t index, LONG value) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  const LONG old = GetWindowLong(hwnd, index);
  switch (index) {
    case GWL_STYLE: w->style = value; return old;
    case GWL_EXSTYLE: w->ex_style = static_cast<DWORD>(value); return old;
    case GWL_WNDPROC:
      if (WNDPROC p = WndProcFromValue(value)) w->proc = p;
      return old;
  }
  return WriteExtra(w->extra, index, 4, static_cast<DWORD>(value)) ? old : 0;
}

// Marks the area and returns; the painting comes later, when PeekOnce finds nothing more urgent or
// UpdateWindow is called. The last argument, which asks for erasing, is not used.
void InvalidateRect(HWND hwnd, const RECT* rect, BOOL) {
  if (Window* w = Find(hwnd)) NeedsPaint(w, rect);
}

void ValidateRect(HWND hwnd, const RECT* rect) {
  Window* w = Find(hwnd);
  if (w == nullptr) return;
  // A part of the update rectangle validated leaves it as it is: the
  // rectangle stays one rectangle.
  if (rect == nullptr || (rect->left <= w->update.left && rect->top <= w->update.top &&
                          rect->right >= w->update.right && rect->bottom >= w->update.bottom))
    Painted(w);
}

// The stored area may be larger than the window, as one invalidated as a whole holds 0x7FFF, so it
// is cut to the client area. The result can be 1 with an empty rectangle when the waiting part
// lies outside.
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
  Window* w = Find(hwnd);
  if (w == nullptr || !w->needs_paint) {
    if (rect != nullptr) *rect = {};
    return 0;
  }
  if (rect != nullptr) {
    RECT client;
    GetClientRect(hwnd, &client);
    *rect = {std::max(client.left, w->update.left), std::max(client.top, w->update.top),
             std::min(client.right, w->update.right), std::min(client.bottom, w->update.bottom)};
    if (rect->right <= rect->left || rect->bottom <= rect->top) *rect = {};
  }
  return 1;
}

void ScrollWindow(HWND hwnd, int16_t dx, int16_t dy, const RECT* scroll, const RECT* clip) {
  Window* w = Find(hwnd);
  if (w == nullptr || (dx == 0 && dy == 0)) return;
  RECT area;
  GetClientRect(hwnd, &area);
  // Cuts the first rectangle to what it shares with the second. Without an overlap, right comes
  // out at or before left, which the test below takes as nothing to scroll.
  auto cut = [](RECT& a, const RECT& b) {
    a = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  };
  if (scroll != nullptr) cut(area, *scroll);
  if (clip != nullptr) cut(area, *clip);
  if (area.right <= area.left || area.bottom <= area.top) return;
  ScrollSurface(hwnd, area, dx, dy);
  // A part waiting to be painted moves with what it shows (and stays
  // where it was, as one rectangle holds both).
  if (w->needs_paint && w->update.right < kAllOfIt().right) {
    // The condition above leaves out a window waiting to be painted as a whole: its edge of 0x7FFF
    // would overflow 16 bits when moved, and it needs no more than it has.
    const RECT moved{static_cast<int16_t>(w->update.left + dx), static_cast<int16_t>(w->update.top + dy),
                     static_cast<int16_t>(w->update.right + dx), static_cast<int16_t>(w->update.bottom + dy)};
    NeedsPaint(w, &moved);
  }
  // What the move uncovered.
  const int width = area.right - area.left, height = area.bottom - area.top;
  // A move by the full width or height or more leaves nothing of the old picture, so the whole
  // area is painted anew.
  if (std::abs(dx) >= width || std::abs(dy) >= height) {
    NeedsPaint(w, &area);
    return;
  }
  // The uncovered strip is on the side the picture moved away from: in an area 100 high, dy = 10
  // uncovers rows 0 to 10 and dy = -10 rows 90 to 100. A slanted move adds two strips, which
  // become one rectangle.
  if (dy > 0) {
    const RECT strip{area.left, area.top, area.right, static_cast<int16_t>(area.top + dy)};
    NeedsPaint(w, &strip);
  } else if (dy < 0) {
    const RECT strip{area.left, static_cast<int16_t>(area.bottom + dy), area.right, area.bottom};
    NeedsPaint(w, &strip);
  }
  if (dx > 0) {
    const RECT strip{area.left, area.top, static_cast<int16_t>(area.left + dx), area.bottom};
    NeedsPaint(w, &strip);
  } else if (dx < 0) {
    const RECT strip{static_cast<int16_t>(area.right + dx), area.top, area.right, area.bottom};
    NeedsPaint(w, &strip);
  }
}

void UpdateWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  // Paints at once, ahead of what waits in the queue. A hidden window is passed over and keeps its
  // update area.
  if (w != nullptr && w->needs_paint && AllAncestorsVisible(w)) SendMessage(hwnd, WM_PAINT, 0, 0);
}

// The last stop for messages a window procedure doesn't handle. Several cases send further
// messages on which programs depend, so a procedure that keeps such a message to itself doesn't
// get those that would follow from it.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  switch (message) {
    case WM_NCCREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lparam);
      if (cs != nullptr && cs->lpszName != nullptr) w->text = cs->lpszName;
      return 1;
    }
    case WM_SETTEXT:
      // The desk is told of the new title as well as the window's own copy.
      w->text = lparam == 0 ? "" : reinterpret_cast<const char*>(lparam);
      DeskWindowText(hwnd, w->text);
      return 1;
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<char*>(lparam);
      if (buffer == nullptr || wparam == 0) return 0;
      // The size in wParam includes the end mark. A buffer of 5 gets "Inpu" from "Input", and the
      // answer is 4.
      const size_t n = std::min<size_t>(wparam - 1, w->text.size());
      std::memcpy(buffer, w->text.data(), n);
      buffer[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_PAINT: {  // the background erased, nothing more
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      // The class's brush over the client area (as far as the context's clip lets it).
      const auto background = static_cast<HBRUSH>(GetClassWord(hwnd, GCW_HBRBACKGROUND));
      // A class without a brush erases nothing, and the answer 0 says so.
      if (background == 0 || wparam == 0) return 0;
      RECT all;
      GetClientRect(hwnd, &all);
      FillRect(static_cast<HDC>(wparam), &all, background);
      return 1;
    }
    case WM_NCHITTEST: return HitTest(*w, static_cast<int16_t>(LOWORD(static_cast<DWORD>(lparam))),
                                      static_cast<int16_t>(HIWORD(static_cast<DWORD>(lparam))));
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lparam);
      if (pos == nullptr) return 0;
      RECT client;
      GetClientRect(hwnd, &client);
      // WM_SIZE and WM_MOVE come from here, not from SetWindowPos. The size is the client area's,
      // while the place is the window's own x and y.
      if (!(pos->flags & SWP_NOCLIENTSIZE))
        SendMessage(hwnd, WM_SIZE, SizeType(hwnd), MAKELPARAM(client.right, client.bottom));
      if (IsWindow(hwnd) && !(pos->flags & SWP_NOCLIENTMOVE))
        SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(pos->x, pos->y));
      return 0;
    }
    case WM_NCCALCSIZE: {
      auto* r = reinterpret_cast<RECT*>(lparam);
      if (r != nullptr) *r = FrameInside(hwnd, w->style, *r);
      return 0;
    }
    case WM_NCLBUTTONDOWN:
      if (wparam == HTVSCROLL || wparam == HTHSCROLL) ClickScrollBar(hwnd, wparam == HTVSCROLL ? SB_VERT : SB_HORZ, lparam);
      // The codes from HTLEFT to HTBOTTOMRIGHT follow one another and cover the sides and corners
      // of the frame.
      if (wparam == HTCAPTION || (wparam >= HTLEFT && wparam <= HTBOTTOMRIGHT)) TrackFrame(hwnd, wparam, lparam);
      if (wparam == HTMENU && !(w->style & WS_CHILD)) {
        const POINT at{static_cast<int16_t>(LOWORD(static_cast<DWORD>(lparam))), static_cast<int16_t>(HIWORD(static_cast<DWORD>(lparam)))};
        if (const HMENU bar = MenuBarOf(hwnd); bar != 0 && MenuBarItemAt(hwnd, at) >= 0)
          RunMenu(hwnd, bar, 0, MenuBarItemAt(hwnd, at));
      }
      return 0;
    case WM_SETCURSOR: {
      // A child's parent may choose first; then the frame's sizing
      // cursors, or the class's cursor over the client area.
      const auto hit = static_cast<int16_t>(LOWORD(static_cast<DWORD>(lparam)));
      // The parent's default handling asks its own parent in turn, so the outermost window gets
      // the first say. An answer other than 0 means the cursor has been set.
      if ((w->style & WS_CHILD) && w->parent != 0 && SendMessage(w->parent, WM_SETCURSOR, wparam, lparam)) return 1;
      if (!IsWindow(hwnd)) return 0;
      UINT shape = 0;
      switch (hit) {
        case HTLEFT: case HTRIGHT: shape = IDC_SIZEWE; break;
        case HTTOP: case HTBOTTOM: shape = IDC_SIZENS; break;
        case HTTOPLEFT: case HTBOTTOMRIGHT: shape = IDC_SIZENWSE; break;
        case HTTOPRIGHT: case HTBOTTOMLEFT: shape = IDC_SIZENESW; break;
      }
      if (shape != 0) {
        SetCursor(LoadCursor(0, MAKEINTRESOURCE(shape)));
        return 1;
      }
      if (hit == HTCLIENT) {
        if (const auto cursor = static_cast<HCURSOR>(GetClassWord(hwnd, GCW_HCURSOR))) SetCursor(cursor);
        return 0;
      }
      SetCursor(LoadCursor(0, MAKEINTRESOURCE(IDC_ARROW)));
      return 0;
    }
    case WM_ACTIVATE:
      // Takes the focus when the window becomes active, unless it is minimized (high word of
      // lParam) or the focus is already on it or on one of its controls.
      if (LOWORD(static_cast<DWORD>(wparam)) != WA_INACTIVE && HIWORD(static_cast<DWORD>(lparam)) == 0 &&
          U().focus != hwnd && !IsChild(hwnd, U().focus))
        SetFocus(hwnd);
      return 0;
    case WM_NCACTIVATE: return 1;
    case WM_NCPAINT: DrawFrame(hwnd); return 0;
    case WM_CTLCOLOR: return DefaultControlColour(hwnd, static_cast<HDC>(wparam), HIWORD(static_cast<DWORD>(lparam)));
    case 0x0112: return DefSysCommand(hwnd, wparam);  // WM_SYSCOMMAND
    case WM_SYSKEYDOWN:
      // Remembers whether Alt was the last system key pressed. Alt followed by F4 sets it and
      // clears it again, so letting go of Alt after that does not open the menu.
      U().alt_alone = wparam == VK_MENU;
      if (wparam == VK_F10) OpenKeyboardMenu(hwnd, 0);
      return 0;
    case WM_SYSKEYUP:
      if (wparam == VK_MENU && U().alt_alone) OpenKeyboardMenu(hwnd, 0);  // Alt pressed alone
      U().alt_alone = false;
      return 0;
    case WM_SYSCHAR:
      U().alt_alone = false;
      OpenKeyboardMenu(hwnd, static_cast<char>(wparam));
      return 0;
    case WM_MOUSEACTIVATE: return MA_ACTIVATE;
  }
  return 0;
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (proc == nullptr) return 0;
  return proc(hwnd, message, wparam, lparam);
}

// Finds the next control for Tab, or the previous one for Shift+Tab, among the dialog's direct
// children that are tab stops, visible and enabled. With no such control the result is 0.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  Window* d = Find(dialog);
  if (d == nullptr) return 0;
  // A control's own child (a combo box's edit) stands for the control.
  for (const Window* c = Find(control); c != nullptr && c->parent != dialog && c->parent != 0; c = Find(c->parent))
    control = c->parent;
  std::vector<HWND> stops;
  for (HWND child : d->children) {
    const Window* c = Find(child);
    if ((c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED))
      stops.push_back(child);
  }
  if (stops.empty()) return 0;
  const auto& order = d->children;
  auto at = std::find(order.begin(), order.end(), control);
  // From outside the dialog's children, Tab starts at the first stop and Shift+Tab at the last.
  if (at == order.end()) return previous ? stops.back() : stops.front();
  const size_t n = order.size();
  size_t i = static_cast<size_t>(at - order.begin());
  // Goes round the list with a wrap: from place 0 of 4, one step back is (0 + 4 - 1) % 4 = 3. The
  // last step returns to the control itself, which is the answer when it is the one stop there is.
  for (size_t step = 1; step <= n; ++step) {
    const size_t j = previous ? (i + n - step) % n : (i + step) % n;
    if (std::find(stops.begin(), stops.end(), order[j]) != stops.end()) return order[j];
  }
  return control;
}

// ----------------------------------------------------------------- messages

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Calls the procedure directly and returns its answer, past the queue. Handles not known here go
  // to the desk, as they may belong to another process.
  Window* w = Find(hwnd);
  if (w == nullptr && hwnd == HWND_BROADCAST && !DeskOn()) {
    // Works on a copy, since a handler may create or destroy top-level windows. Without a desk
    // this process's windows are the only ones to reach.
    for (HWND top : std::vector<HWND>(U().top_level)) SendMessage(top, message, wparam, lparam);
    return 1;
  }
  if (w == nullptr && hwnd != 0) return DeskSendMessage(hwnd, message, wparam, lparam);
  if (w == nullptr || w->proc == nullptr) return 0;
  return w->proc(hwnd, message, wparam, lparam);
}

LRESULT SendDlgItemMessage(HWND dialog, int16_t id, UINT message, WPARAM wparam, LPARAM lparam) {
  return SendMessage(GetDlgItem(dialog, id), message, wparam, lparam);
}

// Puts the message in the queue of the process that owns the window and returns without waiting
// for it to be handled.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (hwnd == HWND_BROADCAST && !DeskOn()) {
    for (HWND top : std::vector<HWND>(U().top_level)) PostLocalMessage(top, message, wparam, lparam);
    return 1;
  }
  if (hwnd != 0 && !IsLocalWindow(hwnd) && DeskOn())
    return DeskPostMessage(hwnd, message, wparam, lparam);
  return PostLocalMessage(hwnd, message, wparam, lparam);
}

// Works from any thread, because it touches only the queue and the live set under the lock.
// Returns 0 for a window that has gone and for a full queue; a handle of 0 posts a message that
// belongs to no window.
BOOL PostLocalMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  User& u = U();
  std::lock_guard<std::mutex> lock(u.queue_mutex);
  if (hwnd != 0 && u.live.count(hwnd) == 0) return 0;
  if (u.queue.size() >= kQueueLimit) return 0;
  Queued q;
  q.msg.hwnd = hwnd;
  q.msg.message = message;
  q.msg.wParam = wparam;
  q.msg.lParam = lparam;
  q.msg.time = Ticks();
  q.serial = u.next_serial++;
  u.queue.push_back(q);
  u.queue_changed.notify_all();
  return 1;
}

// Sets the flag that PeekOnce turns into WM_QUIT once the queue has nothing more to give, so
// messages posted earlier are handled first.
void PostQuitMessage(int16_t exit_code) {
  User& u = U();
  std::lock_guard<std::mutex> lock(u.queue_mutex);
  u.quit = true;
  u.quit_code = exit_code;
  u.queue_changed.notify_all();
}

namespace {

// One look for a message; true when one was found (and, with PM_REMOVE,
// removed). Key messages pass the keyboard hooks first.
bool PeekOnce(MSG* out, HWND hwnd, UINT first, UINT last, bool remove) {
  // Looks in a fixed order: queued messages, then WM_QUIT, then WM_PAINT, then WM_TIMER. Painting
  // and timers are thus held back while input waits. The pump and the desk come first, as they may
  // add messages.
  User& u = U();
  DisplayPump(false);
  DeskServeSentMessages();  // messages other processes sent are served first
  for (;;) {
    Queued found;
    bool have = false;
    {
      std::lock_guard<std::mutex> lock(u.queue_mutex);
      for (Queued& q : u.queue) {
        // A key belongs to the window that has the focus when it is first looked at, not when it
        // was typed. Keys typed ahead follow a focus change made by a message before them.
        if (q.keyboard_input && !q.key_state_applied) q.msg.hwnd = u.focus;
        if (InFilter(q.msg, hwnd, first, last)) {
          // The copy is made before the flag is set, so the copy still tells whether this is the
          // first look.
          found = q;
          have = true;
          q.key_state_applied = true;
          break;
        }
      }
    }
    if (!have) break;
    // From here the lock is free: a hook may post messages itself, and locking the same mutex
    // twice would hang.
    bool discard = false;
    if (IsKeyMessage(found.msg.message)) {
      if (!found.key_state_applied) ApplyKeyState(found.msg);
      // A key that is only looked at stays in the queue whatever the hooks
      // answer; they see it again, with HC_ACTION, when it is taken.
      const LRESULT taken = CallHookChain(WH_KEYBOARD, remove ? HC_ACTION : HC_NOREMOVE,
                                          found.msg.wParam, found.msg.lParam);
      discard = remove && taken != 0;
    }
    if (remove) {
      std::lock_guard<std::mutex> lock(u.queue_mutex);
      // The entry is searched for by its serial, since the hook may have changed the queue. If a
      // nested call has removed it already, nothing is erased.
      for (auto it = u.queue.begin(); it != u.queue.end(); ++it) {
        if (it->serial == found.serial) {
          u.queue.erase(it);
          break;
        }
      }
    }
    // A key that a hook has taken is gone, and the search begins again with the next message.
    if (discard) continue;
    // A press in an inactive top-level window activates it as the press is
    // taken from the queue, before the press itself is handled.
    if (remove && found.click_input) ActivateOnClick(found.msg);
    *out = found.msg;
    return true;
  }
  {
    std::lock_guard<std::mutex> lock(u.queue_mutex);
    // Given only to a caller without a limit on message numbers, and taken once: removing it
    // clears the flag.
    if (u.quit && (first == 0 && last == 0)) {
      *out = MSG{};
      out->message = WM_QUIT;
      out->wParam = static_cast<WPARAM>(u.quit_code);
      out->time = Ticks();
      if (remove) u.quit = false;
      return true;
    }
  }
  // There is no queued WM_PAINT; it is made from the window's needs_paint for as long as that is
  // set. Taking the message does not clear it, painting does. Of several windows, the one with the
  // lowest handle comes first.
  if (first == 0 && last == 0 ? true : (WM_PAINT >= first && WM_PAINT <= last)) {
    for (auto& [handle, w] : u.windows) {
      if (!w->needs_paint || !AllAncestorsVisible(w.get())) continue;
      if (hwnd != 0 && handle != hwnd && !IsChild(hwnd, handle)) continue;
      *out = MSG{};
      out->hwnd = handle;
      out->message = WM_PAINT;
      out->time = Ticks();
      return true;
    }
  }
  if (first == 0 && last == 0 ? true : (WM_TIMER >= first && WM_TIMER <= last)) {
    const auto now = std::chrono::steady_clock::now();
    for (Timer& t : u.timers) {
      if (t.due > now) continue;
      if (hwnd != 0 && t.hwnd != hwnd && !IsChild(hwnd, t.hwnd)) continue;
      *out = MSG{};
      out->hwnd = t.hwnd;
      out->message = WM_TIMER;
      out->wParam = static_cast<WPARAM>(t.id);
      out->lParam = reinterpret_cast<LPARAM>(t.proc);
      out->time = Ticks();
      // The next time counts from now, not from when the timer was due, so missed ticks don't pile
      // up. A timer of 100 ms first looked at after 350 ms gives one message, and the next comes
      // 100 ms later.
      if (remove) t.due = now + std::chrono::milliseconds(t.elapse);
      return true;
    }
  }
  return false;
}

// The shared end of PeekMessage and GetMessage. WH_GETMESSAGE hooks run when a message is removed
// and get the caller's own MSG, which they may change before the program sees it.
void Retrieved(MSG* msg, bool remove) {
  U().message_time = msg->time;
  if (remove) {
    CallHookChain(WH_GETMESSAGE, HC_ACTION, 0, reinterpret_cast<LPARAM>(msg));
    DeskCopyToMessageHooks(*msg);  // system-wide hooks of other processes see a copy
  }
}

// Tells the desk whether this process has a system-wide message hook.
void MessageHooksChanged() {
  bool everywhere = false;
  for (const Hook& h : U().hooks[WH_GETMESSAGE]) everywhere = everywhere || h.everywhere;
  DeskSetMessageHook(everywhere);
}

}  // namespace

// Returns 0 at once when there is nothing, without waiting. Without PM_REMOVE the message stays
// and will be found again.
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove) {
  if (msg == nullptr) return 0;
  if (!PeekOnce(msg, hwnd, first, last, (remove & PM_REMOVE) != 0)) return 0;
  Retrieved(msg, (remove & PM_REMOVE) != 0);
  return 1;
}

// The longest a program on a screen waits without looking at the screen.
constexpr std::chrono::milliseconds kScreenWaitLimit{250};

// Sleeps until there may be something for PeekOnce. It can return with nothing to take, so callers
// look again in a loop, as GetMessage does.
void WaitMessage() {
  User& u = U();
  // Must run before the lock is taken, since the input it brings in is queued under the same lock.
  DisplayPump(true);
  std::unique_lock<std::mutex> lock(u.queue_mutex);
  // A wake-up that came before the wait is used up here, so that it isn't slept through.
  if (u.woken) {
    u.woken = false;
    return;
  }
  if (!u.queue.empty() || u.quit || DeskSentMessagesWaiting()) return;
  // A window to paint is not an entry in the queue and would not end the wait, so it is looked for
  // beforehand.
  for (auto& [handle, w] : u.windows) {
    if (w->needs_paint && AllAncestorsVisible(w.get())) return;
  }
  const auto woken = [&] { return !u.queue.empty() || u.quit || u.woken || DeskSentMessagesWaiting(); };
  // On a screen the wait is bounded: a connection that breaks may say so
  // only when it is read, and the next pump reads it.
  const bool on_screen = DisplayOnScreen();
  if (u.timers.empty() && !on_screen) {
    // With neither timers nor a screen there is no time to wake at; only a signal ends this wait.
    u.queue_changed.wait(lock, woken);
    u.woken = false;
    return;
  }
  // Takes the nearest time: on a screen with a timer due in 100 ms the wait is at most 100 ms,
  // without timers at most 250.
  auto next = std::chrono::steady_clock::now() + kScreenWaitLimit;
  if (!on_screen) next = u.timers.front().due;
  for (const Timer& t : u.timers) next = std::min(next, t.due);
  u.queue_changed.wait_until(lock, next, woken);
  u.woken = false;
}

void WakeMessageWait() {
  User& u = U();
  std::lock_guard<std::mutex> lock(u.queue_mutex);
  u.woken = true;
  u.queue_changed.notify_all();
}

// Returns 0 for WM_QUIT, which ends the usual message loop, and also for a null msg.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last) {
  if (msg == nullptr) return 0;
  while (!PeekOnce(msg, hwnd, first, last, true)) WaitMessage();
  Retrieved(msg, true);
  return msg->message != WM_QUIT;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (msg == nullptr) return 0;
  // A timer with a procedure carries its address in lParam. The procedure is called directly, and
  // the window gets no WM_TIMER.
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  if (msg->message == WM_PAINT) {
    Window* w = Find(msg->hwnd);
    if (w == nullptr) return 0;
    const LRESULT r = SendMessage(msg->hwnd, WM_PAINT, 0, 0);
    // A window procedure that does not paint must not make the queue spin.
    if ((w = Find(msg->hwnd)) != nullptr) Painted(w);
    return r;
  }
  return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Makes the character for a key press and queues it; other messages return 0 and leave the queue
// alone. It reads the key table as it stands after the press was taken, so it belongs between
// GetMessage and the next one.
BOOL TranslateMessage(const MSG* msg) {
  if (msg == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return 0;
  const WORD vk = msg->wParam;
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  // Caps Lock counts by its toggle bit, not by being held down.
  const bool caps = (GetKeyState(0x14) & 1) != 0;
  int ch = -1;
  if (vk >= 'A' && vk <= 'Z') {
    if (ctrl) {
      // Ctrl with a letter gives the control characters, A as 1 to Z as 26. Ctrl with a digit or a
      // punctuation key gives no character.
      ch = vk - 'A' + 1;
    } else {
      // Shift and Caps Lock cancel each other out: either one alone gives the capital, both
      // together the small letter, 32 above the key's code.
      ch = (shift != caps) ? vk : vk + ('a' - 'A');
    }
  } else if (vk >= '0' && vk <= '9' && !ctrl) {
    static const char kShifted[] = ")!@#$%^&*(";
    // The string is in the order of the digits, so Shift with 5 picks the character at place 5,
    // '%'.
    ch = shift ? kShifted[vk - '0'] : vk;
  } else if (vk == VK_SPACE || vk == VK_RETURN || vk == VK_TAB || vk == VK_BACK ||
             vk == VK_ESCAPE) {
    ch = vk;
  } else if (vk >= 0x60 && vk <= 0x69 && !ctrl) {  // the keypad's digits
    ch = '0' + (vk - 0x60);
  } else if (!ctrl) {
    // The punctuation keys of a US keyboard (VK_OEM_1 ... VK_OEM_7, and the
    // keypad's operators), without and with Shift.
    static const struct {
      WORD vk;
      char plain, shifted;
    } kPunctuation[] = {{0xBA, ';', ':'}, {0xBB, '=', '+'}, {0xBC, ',', '<'}, {0xBD, '-', '_'},
                        {0xBE, '.', '>'}, {0xBF, '/', '?'}, {0xC0, '`', '~'}, {0xDB, '[', '{'},
                        {0xDC, '\\', '|'}, {0xDD, ']', '}'}, {0xDE, '\'', '"'}, {0x6A, '*', '*'},
                        {0x6B, '+', '+'}, {0x6D, '-', '-'}, {0x6E, '.', '.'}, {0x6F, '/', '/'}};
    for (const auto& p : kPunctuation) {
      if (p.vk == vk) ch = shift ? p.shifted : p.plain;
    }
  }
  if (ch < 0) return 0;
  // The character comes next, before any key typed after this one.
  User& u = U();
  std::lock_guard<std::mutex> lock(u.queue_mutex);
  Queued q;
  // The window, time and lParam come from the key press, so the character goes to the window that
  // got the key even if the focus moves before it is taken.
  q.msg = *msg;
  q.msg.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  q.msg.wParam = static_cast<WPARAM>(ch);
  q.serial = u.next_serial++;
  u.queue.push_front(q);
  u.queue_changed.notify_all();
  return 1;
}

DWORD GetMessageTime() { return U().message_time; }

// The same name gives the same number within a run, without regard to case, from 0xC000 to 0xFFFF.
// With a desk the numbers come from there, so that processes agree on them.
UINT RegisterWindowMessage(const char* name) {
  if (name == nullptr || *name == '\0') return 0;
  if (DeskOn()) return DeskRegisterName(name);
  auto& names = U().registered_messages;
  for (size_t i = 0; i < names.size(); ++i) {
    if (strcasecmp(names[i].c_str(), name) == 0) return static_cast<UINT>(0xC000 + i);
  }
  if (names.size() >= 0x4000) return 0;
  names.push_back(name);
  return static_cast<UINT>(0xC000 + names.size() - 1);
}

// Setting a timer that exists replaces its time and procedure and starts it afresh. A window's
// timer returns 1 and one without a window its new id; 0 means failure.
UINT SetTimer(HWND hwnd, UINT id, UINT elapse_ms, TIMERPROC proc) {
  User& u = U();
  if (hwnd != 0 && Find(hwnd) == nullptr) return 0;
  if (hwnd == 0) {  // a timer of the task gets an id of its own
    id = 1;
    // Goes through the list again after each clash, since the raised id may belong to a timer
    // already passed. With 1 and 2 in use it settles on 3.
    for (bool taken = true; taken;) {
      taken = false;
      for (const Timer& t : u.timers) {
        if (t.hwnd == 0 && t.id == id) {
          ++id;
          taken = true;
        }
      }
    }
  }
  const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(elapse_ms);
  for (Timer& t : u.timers) {
    if (t.hwnd == hwnd && t.id == id) {
      t.elapse = elapse_ms;
      t.proc = proc;
      t.due = due;
      return hwnd == 0 ? id : 1;
    }
  }
  if (u.timers.size() >= 32) return 0;  // Windows 3.1 had 32 timers for the whole system
  u.timers.push_back(Timer{hwnd, id, elapse_ms, proc, due});
  return hwnd == 0 ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT id) {
  auto& timers = U().timers;
  for (auto it = timers.begin(); it != timers.end(); ++it) {
    if (it->hwnd == hwnd && it->id == id) {
      timers.erase(it);
      return 1;
    }
  }
  return 0;
}

// ----------------------------------------------------------------- keyboard

int16_t GetKeyState(int16_t vk) {
  // The result is negative while the key is down, which is what callers test, and its lowest bit
  // is the toggle: a stored 0x81 comes out as 0xFF81.
  const uint8_t s = U().keys[vk & 0xFF];
  return static_cast<int16_t>(((s & 0x80) ? 0xFF80 : 0) | (s & 0x01));
}

void GetKeyboardState(uint8_t state[256]) { std::memcpy(state, U().keys, 256); }
void SetKeyboardState(const uint8_t state[256]) { std::memcpy(U().keys, state, 256); }

// Queues a key without a window; PeekOnce fills in the focus later. The low word of lParam is a
// repeat count of 1 and bits 16 to 23 hold the scan code: scan 0x1E gives 0x001E0001 for the press
// and 0xC01E0001 for the release.
void PostKeyInput(WORD vk, uint8_t scan, bool down) {
  DWORD l = 1u | (static_cast<DWORD>(scan) << 16);
  if (!down) l |= 0xC0000000u;
  User& u = U();
  std::lock_guard<std::mutex> lock(u.queue_mutex);
  if (u.queue.size() >= kQueueLimit) return;
  // Keys typed while Alt is down, Alt itself and F10 are system keys
  // (WM_SYSKEYDOWN, WM_SYSKEYUP), with bit 29 set while Alt is down.
  if (vk == VK_MENU) u.input_alt = down;
  const bool system = u.input_alt || vk == VK_MENU || vk == VK_F10;
  // On the release of Alt input_alt is already false, so that case is named to keep bit 29 set.
  if (u.input_alt || (vk == VK_MENU && !down)) l |= 1u << 29;
  Queued q;
  q.msg.message = system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
  q.msg.wParam = vk;
  q.msg.lParam = static_cast<LPARAM>(l);
  q.msg.time = Ticks();
  q.serial = u.next_serial++;
  q.keyboard_input = true;
  u.queue.push_back(q);
  u.queue_changed.notify_all();
}

// Takes a mouse event at client coordinates of the window under the pointer. A press or move on
// the frame becomes a non-client message; otherwise the capture, if there is one, decides who gets
// it, and a second quick press may become a double click.
void PostMouseInput(HWND hwnd, UINT message, int16_t x, int16_t y) {
  if (IsWindow(hwnd)) {
    POINT screen{x, y};
    ClientToScreen(hwnd, &screen);
    SetCursorPos(screen.x, screen.y);
  }
  // Outside the client area the frame answers, through WM_NCHITTEST, with
  // the non-client messages (WM_NCLBUTTONDOWN ...) at screen coordinates.
  if (Window* w = Find(hwnd); w != nullptr && U().capture == 0 && message >= WM_MOUSEMOVE &&
                              message <= WM_RBUTTONUP) {
    const RECT area = ClientArea(*w);
    // Negative coordinates are normal here: the frame and caption lie above and to the left of the
    // client area's corner.
    const bool outside = x < 0 || y < 0 || x >= area.right - area.left || y >= area.bottom - area.top;
    // The window under the mouse sets its cursor.
    if (!outside) SendMessage(hwnd, WM_SETCURSOR, hwnd, MAKELPARAM(static_cast<WORD>(HTCLIENT), static_cast<WORD>(message)));
    if (outside) {
      POINT p{x, y};
      ClientToScreen(hwnd, &p);
      const LPARAM at = MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
      const LRESULT hit = SendMessage(hwnd, WM_NCHITTEST, 0, at);
      SendMessage(hwnd, WM_SETCURSOR, hwnd, MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(message)));
      if (hit != HTCLIENT && hit != HTTRANSPARENT && hit != HTNOWHERE) {
        // The non-client messages stand in the same order as the client ones, so the distance from
        // WM_MOUSEMOVE carries over: WM_LBUTTONDOWN, one after it, becomes WM_NCLBUTTONDOWN, one
        // after WM_NCMOUSEMOVE.
        PostMessage(hwnd, message - WM_MOUSEMOVE + WM_NCMOUSEMOVE, static_cast<WPARAM>(hit), at);
        return;
      }
    }
  }
  // The window with the capture gets the event in its own client coordinates, which may be
  // negative or beyond its size when the pointer is outside it.
  const HWND capture = U().capture;
  if (capture != 0 && capture != hwnd) {
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    ScreenToClient(capture, &p);
    hwnd = capture;
    x = p.x;
    y = p.y;
  }
  const bool press = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN;
  if (press) {
    // The second of two close, quick clicks on a CS_DBLCLKS window is a
    // double click; the click after a double click starts again.
    User::Click& last = U().last_click;
    const DWORD now = Ticks();
    // The second press must hit the same window with the same button, in time and within 4 / 2 = 2
    // pixels each way. The difference of the times is unsigned and so survives the wrap of Ticks.
    const bool twice = (GetClassWord(hwnd, GCW_STYLE) & CS_DBLCLKS) && last.hwnd == hwnd &&
                       last.message == message && now - last.time <= GetDoubleClickTime() &&
                       std::abs(x - last.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                       std::abs(y - last.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    if (twice) {
      message = message == WM_LBUTTONDOWN ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK;
      // Emptied, so that a third quick press is a first click again and not a second double click.
      last = User::Click{};
    } else {
      last = User::Click{hwnd, message, now, x, y};
    }
  }
  WPARAM keys = 0;
  if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK || message == WM_MOUSEMOVE)
    keys |= 0x0001;  // MK_LBUTTON
  if (message == WM_RBUTTONDOWN || message == WM_RBUTTONDBLCLK) keys |= 0x0002;  // MK_RBUTTON
  const LPARAM at = MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
  User& u = U();
  // A press for a window of this process is queued here and not through PostMessage, because it
  // needs the click_input mark that makes PeekOnce activate the window as the press is taken.
  if (press && IsLocalWindow(hwnd)) {
    std::lock_guard<std::mutex> lock(u.queue_mutex);
    if (u.queue.size() >= kQueueLimit) return;
    Queued q;
    q.msg.hwnd = hwnd;
    q.msg.message = message;
    q.msg.wParam = keys;
    q.msg.lParam = at;
    q.msg.time = Ticks();
    q.serial = u.next_serial++;
    q.click_input = true;
    u.queue.push_back(q);
    u.queue_changed.notify_all();
    return;
  }
  PostMessage(hwnd, message, keys, at);
}

// ----------------------------------------------------------------- hooks

HHOOK SetWindowsHookEx(int16_t id, HOOKPROC proc, HINSTANCE, HTASK task) {
  if (proc == nullptr || (id != WH_KEYBOARD && id != WH_GETMESSAGE)) return 0;
  User& u = U();
  const HHOOK handle = u.next_hook++;
  auto& chain = u.hooks[id];
  chain.insert(chain.begin(), Hook{handle, proc, id == WH_GETMESSAGE && task == 0});
  if (id == WH_GETMESSAGE) MessageHooksChanged();
  return handle;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  for (auto& [id, chain] : U().hooks) {
    for (auto it = chain.begin(); it != chain.end(); ++it) {
      if (it->handle == hook) {
        chain.erase(it);
        if (id == WH_GETMESSAGE) MessageHooksChanged();
        return 1;
      }
    }
  }
  return 0;
}

// Looks the caller up by its handle and runs the next older hook. The oldest hook gets 0, and so
// does one that has been removed in the meantime.
LRESULT CallNextHookEx(HHOOK hook, int16_t code, WPARAM wparam, LPARAM lparam) {
  for (auto& [id, chain] : U().hooks) {
    for (size_t i = 0; i < chain.size(); ++i) {
      if (chain[i].handle != hook) continue;
      if (i + 1 >= chain.size()) return 0;
      return chain[i + 1].proc(code, wparam, lparam);
    }
  }
  return 0;
}

// The older way of hooking, which has no handle: the previous first procedure is returned, and the
// program passes it on to DefHookProc itself.
HOOKPROC SetWindowsHook(int16_t id, HOOKPROC proc) {
  if (proc == nullptr || (id != WH_KEYBOARD && id != WH_GETMESSAGE)) return nullptr;
  auto& chain = U().hooks[id];
  HOOKPROC previous = chain.empty() ? nullptr : chain.front().proc;
  chain.insert(chain.begin(), Hook{U().next_hook++, proc, id == WH_GETMESSAGE});
  if (id == WH_GETMESSAGE) MessageHooksChanged();
  return previous;
}

BOOL UnhookWindowsHook(int16_t id, HOOKPROC proc) {
  auto& chain = U().hooks[id];
  for (auto it = chain.begin(); it != chain.end(); ++it) {
    if (it->proc == proc) {
      chain.erase(it);
      if (id == WH_GETMESSAGE) MessageHooksChanged();
      return 1;
    }
  }
  return 0;
}

LRESULT DefHookProc(int16_t code, WPARAM wparam, LPARAM lparam, HOOKPROC* next) {
  if (next == nullptr || *next == nullptr) return 0;
  return (*next)(code, wparam, lparam);
}

// ----------------------------------------------------------------- resources

namespace {

// Gives a cursor, icon or bitmap a handle without reading its data. The name is a number below
// 0x10000 or a pointer to a string. Loading the same resource again returns the same handle, so
// there is one entry for each and nothing to free.
uint16_t LoadResource(HINSTANCE instance, UINT type, const char* name) {
  auto id = static_cast<UINT>(reinterpret_cast<uintptr_t>(name));
  const Resource* named = nullptr;
  if (reinterpret_cast<uintptr_t>(name) >= 0x10000) {
    // A resource by its name ("#50" or one of the script's names); one with
    // a name only is told apart by its entry in the module's table.
    named = instance == 0 ? nullptr : FindNamedResource(instance, type, name);
    if (named == nullptr) return 0;
    id = named->id;
  }
  // An id of 0 marks a resource that has a name only; the address of its table entry then tells it
  // apart from others of the same kind.
  auto& loaded = U().loaded;
  for (size_t i = 0; i < loaded.size(); ++i) {
    if (loaded[i].instance == instance && loaded[i].type == type && loaded[i].id == id &&
        loaded[i].named == (id == 0 ? named : nullptr))
      return static_cast<uint16_t>(0x6000 + i);
  }
  if (instance == 0) {
    // Without an instance the system's own cursors and icons are meant, and only ids from 32512 to
    // 32650 are taken.
    if (type == RT_BITMAP || id < 32512 || id > 32650) return 0;
  } else if (reinterpret_cast<uintptr_t>(name) < 0x10000 && FindModuleResource(instance, type, id) == nullptr) {
    return 0;
  }
  // Keeps the handles between 0x6000 and 0x6FFF.
  if (loaded.size() >= 0x1000) return 0;
  loaded.push_back(User::Loaded{instance, type, id, id == 0 ? named : nullptr});
  return static_cast<uint16_t>(0x6000 + loaded.size() - 1);
}

}  // namespace

// Turns a handle from LoadResource back into what was loaded. For a number outside the handles
// given out it returns false and leaves the outputs alone.
bool LoadedResource(uint16_t handle, HINSTANCE* instance, UINT* id, const void** named) {
  const auto& loaded = U().loaded;
  if (handle < 0x6000 || handle - 0x6000 >= static_cast<int>(loaded.size())) return false;
  const User::Loaded& l = loaded[handle - 0x6000];
  *instance = l.instance;
  *id = l.id;
  *named = l.named;
  return true;
}

HCURSOR LoadCursor(HINSTANCE instance, const char* name) {
  return LoadResource(instance, RT_CURSOR, name);
}
HICON LoadIcon(HINSTANCE instance, const char* name) {
  return LoadResource(instance, RT_ICON, name);
}

uint16_t GetStockObject(int16_t object) {
  // Handles are 0x7F80 plus the number, so 4 gives 0x7F84; 9 and anything outside 0 to 16 give 0.
  if (object < 0 || object > 16 || object == 9) return 0;
  return static_cast<uint16_t>(0x7F80 + object);
}

// ----------------------------------------------------------------- sound

void MessageBeep(int16_t type) {
  ++U().beeps;
  WriteLog("MessageBeep " + std::to_string(type));
}

size_t MessageBeepCount() { return U().beeps; }

int16_t MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  static const std::vector<std::vector<int16_t>> kButtons = {
      {1}, {1, 2}, {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, 2}, {IDYES, IDNO}, {IDRETRY, 2}};
  // The low four bits of type choose the set of buttons and bits 8 to 11 the default among them.
  // Type 0x0103 picks set 3 and its second button, IDNO. An unknown set gets the single button,
  // and a default past the end the first one.
  const size_t kind = type & 0x0F;
  const std::vector<int16_t>& buttons = kind < kButtons.size() ? kButtons[kind] : kButtons[0];
  const size_t chosen = (type >> 8) & 0x0F;
  int16_t answer = chosen < buttons.size() ? buttons[chosen] : buttons[0];
  // On a screen a person answers.
  if (ActiveDisplay() != nullptr) {
    const int16_t taken = ScreenMessageBox(owner, text == nullptr ? "" : text, caption == nullptr ? "Error" : caption,
                                           buttons, answer, type);
    if (taken > 0) answer = taken;
  }
  WriteLog(std::string("MessageBox ") + (caption == nullptr ? "Error" : caption) + ": " +
           (text == nullptr ? "" : text) + " -> " + std::to_string(answer));
  return answer;
}

// Fixed measures, not read from the screen's look. The frame, hit test and scroll bar code of this
// file uses the same numbers, so a change here moves them together; an index not listed gives 0.
int16_t GetSystemMetrics(int16_t index) {
  switch (index) {
    case SM_CXSCREEN: return kScreenWidth;
    case SM_CYSCREEN: return kScreenHeight;
    case SM_CXVSCROLL: case SM_CYHSCROLL: return 17;
    case SM_CYCAPTION: return 20;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 4;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 18;
    case SM_CXFRAME: case SM_CYFRAME: return 4;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    case SM_CYVSCROLL: case SM_CXHSCROLL: return 17;
  }
  return 0;
}

size_t WindowCount() { return U().windows.size(); }

// Asks the live set and not the map of windows, so it may be called from other threads. It takes
// queue_mutex itself and must not be called with it held.
bool IsLocalWindow(HWND hwnd) {
  User& u = U();
  std::lock_guard<std::mutex> lock(u.queue_mutex);
  return hwnd != 0 && u.live.count(hwnd) > 0;
}

std::vector<HWND> LocalTopWindows() { return U().top_level; }

std::string LocalWindowTitle(HWND hwnd) {
  Window* w = Find(hwnd);
  return w == nullptr ? std::string() : w->text;
}

// The message comes by value: a hook may change it without affecting the process that took the
// original.
void RunMessageHooksOnCopy(MSG msg) {
  CallHookChain(WH_GETMESSAGE, HC_ACTION, 0, reinterpret_cast<LPARAM>(&msg));
}

// Taking the lock for a moment, with nothing done under it, makes sure that a waiting thread is
// either before its check or already asleep. Without that, the signal could fall between the two
// and be lost.
void WakeQueue() {
  User& u = U();
  { std::lock_guard<std::mutex> lock(u.queue_mutex); }
  u.queue_changed.notify_all();
}

// ----------------------------------------------------------------- activation

namespace {

// The window itself when it is not a WS_CHILD, else the nearest one above it that is not; 0 for an
// unknown handle.
HWND TopLevelOf(HWND hwnd) {
  Window* w = Find(hwnd);
  while (w != nullptr && (w->style & WS_CHILD)) w = Find(w->parent);
  return w == nullptr ? 0 : w->handle;
}

}  // namespace

// Runs as PeekOnce removes a press. The clicked window is asked first and can prevent activation
// with MA_NOACTIVATE. A disabled top-level window is not activated.
void ActivateOnClick(const MSG& msg) {
  const HWND hwnd = msg.hwnd;
  const HWND top = TopLevelOf(hwnd);
  if (top != 0 && top != U().active && IsWindowEnabled(top) &&
      SendMessage(hwnd, WM_MOUSEACTIVATE, top, MAKELPARAM(HTCLIENT, msg.message)) != MA_NOACTIVATE && IsWindow(top))
    Activate(top, WA_CLICKACTIVE);
  MdiActivateOnClick(hwnd);
}

namespace {

// The topmost visible and enabled top-level window other than the one leaving, or 0 when there is
// none.
HWND NextToActivate(HWND leaving) {
  for (HWND h : U().top_level) {
    const Window* w = Find(h);
    if (h != leaving && w != nullptr && !w->destroying && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED))
      return h;
  }
  return 0;
}

// Tells the top-level windows that the program as a whole became active or inactive. Activate
// calls it only when going from no active window to one or back.
void ActivateApp(bool on) {
  for (HWND h : std::vector<HWND>(U().top_level)) {
    if (IsWindow(h)) SendMessage(h, WM_ACTIVATEAPP, on ? 1 : 0, 0);
  }
}

// The old window is told before the new one, WM_NCACTIVATE before WM_ACTIVATE for each. The focus
// is not set here; DefWindowProc sets it in answer to WM_ACTIVATE.
void Activate(HWND hwnd, WORD how) {
  User& u = U();
  const HWND old = u.active;
  if (old == hwnd) return;
  // Changed before any message goes out, so handlers see the new state and a nested call for the
  // same window returns at once.
  u.active = hwnd;
  if (old != 0 && IsWindow(old)) {
    SendMessage(old, WM_NCACTIVATE, 0, 0);
    if (IsWindow(old)) SendMessage(old, WM_ACTIVATE, WA_INACTIVE, MAKELPARAM(hwnd, 0));
  }
  if (hwnd == 0) {
    if (old != 0) ActivateApp(false);
    return;
  }
  if (old == 0) ActivateApp(true);
  // A handler of the messages above may have activated another window or destroyed this one, and
  // then the rest would tell the wrong window.
  if (u.active != hwnd || !IsWindow(hwnd)) return;
  // The active window is in front of the other processes' windows too.
  if (IsWindowVisible(hwnd)) DeskTopPlaced(hwnd, true, true);
  SendMessage(hwnd, WM_NCACTIVATE, 1, 0);
  if (u.active == hwnd && IsWindow(hwnd)) {
    const bool minimized = (GetWindowLong(hwnd, GWL_STYLE) & WS_MINIMIZE) != 0;
    SendMessage(hwnd, WM_ACTIVATE, how, MAKELPARAM(old, minimized ? 1 : 0));
  }
}

}  // namespace

// A child stands for its top-level window. Returns the window that was active before, and 0 when
// the handle is unknown.
HWND SetActiveWindow(HWND hwnd) {
  const HWND old = U().active;
  const HWND top = TopLevelOf(hwnd);
  if (top == 0) return 0;
  Activate(top, WA_ACTIVE);
  return old;
}

HWND GetActiveWindow() { return IsWindow(U().active) ? U().active : 0; }

// 0 sets 500. It can't be stored as it is, because 0 means that the time has not been read yet.
void SetDoubleClickTime(UINT milliseconds) { U().double_click_time = milliseconds == 0 ? 500 : milliseconds; }

UINT GetDoubleClickTime() {
  User& u = U();
  // Read from the profile at the first use and kept from then on, so a later change there has no
  // effect in a running program. A setting of 0 counts as 452.
  if (u.double_click_time == 0) {
    const UINT speed = GetProfileInt("windows", "DoubleClickSpeed", 452);
    u.double_click_time = speed == 0 ? 452 : speed;
  }
  return u.double_click_time;
}

int16_t FrameWidth(LONG style) { return FrameWidthOf(style); }

// Works out the window rectangle for a client area by measuring what FrameInside takes from a
// large square. For a thin border with a caption the inside is {1,20,9999,9999}, so {0,0,100,50}
// becomes {-1,-20,101,51}; a menu takes the top to -38.
void AdjustWindowRect(RECT* rect, LONG style, BOOL menu) {
  if (rect == nullptr) return;
  constexpr int16_t kBig = 10000;
  const RECT inside = FrameInside(0, style, RECT{0, 0, kBig, kBig});
  int16_t menu_bar = menu && !(style & WS_CHILD) ? GetSystemMetrics(SM_CYMENU) : 0;
  rect->left = static_cast<int16_t>(rect->left - inside.left);
  rect->top = static_cast<int16_t>(rect->top - inside.top - menu_bar);
  rect->right = static_cast<int16_t>(rect->right + (kBig - inside.right));
  rect->bottom = static_cast<int16_t>(rect->bottom + (kBig - inside.bottom));
}

// ----------------------------------------------------------------- window scroll bars

ScrollState* WindowScrollBar(HWND hwnd, int16_t bar) {
  Window* w = Find(hwnd);
  if (w == nullptr || (bar != SB_HORZ && bar != SB_VERT)) return nullptr;
  return &w->scroll[bar];
}

void ShowWindowScrollBar(HWND hwnd, int16_t bar, bool show) {
  Window* w = Find(hwnd);
  if (w == nullptr || (bar != SB_HORZ && bar != SB_VERT)) return;
  const LONG style = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
  if (((w->style & style) != 0) == show) return;
  w->style = show ? (w->style | style) : (w->style & ~style);
  // The style bit changes first, since the frame is measured from it when SWP_FRAMECHANGED makes
  // SetWindowPos work out the client area again.
  SetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// Nothing moves and nothing is activated; the window is just asked for its client area again, for
// example after a change of style or menu.
void RecalcFrame(HWND hwnd) {
  SetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// ----------------------------------------------------------------- libraries

bool UnregisterLibraryClasses(void* library) {
  // A class belongs to the library its procedure lives in.
  auto inside = [library](WNDPROC proc) {
    Dl_info info;
    if (proc == nullptr || ::dladdr(reinterpret_cast<void*>(proc), &info) == 0 || info.dli_fname == nullptr)
      return false;
    // With RTLD_NOLOAD this gives the handle of a library that is already loaded and loads
    // nothing. The same library gives the same handle, so comparing handles is enough; the extra
    // reference it takes is given back at once.
    void* handle = ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    ::dlclose(handle);
    return handle == library;
  };
  User& u = U();
  // All classes are checked before one is removed, so a refusal leaves the list as it was. A class
  // left behind would point to a procedure in a library that is no longer there.
  for (const auto& c : u.classes) {
    if (c->windows > 0 && inside(c->wc.lpfnWndProc)) return false;
  }
  u.classes.erase(std::remove_if(u.classes.begin(), u.classes.end(),
                                 [&](const std::unique_ptr<Class>& c) { return inside(c->wc.lpfnWndProc); }),
                  u.classes.end());
  return true;
}

}  // namespace win16
