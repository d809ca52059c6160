// ROWBOX driven on the null display by an owner whose list is generated on
// demand (up to a million keys): the owner's callback log, the page as the
// draw callback paints it, the keyboard, clicks and the exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "clientlibs/rowbox/rowbox.h"
#include "clientlibs/rowbox/rowbox_internal.h"
#include "platform/win16/controls.h"
#include "platform/win16/cursor.h"
#include "platform/win16/global_memory.h"

namespace {

using namespace win16;
using namespace rowbox;

constexpr HINSTANCE kApp = 0x0300;
constexpr UINT kId = 41;
constexpr WORD VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24;
constexpr UINT WM_CANCELMODE = 0x001F;

// The owner: items 1..count, the key of item n is (n, 7, 0x1234).
struct Owner {
  uint32_t count = 0;
  bool answer_null = false;
  std::vector<uint32_t> codes;      // every data callback, in order
  std::vector<const void*> key_ptrs;  // the key pointer each call received
  std::vector<intptr_t> params;
  std::vector<uint32_t> keys_seen;  // first part of the key of each call (0 without key)
  std::map<int, uint32_t> drawn;    // row -> item, from the last paints
  std::vector<std::array<int, 4>> draws;  // row, item, selected, action
  std::vector<RECT> rects;
  ListKey answer;
  std::map<uint32_t, int> exists_gone;  // items that no longer exist
  HWND reenter = 0;  // a control the owner refills from inside its next RBC_NEXT
  std::vector<std::string> finds;         // the texts of RBC_FIND
  std::map<std::string, uint32_t> found;  // text -> item RBC_FIND answers (else NULL)
  std::string caption;                    // RBC_FINDCAPTION's answer ("" answers NULL)
  std::vector<int> font_heights;          // the cell height of the font each row is drawn in
  bool bars = false;                      // rows also show their item as a bar of its length

  size_t Calls(uint32_t code) const {
    size_t n = 0;
    for (uint32_t c : codes) n += c == code;
    return n;
  }
  size_t KeyCalls() const {
    return Calls(RBC_FIRST) + Calls(RBC_NEXT) + Calls(RBC_PREV) + Calls(RBC_LAST) +
           Calls(RBC_ATINDEX);
  }
  void Clear() {
    codes.clear();
    key_ptrs.clear();
    params.clear();
    keys_seen.clear();
    draws.clear();
    finds.clear();
  }
  intptr_t Item(uint32_t n) {
    if (answer_null || n == 0 || n > count) return 0;
    answer = MakeKey(n, 7, 0x1234);
    return reinterpret_cast<intptr_t>(&answer);
  }
};
Owner* g_owner = nullptr;

intptr_t OwnerData(WORD id, uint32_t code, ListKey* key, intptr_t param) {
  Owner& o = *g_owner;
  EXPECT_EQ(id, kId);
  o.codes.push_back(code);
  o.key_ptrs.push_back(key);
  o.params.push_back(param);
  const uint32_t n = key ? KeyFirst(*key) : 0;
  o.keys_seen.push_back(n);
  switch (code) {
    case RBC_FIRST: return o.Item(1);
    case RBC_LAST: return o.Item(o.count);
    case RBC_NEXT:
      if (o.reenter) {
        const HWND hwnd = o.reenter;
        o.reenter = 0;
        RBUPDATEPAGE(hwnd, nullptr);  // the fill running now ignores it
      }
      return o.Item(n + 1);
    case RBC_PREV: return n > 1 ? o.Item(n - 1) : 0;
    case RBC_ATINDEX: return o.Item(static_cast<uint32_t>(param) + 1);
    case RBC_EXISTS: return n >= 1 && n <= o.count && !o.exists_gone.count(n);
    case RBC_COUNT: return o.answer_null ? 0 : static_cast<intptr_t>(o.count);
    case RBC_FIND: {
      const std::string text = reinterpret_cast<const char*>(param);
      o.finds.push_back(text);
      auto it = o.found.find(text);
      return it == o.found.end() ? 0 : o.Item(it->second);
    }
    case RBC_FINDCAPTION:
      return o.caption.empty() ? 0 : reinterpret_cast<intptr_t>(o.caption.c_str());
    default: return 0;
  }
}

void OwnerDraw(WORD id, ListKey* key, HDC dc, RECT row, BOOL selected, WORD action) {
  EXPECT_EQ(id, kId);
  Owner& o = *g_owner;
  const int index = row.bottom > row.top ? row.top / (row.bottom - row.top) : -1;
  o.drawn[index] = KeyFirst(*key);
  o.draws.push_back({index, static_cast<int>(KeyFirst(*key)), selected, action});
  o.rects.push_back(row);
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  o.font_heights.push_back(tm.tmHeight);
  PatBlt(dc, row.left, row.top, static_cast<int16_t>(row.right - row.left),
         static_cast<int16_t>(row.bottom - row.top), selected ? BLACKNESS : WHITENESS);
  if (o.bars)
    PatBlt(dc, row.left, static_cast<int16_t>(row.top + 4), static_cast<int16_t>(KeyFirst(*key) % 90 * 2 + 1), 8,
           selected ? WHITENESS : BLACKNESS);
}

// What the parent does each time a modal box over it waits for input; when
// the steps run out the box is destroyed, so no test waits for a person.
std::vector<std::function<void(HWND box)>> g_idle_steps;
size_t g_idles = 0;

LRESULT ParentProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == 0x0121) {  // WM_ENTERIDLE
    const auto box = static_cast<HWND>(lparam);
    if (g_idles < g_idle_steps.size())
      g_idle_steps[g_idles++](box);
    else
      DestroyWindow(box);
    return 0;
  }
  return DefWindowProc(hwnd, message, wparam, lparam);
}

class RowBox : public ::testing::Test {
 protected:
  void SetUp() override {
    g_owner = &owner_;
    WNDCLASS wc;
    wc.lpfnWndProc = ParentProc;
    wc.hInstance = kApp;
    wc.lpszClassName = "RowBoxParent";
    RegisterClass(&wc);
    parent_ = CreateWindow("RowBoxParent", "", WS_VISIBLE, 0, 0, 400, 400, 0, 0, kApp, nullptr);
    ASSERT_NE(parent_, 0);
  }
  void TearDown() override {
    g_idle_steps.clear();
    g_idles = 0;
    uint8_t keys[256] = {};
    SetKeyboardState(keys);
    DestroyWindow(parent_);
    WEP(0);
    g_owner = nullptr;
  }
  // A control of `rows` rows of 16 pixels (plus `extra` pixels) over `count` items.
  HWND Make(uint32_t count, int rows, bool multiple = false, int extra = 0, int16_t height = 16) {
    owner_.count = count;
    HWND hwnd = CREATEQUENLORLISTBOX(parent_, kId, WS_VISIBLE | WS_TABSTOP, height, multiple,
                                     OwnerData, OwnerDraw);
    EXPECT_NE(hwnd, 0);
    MoveWindow(hwnd, 0, 0, 200, static_cast<int16_t>(rows * 16 + extra), TRUE);
    pane_ = PaneOf(hwnd);
    scroll_ = ScrollOf(hwnd);
    return hwnd;
  }
  static HWND ChildOfClass(HWND hwnd, bool scroll) {
    for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      char name[64] = {};
      GetClassName(c, name, sizeof name);
      if ((std::string(name) == "scrollbar") == scroll) return c;
    }
    return 0;
  }
  static HWND PaneOf(HWND hwnd) { return ChildOfClass(hwnd, false); }
  static HWND ScrollOf(HWND hwnd) { return ChildOfClass(hwnd, true); }
  // The page as painted: item numbers, top row first.
  std::vector<uint32_t> Page() {
    owner_.drawn.clear();
    InvalidateRect(pane_, nullptr, TRUE);
    UpdateWindow(pane_);
    std::vector<uint32_t> page;
    for (const auto& [row, item] : owner_.drawn) page.push_back(item);
    return page;
  }
  static std::vector<uint32_t> Range(uint32_t first, uint32_t last) {
    std::vector<uint32_t> r;
    for (uint32_t i = first; i <= last; ++i) r.push_back(i);
    return r;
  }
  uint32_t Current(HWND hwnd) { return KeyFirst(*RBGETCURSEL(hwnd)); }
  void Key(HWND hwnd, WORD vk) { SendMessage(hwnd, WM_KEYDOWN, vk, 0); }

  Owner owner_;
  HWND parent_ = 0, pane_ = 0, scroll_ = 0;
};

