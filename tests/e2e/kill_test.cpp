// The sending and receiving roads under kills: two sending servers with two
// lines each, a receiving server with one line, and the CAS driver process
// that serves their five lines are killed with SIGKILL at random moments,
// and the servers also at the named points of a send, its finish and the
// filing of a received fax (VELMIRA_KILL_POINT), then started again, round
// after round, until the queue has drained and every received fax is
// filed. A driver of its own that no server polls and that is never killed
// receives two faxes in three, so what arrived there is counted apart from
// what the servers filed; the third goes to the receiving server, which
// routes it to two users.
//
// KILL_TEST_SEED replays a run; the seed of every run is printed.
#include <sys/wait.h>

#include <map>
#include <random>
#include <set>

#include "platform/cas/cas.h"
#include "server/records/document_record.h"
#include "server/records/event_record.h"
#include "server/records/folder_entry.h"
#include "server/records/history_record.h"
#include "tests/e2e/e2e_fixture.h"
#include "tools/fax_support.h"

namespace e2e::test {
namespace {

constexpr int kRetries = 3;
constexpr const char* kKillPoints[] = {"deliver-claimed", "deliver-submitted", "finish-begun", "finish-foldered",
                                       "finish-filed"};
constexpr const char* kReceiveKillPoints[] = {"receive-taken", "receive-copied", "receive-foldered",
                                              "receive-filed"};

std::string KillTree() {
  std::string text = "user Anna\n  number 1\nuser Bert\n  number 2\nuser Carl\n  number 3\n";
  for (int server = 1; server <= 2; ++server) {
    text += "server " + std::to_string(server) + "\n  lines 2\n  device cas\n  delay 0\n  retries " +
            std::to_string(kRetries) + "\n";
    for (int line = 1; line <= 2; ++line)
      text += "  line " + std::to_string(line) + "\n    mplx " + std::to_string(201 + 2 * server + line - 1) +
              "\n    lx_type send\n    outgoing 8\n";
  }
  // The receiving server: its line routes every fax to the team.
  text += "server 3\n  lines 1\n  device cas\n  delay 0\n"
          "  line 1\n    mplx 208\n    lx_type receive\n    rgroup Team\n    outgoing 8\n    incoming 8\n"
          "group Team\n  member Anna\n  member Bert\n";
  return text;
}

// The four lines of the two servers (CBh to CEh) and, in a process of its
// own, the line that receives everything.
constexpr const char kServerDrivers[] =
    "203 F:\\CAS1\\ 5551001 \"+1 555 1001\" \"Velmira One\" 14400\n"
    "204 F:\\CAS2\\ 5551002 \"+1 555 1002\" \"Velmira Two\" 14400\n"
    "205 F:\\CAS3\\ 5551003 \"+1 555 1003\" \"Velmira Three\" 14400\n"
    "206 F:\\CAS4\\ 5551004 \"+1 555 1004\" \"Velmira Four\" 14400\n"
    "208 F:\\CAS5\\ 5552001 \"+1 555 2001\" \"Velmira Receiver\" 14400\n";
constexpr const char kSinkDriver[] = "207 F:\\SINK\\ 5559999 \"+1 555 9999\" \"Velmira Sink\" 14400\n";

class KillRoad : public Road {
 public:
  void SetUp() override {
    Road::SetUp();
    // Short line times, so that kills also meet calls in progress.
    Set("FAXNET_TIMESCALE", "0.01");
    Set("VELMIRA_TICK_MS", "10");
    Set("CAS_TIMEOUT", "500");
    Unset("DOS_SCREEN_FIFO");
    Set("COMSPEC", "F:\\COMMAND.COM");
    Unset("VELMIRA_KILL_POINT");
  }

  void TearDown() override {
    for (Process* p : {&servers_[0], &servers_[1], &servers_[2], &drivers_, &sink_, &board_}) End(*p);
    Road::TearDown();
  }

