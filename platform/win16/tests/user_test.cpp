// USER on the null display: classes and their extra bytes, the order of a
// window's messages, the queue with posted messages and timers, keyboard
// state, hook chains, focus and Tab order, and the standard controls.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win16/controls.h"
#include "platform/win16/gdi.h"
#include "platform/win16/user.h"

namespace {

using namespace win16;

constexpr HINSTANCE kApp = 0x0200;

std::vector<std::pair<HWND, UINT>>* g_log = nullptr;

LRESULT LoggingProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (g_log != nullptr) g_log->emplace_back(hwnd, message);
  return DefWindowProc(hwnd, message, wparam, lparam);
}

class User : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log = &log_;
    WNDCLASS wc;
    wc.lpfnWndProc = LoggingProc;
    wc.cbClsExtra = 4;
    wc.cbWndExtra = 6;
    wc.hInstance = kApp;
    wc.lpszClassName = "Logger";
    ASSERT_NE(RegisterClass(&wc), 0);
  }
  void TearDown() override {
    for (HWND h : made_) DestroyWindow(h);
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
    }
    UnregisterClass("Logger", kApp);
    g_log = nullptr;
  }
  HWND Make(LONG style = 0, HWND parent = 0, int16_t id = 0, const char* cls = "Logger") {
    const HWND h = CreateWindow(cls, "", style, 0, 0, 100, 50, parent, static_cast<HMENU>(id),
                                kApp, nullptr);
    if (parent == 0 && h != 0) made_.push_back(h);
    return h;
  }
  std::vector<UINT> Messages(HWND only = 0) {
    std::vector<UINT> out;
    for (auto& [h, m] : log_) {
      if (only == 0 || h == only) out.push_back(m);
    }
    log_.clear();
    return out;
  }
  std::vector<std::pair<HWND, UINT>> log_;
  std::vector<HWND> made_;
};

TEST_F(User, MessageOrderOfCreateShowSizeAndDestroy) {
  const HWND top = Make();
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE,
                                           WM_CREATE, WM_SIZE, WM_MOVE}));
  const HWND child = Make(WS_CHILD | WS_VISIBLE, top, 7);
  EXPECT_EQ(Messages(child), (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE,
                                                WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}));
  ShowWindow(top, SW_SHOW);
  ShowWindow(top, SW_SHOW);  // already shown: nothing
  MoveWindow(top, 10, 20, 100, 50, 0);   // moved only
  MoveWindow(top, 10, 20, 200, 60, 0);   // sized only
  // Shown, the top-level window becomes the active one and takes the focus;
  // moves and sizes are asked for and told before WM_MOVE and WM_SIZE.
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_SHOWWINDOW, WM_ACTIVATEAPP, WM_NCACTIVATE, WM_ACTIVATE,
                                           WM_SETFOCUS, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED,
                                           WM_MOVE, WM_WINDOWPOSCHANGING, WM_NCCALCSIZE,
                                           WM_WINDOWPOSCHANGED, WM_SIZE}));
  RECT r;
  GetWindowRect(child, &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.bottom, 70);

  // Destroying the parent: it gives up activation, then WM_DESTROY parent
  // first, WM_NCDESTROY parent last.
  const size_t before = WindowCount();
  ASSERT_TRUE(DestroyWindow(top));
  EXPECT_EQ(log_, (std::vector<std::pair<HWND, UINT>>{{top, WM_NCACTIVATE},
                                                      {top, WM_ACTIVATE},
                                                      {top, WM_ACTIVATEAPP},
                                                      {top, WM_DESTROY},
                                                      {child, WM_DESTROY},
                                                      {child, WM_NCDESTROY},
                                                      {top, WM_NCDESTROY}}));
  EXPECT_EQ(WindowCount(), before - 2);
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(DestroyWindow(top));
  EXPECT_FALSE(PostMessage(top, WM_USER, 0, 0));  // a message to no window goes nowhere
  made_.clear();
}

LRESULT RefusingProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CREATE) return -1;
  return DefWindowProc(hwnd, message, wparam, lparam);
}

