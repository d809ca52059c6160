// The "Send a fax" dialog in a real terminal: tmux on a private socket runs
// dosdesk with its clock held by faketime; the keys typed with send-keys
// reach the dialog, its pickers and its lists as the key script does
// headless, and the pane shows the characters of the headless dump.

#include "dosclient/tests/dosdesk_fixture.h"

#include <chrono>
#include <functional>
#include <thread>

namespace dosclient::test {
namespace {

using namespace std::chrono_literals;

constexpr const char kMoment[] = "@2026-12-26 10:30:00";

// The 25 rows without trailing blanks and without the clock (row 0,
// columns 71-78).
std::vector<std::string> Rows(std::vector<std::string> lines) {
  lines.resize(25);
  if (lines[0].size() >= 79) lines[0].replace(71, 8, "########");
  for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
  return lines;
}

class SendDialogTerminal : public DosDesk {
 protected:
  void SetUp() override {
    DosDesk::SetUp();
    if (Spawn({"tmux", "-V"}, {}).first != 0) GTEST_SKIP() << "no tmux";
    std::ofstream(dir_ + "/tmux.conf") << "set -g status off\nset -g escape-time 0\n";
    MakeTree("user Anna\n  name \"Anna Berg\"\n  number 1\n  phonebook 0\n"
             "  address private \"Carl Holm\" Holmco 5551002\n"
             "  group private Team \"Carl Holm\"\n");
    std::filesystem::create_directories(Host("Attach"));
    for (const char* name : {"LOGO.PCX", "SIGN.FAX"}) std::ofstream(Host("Attach/") + name) << name;
  }
  void TearDown() override {
    Tmux({"kill-server"});
    DosDesk::TearDown();
  }
  std::pair<int, std::string> Tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"tmux", "-L", "dosdesk_send_test", "-f", dir_ + "/tmux.conf"});
    return Spawn(args, {"TMUX_TMPDIR=" + dir_});
  }
  std::vector<std::string> Headless(const std::string& keys) {
    const std::string dump = dir_ + "/screen.dump";
    std::filesystem::remove(dump);
    Spawn({"env", "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0", "faketime", "-f", kMoment, Bin("dosdesk")},
          {"DOS_DRIVES=F=" + tree_, "DOS_SCREEN=headless", "DOS_SCREEN_DUMP=" + dump, "DOS_SCREEN_KEYS=" + keys,
           "USERID=anna", "VELMIRA=F:\\"});
    return Rows(screen::SplitLines(ReadText(dump)));
  }
  std::vector<std::string> Capture() { return Rows(screen::SplitLines(Tmux({"capture-pane", "-p", "-t", "desk"}).second)); }
  bool WaitForScreen(const std::vector<std::string>& want) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (Capture() != want) {
      if (std::chrono::steady_clock::now() > end) {
        const std::vector<std::string> got = Capture();
        for (size_t i = 0; i < want.size(); ++i)
          if (i >= got.size() || got[i] != want[i])
            ADD_FAILURE() << "row " << i << "\n pane:     " << (i < got.size() ? got[i] : "") << "\n headless: " << want[i];
        return false;
      }
      std::this_thread::sleep_for(30ms);
    }
    return true;
  }
};

TEST_F(SendDialogTerminal, TheDialogTypedInATerminalShowsTheHeadlessScreens) {
  const std::vector<std::string> dialog = Headless("F5");
  const std::vector<std::string> typed = Headless("F5 \"044 1\"");
  const std::vector<std::string> groups = Headless("F5 \"044 1\" Alt+G Down");
  const std::vector<std::string> attached = Headless("F5 \"044 1\" Alt+G Down Down Enter Alt+I Down Enter");
  const std::vector<std::string> address = Headless("F5 \"044 1\" Alt+G Down Down Enter Alt+I Down Enter Alt+X Down");

  const std::string command = "env DOS_DRIVES=F=" + tree_ + " VELMIRA='F:\\' USERID=anna DOS_SCREEN=terminal "
                              "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 faketime -f '" +
                              std::string(kMoment) + "' " + Bin("dosdesk");
  ASSERT_EQ(Tmux({"new-session", "-d", "-s", "desk", "-x", "80", "-y", "25", command}).first, 0);
  Tmux({"send-keys", "-t", "desk", "F5"});
  ASSERT_TRUE(WaitForScreen(dialog)) << "the dialog as it opens";
  Tmux({"send-keys", "-t", "desk", "-l", "044 1"});
  ASSERT_TRUE(WaitForScreen(typed)) << "a typed number";
  Tmux({"send-keys", "-t", "desk", "M-g", "Down"});
  ASSERT_TRUE(WaitForScreen(groups)) << "the group picker";
  Tmux({"send-keys", "-t", "desk", "Down", "Enter", "M-i", "Down", "Enter"});
  ASSERT_TRUE(WaitForScreen(attached)) << "the group picked and an attachment added";
  Tmux({"send-keys", "-t", "desk", "M-x", "Down"});
  ASSERT_TRUE(WaitForScreen(address)) << "the address picker";
  Tmux({"send-keys", "-t", "desk", "Escape", "Escape"});
  Tmux({"send-keys", "-t", "desk", "M-x"});
}

}  // namespace
}  // namespace dosclient::test
