// Files dropped on windows: who gets them, the names and the point read
// back from the drop block, and its Windows 3.1 layout.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win16/global_memory.h"
#include "platform/win16/shell.h"

namespace {

using namespace win16;

LRESULT Plain(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProc(hwnd, message, wparam, lparam);
}

TEST(DroppedFiles, GoToTheNearestWindowThatAcceptsThemWithTheirNamesAndPoint) {
  WNDCLASS wc;
  wc.lpfnWndProc = Plain;
  wc.lpszClassName = "DROPTEST";
  RegisterClass(&wc);
  const HWND frame = CreateWindow("DROPTEST", "", WS_VISIBLE, 10, 10, 300, 200, 0, 0, 0, nullptr);
  const HWND view = CreateWindow("DROPTEST", "", WS_CHILD | WS_VISIBLE, 20, 30, 100, 100, frame, 0, 0, nullptr);
  const char* files[] = {"F:\\QUENLOR\\COVERPGS\\COVER1.VCP", "C:\\TMP\\B.VCP"};
  EXPECT_FALSE(PostDropFiles(view, files, 2, POINT{5, 6}));  // nobody accepts files yet
  DragAcceptFiles(frame, 1);
  ASSERT_TRUE(PostDropFiles(view, files, 2, POINT{5, 6}));
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, frame);
  EXPECT_EQ(m.message, WM_DROPFILES);
  const HDROP drop = m.wParam;
  EXPECT_EQ(DragQueryFile(drop, 0xFFFF, nullptr, 0), 2u);
  char name[64];
  EXPECT_EQ(DragQueryFile(drop, 1, name, sizeof name), 12u);
  EXPECT_STREQ(name, "C:\\TMP\\B.VCP");
  EXPECT_EQ(DragQueryFile(drop, 0, nullptr, 0), std::strlen(files[0]));
  EXPECT_EQ(DragQueryFile(drop, 0, name, 6), 5u);  // cut to the buffer
  EXPECT_STREQ(name, "F:\\QU");
  EXPECT_EQ(DragQueryFile(drop, 2, name, sizeof name), 0u);
  POINT at;
  EXPECT_TRUE(DragQueryPoint(drop, &at));
  EXPECT_EQ(at.x, 25);  // the view's (5, 6) in the frame's client area
  EXPECT_EQ(at.y, 36);
  // The block as Windows 3.1 programs read it.
  const auto* p = static_cast<const uint8_t*>(GlobalLock(drop));
  EXPECT_EQ(p[0] | (p[1] << 8), 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 8)), files[0]);
  GlobalUnlock(drop);
  DragFinish(drop);
  EXPECT_EQ(GlobalSize(drop), 0u);
  // Outside the client area; and taken back.
  ASSERT_TRUE(PostDropFiles(frame, files, 1, POINT{-3, 400}));
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_FALSE(DragQueryPoint(m.wParam, &at));
  DragFinish(m.wParam);
  DragAcceptFiles(frame, 0);
  EXPECT_FALSE(PostDropFiles(frame, files, 1, POINT{1, 1}));
  EXPECT_EQ(DragQueryFile(0x7777, 0xFFFF, nullptr, 0), 0u);
  DestroyWindow(frame);
}

}  // namespace
