// Every control kind in every state on an X server of the test's own: the
// screenshot equals the null display's picture pixel for pixel (the null
// display's own pixels are checked by a table in controls_paint_test), and
// tesseract reads the texts of a screenshot scaled three times.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win16/icons.h"
#include "platform/win16/menu_window.h"
#include "platform/win16/menus.h"
#include "platform/win16/nonclient.h"
#include "platform/win16/tests/all_controls.h"
#include "platform/win16/tests/xvfb_fixture.h"

namespace {

using namespace win16;

class ControlsOnX11 : public ::testing::TestWithParam<bool> {};

TEST_P(ControlsOnX11, EveryControlLooksAsOnTheNullDisplayAndItsTextsRead) {
  const bool three_d = GetParam();
  const xvfb::Picture expected =
      xvfb::OnTheNullDisplay([three_d] { return all_controls::Composed(all_controls::Make(three_d)); });
  ASSERT_GT(xvfb::BlackPixels(expected), 1000u);
  xvfb::Server server;
  XVFB_START_OR_SKIP(server);
  const HWND dialog = all_controls::Make(three_d);
  ASSERT_NE(dialog, 0);
  ASSERT_STREQ(DisplayName(), "x11");
  DisplayFlush();
  const uint32_t window = DisplayNativeWindow(dialog);
  ASSERT_NE(window, 0u);
  EXPECT_EQ(xvfb::Difference(expected, xvfb::Screenshot(window)), "");
  if (!xvfb::OnPath("tesseract")) GTEST_SKIP() << "tesseract is not installed (package tesseract-ocr)";
  // Each control's text, read from its own part of the screenshot.
  using namespace all_controls;
  const struct {
    WORD id;
    const char* text;
    int inset;  // past a button's outline
  } texts[] = {{kPush, "Push", 3},  {kDefault, "Default", 3}, {kLabel, "Label", 0},
               {kEdit, "Fax to Reykjavik", 0}, {kDropList, "Fine", 1}};
  RECT d;
  GetWindowRect(dialog, &d);
  const std::string shot = testing::TempDir() + "/control-" + std::to_string(getpid()) + ".png";
  for (const auto& t : texts) {
    RECT r;
    GetWindowRect(Item(dialog, t.id), &r);
    // Inside the control's outline, where its text is.
    ASSERT_TRUE(xvfb::ScaledScreenshot(window, shot, r.left - d.left + t.inset, r.top - d.top + t.inset,
                                       r.right - r.left - 2 * t.inset, r.bottom - r.top - 2 * t.inset));
    const std::string read = xvfb::Ocr(shot, true);
    EXPECT_NE(read.find(t.text), std::string::npos) << t.text << " read as: " << read;
  }
  DestroyWindow(dialog);
}

INSTANTIATE_TEST_SUITE_P(Looks, ControlsOnX11, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "ThreeD" : "Plain"); });

}  // namespace

