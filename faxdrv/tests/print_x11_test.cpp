// The driver's message boxes on an X server of the test's own (Xvfb): the
// box a locked counter file gives is read from a screenshot by tesseract and
// answered with the keyboard, as a person does.
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "faxdrv/tests/print_fixture.h"
#include "platform/dos/dos_file.h"
#include "platform/win16/tests/xvfb_fixture.h"

namespace print_test {
namespace {

class PrintOnAScreen : public PrintFixture {
 protected:
  void SetUp() override {
    if (!server_.ok()) GTEST_SKIP() << server_.error();
    PrintFixture::SetUp();
    setenv("DISPLAY", server_.display().c_str(), 1);
    setenv("WIN16_DISPLAY", "x11", 1);
  }
  xvfb::Server server_;
};

TEST_F(PrintOnAScreen, TheLoginMessageIsShownReadAndAnswered) {
  const std::string doc = dir_ + "/letter.ps";
  WriteFile(doc, PostScriptPages(1));
  StartClient();
  dos::Handle held = 0;
  // Read and write, deny read and write: another program holds the counter.
  ASSERT_EQ(dos::Open("F:\\VELMIRA\\CABINETS\\ANNA.$NR", 0x12, held), 0);
  std::string program = bin_ + "/winprint", file = doc;
  char* argv[] = {program.data(), file.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
  // The box's caption is the counter file's path.
  std::string window;
  for (int i = 0; i < 200 && window.empty(); ++i) {
    window = Capture("xdotool search --name 'CABINETS' 2>/dev/null | head -1");
    while (!window.empty() && (window.back() == '\n' || window.back() == ' ')) window.pop_back();
    if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(window.empty()) << "no message box on the screen";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the box's first paint
  const std::string shot = dir_ + "/box.png";
  ASSERT_TRUE(xvfb::ScaledScreenshot(static_cast<uint32_t>(std::stoul(window)), shot));
  const std::string text = xvfb::Ocr(shot);
  EXPECT_NE(text.find("Please login and configure Velmira"), std::string::npos) << text;
  // A person answers with Enter, the box's OK.
  Capture("xdotool windowfocus --sync " + window + " key Return 2>/dev/null");
  int status = 0;
  for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "winprint still waits after the box was answered";
  }
  dos::Close(held);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_TRUE(fs::is_empty(Docs()));
}

}  // namespace
}  // namespace print_test
