// The demo program in a real terminal (tmux, on a private socket in a
// temporary directory) shows what its headless run dumps, and keys typed
// into the terminal arrive as the BIOS gives them. Every wait is bounded.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/screen/dump.h"

extern char** environ;

namespace screen {
namespace {

using namespace std::chrono_literals;

const std::string kDemo = std::string(VELMIRA_BIN) + "/screen_demo";

// Runs argv with the environment given, and answers its exit status and
// standard output. The output goes through an unnamed file, not a pipe:
// the tmux server keeps the descriptors of the command that started it.
std::pair<int, std::string> RunProgram(const std::vector<std::string>& argv,
                                        const std::vector<std::string>& env) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& var : env) envp.push_back(const_cast<char*>(var.c_str()));
  envp.push_back(nullptr);
  char name[] = "/tmp/screen_out_XXXXXX";
  const int out = mkstemp(name);
  if (out < 0) return {-1, ""};
  unlink(name);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned == 0) waitpid(pid, &status, 0);
  std::string text;
  char chunk[4096];
  ssize_t got;
  lseek(out, 0, SEEK_SET);
  while ((got = read(out, chunk, sizeof chunk)) > 0) text.append(chunk, got);
  close(out);
  if (spawned != 0) return {-1, ""};
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// This process's environment without the screen's settings and any
// enclosing tmux, plus extra.
std::vector<std::string> CleanEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** var = environ; *var != nullptr; ++var) {
    const std::string_view entry(*var);
    if (entry.starts_with("DOS_") || entry.starts_with("TMUX")) continue;
    env.emplace_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return SplitLines(text.str());
}

// The 25 rows of a screen text without trailing blanks.
std::vector<std::string> Rows(std::vector<std::string> lines) {
  lines.resize(25);
  for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
  return lines;
}

class Tmux {
 public:
  explicit Tmux(const std::string& dir)
      : env_(CleanEnvironment({"TMUX_TMPDIR=" + dir})), config_(dir + "/tmux.conf") {
    std::ofstream(config_) << "set -g status off\n";
  }
  ~Tmux() { Command({"kill-server"}); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  std::pair<int, std::string> Command(std::vector<std::string> args) {
    args.insert(args.begin(), {"tmux", "-L", "screen_test", "-f", config_});
    return RunProgram(args, env_);
  }
  std::vector<std::string> Capture() {
    return Rows(SplitLines(Command({"capture-pane", "-p", "-t", "demo"}).second));
  }

 private:
  std::vector<std::string> env_;
  std::string config_;
};

class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunProgram({"tmux", "-V"}, CleanEnvironment({})).first != 0) GTEST_SKIP() << "no tmux";
    char pattern[] = "/tmp/screen_tmux_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  std::string dir_;
};

TEST_F(Terminal, DemoShowsTheHeadlessScreenAndKeysArriveAsBiosCodes) {
  const std::vector<std::string> key_log = {"ready", "00 3C", "00 44", "1B",
                                            "63",    "resumed", "00 2D"};
  const auto headless = RunProgram({kDemo, dir_ + "/headless.log"},
                            CleanEnvironment({"DOS_SCREEN=headless",
                                              "DOS_SCREEN_DUMP=" + dir_ + "/headless.dump",
                                              "DOS_SCREEN_KEYS=F2 F10 Esc c Alt+X"}));
  ASSERT_EQ(headless.first, 0);
  EXPECT_EQ(ReadLines(dir_ + "/headless.log"), key_log);
  const auto expected = Rows(ReadLines(dir_ + "/headless.dump"));
  ASSERT_NE(expected[0], "");

  Tmux tmux(dir_);
  const std::string log = dir_ + "/terminal.log";
  ASSERT_EQ(tmux.Command({"new-session", "-d", "-s", "demo", "-x", "80", "-y", "25", "-e",
                          "LANG=C.UTF-8", kDemo + " " + log})
                .first,
            0);
  const auto logged = [&](size_t lines) {
    return WaitFor([&] { return ReadLines(log).size() >= lines; }, 5s);
  };
  ASSERT_TRUE(logged(1)) << "the demo did not start";
  WaitFor([&] { return tmux.Capture() == expected; }, 3s);
  const auto shown = tmux.Capture();
  for (size_t row = 0; row < expected.size(); ++row) {
    EXPECT_EQ(shown[row], expected[row]) << "row " << row + 1;
  }

  // Each key after the previous one arrived, so that Esc stays alone.
  const char* keys[] = {"F2", "F10", "Escape", "c"};
  for (size_t i = 0; i < 4; ++i) {
    tmux.Command({"send-keys", "-t", "demo", keys[i]});
    ASSERT_TRUE(logged(i + 2)) << keys[i];
  }
  // The child wrote over the terminal; the screen is whole again.
  ASSERT_TRUE(logged(6));
  EXPECT_TRUE(WaitFor([&] { return tmux.Capture() == expected; }, 3s));
  tmux.Command({"send-keys", "-t", "demo", "M-x"});
  ASSERT_TRUE(logged(7));
  EXPECT_EQ(ReadLines(log), key_log);
}

// A resize redraws every cell: made smaller the terminal says on its last
// row that the status line is hidden, made whole again it shows the screen
// whole.
TEST_F(Terminal, AResizeRedrawsTheWholeScreen) {
  const auto headless = RunProgram({kDemo, dir_ + "/headless.log"},
                                   CleanEnvironment({"DOS_SCREEN=headless",
                                                     "DOS_SCREEN_DUMP=" + dir_ + "/headless.dump",
                                                     "DOS_SCREEN_KEYS=Alt+X"}));
  ASSERT_EQ(headless.first, 0);
  const auto expected = Rows(ReadLines(dir_ + "/headless.dump"));
  Tmux tmux(dir_);
  const std::string log = dir_ + "/terminal.log";
  ASSERT_EQ(tmux.Command({"new-session", "-d", "-s", "demo", "-x", "80", "-y", "25", "-e", "LANG=C.UTF-8",
                          kDemo + " " + log})
                .first,
            0);
  ASSERT_TRUE(WaitFor([&] { return !ReadLines(log).empty(); }, 5s)) << "the demo did not start";
  ASSERT_TRUE(WaitFor([&] { return tmux.Capture() == expected; }, 3s));
  ASSERT_EQ(tmux.Command({"resize-window", "-t", "demo", "-x", "80", "-y", "15"}).first, 0);
  std::vector<std::string> small;
  EXPECT_TRUE(WaitFor(
      [&] {
        small = tmux.Capture();
        return small[14].starts_with("Terminal 80x15: 80x25 needed, the status line is hidden");
      },
      3s))
      << small[14];
  for (size_t row = 0; row < 14; ++row) EXPECT_EQ(small[row], expected[row]) << "row " << row + 1;
  ASSERT_EQ(tmux.Command({"resize-window", "-t", "demo", "-x", "100", "-y", "30"}).first, 0);
  std::vector<std::string> large;
  EXPECT_TRUE(WaitFor([&] { return (large = tmux.Capture()) == expected; }, 3s));
  for (size_t row = 0; row < expected.size(); ++row) EXPECT_EQ(large[row], expected[row]) << "row " << row + 1;
  tmux.Command({"send-keys", "-t", "demo", "M-x"});
}

}  // namespace
}  // namespace screen