TEST(RowBoxKeys, EqualityIgnoresTheSpareByteAndZeroMeansNoItem) {
  ListKey a = MakeKey(5, 1, 0x0203), b = a;
  b.bytes[7] = 0x99;
  EXPECT_TRUE(SameKey(a, b));
  b.bytes[6] ^= 1;
  EXPECT_FALSE(SameKey(a, b));
  ListKey z;
  z.bytes[7] = 0xFF;
  EXPECT_TRUE(IsZeroKey(z));
  EXPECT_FALSE(IsZeroKey(MakeKey(0, 0, 1)));
  EXPECT_EQ(KeyFirst(MakeKey(0x01020304, 0, 0)), 0x01020304u);
  EXPECT_EQ(MakeKey(0, 0, 0x0506).bytes[5], 6);  // third part little-endian, unaligned
  EXPECT_EQ(MakeKey(0, 0, 0x0506).bytes[6], 5);
}

TEST(RowBoxModule, ExportsEveryEntryPoint) {
  const std::string cmd = std::string("nm -D --defined-only ") + ROWBOX_PATH;
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[512];
  while (fgets(buf, sizeof buf, pipe)) out += buf;
  pclose(pipe);
  for (const char* name :
       {"RBSELITEMRANGE", "RBUPDATEPAGE", "RBGETSEL", "RBSETSEL", "RBENABLEDRAGDROP", "RBRESET",
        "RBSETFONT", "RBSELECTFIRST", "SETUSERDATA", "GETUSERDATA", "RBGETCOUNT", "RBGETCURSEL",
        "RBSETCURSEL", "RBGETSELCOUNT", "RBGETSELITEMS", "CREATEQUENLORLISTBOX", "DATEADD", "WEP"})
    EXPECT_NE(out.find(std::string(" T ") + name + "\n"), std::string::npos) << name;
  EXPECT_EQ(out.find("AskOwner"), std::string::npos);
  EXPECT_EQ(out.find("ZeroKey"), std::string::npos);
}

TEST_F(RowBox, CreationAsksFirstAndCountAndKeepsOnlyThreeStyles) {
  owner_.count = 3;
  HWND hwnd = CREATEQUENLORLISTBOX(parent_, kId, WS_POPUP | WS_BORDER | 0x00FF, 16, FALSE,
                                   OwnerData, OwnerDraw);
  ASSERT_NE(hwnd, 0);
  ASSERT_GE(owner_.codes.size(), 2u);
  EXPECT_EQ(owner_.codes.front(), RBC_FIRST);
  EXPECT_EQ(owner_.Calls(RBC_COUNT), 1u);
  const LONG style = GetWindowLong(hwnd, GWL_STYLE);
  EXPECT_EQ(style & 0xFFFF, 0);
  EXPECT_EQ(style & WS_POPUP, 0);
  EXPECT_NE(style & WS_CHILD, 0);
  EXPECT_NE(style & WS_BORDER, 0);
  EXPECT_FALSE(IsWindowVisible(hwnd));  // WS_VISIBLE was not asked for
  EXPECT_EQ(GetDlgCtrlID(hwnd), static_cast<int16_t>(kId));
  EXPECT_EQ(SendMessage(hwnd, WM_GETDLGCODE, 0, 0), 4);
  EXPECT_EQ(SETUSERDATA(hwnd, 0xDEADBEEF), 0xDEADBEEFu);
  EXPECT_EQ(GETUSERDATA(hwnd), 0xDEADBEEFu);
}

TEST_F(RowBox, KeysReachTheOwnerAsCopiesInOneSharedBlock) {
  HWND hwnd = Make(50, 4);
  Key(hwnd, VK_NEXT);
  Key(hwnd, VK_DOWN);
  const void* block = nullptr;
  for (size_t i = 0; i < owner_.codes.size(); ++i) {
    if (!owner_.key_ptrs[i]) continue;
    if (!block) block = owner_.key_ptrs[i];
    EXPECT_EQ(owner_.key_ptrs[i], block);  // always the key block, never the page's nodes
    EXPECT_NE(owner_.key_ptrs[i], &owner_.answer);
  }
  ASSERT_NE(block, nullptr);
  const HGLOBAL handle = GlobalHandle(block);
  ASSERT_NE(handle, 0);
  EXPECT_EQ(GlobalSize(handle), 8u);
  const size_t blocks = GlobalBlockCount();
  DestroyWindow(hwnd);
  EXPECT_EQ(RBGETCOUNT(hwnd), 0);  // the dead control is found and deleted
  EXPECT_EQ(GlobalBlockCount(), blocks - 1);
  EXPECT_EQ(GlobalHandle(block), 0);
}

TEST_F(RowBox, OwnerAnsweringNullGivesAnEmptyGreyListThatStillReportsMoves) {
  owner_.answer_null = true;
  HWND hwnd = Make(0, 4);
  EXPECT_TRUE(Page().empty());
  EXPECT_FALSE(IsWindowEnabled(scroll_));
  // The grey background of the stock light-grey brush where no row is drawn.
  const HDC dc = GetDC(pane_);
  EXPECT_EQ(GetPixel(dc, 5, 5), RGB(192, 192, 192));
  ReleaseDC(pane_, dc);
  owner_.Clear();
  for (WORD vk : {VK_UP, VK_DOWN, VK_PRIOR, VK_NEXT, VK_HOME, VK_END}) Key(hwnd, vk);
  EXPECT_EQ(owner_.Calls(RBC_SELCHANGE), 6u);
  SendMessage(hwnd, WM_CHAR, 13, 0);
  EXPECT_EQ(owner_.Calls(RBC_ACTIVATE), 0u);
  EXPECT_EQ(Current(hwnd), 0u);
  EXPECT_EQ(RBSELECTFIRST(hwnd), 0);
}

TEST_F(RowBox, HalfAVisibleRowCountsAndRowHeightZeroNeverDivides) {
  struct Case {
    int extra_pixels;  // on top of 2 rows of 16
    int16_t row_height;
    size_t rows;
  } cases[] = {{8, 16, 3}, {6, 16, 2}, {0, 16, 2}, {-27, 16, 1}, {8, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra_pixels);
    HWND hwnd = Make(100, 2, false, c.extra_pixels, c.row_height);
    EXPECT_EQ(Page().size(), c.rows);
    if (c.row_height == 0) {
      // The page holds one row, and the keys still move it.
      Key(hwnd, VK_DOWN);
      EXPECT_NE(Current(hwnd), 0u);
      EXPECT_TRUE(owner_.drawn.empty());
    }
    DestroyWindow(hwnd);
  }
}