// Overlapped windows left to the system (CW_USEDEFAULT) get three quarters
// of the screen, each a caption and a frame lower and to the right of the
// last, starting again before one would leave the screen; pop-ups and
// given places are not moved.
TEST_F(User, DefaultPlacesCascadeAndDefaultSizesAreThreeQuartersOfTheScreen) {
  constexpr int16_t kDefault = static_cast<int16_t>(0x8000);
  const int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
  std::map<int, int> places;  // top left -> how many windows there
  for (int i = 0; i < 12; ++i) {
    const HWND h = CreateWindow("Logger", "", WS_CAPTION | WS_THICKFRAME, kDefault, 0, kDefault, 0, 0, 0, kApp, nullptr);
    made_.push_back(h);
    RECT r;
    GetWindowRect(h, &r);
    EXPECT_EQ(r.left, r.top);
    EXPECT_EQ(r.right - r.left, kScreenWidth * 3 / 4);
    EXPECT_EQ(r.bottom - r.top, kScreenHeight * 3 / 4);
    EXPECT_LE(r.right, kScreenWidth);
    EXPECT_LE(r.bottom, kScreenHeight);
    ++places[r.left];
  }
  // 640 x 480: room for the places 0 to 5 steps, each taken twice in twelve.
  std::map<int, int> want;
  for (int k = 0; k <= 5; ++k) want[k * step] = 2;
  EXPECT_EQ(places, want);
  const HWND placed = CreateWindow("Logger", "", WS_OVERLAPPED, 30, 40, kDefault, 0, 0, 0, kApp, nullptr);
  const HWND popup = CreateWindow("Logger", "", WS_POPUP, kDefault, 0, 100, 50, 0, 0, kApp, nullptr);
  made_.insert(made_.end(), {placed, popup});
  RECT r;
  GetWindowRect(placed, &r);
  EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{30, 40, 510, 400}));
  GetWindowRect(popup, &r);
  EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{0, 0, 100, 50}));
}

TEST_F(User, CreationFailsCleanly) {
  WNDCLASS wc;
  wc.lpfnWndProc = RefusingProc;
  wc.hInstance = kApp;
  wc.lpszClassName = "Refuser";
  ASSERT_NE(RegisterClass(&wc), 0);
  const size_t before = WindowCount();
  EXPECT_EQ(Make(0, 0, 0, "Refuser"), 0);
  EXPECT_EQ(Make(0, 0, 0, "NoSuchClass"), 0);
  EXPECT_EQ(Make(WS_CHILD, 0), 0);  // a child needs a parent
  EXPECT_EQ(WindowCount(), before);
  EXPECT_TRUE(UnregisterClass("refuser", kApp));
}

TEST_F(User, ClassAndWindowExtraBytes) {
  WNDCLASS wc;
  wc.lpfnWndProc = LoggingProc;
  wc.hInstance = kApp;
  wc.lpszClassName = "LOGGER";  // names are compared without case
  EXPECT_EQ(RegisterClass(&wc), 0);
  wc.lpszClassName = "TooBig";
  wc.cbWndExtra = 41;
  EXPECT_EQ(RegisterClass(&wc), 0);

  const HWND a = Make();
  const HWND b = Make();
  EXPECT_EQ(GetClassWord(a, GCW_CBCLSEXTRA), 4);
  EXPECT_EQ(GetClassWord(a, GCW_CBWNDEXTRA), 6);
  EXPECT_EQ(SetWindowWord(a, 4, 0x1234), 0);
  EXPECT_EQ(SetWindowLong(a, 0, 0x01020304), 0);
  EXPECT_EQ(GetWindowWord(a, 4), 0x1234);
  EXPECT_EQ(GetWindowWord(a, 0), 0x0304);  // little-endian, as on the PC
  EXPECT_EQ(GetWindowWord(b, 4), 0);       // window bytes are each window's own
  EXPECT_EQ(GetWindowWord(a, 5), 0);       // past the end: the failure result
  EXPECT_EQ(GetWindowLong(a, 4), 0);
  SetClassLong(a, 0, 77);
  EXPECT_EQ(GetClassLong(b, 0), 77);  // class bytes are shared by the class's windows
  EXPECT_EQ(GetClassWord(b, 4), 0);

  WNDCLASS info;
  ASSERT_TRUE(GetClassInfo(0, "Button", &info));
  EXPECT_EQ(info.cbWndExtra, kButtonWndExtra);
  EXPECT_EQ(WndProcFromValue(GetClassLong(a, GCL_WNDPROC)), &LoggingProc);
  EXPECT_EQ(GetWindowLong(a, GWL_WNDPROC), GetClassLong(a, GCL_WNDPROC));
  EXPECT_EQ(WndProcFromValue(12345), nullptr);
}

int g_timer_calls = 0;
void CountingTimer(HWND, UINT, UINT, DWORD) { ++g_timer_calls; }

