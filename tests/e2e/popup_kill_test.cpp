// The pop-up road under kills: round after round a session is started,
// the hot key arms a capture, a program of the session prints through the
// PC's chains and the form is sent with F2, while at a random step of the
// round, after a random delay, either hotsend (the session's host) or the
// printing program is killed with SIGKILL. The fax server with /API takes
// the job files meanwhile. At the end every job must have been taken whole
// and sent once, and no body may be left in FaxOut that no job names.
//
// POPUP_KILL_SEED replays a run (the seed of every run is printed);
// POPUP_KILL_ROUNDS sets the rounds (10).
#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <random>
#include <regex>
#include <set>

#include "server/records/folder_entry.h"
#include "tests/e2e/e2e_fixture.h"

namespace e2e::test {
namespace {

namespace fs = std::filesystem;

class PopUpKillRoad : public Road {
 public:
  void TearDown() override {
    EndSession();
    Road::TearDown();
  }

  void StartSession(int round) {
    keys_ = dir_ + "/keys" + std::to_string(round);
    dump_ = dir_ + "/dump" + std::to_string(round);
    ASSERT_EQ(mkfifo(keys_.c_str(), 0600), 0);
    hotsend_ = ForkHotSend(keys_, dump_, "9");
    ASSERT_GT(hotsend_, 0);
  }
  bool Alive() { return hotsend_ > 0 && waitpid(hotsend_, nullptr, WNOHANG) == 0; }
  // Keys for the session, when it still reads them.
  void Keys(const std::string& script) {
    const int fd = open(keys_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    const std::string line = script + "\n";
    if (write(fd, line.data(), line.size()) < 0) {
    }
    close(fd);
  }
  bool Shows(const std::string& text, int seconds = 10) {
    return WaitFor([&] { return !Alive() || ReadText(dump_).find(text) != std::string::npos; }, seconds) && Alive();
  }
  // Ends the session: the form (if open) with Esc, the shell with exit;
  // killed when it does not end.
  void EndSession() {
    if (hotsend_ <= 0) return;
    Keys("Esc \"exit\" Enter");
    if (!WaitFor([&] { return waitpid(hotsend_, nullptr, WNOHANG) != 0; }, 5)) {
      kill(hotsend_, SIGKILL);
      waitpid(hotsend_, nullptr, 0);
    }
    hotsend_ = -1;
  }
  std::vector<fs::path> FaxOut() const {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(tree_ + "/FaxOut")) files.push_back(e.path());
    return files;
  }

  pid_t hotsend_ = -1;
  std::string keys_, dump_;
};

TEST_F(PopUpKillRoad, NoHalfJobIsTakenNoBodyOrphanedAndNothingSentTwice) {
  const char* given = std::getenv("POPUP_KILL_SEED");
  const unsigned seed = given != nullptr ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                                         : static_cast<unsigned>(std::random_device{}());
  std::printf("pop-up kill test seed %u (POPUP_KILL_SEED=%u replays it)\n", seed, seed);
  std::fflush(stdout);
  std::mt19937 random(seed);
  const auto Between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  const char* rounds_given = std::getenv("POPUP_KILL_ROUNDS");
  const int rounds = rounds_given != nullptr ? std::atoi(rounds_given) : 10;

  MakeTree(TwoLineTree());
  StartCasd();
  StartServer({"/API"});
  const std::string pid_file = dir_ + "/printer.pid";
  WriteText(dir_ + "/print.sh", "echo $$ > " + pid_file + "\nexec pclcnv LPT1 Round$1 " + std::string(2500, 'L') + "\n");

  int host_kills = 0, program_kills = 0, sent_forms = 0;
  for (int round = 0; round < rounds; ++round) {
    fs::remove(pid_file);
    // While the program prints (step 3), the kill goes mostly to it.
    const int kill_step = Between(0, 5), delay_ms = Between(0, 250);
    const int target = kill_step == 3 ? Between(0, 3) != 0 : Between(0, 1);
    bool killed = false;
    // After step k of the round: the kill when it is due; false once the
    // session is gone.
    const auto step = [&](int k) {
      if (k == kill_step && !killed) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        if (target == 0) {
          kill(hotsend_, SIGKILL);
          waitpid(hotsend_, nullptr, 0);
          hotsend_ = -1;
          ++host_kills;
          killed = true;
        } else {
          WaitFor([&] { return !ReadText(pid_file).empty(); }, 1);
          const pid_t printer = static_cast<pid_t>(std::atoi(ReadText(pid_file).c_str()));
          // Only the program this round started, while it runs.
          if (printer > 0 && kill(printer, 0) == 0 && kill(printer, SIGKILL) == 0) {
            ++program_kills;
            killed = true;
          }
        }
      }
      return Alive();
    };
    StartSession(round);
    const std::string tag = "Round " + std::to_string(round);
    if (Shows("$ ") && step(0)) {
      Keys("Ctrl+Shift+F");
      if (Shows("Please print the current document.") && step(1)) {
        Keys("Enter");
        if (step(2)) {
          Keys("\"sh " + dir_ + "/print.sh " + std::to_string(round) + "\" Enter");
          if (step(3) && Shows("SendFax", 5) && step(4)) {
            Keys("\"" + tag + "\" Tab Tab \"5551002\" Tab \"" + tag + "\" F2");
            ++sent_forms;
            step(5);
            WaitFor([&] { return !Alive() || ReadText(dump_).find("SendFax") == std::string::npos; }, 3);
          }
        }
      }
    }
    EndSession();
  }
  // A last session cleans up after a killed one; then the server drains.
  StartSession(rounds);
  EXPECT_TRUE(Shows("$ "));
  EndSession();
  const auto pending = [&] {
    for (const fs::path& p : FaxOut())
      if (p.extension() == ".CTL" || p.extension() == ".CTA") return true;
    return !Records("INI/event.dat").empty();
  };
  ASSERT_TRUE(WaitFor([&] { return !pending(); }, 90)) << Screen();

  // Every fax filed is a whole job, sent once.
  std::set<std::string> subjects;
  const std::regex whole(R"(Round \d+)");
  for (const auto& entry : Records("Folders/00101000.DAT")) {
    const std::string subject = Text(entry, records::kEntrySubject);
    EXPECT_TRUE(std::regex_match(subject, whole)) << subject;
    EXPECT_EQ(Text(entry, records::kEntryFaxNumber), "5551002") << subject;
    EXPECT_TRUE(subjects.insert(subject).second) << subject << " sent twice";
  }
  // Every body left in FaxOut belongs to a job that was sent.
  for (const fs::path& p : FaxOut()) {
    EXPECT_TRUE(p.extension().empty()) << p << " left behind";
    std::smatch m;
    const std::string text = ReadText(p.string());
    const bool named = std::regex_search(text, m, std::regex(R"(Round(\d+))"));
    EXPECT_TRUE(named && subjects.count("Round " + m[1].str())) << p << " is nobody's: \"" << text.substr(0, 40) << "\"";
  }
  std::printf("pop-up kill test: %d rounds, %d kills (%d of hotsend, %d of the printing program), %d forms sent, "
              "%zu faxes filed\n",
              rounds, host_kills + program_kills, host_kills, program_kills, sent_forms, subjects.size());
}

}  // namespace
}  // namespace e2e::test