TEST_F(RowBox, AMillionItemsMoveWithABoundedNumberOfOwnerCalls) {
  HWND hwnd = Make(1000000, 10);
  EXPECT_EQ(Page(), Range(1, 10));
  struct Step {
    WORD vk;
    uint32_t top;
    uint32_t current;
  } steps[] = {
      {VK_END, 999991, 1000000},  // the last page ends with the last item
      {VK_HOME, 1, 1},
      {VK_NEXT, 10, 19},  // forward by one row fewer than the page holds
      {VK_NEXT, 19, 28},
      {VK_PRIOR, 8, 8},   // back by one row more
      {VK_DOWN, 8, 9},
      {VK_UP, 8, 8},
      {VK_UP, 7, 7},      // on row 0: the page scrolls one line
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.vk);
    owner_.Clear();
    Key(hwnd, s.vk);
    EXPECT_LE(owner_.KeyCalls(), 22u);  // never one per item
    EXPECT_EQ(owner_.Calls(RBC_SELCHANGE), 1u);
    EXPECT_EQ(Current(hwnd), s.current);
    const std::vector<uint32_t> page = Page();
    ASSERT_EQ(page.size(), 10u);
    EXPECT_EQ(page.front(), s.top);
  }
  Key(hwnd, VK_END);
  EXPECT_EQ(GetScrollPos(scroll_, SB_CTL), 32700);
  int16_t low = 0, high = 0;
  GetScrollRange(scroll_, SB_CTL, &low, &high);
  EXPECT_EQ(high, 32700);  // the count is capped to fit a scroll position
}

TEST_F(RowBox, UpOnTheFirstRowAsksForThePreviousItemAndStays) {
  HWND hwnd = Make(30, 5);
  Key(hwnd, VK_HOME);
  owner_.Clear();
  Key(hwnd, VK_UP);
  EXPECT_EQ(owner_.Calls(RBC_PREV), 1u);
  EXPECT_EQ(owner_.Calls(RBC_SELCHANGE), 1u);
  EXPECT_EQ(Current(hwnd), 1u);
  EXPECT_EQ(Page(), Range(1, 5));
  // Down past the end of a short list stays on its last item.
  HWND small = Make(3, 5);
  for (int i = 0; i < 5; ++i) Key(small, VK_DOWN);
  EXPECT_EQ(Current(small), 3u);
  EXPECT_EQ(Page(), Range(1, 3));
}

TEST_F(RowBox, ThumbReleaseJumpsToTheIndexAndAZeroAnswerChangesNothing) {
  HWND hwnd = Make(100, 10);
  SendMessage(hwnd, WM_VSCROLL, 5, 40);  // tracking asks nothing
  owner_.Clear();
  SendMessage(hwnd, WM_VSCROLL, SB_THUMBPOSITION, 40);
  EXPECT_EQ(owner_.Calls(RBC_ATINDEX), 1u);
  EXPECT_EQ(LOWORD(owner_.params[0]), 40);
  EXPECT_EQ(Page(), Range(41, 50));
  EXPECT_EQ(GetScrollPos(scroll_, SB_CTL), 40);
  // Near the end the page is filled upward so it still ends with the last item.
  SendMessage(hwnd, WM_VSCROLL, SB_THUMBPOSITION, 97);
  EXPECT_EQ(Page(), Range(91, 100));
  owner_.count = 50;  // index 97 no longer exists: ATINDEX answers NULL
  SendMessage(hwnd, WM_VSCROLL, SB_THUMBPOSITION, 97);
  EXPECT_EQ(Page(), Range(91, 100));
  EXPECT_EQ(GetScrollPos(scroll_, SB_CTL), 97);
}

TEST_F(RowBox, TheScrollBarTakesClicksOnItsArrowsAndShaftButNotTheFocus) {
  HWND hwnd = Make(100, 10);  // a bar 160 pixels high: arrows of 17, thumb at the top
  SetFocus(hwnd);
  const auto click = [&](int16_t y) {
    PostMouseInput(scroll_, WM_LBUTTONDOWN, 8, y);
    PostMouseInput(scroll_, WM_LBUTTONUP, 8, y);
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  };
  owner_.Clear();
  click(155);  // the down arrow: a line
  EXPECT_EQ(owner_.Calls(RBC_NEXT), 1u);
  EXPECT_EQ(Page(), Range(2, 11));
  EXPECT_EQ(GetScrollPos(scroll_, SB_CTL), 1);
  click(100);  // the shaft below the thumb: a page, one row fewer than it holds
  EXPECT_EQ(Page(), Range(11, 20));
  click(5);  // the up arrow
  EXPECT_EQ(Page(), Range(10, 19));
  EXPECT_EQ(GetFocus(), hwnd);  // the list keeps the keyboard
  EXPECT_EQ(GetCapture(), 0);
}

TEST_F(RowBox, RowsArePaintedByTheOwnerWithRectanglesAndStates) {
  HWND hwnd = Make(20, 4);
  Page();
  ASSERT_EQ(owner_.rects.size(), 4u);
  const RECT r = owner_.rects[2];
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 32);
  EXPECT_EQ(r.bottom, 48);
  EXPECT_EQ(r.right, 200 - GetSystemMetrics(SM_CXVSCROLL));
  owner_.Clear();
  SendMessage(pane_, WM_LBUTTONDOWN, 0, MAKELPARAM(10, 20));  // row 1
  SendMessage(pane_, WM_LBUTTONUP, 0, MAKELPARAM(10, 20));
  EXPECT_EQ(Current(hwnd), 2u);
  EXPECT_EQ(GetFocus(), hwnd);
  EXPECT_EQ(owner_.Calls(RBC_SELCHANGE), 1u);
  ASSERT_EQ(owner_.draws.size(), 1u);
  EXPECT_EQ(owner_.draws[0], (std::array<int, 4>{1, 2, 1, kDrawState}));
  owner_.Clear();
  SendMessage(pane_, WM_LBUTTONDOWN, 0, MAKELPARAM(10, 50));  // row 3
  ASSERT_EQ(owner_.draws.size(), 2u);
  EXPECT_EQ(owner_.draws[0], (std::array<int, 4>{1, 2, 0, kDrawState}));
  EXPECT_EQ(owner_.draws[1], (std::array<int, 4>{3, 4, 1, kDrawState}));
  // A full repaint draws the current row selected, the others not.
  owner_.Clear();
  Page();
  for (const auto& d : owner_.draws) EXPECT_EQ(d[2], d[1] == 4) << d[0];
  const HDC dc = GetDC(pane_);
  EXPECT_EQ(GetPixel(dc, 5, 3 * 16 + 4), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 5, 2 * 16 + 4), RGB(255, 255, 255));
  ReleaseDC(pane_, dc);
  // A click below the last row, double click, right button.
  HWND few = Make(2, 4);
  owner_.Clear();
  SendMessage(pane_, WM_LBUTTONDOWN, 0, MAKELPARAM(10, 50));
  EXPECT_EQ(owner_.Calls(RBC_SELCHANGE), 0u);
  EXPECT_EQ(Current(few), 0u);
  SendMessage(pane_, WM_LBUTTONDBLCLK, 0, MAKELPARAM(10, 20));
  SendMessage(pane_, WM_RBUTTONDOWN, 0, MAKELPARAM(11, 60));
  ASSERT_EQ(owner_.codes, (std::vector<uint32_t>{RBC_ACTIVATE, RBC_RBUTTON}));
  EXPECT_EQ(owner_.keys_seen, (std::vector<uint32_t>{2, 0}));
  EXPECT_EQ(owner_.params[0], MAKELPARAM(10, 20));
  EXPECT_EQ(owner_.params[1], MAKELPARAM(11, 60));
}

