// The pop-up sender as a user meets it: hotsend in a terminal session with
// the shell under it (headless, keys through the screen's FIFO), the hot
// key, a program of the session printing, the form, the job file; a second
// hotsend in the session, hotsend -R, and the shell's end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "dosclient/user_settings.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class SessionRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("hsroad-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "tree" / "INI");
    fs::create_directories(dir_ / "tree" / "FAXOUT");
    fs::create_directories(dir_ / "run");
    root_ = (dir_ / "tree").string() + "/";
    std::vector<uint8_t> rec(dosclient::kUserSettingsLength, 0);
    records::Bytes b(rec);
    records::PutInt(b, dosclient::kCoverDefault, 0);
    records::PutInt(b, dosclient::kHotkeyChar, 'F');
    records::PutInt(b, dosclient::kHotkeyScan, 0x21);
    records::PutInt(b, dosclient::kFaxType, 0);
    records::PutText(b, dosclient::kSettingsUserId, "ANNA");
    records::PutText(b, dosclient::kRootDir, root_);
    std::ofstream(dir_ / "tree" / "INI" / "anna.cfg", std::ios::binary)
        .write(reinterpret_cast<const char*>(rec.data()), rec.size());
    keys_ = (dir_ / "keys").string();
    ASSERT_EQ(::mkfifo(keys_.c_str(), 0600), 0);
    dump_ = dir_ / "dump";
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    fs::remove_all(dir_);
  }

  void Start() {
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      ::setenv("USERID", "anna", 1);
      ::setenv("VELMIRA", root_.c_str(), 1);
      ::setenv("SPOOLCLOSE", "5", 1);
      ::setenv("SHELL", "/bin/sh", 1);
      ::setenv("PS1", "$ ", 1);
      ::setenv("DOS_SCREEN", "headless", 1);
      ::setenv("DOS_SCREEN_FIFO", keys_.c_str(), 1);
      ::setenv("DOS_SCREEN_DUMP", dump_.c_str(), 1);
      ::setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
      ::unsetenv("RESIDENT_SESSION");
      const std::string bin = std::string(VELMIRA_BIN) + "/hotsend";
      ::execl(bin.c_str(), bin.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  void Keys(const std::string& script) {
    std::ofstream(keys_) << script << "\n";
  }
  // Waits until the screen shows text (up to 10 s).
  bool Shows(const std::string& text) {
    for (int i = 0; i < 1000; ++i) {
      if (Slurp(dump_).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the screen never showed \"" << text << "\":\n" << Slurp(dump_);
    return false;
  }
  std::vector<fs::path> Jobs() {
    std::vector<fs::path> jobs;
    for (const auto& e : fs::directory_iterator(dir_ / "tree" / "FAXOUT"))
      if (e.path().extension() == ".CTL") jobs.push_back(e.path());
    return jobs;
  }

  fs::path dir_, dump_;
  std::string root_, keys_;
  pid_t pid_ = -1;
};

TEST_F(SessionRoadTest, AShellProgramsPrintJobIsSentFromTheFormAndTheResidentUnloads) {
  Start();
  ASSERT_TRUE(Shows("HOTSEND - Velmira 3.01"));
  ASSERT_TRUE(Shows("$ "));
  Keys("Ctrl+Shift+F");
  ASSERT_TRUE(Shows("Please print the current document."));
  Keys("Enter");
  Keys("\"printf 'Dear Bert' > $RESIDENT_LPT1\" Enter");
  ASSERT_TRUE(Shows("SendFax"));
  Keys("\"Bert\" Tab Tab \"5551002\" F2");
  for (int i = 0; i < 500 && Jobs().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  const fs::path body = jobs[0].parent_path() / jobs[0].stem();
  EXPECT_EQ(Slurp(body), "Dear Bert");
  EXPECT_EQ(Slurp(jobs[0]), "TO:Bert|ORGN:|PHONE:5551002\r\nFROM:Anna|SUBJECT:\r\nBDY:" + body.filename().string() + "|TXT:");

  const std::string hotsend = std::string(VELMIRA_BIN) + "/hotsend";
  Keys("\"" + hotsend + "; echo code $?\" Enter");
  ASSERT_TRUE(Shows("HOTSEND already present.  Use HOTSEND -R to Unload"));
  ASSERT_TRUE(Shows("code 1"));
  // Inside the session "-h" is a tail like any other; --help still answers.
  Keys("\"" + hotsend + " -h; echo h-code $?\" Enter");
  ASSERT_TRUE(Shows("h-code 1"));
  Keys("\"" + hotsend + " --help; echo help-code $?\" Enter");
  ASSERT_TRUE(Shows("usage: hotsend"));
  ASSERT_TRUE(Shows("help-code 0"));
  Keys("\"" + hotsend + " -R\" Enter");
  ASSERT_TRUE(Shows("HOTSEND has been unloaded."));
  // Unloaded: the hot key now goes nowhere, and the shell goes on.
  Keys("Ctrl+Shift+F \"echo still here\" Enter");
  ASSERT_TRUE(Shows("still here"));
  EXPECT_EQ(Slurp(dump_).find("Please print the current document."), std::string::npos);
  Keys("\"exit 0\" Enter");
  int status = 0;
  for (int i = 0; i < 500 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  pid_ = -1;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

namespace {

// The same road in a real terminal: hotsend under tmux, keys typed with
// tmux send-keys (F12 is the pop-up key of a terminal that cannot tell
// Ctrl+Shift apart), the pane captured.
class TmuxRoadTest : public SessionRoadTest {
 protected:
  void TearDown() override {
    Tmux("kill-server");
    SessionRoadTest::TearDown();
  }
  int Tmux(const std::string& args) {
    return std::system(("tmux -L " + socket_ + " " + args + " >/dev/null 2>&1").c_str());
  }
  std::string Pane() {
    const std::string file = (dir_ / "pane").string();
    if (std::system(("tmux -L " + socket_ + " capture-pane -p -t road > " + file + " 2>/dev/null").c_str()) != 0) return {};
    return Slurp(file);
  }
  bool PaneShows(const std::string& text) {
    for (int i = 0; i < 500; ++i) {
      if (Pane().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the pane never showed \"" << text << "\":\n" << Pane();
    return false;
  }
  std::string socket_ = "velmira-road-" + std::to_string(::getpid());
};

TEST_F(TmuxRoadTest, TheHotKeyAndTheFormInARealTerminal) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  const std::string command = "cd " + dir_.string() + " && env -u DOS_SCREEN USERID=anna VELMIRA=" + root_ +
                              " SPOOLCLOSE=5 SHELL=/bin/sh PS1='$ ' XDG_RUNTIME_DIR=" + (dir_ / "run").string() + " " +
                              VELMIRA_BIN + "/hotsend";
  ASSERT_EQ(Tmux("new-session -d -s road -x 80 -y 25 \"" + command + "\""), 0);
  ASSERT_TRUE(PaneShows("HOTSEND - Velmira 3.01"));
  ASSERT_TRUE(PaneShows("\n$"));  // the shell's prompt (the pane drops trailing blanks)
  Tmux("send-keys -t road F12");
  ASSERT_TRUE(PaneShows("Please print the current document."));
  Tmux("send-keys -t road Enter");
  Tmux("send-keys -t road 'printf \"from tmux\" > $RESIDENT_LPT1' Enter");
  ASSERT_TRUE(PaneShows("SendFax"));
  Tmux("send-keys -t road Tab Tab 5551002 F2");
  for (int i = 0; i < 500 && Jobs().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(Slurp(jobs[0].parent_path() / jobs[0].stem()), "from tmux");
  EXPECT_NE(Slurp(jobs[0]).find("|PHONE:5551002"), std::string::npos);
}

}  // namespace
