// A temporary tree as drive F: (root "F:\", with INI and Cabinets), the
// settings the tests rely on, and the warning boxes and console lines the
// code under test showed.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dosclient/client_util.h"
#include "dosclient/record_status.h"
#include "platform/dos/drives.h"
#include "server/records/record_manager.h"
#include "tests/support/child_process.h"

namespace dosclient::test {

inline std::vector<std::string>& Boxes() {
  static std::vector<std::string> boxes;
  return boxes;
}
inline std::vector<std::string>& ConsoleLines() {
  static std::vector<std::string> lines;
  return lines;
}

class ClientTree : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/dosclient-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    host_ = pattern;
    std::filesystem::create_directory(host_ + "/INI");
    std::filesystem::create_directory(host_ + "/Cabinets");
    setenv("DOS_DRIVES", ("F=" + host_).c_str(), 1);
    setenv("DOS_SCREEN", "headless", 1);
    setenv("VELMIRA_COUNTER_WAIT", "30", 1);
    unsetenv("RECORDS_ENGINE");
    records::ReloadRecordSettings();
    unsetenv("RECORDS_OWNER");
    unsetenv("RECORDS_BUSY_TIMEOUT");
    dos::ReloadDrives();
    Boxes().clear();
    ConsoleLines().clear();
    SetWarningBoxHandler([](std::string_view text) { Boxes().emplace_back(text); });
    SetConsoleLineHandler([](std::string_view text) { ConsoleLines().emplace_back(text); });
  }
  void TearDown() override {
    SetWarningBoxHandler(nullptr);
    SetConsoleLineHandler(nullptr);
    unsetenv("VELMIRA_COUNTER_WAIT");
    std::filesystem::remove_all(host_);
  }

  std::string Host(const std::string& relative) const { return host_ + "/" + relative; }
  void WriteHost(const std::string& relative, const std::string& bytes) const {
    std::ofstream(Host(relative), std::ios::binary) << bytes;
  }
  std::string ReadHost(const std::string& relative) const {
    std::ifstream in(Host(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  const std::string root_ = "F:\\";
  std::string host_;
};

using test_support::ExitCode;
using test_support::Fork;

}  // namespace dosclient::test
