// KXHOOK's restyled controls in kx on an X server (an Xvfb of the test's own):
// the options window on the screen is, pixel for pixel, the picture the null
// display composes; keys and clicks sent with xdotool reach the controls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "clientlibs/kx/kx.h"
#include "platform/win16/controls.h"
#include "platform/win16/display.h"
#include "platform/win16/tests/xvfb_fixture.h"

namespace {

using namespace win16;

bool Checked(HWND button) { return SendMessage(button, BM_GETCHECK, 0, 0) != 0; }

// kx with its options window: the field holds a number, the cover page is
// checked, "Urgent" disabled (as made).
struct Options {
  kx::Client client;
  bool Open() {
    std::string error;
    if (!client.Start(KXHOOK_PATH, &error) || !client.OpenOptions(&error)) {
      ADD_FAILURE() << error;
      return false;
    }
    return true;
  }
  HWND Item(WORD id) const { return GetDlgItem(client.options(), id); }
  void Fill() {
    SetWindowText(Item(kx::kOptionsNumber), "5551002");
    SendMessage(Item(kx::kOptionsCover), BM_SETCHECK, 1, 0);
    InvalidateRect(Item(kx::kOptionsCover), nullptr, 1);
    client.Pump();
  }
  DisplayFrame Frame() const {
    DisplayFrame f;
    ComposeWindow(client.options(), &f);
    return f;
  }
};

DisplayFrame FilledOnTheNullDisplay() {
  Options o;
  if (!o.Open()) return {};
  o.Fill();
  return o.Frame();
}

void Shell(const std::string& command) {
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// With shared memory and with PutImage: the same picture.
class RestyledOnX11 : public ::testing::TestWithParam<const char*> {};

TEST_P(RestyledOnX11, ControlsLookAsOnTheNullDisplay) {
  const xvfb::Picture expected = xvfb::OnTheNullDisplay(FilledOnTheNullDisplay);
  ASSERT_GT(xvfb::BlackPixels(expected), 200u);  // frames, glyphs and texts
  xvfb::Server server;
  XVFB_START_OR_SKIP(server);
  setenv("WIN16_X11_SHM", GetParam(), 1);
  Options o;
  ASSERT_TRUE(o.Open());
  ASSERT_STREQ(DisplayName(), "x11");
  o.Fill();
  DisplayFlush();
  const uint32_t window = DisplayNativeWindow(o.client.options());
  ASSERT_NE(window, 0u);
  const xvfb::Picture shown = xvfb::Screenshot(window);
  EXPECT_EQ(xvfb::Difference(expected, shown), "");
  EXPECT_EQ(xvfb::Difference(xvfb::FromFrame(o.Frame()), expected), "");

  // Covered by another window and uncovered: the screen asks for the
  // uncovered part (Expose), which is put again. Hidden and shown: the same.
  WNDCLASS wc;
  wc.lpfnWndProc = DefWindowProc;
  wc.hInstance = 0x0400;
  wc.lpszClassName = "Cover";
  ASSERT_NE(RegisterClass(&wc), 0);
  const HWND cover = CreateWindow("Cover", "", WS_VISIBLE, 300, 0, 400, 300, 0, 0, 0x0400, nullptr);
  o.client.Pump();
  DisplayFlush();
  DestroyWindow(cover);
  DisplayFlush();  // a round trip: the Expose is in by its answer
  o.client.Pump();
  DisplayFlush();
  // (The window has the focus back, and its field the caret: compared with
  // what the process composes now.)
  EXPECT_EQ(xvfb::Difference(xvfb::FromFrame(o.Frame()), xvfb::Screenshot(window)), "") << "uncovered";
  ShowWindow(o.client.options(), SW_HIDE);
  DisplayFlush();
  ShowWindow(o.client.options(), SW_SHOW);
  o.client.Pump();
  DisplayFlush();
  EXPECT_EQ(xvfb::Difference(xvfb::FromFrame(o.Frame()), xvfb::Screenshot(window)), "") << "shown again";
}

INSTANTIATE_TEST_SUITE_P(Transfer, RestyledOnX11, ::testing::Values("1", "0"),
                         [](const auto& info) {
                           return std::string(info.param[0] == '1' ? "SharedMemory" : "PutImage");
                         });

TEST(KxOnX11, KeysAndClicksFromTheScreenReachTheControls) {
  // The same state reached with the null display's own input.
  const xvfb::Picture expected = xvfb::OnTheNullDisplay([] {
    Options o;
    if (!o.Open()) return DisplayFrame{};
    o.client.TypeScript("5551002");
    o.client.Type(VK_TAB);
    o.client.Type(VK_SPACE);
    o.client.Type(VK_TAB);  // Fine is clicked below
    SendMessage(o.Item(kx::kOptionsFine), BM_SETCHECK, 1, 0);
    InvalidateRect(o.Item(kx::kOptionsFine), nullptr, 1);
    o.client.Pump();
    return o.Frame();
  });
  xvfb::Server server;
  XVFB_START_OR_SKIP(server);
  Options o;
  ASSERT_TRUE(o.Open());
  auto pump = [&] { o.client.Pump(); };
  ASSERT_EQ(GetFocus(), o.Item(kx::kOptionsNumber));

  // Typed into the KXedit field; Tab moves on to the check box; Space checks it.
  Shell("xdotool type --delay 5 5551002");
  EXPECT_TRUE(xvfb::PumpUntil(pump, [&] { return GetWindowTextLength(o.Item(kx::kOptionsNumber)) == 7; }));
  char text[32] = {};
  GetWindowText(o.Item(kx::kOptionsNumber), text, sizeof text);
  EXPECT_STREQ(text, "5551002");
  Shell("xdotool key Tab");
  EXPECT_TRUE(xvfb::PumpUntil(pump, [&] { return GetFocus() == o.Item(kx::kOptionsCover); }));
  Shell("xdotool key space");
  EXPECT_TRUE(xvfb::PumpUntil(pump, [&] { return Checked(o.Item(kx::kOptionsCover)); }));
  Shell("xdotool key Tab");
  EXPECT_TRUE(xvfb::PumpUntil(pump, [&] { return GetFocus() == o.Item(kx::kOptionsFine); }));

  // A click on the radio button, at its place on the screen; the disabled
  // box beneath it ignores one.
  RECT fine, urgent;
  GetWindowRect(o.Item(kx::kOptionsFine), &fine);
  GetWindowRect(o.Item(kx::kOptionsUrgent), &urgent);
  Shell("xdotool mousemove --sync " + std::to_string(fine.left + 6) + " " +
      std::to_string(fine.top + 8) + " click 1");
  EXPECT_TRUE(xvfb::PumpUntil(pump, [&] { return Checked(o.Item(kx::kOptionsFine)); }));
  Shell("xdotool mousemove --sync " + std::to_string(urgent.left + 6) + " " +
      std::to_string(urgent.top + 8) + " click 1");
  DisplayFlush();  // a round trip: the click's events are in by its answer
  o.client.Pump();
  EXPECT_FALSE(Checked(o.Item(kx::kOptionsUrgent)));

  DisplayFlush();
  EXPECT_EQ(xvfb::Difference(expected, xvfb::Screenshot(DisplayNativeWindow(o.client.options()))),
            "");
}

TEST(KxOnX11, TheKeyboardHookSeesKeysFromTheScreen) {
  xvfb::Server server;
  XVFB_START_OR_SKIP(server);
  kx::Client client;
  std::string error;
  ASSERT_TRUE(client.Start(KXHOOK_PATH, &error)) << error;
  client.InstallKeyboardHook();
  auto pump = [&] { client.Pump(); };
  // Enter and Tab are the hook's (by their scan codes): a line break, a tab
  // character, Ctrl+Enter sends, Ctrl+Tab moves the focus to Send.
  Shell("xdotool type --delay 5 Hi");
  Shell("xdotool key Return Tab ctrl+Return ctrl+Tab");
  EXPECT_TRUE(xvfb::PumpUntil(pump, [&] { return GetDlgCtrlID(GetFocus()) == 1; }));
  EXPECT_EQ(client.EditText(), "Hi\r\n\t");
  size_t commands = 0;
  for (const kx::Event& e : client.events()) commands += e.what == "command";
  EXPECT_EQ(commands, 1u);
}

// kx by hand on a screen: its windows stay up after the script and take keys;
// closing the compose window, or losing the server, ends it with the field's
// text.
TEST(KxOnX11, ByHandTheWindowsStayUntilComposeIsClosed) {
  xvfb::Server server;
  XVFB_START_OR_SKIP(server);
  for (const char* end : {"windowclose", "windowkill"}) {
    const std::string kx = std::string(VELMIRA_BIN) + "/kx /HOOK " + KXHOOK_PATH + " Hello";
    FILE* program = popen(kx.c_str(), "r");
    ASSERT_NE(program, nullptr);
    const std::string compose =
        xvfb::Capture("xdotool search --sync --name '^Compose$' 2>/dev/null | head -1");
    ASSERT_FALSE(compose.empty());
    Shell("xdotool search --sync --name '^Options$' >/dev/null 2>&1");
    // Keys typed just before the server drops kx may or may not reach it, so
    // they are typed only before a close.
    const bool close = std::string(end) == "windowclose";
    if (close) Shell("xdotool type --delay 5 123");
    Shell("xdotool " + std::string(end) + " " + compose);
    std::string out;
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, program)) > 0) out.append(buffer, n);
    EXPECT_EQ(pclose(program), 0) << end;
    // The hidden window lost the focus.
    EXPECT_EQ(out, std::string("text: Hello") + (close ? "123" : "") + "\nfocus: 0\n") << end;
  }
}

