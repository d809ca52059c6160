// The rectangle tracker on the null display: which handle a point is on for
// each style, the cursors, the frame and handles it draws, and tracking with
// mouse input posted to a window (resize, the minimum size, cancel, the
// overridable drawing and adjusting).
#include "platform/winfw/rect_tracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win16/cursor.h"
#include "platform/win16/modules.h"

namespace {

using namespace win16;
using namespace winfw;

class App : public CWinApp {
 public:
  App() : CWinApp("tracker test") {}
};
App theApp;

class RectTrackerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    AfxWinInit(RegisterModule("TRACKTEST", nullptr, 0));
  }
  void SetUp() override {
    ASSERT_TRUE(wnd_.CreateEx(0, AfxRegisterWndClass(0, 0, GetStockObject(WHITE_BRUSH)), "tracker",
                              WS_VISIBLE, 0, 0, 300, 200, 0, 0));
  }
  void Move(int16_t x, int16_t y) { PostMouseInput(wnd_.m_hWnd, WM_MOUSEMOVE, x, y); }
  void Up(int16_t x, int16_t y) { PostMouseInput(wnd_.m_hWnd, WM_LBUTTONUP, x, y); }
  static POINT P(int16_t x, int16_t y) { return POINT{x, y}; }
  static std::string Str(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
  }

  CWnd wnd_;
};

// The rectangle (20, 20, 120, 80) with a solid line: its frame runs just
// outside it, (19, 19) to (120, 80), and handles of 4 dots sit inside the
// frame or, with resizeOutside, astride it.
TEST_F(RectTrackerTest, HitTestByStyle) {
  const CRect r(20, 20, 120, 80);
  struct Case {
    UINT style;
    int16_t x, y;
    int hit;
  } cases[] = {
      {CRectTracker::solidLine | CRectTracker::resizeInside, 20, 20, CRectTracker::hitTopLeft},
      {CRectTracker::solidLine | CRectTracker::resizeInside, 119, 20, CRectTracker::hitTopRight},
      {CRectTracker::solidLine | CRectTracker::resizeInside, 119, 79, CRectTracker::hitBottomRight},
      {CRectTracker::solidLine | CRectTracker::resizeInside, 20, 79, CRectTracker::hitBottomLeft},
      {CRectTracker::solidLine | CRectTracker::resizeInside, 70, 20, CRectTracker::hitTop},
      {CRectTracker::solidLine | CRectTracker::resizeInside, 119, 50, CRectTracker::hitRight},
      {CRectTracker::solidLine | CRectTracker::resizeInside, 70, 79, CRectTracker::hitBottom},
      {CRectTracker::solidLine | CRectTracker::resizeInside, 19, 50, CRectTracker::hitLeft},
      {CRectTracker::solidLine | CRectTracker::resizeInside, 60, 50, CRectTracker::hitMiddle},
      {CRectTracker::solidLine | CRectTracker::resizeInside, 40, 19, CRectTracker::hitMiddle},  // on the frame
      {CRectTracker::solidLine | CRectTracker::resizeInside, 18, 50, CRectTracker::hitNothing},
      {CRectTracker::solidLine | CRectTracker::resizeInside, 200, 150, CRectTracker::hitNothing},
      // Handles outside: a corner handle reaches 3 dots out; beside it, off
      // the frame, is nothing.
      {CRectTracker::solidLine | CRectTracker::resizeOutside, 16, 16, CRectTracker::hitTopLeft},
      {CRectTracker::solidLine | CRectTracker::resizeOutside, 17, 40, CRectTracker::hitNothing},
      // A hatched border moves the rectangle between the handles.
      {CRectTracker::hatchedBorder | CRectTracker::resizeOutside, 17, 40, CRectTracker::hitMiddle},
      // Without resize handles every point of the rectangle is a move.
      {CRectTracker::solidLine, 20, 20, CRectTracker::hitMiddle},
      {CRectTracker::dottedLine, 119, 79, CRectTracker::hitMiddle},
      {CRectTracker::solidLine, 121, 79, CRectTracker::hitNothing},
  };
  for (const Case& c : cases) {
    CRectTracker tracker(&r, c.style);
    EXPECT_EQ(tracker.HitTest(P(c.x, c.y)), c.hit) << "style " << c.style << " at " << c.x << "," << c.y;
  }
}

