// The non-client area: the client rectangle inside each kind of frame, the
// hit codes of its parts, and a window's own scroll bars (range, position,
// clicks on arrows and shaft, the bar taken away by an empty range).
#include <gtest/gtest.h>

#include <vector>

#include "platform/win16/controls.h"
#include "platform/win16/cursor.h"
#include "platform/win16/modules.h"
#include "platform/win16/menus.h"
#include "platform/win16/nonclient.h"
#include "platform/win16/user.h"

namespace {

using namespace win16;

constexpr HINSTANCE kApp = 0x0400;

std::vector<std::pair<UINT, WPARAM>>* g_scrolls = nullptr;
std::vector<int>* g_thumbs = nullptr;

LRESULT Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (g_scrolls != nullptr && (message == WM_VSCROLL || message == WM_HSCROLL || message == WM_LBUTTONDOWN))
    g_scrolls->emplace_back(message, wparam);
  if (g_thumbs != nullptr && message == WM_VSCROLL && (wparam == SB_THUMBTRACK || wparam == SB_THUMBPOSITION))
    g_thumbs->push_back(LOWORD(static_cast<DWORD>(lparam)));
  return DefWindowProc(hwnd, message, wparam, lparam);
}

class Frame : public ::testing::Test {
 protected:
  void SetUp() override {
    g_scrolls = &scrolls_;
    g_thumbs = &thumb_positions_;
    WNDCLASS wc;
    wc.lpfnWndProc = Proc;
    wc.hInstance = kApp;
    wc.lpszClassName = "Framed";
    ASSERT_NE(RegisterClass(&wc), 0);
  }
  void TearDown() override {
    for (HWND h : made_) DestroyWindow(h);
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
    }
    UnregisterClass("Framed", kApp);
    g_scrolls = nullptr;
    g_thumbs = nullptr;
  }
  HWND Make(LONG style, HWND parent = 0) {
    const HWND h = CreateWindow("Framed", "", style, 10, 20, 200, 150, parent, 0, kApp, nullptr);
    if (parent == 0) made_.push_back(h);
    return h;
  }
  void Pump() {
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  }
  std::vector<std::pair<UINT, WPARAM>> scrolls_;
  std::vector<int> thumb_positions_;
  std::vector<HWND> made_;
};

TEST_F(Frame, ClientAreaInsideEachFrame) {
  struct Case {
    const char* what;
    LONG style;
    RECT client;  // in window coordinates
  };
  const Case cases[] = {
      {"no frame", WS_POPUP, {0, 0, 200, 150}},
      {"border", WS_POPUP | WS_BORDER, {1, 1, 199, 149}},
      {"dialog frame", WS_POPUP | WS_DLGFRAME, {4, 4, 196, 146}},
      {"thick frame", WS_POPUP | WS_THICKFRAME, {4, 4, 196, 146}},
      {"caption", WS_POPUP | WS_CAPTION, {1, 20, 199, 149}},
      {"caption, thick frame, both scroll bars", WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME | WS_VSCROLL | WS_HSCROLL,
       {4, 23, 179, 129}},
  };
  for (const Case& c : cases) {
    const HWND h = Make(c.style);
    RECT client, window;
    GetClientRect(h, &client);
    GetWindowRect(h, &window);
    EXPECT_EQ(client.right, c.client.right - c.client.left) << c.what;
    EXPECT_EQ(client.bottom, c.client.bottom - c.client.top) << c.what;
    POINT origin{0, 0};
    ClientToScreen(h, &origin);
    EXPECT_EQ(origin.x - window.left, c.client.left) << c.what;
    EXPECT_EQ(origin.y - window.top, c.client.top) << c.what;
    // AdjustWindowRect is the way back.
    RECT grown = client;
    AdjustWindowRect(&grown, c.style, 0);
    EXPECT_EQ(grown.right - grown.left, 200) << c.what;
    EXPECT_EQ(grown.bottom - grown.top, 150) << c.what;
  }
  // A menu bar is part of a top-level window's frame.
  const HWND h = Make(WS_POPUP | WS_BORDER);
  const HMENU bar = CreateMenu();
  AppendMenu(bar, MF_STRING, 1, "&File");
  SetMenu(h, bar);
  RECT client;
  GetClientRect(h, &client);
  EXPECT_EQ(client.bottom, 150 - 2 - 18);
  SetMenu(h, 0);
  DestroyMenu(bar);
  GetClientRect(h, &client);
  EXPECT_EQ(client.bottom, 148);
}

