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
#include <tuple>
#include <vector>

#include "dosclient/user_settings.h"
#include "popsend/send_form.h"

namespace {

namespace fs = std::filesystem;

// A file that does not exist yet gives an empty string, so the polling loops can ask for it before
// the program has created it.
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
    WriteSettings("ANNA", 'F', 0x21);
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

  void WriteSettings(const std::string& user, char hot_char, uint8_t hot_scan) {
    std::vector<uint8_t> rec(dosclient::kUserSettingsLength, 0);
    records::Bytes b(rec);
    records::PutInt(b, dosclient::kCoverDefault, 0);
    records::PutInt(b, dosclient::kHotkeyChar, hot_char);
    records::PutInt(b, dosclient::kHotkeyScan, hot_scan);
    records::PutInt(b, dosclient::kFaxType, 0);
    records::PutText(b, dosclient::kSettingsUserId, user);
    records::PutText(b, dosclient::kRootDir, root_);
    std::string file = user;
    for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::ofstream(dir_ / "tree" / "INI" / (file + ".cfg"), std::ios::binary)
        .write(reinterpret_cast<const char*>(rec.data()), rec.size());
  }

  // Starts hotsend; env: further NAME=value settings of its environment
  // (an empty value removes the variable).
  void Start(const std::vector<std::pair<std::string, std::string>>& env = {}) {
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
      ::setenv("DOS_LPT1", (dir_ / "lpt1.out").c_str(), 1);
      ::setenv("PATH", (std::string(VELMIRA_BIN) + ":/usr/bin:/bin").c_str(), 1);
      ::unsetenv("RESIDENT_SESSION");
      for (const auto& [name, value] : env) {
        if (value.empty()) {
          ::unsetenv(name.c_str());
        } else {
          ::setenv(name.c_str(), value.c_str(), 1);
        }
      }
      const std::string bin = std::string(VELMIRA_BIN) + "/hotsend";
      ::execl(bin.c_str(), bin.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  void Keys(const std::string& script) {
    std::ofstream(keys_) << script << "\n";
  }
  // Waits until the screen shows text (times times; up to 10 s).
  bool Shows(const std::string& text, int times = 1) {
    for (int i = 0; i < 1000; ++i) {
      const std::string screen = Slurp(dump_);
      int seen = 0;
      for (size_t at = screen.find(text); at != std::string::npos; at = screen.find(text, at + 1)) ++seen;
      if (seen >= times) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the screen never showed \"" << text << "\":\n" << Slurp(dump_);
    return false;
  }
  // Waits for hotsend to end; answers its exit code (-1 when it did not).
  int Ended() {
    int status = 0;
    for (int i = 0; i < 1000 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::vector<std::string> Sessions() {
    std::vector<std::string> dirs;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir_ / "run" / "velmira", ec)) dirs.push_back(e.path().filename());
    return dirs;
  }
  std::vector<fs::path> FaxOut() {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir_ / "tree" / "FAXOUT")) files.push_back(e.path());
    return files;
  }
  // Waits for the one job file the form writes.
  fs::path Job() {
    for (int i = 0; i < 500 && Jobs().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto jobs = Jobs();
    EXPECT_EQ(jobs.size(), 1u);
    return jobs.empty() ? fs::path() : jobs[0];
  }
  std::string Hotsend() const { return std::string(VELMIRA_BIN) + "/hotsend"; }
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
  EXPECT_EQ(Ended(), 0);
  // The session's directory (its image, socket and FIFO) goes with it.
  EXPECT_TRUE(Sessions().empty());
}

// A start in the session after an unload becomes the resident program for
// real: the session serves the new copy with its own settings (Bert's hot
// key and name), whether its environment is as long as the first copy's
// or longer (its memory then lies elsewhere).
class ReloadRoadTest : public SessionRoadTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(ReloadRoadTest, AReloadAsAnotherUserServesItsOwnSettingsAndTheShellGoesOn) {
  WriteSettings("BERT", 'G', 0x22);
  Start();
  ASSERT_TRUE(Shows("HOTSEND - Velmira 3.01"));
  ASSERT_TRUE(Shows("$ "));
  Keys("\"" + Hotsend() + " -R\" Enter");
  ASSERT_TRUE(Shows("HOTSEND has been unloaded."));
  Keys("\"" + GetParam() + " " + Hotsend() + "; echo code $?\" Enter");
  ASSERT_TRUE(Shows("To invoke <Ctrl-Shift+G>"));
  ASSERT_TRUE(Shows("code 0"));
  Keys("Ctrl+Shift+G");
  ASSERT_TRUE(Shows("Please print the current document."));
  Keys("Enter");
  Keys("\"printf 'For Anna' > $RESIDENT_LPT1\" Enter");
  ASSERT_TRUE(Shows("SendFax"));
  Keys("\"Anna\" Tab Tab \"5551001\" F2");
  const fs::path job = Job();
  ASSERT_FALSE(job.empty());
  const fs::path body = job.parent_path() / job.stem();
  EXPECT_EQ(Slurp(body), "For Anna");
  EXPECT_EQ(Slurp(job), "TO:Anna|ORGN:|PHONE:5551001\r\nFROM:Bert|SUBJECT:\r\nBDY:" + body.filename().string() + "|TXT:");
  Keys("\"echo still here\" Enter");
  ASSERT_TRUE(Shows("still here"));
  Keys("\"exit 0\" Enter");
  EXPECT_EQ(Ended(), 0);
}

INSTANTIATE_TEST_SUITE_P(Environments, ReloadRoadTest,
                         ::testing::Values("USERID=bert",
                                           "USERID=bert COMSPEC=/opt/velmira/a/rather/long/path/to/the/command/"
                                           "processor/of/this/session/command"));

// The address list is shared with others: a company that would add a key
// or a line of its own to the job file is refused when it is picked, and
// the form keeps what it had; a clean entry is taken.
TEST_F(SessionRoadTest, PickedAddressesCannotForgeTheJobFile) {
  std::vector<uint8_t> list(112 * 3, 0);
  records::Bytes b(list);
  const std::tuple<const char*, const char*, const char*> entries[] = {
      {"Bert Lind", "ACME|PRIORITY:1", "5551002"},
      {"Carl", "Firm\r\nBDY:X", "5551003"},
      {"Dora", "Good Co", "5551004"}};
  for (size_t i = 0; i < 3; ++i) {
    records::PutText(b.subspan(i * 112, 112), popsend::popup_address::kName, std::get<0>(entries[i]));
    records::PutText(b.subspan(i * 112, 112), popsend::popup_address::kCompany, std::get<1>(entries[i]));
    records::PutText(b.subspan(i * 112, 112), popsend::popup_address::kFaxNumber, std::get<2>(entries[i]));
  }
  fs::create_directories(dir_ / "tree" / "Addrbks");
  std::ofstream(dir_ / "tree" / "Addrbks" / "Anna.dos", std::ios::binary)
      .write(reinterpret_cast<const char*>(list.data()), static_cast<std::streamsize>(list.size()));
  Start();
  ASSERT_TRUE(Shows("$ "));
  Keys("Ctrl+Shift+F");
  ASSERT_TRUE(Shows("Please print the current document."));
  Keys("Enter");
  Keys("\"printf 'Picked' > $RESIDENT_LPT1\" Enter");
  ASSERT_TRUE(Shows("SendFax"));
  Keys("F3");
  ASSERT_TRUE(Shows("Esc-Return"));
  Keys("Enter");
  ASSERT_TRUE(Shows("The character | is not allowed here."));
  Keys("Enter F3");
  ASSERT_TRUE(Shows("Esc-Return"));
  Keys("Down Enter");
  ASSERT_TRUE(Shows("A line break is not allowed here."));
  Keys("Enter F3");
  ASSERT_TRUE(Shows("Esc-Return"));
  Keys("Down Down Enter F2");
  const fs::path job = Job();
  ASSERT_FALSE(job.empty());
  EXPECT_EQ(Slurp(job), "TO:Dora|ORGN:Good Co|PHONE:5551004\r\nFROM:Anna|SUBJECT:\r\nBDY:" + job.stem().string() + "|TXT:");
}

// Nothing of a session stays behind: not its directory after a failed
// start, not the empty body of a capture armed when the copy is unloaded,
// and a session whose host was killed is cleaned up by the next start
// (directory and the body its armed capture had made).
TEST_F(SessionRoadTest, NoFilesAreLeftBehindByAFailedStartAnUnloadOrAKilledSession) {
  Start({{"USERID", ""}});
  EXPECT_EQ(Ended(), 1);
  EXPECT_TRUE(Sessions().empty());

  Start();
  ASSERT_TRUE(Shows("$ "));
  Keys("Ctrl+Shift+F");
  ASSERT_TRUE(Shows("Please print the current document."));
  Keys("Enter");
  for (int i = 0; i < 500 && FaxOut().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(FaxOut().size(), 1u) << "the armed capture's body";
  Keys("\"" + Hotsend() + " -R\" Enter");
  ASSERT_TRUE(Shows("HOTSEND has been unloaded."));
  EXPECT_TRUE(FaxOut().empty());
  Keys("\"" + Hotsend() + "\" Enter");
  ASSERT_TRUE(Shows("To invoke <Ctrl-Shift+F>", 2));
  Keys("Ctrl+Shift+F");
  ASSERT_TRUE(Shows("Please print the current document."));
  Keys("Enter");
  for (int i = 0; i < 500 && FaxOut().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(FaxOut().size(), 1u);
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
  ASSERT_EQ(Sessions().size(), 1u) << "a killed host cannot tidy up";

  fs::remove(dump_);
  Start();
  ASSERT_TRUE(Shows("$ "));
  EXPECT_EQ(Sessions().size(), 1u) << "only the new session's directory";
  EXPECT_TRUE(FaxOut().empty()) << "the killed session's unsent body";
  Keys("\"exit 0\" Enter");
  EXPECT_EQ(Ended(), 0);
  EXPECT_TRUE(Sessions().empty());
}

// Programs of the tree started in the session print through the PC's DOS
// and printer chains: while a capture is armed what they print on LPT1 is
// captured whatever their own LPT1 is, once, in order (a line larger than
// the capture buffer included); before it, it goes to their printer and
// never into the capture.
TEST_F(SessionRoadTest, ProgramsOfTheSessionPrintThroughTheChainsIntoTheCapture) {
  const fs::path direct = dir_ / "direct.out";
  const fs::path go = dir_ / "go";
  const std::string long_line(3000, 'L');
  std::ofstream(dir_ / "print.sh") << "pclcnv LPT1 plain\n"
                                   << "export DOS_LPT1=" << direct.string() << "\n"
                                   << "for i in 1 2 3; do pclcnv LPT1 before$i; done\n"
                                   << "echo waiting\n"
                                   << "while [ ! -e " << go.string() << " ]; do sleep 0.05; done\n"
                                   << "pclcnv LPT1 during1\n"
                                   << "pclcnv LPT1 " << long_line << "\n"
                                   << VELMIRA_BIN << "/command /C pclcnv LPT1 during3\n"
                                   << "echo printed\n";
  // The capture closes two seconds after the last output: time enough for
  // a program to start between two prints on a busy machine.
  Start({{"SPOOLCLOSE", "36"}});
  ASSERT_TRUE(Shows("$ "));
  Keys("\"sh " + (dir_ / "print.sh").string() + "\" Enter");
  ASSERT_TRUE(Shows("waiting"));
  Keys("Ctrl+Shift+F");
  ASSERT_TRUE(Shows("Please print the current document."));
  Keys("Enter");
  std::ofstream{go};
  ASSERT_TRUE(Shows("SendFax"));
  Keys("Tab Tab \"5551002\" F2");
  const fs::path job = Job();
  ASSERT_FALSE(job.empty());
  EXPECT_EQ(Slurp(job.parent_path() / job.stem()),
            "PCLCNV LPT1 during1\r\nPCLCNV LPT1 " + long_line + "\r\nPCLCNV LPT1 during3\r\n");
  EXPECT_EQ(Slurp(direct), "PCLCNV LPT1 before1\r\nPCLCNV LPT1 before2\r\nPCLCNV LPT1 before3\r\n");
  // With the session's own LPT1, what the resident passed on is printed on
  // the host's printer, once: not fed back into the PC's printer BIOS.
  EXPECT_EQ(Slurp(dir_ / "lpt1.out"), "PCLCNV LPT1 plain\r\n");
  ASSERT_TRUE(Shows("printed"));
}

}  // namespace

namespace {

// The same road in a real terminal: hotsend under tmux, keys typed with
// tmux send-keys (F12 is the pop-up key of a terminal that cannot tell
// Ctrl+Shift apart), the pane captured.
class TmuxRoadTest : public SessionRoadTest {
 protected:
  void TearDown() override {
    // The program runs under the tmux server here and not as a child of the test, so the server is
    // ended before the base class deletes the directory.
    Tmux("kill-server");
    SessionRoadTest::TearDown();
  }
  int Tmux(const std::string& args) {
    // The -L socket gives the test a server of its own, so kill-server cannot reach sessions the
    // user has open. The result is 0 on success, and output is thrown away.
    return std::system(("tmux -L " + socket_ + " " + args + " >/dev/null 2>&1").c_str());
  }
  std::string Pane() {
    const std::string file = (dir_ / "pane").string();
    // A failed capture, as when the session is not up yet, counts as an empty pane, so PaneShows
    // simply tries again.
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
  // env -u drops DOS_SCREEN so that an inherited headless setting does not replace the real
  // terminal. Settings that Start puts into the child's environment are written into the command
  // line here.
  const std::string command = "cd " + dir_.string() + " && env -u DOS_SCREEN USERID=anna VELMIRA=" + root_ +
                              " SPOOLCLOSE=5 SHELL=/bin/sh PS1='$ ' XDG_RUNTIME_DIR=" + (dir_ / "run").string() + " " +
                              VELMIRA_BIN + "/hotsend";
  // The size matches the 80 by 25 text screen.
  ASSERT_EQ(Tmux("new-session -d -s road -x 80 -y 25 \"" + command + "\""), 0);
  ASSERT_TRUE(PaneShows("HOTSEND - Velmira 3.01"));
  ASSERT_TRUE(PaneShows("\n$"));  // the shell's prompt (the pane drops trailing blanks)
  Tmux("send-keys -t road F12");
  ASSERT_TRUE(PaneShows("Please print the current document."));
  Tmux("send-keys -t road Enter");
  // Single quotes stop the shell that runs tmux from expanding RESIDENT_LPT1. It has to reach the
  // pane unexpanded, where the session's shell fills it in.
  Tmux("send-keys -t road 'printf \"from tmux\" > $RESIDENT_LPT1' Enter");
  ASSERT_TRUE(PaneShows("SendFax"));
  // The name is left empty this time, so the checks look for the number and the body and not for
  // the whole control file.
  Tmux("send-keys -t road Tab Tab 5551002 F2");
  for (int i = 0; i < 500 && Jobs().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(Slurp(jobs[0].parent_path() / jobs[0].stem()), "from tmux");
  EXPECT_NE(Slurp(jobs[0]).find("|PHONE:5551002"), std::string::npos);
}

}  // namespace