namespace {

TEST(MessageBoxOnX11, AQuestionShowsItsIconTextAndButtonsAndTakesThePersonsAnswer) {
  xvfb::Server server;
  XVFB_START_OR_SKIP(server);
  ASSERT_STREQ(DisplayName(), "x11");
  const std::string dir = testing::TempDir() + "/box-" + std::to_string(getpid());
  ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
  // A person: waits for the box to be drawn (its caption no longer the
  // window's white), keeps a picture of it, then Tab to No and Enter.
  const std::string person =
      "(id=$(xdotool search --sync --name '^Fax$' | head -1); "
      "for i in $(seq 200); do "
      "  [ \"$(xwd -silent -id $id | convert xwd:- -format '%[hex:p{40,8}]' info:)\" = 000080 ] && break; sleep 0.05; "
      "done; xwd -silent -id $id | convert xwd:- " + dir + "/box.ppm; "
      "xdotool windowfocus --sync $id key Tab Return) >/dev/null 2>&1 &";
  ASSERT_EQ(std::system(person.c_str()), 0);
  const int16_t answer = MessageBox(0, "Send the fax now?", "Fax", MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(answer, IDNO);
  const xvfb::Picture p = xvfb::ParsePicture(xvfb::Capture("cat " + dir + "/box.ppm"));
  ASSERT_GT(p.width, 100);
  // The question icon (at 16, 16 of the client area, under the caption):
  // its white disc with a black outline.
  const int top = 20;  // border and caption
  const auto at = [&](int x, int y) { return p.rgb[static_cast<size_t>(y) * p.width + x]; };
  EXPECT_EQ(at(1 + 16 + 4, top + 16 + 16), 0xFFFFFFu);
  EXPECT_EQ(at(1 + 16 + 16, top + 16 + 1), 0x000000u);
  if (!xvfb::OnPath("tesseract")) GTEST_SKIP() << "tesseract is not installed (package tesseract-ocr)";
  ASSERT_EQ(std::system(("convert " + dir + "/box.ppm -colorspace gray -threshold 60% -filter Lanczos -resize 300% "
                         "-bordercolor white -border 20 " + dir + "/box.png").c_str()), 0);
  const std::string read = xvfb::Ocr(dir + "/box.png");
  // (Tab from Yes to No, and Enter, answered No: the buttons are there.)
  EXPECT_NE(read.find("Send the fax now?"), std::string::npos) << read;
}

}  // namespace

namespace {

void Shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

UINT g_command = 0;
LRESULT MenuOwner(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND) g_command = wparam;
  return DefWindowProc(hwnd, message, wparam, lparam);
}

TEST(MenusOnX11, TheMouseAndTheKeyboardOpenPopUpsAndTakeTheirItems) {
  xvfb::Server server;
  XVFB_START_OR_SKIP(server);
  WNDCLASS wc;
  wc.lpfnWndProc = MenuOwner;
  wc.hInstance = all_controls::kApp;
  wc.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = "MenuOwner";
  ASSERT_NE(RegisterClass(&wc), 0);
  const HMENU bar = CreateMenu(), file = CreatePopupMenu();
  AppendMenu(file, MF_STRING, 101, "&Open");
  AppendMenu(file, MF_SEPARATOR, 0, nullptr);
  AppendMenu(file, MF_STRING | MF_CHECKED, 102, "&Fine");
  AppendMenu(file, MF_STRING, 103, "E&xit");
  AppendMenu(bar, MF_POPUP, file, "&File");
  AppendMenu(bar, MF_STRING, 200, "&Help");
  const HWND top = CreateWindow("MenuOwner", "Faxes", WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 40, 40, 300, 200,
                                0, bar, all_controls::kApp, nullptr);
  ASSERT_NE(top, 0);
  const auto pump = [] {
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
    DisplayFlush();
  };
  pump();
  const std::vector<RECT> items = MenuBarItems(top);
  ASSERT_EQ(items.size(), 2u);
  RECT w;
  GetWindowRect(top, &w);
  const POINT at = MenuPopupPlace(top, 0);
  const int bar_x = w.left + (items[0].left + items[0].right) / 2, bar_y = w.top + (items[0].top + items[0].bottom) / 2;
  // "Fine", the third row (18 + 8 pixels down, inside the border).
  const int fine_x = at.x + 30, fine_y = at.y + 1 + 18 + 8 + 9;
  const std::string dir = testing::TempDir() + "/menu-" + std::to_string(getpid());
  ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
  // A person: clicks File, waits for its pop-up to be drawn (the menu's
  // grey beside its separator), keeps a picture, clicks Fine.
  const std::string person =
      "(xdotool mousemove --sync " + std::to_string(bar_x) + " " + std::to_string(bar_y) + " click 1; "
      "for i in $(seq 200); do "
      "  [ \"$(xwd -silent -root | convert xwd:- -format '%[hex:p{" + std::to_string(at.x + 4) + "," +
      std::to_string(at.y + 1 + 18 + 2) + "}]' info:)\" = C0C0C0 ] && break; sleep 0.05; done; "
      "xwd -silent -root | convert xwd:- " + dir + "/menu.ppm; "
      "xdotool mousemove --sync " + std::to_string(fine_x) + " " + std::to_string(fine_y) + " click 1) >/dev/null 2>&1 &";
  ASSERT_EQ(std::system(person.c_str()), 0);
  g_command = 0;
  EXPECT_TRUE(xvfb::PumpUntil(pump, [] { return g_command != 0; }));
  EXPECT_EQ(g_command, 102u);
  EXPECT_EQ(MenuPopupWindow(), 0);  // closed
  EXPECT_EQ(GetCapture(), 0);
  // While open: the bar's File in the highlight colours, the pop-up under it
  // with its separator and the check mark beside Fine.
  const xvfb::Picture p = xvfb::ParsePicture(xvfb::Capture("cat " + dir + "/menu.ppm"));
  ASSERT_GT(p.width, 300);
  const auto px = [&](int x, int y) { return p.rgb[static_cast<size_t>(y) * p.width + x]; };
  EXPECT_EQ(px(w.left + items[0].left + 1, w.top + items[0].top + 1), 0x000080u);
  EXPECT_EQ(px(at.x + 10, at.y + 1 + 18 + 4), 0x000000u);  // the separator's line
  int check = 0;
  for (int y = at.y + 27; y < at.y + 45; ++y)
    for (int x = at.x + 2; x < at.x + 14; ++x) check += px(x, y) == 0x000000u;
  EXPECT_GT(check, 8);
  // From the keyboard: Alt+F opens File, Down steps over the separator to
  // Fine... and on to Exit, Enter takes it.
  Shell("xdotool windowfocus --sync " + std::to_string(DisplayNativeWindow(top)) + " key alt+f Down Down Return");
  g_command = 0;
  EXPECT_TRUE(xvfb::PumpUntil(pump, [] { return g_command != 0; }));
  EXPECT_EQ(g_command, 103u);
  DestroyWindow(top);
}

}  // namespace

