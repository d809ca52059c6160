// Every control kind in every state on an X server of the test's own: the
// screenshot equals the null display's picture pixel for pixel (the null
// display's own pixels are checked by a table in controls_paint_test), and
// tesseract reads the texts of a screenshot scaled three times.
#include <gtest/gtest.h>

#include <string>

#include "platform/win16/icons.h"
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
