// Activation between two top-level windows, positions asked for and told,
// and double clicks, each by table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/win16/user.h"

namespace {

using namespace win16;

constexpr HINSTANCE kApp = 0x0300;

struct Heard {
  HWND hwnd;
  UINT message;
  WPARAM wparam;
  WORD other;  // LOWORD(lParam)
  bool operator==(const Heard&) const = default;
};
std::vector<Heard>* g_heard = nullptr;
WINDOWPOS* g_override = nullptr;  // what WM_WINDOWPOSCHANGING makes of the request

LRESULT Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ACTIVATE: case WM_ACTIVATEAPP: case WM_NCACTIVATE: case WM_SETFOCUS: case WM_KILLFOCUS:
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK:
    case WM_SIZE: case WM_MOVE: case WM_MOUSEACTIVATE:
      if (g_heard) g_heard->push_back({hwnd, message, wparam, LOWORD(static_cast<DWORD>(lparam))});
      break;
    case WM_WINDOWPOSCHANGING:
      if (g_override != nullptr) {
        auto* pos = reinterpret_cast<WINDOWPOS*>(lparam);
        pos->cx = g_override->cx;
        pos->flags |= g_override->flags;
      }
      break;
  }
  return DefWindowProc(hwnd, message, wparam, lparam);
}

class Activation : public ::testing::Test {
 protected:
  void SetUp() override {
    g_heard = &heard_;
    WNDCLASS wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = Proc;
    wc.hInstance = kApp;
    wc.lpszClassName = "Clicks";
    ASSERT_NE(RegisterClass(&wc), 0);
    wc.style = 0;
    wc.lpszClassName = "Plain";
    ASSERT_NE(RegisterClass(&wc), 0);
  }
  void TearDown() override {
    for (HWND h : {a_, b_}) if (IsWindow(h)) DestroyWindow(h);
    Pump();
    UnregisterClass("Clicks", kApp);
    UnregisterClass("Plain", kApp);
    g_heard = nullptr;
    g_override = nullptr;
  }
  HWND Top(const char* cls = "Clicks") { return CreateWindow(cls, "", WS_POPUP, 0, 0, 100, 80, 0, 0, kApp, nullptr); }
  std::vector<Heard> Take() {
    Pump();
    std::vector<Heard> out;
    out.swap(heard_);
    return out;
  }
  void Pump() {
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  }
  std::vector<Heard> heard_;
  HWND a_ = 0, b_ = 0;
};