TEST_F(RectTrackerTest, SideHandlesOnlyWhenTheSideHoldsThem) {
  const CRect narrow(20, 20, 36, 80);  // 16 wide: no room for top and bottom handles
  CRectTracker tracker(&narrow, CRectTracker::resizeInside);
  EXPECT_EQ(tracker.GetHandleMask(), 0xAFu);
  EXPECT_EQ(tracker.HitTest(P(27, 20)), CRectTracker::hitMiddle);
  tracker.m_nStyle = CRectTracker::solidLine;
  EXPECT_EQ(tracker.GetHandleMask(), 0u);
}

TEST_F(RectTrackerTest, InvertedRectangleSwapsItsHandles) {
  const CRect inverted(120, 80, 20, 20);  // left and right, top and bottom swapped
  CRectTracker tracker(&inverted, CRectTracker::resizeInside);
  EXPECT_EQ(tracker.NormalizeHit(CRectTracker::hitTopLeft), CRectTracker::hitBottomRight);
  EXPECT_EQ(tracker.NormalizeHit(CRectTracker::hitLeft), CRectTracker::hitRight);
  EXPECT_EQ(tracker.NormalizeHit(CRectTracker::hitMiddle), CRectTracker::hitMiddle);
  CRect true_rect;
  tracker.GetTrueRect(&true_rect);
  EXPECT_EQ(Str(true_rect), "20,20,120,80");
}

TEST_F(RectTrackerTest, CursorFollowsTheHandleUnderTheMouse) {
  const CRect r(20, 20, 120, 80);
  struct Case {
    UINT style;
    int16_t x, y;
    UINT cursor;  // 0: the tracker leaves the cursor to the window
  } cases[] = {
      {CRectTracker::resizeInside, 20, 20, IDC_SIZENWSE},  {CRectTracker::resizeInside, 119, 20, IDC_SIZENESW},
      {CRectTracker::resizeInside, 70, 20, IDC_SIZENS},    {CRectTracker::resizeInside, 119, 50, IDC_SIZEWE},
      {CRectTracker::resizeInside, 60, 50, IDC_SIZE},      {CRectTracker::solidLine, 20, 20, IDC_SIZE},
      {CRectTracker::resizeInside, 250, 150, 0},
  };
  for (const Case& c : cases) {
    CRectTracker tracker(&r, c.style);
    win16::SetCursor(LoadCursor(0, MAKEINTRESOURCE(IDC_ARROW)));
    POINT screen{c.x, c.y};
    wnd_.ClientToScreen(&screen);
    SetCursorPos(screen.x, screen.y);
    EXPECT_EQ(tracker.SetCursor(&wnd_, HTCLIENT), c.cursor != 0) << c.x << "," << c.y;
    const UINT shown = c.cursor != 0 ? c.cursor : IDC_ARROW;
    EXPECT_EQ(GetCursor(), LoadCursor(0, MAKEINTRESOURCE(shown))) << c.x << "," << c.y;
  }
  CRectTracker tracker(&r, CRectTracker::resizeInside);
  EXPECT_FALSE(tracker.SetCursor(&wnd_, HTCAPTION));
}

