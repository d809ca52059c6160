// An application on a headless screen for each test; keys given before it
// starts reach the modal loops the test runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/screen/video.h"
#include "platform/tui/dialogs.h"

namespace tui::test {

// Records the commands and broadcasts that reach it.
class RecordingDialog : public TDialog {
 public:
  using TDialog::TDialog;
  void HandleEvent(TEvent& event) override {
    if (event.what == evBroadcast || event.what == evCommand) {
      (event.what == evBroadcast ? broadcasts : commands).push_back(event.message.command);
    }
    TDialog::HandleEvent(event);
  }
  std::vector<uint16_t> broadcasts;
  std::vector<uint16_t> commands;
};

class TestApp : public TApplication {
 public:
  TestApp() { InitScreenViews(); }
};

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("DOS_SCREEN", "headless", 1);
    unsetenv("DOS_SCREEN_DUMP");
    unsetenv("DOS_SCREEN_FIFO");
    unsetenv("DOS_SCREEN_KEYS");
  }
  void TearDown() override {
    app_.reset();
    screen::Shutdown();
    unsetenv("DOS_SCREEN_KEYS");
  }
  // Starts the application; keys are the script its loops will read.
  template <typename App = TestApp>
  App& Start(const std::string& keys = "") {
    if (!keys.empty()) setenv("DOS_SCREEN_KEYS", keys.c_str(), 1);
    auto* app = new App();
    app_.reset(app);
    return *app;
  }
  static TEvent Key(uint16_t code) {
    TEvent e;
    e.what = evKeyDown;
    e.keyDown.keyCode = code;
    return e;
  }
  static TEvent Click(TPoint where, bool double_click = false) {
    TEvent e;
    e.what = evMouseDown;
    e.mouse.where = where;
    e.mouse.buttons = 1;
    e.mouse.double_click = double_click;
    return e;
  }
  std::unique_ptr<TProgram> app_;
};

}  // namespace tui::test
