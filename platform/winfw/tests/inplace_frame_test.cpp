// The pieces of in-place activation that live in one process: the in-place
// frame's place over the container's view and its keys, and menus as they
// cross between processes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ole/object.h"
#include "platform/win16/menus.h"
#include "platform/win16/modules.h"
#include "platform/winfw/ole_ipframe.h"

namespace {

using namespace winfw;
using win16::RECT;

class App : public CWinApp {
 public:
  App() : CWinApp("in-place frame test") {}
};

class InPlaceFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    static App app;
    static const win16::HINSTANCE instance = win16::RegisterModule("IPFRAME", nullptr, 0);
    AfxWinInit(instance);
    frame_ = new COleIPFrameWnd;
    ASSERT_TRUE(frame_->Create(nullptr, "", win16::WS_POPUP, CRect(0, 0, 10, 10)));
    ASSERT_TRUE(view_.CreateEx(0, AfxRegisterWndClass(0), "", win16::WS_CHILD | win16::WS_VISIBLE, 0, 0, 1, 1,
                               frame_->m_hWnd, AFX_IDW_PANE_FIRST));
    ASSERT_TRUE(edit_.CreateEx(0, "edit", "", win16::WS_CHILD | win16::WS_VISIBLE, 0, 0, 50, 10, view_.m_hWnd, 1000));
    ASSERT_TRUE(grip_.Create(frame_));
  }
  void TearDown() override {
    if (frame_->m_hWnd != 0) frame_->DestroyWindow();
  }
  static RECT Rect(HWND hwnd) {
    RECT r;
    win16::GetWindowRect(hwnd, &r);
    return r;
  }
  static std::string Text(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
  }

  COleIPFrameWnd* frame_ = nullptr;  // deletes itself with its window
  CWnd view_, edit_;
  COleResizeBar grip_;
};

// The frame lies over the object's place cut to the container's view; the
// view keeps the object's place (so what is cut off stays out of sight) and
// the grip sits in the object's lower right corner.
TEST_F(InPlaceFrame, LiesOverThePlaceCutToTheView) {
  struct Case {
    RECT position, clip;
    const char* frame;
    const char* view;
  } cases[] = {
      {{100, 100, 336, 124}, {50, 50, 600, 400}, "100,100,336,124", "100,100,336,124"},
      {{40, 80, 276, 104}, {50, 90, 600, 400}, "50,90,276,104", "40,80,276,104"},
      {{500, 380, 736, 404}, {50, 50, 600, 400}, "500,380,600,400", "500,380,736,404"},
      {{10, 10, 40, 20}, {50, 50, 600, 400}, "50,50,50,50", "10,10,40,20"},
  };
  for (const Case& c : cases) {
    frame_->RepositionFrame(c.position, c.clip);
    EXPECT_EQ(Text(Rect(frame_->m_hWnd)), c.frame) << c.frame;
    EXPECT_EQ(Text(Rect(view_.m_hWnd)), c.view) << c.frame;
    const RECT grip = Rect(grip_.m_hWnd);
    EXPECT_EQ(grip.right, c.position.right) << c.frame;
    EXPECT_EQ(grip.bottom, c.position.bottom) << c.frame;
    EXPECT_EQ(grip.right - grip.left, COleResizeBar::kGrip);
  }
}

// Keys the container's accelerators name go to the container's frame as
// its command; other keys sent to the frame go to its focus.
TEST_F(InPlaceFrame, HandsTheContainersKeysBackAndPassesTheRestToTheFocus) {
  CWnd container;
  ASSERT_TRUE(container.CreateEx(0, AfxRegisterWndClass(0), "container", 0, 0, 0, 100, 100, 0, 0));
  frame_->m_container.frame = container.m_hWnd;
  frame_->m_container.accelerators = {{win16::FVIRTKEY | win16::FLAST_ACCEL, win16::VK_ESCAPE, 2002}};
  frame_->ShowWindow(win16::SW_SHOW);
  win16::SetFocus(edit_.m_hWnd);

  win16::MSG escape{frame_->m_hWnd, win16::WM_KEYDOWN, win16::VK_ESCAPE, 1, 0, {}};
  EXPECT_TRUE(frame_->PreTranslateMessage(&escape));
  win16::MSG posted;
  ASSERT_TRUE(win16::PeekMessage(&posted, container.m_hWnd, win16::WM_COMMAND, win16::WM_COMMAND, win16::PM_REMOVE));
  EXPECT_EQ(posted.wParam, 2002);

  win16::MSG letter{frame_->m_hWnd, win16::WM_CHAR, 'a', 1, 0, {}};
  EXPECT_FALSE(frame_->PreTranslateMessage(&letter));
  EXPECT_EQ(letter.hwnd, edit_.m_hWnd);
  EXPECT_FALSE(win16::PeekMessage(&posted, container.m_hWnd, win16::WM_COMMAND, win16::WM_COMMAND, win16::PM_REMOVE));
}

TEST(InPlaceMenu, CrossesAsBytesWithItsStates) {
  const win16::HMENU bar = win16::CreateMenu();
  const win16::HMENU edit = win16::CreatePopupMenu();
  win16::AppendMenu(edit, win16::MF_STRING | win16::MF_GRAYED, 57643, "&Undo");
  win16::AppendMenu(edit, win16::MF_SEPARATOR, 0, nullptr);
  win16::AppendMenu(edit, win16::MF_STRING | win16::MF_CHECKED, 32771, "Font");
  win16::AppendMenu(bar, win16::MF_POPUP, edit, "&Edit");
  win16::AppendMenu(bar, win16::MF_SEPARATOR, 0, nullptr);
  const std::vector<ole::MenuEntry> entries = ole::DescribeMenu(bar);
  const std::vector<uint8_t> bytes = ole::MenuBytes(entries);
  std::vector<ole::MenuEntry> back;
  ASSERT_TRUE(ole::MenuFromBytes(bytes.data(), bytes.size(), &back));
  const win16::HMENU rebuilt = ole::BuildMenu(back, false);
  ASSERT_NE(rebuilt, 0);
  EXPECT_EQ(ole::MenuBytes(ole::DescribeMenu(rebuilt)), bytes);
  const win16::HMENU popup = win16::GetSubMenu(rebuilt, 0);
  EXPECT_NE(win16::GetMenuState(popup, 57643, win16::MF_BYCOMMAND) & win16::MF_GRAYED, 0);
  EXPECT_NE(win16::GetMenuState(popup, 32771, win16::MF_BYCOMMAND) & win16::MF_CHECKED, 0);
  EXPECT_NE(win16::GetMenuState(rebuilt, 1, win16::MF_BYPOSITION) & win16::MF_SEPARATOR, 0);

  // Every cut of the block, and a count larger than what follows, is refused.
  for (size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(ole::MenuFromBytes(bytes.data(), n, &back)) << n;
  std::vector<uint8_t> inflated = bytes;
  inflated[0] = 0xFF;
  EXPECT_FALSE(ole::MenuFromBytes(inflated.data(), inflated.size(), &back));
  EXPECT_TRUE(back.empty());
  // Pop-ups nested past any menu's depth are refused, not followed.
  std::vector<uint8_t> deep;
  for (int i = 0; i < 64; ++i) deep.insert(deep.end(), {1, 0, 0x10, 0, 0, 0, 0});
  EXPECT_FALSE(ole::MenuFromBytes(deep.data(), deep.size(), &back));
  win16::DestroyMenu(bar);
  win16::DestroyMenu(rebuilt);
}

}  // namespace