TEST_F(User, PostedMessagesComeBeforePaintAndTimers) {
  const HWND w = Make(WS_VISIBLE);
  ASSERT_EQ(SetTimer(w, 5, 0, nullptr), 1);
  ASSERT_TRUE(PostMessage(w, WM_USER + 1, 2, 3));
  ASSERT_TRUE(PostMessage(w, WM_USER + 2, 0, 0));
  std::vector<UINT> got;
  MSG m;
  for (int i = 0; i < 4 && GetMessage(&m, 0, 0, 0); ++i) {
    got.push_back(m.message);
    DispatchMessage(&m);
  }
  EXPECT_EQ(got, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_PAINT, WM_TIMER}));
  EXPECT_TRUE(KillTimer(w, 5));
  EXPECT_FALSE(KillTimer(w, 5));
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));

  // A timer with a procedure is dispatched to it; a task timer gets its own id.
  const UINT id = SetTimer(0, 0, 10, CountingTimer);
  ASSERT_NE(id, 0);
  ASSERT_TRUE(GetMessage(&m, 0, 0, 0));  // waits about 10 ms
  EXPECT_EQ(m.message, WM_TIMER);
  DispatchMessage(&m);
  EXPECT_EQ(g_timer_calls, 1);
  KillTimer(0, id);

  PostQuitMessage(3);
  EXPECT_FALSE(GetMessage(&m, 0, 0, 0));
  EXPECT_EQ(m.wParam, 3);

  // A filtered peek leaves other messages in place.
  PostMessage(w, WM_USER + 9, 0, 0);
  PostMessage(w, WM_CHAR, 'x', 0);
  ASSERT_TRUE(PeekMessage(&m, 0, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
  EXPECT_EQ(m.message, WM_CHAR);
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 9);
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 9);
}

TEST_F(User, ZOrderAndCapture) {
  const HWND parent = Make(WS_VISIBLE);
  const HWND a = Make(WS_CHILD, parent, 1);
  const HWND b = Make(WS_CHILD, parent, 2);
  const HWND c = Make(WS_CHILD, parent, 3);
  auto order = [&] {
    std::vector<int16_t> ids;
    for (HWND h = GetWindow(parent, GW_CHILD); h != 0; h = GetWindow(h, GW_HWNDNEXT))
      ids.push_back(GetDlgCtrlID(h));
    return ids;
  };
  EXPECT_EQ(order(), (std::vector<int16_t>{1, 2, 3}));  // created in order, top first
  SetWindowPos(c, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);  // to the top
  EXPECT_EQ(order(), (std::vector<int16_t>{3, 1, 2}));
  SetWindowPos(c, b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);  // after b
  EXPECT_EQ(order(), (std::vector<int16_t>{1, 2, 3}));
  SetWindowPos(a, 1, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);  // HWND_BOTTOM
  EXPECT_EQ(order(), (std::vector<int16_t>{2, 3, 1}));

  // With the capture set, mouse input of any window goes to the capture,
  // at its own client coordinates.
  MoveWindow(a, 10, 10, 20, 20, 0);
  MoveWindow(b, 50, 10, 20, 20, 0);
  SetCapture(a);
  PostMouseInput(b, WM_LBUTTONUP, 5, 5);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, 0, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE));
  EXPECT_EQ(m.hwnd, a);
  EXPECT_EQ(static_cast<int16_t>(LOWORD(m.lParam)), 45);
  DestroyWindow(a);
  EXPECT_EQ(GetCapture(), 0);
}

TEST_F(User, PostFromAnotherThreadWakesGetMessage) {
  const HWND w = Make();
  std::thread poster([w] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PostMessage(w, WM_USER + 3, 1, 2);
  });
  MSG m;
  ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
  EXPECT_EQ(m.message, WM_USER + 3);
  poster.join();
}

TEST_F(User, RegisteredMessagesAreStablePerName) {
  const UINT a = RegisterWindowMessage("VelmiraPing");
  EXPECT_GE(a, 0xC000);
  EXPECT_EQ(RegisterWindowMessage("velmiraping"), a);
  EXPECT_NE(RegisterWindowMessage("Other"), a);
  EXPECT_EQ(RegisterWindowMessage(""), 0);
}