TEST_F(Frame, HitCodesOfTheParts) {
  const HWND h = Make(WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_VSCROLL);
  RECT w;
  GetWindowRect(h, &w);
  struct Case {
    int16_t x, y;  // in window coordinates
    LRESULT want;
  };
  const Case cases[] = {
      {0, 0, HTTOPLEFT},    {199, 149, HTBOTTOMRIGHT}, {100, 1, HTTOP}, {1, 75, HTLEFT},
      {100, 10, HTCAPTION}, {100, 75, HTCLIENT},       {190, 75, HTVSCROLL}, {300, 75, HTNOWHERE},
  };
  for (const Case& c : cases) {
    const LPARAM at = MAKELPARAM(static_cast<WORD>(w.left + c.x), static_cast<WORD>(w.top + c.y));
    EXPECT_EQ(SendMessage(h, WM_NCHITTEST, 0, at), c.want) << c.x << "," << c.y;
  }
}

TEST_F(Frame, TheCaptionsBoxesHaveTheirOwnHitCodes) {
  const HWND h = Make(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_BORDER | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
  RECT w;
  GetWindowRect(h, &w);
  // Boxes of 19 pixels inside the one-pixel border: the system menu at the
  // left, maximise at the right, minimise beside it.
  const struct {
    int16_t x;
    LRESULT want;
  } cases[] = {{2, HTSYSMENU}, {19, HTSYSMENU}, {21, HTCAPTION}, {198, HTZOOM}, {180, HTZOOM},
               {178, HTREDUCE}, {160, HTREDUCE}, {158, HTCAPTION}};
  for (const auto& c : cases)
    EXPECT_EQ(SendMessage(h, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(w.left + c.x), static_cast<WORD>(w.top + 8))),
              c.want) << c.x;
}

TEST_F(Frame, TheCaptionMovesTheWindowAndTheFrameSizesIt) {
  const HWND h = Make(WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_VISIBLE);  // at 10, 20, 200 x 150
  // Client coordinates of the window's parts: the caption above the client
  // area, the right edge (x -1 here) just beyond it.
  const struct {
    int16_t x, y;      // where the press is, in client coordinates
    int16_t dx, dy;    // how far the mouse moves
    RECT want;         // the window rectangle after
  } drags[] = {
      {50, -10, 30, 15, {40, 35, 240, 185}},   // by the caption
      {-1, 60, 25, 0, {40, 35, 265, 185}},     // the right edge
      {-1, 60, -500, 0, {40, 35, 100, 185}},   // no narrower than three captions
  };
  for (const auto& d : drags) {
    RECT client;
    GetClientRect(h, &client);
    const int16_t x = d.x < 0 ? static_cast<int16_t>(client.right + 2) : d.x;
    PostMouseInput(h, WM_LBUTTONDOWN, x, d.y);
    PostMouseInput(h, WM_MOUSEMOVE, static_cast<int16_t>(x + d.dx / 2), static_cast<int16_t>(d.y + d.dy / 2));
    PostMouseInput(h, WM_LBUTTONUP, static_cast<int16_t>(x + d.dx), static_cast<int16_t>(d.y + d.dy));
    Pump();
    RECT r;
    GetWindowRect(h, &r);
    EXPECT_EQ(r.left, d.want.left) << d.x;
    EXPECT_EQ(r.top, d.want.top) << d.x;
    EXPECT_EQ(r.right, d.want.right) << d.x;
    EXPECT_EQ(r.bottom, d.want.bottom) << d.x;
    EXPECT_EQ(GetCapture(), 0);
  }
}

TEST_F(Frame, TheCursorFollowsThePartUnderTheMouse) {
  const HWND h = Make(WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_VISIBLE);
  const HWND edit = CreateWindow("edit", "", WS_CHILD | WS_VISIBLE, 10, 10, 80, 20, h, 1, kApp, nullptr);
  RECT client;
  GetClientRect(h, &client);
  const struct {
    HWND over;
    int16_t x, y;
    UINT cursor;
  } moves[] = {{edit, 5, 5, IDC_IBEAM},
               {h, static_cast<int16_t>(client.right + 2), 60, IDC_SIZEWE},
               {h, 60, static_cast<int16_t>(client.bottom + 2), IDC_SIZENS},
               {h, static_cast<int16_t>(client.right + 2), static_cast<int16_t>(client.bottom + 2), IDC_SIZENWSE},
               {h, 50, -10, IDC_ARROW}};
  for (const auto& m : moves) {
    PostMouseInput(m.over, WM_MOUSEMOVE, m.x, m.y);
    Pump();
    EXPECT_EQ(GetCursor(), LoadCursor(0, MAKEINTRESOURCE(m.cursor))) << m.cursor;
  }
}

