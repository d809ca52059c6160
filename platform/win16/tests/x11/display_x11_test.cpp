// The X11 display on an Xvfb of the test's own: keys typed with xdotool
// become key messages with the PC's virtual keys and scan codes, mouse
// buttons and moves reach the window under the pointer with their key bits,
// and a missing server leaves the program on the null display.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/win16/display.h"
#include "platform/win16/tests/xvfb_fixture.h"

namespace {

using namespace win16;

constexpr HINSTANCE kApp = 0x0300;

struct Heard {
  HWND hwnd;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};
std::vector<Heard> g_heard;

LRESULT Recorder(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if ((message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
      (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST))
    g_heard.push_back(Heard{hwnd, message, wparam, lparam});
  return DefWindowProc(hwnd, message, wparam, lparam);
}

LRESULT SeeThrough(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCHITTEST) return HTTRANSPARENT;
  return Recorder(hwnd, message, wparam, lparam);
}

// Takes the mouse on a press and lets it go on the release, as a tracker,
// a splitter bar or a drag does.
LRESULT Grabber(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_LBUTTONDOWN) SetCapture(hwnd);
  if (message == WM_LBUTTONUP && GetCapture() == hwnd) ReleaseCapture();
  return Recorder(hwnd, message, wparam, lparam);
}