TEST_F(User, KeyStateFollowsRetrievedKeysAndTranslateMakesCharacters) {
  const HWND w = Make(WS_VISIBLE);
  ValidateRect(w, nullptr);  // WM_PAINT would come back to every peek
  SetFocus(w);
  PostKeyInput(VK_SHIFT, 0x2A, true);
  PostKeyInput('A', 0x1E, true);
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);  // not yet retrieved
  MSG m;
  std::string typed;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
    if (m.message == WM_KEYDOWN) {
      EXPECT_EQ(m.hwnd, w);
      TranslateMessage(&m);
    }
    if (m.message == WM_CHAR) typed += static_cast<char>(m.wParam);
  }
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  EXPECT_EQ(typed, "A");
  PostKeyInput(VK_SHIFT, 0x2A, false);
  PostKeyInput('A', 0x1E, true);
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
    if (m.message == WM_KEYUP) {
      EXPECT_EQ(HIWORD(m.lParam) & 0xC0FF, 0xC02A);  // released, scan code 0x2A
    }
    if (m.message == WM_KEYDOWN) TranslateMessage(&m);
    if (m.message == WM_CHAR) typed += static_cast<char>(m.wParam);
  }
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  EXPECT_EQ(typed, "Aa");
  EXPECT_EQ(GetKeyState(VK_SHIFT) & 1, 1);  // toggled by one press
}

// Two keyboard hooks and two old-style message hooks, each logging itself.
std::vector<std::string>* g_hooks = nullptr;
HHOOK g_first = 0, g_second = 0;
HOOKPROC g_before_old = nullptr;

LRESULT FirstKeyHook(int16_t code, WPARAM wparam, LPARAM lparam) {
  g_hooks->push_back("first " + std::to_string(code) + " " + std::to_string(wparam));
  if (wparam == 'Q') return 1;  // the first-installed hook eats Q
  return CallNextHookEx(g_first, code, wparam, lparam);
}

LRESULT SecondKeyHook(int16_t code, WPARAM wparam, LPARAM lparam) {
  g_hooks->push_back("second " + std::to_string(code) + " " + std::to_string(wparam));
  if (wparam == 'X') return 1;  // the newest hook eats X before the first sees it
  return CallNextHookEx(g_second, code, wparam, lparam);
}

LRESULT OldMessageHookA(int16_t code, WPARAM, LPARAM lparam) {
  const auto* m = reinterpret_cast<const MSG*>(lparam);
  g_hooks->push_back("A " + std::to_string(code) + " " + std::to_string(m->message));
  return 0;
}

LRESULT OldMessageHookB(int16_t code, WPARAM wparam, LPARAM lparam) {
  const auto* m = reinterpret_cast<const MSG*>(lparam);
  g_hooks->push_back("B " + std::to_string(code) + " " + std::to_string(m->message));
  return DefHookProc(code, wparam, lparam, &g_before_old);
}

TEST_F(User, HookChainsWithTwoHooks) {
  std::vector<std::string> calls;
  g_hooks = &calls;
  const HWND w = Make(WS_VISIBLE);
  ValidateRect(w, nullptr);
  SetFocus(w);
  g_first = SetWindowsHookEx(WH_KEYBOARD, FirstKeyHook, kApp, 0);
  g_second = SetWindowsHookEx(WH_KEYBOARD, SecondKeyHook, kApp, 0);
  ASSERT_NE(g_first, 0u);
  ASSERT_NE(g_second, 0u);

  MSG m;
  PostKeyInput('Z', 0x2C, true);
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_NOREMOVE));  // the hooks see HC_NOREMOVE
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));    // then HC_ACTION
  EXPECT_EQ(m.wParam, 'Z');
  PostKeyInput('X', 0x2D, true);
  PostKeyInput('Q', 0x10, true);
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));  // both eaten
  EXPECT_EQ(calls, (std::vector<std::string>{"second 3 90", "first 3 90", "second 0 90",
                                             "first 0 90", "second 0 88", "second 0 81",
                                             "first 0 81"}));
  EXPECT_TRUE(UnhookWindowsHookEx(g_second));
  EXPECT_FALSE(UnhookWindowsHookEx(g_second));
  calls.clear();
  PostKeyInput('X', 0x2D, true);
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(calls, (std::vector<std::string>{"first 0 88"}));
  UnhookWindowsHookEx(g_first);

  // The old interface: SetWindowsHook hands back the procedure installed
  // before, and DefHookProc passes the call on to it.
  calls.clear();
  EXPECT_EQ(SetWindowsHook(WH_GETMESSAGE, OldMessageHookA), nullptr);
  g_before_old = SetWindowsHook(WH_GETMESSAGE, OldMessageHookB);
  EXPECT_EQ(g_before_old, &OldMessageHookA);
  PostMessage(w, WM_USER, 0, 0);
  ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
  EXPECT_EQ(calls, (std::vector<std::string>{"B 0 1024", "A 0 1024"}));
  EXPECT_TRUE(UnhookWindowsHook(WH_GETMESSAGE, OldMessageHookB));
  EXPECT_TRUE(UnhookWindowsHook(WH_GETMESSAGE, OldMessageHookA));
  EXPECT_FALSE(UnhookWindowsHook(WH_GETMESSAGE, OldMessageHookA));
  g_hooks = nullptr;
}

