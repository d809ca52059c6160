// The ROWBOX pane on an X server (an Xvfb of the test's own), driven through
// its messages and its owner's callbacks only: after scrolling and a range
// selection the window on the screen is, pixel for pixel, the picture the null
// display composes, and every row on it was drawn by the owner with its state.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>

#include "clientlibs/rowbox/rowbox.h"
#include "platform/win16/display.h"
#include "platform/win16/tests/xvfb_fixture.h"

namespace {

using namespace win16;
using namespace rowbox;

constexpr HINSTANCE kApp = 0x0300;
constexpr UINT kId = 41;
constexpr WORD VK_NEXT = 0x22;
constexpr uint32_t kCount = 1000;

ListKey g_answer;
std::map<uint32_t, BOOL>* g_drawn = nullptr;  // item -> selected, as last drawn

intptr_t Data(WORD, uint32_t code, ListKey* key, intptr_t param) {
  const uint32_t n = key != nullptr ? KeyFirst(*key) : 0;
  auto item = [](uint32_t i) -> intptr_t {
    if (i == 0 || i > kCount) return 0;
    g_answer = MakeKey(i, 7, 0x1234);
    return reinterpret_cast<intptr_t>(&g_answer);
  };
  switch (code) {
    case RBC_FIRST: return item(1);
    case RBC_LAST: return item(kCount);
    case RBC_NEXT: return item(n + 1);
    case RBC_PREV: return n > 1 ? item(n - 1) : 0;
    case RBC_ATINDEX: return item(static_cast<uint32_t>(LOWORD(param)) + 1);
    case RBC_EXISTS: return n >= 1 && n <= kCount;
    case RBC_COUNT: return kCount;
  }
  return 0;
}

// A row: its item number in the system font, inverted when selected.
void Draw(WORD, ListKey* key, HDC dc, RECT row, BOOL selected, WORD) {
  const int16_t w = static_cast<int16_t>(row.right - row.left);
  const int16_t h = static_cast<int16_t>(row.bottom - row.top);
  PatBlt(dc, row.left, row.top, w, h, WHITENESS);
  const std::string text = "Item " + std::to_string(KeyFirst(*key));
  TextOut(dc, static_cast<int16_t>(row.left + 2), row.top, text.c_str(),
          static_cast<int16_t>(text.size()));
  if (selected) PatBlt(dc, row.left, row.top, w, h, DSTINVERT);
  if (g_drawn != nullptr) (*g_drawn)[KeyFirst(*key)] = selected;
}

LRESULT ParentProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProc(hwnd, message, wparam, lparam);
}

void Pump() {
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

// A window with a ten-row multiple-selection list of a thousand items,
// scrolled two pages and one row down, with the third to the sixth row of the
// page selected. The frame of the window as composed.
struct Scene {
  HWND parent = 0;
  HWND list = 0;
  uint32_t first = 0, last = 0;  // the selected range
  std::map<uint32_t, BOOL> drawn;

  // Every row painted again: the owner draws the page.
  void Repaint() {
    drawn.clear();
    for (HWND c = GetWindow(list, GW_CHILD); c != 0; c = GetWindow(c, GW_HWNDNEXT))
      InvalidateRect(c, nullptr, TRUE);
    Pump();
  }

  bool Make() {
    g_drawn = &drawn;
    WNDCLASS wc;
    wc.lpfnWndProc = ParentProc;
    wc.hInstance = kApp;
    wc.lpszClassName = "RowBoxScreen";
    wc.hbrBackground = GetStockObject(WHITE_BRUSH);
    RegisterClass(&wc);
    parent = CreateWindow("RowBoxScreen", "Rows", WS_VISIBLE, 20, 100, 240, 180, 0, 0, kApp,
                          nullptr);
    list = CREATEQUENLORLISTBOX(parent, kId, WS_VISIBLE | WS_TABSTOP, 16, TRUE, Data, Draw);
    if (parent == 0 || list == 0) return false;
    MoveWindow(list, 8, 8, 220, 10 * 16, TRUE);
    SetFocus(list);
    Pump();
    for (WORD vk : {VK_NEXT, VK_NEXT, VK_DOWN}) SendMessage(list, WM_KEYDOWN, vk, 0);
    Repaint();
    if (drawn.size() < 6) return false;
    first = std::next(drawn.begin(), 2)->first;
    last = std::next(drawn.begin(), 5)->first;
    const ListKey from = MakeKey(first, 7, 0x1234), to = MakeKey(last, 7, 0x1234);
    int16_t direction = 0;
    if (!RBSELITEMRANGE(list, &from, &to, TRUE, TRUE, &direction)) return false;
    Pump();
    return true;
  }
  DisplayFrame Frame() const {
    DisplayFrame f;
    ComposeWindow(parent, &f);
    return f;
  }
  ~Scene() {
    g_drawn = nullptr;
    if (parent != 0) DestroyWindow(parent);
    WEP(0);
  }
};

TEST(RowBoxOnX11, ScrolledPaneWithARangeSelectedLooksAsOnTheNullDisplay) {
  const xvfb::Picture expected = xvfb::OnTheNullDisplay([] {
    Scene s;
    return s.Make() ? s.Frame() : DisplayFrame{};
  });
  ASSERT_GT(xvfb::BlackPixels(expected), 4u * 16 * 200);  // four inverted rows at least

  xvfb::Server server;
  XVFB_START_OR_SKIP(server);
  Scene s;
  ASSERT_TRUE(s.Make());
  EXPECT_GT(s.first, 10u);  // it scrolled
  // A full repaint, as an exposed window gets: the owner draws every row
  // with its state.
  s.Repaint();
  ASSERT_EQ(s.drawn.size(), 10u);
  for (const auto& [item, selected] : s.drawn)
    EXPECT_EQ(selected != 0, item >= s.first && item <= s.last) << item;

  DisplayFlush();
  const xvfb::Picture shown = xvfb::Screenshot(DisplayNativeWindow(s.parent));
  EXPECT_EQ(xvfb::Difference(expected, shown), "");
}

}  // namespace
