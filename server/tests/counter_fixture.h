// A temporary tree as drive F: for the counter-file tests, the settings put
// back afterwards, and a way to run a body in a child process.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/dos/drives.h"
#include "tests/support/child_process.h"

namespace server::test {

class CounterTree : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/counter-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    host_ = pattern;
    setenv("DOS_DRIVES", ("F=" + host_).c_str(), 1);
    setenv("DOS_SCREEN", "headless", 1);
    setenv("VELMIRA_COUNTER_WAIT", "30", 1);
    dos::ReloadDrives();
  }
  void TearDown() override {
    unsetenv("VELMIRA_COUNTER_WAIT");
    std::filesystem::remove_all(host_);
  }

  std::string Host(const std::string& relative) const { return host_ + "/" + relative; }
  void MakeDir(const std::string& relative) const { std::filesystem::create_directories(Host(relative)); }
  void WriteHost(const std::string& relative, const std::string& bytes) const {
    std::ofstream(Host(relative), std::ios::binary) << bytes;
  }
  std::string ReadHost(const std::string& relative) const {
    std::ifstream in(Host(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string host_;
};

using test_support::ExitCode;
using test_support::Fork;

}  // namespace server::test
