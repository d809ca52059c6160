// The standard controls as they paint themselves, checked pixel by pixel on
// the null display: a table of expected pixels per control kind and state
// (outlines, faces and shadows, the check mark, the radio dot, the thumb,
// the arrows, the selection, the three-dimensional edges at their offsets),
// then the behaviour that paints: the caret, the scroll bar under the
// mouse, owner drawing, WM_CTLCOLOR and the frame's active and inactive look.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win16/caret.h"
#include "platform/win16/icons.h"
#include "platform/win16/modules.h"
#include "platform/win16/tests/all_controls.h"

namespace {

using namespace win16;
using namespace all_controls;

constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kFace = 0xC0C0C0, kShadow = 0x808080,
                   kNavy = 0x000080, kRed = 0xFF0000, kYellow = 0xFFFF00;

struct Expected {
  const char* what;
  WORD id;
  int dx, dy;          // from the control's top left (negative: outside it)
  uint32_t plain;      // in the plain look
  uint32_t three_d;    // in the three-dimensional look
};

// Control sizes in pixels (dialog units times two): push buttons 80 x 24,
// boxes 80 x 20 with their 13-pixel square or circle 3 pixels down, the
// edit 160 x 24, the vertical scroll bar 18 x 120 (thumb at 51 for 50 of
// 100), the horizontal 200 x 18 (thumb at 164 for 10 of 10), the drop-down
// list's button the last 17 of 100 pixels.
const Expected kTable[] = {
    {"push: corner left out", kPush, 0, 0, kWhite, kFace},
    {"push: outline", kPush, 1, 0, kBlack, kBlack},
    {"push: highlight", kPush, 1, 1, kWhite, kWhite},
    {"push: face", kPush, 4, 12, kFace, kFace},
    {"push: shadow, two pixels", kPush, 77, 21, kShadow, kShadow},
    {"push: shadow's outer pixel", kPush, 78, 22, kShadow, kShadow},
    {"push: face inside the shadow", kPush, 76, 20, kFace, kFace},
    {"default: second outline", kDefault, 1, 1, kBlack, kBlack},
    {"default: highlight inside it", kDefault, 2, 2, kWhite, kWhite},
    {"pressed: shadow on top", kPressed, 5, 1, kShadow, kShadow},
    {"pressed: no shadow below", kPressed, 77, 21, kFace, kFace},
    {"check off: frame", kCheckOff, 0, 3, kBlack, kBlack},
    {"check off: inside", kCheckOff, 6, 9, kWhite, kWhite},
    {"check on: the cross's middle", kCheckOn, 6, 9, kBlack, kBlack},
    {"check on: the cross's corner", kCheckOn, 1, 4, kBlack, kBlack},
    {"check on: beside the cross", kCheckOn, 3, 4, kWhite, kWhite},
    {"three-state: grey inside", kThreeState, 6, 9, kFace, kFace},
    {"radio off: inside", kRadioOff, 6, 9, kWhite, kWhite},
    {"radio on: the dot", kRadioOn, 6, 9, kBlack, kBlack},
    {"radio: circle top", kRadioOn, 6, 3, kBlack, kBlack},
    {"radio: background", kRadioOn, 0, 0, kWhite, kFace},
    {"group: left line", kGroup, 0, 40, kBlack, kShadow},
    {"group: etched beside it", kGroup, 1, 40, kWhite, kWhite},
    {"group: inside", kGroup, 40, 40, kWhite, kFace},
    {"owner-drawn: the parent's red", kOwnerDrawn, 5, 5, kRed, kRed},
    {"edit: border", kEdit, 0, 0, kBlack, kBlack},
    {"edit: sunken outer ring", kEdit, -1, -1, kWhite, kShadow},
    {"edit: sunken outer ring, bottom right", kEdit, 160, 24, kWhite, kWhite},
    {"edit: inner ring, bottom right", kEdit, 159, 23, kBlack, kFace},
    {"edit: inside", kEdit, 150, 12, kWhite, kWhite},
    {"label: background", kLabel, 70, 2, kWhite, kFace},
    {"black frame", kFrame, 0, 0, kBlack, kBlack},
    {"black frame: inside", kFrame, 20, 10, kWhite, kFace},
    {"icon: yellow disc", kIcon, 8, 16, kYellow, kYellow},
    {"icon: outline", kIcon, 16, 1, kBlack, kBlack},
    {"list: selected row", kList, 116, 20, kNavy, kNavy},
    {"list: other row", kList, 116, 4, kWhite, kWhite},
    {"list: scroll bar's up arrow", kList, 130, 6, kBlack, kBlack},
    {"list: arrow's face", kList, 130, 4, kFace, kFace},
    {"list: border", kList, 0, 40, kBlack, kBlack},
    {"simple combo: its list's selection", kSimple, 91, 32, kNavy, kNavy},
    {"drop list: button's arrow", kDropList, 91, 12, kBlack, kBlack},
    {"drop list: arrow's widest row", kDropList, 88, 9, kBlack, kBlack},
    {"drop list: button face", kDropList, 91, 14, kFace, kFace},
    {"vertical: thumb outline", kVertical, 9, 51, kBlack, kBlack},
    {"vertical: thumb highlight", kVertical, 1, 52, kWhite, kWhite},
    {"vertical: thumb shadow", kVertical, 15, 67, kShadow, kShadow},
    {"vertical: shaft above", kVertical, 9, 49, kFace, kFace},
    {"vertical: up arrow's point", kVertical, 9, 7, kBlack, kBlack},
    {"horizontal: thumb at the end", kHorizontal, 165, 1, kWhite, kWhite},
    {"horizontal: shaft before it", kHorizontal, 160, 9, kFace, kFace},
};

class ControlsPaint : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    dialog_ = Make(GetParam());
    ASSERT_NE(dialog_, 0);
    frame_ = Composed(dialog_);
    RECT window;
    GetWindowRect(dialog_, &window);
    POINT origin{0, 0};
    ClientToScreen(dialog_, &origin);
    client_x_ = origin.x - window.left;
    client_y_ = origin.y - window.top;
  }
  void TearDown() override { DestroyWindow(dialog_); }
  // The composed pixel at (dx, dy) from the control's top left.
  uint32_t At(WORD id, int dx, int dy) const {
    RECT r, d;
    GetWindowRect(Item(dialog_, id), &r);
    GetWindowRect(dialog_, &d);
    return frame_.Pixel(r.left - d.left + dx, r.top - d.top + dy);
  }
  HWND dialog_ = 0;
  DisplayFrame frame_;
  int client_x_ = 0, client_y_ = 0;
};

