// Test helpers for the server: a temporary host directory as drive F:, a
// shared tree in it made by the tree tool, a headless screen whose rows a
// test reads, and a way to run the real programs and read their screens.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/drives.h"
#include "platform/screen/codepage.h"
#include "platform/screen/dump.h"
#include "platform/screen/video.h"
#include "server/line_slot.h"
#include "server/server_settings.h"

namespace server::test {

// Variables a program of the system reads; a run starts without them
// unless the test gives them.
inline const char* const kSystemVariables[] = {
    "SERVERID", "VELMIRA", "COMSPEC", "APIPATH", "RUNPATH", "FAXDRIVES", "VMDEBUG", "PTIME",
    "CDETECT",  "QUARNE",  "USPC",    "PCL5",    "GFAX",    "RECORDS_ENGINE", "RECORDS_OWNER",
    "DOS_DRIVES", "DOS_DATEFMT", "DOS_SCREEN", "DOS_SCREEN_KEYS", "DOS_SCREEN_FIFO",
    "DOS_SCREEN_DUMP", "DOS_VIDEO_MODE",
};

inline std::string ReadHostFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

inline void WriteHostFile(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
}

// The text rows of a screen dump, trailing blanks removed, and the cursor row.
struct ScreenText {
  std::vector<std::string> rows;  // 25 rows
  int cursor_row = -1;
  // The rows up to the last one that is not empty.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines = rows;
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }
};

inline std::string TrimmedRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

inline ScreenText ParseDump(const std::string& dump) {
  ScreenText screen;
  const std::vector<std::string> lines = screen::SplitLines(dump);
  for (size_t i = 0; i < 25 && i < lines.size(); ++i) screen.rows.push_back(TrimmedRight(lines[i]));
  if (lines.size() > 50) {
    int column = 0, row = 0;
    if (std::sscanf(lines[50].c_str(), "cursor %d,%d", &column, &row) == 2) screen.cursor_row = row;
  }
  return screen;
}

// The current screen of this process.
inline ScreenText CurrentScreen() {
  ScreenText text;
  const uint8_t* cells = screen::VideoMemory();
  for (int row = 0; row < screen::kRows; ++row) {
    std::string bytes;
    for (int column = 0; column < screen::kColumns; ++column)
      bytes += static_cast<char>(cells[(row * screen::kColumns + column) * 2]);
    text.rows.push_back(TrimmedRight(screen::DosToUtf8(bytes)));
  }
  text.cursor_row = screen::CursorRow();
  return text;
}

struct RunResult {
  int exit_code = -1;
  ScreenText screen;
  std::string output;  // standard output and error
};

// A temporary tree on drive F: with the settings of a test put back after it.
class ServerTree : public ::testing::Test {
 public:
  void SetUp() override {
    char pattern[] = "/tmp/server-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    tree_ = dir_ + "/tree";
    for (const char* name : kSystemVariables) Unset(name);
    Set("DOS_DRIVES", "F=" + dir_);
    Set("DOS_SCREEN", "headless");
    Set("DOS_SCREEN_DUMP", dir_ + "/screen.dump");
    Settings() = ServerSettings{};
    ClearLines();
    CurrentLine() = LineContext{};
  }

  void TearDown() override {
    screen::Shutdown();
    for (auto& [name, value] : saved_) {
      if (value.first)
        setenv(name.c_str(), value.second.c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    dos::ReloadDrives();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  void Keep(const std::string& name) {
    if (saved_.count(name)) return;
    const char* old = getenv(name.c_str());
    saved_[name] = {old != nullptr, old != nullptr ? old : ""};
  }
  void Set(const std::string& name, const std::string& value) {
    Keep(name);
    setenv(name.c_str(), value.c_str(), 1);
    if (name == "DOS_DRIVES") dos::ReloadDrives();
  }
  void Unset(const std::string& name) {
    Keep(name);
    unsetenv(name.c_str());
  }

  static std::string Program(const std::string& name) { return std::string(VELMIRA_BIN) + "/" + name; }

  // Runs a program with this process's environment plus extra (an empty
  // value removes a variable) and waits for it.
  RunResult Run(const std::string& program, const std::vector<std::string>& args,
                const std::map<std::string, std::string>& extra = {}) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const size_t eq = entry.find('=');
      if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : extra) {
      if (value.empty())
        env.erase(name);
      else
        env[name] = value;
    }
    const std::string dump = dir_ + "/run.dump";
    const std::string output = dir_ + "/run.out";
    std::filesystem::remove(dump);
    env["DOS_SCREEN"] = "headless";
    // DOS_SCREEN_DUMP given empty in extra: the program runs without a dump.
    const auto no_dump = extra.find("DOS_SCREEN_DUMP");
    if (no_dump == extra.end() || !no_dump->second.empty()) env["DOS_SCREEN_DUMP"] = dump;
    std::vector<std::string> entries;
    for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
    std::vector<char*> envp, argv;
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    RunResult result;
    const pid_t pid = fork();
    if (pid == 0) {
      FILE* out = std::freopen(output.c_str(), "w", stdout);
      if (out != nullptr) dup2(fileno(stdout), 2);
      if (chdir(dir_.c_str()) != 0) _exit(126);
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.screen = ParseDump(ReadHostFile(dump));
    result.output = ReadHostFile(output);
    return result;
  }

  // Makes the shared tree at tree_ with the tree tool from a description.
  void MakeTree(const std::string& description) {
    const std::string path = dir_ + "/tree.desc";
    WriteHostFile(path, description);
    RunResult made = Run(Program("velmira-tree"), {"make", tree_, path});
    ASSERT_EQ(made.exit_code, 0) << made.output;
  }

  // The environment of a server on the tree.
  std::map<std::string, std::string> ServerEnvironment(const std::string& id = "1") const {
    // No CAS driver unless a test starts one: the socket is the test's own.
    return {{"SERVERID", id},
            {"VELMIRA", tree_},
            {"COMSPEC", "F:\\COMMAND.COM"},
            {"DOS_DRIVES", "F=" + dir_},
            {"CAS_SOCKET", dir_ + "/cas.sock"}};
  }

  std::string dir_;   // host directory, drive F:
  std::string tree_;  // host directory of the tree, F:\tree
  std::map<std::string, std::pair<bool, std::string>> saved_;
};

// A description with one user and the given server sections.
inline std::string TreeWith(const std::string& servers) {
  return "user Anna\n  name \"Anna Berg\"\n  number 1\n" + servers;
}

}  // namespace server::test