namespace {

// A pop-up menu of TrackPopupMenu on the screen: it waits for the person,
// who takes an item with the mouse, or ends the menu with Esc.
TEST(MenusOnX11, APopUpAtAPointWaitsForThePersonsChoice) {
  xvfb::Server server;
  XVFB_START_OR_SKIP(server);
  WNDCLASS wc;
  wc.lpfnWndProc = MenuOwner;
  wc.hInstance = all_controls::kApp;
  wc.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = "PopUpOwner";
  ASSERT_NE(RegisterClass(&wc), 0);
  const HWND top = CreateWindow("PopUpOwner", "Page", WS_CAPTION | WS_VISIBLE, 20, 20, 400, 300, 0, 0,
                                all_controls::kApp, nullptr);
  ASSERT_NE(top, 0);
  const HMENU popup = CreatePopupMenu();
  AppendMenu(popup, MF_STRING, 301, "Cu&t");
  AppendMenu(popup, MF_SEPARATOR, 0, nullptr);
  AppendMenu(popup, MF_STRING, 302, "&Delete");
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  DisplayFlush();
  const int x = 120, y = 110;
  // A person: waits for the pop-up (the menu's grey at its corner), clicks Delete.
  const std::string wait_for_menu = "for i in $(seq 200); do "
                                    "  [ \"$(xwd -silent -root | convert xwd:- -format '%[hex:p{" +
                                    std::to_string(x + 4) + "," + std::to_string(y + 3) +
                                    "}]' info:)\" = C0C0C0 ] && break; sleep 0.05; done; ";
  Shell("(" + wait_for_menu + "xdotool mousemove --sync " + std::to_string(x + 30) + " " +
        std::to_string(y + 1 + 18 + 8 + 9) + " click 1) >/dev/null 2>&1 &");
  g_command = 0;
  EXPECT_TRUE(TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, x, y, 0, top, nullptr));
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  EXPECT_EQ(g_command, 302u);
  EXPECT_EQ(MenuPopupWindow() != 0 && IsWindowVisible(MenuPopupWindow()), 0);
  EXPECT_EQ(GetCapture(), 0);
  // Esc ends it with nothing taken.
  Shell("(" + wait_for_menu + "xdotool windowfocus --sync " + std::to_string(DisplayNativeWindow(top)) +
        " key Escape) >/dev/null 2>&1 &");
  g_command = 0;
  EXPECT_FALSE(TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, x, y, 0, top, nullptr));
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  EXPECT_EQ(g_command, 0u);
  DestroyMenu(popup);
  DestroyWindow(top);
}

}  // namespace
