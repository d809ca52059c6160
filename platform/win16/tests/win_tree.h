// A temporary tree mapped as drive F:, with F:\WINDOWS as the Windows
// directory; the environment is put back after each test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/dos/drives.h"
#include "platform/win16/files.h"

namespace win16_test {

class WinTree : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/win16-tree-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    std::filesystem::create_directories(root_ + "/WINDOWS/SYSTEM");
    SetVar("DOS_DRIVES", "F=" + root_);
    SetVar("WIN16_WINDIR", "F:\\WINDOWS");
    SetVar("TEMP", "");
  }
  void TearDown() override {
    for (auto& [name, value] : saved_) {
      if (value.first) setenv(name.c_str(), value.second.c_str(), 1);
      else unsetenv(name.c_str());
    }
    Reload();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  static void Reload() {
    dos::ReloadDrives();
    win16::ReloadFileSettings();
  }
  // Sets a variable for the test (empty: unset).
  void SetVar(const std::string& name, const std::string& value) {
    if (!saved_.count(name)) {
      const char* old = getenv(name.c_str());
      saved_[name] = {old != nullptr, old != nullptr ? old : ""};
    }
    if (value.empty()) unsetenv(name.c_str());
    else setenv(name.c_str(), value.c_str(), 1);
    if (name == "DOS_DRIVES") Reload();
  }
  std::string Host(const std::string& rel) const { return root_ + "/" + rel; }
  void MakeFile(const std::string& rel, const std::string& bytes) const {
    std::ofstream(Host(rel), std::ios::binary) << bytes;
  }
  std::string Slurp(const std::string& rel) const {
    std::ifstream in(Host(rel), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool HostExists(const std::string& rel) const { return std::filesystem::exists(Host(rel)); }

  std::string root_;
  std::map<std::string, std::pair<bool, std::string>> saved_;
};

}  // namespace win16_test