TEST_F(User, FocusAndTabOrder) {
  const HWND dlg = Make(WS_VISIBLE);
  const HWND a = Make(WS_CHILD | WS_VISIBLE | WS_TABSTOP, dlg, 1);
  const HWND label = Make(WS_CHILD | WS_VISIBLE, dlg, 2);  // no tab stop
  const HWND b = Make(WS_CHILD | WS_VISIBLE | WS_TABSTOP, dlg, 3);
  const HWND off = Make(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_DISABLED, dlg, 4);
  const HWND hidden = Make(WS_CHILD | WS_TABSTOP, dlg, 5);
  const HWND c = Make(WS_CHILD | WS_VISIBLE | WS_TABSTOP, dlg, 6);
  struct Case {
    HWND from;
    BOOL previous;
    HWND to;
  };
  for (const Case& k : {Case{a, 0, b}, Case{b, 0, c}, Case{c, 0, a}, Case{a, 1, c},
                        Case{c, 1, b}, Case{label, 0, b}, Case{off, 1, b}, Case{hidden, 0, c}}) {
    EXPECT_EQ(GetNextDlgTabItem(dlg, k.from, k.previous), k.to)
        << GetDlgCtrlID(k.from) << (k.previous ? " back" : " on");
  }
  EXPECT_EQ(GetDlgItem(dlg, 6), c);

  SetFocus(a);
  Messages();
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(log_, (std::vector<std::pair<HWND, UINT>>{{a, WM_KILLFOCUS}, {b, WM_SETFOCUS}}));
  EnableWindow(b, 0);  // a disabled window loses the focus
  EXPECT_EQ(GetFocus(), 0);
  EXPECT_FALSE(IsWindowEnabled(b));
  EXPECT_EQ(GetNextDlgTabItem(dlg, a, 0), c);
}

int g_clicks = 0;
LRESULT ParentProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND && HIWORD(lparam) == BN_CLICKED) ++g_clicks;
  return DefWindowProc(hwnd, message, wparam, lparam);
}

TEST_F(User, StandardControls) {
  const HWND dlg = Make(WS_VISIBLE);
  const HWND edit = Make(WS_CHILD | WS_VISIBLE | ES_MULTILINE, dlg, 10, "edit");
  SetWindowText(edit, "Hello world");
  SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(5, 11));
  SendMessage(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("\t"));
  SendMessage(edit, WM_CHAR, '\r', 0);
  SendMessage(edit, WM_CHAR, 'x', 0);
  char text[64];
  GetWindowText(edit, text, sizeof text);
  EXPECT_STREQ(text, "Hello\t\r\nx");
  EXPECT_EQ(SendMessage(edit, EM_GETSEL, 0, 0), MAKELPARAM(9, 9));

  SetWindowLong(dlg, GWL_WNDPROC, WndProcValue(ParentProc));
  const HWND check = Make(WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, dlg, 11, "button");
  PostMouseInput(check, WM_LBUTTONDOWN, 5, 5);
  PostMouseInput(check, WM_LBUTTONUP, 5, 5);
  PostMouseInput(check, WM_LBUTTONDOWN, 5, 5);
  PostMouseInput(check, WM_LBUTTONUP, 500, 5);  // released outside: no click
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  EXPECT_EQ(SendMessage(check, BM_GETCHECK, 0, 0), 1);
  EXPECT_EQ(g_clicks, 1);
  const HWND push = Make(WS_CHILD | WS_VISIBLE, dlg, 12, "button");
  SendMessage(push, BM_SETCHECK, 1, 0);
  EXPECT_EQ(SendMessage(push, BM_GETCHECK, 0, 0), 0);  // push buttons have no check

  const HWND list = Make(WS_CHILD | WS_VISIBLE | LBS_NOTIFY, dlg, 13, "listbox");
  for (const char* s : {"one", "two", "three", "four"})
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessage(list, WM_LBUTTONDOWN, 0, MAKELPARAM(3, 2 * 16 + 4));
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 2);
  SendMessage(list, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "three");
  EXPECT_EQ(SendMessage(list, LB_GETTEXT, 9, reinterpret_cast<LPARAM>(text)), LB_ERR);
}