// A key that scrolls the page moves the rows on the screen and has the
// owner draw only the rows that changed; the pane then shows what a full
// repaint shows, with a part row at the bottom and on a page not yet full.
TEST_F(RowBox, ScrollingKeysDrawOnlyTheRowsThatChanged) {
  owner_.bars = true;
  auto shown = [&] {
    BITMAP bm;
    if (GetObject(WindowSurface(pane_), sizeof bm, &bm) != sizeof bm || bm.bmBits == nullptr) return std::vector<uint8_t>();
    const auto* bits = static_cast<const uint8_t*>(bm.bmBits);
    return std::vector<uint8_t>(bits, bits + static_cast<size_t>(bm.bmHeight) * bm.bmWidthBytes);
  };
  struct Case {
    uint32_t count;
    int extra;
  } cases[] = {{200, 0}, {200, 9}, {12, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " items, " + std::to_string(c.extra) + " pixels more");
    HWND hwnd = Make(c.count, 10, false, c.extra);
    SetFocus(hwnd);
    Page();
    std::vector<WORD> keys(14, VK_DOWN);
    keys.insert(keys.end(), 16, VK_UP);
    keys.insert(keys.end(), {VK_NEXT, VK_DOWN, VK_PRIOR, VK_UP});
    for (size_t i = 0; i < keys.size(); ++i) {
      owner_.Clear();
      Key(hwnd, keys[i]);
      UpdateWindow(pane_);
      if (keys[i] == VK_DOWN || keys[i] == VK_UP) {
        EXPECT_LE(owner_.draws.size(), 4u) << "key " << i;
      }
      const std::vector<uint8_t> after_keys = shown();
      ASSERT_FALSE(after_keys.empty());
      Page();
      EXPECT_TRUE(shown() == after_keys) << "key " << i;
    }
    DestroyWindow(hwnd);
  }
}

TEST_F(RowBox, CharactersGoToTheOwnerOrAreIgnored) {
  HWND first = Make(5, 3);
  HWND second = CREATEQUENLORLISTBOX(parent_, kId, WS_VISIBLE | WS_TABSTOP, 16, FALSE, OwnerData,
                                     OwnerDraw);
  SetFocus(first);
  owner_.Clear();
  SendMessage(first, WM_KEYDOWN, VK_TAB, 0);
  SendMessage(first, WM_CHAR, 9, 0);
  EXPECT_EQ(GetFocus(), second);
  SendMessage(first, WM_CHAR, 27, 0);
  SendMessage(pane_, WM_CHAR, 8, 0);   // the pane forwards its characters
  SendMessage(pane_, WM_CHAR, 32, 0);
  SendMessage(first, WM_CHAR, 13, 0);  // no current item yet
  ASSERT_EQ(owner_.codes, (std::vector<uint32_t>{RBC_TABESC, RBC_TABESC}));
  EXPECT_EQ(owner_.params[0], MAKELPARAM(0, 9));
  EXPECT_EQ(owner_.params[1], MAKELPARAM(0, 27));
  Key(first, VK_DOWN);
  owner_.Clear();
  SendMessage(first, WM_CHAR, 13, 0);
  ASSERT_EQ(owner_.codes, (std::vector<uint32_t>{RBC_ACTIVATE}));
  EXPECT_EQ(owner_.keys_seen[0], 2u);  // Down from no current row lands on row 1
}

TEST_F(RowBox, SetCurSelResetAndUpdatePage) {
  HWND hwnd = Make(100, 5);
  ListKey k = MakeKey(60, 7, 0x1234);
  owner_.Clear();
  EXPECT_EQ(RBSETCURSEL(hwnd, &k), 1);
  EXPECT_EQ(owner_.codes.back(), RBC_SELCHANGE);
  EXPECT_EQ(Current(hwnd), 60u);
  EXPECT_EQ(Page(), Range(60, 64));
  // The top row is gone: re-validation drops it, and the current key with it.
  owner_.exists_gone[60] = 1;
  RBUPDATEPAGE(hwnd, nullptr);
  EXPECT_EQ(Page(), Range(61, 65));
  EXPECT_EQ(Current(hwnd), 0u);
  owner_.count = 7;
  RBRESET(hwnd);
  EXPECT_EQ(Page(), Range(1, 5));
  EXPECT_EQ(RBGETCOUNT(hwnd), 7);
  int16_t low = 0, high = 0;
  GetScrollRange(scroll_, SB_CTL, &low, &high);
  EXPECT_EQ(high, 2);
  EXPECT_EQ(RBSELECTFIRST(hwnd), 1);
  EXPECT_EQ(Current(hwnd), 1u);
  // Multiple-selection exports do nothing on a single-selection list.
  EXPECT_EQ(RBSETSEL(hwnd, TRUE, &k), 0);
  EXPECT_EQ(RBGETSELCOUNT(hwnd), 0);
}

TEST_F(RowBox, AnOwnerRefillingFromInsideACallbackDoesNotDisturbTheFill) {
  HWND hwnd = Make(100, 5);
  ListKey k = MakeKey(30, 7, 0x1234);
  owner_.reenter = hwnd;
  RBUPDATEPAGE(hwnd, &k);
  EXPECT_EQ(owner_.reenter, 0);
  EXPECT_EQ(Page(), Range(30, 34));
}

TEST_F(RowBox, MultipleSelectionRangesAndTheCurrentKeyPointer) {
  HWND hwnd = Make(100, 5, true);
  const ListKey* cur = RBGETCURSEL(hwnd);
  ASSERT_NE(cur, nullptr);
  EXPECT_TRUE(IsZeroKey(*cur));
  ListKey k3 = MakeKey(3, 7, 0x1234), k6 = MakeKey(6, 7, 0x1234);
  int16_t direction = 0;
  EXPECT_EQ(RBSELITEMRANGE(hwnd, &k3, &k3, TRUE, FALSE, &direction), 1);
  EXPECT_EQ(direction, 1);
  EXPECT_EQ(RBGETSELCOUNT(hwnd), 1);
  direction = 0;
  EXPECT_EQ(RBSELITEMRANGE(hwnd, &k3, &k6, TRUE, TRUE, &direction), 1);
  EXPECT_EQ(direction, -1);  // towards the last item
  ListKey got[8];
  ASSERT_EQ(RBGETSELITEMS(hwnd, 8, got), 4);
  EXPECT_EQ(KeyFirst(got[0]), 3u);
  EXPECT_EQ(KeyFirst(got[3]), 6u);
  EXPECT_EQ(RBSELITEMRANGE(hwnd, &k6, &k3, FALSE, TRUE, &direction), 1);  // only clears
  EXPECT_EQ(RBGETSELCOUNT(hwnd), 0);
  EXPECT_EQ(RBSELITEMRANGE(hwnd, &k6, &k3, TRUE, FALSE, nullptr), 0);
  EXPECT_EQ(RBSETSEL(hwnd, TRUE, &k6), 0);
  EXPECT_EQ(RBSETSEL(hwnd, TRUE, &k6), 1);
  EXPECT_TRUE(RBGETSEL(hwnd, &k6));
  EXPECT_EQ(RBGETSELCOUNT(hwnd), 1);
}