TEST_F(Activation, BetweenTwoWindows) {
  a_ = Top();
  b_ = Top();
  Take();
  ShowWindow(a_, SW_SHOW);
  EXPECT_EQ(GetActiveWindow(), a_);
  ShowWindow(b_, SW_SHOWNA);  // shown without activation
  EXPECT_EQ(GetActiveWindow(), a_);
  EXPECT_EQ(Take(), (std::vector<Heard>{{a_, WM_ACTIVATEAPP, 1, 0},
                                         {b_, WM_ACTIVATEAPP, 1, 0},
                                         {a_, WM_NCACTIVATE, 1, 0},
                                         {a_, WM_ACTIVATE, WA_ACTIVE, 0},
                                         {a_, WM_SETFOCUS, 0, 0}}));
  // The other window by call, then back by a click, then the active one
  // hidden and destroyed.
  EXPECT_EQ(SetActiveWindow(b_), a_);
  EXPECT_EQ(Take(), (std::vector<Heard>{{a_, WM_NCACTIVATE, 0, 0},
                                         {a_, WM_ACTIVATE, WA_INACTIVE, b_},
                                         {b_, WM_NCACTIVATE, 1, 0},
                                         {b_, WM_ACTIVATE, WA_ACTIVE, a_},
                                         {a_, WM_KILLFOCUS, b_, 0},
                                         {b_, WM_SETFOCUS, a_, 0}}));
  PostMouseInput(a_, WM_LBUTTONDOWN, 5, 5);
  EXPECT_EQ(Take(), (std::vector<Heard>{{a_, WM_MOUSEACTIVATE, a_, HTCLIENT},
                                         {b_, WM_NCACTIVATE, 0, 0},
                                         {b_, WM_ACTIVATE, WA_INACTIVE, a_},
                                         {a_, WM_NCACTIVATE, 1, 0},
                                         {a_, WM_ACTIVATE, WA_CLICKACTIVE, b_},
                                         {b_, WM_KILLFOCUS, a_, 0},
                                         {a_, WM_SETFOCUS, b_, 0},
                                         {a_, WM_LBUTTONDOWN, 1, 5}}));
  PostMouseInput(a_, WM_LBUTTONUP, 5, 5);
  SetWindowPos(b_, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(GetActiveWindow(), a_);
  SetWindowPos(b_, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);  // brought to the top and activated
  EXPECT_EQ(GetActiveWindow(), b_);
  SetActiveWindow(a_);
  ShowWindow(a_, SW_HIDE);  // the next visible window takes over
  EXPECT_EQ(GetActiveWindow(), b_);
  Take();
  DestroyWindow(b_);  // no visible window is left: the application is left
  EXPECT_EQ(GetActiveWindow(), 0);
  EXPECT_EQ(Take(), (std::vector<Heard>{{b_, WM_NCACTIVATE, 0, 0},
                                         {b_, WM_ACTIVATE, WA_INACTIVE, 0},
                                         {b_, WM_ACTIVATEAPP, 0, 0},  // in Z-order: b_ was brought up
                                         {a_, WM_ACTIVATEAPP, 0, 0}}));
}

TEST_F(Activation, PositionsAreAskedForAndTold) {
  a_ = Top();
  Take();
  WINDOWPOS narrower;
  narrower.cx = 40;
  g_override = &narrower;  // the window takes a narrower size than asked
  SetWindowPos(a_, 0, 10, 10, 200, 80, SWP_NOZORDER | SWP_NOACTIVATE);
  RECT r;
  GetWindowRect(a_, &r);
  EXPECT_EQ(r.right - r.left, 40);
  EXPECT_EQ(Take(), (std::vector<Heard>{{a_, WM_SIZE, 0, 40}, {a_, WM_MOVE, 0, 10}}));
  narrower.flags = SWP_NOMOVE;  // and refuses to move
  SetWindowPos(a_, 0, 50, 50, 40, 80, SWP_NOZORDER | SWP_NOACTIVATE);
  GetWindowRect(a_, &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(Take(), std::vector<Heard>{});
}

TEST_F(Activation, DoubleClicks) {
  a_ = Top();
  b_ = Top("Plain");
  SetDoubleClickTime(400);
  struct Case {
    const char* what;
    HWND* hwnd;
    UINT first, second;
    int16_t dx;
    useconds_t pause;
    UINT want;  // what the second click becomes
  };
  const Case cases[] = {
      {"quick and close", &a_, WM_LBUTTONDOWN, WM_LBUTTONDOWN, 0, 0, WM_LBUTTONDBLCLK},
      {"right button", &a_, WM_RBUTTONDOWN, WM_RBUTTONDOWN, 1, 0, WM_RBUTTONDBLCLK},
      {"too far", &a_, WM_LBUTTONDOWN, WM_LBUTTONDOWN, 5, 0, WM_LBUTTONDOWN},
      {"other button", &a_, WM_LBUTTONDOWN, WM_RBUTTONDOWN, 0, 0, WM_RBUTTONDOWN},
      {"class without CS_DBLCLKS", &b_, WM_LBUTTONDOWN, WM_LBUTTONDOWN, 0, 0, WM_LBUTTONDOWN},
  };
  for (const Case& c : cases) {
    SetActiveWindow(*c.hwnd);
    PostMouseInput(*c.hwnd, c.first, 20, 20);
    PostMouseInput(*c.hwnd, c.first + 1, 20, 20);
    usleep(c.pause);
    PostMouseInput(*c.hwnd, c.second, static_cast<int16_t>(20 + c.dx), 20);
    PostMouseInput(*c.hwnd, c.second + 1, 20, 20);
    std::vector<UINT> clicks;
    for (const Heard& h : Take()) {
      if (h.message >= WM_LBUTTONDOWN && h.message <= WM_RBUTTONDBLCLK) clicks.push_back(h.message);
    }
    EXPECT_EQ(clicks, (std::vector<UINT>{c.first, c.want})) << c.what;
    // Start afresh: a click elsewhere.
    PostMouseInput(*c.hwnd, WM_LBUTTONDOWN, 90, 70);
    PostMouseInput(*c.hwnd, WM_LBUTTONUP, 90, 70);
    Take();
  }
  // The third click of three quick ones is a plain click again; clicks
  // slower than the double-click time are two clicks.
  for (int i = 0; i < 3; ++i) PostMouseInput(a_, WM_LBUTTONDOWN, 30, 30);
  std::vector<UINT> three;
  for (const Heard& h : Take()) {
    if (h.message >= WM_LBUTTONDOWN && h.message <= WM_RBUTTONDBLCLK) three.push_back(h.message);
  }
  EXPECT_EQ(three, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN}));
  SetDoubleClickTime(20);
  PostMouseInput(a_, WM_LBUTTONDOWN, 60, 30);
  usleep(60000);
  PostMouseInput(a_, WM_LBUTTONDOWN, 60, 30);
  std::vector<UINT> slow;
  for (const Heard& h : Take()) {
    if (h.message >= WM_LBUTTONDOWN && h.message <= WM_RBUTTONDBLCLK) slow.push_back(h.message);
  }
  EXPECT_EQ(slow, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDOWN}));
}

}  // namespace