// Invalidated rectangles add up to one update rectangle, which painting
// clears; ScrollWindow moves the pixels, invalidates what it uncovered and
// moves a part already waiting with them.
TEST_F(User, UpdateRectangleAndScrollWindow) {
  const HWND h = Make(WS_VISIBLE);
  RECT client;
  GetClientRect(h, &client);
  ValidateRect(h, nullptr);
  RECT update;
  EXPECT_FALSE(GetUpdateRect(h, &update, 0));
  const RECT a{10, 5, 20, 8}, b{30, 20, 40, 25};
  InvalidateRect(h, &a, 0);
  InvalidateRect(h, &b, 0);
  ASSERT_TRUE(GetUpdateRect(h, &update, 0));
  EXPECT_EQ((std::vector<int>{update.left, update.top, update.right, update.bottom}), (std::vector<int>{10, 5, 40, 25}));
  ValidateRect(h, &a);  // a part of it: the rectangle stays
  EXPECT_TRUE(GetUpdateRect(h, &update, 0));
  ValidateRect(h, nullptr);

  // Rows 0-9 black, 10-19 white, below black again; scrolled up by 10.
  HDC dc = GetDC(h);
  PatBlt(dc, 0, 0, client.right, client.bottom, BLACKNESS);
  PatBlt(dc, 0, 10, client.right, 10, WHITENESS);
  ReleaseDC(h, dc);
  ScrollWindow(h, 0, -10, nullptr, nullptr);
  dc = GetDC(h);
  EXPECT_EQ(GetPixel(dc, 3, 2), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 3, 12), RGB(0, 0, 0));
  ReleaseDC(h, dc);
  ASSERT_TRUE(GetUpdateRect(h, &update, 0));
  EXPECT_EQ((std::vector<int>{update.left, update.top, update.right, update.bottom}),
            (std::vector<int>{0, client.bottom - 10, client.right, client.bottom}));
  ValidateRect(h, nullptr);
  // Down by 4 within a rectangle, with a part waiting: that part moves too.
  InvalidateRect(h, &a, 0);
  const RECT area{0, 0, 50, 30};
  ScrollWindow(h, 0, 4, &area, nullptr);
  ASSERT_TRUE(GetUpdateRect(h, &update, 0));
  EXPECT_EQ((std::vector<int>{update.left, update.top, update.right, update.bottom}), (std::vector<int>{0, 0, 50, 12}));
  dc = GetDC(h);
  EXPECT_EQ(GetPixel(dc, 3, 6), RGB(255, 255, 255)) << "white rows 0-9 moved to 4-13";
  EXPECT_EQ(GetPixel(dc, 3, 15), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 60, 6), RGB(255, 255, 255)) << "outside the area nothing moved";
  EXPECT_EQ(GetPixel(dc, 60, 12), RGB(0, 0, 0));
  ReleaseDC(h, dc);
}

TEST(UserNullDisplay, MessageBoxesAndBeepsGoToTheLogAndAnswerTheirDefault) {
  char dir[] = "/tmp/win16-log-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string log = std::string(dir) + "/win16.log";
  setenv("WIN16_LOG", log.c_str(), 1);
  struct Case {
    UINT type;
    int16_t answer;
  };
  for (const Case& c : {Case{MB_OK, 1}, Case{MB_YESNO, IDYES}, Case{MB_YESNO | MB_DEFBUTTON2, IDNO},
                        Case{MB_YESNOCANCEL | MB_DEFBUTTON3, 2}, Case{MB_RETRYCANCEL, IDRETRY},
                        Case{MB_OKCANCEL | MB_DEFBUTTON3, 1}}) {  // no third button: the first
    EXPECT_EQ(MessageBox(0, "Line busy", "Velmira", c.type), c.answer) << c.type;
  }
  MessageBeep(-1);
  unsetenv("WIN16_LOG");
  std::ifstream in(log);
  std::string first, last, line;
  std::getline(in, first);
  while (std::getline(in, line)) last = line;
  EXPECT_EQ(first, "MessageBox Velmira: Line busy -> 1");
  EXPECT_EQ(last, "MessageBeep -1");
  std::remove(log.c_str());
  rmdir(dir);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
  EXPECT_EQ(GetSystemMetrics(99), 0);
}

}  // namespace