// What a person sees of kx by hand: the typed text in the compose window and
// its two buttons, read back from a screenshot (scaled three times) by
// tesseract; the ROWBOX lists with their rows, border and scroll bar, and
// clicks on the scroll bar's arrow and shaft moving the list.
std::string Words(const std::string& text) {
  std::string out;
  for (char c : text) out += (c == '\n' || c == '\t') ? ' ' : c;
  return out;
}

TEST(KxOnX11, TheComposeWindowShowsTheTypedTextSendAndCancel) {
  if (!xvfb::OnPath("tesseract")) GTEST_SKIP() << "tesseract is not installed (package tesseract-ocr)";
  xvfb::Server server;
  XVFB_START_OR_SKIP(server);
  const std::string kx = std::string(VELMIRA_BIN) + "/kx /HOOK " + KXHOOK_PATH + " 'Fax to Reykjavik'";
  FILE* program = popen(kx.c_str(), "r");
  ASSERT_NE(program, nullptr);
  const std::string compose = xvfb::Capture("xdotool search --sync --name '^Compose$' 2>/dev/null | head -1");
  ASSERT_FALSE(compose.empty());
  Shell("xdotool search --sync --name '^Options$' >/dev/null 2>&1");
  const std::string shot = testing::TempDir() + "/compose-" + std::to_string(getpid()) + ".png";
  // The field (8, 8, 280 x 120; its first line) and the buttons (at 8 and
  // 100, 140, 80 x 24; inside their outlines), each read when drawn.
  const struct {
    int x, y, w, h;
    const char* text;
  } parts[] = {{8, 8, 280, 20, "Fax to Reykjavik"}, {11, 143, 74, 18, "Send"}, {103, 143, 74, 18, "Cancel"}};
  for (const auto& part : parts) {
    std::string read;
    for (int i = 0; i < 50 && read.find(part.text) == std::string::npos; ++i) {
      ASSERT_TRUE(xvfb::ScaledScreenshot(static_cast<uint32_t>(std::stoul(compose)), shot, part.x, part.y,
                                         part.w, part.h));
      read = Words(xvfb::Ocr(shot, true));
    }
    EXPECT_NE(read.find(part.text), std::string::npos) << read;
  }
  Shell("xdotool windowclose " + compose);
  char buffer[256];
  while (fread(buffer, 1, sizeof buffer, program) > 0) {
  }
  EXPECT_EQ(pclose(program), 0);
}