// Frame, handles and hatching as pixels of a white bitmap.
TEST_F(RectTrackerTest, DrawsFrameHandlesAndHatching) {
  const HDC dc = CreateCompatibleDC(0);
  const HBITMAP bitmap = CreateBitmap(140, 100, 1, 1, nullptr);
  const HGDIOBJ old = SelectObject(dc, bitmap);
  auto black = [&](int16_t x, int16_t y) { return GetPixel(dc, x, y) == RGB(0, 0, 0); };
  const CRect r(20, 20, 120, 80);

  CRectTracker solid(&r, CRectTracker::solidLine | CRectTracker::resizeInside);
  solid.Draw(dc);
  EXPECT_TRUE(black(19, 40));    // the frame's left line, outside the rectangle
  EXPECT_TRUE(black(120, 40));   // ... and its right line
  EXPECT_FALSE(black(21, 40));   // inside, off the handles: untouched
  EXPECT_TRUE(black(22, 22));    // the top-left handle
  EXPECT_TRUE(black(70, 22));    // the top handle
  EXPECT_FALSE(black(40, 22));   // between the handles
  EXPECT_FALSE(black(18, 18));

  PatBlt(dc, 0, 0, 140, 100, WHITENESS);
  CRectTracker dotted(&r, CRectTracker::dottedLine);
  dotted.Draw(dc);
  int dots = 0;
  for (int16_t x = 30; x < 60; ++x) dots += black(x, 19) ? 1 : 0;
  EXPECT_GT(dots, 5);
  EXPECT_LT(dots, 25);  // a broken line, not a solid one
  EXPECT_FALSE(black(22, 22));  // no handles

  PatBlt(dc, 0, 0, 140, 100, WHITENESS);
  CRectTracker hatched(&r, CRectTracker::hatchInside);
  hatched.Draw(dc);
  int inside = 0;
  for (int16_t x = 20; x < 120; ++x) inside += black(x, 50) ? 1 : 0;
  EXPECT_GT(inside, 8);   // diagonal lines every 8 dots cross the row
  EXPECT_LT(inside, 20);  // over white left as it was
  EXPECT_FALSE(black(10, 50));

  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

// A tracker that logs what it draws and holds its right edge at 150.
class LimitedTracker : public CRectTracker {
 public:
  using CRectTracker::CRectTracker;
  std::vector<std::string> drawn;
  void DrawTrackerRect(const RECT* rect, CWnd* clip_to, HDC dc, CWnd* wnd) override {
    drawn.push_back(std::string(m_bErase ? "erase " : "draw ") + std::to_string(rect->left) + "," +
                    std::to_string(rect->top) + "," + std::to_string(rect->right) + "," + std::to_string(rect->bottom));
    CRectTracker::DrawTrackerRect(rect, clip_to, dc, wnd);
  }
  void AdjustRect(int handle, RECT* rect) override {
    CRectTracker::AdjustRect(handle, rect);
    if (rect->right > 150) rect->right = 150;
  }
};

TEST_F(RectTrackerTest, TrackResizesWithTheMouseWithinTheAdjustedLimits) {
  const CRect r(20, 20, 120, 80);
  LimitedTracker tracker(&r, CRectTracker::solidLine | CRectTracker::resizeInside);
  Move(140, 90);
  Move(200, 100);  // past the limit: held at 150
  Up(200, 100);
  EXPECT_TRUE(tracker.Track(&wnd_, P(119, 79)));
  EXPECT_EQ(Str(tracker.m_rect), "20,20,150,101");
  EXPECT_EQ(GetCapture(), 0);
  // Each rectangle drawn is erased once, the last at the button's release.
  const std::vector<std::string> expected = {"draw 20,20,141,91", "erase 20,20,141,91", "draw 20,20,150,101",
                                             "erase 20,20,150,101"};
  EXPECT_EQ(tracker.drawn, expected);
}

TEST_F(RectTrackerTest, TrackKeepsTheMinimumSizeAndCancels) {
  const CRect r(20, 20, 120, 80);
  {
    CRectTracker tracker(&r, CRectTracker::resizeInside);
    tracker.m_sizeMin = CSize{8, 8};
    Move(60, 50);
    Move(5, 50);  // the right side dragged past the left one
    Up(5, 50);
    EXPECT_TRUE(tracker.Track(&wnd_, P(119, 50)));
    EXPECT_EQ(Str(tracker.m_rect), "20,20,28,80");
  }
  {
    CRectTracker tracker(&r, CRectTracker::resizeInside);
    Move(5, 50);
    Up(5, 50);
    EXPECT_TRUE(tracker.Track(&wnd_, P(119, 50), 1));  // inverting allowed
    EXPECT_EQ(Str(tracker.m_rect), "20,20,6,80");
  }
  {
    CRectTracker tracker(&r, CRectTracker::resizeInside);
    Move(200, 150);
    PostKeyInput(VK_ESCAPE, 1, true);
    EXPECT_FALSE(tracker.Track(&wnd_, P(119, 79)));
    EXPECT_EQ(Str(tracker.m_rect), "20,20,120,80");
    EXPECT_EQ(GetCapture(), 0);
  }
  {
    CRectTracker tracker(&r, CRectTracker::resizeInside);
    Move(200, 150);
    PostMouseInput(wnd_.m_hWnd, WM_RBUTTONDOWN, 200, 150);
    EXPECT_FALSE(tracker.Track(&wnd_, P(119, 79)));
    EXPECT_EQ(Str(tracker.m_rect), "20,20,120,80");
  }
}

TEST_F(RectTrackerTest, TrackInTheMiddleMovesKeepingTheSize) {
  const CRect r(20, 20, 120, 80);
  CRectTracker tracker(&r, CRectTracker::solidLine);
  Move(70, 60);
  Up(70, 60);
  EXPECT_TRUE(tracker.Track(&wnd_, P(60, 50)));
  EXPECT_EQ(Str(tracker.m_rect), "30,30,130,90");
}

}  // namespace