  pid_t SpawnWith(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                  const std::string& output) {
    const pid_t pid = fork();
    if (pid == 0) {
      for (const auto& [name, value] : env) {
        if (value.empty())
          unsetenv(name.c_str());
        else
          setenv(name.c_str(), value.c_str(), 1);
      }
      if (std::freopen(output.c_str(), "a", stdout) != nullptr) dup2(fileno(stdout), 2);
      if (chdir(dir_.c_str()) != 0) _exit(126);
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    return pid;
  }

  void StartDrivers(Process& p, const std::string& name, const char* config) {
    WriteText(dir_ + "/" + name + ".cfg", config);
    const std::string socket = dir_ + "/" + name + ".sock";
    p.pid = SpawnWith({Program("casd"), dir_ + "/" + name + ".cfg"}, {{"CAS_SOCKET", socket}},
                      dir_ + "/" + name + ".log");
    ASSERT_TRUE(WaitFor([&] { return cas::DriverControl("PING", nullptr, 200); }, 10)) << name;
  }

  void StartDriversOf(Process& p, const std::string& name, const char* config) {
    Set("CAS_SOCKET", dir_ + "/" + name + ".sock");
    StartDrivers(p, name, config);
    Set("CAS_SOCKET", dir_ + "/drivers.sock");
  }

  void StartServerNumber(int id, const std::string& kill_point = "") {
    Process& p = servers_[id - 1];
    p.pid = SpawnWith({Program("velmirag")},
                      {{"SERVERID", std::to_string(id)},
                       {"VELMIRA", tree_},
                       {"CAS_SOCKET", dir_ + "/drivers.sock"},
                       {"DOS_SCREEN_DUMP", dir_ + "/screen" + std::to_string(id)},
                       {"VELMIRA_KILL_POINT", kill_point}},
                      dir_ + "/server" + std::to_string(id) + ".out");
  }

  static void End(Process& p) {
    if (p.pid <= 0) return;
    kill(p.pid, SIGKILL);
    waitpid(p.pid, nullptr, 0);
    p.pid = 0;
  }

  static bool Running(Process& p) {
    if (p.pid <= 0) return false;
    int status = 0;
    if (waitpid(p.pid, &status, WNOHANG) == p.pid) {
      p.pid = 0;
      return false;
    }
    return true;
  }

  // Entries of a queue of the driver on mplx with the status (any: FFFFh).
  static int QueueLength(uint8_t mplx, uint8_t queue, uint16_t status = 0xFFFF) {
    int n = 0;
    cas::Registers r;
    r.SetAx(mplx, 0x05);
    r.cx = status;
    r.SetDx(0, queue);
    cas::Int2F(r);
    while (r.ax == 0) {
      ++n;
      r = cas::Registers{};
      r.SetAx(mplx, 0x06);
      r.SetDx(0, queue);
      cas::Int2F(r);
    }
    return n;
  }

  // Received faxes at the sink that arrived whole (status 0).
  int Arrived() {
    Set("CAS_SOCKET", dir_ + "/sink.sock");
    const int n = QueueLength(207, 1, 0);
    Set("CAS_SOCKET", dir_ + "/drivers.sock");
    return n;
  }

  std::string Integrity(const std::string& relative) {
    const std::string out = Shell("sqlite3 '" + tree_ + "/" + relative + "' 'PRAGMA integrity_check'");
    return out.substr(0, out.find('\n'));
  }

  // gammad on the board directory GFAX (F:\GFAX) with the configuration.
  void StartBoard(Process& p, const std::string& config) {
    std::filesystem::create_directories(dir_ + "/GFAX");
    WriteText(dir_ + "/gammad.cfg", config);
    p.pid = SpawnWith({Program("gammad"), dir_ + "/gammad.cfg"}, {}, dir_ + "/gammad.log");
    ASSERT_TRUE(WaitFor([&] { return ReadText(dir_ + "/gammad.log").find("line(s)") != std::string::npos; }, 10));
  }

  // What the queued faxes came to, once the queue has drained: each filed
  // once in its user's Default or Error folder, each filed as complete
  // arrived at the sink once, one final history record per fax and no more
  // hand-overs than tries, each document counted once, every record file
  // sound.
  void ExpectEachFaxOnce(const std::set<std::string>& queued, std::map<std::string, std::string>& owners,
                         unsigned seed) {
    std::map<std::string, int> filed;
    int complete = 0;
    for (int user = 1; user <= 3; ++user) {
      for (const char* folder : {"01000", "00000"}) {
        const std::string path = "Folders/00" + std::to_string(user) + folder + ".DAT";
        if (!std::filesystem::exists(tree_ + "/" + path)) continue;
        EXPECT_EQ(Integrity(path), "ok") << path;
        for (const auto& entry : Records(path)) {
          ++filed[Text(entry, records::kEntryEntryId) + " " + Text(entry, records::kEntryDocument)];
          if (Int(entry, records::kEntryResultCode) == 0 && std::string(folder) == "01000") ++complete;
        }
      }
    }
    for (const std::string& fax : queued) EXPECT_EQ(filed[fax], 1) << fax << " (seed " << seed << ")";
    EXPECT_EQ(filed.size(), queued.size()) << "seed " << seed;
    EXPECT_EQ(Arrived(), complete) << "seed " << seed << "\n" << ReadText(dir_ + "/sink.log");
    std::map<std::string, int> handed, final_records;
    for (const auto& r : Records("Folders/history.dat")) {
      const std::string document = Text(r, records::kHistOwner) + " " + Text(r, records::kHistDocument);
      ++(Text(r, records::kHistStatus) == "TO FAXCARD" ? handed : final_records)[document];
    }
    for (const std::string& fax : queued) {
      const std::string name = fax.substr(fax.find(' ') + 1);
      const std::string document = owners[name] + " " + name.substr(0, 8);
      EXPECT_EQ(final_records[document], 1) << fax << " (seed " << seed << ")";
      EXPECT_LE(handed[document], kRetries + 1) << fax << " (seed " << seed << ")";
    }
    for (const auto& d : Records("Docs/docs.dat"))
      EXPECT_EQ(Int(d, records::kDocUseCount), 1) << Text(d, records::kDocName) << " (seed " << seed << ")";
    for (const char* file : {"INI/event.dat", "Docs/docs.dat", "Folders/history.dat"})
      EXPECT_EQ(Integrity(file), "ok") << file;
  }

  // The seed of a run: KILL_TEST_SEED, else a fresh one; printed.
  static unsigned Seed() {
    const char* given = std::getenv("KILL_TEST_SEED");
    const unsigned seed = given != nullptr ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                                           : static_cast<unsigned>(std::random_device{}());
    std::printf("kill test seed %u (KILL_TEST_SEED=%u replays it)\n", seed, seed);
    std::fflush(stdout);
    return seed;
  }

  Process servers_[3], drivers_, sink_, board_;
};

TEST_F(KillRoad, NoFaxIsLostOrSentTwiceWhateverIsKilledWhen) {
  const unsigned seed = Seed();
  std::mt19937 random(seed);
  const auto Between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };

  MakeTree(KillTree());
  StartDriversOf(sink_, "sink", kSinkDriver);
  StartDriversOf(drivers_, "drivers", kServerDrivers);

  constexpr int kFaxes = 30;
  std::set<std::string> queued;
  std::map<std::string, std::string> owners;  // by document
  std::set<std::string> to_receiver;          // the documents sent to the receiving server
  const char* users[] = {"Anna", "Bert", "Carl"};
  for (int n = 0; n < kFaxes; ++n) {
    // Every letter its own page, so that a received fax tells which it is.
    const std::string letter = dir_ + "/letter" + std::to_string(n) + ".txt";
    WriteText(letter, "A short letter, number " + std::to_string(n) + ".\r\nSecond line.\r\n");
    FaxRequest request;
    request.root = tree_;
    request.user = users[n % 3];
    request.number = n % 3 == 2 ? "5552001" : "5559999";
    request.file = letter;
    request.subject = "Fax " + std::to_string(n);
    QueuedFax fax;
    std::string error;
    ASSERT_TRUE(QueueFax(request, fax, &error)) << error;
    queued.insert(fax.entry_id + " " + fax.document);
    owners[fax.document] = request.user;
    if (n % 3 == 2) to_receiver.insert(fax.document);
  }
  ASSERT_EQ(queued.size(), static_cast<size_t>(kFaxes));
  for (int id = 1; id <= 3; ++id) StartServerNumber(id);