TEST(KxOnX11, RowBoxListsShowTheirRowsAndMoveByTheirScrollBar) {
  if (!xvfb::OnPath("tesseract")) GTEST_SKIP() << "tesseract is not installed (package tesseract-ocr)";
  xvfb::Server server;
  XVFB_START_OR_SKIP(server);
  const std::string kx = std::string(VELMIRA_BIN) + "/kx /ROWBOX " + ROWBOX_PATH + " /COUNT=1000 /ROWS=12 '{DOWN}'";
  FILE* program = popen(kx.c_str(), "r");
  ASSERT_NE(program, nullptr);
  const std::string lists = xvfb::Capture("xdotool search --sync --name '^Lists$' 2>/dev/null | head -1");
  ASSERT_FALSE(lists.empty());
  const auto id = static_cast<uint32_t>(std::stoul(lists));
  const std::string shot = testing::TempDir() + "/lists-" + std::to_string(getpid()) + ".png";
  // List A's rows (its pane: 11, 11, 170 x 190), read when drawn.
  const auto read_until = [&](const std::string& word) {
    std::string read;
    for (int i = 0; i < 50 && read.find(word) == std::string::npos; ++i) {
      EXPECT_TRUE(xvfb::ScaledScreenshot(id, shot, 11, 11, 170, 190));
      read = Words(xvfb::Ocr(shot)) + " ";
    }
    return read;
  };
  // List A at 10, 10, 190 x 192 (12 rows of 16): rows, and its scroll bar
  // the last 17 pixels inside the one-pixel border.
  std::string read = read_until("Item 12");
  for (const char* row : {"Item 1 ", "Item 4 ", "Item 12 "}) EXPECT_NE(read.find(row), std::string::npos) << read;
  const xvfb::Picture p = xvfb::Screenshot(id);
  ASSERT_GT(p.width, 200);
  const auto at = [&](int x, int y) { return p.rgb[static_cast<size_t>(y) * p.width + x]; };
  EXPECT_EQ(at(10, 100), 0x000000u);   // the border
  EXPECT_EQ(at(199, 100), 0x000000u);  // the border's right side
  EXPECT_EQ(at(182, 100), 0x000000u);  // the bar's outline
  EXPECT_EQ(at(190, 100), 0xC0C0C0u);  // its shaft
  EXPECT_EQ(at(100, 36), 0x000080u);   // the selected second row
  // The down arrow: a line; the shaft below the thumb: a page.
  Shell("xdotool mousemove --sync 190 193 click 1");
  read = read_until("Item 13");
  EXPECT_EQ(read.find("Item 1 "), std::string::npos) << read;
  Shell("xdotool mousemove --sync 190 150 click 1");
  read = read_until("Item 24");
  EXPECT_NE(read.find("Item 13"), std::string::npos) << read;
  Shell("xdotool windowclose " + lists);
  std::string out;
  char buffer[256];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, program)) > 0) out.append(buffer, n);
  EXPECT_EQ(pclose(program), 0) << out;
  EXPECT_NE(out.find("selected A: 2\n"), std::string::npos) << out;
}

}  // namespace