TEST_P(ControlsPaint, EachKindInEachStateHasItsPixels) {
  for (const Expected& e : kTable) {
    char want[8];
    std::snprintf(want, sizeof want, "%06x", GetParam() ? e.three_d : e.plain);
    char got[8];
    std::snprintf(got, sizeof got, "%06x", At(e.id, e.dx, e.dy));
    EXPECT_STREQ(got, want) << e.what;
  }
  EXPECT_EQ(g_owner_state, 0u);  // neither selected, focused nor disabled
}

TEST_P(ControlsPaint, TextsAreDrawnGreyWhenDisabledAndDotsMarkTheFocus) {
  // The disabled button's face holds grey text and no black.
  int grey = 0, black = 0;
  for (int y = 6; y < 18; ++y)
    for (int x = 6; x < 74; ++x) {
      grey += At(kDisabledPush, x, y) == kShadow;
      black += At(kDisabledPush, x, y) == kBlack;
    }
  EXPECT_GT(grey, 20);
  EXPECT_EQ(black, 0);
  // The focused box's text has a dotted rectangle: a row whose pixels
  // alternate (inverted, not inverted) for at least ten.
  int longest = 0;
  for (int y = 0; y < 20; ++y) {
    int run = 0;
    for (int x = 18; x < 80; ++x) {
      const bool alternates = At(kFocusCheck, x, y) != At(kFocusCheck, x - 1, y) &&
                              At(kFocusCheck, x, y) == At(kFocusCheck, x - 2, y);
      run = alternates ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  EXPECT_GE(longest, 10);
  // The multi-line edit's second line is drawn below the first.
  int ink_below = 0;
  for (int y = 20; y < 38; ++y)
    for (int x = 2; x < 100; ++x) ink_below += At(kMultiEdit, x, y) == kBlack;
  EXPECT_GT(ink_below, 30);
}

TEST_P(ControlsPaint, TheCaptionShowsActiveAndInactive) {
  const int x = frame_.width - 10, y = 5;
  EXPECT_EQ(frame_.Pixel(x, y), kNavy);
  WNDCLASS wc;
  wc.lpfnWndProc = DefWindowProc;
  wc.hInstance = kApp;
  wc.lpszClassName = "Other";
  RegisterClass(&wc);
  const HWND other = CreateWindow("Other", "", WS_VISIBLE, 0, 0, 10, 10, 0, 0, kApp, nullptr);
  ASSERT_EQ(GetActiveWindow(), other);
  EXPECT_EQ(Composed(dialog_).Pixel(x, y), kWhite);
  DestroyWindow(other);
  EXPECT_EQ(Composed(dialog_).Pixel(x, y), kNavy);
}

INSTANTIATE_TEST_SUITE_P(Looks, ControlsPaint, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "ThreeD" : "Plain"); });