  const auto started = std::chrono::steady_clock::now();
  int kills = 0, point_kills = 0, receiver_kills = 0, rounds = 0;
  const auto queue_size = [&] { return Records("INI/event.dat").size(); };
  // Not done while the receiving line holds a fax or FaxIn\ a page.
  const auto receiving = [&] {
    if (QueueLength(208, 1) > 0) return true;
    for (const auto& file : std::filesystem::directory_iterator(tree_ + "/FaxIn"))
      if (file.path().extension() == ".DCX") return true;
    return false;
  };
  const char* rounds_given = std::getenv("KILL_TEST_ROUNDS");
  const int max_rounds = rounds_given != nullptr ? std::atoi(rounds_given) : 25;
  for (; rounds < max_rounds && (queue_size() > 0 || receiving()); ++rounds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(Between(30, 300)));
    const int what = Between(0, 11);
    if (what < 4) {
      Process& server = servers_[what % 2];
      if (Running(server)) {
        End(server);
        ++kills;
      }
    } else if (what < 6) {
      End(drivers_);
      ++kills;
      StartDriversOf(drivers_, "drivers", kServerDrivers);
    } else if (what < 9) {
      // A server that ends itself at a point of a send or its finish, the
      // n-th time it gets there.
      const int id = Between(1, 2);
      End(servers_[id - 1]);
      const std::string point = std::string(kKillPoints[Between(0, 4)]) + ":" + std::to_string(Between(1, 3));
      StartServerNumber(id, point);
      WaitFor([&] { return !Running(servers_[id - 1]); }, 2);
      if (!Running(servers_[id - 1])) ++point_kills;
      End(servers_[id - 1]);
    } else if (what < 10) {
      if (Running(servers_[2])) {
        End(servers_[2]);
        ++kills;
        ++receiver_kills;
      }
    } else {
      // The receiving server ends itself at a point of a received fax's
      // filing.
      End(servers_[2]);
      const std::string point = std::string(kReceiveKillPoints[Between(0, 3)]) + ":" + std::to_string(Between(1, 2));
      StartServerNumber(3, point);
      WaitFor([&] { return !Running(servers_[2]); }, 2);
      if (!Running(servers_[2])) {
        ++point_kills;
        ++receiver_kills;
      }
      End(servers_[2]);
    }
    for (int id = 1; id <= 3; ++id)
      if (!Running(servers_[id - 1])) StartServerNumber(id);
  }
  // Then left to finish.
  for (int id = 1; id <= 3; ++id)
    if (!Running(servers_[id - 1])) StartServerNumber(id);
  const bool drained = WaitFor(
      [&] {
        for (int id = 1; id <= 3; ++id)
          if (!Running(servers_[id - 1])) StartServerNumber(id);
        return queue_size() == 0 && !receiving();
      },
      90);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("kill test: %d faxes (%zu to the receiving server), %d rounds, %d kills at random moments, %d at kill "
              "points, %d of them of the receiving server, %.1f s\n",
              kFaxes, to_receiver.size(), rounds, kills, point_kills, receiver_kills, seconds);
  std::fflush(stdout);
  ASSERT_TRUE(drained) << queue_size() << " still queued (seed " << seed << ")\n"
                       << Shell("'" + Program("casctl") + "' -m 203 list; '" + Program("casctl") +
                                "' -m 204 list; '" + Program("casctl") + "' -m 205 list; '" + Program("casctl") +
                                "' -m 206 list")
                       << ReadText(dir_ + "/screen1").substr(0, 25 * 81) << ReadText(dir_ + "/screen2").substr(0, 25 * 81);
  // The servers' last histories are written before the queue drains.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (Process* p : {&servers_[0], &servers_[1], &servers_[2]}) End(*p);