void Pump() {
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

// Everything xdotool sent is in once a round trip to the server is answered.
void Settle() {
  DisplayFlush();
  Pump();
}

void Shell(const std::string& command) {
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class X11Input : public ::testing::Test {
 protected:
  void SetUp() override {
    XVFB_START_OR_SKIP(server_);
    const std::pair<const char*, WNDPROC> classes[] = {{"Recorder", Recorder},
                                                        {"SeeThrough", SeeThrough},
                                                        {"Grabber", Grabber}};
    for (const auto& [name, proc] : classes) {
      WNDCLASS wc;
      wc.lpfnWndProc = proc;
      wc.hInstance = kApp;
      wc.lpszClassName = name;
      ASSERT_NE(RegisterClass(&wc), 0);
    }
    top_ = CreateWindow("Recorder", "Input", WS_VISIBLE, 100, 50, 300, 200, 0, 0, kApp, nullptr);
    child_ = CreateWindow("Recorder", "", WS_CHILD | WS_VISIBLE, 40, 30, 100, 60, top_, 0, kApp,
                          nullptr);
    ASSERT_STREQ(DisplayName(), "x11");
    SetFocus(child_);
    Settle();
    g_heard.clear();
  }
  void TearDown() override {
    if (top_ != 0) DestroyWindow(top_);
  }
  xvfb::Server server_;
  HWND top_ = 0, child_ = 0;
};

TEST_F(X11Input, KeysArriveWithThePcsVirtualKeysAndScanCodes) {
  struct Key {
    const char* name;  // xdotool's
    WORD vk;
    uint8_t scan;
  };
  for (const Key& k : {Key{"a", 'A', 0x1E}, Key{"5", '5', 0x06}, Key{"Return", 0x0D, 0x1C},
                       Key{"Tab", 0x09, 0x0F}, Key{"space", 0x20, 0x39}, Key{"BackSpace", 0x08, 0x0E},
                       Key{"Escape", 0x1B, 0x01}, Key{"F1", 0x70, 0x3B}, Key{"Up", 0x26, 0x48},
                       Key{"Delete", 0x2E, 0x53}, Key{"Next", 0x22, 0x51}, Key{"comma", 0xBC, 0x33},
                       Key{"Shift_L", 0x10, 0x2A}, Key{"Control_L", 0x11, 0x1D}}) {
    g_heard.clear();
    Shell(std::string("xdotool key ") + k.name);
    Settle();
    std::vector<Heard> keys;
    for (const Heard& h : g_heard) {
      if (h.message == WM_KEYDOWN || h.message == WM_KEYUP) keys.push_back(h);
    }
    ASSERT_EQ(keys.size(), 2u) << k.name;
    for (const Heard& h : keys) {
      EXPECT_EQ(h.hwnd, child_) << k.name;  // the focus, wherever the screen's keyboard is
      EXPECT_EQ(h.wparam, k.vk) << k.name;
      EXPECT_EQ((h.lparam >> 16) & 0xFF, k.scan) << k.name;
    }
    EXPECT_EQ(keys[0].message, WM_KEYDOWN) << k.name;
    EXPECT_EQ(keys[1].message, WM_KEYUP) << k.name;
    EXPECT_EQ(static_cast<DWORD>(keys[1].lparam) & 0xC0000000u, 0xC0000000u) << k.name;
  }
  // Shift held: the character TranslateMessage makes is a capital.
  g_heard.clear();
  Shell("xdotool key shift+b");
  Settle();
  std::string chars;
  for (const Heard& h : g_heard) {
    if (h.message == WM_CHAR) chars += static_cast<char>(h.wparam);
  }
  EXPECT_EQ(chars, "B");
  // Punctuation, as typed into a fax number or a note.
  g_heard.clear();
  Shell("xdotool type --delay 5 '555-1002, (ext. 7); a/b'");
  Settle();
  chars.clear();
  for (const Heard& h : g_heard) {
    if (h.message == WM_CHAR) chars += static_cast<char>(h.wparam);
  }
  EXPECT_EQ(chars, "555-1002, (ext. 7); a/b");
}

TEST_F(X11Input, MouseGoesToTheWindowUnderThePointerWithItsButtons) {
  // A window the mouse passes through (HTTRANSPARENT) over part of the child.
  const HWND glass = CreateWindow("SeeThrough", "", WS_CHILD | WS_VISIBLE, 40, 30, 20, 20, top_, 0,
                                  kApp, nullptr);
  SetWindowPos(glass, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);  // on top
  Settle();
  g_heard.clear();
  // Screen (100 + 40 + 5, 50 + 30 + 7) is (5, 7) in the child, under the glass.
  Shell("xdotool mousemove --sync 145 87 mousedown 1 mousemove --sync 150 90 mouseup 1 "
        "mousemove --sync 120 60 click 3");
  Settle();
  std::vector<Heard> got;
  for (const Heard& h : g_heard) {
    if (h.message != WM_MOUSEMOVE || got.empty() || got.back().message != WM_MOUSEMOVE ||
        got.back().hwnd != h.hwnd || got.back().wparam != h.wparam)
      got.push_back(h);
  }
  struct Want {
    HWND hwnd;
    UINT message;
    WPARAM keys;
    int16_t x, y;
  };
  const std::vector<Want> want = {
      {child_, WM_MOUSEMOVE, 0, 5, 7},         {child_, WM_LBUTTONDOWN, 0x0001, 5, 7},
      {child_, WM_MOUSEMOVE, 0x0001, 10, 10},  {child_, WM_LBUTTONUP, 0, 10, 10},
      {top_, WM_MOUSEMOVE, 0, 20, 10},         {top_, WM_RBUTTONDOWN, 0x0002, 20, 10},
      {top_, WM_RBUTTONUP, 0, 20, 10}};
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].hwnd, want[i].hwnd) << i;
    EXPECT_EQ(got[i].message, want[i].message) << i;
    EXPECT_EQ(got[i].wparam, want[i].keys) << i;
    if (got[i].message != WM_MOUSEMOVE) {  // a move may be one of a run of moves
      EXPECT_EQ(static_cast<int16_t>(LOWORD(got[i].lparam)), want[i].x) << i;
      EXPECT_EQ(static_cast<int16_t>(HIWORD(got[i].lparam)), want[i].y) << i;
    }
  }
  for (const Heard& h : g_heard) EXPECT_NE(h.hwnd, glass);

  // Two quick presses: a double click for a class that asks for them
  // (CS_DBLCLKS), two presses for one that does not.
  WNDCLASS wc;
  wc.style = 0x0008;
  wc.lpfnWndProc = Recorder;
  wc.hInstance = kApp;
  wc.lpszClassName = "Doubles";
  ASSERT_NE(RegisterClass(&wc), 0);
  const HWND doubles = CreateWindow("Doubles", "", WS_CHILD | WS_VISIBLE, 200, 100, 50, 50, top_,
                                    0, kApp, nullptr);
  Settle();
  for (const auto& [where, second] : {std::pair{"320 170", WM_LBUTTONDBLCLK},
                                      std::pair{"180 100", WM_LBUTTONDOWN}}) {
    g_heard.clear();
    Shell(std::string("xdotool mousemove --sync ") + where + " click --repeat 2 --delay 80 1");
    Settle();
    std::vector<UINT> presses;
    for (const Heard& h : g_heard) {
      if (h.message == WM_LBUTTONDOWN || h.message == WM_LBUTTONDBLCLK) presses.push_back(h.message);
    }
    EXPECT_EQ(presses, (std::vector<UINT>{WM_LBUTTONDOWN, second})) << where;
  }
  DestroyWindow(doubles);
}