// ------------------------------------------------------------------ behaviour

struct Heard {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};
std::vector<Heard> g_heard;
std::vector<DRAWITEMSTRUCT> g_drawn;
UINT g_ctlcolor_kinds = 0;

LRESULT Parent(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_VSCROLL || message == WM_HSCROLL || message == WM_COMMAND ||
      message == WM_DRAWITEM || message == WM_MEASUREITEM)
    g_heard.push_back(Heard{message, wparam, lparam});
  if (message == WM_MEASUREITEM) reinterpret_cast<MEASUREITEMSTRUCT*>(lparam)->itemHeight = 20;
  if (message == WM_DRAWITEM) g_drawn.push_back(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
  if (message == WM_CTLCOLOR) {
    g_ctlcolor_kinds |= 1u << HIWORD(static_cast<DWORD>(lparam));
    if (HIWORD(static_cast<DWORD>(lparam)) == CTLCOLOR_STATIC) {
      SetTextColor(static_cast<HDC>(wparam), VgaColour(12));
      return static_cast<LRESULT>(COLOR_HIGHLIGHT + 1);
    }
  }
  return DefWindowProc(hwnd, message, wparam, lparam);
}

class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    g_heard.clear();
    WNDCLASS wc;
    wc.lpfnWndProc = Parent;
    wc.hInstance = kApp;
    wc.lpszClassName = "ControlsParent";
    RegisterClass(&wc);
    parent_ = CreateWindow("ControlsParent", "", WS_VISIBLE, 0, 0, 400, 300, 0, 0, kApp, nullptr);
  }
  void TearDown() override { DestroyWindow(parent_); }
  HWND Child(const char* cls, const char* text, LONG style, int16_t x, int16_t y, int16_t cx, int16_t cy, WORD id = 7) {
    return CreateWindow(cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, parent_, id, kApp, nullptr);
  }
  static void Pump() {
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  }
  static std::vector<WPARAM> Codes(UINT message) {
    std::vector<WPARAM> codes;
    for (const Heard& h : g_heard)
      if (h.message == message) codes.push_back(h.wparam);
    g_heard.clear();
    return codes;
  }
  HWND parent_ = 0;
};