TEST_F(RowBox, ClicksInAMultipleSelectionListSelectOneRowOrToggleWithCtrl) {
  HWND hwnd = Make(20, 5, true);
  const auto click = [this](int row) {
    SendMessage(pane_, WM_LBUTTONDOWN, 0, MAKELPARAM(10, static_cast<WORD>(row * 16 + 3)));
    SendMessage(pane_, WM_LBUTTONUP, 0, MAKELPARAM(10, static_cast<WORD>(row * 16 + 3)));
  };
  const auto selected = [hwnd] {
    ListKey got[8];
    std::vector<uint32_t> items;
    const int16_t n = RBGETSELITEMS(hwnd, 8, got);
    for (int16_t i = 0; i < n; ++i) items.push_back(KeyFirst(got[i]));
    return items;
  };
  click(1);
  click(3);  // a plain click keeps only its row
  EXPECT_EQ(selected(), (std::vector<uint32_t>{4}));
  uint8_t keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  owner_.Clear();
  click(0);
  click(2);
  EXPECT_EQ(selected(), (std::vector<uint32_t>{4, 1, 3}));  // in the order selected
  click(3);  // toggled off again
  EXPECT_EQ(selected(), (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(owner_.draws.back(), (std::array<int, 4>{3, 4, 0, kDrawRow}));
  keys[VK_CONTROL] = 0;
  SetKeyboardState(keys);
  SendMessage(hwnd, WM_CHAR, 13, 0);  // Enter activates the first selected key
  EXPECT_EQ(owner_.codes.back(), RBC_ACTIVATE);
  EXPECT_EQ(owner_.keys_seen.back(), 1u);
  EXPECT_EQ(RBSELECTFIRST(hwnd), 1);
  EXPECT_EQ(selected(), (std::vector<uint32_t>{1}));
}

TEST_F(RowBox, RowsAreDrawnInTheFontTheOwnerSet) {
  HWND hwnd = Make(10, 3);
  LOGFONT lf;
  lf.lfHeight = -30;
  std::strcpy(lf.lfFaceName, "Arial");
  EXPECT_EQ(RBSETFONT(hwnd, nullptr), 0);
  EXPECT_NE(RBSETFONT(hwnd, &lf), 0);
  owner_.font_heights.clear();
  Page();
  ASSERT_EQ(owner_.font_heights.size(), 3u);
  for (int h : owner_.font_heights) EXPECT_GT(h, 30);
  lf.lfHeight = -10;  // a new font replaces the old one
  EXPECT_NE(RBSETFONT(hwnd, &lf), 0);
  owner_.font_heights.clear();
  Page();
  for (int h : owner_.font_heights) EXPECT_LT(h, 16);
}

// ---------------------------------------------------------------- multiple selection

// The keys Ctrl and Shift held (or not) for the clicks and keys that follow.
void Hold(bool ctrl, bool shift) {
  uint8_t keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_CONTROL] = ctrl ? 0x80 : 0;
  keys[VK_SHIFT] = shift ? 0x80 : 0;
  SetKeyboardState(keys);
}

std::vector<uint32_t> SelectedItems(HWND hwnd, bool sorted = true) {
  std::vector<ListKey> got(20000);
  const int16_t n = RBGETSELITEMS(hwnd, static_cast<WORD>(got.size()), got.data());
  std::vector<uint32_t> items;
  for (int16_t i = 0; i < n; ++i) items.push_back(KeyFirst(got[static_cast<size_t>(i)]));
  if (sorted) std::sort(items.begin(), items.end());
  return items;
}

class RowBoxSelection : public RowBox {
 protected:
  void Click(int row) {
    SendMessage(pane_, WM_LBUTTONDOWN, 1, MAKELPARAM(10, static_cast<WORD>(row * 16 + 3)));
    SendMessage(pane_, WM_LBUTTONUP, 0, MAKELPARAM(10, static_cast<WORD>(row * 16 + 3)));
  }
  PaneState State(HWND hwnd) {
    PaneState s;
    EXPECT_TRUE(GetPaneState(hwnd, &s));
    return s;
  }
};

TEST_F(RowBoxSelection, ShiftClickFromACtrlAnchorReplacesOnceThenMovesOnlyTheEnd) {
  HWND hwnd = Make(20, 8, true);
  Click(7);  // item 8 alone
  Hold(true, false);
  Click(5);  // item 6 toggled on
  Click(5);  // and off again: it is the anchor now
  EXPECT_EQ(SelectedItems(hwnd), (std::vector<uint32_t>{8}));
  EXPECT_EQ(KeyFirst(State(hwnd).anchor), 6u);
  Hold(false, true);
  Click(2);  // the first extension from the new anchor: exactly 3..6
  EXPECT_EQ(SelectedItems(hwnd), (std::vector<uint32_t>{3, 4, 5, 6}));
  owner_.Clear();
  Click(4);  // the same anchor: only 3 and 4 change
  EXPECT_EQ(SelectedItems(hwnd), (std::vector<uint32_t>{5, 6}));
  std::vector<std::array<int, 4>> state_draws;
  for (const auto& d : owner_.draws)
    if (d[3] == kDrawState) state_draws.push_back(d);
  std::sort(state_draws.begin(), state_draws.end());
  EXPECT_EQ(state_draws, (std::vector<std::array<int, 4>>{{2, 3, 0, kDrawState},
                                                          {3, 4, 0, kDrawState}}));
  EXPECT_EQ(KeyFirst(State(hwnd).range_end), 5u);
}

TEST_F(RowBoxSelection, ShiftArrowsGrowAndShrinkTheRangeAcrossTheAnchor) {
  HWND hwnd = Make(50, 6, true);
  Click(2);  // anchor: item 3
  Hold(false, true);
  struct Step {
    WORD vk;
    int times;
    std::vector<uint32_t> selected;
  } steps[] = {
      {VK_DOWN, 3, {3, 4, 5, 6}},
      {VK_UP, 1, {3, 4, 5}},     // towards the anchor deselects
      {VK_UP, 3, {2, 3}},        // through the anchor and on beyond it
      {VK_UP, 1, {1, 2, 3}},
      {VK_UP, 1, {1, 2, 3}},     // the first item: nothing before it
      {VK_DOWN, 5, {3, 4, 5, 6}},
      {VK_NEXT, 1, {3, 4, 5, 6, 7, 8, 9, 10, 11}},  // a page down from item 6
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.vk);
    for (int i = 0; i < s.times; ++i) Key(hwnd, s.vk);
    EXPECT_EQ(SelectedItems(hwnd), s.selected);
  }
  // Without Shift the keys move a single selection again.
  Hold(false, false);
  Key(hwnd, VK_DOWN);
  EXPECT_EQ(SelectedItems(hwnd), (std::vector<uint32_t>{12}));
}