  // Every fax filed exactly once, in its user's Default or Error folder.
  std::map<std::string, int> filed;
  int complete = 0, complete_to_receiver = 0;
  for (int user = 1; user <= 3; ++user) {
    for (const char* folder : {"01000", "00000"}) {
      const std::string path = "Folders/00" + std::to_string(user) + folder + ".DAT";
      if (!std::filesystem::exists(tree_ + "/" + path)) continue;
      EXPECT_EQ(Integrity(path), "ok") << path;
      for (const auto& entry : Records(path)) {
        ++filed[Text(entry, records::kEntryEntryId) + " " + Text(entry, records::kEntryDocument)];
        if (Int(entry, records::kEntryResultCode) == 0 && std::string(folder) == "01000") {
          if (to_receiver.count(Text(entry, records::kEntryDocument)) != 0)
            ++complete_to_receiver;
          else
            ++complete;
        }
      }
    }
  }
  for (const std::string& fax : queued) EXPECT_EQ(filed[fax], 1) << fax << " (seed " << seed << ")";
  EXPECT_EQ(filed.size(), queued.size()) << "seed " << seed;

  // What arrived: each fax filed as complete once, nothing more.
  EXPECT_EQ(Arrived(), complete) << "seed " << seed << "\n" << ReadText(dir_ + "/sink.log");

  // History: one final record per fax, and no more hand-overs than tries.
  std::map<std::string, int> handed, final_records;
  for (const auto& r : Records("Folders/history.dat")) {
    const std::string status = Text(r, records::kHistStatus);
    const std::string document = Text(r, records::kHistOwner) + " " + Text(r, records::kHistDocument);
    if (status == "TO FAXCARD")
      ++handed[document];
    else
      ++final_records[document];
  }
  for (const std::string& fax : queued) {
    // The history holds the first eight characters of the document name:
    // with the owner they name the fax.
    const std::string name = fax.substr(fax.find(' ') + 1);
    const std::string document = owners[name] + " " + name.substr(0, 8);
    EXPECT_EQ(final_records[document], 1) << fax << " (seed " << seed << ")";
    EXPECT_LE(handed[document], kRetries + 1) << fax << " (seed " << seed << ")";
  }
  // Each received fax filed once for each member of the team, whatever was
  // killed when: told apart by their pages, one fax per fax sent to the
  // receiving server complete. The received faxes' documents are in two
  // folders; the sent faxes' in one.
  std::map<std::string, int> received_by_page;
  std::set<std::string> received_documents;
  for (const char* folder : {"Folders/00102000.DAT", "Folders/00202000.DAT"}) {
    std::set<std::string> pages;
    for (const auto& entry : Records(folder)) {
      const std::string name = Text(entry, records::kEntryDocument);
      received_documents.insert(name);
      const std::string page = ReadText(tree_ + "/Docs/" + name);
      EXPECT_FALSE(page.empty()) << name << " (seed " << seed << ")";
      EXPECT_TRUE(pages.insert(page).second) << folder << " holds a fax twice: " << name << " (seed " << seed << ")";
      ++received_by_page[page];
    }
  }
  EXPECT_EQ(received_by_page.size(), static_cast<size_t>(complete_to_receiver)) << "seed " << seed;
  for (const auto& [page, deliveries] : received_by_page) EXPECT_EQ(deliveries, 2) << "seed " << seed;
  EXPECT_TRUE(Records("FaxIn/m_receiv.dat").empty()) << "seed " << seed;
  for (const auto& d : Records("Docs/docs.dat")) {
    const std::string name = Text(d, records::kDocName);
    EXPECT_EQ(Int(d, records::kDocUseCount), received_documents.count(name) != 0 ? 2 : 1)
        << name << " (seed " << seed << ")";
  }
  for (const char* file : {"INI/event.dat", "Docs/docs.dat", "Folders/history.dat"})
    EXPECT_EQ(Integrity(file), "ok") << file;
}

// The same road on the Gamma Fax board: one server with two board lines,
// killed at random moments and at the named points of a send and its
// finish, started again each time; the board (gammad) keeps its queue
// through it all and the never-killed sink receives.
TEST_F(KillRoad, NoFaxIsLostOrSentTwiceOnTheGammaFaxBoard) {
  const unsigned seed = Seed();
  std::mt19937 random(seed);
  const auto Between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };

