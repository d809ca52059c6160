// A temporary tree mapped as drive F:, with the environment and the working
// directory put back after each test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/dos/drives.h"

namespace dos_test {

class DosTree : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/dos-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    cwd_ = buf;
    SetVar("DOS_DRIVES", "F=" + root_);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(cwd_.c_str()), 0);
    for (auto& [name, value] : saved_) {
      if (value.first) setenv(name.c_str(), value.second.c_str(), 1);
      else unsetenv(name.c_str());
    }
    dos::ReloadDrives();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // Sets a variable for the test; DOS_DRIVES also reloads the drive map.
  void SetVar(const std::string& name, const std::string& value) {
    if (!saved_.count(name)) {
      const char* old = getenv(name.c_str());
      saved_[name] = {old != nullptr, old != nullptr ? old : ""};
    }
    setenv(name.c_str(), value.c_str(), 1);
    if (name == "DOS_DRIVES") dos::ReloadDrives();
  }
  void UnsetVar(const std::string& name) {
    if (!saved_.count(name)) {
      const char* old = getenv(name.c_str());
      saved_[name] = {old != nullptr, old != nullptr ? old : ""};
    }
    unsetenv(name.c_str());
  }

  std::string Host(const std::string& rel) const { return root_ + "/" + rel; }
  void MakeDir(const std::string& rel) const { std::filesystem::create_directories(Host(rel)); }
  void MakeFile(const std::string& rel, const std::string& bytes) const {
    std::ofstream(Host(rel), std::ios::binary) << bytes;
  }
  static std::string Slurp(const std::string& host) {
    std::ifstream in(host, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool HostExists(const std::string& rel) const {
    struct stat st{};
    return lstat(Host(rel).c_str(), &st) == 0;
  }

  std::string root_;
  std::string cwd_;
  std::map<std::string, std::pair<bool, std::string>> saved_;
};

}  // namespace dos_test
