// A text object edited in place under X: the container's frame and the
// object's in-place window are X windows of two processes shown through the
// desk; the in-place window lies over the item's place and above the
// container's, and keys typed on the X display reach the object's edit box.
#include "platform/win16/tests/xvfb_fixture.h"
#include "platform/winfw/tests/inplace_container.h"

#include <cstdlib>

#include "coverpages/editor/cover_class_ids.h"

namespace inplace_test {
namespace {

class NoteInPlaceX11 : public InPlaceContainer {
 protected:
  void SetUp() override {
    if (!x_.ok()) GTEST_SKIP() << x_.error();
    if (!xvfb::OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    setenv("WIN16_DISPLAY", "x11", 1);
    setenv("DISPLAY", x_.display().c_str(), 1);
    InPlaceContainer::SetUp();
  }
  void TearDown() override {
    if (!x_.ok()) return;
    InPlaceContainer::TearDown();
  }
  std::string Xdotool(const std::string& arguments) {
    return xvfb::Capture("DISPLAY=" + x_.display() + " xdotool " + arguments + " 2>&1");
  }
  // One X server for the process, as its desk and display connection are made once.
  static xvfb::Server& X() {
    static xvfb::Server server;
    return server;
  }
  xvfb::Server& x_ = X();
};

TEST_F(NoteInPlaceX11, KeysTypedOnTheScreenReachTheObjectAndEscEndsIt) {
  Item* item = NewItem(cover::CLSID_PageNote);
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->DoVerb(ole::OLEIVERB_PRIMARY, view_));
  const win16::HWND window = item->GetInPlaceWindow();
  ASSERT_NE(window, 0);
  win16::DisplayFlush();
  // The object's window has the screen's keyboard: an X window other than
  // the container's.
  const uint32_t container = win16::DisplayNativeWindow(frame_.m_hWnd);
  ASSERT_NE(container, 0u);
  const uint32_t x_window = static_cast<uint32_t>(std::strtoul(Xdotool("getwindowfocus").c_str(), nullptr, 10));
  ASSERT_NE(x_window, 0u);
  EXPECT_NE(x_window, container);

  // Exactly over the item's place in the view, in screen coordinates.
  win16::POINT corner{item->place.left, item->place.top};
  win16::ClientToScreen(view_->m_hWnd, &corner);
  const std::string geometry = Xdotool("getwindowgeometry " + std::to_string(x_window));
  EXPECT_NE(geometry.find("Position: " + std::to_string(corner.x) + "," + std::to_string(corner.y)), std::string::npos)
      << geometry;
  EXPECT_NE(geometry.find("Geometry: 236x24"), std::string::npos) << geometry;

  Xdotool("type --delay 20 'Typed in place'");
  // The object's window shows the text (read once it has been put there).
  const std::string shot = (dir_ / "in_place.png").string();
  std::string read;
  for (int i = 0; i < 50 && read.find("in place") == std::string::npos; ++i) {
    PumpUntil([] { return false; }, 0);
    ASSERT_TRUE(xvfb::ScaledScreenshot(x_window, shot));
    read = xvfb::Ocr(shot, true);
  }
  EXPECT_NE(read.find("in place"), std::string::npos) << read;
  Xdotool("key Escape");
  ASSERT_TRUE(PumpUntil([&] { return !item->IsInPlaceActive(); }));
  const std::string contents = item->Contents();
  ASSERT_GE(contents.size(), 51u);
  EXPECT_EQ(contents.substr(50, 15), std::string("\x0ETyped in place"));
  EXPECT_EQ(MenuBar(), "&File");
}

// Dragging the resize bar's grip asks the container for a larger place,
// which the container gives back: the window grows with it.
TEST_F(NoteInPlaceX11, TheResizeBarAsksTheContainerForANewPlace) {
  Item* item = NewItem(cover::CLSID_PageNote);
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->DoVerb(ole::OLEIVERB_PRIMARY, view_));
  win16::DisplayFlush();
  const std::string x_window = std::to_string(std::strtoul(Xdotool("getwindowfocus").c_str(), nullptr, 10));
  // The grip's middle, in the object's lower right corner.
  Xdotool("mousemove --window " + x_window + " 232 20 mousedown 1 mousemove_relative 40 6 mouseup 1");
  ASSERT_TRUE(PumpUntil([&] { return item->moves > 0; }));
  EXPECT_EQ(item->place.right - item->place.left, 276);
  EXPECT_EQ(item->place.bottom - item->place.top, 30);
  EXPECT_EQ(item->place.left, 20);
  EXPECT_EQ(item->place.top, 30);
  win16::DisplayFlush();
  std::string geometry;
  // The server moves its window when the container's answer reaches it.
  for (int i = 0; i < 50 && geometry.find("Geometry: 276x30") == std::string::npos; ++i) {
    PumpUntil([] { return false; }, 0);
    geometry = Xdotool("getwindowgeometry " + x_window);
  }
  EXPECT_NE(geometry.find("Geometry: 276x30"), std::string::npos) << geometry;
  item->Deactivate();
}

// The container's window moved: the object's window follows, over the
// item's new place on the screen.
TEST_F(NoteInPlaceX11, TheObjectsWindowFollowsItsContainer) {
  Item* item = NewItem(cover::CLSID_PageNote);
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->DoVerb(ole::OLEIVERB_PRIMARY, view_));
  win16::DisplayFlush();
  const std::string x_window = std::to_string(std::strtoul(Xdotool("getwindowfocus").c_str(), nullptr, 10));
  frame_.MoveWindow(90, 70, 500, 400);
  win16::POINT corner{item->place.left, item->place.top};
  win16::ClientToScreen(view_->m_hWnd, &corner);
  const std::string wanted = "Position: " + std::to_string(corner.x) + "," + std::to_string(corner.y);
  std::string geometry;
  for (int i = 0; i < 50 && geometry.find(wanted) == std::string::npos; ++i) {
    PumpUntil([] { return false; }, 0);
    geometry = Xdotool("getwindowgeometry " + x_window);
  }
  EXPECT_NE(geometry.find(wanted), std::string::npos) << geometry;
  item->Deactivate();
}

}  // namespace
}  // namespace inplace_test