  std::string tree = "user Anna\n  number 1\nuser Bert\n  number 2\nuser Carl\n  number 3\n"
                     "server 1\n  lines 2\n  device gammafax\n  delay 0\n  retries " +
                     std::to_string(kRetries) + "\n";
  for (int line = 1; line <= 2; ++line)
    tree += "  line " + std::to_string(line) + "\n    lx_type send\n    outgoing 8\n";
  MakeTree(tree);
  Set("GFAX", "F:\\GFAX");
  Set("DOS_PATH", VELMIRA_BIN);  // BRDQ.EXE
  StartDriversOf(sink_, "sink", kSinkDriver);
  StartBoard(board_, "1 5552001 \"+1 555 2001\"\n2 5552002 \"+1 555 2002\"\n");

  constexpr int kFaxes = 16;
  WriteText(dir_ + "/letter.txt", "A short letter.\r\nSecond line.\r\n");
  std::set<std::string> queued;
  std::map<std::string, std::string> owners;  // by document
  const char* users[] = {"Anna", "Bert", "Carl"};
  for (int n = 0; n < kFaxes; ++n) {
    FaxRequest request;
    request.root = tree_;
    request.user = users[n % 3];
    request.number = "5559999";
    request.file = dir_ + "/letter.txt";
    request.subject = "Fax " + std::to_string(n);
    QueuedFax fax;
    std::string error;
    ASSERT_TRUE(QueueFax(request, fax, &error)) << error;
    queued.insert(fax.entry_id + " " + fax.document);
    owners[fax.document] = request.user;
  }
  Process& server = servers_[0];
  StartServerNumber(1);

  const auto started = std::chrono::steady_clock::now();
  int kills = 0, point_kills = 0, rounds = 0;
  const auto queue_size = [&] { return Records("INI/event.dat").size(); };
  const char* rounds_given = std::getenv("KILL_TEST_ROUNDS");
  const int max_rounds = rounds_given != nullptr ? std::atoi(rounds_given) : 25;
  for (; rounds < max_rounds && queue_size() > 0; ++rounds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(Between(30, 300)));
    if (Between(0, 9) < 5) {
      if (Running(server)) {
        End(server);
        ++kills;
      }
    } else {
      End(server);
      StartServerNumber(1, std::string(kKillPoints[Between(0, 4)]) + ":" + std::to_string(Between(1, 3)));
      WaitFor([&] { return !Running(server); }, 2);
      if (!Running(server)) ++point_kills;
      End(server);
    }
    if (!Running(server)) StartServerNumber(1);
  }
  const bool drained = WaitFor(
      [&] {
        if (!Running(server)) StartServerNumber(1);
        return queue_size() == 0;
      },
      60);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("kill test on the board: %d faxes, %d rounds, %d kills at random moments, %d at kill points, %.1f s\n",
              kFaxes, rounds, kills, point_kills, seconds);
  std::fflush(stdout);
  ASSERT_TRUE(drained) << queue_size() << " still queued (seed " << seed << ")\n"
                       << ReadText(dir_ + "/screen1").substr(0, 25 * 81) << ReadText(dir_ + "/gammad.log");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  End(server);
  ExpectEachFaxOnce(queued, owners, seed);
  // The board has nothing more to send. (A server killed between filing a
  // result and letting go of it leaves the board's finished job behind;
  // the board drops such results after a day.)
  for (const char* folder : {"SEND", "RUN"})
    EXPECT_TRUE(!std::filesystem::exists(dir_ + "/GFAX/BOARD/" + folder) ||
                std::filesystem::is_empty(dir_ + "/GFAX/BOARD/" + folder))
        << folder << " (seed " << seed << ")";
}

}  // namespace
}  // namespace e2e::test