TEST_F(Controls, TheScrollBarFollowsTheMouseAndTakesTheFocusOnlyAsATabStop) {
  for (const bool tab_stop : {false, true}) {
    SCOPED_TRACE(tab_stop);
    const HWND bar = Child("scrollbar", "", SBS_VERT | (tab_stop ? WS_TABSTOP : 0), 10, 10, 17, 170);
    SetScrollRange(bar, SB_CTL, 0, 10, 0);
    SetScrollPos(bar, SB_CTL, 0, 0);
    SetFocus(parent_);
    g_heard.clear();
    // Arrows and the shaft (thumb at 17..34 of 170): each press a code,
    // each release SB_ENDSCROLL.
    const struct {
      int16_t y;
      WPARAM code;
    } clicks[] = {{5, SB_LINEUP}, {165, SB_LINEDOWN}, {100, SB_PAGEDOWN}};
    for (const auto& c : clicks) {
      PostMouseInput(bar, WM_LBUTTONDOWN, 8, c.y);
      PostMouseInput(bar, WM_LBUTTONUP, 8, c.y);
      Pump();
      EXPECT_EQ(Codes(WM_VSCROLL), (std::vector<WPARAM>{c.code, SB_ENDSCROLL})) << c.y;
    }
    EXPECT_EQ(GetFocus(), tab_stop ? bar : parent_);
    // The thumb dragged: tracking positions, then where it was let go.
    SetScrollPos(bar, SB_CTL, 5, 1);  // 17 + 5 * 119 / 10 = 76
    PostMouseInput(bar, WM_LBUTTONDOWN, 8, 80);
    PostMouseInput(bar, WM_MOUSEMOVE, 8, 120);
    PostMouseInput(bar, WM_LBUTTONUP, 8, 120);
    Pump();
    std::vector<Heard> got = g_heard;
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].wparam, SB_THUMBTRACK);
    EXPECT_EQ(got[1].wparam, SB_THUMBPOSITION);
    EXPECT_EQ(LOWORD(got[1].lparam), 8);  // the thumb's start at 116: (116 - 17) * 10 / 119, rounded
    EXPECT_EQ(HIWORD(got[1].lparam), bar);
    EXPECT_EQ(got[2].wparam, SB_ENDSCROLL);
    EXPECT_EQ(GetCapture(), 0);
    DestroyWindow(bar);
  }
}

TEST_F(Controls, TheCaretFollowsTypingAndLeavesNothingBehind) {
  const HWND edit = Child("edit", "", WS_BORDER | ES_AUTOHSCROLL, 10, 10, 60, 24);
  SetFocus(edit);
  EXPECT_EQ(CaretOwner(), edit);
  // Typed past the width: the text scrolls to keep the caret in view.
  for (char c : std::string("Hello fax world, a long line")) SendMessage(edit, WM_CHAR, static_cast<WPARAM>(c), 0);
  Pump();
  POINT caret;
  GetCaretPos(&caret);
  EXPECT_GT(caret.x, 20);
  EXPECT_LT(caret.x, 58);
  // Exactly one column is inverted from what the edit paints: the caret's.
  const auto columns_with_caret = [&] {
    const HDC dc = GetDC(edit);
    std::vector<int> columns;
    RECT r;
    GetClientRect(edit, &r);
    for (int16_t x = 0; x < r.right; ++x) {
      bool all_inverted_or_ink = true;
      int inverted = 0;
      for (int16_t y = 0; y < 16; ++y) {
        const COLORREF c = GetPixel(dc, x, y);
        inverted += c == 0;
        all_inverted_or_ink &= c == 0;
      }
      if (all_inverted_or_ink && inverted == 16) columns.push_back(x);
    }
    ReleaseDC(edit, dc);
    return columns;
  };
  EXPECT_EQ(columns_with_caret(), (std::vector<int>{caret.x}));
  // Left moves it; losing the focus takes it away.
  SendMessage(edit, WM_KEYDOWN, VK_LEFT, 0);
  POINT moved;
  GetCaretPos(&moved);
  EXPECT_LT(moved.x, caret.x);
  EXPECT_EQ(columns_with_caret(), (std::vector<int>{moved.x}));
  SetFocus(parent_);
  EXPECT_EQ(CaretOwner(), 0);
  EXPECT_TRUE(columns_with_caret().empty());
}