TEST_F(Frame, WindowScrollBars) {
  const HWND h = Make(WS_POPUP | WS_BORDER);
  SetScrollRange(h, SB_VERT, 0, 10, 1);  // brings the bar
  EXPECT_TRUE(GetWindowLong(h, GWL_STYLE) & WS_VSCROLL);
  RECT client;
  GetClientRect(h, &client);
  EXPECT_EQ(client.right, 198 - 17);
  EXPECT_EQ(SetScrollPos(h, SB_VERT, 40, 1), 0);
  EXPECT_EQ(GetScrollPos(h, SB_VERT), 10);  // kept in range
  SetScrollPos(h, SB_VERT, 5, 1);
  EXPECT_EQ(GetScrollPos(h, SB_HORZ), 0);  // the other bar is apart
  int16_t lo = -1, hi = -1;
  GetScrollRange(h, SB_VERT, &lo, &hi);
  EXPECT_EQ(hi, 10);

  // Clicks on the bar at client coordinates right of the client area: the
  // arrows, and the shaft above and below the thumb (at 5 of 0-10: the
  // middle of the shaft).
  const int16_t bar_x = static_cast<int16_t>(client.right + 5);
  struct Case {
    int y;
    WPARAM code;
  };
  const Case cases[] = {{2, SB_LINEUP}, {client.bottom - 2, SB_LINEDOWN}, {25, SB_PAGEUP}, {client.bottom - 25, SB_PAGEDOWN}};
  for (const Case& c : cases) {
    scrolls_.clear();
    PostMouseInput(h, WM_LBUTTONDOWN, bar_x, static_cast<int16_t>(c.y));
    PostMouseInput(h, WM_LBUTTONUP, bar_x, static_cast<int16_t>(c.y));
    Pump();
    const std::vector<std::pair<UINT, WPARAM>> want = {{WM_VSCROLL, c.code}, {WM_VSCROLL, SB_ENDSCROLL}};
    EXPECT_EQ(scrolls_, want) << c.y;
  }
  scrolls_.clear();
  PostMouseInput(h, WM_LBUTTONDOWN, 3, 3);  // the client area still gets its clicks
  Pump();
  EXPECT_EQ(scrolls_, (std::vector<std::pair<UINT, WPARAM>>{{WM_LBUTTONDOWN, 1}}));

  // Dragging the thumb (at 5 of 0-10, in the middle of the shaft) to the
  // bottom: SB_THUMBTRACK on the way, SB_THUMBPOSITION where it is let go.
  const int thumb_y = 17 + 5 * (client.bottom - 3 * 17) / 10 + 3;
  scrolls_.clear();
  PostMouseInput(h, WM_LBUTTONDOWN, bar_x, static_cast<int16_t>(thumb_y));
  PostMouseInput(h, WM_MOUSEMOVE, bar_x, static_cast<int16_t>(thumb_y + 10));
  PostMouseInput(h, WM_MOUSEMOVE, bar_x, static_cast<int16_t>(client.bottom + 40));
  PostMouseInput(h, WM_LBUTTONUP, bar_x, static_cast<int16_t>(client.bottom + 40));
  Pump();
  ASSERT_EQ(scrolls_.size(), 4u);
  EXPECT_EQ(scrolls_[0].second, SB_THUMBTRACK);
  EXPECT_EQ(scrolls_[1], (std::pair<UINT, WPARAM>{WM_VSCROLL, SB_THUMBTRACK}));
  EXPECT_EQ(scrolls_[2], (std::pair<UINT, WPARAM>{WM_VSCROLL, SB_THUMBPOSITION}));
  EXPECT_EQ(scrolls_[3], (std::pair<UINT, WPARAM>{WM_VSCROLL, SB_ENDSCROLL}));
  EXPECT_EQ(thumb_positions_, (std::vector<int>{6, 10, 10}));  // beyond the end: the range's end
  EXPECT_EQ(GetScrollPos(h, SB_VERT), 5);  // the window moves the thumb itself

  SetScrollRange(h, SB_VERT, 0, 0, 1);  // an empty range takes it away
  EXPECT_FALSE(GetWindowLong(h, GWL_STYLE) & WS_VSCROLL);
  GetClientRect(h, &client);
  EXPECT_EQ(client.right, 198);
}

}  // namespace
