// The client in a real terminal: tmux on a private socket runs dosdesk;
// keys typed with send-keys (Alt+letters, F2, arrows, Tab, Enter, a mouse click
// written as the terminal's mouse report) reach the same views as the key
// script headless, and the pane shows the characters of the headless dump.

#include "dosclient/tests/dosdesk_fixture.h"

#include <chrono>
#include <functional>
#include <thread>

namespace dosclient::test {
namespace {

using namespace std::chrono_literals;

// The 25 rows without trailing blanks and without the clock (row 0, the
// menu bar's ASCII, columns 71-78).
std::vector<std::string> Rows(std::vector<std::string> lines) {
  lines.resize(25);
  if (lines[0].size() >= 79) lines[0].replace(71, 8, "########");
  for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
  return lines;
}

bool WaitFor(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(30ms);
  }
  return true;
}

class DosDeskTerminal : public DosDesk {
 protected:
  void SetUp() override {
    DosDesk::SetUp();
    if (Spawn({"tmux", "-V"}, {}).first != 0) GTEST_SKIP() << "no tmux";
    std::ofstream(dir_ + "/tmux.conf") << "set -g status off\nset -g escape-time 0\n";
  }
  void TearDown() override {
    Tmux({"kill-server"});
    DosDesk::TearDown();
  }
  std::pair<int, std::string> Tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"tmux", "-L", "dosdesk_test", "-f", dir_ + "/tmux.conf"});
    return Spawn(args, {"TMUX_TMPDIR=" + dir_});
  }
  std::vector<std::string> Capture() {
    return Rows(screen::SplitLines(Tmux({"capture-pane", "-p", "-t", "desk"}).second));
  }
  // Waits until the pane shows want; on a timeout the test says what it
  // showed instead.
  bool WaitForScreen(const std::vector<std::string>& want) {
    if (WaitFor([&] { return Capture() == want; })) return true;
    const std::vector<std::string> got = Capture();
    for (size_t i = 0; i < want.size(); ++i)
      if (i >= got.size() || got[i] != want[i])
        ADD_FAILURE() << "row " << i << "\n pane:     " << (i < got.size() ? got[i] : "") << "\n headless: " << want[i];
    return false;
  }
};

TEST_F(DosDeskTerminal, KeysAndClicksReachTheSameViewsAsHeadless) {
  MakeTree("user Bert\n  name \"Bert Lind\"\n  number 2\n");
  const auto headless = [&](const std::string& keys) { return Rows(RunDesk("bert", keys).dump); };
  const std::vector<std::string> desktop = headless("");
  const std::vector<std::string> about = headless("Alt+V Up Up Enter");
  const std::vector<std::string> picker = headless("Alt+U Enter Tab Tab Tab Down");
  const std::vector<std::string> picked = headless("Alt+U Enter Tab Tab Tab Down Down Enter");
  const std::vector<std::string> book = headless("F2");

  const std::string command = "env DOS_DRIVES=F=" + tree_ + " VELMIRA='F:\\' USERID=bert DOS_SCREEN=terminal " +
                              Bin("dosdesk");
  ASSERT_EQ(Tmux({"new-session", "-d", "-s", "desk", "-x", "80", "-y", "25", command}).first, 0);
  ASSERT_TRUE(WaitForScreen(desktop)) << "desktop";
  Tmux({"send-keys", "-t", "desk", "M-v", "Up", "Up", "Enter"});
  ASSERT_TRUE(WaitForScreen(about)) << "About";
  // A left click on the About box's OK button (column 38, row 16), as the
  // terminal reports it: ESC [ M, then 32 + button, column + 33, row + 33.
  Tmux({"send-keys", "-t", "desk", "-H", "1b", "5b", "4d", "20", "47", "31"});
  Tmux({"send-keys", "-t", "desk", "-H", "1b", "5b", "4d", "23", "47", "31"});
  ASSERT_TRUE(WaitForScreen(desktop)) << "the click closes the About box";
  Tmux({"send-keys", "-t", "desk", "M-u", "Enter", "Tab", "Tab", "Tab", "Down"});
  ASSERT_TRUE(WaitForScreen(picker)) << "cover page picker";
  Tmux({"send-keys", "-t", "desk", "Down", "Enter"});
  ASSERT_TRUE(WaitForScreen(picked)) << "picked";
  Tmux({"send-keys", "-t", "desk", "Escape"});
  ASSERT_TRUE(WaitForScreen(desktop));
  Tmux({"send-keys", "-t", "desk", "F2"});
  ASSERT_TRUE(WaitForScreen(book)) << "F2, the private book";
  Tmux({"send-keys", "-t", "desk", "Escape"});
  ASSERT_TRUE(WaitForScreen(desktop));
  Tmux({"send-keys", "-t", "desk", "M-x"});
  EXPECT_TRUE(WaitFor([&] { return Tmux({"has-session", "-t", "desk"}).first != 0; })) << "Alt+X ends the program";
}

}  // namespace
}  // namespace dosclient::test