TEST_F(Controls, ListsAskTheirParentToMeasureAndDrawOwnerDrawnRows) {
  const HWND list = Child("listbox", "", LBS_OWNERDRAWFIXED | WS_VSCROLL, 10, 10, 100, 60, 9);
  for (DWORD data : {11u, 22u, 33u, 44u}) SendMessage(list, LB_ADDSTRING, 0, static_cast<LPARAM>(data));
  SendMessage(list, LB_SETCURSEL, 2, 0);
  EXPECT_EQ(SendMessage(list, LB_GETITEMHEIGHT, 0, 0), 20);
  g_drawn.clear();
  UpdateWindow(list);
  const std::vector<DRAWITEMSTRUCT> drawn = g_drawn;
  ASSERT_EQ(drawn.size(), 3u);  // the rows that fit 60 pixels
  EXPECT_EQ(drawn[2].CtlType, ODT_LISTBOX);
  EXPECT_EQ(drawn[2].CtlID, 9u);
  EXPECT_EQ(drawn[2].itemData, 33u);
  EXPECT_EQ(drawn[2].itemState & ODS_SELECTED, ODS_SELECTED);
  EXPECT_EQ(drawn[1].itemState & ODS_SELECTED, 0u);
  EXPECT_EQ(drawn[2].rcItem.top, 40);
  EXPECT_EQ(drawn[2].rcItem.bottom, 60);
  // Four rows in a list of three: the window's own scroll bar.
  EXPECT_NE(GetWindowLong(list, GWL_STYLE) & WS_VSCROLL, 0);
  SendMessage(list, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 1);
  EXPECT_EQ(GetScrollPos(list, SB_VERT), 1);
}

TEST_F(Controls, ColoursComeFromTheParentAsWmCtlColorAnswers) {
  g_ctlcolor_kinds = 0;
  const HWND label = Child("static", "Note", SS_LEFT, 10, 10, 60, 20);
  const HWND edit = Child("edit", "x", WS_BORDER, 10, 40, 60, 20);
  const HWND list = Child("listbox", "", 0, 10, 70, 60, 20);
  const HWND button = Child("button", "Go", BS_AUTOCHECKBOX, 10, 100, 60, 20);
  for (HWND w : {label, edit, list, button}) UpdateWindow(w);
  EXPECT_EQ(g_ctlcolor_kinds, (1u << CTLCOLOR_STATIC) | (1u << CTLCOLOR_EDIT) | (1u << CTLCOLOR_LISTBOX) |
                                  (1u << CTLCOLOR_BTN));
  // The parent's answer for the label: navy paper, light blue text.
  const HDC dc = GetDC(label);
  EXPECT_EQ(GetPixel(dc, 55, 15), GetSysColor(COLOR_HIGHLIGHT));
  int ink = 0;
  for (int16_t y = 0; y < 20; ++y)
    for (int16_t x = 0; x < 40; ++x) ink += GetPixel(dc, x, y) == VgaColour(12);
  ReleaseDC(label, dc);
  EXPECT_GT(ink, 10);
}

BOOL g_erase_answer = 0;
BOOL g_f_erase = 0;
LRESULT Erasing(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_ERASEBKGND && g_erase_answer) return 1;  // "erased" without drawing
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    g_f_erase = ps.fErase;
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProc(hwnd, message, wparam, lparam);
}

