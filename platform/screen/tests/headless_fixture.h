// A headless screen in a temporary directory for each test: its dump file,
// and the key settings a test gives before the screen starts.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/screen/video.h"

class HeadlessScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/screen_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    setenv("DOS_SCREEN", "headless", 1);
    setenv("DOS_SCREEN_DUMP", DumpPath().c_str(), 1);
    unsetenv("DOS_SCREEN_KEYS");
    unsetenv("DOS_SCREEN_FIFO");
    unsetenv("DOS_VIDEO_MODE");
  }
  void TearDown() override {
    screen::Shutdown();
    std::filesystem::remove_all(dir_);
  }

  std::string DumpPath() const { return dir_ + "/screen.dump"; }

  static std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

  std::string dir_;
};