TEST_F(RowBoxSelection, ShiftEndAndHomeSelectThePageAndLeaveTheRestPending) {
  for (const uint32_t count : {10000u, 1000000u}) {
    SCOPED_TRACE(count);
    HWND hwnd = Make(count, 8, true);
    Click(4);  // anchor: item 5
    Hold(false, true);
    owner_.Clear();
    Key(hwnd, VK_END);
    EXPECT_EQ(owner_.Calls(RBC_LAST), 1u);
    EXPECT_LE(owner_.Calls(RBC_PREV), 8u);
    EXPECT_EQ(owner_.Calls(RBC_NEXT), 0u);
    EXPECT_EQ(State(hwnd).pending, 1);
    EXPECT_EQ(RBGETSELCOUNT(hwnd), static_cast<int16_t>(std::min(count, 32767u)));
    EXPECT_EQ(GetScrollPos(scroll_, SB_CTL), static_cast<int16_t>(std::min(count, 32700u)));
    // Shift+Home from the same anchor: the first page, pending towards the top.
    owner_.Clear();
    Key(hwnd, VK_HOME);
    EXPECT_LE(owner_.KeyCalls(), 10u);
    // The anchor is on the first page, so the range is complete at once.
    EXPECT_EQ(State(hwnd).pending, 0);
    EXPECT_EQ(SelectedItems(hwnd), Range(1, 5));
    Hold(false, false);
    DestroyWindow(hwnd);
  }
  // Asking for the keys resolves a pending range, in the order selected.
  HWND hwnd = Make(10000, 8, true);
  Click(4);
  Hold(false, true);
  Key(hwnd, VK_END);
  const std::vector<uint32_t> in_order = SelectedItems(hwnd, false);
  ASSERT_EQ(in_order.size(), 9996u);
  EXPECT_EQ(in_order.front(), 10000u);  // the page, from the bottom row upward
  EXPECT_EQ(in_order[8], 5u);           // then the walk from the anchor
  std::vector<uint32_t> sorted = in_order;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, Range(5, 10000));
  EXPECT_EQ(RBGETSELCOUNT(hwnd), 10000);  // still the owner's count: the mark stays
  // Enter activates the first selected key.
  owner_.Clear();
  SendMessage(hwnd, WM_CHAR, 13, 0);
  EXPECT_EQ(owner_.codes.back(), RBC_ACTIVATE);
  EXPECT_EQ(owner_.keys_seen.back(), 10000u);
  // A plain click ends the pending range.
  Hold(false, false);
  Click(0);
  EXPECT_EQ(RBGETSELCOUNT(hwnd), 1);
}

TEST_F(RowBoxSelection, ScrollingBackOverAPendingRangeSelectsWhatComesOntoThePage) {
  HWND hwnd = Make(100, 8, true);
  Click(6);  // anchor: item 7
  Hold(false, true);
  Key(hwnd, VK_END);
  EXPECT_EQ(SelectedItems(hwnd, false).size(), 94u);  // resolved: 7..100
  // Another list: scroll up over the pending range instead of resolving it.
  HWND other = Make(100, 8, true);
  Click(6);
  Key(other, VK_END);
  Hold(false, false);
  for (int i = 0; i < 12; ++i) SendMessage(other, WM_VSCROLL, SB_LINEUP, 0);
  PaneState s;
  ASSERT_TRUE(GetPaneState(other, &s));
  EXPECT_EQ(s.pending, 1);
  const ListKey k81 = MakeKey(81, 7, 0x1234);  // scrolled onto the page's top
  EXPECT_TRUE(RBGETSEL(other, &k81));
  for (int i = 0; i < 80; ++i) SendMessage(other, WM_VSCROLL, SB_LINEUP, 0);
  ASSERT_TRUE(GetPaneState(other, &s));
  EXPECT_EQ(s.pending, 0);  // the anchor came onto the page
  ListKey k7 = MakeKey(7, 7, 0x1234), k6 = MakeKey(6, 7, 0x1234);
  EXPECT_TRUE(RBGETSEL(other, &k7));
  EXPECT_FALSE(RBGETSEL(other, &k6));
}

TEST_F(RowBoxSelection, CountsOfLongListsNeitherWrapNorVanish) {
  // The 16-bit answers stop at 32767; a list with items never answers 0.
  const struct {
    uint32_t count;
    int16_t answer;
  } cases[] = {{0, 0}, {5, 5}, {32767, 32767}, {40000, 32767}, {65535, 32767}, {65536, 32767},
               {1000000, 32767}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    HWND hwnd = Make(c.count, 8);
    EXPECT_EQ(RBGETCOUNT(hwnd), c.answer);
    DestroyWindow(hwnd);
  }
  // A pending range over 40,000 items: the count and the keys copied agree,
  // and no slot past the answer is written.
  HWND hwnd = Make(40000, 8, true);
  Click(0);
  Hold(false, true);
  Key(hwnd, VK_END);
  Hold(false, false);
  ASSERT_EQ(State(hwnd).pending, 1);
  EXPECT_EQ(RBGETSELCOUNT(hwnd), 32767);
  std::vector<ListKey> got(40001, MakeKey(0xDEAD, 1, 1));
  EXPECT_EQ(RBGETSELITEMS(hwnd, 0xFFFF, got.data()), 32767);
  EXPECT_NE(KeyFirst(got[32766]), 0xDEADu);
  EXPECT_EQ(KeyFirst(got[32767]), 0xDEADu);
  EXPECT_EQ(RBGETSELCOUNT(hwnd), 32767);  // the 40,000 keys themselves
}

TEST_F(RowBoxSelection, ClearingAPendingRangeDropsItWithoutWalkingTheList) {
  HWND hwnd = Make(1000000, 8, true);
  Click(4);
  Hold(false, true);
  Key(hwnd, VK_END);
  Hold(false, false);
  ASSERT_EQ(State(hwnd).pending, 1);
  owner_.Clear();
  const ListKey from = MakeKey(3, 7, 0x1234), to = MakeKey(5, 7, 0x1234);
  int16_t dir = 0;
  EXPECT_EQ(RBSELITEMRANGE(hwnd, &from, &to, TRUE, TRUE, &dir), 1);
  EXPECT_LE(owner_.KeyCalls(), 20u);
  EXPECT_EQ(State(hwnd).pending, 0);
  EXPECT_EQ(SelectedItems(hwnd), Range(3, 5));
}