TEST_F(Controls, BeginPaintErasesThroughWmEraseBkgnd) {
  WNDCLASS wc;
  wc.lpfnWndProc = Erasing;
  wc.hInstance = kApp;
  wc.hbrBackground = static_cast<HBRUSH>(COLOR_HIGHLIGHT + 1);
  wc.lpszClassName = "Erasing";
  RegisterClass(&wc);
  for (const BOOL answer : {0, 1}) {
    g_erase_answer = answer;
    const HWND w = CreateWindow("Erasing", "", WS_VISIBLE, 0, 0, 30, 30, 0, 0, kApp, nullptr);
    UpdateWindow(w);
    const HDC dc = GetDC(w);
    // The default erases with the class's brush; a window that answers 1
    // keeps its surface as it was (white).
    EXPECT_EQ(GetPixel(dc, 10, 10), answer ? RGB(255, 255, 255) : GetSysColor(COLOR_HIGHLIGHT)) << answer;
    ReleaseDC(w, dc);
    EXPECT_EQ(g_f_erase, 0) << answer;  // erased, either way
    DestroyWindow(w);
  }
}

TEST_F(Controls, ComboBoxesDropTheirListUnderTheBoxOnTheScreen) {
  const HWND combo = Child("combobox", "", CBS_DROPDOWNLIST, 50, 60, 100, 80, 5);
  for (const char* t : {"Fine", "Standard", "Draft"}) SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  RECT box;
  GetWindowRect(combo, &box);
  EXPECT_EQ(box.bottom - box.top, 22);  // one field high; the rest is the list's
  g_heard.clear();
  PostMouseInput(combo, WM_LBUTTONDOWN, 90, 10);
  PostMouseInput(combo, WM_LBUTTONUP, 90, 10);
  Pump();
  ASSERT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), 1);
  HWND list = 0;
  for (HWND w = GetWindow(combo, GW_CHILD); w != 0; w = GetWindow(w, GW_HWNDNEXT)) {
    char name[16] = {};
    GetClassName(w, name, sizeof name);
    if (std::string(name) == "listbox" && IsWindowVisible(w)) list = w;
  }
  ASSERT_NE(list, 0);
  RECT dropped;
  GetWindowRect(list, &dropped);
  EXPECT_EQ(dropped.left, box.left);
  EXPECT_EQ(dropped.top, box.bottom);
  // A click on its second row chooses it and closes the list.
  PostMouseInput(list, WM_LBUTTONDOWN, 20, 20);
  PostMouseInput(list, WM_LBUTTONUP, 20, 20);
  Pump();
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), 0);
  EXPECT_FALSE(IsWindowVisible(list));
  std::vector<WORD> notices;
  for (const Heard& h : g_heard)
    if (h.message == WM_COMMAND) notices.push_back(HIWORD(static_cast<DWORD>(h.lparam)));
  EXPECT_EQ(notices, (std::vector<WORD>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_CLOSEUP}));
  char text[32] = {};
  GetWindowText(combo, text, sizeof text);
  EXPECT_STREQ(text, "Standard");
}

TEST(Icons, MessageBoxIconsAreTheStandardOnesAndDrawInColour) {
  const struct {
    UINT type;
    UINT id;
    uint32_t middle_left;
  } cases[] = {{MB_ICONHAND, IDI_HAND, kRed}, {MB_ICONEXCLAMATION, IDI_EXCLAMATION, kYellow},
               {MB_ICONQUESTION, IDI_QUESTION, kWhite}, {MB_ICONASTERISK, IDI_ASTERISK, kWhite}};
  const HBITMAP b = CreateBitmap(32, 32, 1, 32, nullptr);
  const HDC dc = CreateCompatibleDC(0);
  SelectObject(dc, b);
  for (const auto& c : cases) {
    EXPECT_EQ(MessageBoxIcon(c.type | MB_OKCANCEL), LoadIcon(0, MAKEINTRESOURCE(c.id)));
    ASSERT_TRUE(DrawIcon(dc, 0, 0, MessageBoxIcon(c.type)));
    const COLORREF p = GetPixel(dc, 5, 16);
    EXPECT_EQ(((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF), c.middle_left) << c.type;
  }
  EXPECT_EQ(MessageBoxIcon(MB_OK), 0);
  DeleteDC(dc);
  DeleteObject(b);
}

}  // namespace
