// The null display's composition of a top-level window: the children's
// surfaces over their parent's, in Z-order, clipped to each parent, hidden
// windows left out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win16/display.h"
#include "platform/win16/gdi.h"

namespace {

using namespace win16;

constexpr HINSTANCE kApp = 0x0300;

LRESULT Plain(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProc(hwnd, message, wparam, lparam);
}

void Paint(HWND hwnd, DWORD rop) {
  RECT r;
  GetClientRect(hwnd, &r);
  const HDC dc = GetDC(hwnd);
  PatBlt(dc, 0, 0, r.right, r.bottom, rop);
  ReleaseDC(hwnd, dc);
}

std::vector<std::string> Rows(const DisplayFrame& f) {
  std::vector<std::string> rows;
  for (int y = 0; y < f.height; ++y) {
    std::string row;
    for (int x = 0; x < f.width; ++x) row += f.White(x, y) ? '.' : '#';
    rows.push_back(row);
  }
  return rows;
}

TEST(NullDisplay, ComposesChildrenInZOrderClippedToTheirParents) {
  EXPECT_STREQ(DisplayName(), "null");
  WNDCLASS wc;
  wc.lpfnWndProc = Plain;
  wc.hInstance = kApp;
  wc.lpszClassName = "ComposeTest";
  ASSERT_NE(RegisterClass(&wc), 0);
  auto make = [](LONG style, int16_t x, int16_t y, int16_t cx, int16_t cy, HWND parent) {
    return CreateWindow("ComposeTest", "", style | WS_VISIBLE, x, y, cx, cy, parent, 0, kApp,
                        nullptr);
  };
  const HWND top = make(0, 50, 60, 12, 6, 0);
  // A black box under a white one that overlaps it by a column; a black box
  // reaching out of the window; inside a white box, a black grandchild that
  // reaches out of its parent; a hidden black box.
  const HWND under = make(WS_CHILD, 1, 1, 3, 2, top);
  const HWND over = make(WS_CHILD, 3, 1, 2, 2, top);
  const HWND out = make(WS_CHILD, 10, 4, 5, 5, top);
  const HWND box = make(WS_CHILD, 6, 0, 3, 3, top);
  const HWND inner = make(WS_CHILD, 1, 1, 4, 4, box);
  const HWND hidden = make(WS_CHILD, 0, 5, 12, 1, top);
  ShowWindow(hidden, SW_HIDE);
  SetWindowPos(under, over, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);  // below `over`
  for (HWND black : {under, out, inner, hidden}) Paint(black, BLACKNESS);
  for (HWND white : {over, box}) Paint(white, WHITENESS);

  DisplayFrame f;
  ASSERT_TRUE(ComposeWindow(top, &f));
  EXPECT_EQ(Rows(f), (std::vector<std::string>{"............",  //
                                               ".##....##...",  //
                                               ".##....##...",  //
                                               "............",  //
                                               "..........##",  //
                                               "..........##"}))
      << FrameToPbm(f);
  DestroyWindow(top);
  EXPECT_FALSE(ComposeWindow(top, &f));
}

TEST(NullDisplay, ComposedChildrenKeepEveryPixelAtAnyPlace) {
  WNDCLASS wc;
  wc.lpfnWndProc = Plain;
  wc.hInstance = kApp;
  wc.lpszClassName = "ComposePixels";
  ASSERT_NE(RegisterClass(&wc), 0);
  const HWND top = CreateWindow("ComposePixels", "", WS_VISIBLE, 0, 0, 100, 40, 0, 0, kApp, nullptr);
  // Children at every bit offset, 37 wide (not a whole byte), the last one
  // reaching out of the window, with a pattern that differs in every column.
  std::vector<HWND> children;
  for (int16_t i = 0; i < 8; ++i) {
    const HWND c = CreateWindow("ComposePixels", "", WS_CHILD | WS_VISIBLE,
                                static_cast<int16_t>(i * 9 + i), static_cast<int16_t>(i * 4), 37, 5,
                                top, 0, kApp, nullptr);
    const HDC dc = GetDC(c);
    for (int16_t y = 0; y < 5; ++y)
      for (int16_t x = 0; x < 37; ++x)
        SetPixel(dc, x, y, (x * 7 + y * 3 + i) % 5 < 2 ? RGB(0, 0, 0) : RGB(255, 255, 255));
    ReleaseDC(c, dc);
    children.push_back(c);
  }
  DisplayFrame f;
  ASSERT_TRUE(ComposeWindow(top, &f));
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 100; ++x) {
      bool white = true;
      for (int i = 7; i >= 0; --i) {  // the first made is on top where rows meet
        const int cx = x - (i * 10), cy = y - i * 4;
        if (cx >= 0 && cx < 37 && cy >= 0 && cy < 5) white = (cx * 7 + cy * 3 + i) % 5 >= 2;
      }
      ASSERT_EQ(f.White(x, y), white) << x << "," << y;
    }
  }
  DestroyWindow(top);
}

TEST(NullDisplay, OwnedPopUpsLiveInScreenCoordinatesAndAreNotInTheOwnersPicture) {
  WNDCLASS wc;
  wc.lpfnWndProc = Plain;
  wc.hInstance = kApp;
  wc.lpszClassName = "Owned";
  ASSERT_NE(RegisterClass(&wc), 0);
  const HWND owner = CreateWindow("Owned", "", WS_VISIBLE, 50, 50, 300, 200, 0, 0, kApp, nullptr);
  const HWND popup =
      CreateWindow("Owned", "", WS_POPUP | WS_VISIBLE, 100, 100, 40, 30, owner, 0, kApp, nullptr);
  ASSERT_NE(popup, 0);
  EXPECT_EQ(GetParent(popup), owner);
  RECT r;
  GetWindowRect(popup, &r);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 100);
  POINT p{5, 6};
  ClientToScreen(popup, &p);
  EXPECT_EQ(p.x, 105);
  EXPECT_EQ(p.y, 106);
  // A child of the pop-up is placed from the pop-up, which is on the screen.
  const HWND child = CreateWindow("Owned", "", WS_CHILD | WS_VISIBLE, 2, 3, 10, 10, popup, 0, kApp, nullptr);
  GetWindowRect(child, &r);
  EXPECT_EQ(r.left, 102);
  EXPECT_EQ(r.top, 103);
  Paint(popup, BLACKNESS);
  Paint(owner, WHITENESS);
  DisplayFrame f;
  ASSERT_TRUE(ComposeWindow(owner, &f));
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) ASSERT_TRUE(f.White(x, y)) << x << "," << y;
  DestroyWindow(owner);
}

}  // namespace