TEST_F(X11Input, AWindowThatCapturesOnThePressGetsTheDragThatFollowsInTheSameBurst) {
  const HWND grip = CreateWindow("Grabber", "", WS_CHILD | WS_VISIBLE, 200, 20, 30, 30, top_, 0,
                                 kApp, nullptr);
  Settle();
  g_heard.clear();
  // Pressed on the grip, dragged over the child and released there before
  // the program looks at its queue.
  POINT press{5, 5}, over{30, 20}, release{10, 10};
  ClientToScreen(grip, &press);
  ClientToScreen(child_, &over);
  ClientToScreen(child_, &release);
  auto at = [](POINT p) { return std::to_string(p.x) + " " + std::to_string(p.y); };
  Shell("xdotool mousemove --sync " + at(press) + " mousedown 1 mousemove " + at(over) +
        " mousemove " + at(release) + " mouseup 1");
  Settle();
  std::vector<Heard> after_press;
  bool pressed = false;
  for (const Heard& h : g_heard) {
    if (pressed) after_press.push_back(h);
    pressed = pressed || (h.hwnd == grip && h.message == WM_LBUTTONDOWN);
  }
  ASSERT_TRUE(pressed);
  ASSERT_FALSE(after_press.empty());
  for (const Heard& h : after_press) EXPECT_EQ(h.hwnd, grip) << std::hex << h.message;
  const Heard& up = after_press.back();
  EXPECT_EQ(up.message, WM_LBUTTONUP);
  ScreenToClient(grip, &release);  // at the grip's client coordinates
  EXPECT_EQ(static_cast<int16_t>(LOWORD(up.lparam)), release.x);
  EXPECT_EQ(static_cast<int16_t>(HIWORD(up.lparam)), release.y);
  EXPECT_EQ(GetCapture(), 0);
  DestroyWindow(grip);
}

// A window left to the system takes three quarters of the X screen's size
// (the server's is 800 x 600).
TEST_F(X11Input, ADefaultSizeIsThreeQuartersOfTheScreen) {
  constexpr int16_t kDefault = static_cast<int16_t>(0x8000);
  const HWND h = CreateWindow("Recorder", "", WS_CAPTION, kDefault, 0, kDefault, 0, 0, 0, kApp, nullptr);
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_EQ(r.right - r.left, 600);
  EXPECT_EQ(r.bottom - r.top, 450);
  DestroyWindow(h);
}

TEST_F(X11Input, TheScreensFocusGivesTheKeyboardOnlyWhenNoWindowHasIt) {
  const HWND other =
      CreateWindow("Recorder", "Other", WS_VISIBLE, 450, 50, 100, 100, 0, 0, kApp, nullptr);
  Settle();  // shown, it is the active window and has the focus, as on Windows
  EXPECT_EQ(GetFocus(), other);
  SetFocus(child_);
  Settle();
  const std::string top_id = std::to_string(DisplayNativeWindow(top_));
  const std::string other_id = std::to_string(DisplayNativeWindow(other));
  // The screen's focus goes elsewhere first, so that its coming back to
  // the window is a change the screen tells.
  Shell("xdotool windowfocus --sync " + other_id);
  Settle();
  EXPECT_EQ(GetFocus(), child_);
  SetFocus(0);
  Settle();
  Shell("xdotool windowfocus --sync " + top_id);
  EXPECT_TRUE(xvfb::PumpUntil(Settle, [&] { return GetFocus() == top_; }));
  // The screen's focus moving on reaches the program (its focus event comes
  // before the answer to a round trip made after it) and changes nothing.
  Shell("xdotool windowfocus --sync " + other_id);
  Settle();
  EXPECT_EQ(GetFocus(), top_);
  // The program moves the focus into the other window: the screen's
  // keyboard follows.
  SetFocus(other);
  Settle();
  DisplayFlush();
  EXPECT_EQ(xvfb::Capture("xdotool getwindowfocus"), other_id + "\n");
  SetFocus(child_);
  Settle();
  DisplayFlush();
  EXPECT_EQ(xvfb::Capture("xdotool getwindowfocus"), top_id + "\n");
  // A click in the other window activates it; a click in the window that has
  // the focus leaves the focus where it is.
  // The server takes typed-in input on its own time, after a round trip
  // made since: each click is waited for as it arrives.
  const auto released = [](HWND in) {
    return [in] {
      for (const Heard& h : g_heard)
        if (h.hwnd == in && h.message == WM_LBUTTONUP) return true;
      return false;
    };
  };
  g_heard.clear();
  Shell("xdotool mousemove --sync 480 80 click 1");
  EXPECT_TRUE(xvfb::PumpUntil(Settle, released(other)));
  EXPECT_EQ(GetFocus(), other);
  SetFocus(child_);
  g_heard.clear();
  Shell("xdotool mousemove --sync 110 60 click 1");
  EXPECT_TRUE(xvfb::PumpUntil(Settle, released(top_)));
  EXPECT_EQ(GetFocus(), child_);
  DestroyWindow(other);
}

TEST_F(X11Input, TheScreenShowsTheTitleAsItChanges) {
  const std::string id = std::to_string(DisplayNativeWindow(top_));
  EXPECT_EQ(xvfb::Capture("xdotool getwindowname " + id), "Input\n");
  SetWindowText(top_, "Fax 12");
  DisplayFlush();
  EXPECT_EQ(xvfb::Capture("xdotool getwindowname " + id), "Fax 12\n");
}

TEST(X11Display, WithoutAServerTheNullDisplayIsUsed) {
  setenv("WIN16_DISPLAY", "x11", 1);
  setenv("DISPLAY", ":32765", 1);
  ::testing::internal::CaptureStderr();
  EXPECT_STREQ(DisplayName(), "null");
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("cannot open the X display :32765; using the null display"),
            std::string::npos)
      << said;
}

}  // namespace