TEST_F(RowBox, TheThumbCoversALongListByScalingItsPositionToAnIndex) {
  HWND hwnd = Make(100000, 10);  // 99,990 rows beyond the first page
  owner_.Clear();
  SendMessage(hwnd, WM_VSCROLL, SB_THUMBPOSITION, 32700);
  ASSERT_EQ(owner_.Calls(RBC_ATINDEX), 1u);
  EXPECT_EQ(owner_.params[0], 99990);
  EXPECT_EQ(Page(), Range(99991, 100000));
  EXPECT_EQ(GetScrollPos(scroll_, SB_CTL), 32700);
  owner_.Clear();
  SendMessage(hwnd, WM_VSCROLL, SB_THUMBPOSITION, 16350);
  EXPECT_EQ(owner_.params[0], 49995);
  EXPECT_EQ(Page().front(), 49996u);
  // A page down moves the thumb by the rows scaled, not by the rows.
  for (int i = 0; i < 400; ++i) SendMessage(hwnd, WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(Page().front(), 49996u + 400 * 9);
  EXPECT_EQ(GetScrollPos(scroll_, SB_CTL), 17527);  // 53,595 of 99,990
  // Home and End reach both ends.
  Key(hwnd, VK_HOME);
  EXPECT_EQ(GetScrollPos(scroll_, SB_CTL), 0);
  Key(hwnd, VK_END);
  EXPECT_EQ(GetScrollPos(scroll_, SB_CTL), 32700);
}

TEST_F(RowBoxSelection, DraggingOutsideThePaneScrollsByTimerFasterFurtherAway) {
  for (bool multiple : {true, false}) {
    SCOPED_TRACE(multiple);
    HWND hwnd = Make(100, 5, multiple);  // a pane 80 pixels high
    SendMessage(pane_, WM_LBUTTONDOWN, 1, MAKELPARAM(10, 20));  // item 2
    EXPECT_EQ(GetCapture(), pane_);
    struct Zone {
      int16_t y;
      int16_t code;
      UINT ms;
    } zones[] = {{88, 1, 300}, {90, 2, 100}, {-9, -1, 300}, {-10, -2, 100}, {40, 0, 100}};
    for (const Zone& z : zones) {
      SCOPED_TRACE(z.y);
      SendMessage(pane_, WM_MOUSEMOVE, 1, MAKELPARAM(10, static_cast<WORD>(z.y)));
      const PaneState s = State(hwnd);
      EXPECT_EQ(s.auto_scroll, z.code);
      EXPECT_EQ(s.timer_ms, z.ms);
    }
    // Inside again at row 3 (item 4); then below, and two timer steps.
    SendMessage(pane_, WM_MOUSEMOVE, 1, MAKELPARAM(10, 90));
    SendMessage(pane_, WM_TIMER, 1, 0);
    SendMessage(pane_, WM_TIMER, 1, 0);
    SendMessage(pane_, WM_TIMER, 7, 0);  // another timer's id: ignored
    EXPECT_EQ(Page(), Range(3, 7));
    if (multiple)
      EXPECT_EQ(SelectedItems(hwnd), Range(2, 7));
    else
      EXPECT_EQ(Current(hwnd), 7u);
    owner_.Clear();
    SendMessage(pane_, WM_LBUTTONUP, 0, MAKELPARAM(10, 90));
    EXPECT_EQ(State(hwnd).auto_scroll, 0);
    EXPECT_EQ(GetCapture(), 0);
    EXPECT_EQ(owner_.Calls(RBC_SELCHANGE), multiple ? 1u : 0u);
    DestroyWindow(hwnd);
  }
}

TEST_F(RowBoxSelection, SetSelTellsTheOwnerAndResetKeepsTheAnchor) {
  HWND hwnd = Make(30, 5, true);
  Click(1);
  ListKey k9 = MakeKey(9, 7, 0x1234);
  owner_.Clear();
  EXPECT_EQ(RBSETSEL(hwnd, TRUE, &k9), 0);
  EXPECT_EQ(RBSETSEL(hwnd, TRUE, &k9), 1);
  EXPECT_EQ(owner_.Calls(RBC_SELCHANGE), 2u);  // every call, changed or not
  EXPECT_TRUE(owner_.draws.empty());           // and no repaint
  RBRESET(hwnd);
  EXPECT_EQ(RBGETSELCOUNT(hwnd), 0);
  EXPECT_EQ(KeyFirst(State(hwnd).anchor), 2u);
  // A zero key is never selected.
  ListKey zero;
  EXPECT_EQ(RBSETSEL(hwnd, TRUE, &zero), 0);
  EXPECT_EQ(RBGETSELCOUNT(hwnd), 0);
}

TEST_F(RowBoxSelection, CancelModeEndsADragWithoutADropAndGivesTheCursorBack) {
  HWND target = Make(10, 5, true);
  const HWND target_pane = pane_;
  HWND source = Make(10, 5, true);
  MoveWindow(target, 200, 0, 150, 80, TRUE);
  EXPECT_EQ(RBENABLEDRAGDROP(source, target, 1), 0);
  EXPECT_EQ(RBENABLEDRAGDROP(source, target, 1), 1);  // the previous value
  EXPECT_EQ(RBENABLEDRAGDROP(source, 0, 1), 0);        // both must be lists
  const HCURSOR before = GetCursor();
  // Out of the start rectangle, then the system takes the mouse away; the
  // button comes up over the target only after that.
  PostMouseInput(pane_, WM_MOUSEMOVE, 10, 40);
  PostMessage(pane_, WM_CANCELMODE, 0, 0);
  owner_.Clear();
  SendMessage(pane_, WM_LBUTTONDOWN, 1, MAKELPARAM(10, 3));  // the drag loop runs here
  PostMouseInput(target_pane, WM_LBUTTONUP, 10, 10);
  MSG up;
  while (PeekMessage(&up, 0, 0, 0, PM_REMOVE)) DispatchMessage(&up);
  EXPECT_EQ(owner_.Calls(RBC_DROP), 0u);
  EXPECT_EQ(GetCursor(), before);
  EXPECT_EQ(GetCapture(), 0);
  EXPECT_EQ(State(source).dragging, 0);
  // Without a press, WM_CANCELMODE stops automatic scrolling.
  RBENABLEDRAGDROP(source, target, 0);
  SendMessage(pane_, WM_LBUTTONDOWN, 1, MAKELPARAM(10, 3));
  SendMessage(pane_, WM_MOUSEMOVE, 1, MAKELPARAM(10, 100));
  EXPECT_EQ(State(source).auto_scroll, 2);
  SendMessage(pane_, WM_CANCELMODE, 0, 0);
  EXPECT_EQ(State(source).auto_scroll, 0);
  EXPECT_EQ(GetCapture(), 0);
}

// ---------------------------------------------------------------- the type-ahead box

class RowBoxTypeAhead : public RowBox {
 protected:
  static std::string BoxText(HWND box) {
    char text[100] = {};
    GetWindowText(GetDlgItem(box, static_cast<int16_t>(kTypeAheadEdit)), text, sizeof text);
    return text;
  }
  static void Type(WORD vk) {
    PostKeyInput(vk, 0, true);
    PostKeyInput(vk, 0, false);
  }
};

TEST_F(RowBoxTypeAhead, EachChangeOfTheTextAsksTheOwnerWhereToMove) {
  HWND hwnd = Make(1000, 5);
  SetFocus(hwnd);
  owner_.found = {{"a", 40}, {"ab", 450}};
  owner_.caption = std::string(100, 'c');
  std::string shown_text, shown_caption;
  bool parent_enabled = false;
  g_idle_steps = {
      [&](HWND box) {
        shown_text = BoxText(box);
        char caption[120] = {};
        GetWindowText(box, caption, sizeof caption);
        shown_caption = caption;
        parent_enabled = IsWindowEnabled(parent_) != 0;
        Type('B');
      },
      [&](HWND) {
        EXPECT_EQ(Current(hwnd), 450u);
        Type(VK_BACK);
        Type(VK_BACK);  // an empty text asks nothing
      },
      [&](HWND) { Type(VK_ESCAPE); },
  };
  owner_.Clear();
  SendMessage(hwnd, WM_CHAR, 'a', 0);
  EXPECT_EQ(shown_text, "a");
  EXPECT_EQ(shown_caption, std::string(79, 'c'));
  EXPECT_TRUE(parent_enabled);
  EXPECT_EQ(owner_.codes.front(), RBC_FINDCAPTION);
  EXPECT_EQ(owner_.finds, (std::vector<std::string>{"a", "ab", "a"}));
  EXPECT_EQ(owner_.Calls(RBC_SELCHANGE), 0u);  // single selection: the moves are silent
  EXPECT_EQ(Current(hwnd), 40u);                // Escape leaves the list where it moved
  EXPECT_EQ(Page().front(), 40u);
  EXPECT_EQ(GetScrollPos(scroll_, SB_CTL), 500);  // half the count
  EXPECT_EQ(GetFocus(), hwnd);
  EXPECT_EQ(g_idles, 3u);
}

TEST_F(RowBoxTypeAhead, AFindInALongListPutsTheThumbHalfWayNotAtTheBottom) {
  HWND hwnd = Make(1000000, 5);
  SetFocus(hwnd);
  owner_.found = {{"7", 700000}};
  g_idle_steps = {[&](HWND) { Type(VK_ESCAPE); }};
  SendMessage(hwnd, WM_CHAR, '7', 0);
  EXPECT_EQ(Current(hwnd), 700000u);
  EXPECT_EQ(GetScrollPos(scroll_, SB_CTL), 16350);  // half the count, scaled to the range
}

TEST_F(RowBoxTypeAhead, TheBoxClosesOnEnterOnAClickBehindItAndFromOutside) {
  HWND hwnd = Make(100, 5);
  owner_.found = {{"x", 3}};
  struct Case {
    const char* name;
    std::function<void(HWND)> close;
    uint32_t current;
  } cases[] = {
      {"enter", [](HWND) { Type(VK_RETURN); }, 3},
      {"click", [this](HWND) {
         PostMouseInput(pane_, WM_LBUTTONDOWN, 10, 52);  // row 3: item 4
         PostMouseInput(pane_, WM_LBUTTONUP, 10, 52);
       }, 4},
      {"close message", [hwnd](HWND) { SendMessage(hwnd, WM_RBCLOSEFIND, 0, 0); }, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetFocus(parent_);
    g_idles = 0;
    g_idle_steps = {c.close};
    owner_.Clear();
    SendMessage(hwnd, WM_CHAR, 'x', 0);
    EXPECT_EQ(g_idles, 1u);  // closed by the first step, not by the guard
    EXPECT_EQ(owner_.finds, (std::vector<std::string>{"x"}));
    EXPECT_EQ(GetFocus(), hwnd);  // given back, or taken by the click behind the box
    EXPECT_EQ(Current(hwnd), c.current);
  }
  EXPECT_EQ(SendMessage(hwnd, WM_RBCLOSEFIND, 0, 0), 0);  // no box open: nothing
}

TEST_F(RowBoxTypeAhead, NothingFoundClearsTheCurrentItemOrTheSelectionAndAnchor) {
  HWND single = Make(50, 5);
  Key(single, VK_DOWN);
  ASSERT_NE(Current(single), 0u);
  g_idle_steps = {[](HWND) { Type(VK_ESCAPE); }};
  SendMessage(single, WM_CHAR, 'q', 0);
  EXPECT_EQ(Current(single), 0u);
  HWND multiple = Make(50, 5, true);
  Hold(true, false);
  SendMessage(pane_, WM_LBUTTONDOWN, 1, MAKELPARAM(10, 3));
  SendMessage(pane_, WM_LBUTTONDOWN, 1, MAKELPARAM(10, 35));
  Hold(false, false);
  ASSERT_EQ(RBGETSELCOUNT(multiple), 2);
  g_idles = 0;
  SendMessage(multiple, WM_CHAR, 'q', 0);
  EXPECT_EQ(RBGETSELCOUNT(multiple), 0);
  PaneState s;
  ASSERT_TRUE(GetPaneState(multiple, &s));
  EXPECT_TRUE(IsZeroKey(s.anchor));
}

// ---------------------------------------------------------------- DATEADD

TEST(RowBoxDates, DateAddCarriesAcrossMonthsLeapDaysAndYearsAsTheCLibraryDoes) {
  const char* saved = std::getenv("TZ");
  const std::string restore = saved ? saved : "";
  struct Case {
    const char* tz;
    DateRec start;
    int32_t seconds;
    DateRec expected;
  } cases[] = {
      // seconds, minutes, hours, day, month (0-11), year - 1900
      {"UTC", {30, 59, 23, 31, 0, 101}, 45, {15, 0, 0, 1, 1, 101}},
      {"UTC", {0, 0, 0, 1, 2, 100}, -31, {29, 59, 23, 29, 1, 100}},    // 2000 is a leap year
      {"UTC", {59, 59, 23, 28, 1, 200}, 1, {0, 0, 0, 1, 2, 200}},      // 2100 is not
      {"UTC", {0, 0, 0, 1, 2, 200}, -1, {59, 59, 23, 28, 1, 200}},
      {"UTC", {59, 59, 23, 31, 11, 99}, 1, {0, 0, 0, 1, 0, 100}},      // into 2000
      {"UTC", {0, 0, 12, 31, 11, 124}, 2 * 86400, {0, 0, 12, 2, 0, 125}},
      {"UTC", {0, 61, 10, 0, 12, 120}, 0, {0, 1, 11, 31, 11, 120}},    // fields carried
      {"UTC", {0, 0, 0, 29, 1, 96}, 365 * 86400, {0, 0, 0, 28, 1, 97}},
      {"UTC", {0, 0, 0, 1, 0, 101}, -366 * 86400, {0, 0, 0, 1, 0, 100}},
      {"Europe/Berlin", {59, 59, 1, 31, 2, 124}, 1, {0, 0, 3, 31, 2, 124}},   // clocks go on
      // 86400 seconds over the night the clocks go back end an hour earlier.
      {"Europe/Berlin", {0, 30, 12, 26, 9, 124}, 86400, {0, 30, 11, 27, 9, 124}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tz) + " " + std::to_string(c.start.year + 1900) + "-" +
                 std::to_string(c.start.month + 1) + "-" + std::to_string(c.start.day));
    setenv("TZ", c.tz, 1);
    tzset();
    DateRec d = c.start;
    EXPECT_EQ(DATEADD(&d, c.seconds), 1);
    // The C library on the same local time.
    std::tm t{};
    t.tm_sec = c.start.seconds;
    t.tm_min = c.start.minutes;
    t.tm_hour = c.start.hours;
    t.tm_mday = c.start.day;
    t.tm_mon = c.start.month;
    t.tm_year = c.start.year;
    t.tm_isdst = -1;
    const std::time_t later = std::mktime(&t) + c.seconds;
    std::tm out{};
    localtime_r(&later, &out);
    const std::array<int, 6> got{d.seconds, d.minutes, d.hours, d.day, d.month, d.year};
    EXPECT_EQ(got, (std::array<int, 6>{out.tm_sec, out.tm_min, out.tm_hour, out.tm_mday,
                                       out.tm_mon, out.tm_year}));
    EXPECT_EQ(got, (std::array<int, 6>{c.expected.seconds, c.expected.minutes, c.expected.hours,
                                       c.expected.day, c.expected.month, c.expected.year}));
  }
  if (saved)
    setenv("TZ", restore.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace
