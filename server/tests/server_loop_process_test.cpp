// Whole servers (velmirag-scripted: velmirag with the scripted device) on a
// tree: the screen and the keys through a FIFO, two servers sharing one
// queue, and a server killed in the middle of a send.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "server/hex_text.h"
#include "server/outgoing.h"
#include "server/tests/loop_fixture.h"

namespace server::test {
namespace {

using records::EventForm;
using Clock = std::chrono::steady_clock;

struct ServerProcess {
  pid_t pid = -1;
  std::string dump;
  int fifo = -1;
  int exit_code = -1;
};

class Servers : public LoopTree {
 protected:
  // The "Incoming" folder of a user.
  static std::string IncomingFolder(int user) { return Hex3(static_cast<uint16_t>(user)) + "02000"; }

  void TearDown() override {
    for (ServerProcess& p : running_) Stop(p);
    LoopTree::TearDown();
  }

  // Writes the device script of a server process.
  std::string Script(const std::string& name, int polls, const std::string& results = "Complete") {
    const std::string path = dir_ + "/" + name + ".script";
    WriteHostFile(path, "log " + Scripted().log_path + "\npolls " + std::to_string(polls) + "\nresults " +
                            results + "\n");
    return path;
  }

  // Starts server id headless with keys from a FIFO of its own.
  ServerProcess& Start(const std::string& id, const std::string& script, const std::vector<std::string>& switches = {},
                       const std::map<std::string, std::string>& more_env = {}) {
    records::CloseEventFile(false);
    records::CloseHistoryFile(false);
    ServerProcess p;
    const std::string fifo = dir_ + "/keys" + id + "." + std::to_string(running_.size());
    mkfifo(fifo.c_str(), 0600);
    p.fifo = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    p.dump = dir_ + "/screen" + id + "." + std::to_string(running_.size());

    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const size_t eq = entry.find('=');
      if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : ServerEnvironment(id)) env[name] = value;
    env.erase("DOS_SCREEN_KEYS");
    env["DOS_SCREEN"] = "headless";
    env["DOS_SCREEN_DUMP"] = p.dump;
    env["DOS_SCREEN_FIFO"] = fifo;
    env["VELMIRA_TEST_DEVICE"] = script;
    env["VELMIRA_TICK_MS"] = "10";
    env["PTIME"] = "1";
    for (const auto& [name, value] : more_env) env[name] = value;
    std::vector<std::string> entries;
    for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = std::string(VELMIRA_TESTS) + "/velmirag-scripted";
    std::vector<std::string> words = switches;
    std::vector<char*> argv = {program.data()};
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string output = p.dump + ".out";

    p.pid = fork();
    if (p.pid == 0) {
      FILE* out = std::freopen(output.c_str(), "w", stdout);
      if (out != nullptr) dup2(fileno(stdout), 2);
      if (chdir(dir_.c_str()) != 0) _exit(126);
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    running_.push_back(p);
    return running_.back();
  }

  static void Type(const ServerProcess& p, const std::string& keys) {
    const std::string line = keys + "\n";
    ASSERT_EQ(write(p.fifo, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }

  // True once the process has ended (exit_code set).
  static bool Ended(ServerProcess& p) {
    if (p.pid < 0) return true;
    int status = 0;
    if (waitpid(p.pid, &status, WNOHANG) != p.pid) return false;
    p.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    p.pid = -1;
    return true;
  }

  static void Stop(ServerProcess& p) {
    if (p.pid > 0) {
      kill(p.pid, SIGKILL);
      int status = 0;
      waitpid(p.pid, &status, 0);
      p.exit_code = 128 + SIGKILL;
      p.pid = -1;
    }
    if (p.fifo >= 0) close(p.fifo);
    p.fifo = -1;
  }

  // Waits up to seconds for done; false when it never came.
  static bool WaitFor(const std::function<bool()>& done, int seconds = 60) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
  }

  static ScreenText ScreenOf(const ServerProcess& p) { return ParseDump(ReadHostFile(p.dump)); }
  static bool Shows(const ServerProcess& p, const std::string& text) {
    return ReadHostFile(p.dump).find(text) != std::string::npos;
  }

  std::string HostFile(const std::string& dos_path) const { return dos::HostPathOf(dos_path); }

  size_t QueueSize() { return ReadRecords(Root() + "INI\\event.dat", records::kEventRecordLength).size(); }

  // PRAGMA integrity_check of a record file, as sqlite3 reports it.
  std::string Integrity(const std::string& dos_path) {
    const std::string command = "sqlite3 '" + HostFile(dos_path) + "' 'PRAGMA integrity_check' 2>&1";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[256];
      while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
      pclose(pipe);
    }
    return TrimmedRight(out.substr(0, out.find('\n')));
  }

  std::deque<ServerProcess> running_;  // references to its entries stay valid
};

TEST_F(Servers, ScreenShowsTheLinesAndTheKeysWork) {
  StartServer(LoopTreeWith(SendingLines(3, kOutgoingHistory)));
  EventForm form = NewEvent("Q1");
  Queue(form);
  ServerProcess& server = Start("1", Script("busy", 1000000));
  ASSERT_TRUE(WaitFor([&] { return Shows(server, "Page 1 of 1"); })) << ReadHostFile(server.dump);

  const ScreenText screen = ScreenOf(server);
  EXPECT_TRUE(screen.rows[0].starts_with(" [F]     Velmira 3.01 Fax Server 1")) << screen.rows[0];
  EXPECT_TRUE(std::regex_match(screen.rows[0].substr(59), std::regex(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d)")))
      << screen.rows[0];
  EXPECT_NE(screen.rows[3].find("1  Sending     Page 1 of 1    50%"), std::string::npos) << screen.rows[3];
  EXPECT_NE(screen.rows[3].find("2  On hook"), std::string::npos) << screen.rows[3];
  EXPECT_NE(screen.rows[4].find("3  On hook"), std::string::npos) << screen.rows[4];
  EXPECT_TRUE(screen.rows[24].starts_with(" F1 Help   F2 Info   F10/Esc Quit")) << screen.rows[24];

  // F2: the panel, and no pass (the clock stands) until a key comes.
  Type(server, "F2");
  ASSERT_TRUE(WaitFor([&] { return Shows(server, "KxPath  :"); }));
  const std::string clock = ScreenOf(server).rows[0];
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  EXPECT_EQ(ScreenOf(server).rows[0], clock);
  Type(server, "x");
  ASSERT_TRUE(WaitFor([&] { return !Shows(server, "KxPath  :") && Shows(server, "1  Sending"); }));

  // Esc with the line busy: the question; N goes on.
  const char* question = "There is an active event. Terminate the event and quit the faxserver ? (Y/N)";
  Type(server, "Esc");
  ASSERT_TRUE(WaitFor([&] { return Shows(server, question); }));
  Type(server, "n");
  ASSERT_TRUE(WaitFor([&] { return !Shows(server, question); }));
  EXPECT_FALSE(Ended(server));

  // F10 asks the same; Y finishes the event as aborted and ends the server.
  Type(server, "F10");
  ASSERT_TRUE(WaitFor([&] { return Shows(server, question); }));
  Type(server, "y");
  ASSERT_TRUE(WaitFor([&] { return Ended(server); }));
  EXPECT_EQ(server.exit_code, 0);
  EXPECT_EQ(QueueSize(), 0u);
  EXPECT_EQ(FiledIds("00100000"), std::vector<std::string>{"Q1"});
  EXPECT_EQ(HistoryStatuses(), (std::vector<std::string>{"TO FAXCARD", "Aborted"}));
}

TEST_F(Servers, TwoServersSendEveryEventExactlyOnce) {
  // Ten senders: a folder takes one entry per second of its key (later ones
  // are stamped with the seconds after), so the burst is spread over their
  // folders as an office's faxes would be.
  constexpr int kUsers = 10;
  std::string description;
  for (int u = 1; u <= kUsers; ++u)
    description += "user U" + std::to_string(u) + "\n  number " + std::to_string(u) + "\n";
  description += "server 1\n" + SendingLines(3) + "server 2\n" + SendingLines(3);
  StartServer(description);
  const size_t kEvents = 300;
  for (int n = 1; n <= static_cast<int>(kEvents); ++n) {
    EventForm form = NewEvent("E" + std::to_string(1000 + n));
    const int user = 1 + n % kUsers;
    form.owner = "U" + std::to_string(user);
    form.user_number = static_cast<int16_t>(user);
    form.folder_id = IncomingFolder(user);
    form.time = dos::TwoDigits(8 + n / 60) + ":" + dos::TwoDigits(n % 60);
    form.document = "I" + Hex4(static_cast<uint16_t>(n)) + "001.001";
    Queue(form);
  }
  const std::string script = Script("complete", 1);
  ServerProcess& first = Start("1", script);
  ServerProcess& second = Start("2", script);
  const auto filed = [&] {
    size_t n = 0;
    for (int user = 1; user <= kUsers; ++user) n += FolderEntries(IncomingFolder(user)).size();
    return n;
  };
  EXPECT_TRUE(WaitFor([&] { return QueueSize() == 0 && filed() == kEvents; }, 120))
      << QueueSize() << " queued, " << filed() << " filed\n"
      << ReadHostFile(Host("INI/KXGATE.LOG")).substr(0, 2000);
  Type(first, "Esc");
  Type(second, "Esc");
  ASSERT_TRUE(WaitFor([&] { return Ended(first) && Ended(second); }));
  EXPECT_EQ(first.exit_code, 0);
  EXPECT_EQ(second.exit_code, 0);

  std::map<std::string, int> sent;
  std::set<std::string> servers;
  for (const std::string& line : Submissions()) {
    std::istringstream words(line);
    std::string word, server, entry_line, entry;
    words >> word >> server >> entry_line >> entry;
    ++sent[entry];
    servers.insert(server);
  }
  EXPECT_EQ(sent.size(), kEvents);
  for (const auto& [entry, times] : sent) EXPECT_EQ(times, 1) << entry;
  EXPECT_EQ(servers, (std::set<std::string>{"1", "2"}));

  std::map<std::string, int> entries;
  for (int user = 1; user <= kUsers; ++user)
    for (const std::string& id : FiledIds(IncomingFolder(user))) ++entries[id];
  EXPECT_EQ(entries.size(), kEvents);
  for (const auto& [entry, times] : entries) EXPECT_EQ(times, 1) << entry;
}

TEST_F(Servers, KilledInTheMiddleOfASendTheSameLineSendsItAgainOnce) {
  StartServer(LoopTreeWith(SendingLines(2)));
  EventForm form = NewEvent("K1");
  Queue(form, 2);
  ServerProcess& killed = Start("1", Script("hang", 1000000));
  ASSERT_TRUE(WaitFor([&] { return Submissions().size() == 1; }));
  kill(killed.pid, SIGKILL);
  ASSERT_TRUE(WaitFor([&] { return Ended(killed); }));
  const std::optional<EventForm> claimed = Queued("K1");
  ASSERT_TRUE(claimed.has_value());
  EXPECT_EQ(claimed->status, "Sending");
  EXPECT_EQ(claimed->slave_number, 11);
  records::CloseEventFile(false);

  ServerProcess& again = Start("1", Script("complete", 1));
  EXPECT_TRUE(WaitFor([&] { return QueueSize() == 0 && FolderEntries("00102000").size() == 1; }));
  Type(again, "Esc");
  ASSERT_TRUE(WaitFor([&] { return Ended(again); }));
  EXPECT_EQ(again.exit_code, 0);

  const std::vector<std::string> submitted = Submissions();
  ASSERT_EQ(submitted.size(), 2u);
  EXPECT_TRUE(submitted[0].starts_with("submit 1 1 K1 ")) << submitted[0];
  EXPECT_TRUE(submitted[1].starts_with("submit 1 1 K1 ")) << submitted[1];
  EXPECT_EQ(FiledIds("00102000"), std::vector<std::string>{"K1"});
  EXPECT_EQ(Document("I0001001.001")->use_count, 1);
  for (const char* file : {"INI\\event.dat", "Docs\\docs.dat", "Folders\\00102000.DAT"})
    EXPECT_EQ(Integrity(Root() + file), "ok") << file;
}

// A record error that cannot be logged ends the server with exit code 1, also
// while all eight lines are out and a finishing line holds its event's
// lock: the record files are let go in a fixed order at the end.
TEST_F(Servers, AnUnwritableLogEndsTheServerWithExitCode1WhileEightLinesSend) {
  StartServer(LoopTreeWith(SendingLines(8)));
  // Events whose document docs.dat does not count: the first finish
  // reports a record error while it holds its event.
  WriteHostFile(Host("Docs/I0001001.001"), "page 1");
  ASSERT_TRUE(records::OpenEventFile());
  for (int k = 1; k <= 8; ++k) {
    EventForm form = NewEvent("F" + std::to_string(k));
    ASSERT_TRUE(records::AppendEvent(form));
  }
  WriteHostFile(Host("INI/KXGATE.LOG"), "");
  chmod(Host("INI/KXGATE.LOG").c_str(), 0444);
  ServerProcess& server = Start("1", Script("slow", 20));
  ASSERT_TRUE(WaitFor([&] { return Ended(server); }, 30)) << ReadHostFile(server.dump + ".out");
  const std::string out = ReadHostFile(server.dump + ".out");
  EXPECT_EQ(server.exit_code, 1) << out;
  EXPECT_TRUE(Shows(server, "FATAL NETWORK ERROR:Connection Lost")) << ReadHostFile(server.dump);
  EXPECT_EQ(Submissions().size(), 8u);
}

// A job whose event a failed try has stored under a new moment (and order)
// since its intake was killed is found by its document, not queued again.
TEST_F(Servers, AJobWhoseEventWasRetriedSinceItsIntakeWasKilledIsNotQueuedAgain) {
  StartServer(LoopTreeWith("  delay 30\n" + SendingLines(1)));
  records::CloseEventFile(false);
  WriteHostFile(Host("FaxOut/BODY.TXT"), "body");
  WriteHostFile(Host("FaxOut/JOB.CTL"), "FROM:anna\r\nTO:Carl|PHONE:5551234|PRIORITY:\r\nBDY:BODY.TXT|TXT:\r\n");
  ServerProcess& killed = Start("1", Script("hang", 1000000), {"/API"}, {{"VELMIRA_KILL_POINT", "intake-queued"}});
  ASSERT_TRUE(WaitFor([&] { return Ended(killed); }));
  ASSERT_EQ(killed.exit_code, 137);
  ServerProcess& failing = Start("1", Script("fail", 1, "Error"));
  ASSERT_TRUE(WaitFor([&] {
    const std::optional<EventForm> e = Queued("00101000");
    return e.has_value() && e->status == "Retry";
  }));
  Type(failing, "Esc");
  ASSERT_TRUE(WaitFor([&] { return Ended(failing); }));
  ServerProcess& again = Start("1", Script("complete", 1), {"/API"});
  ASSERT_TRUE(WaitFor([&] {
    return !std::filesystem::exists(Host("FaxOut/JOB.CTA")) && Shows(again, "API job JOB.CTA queued before");
  })) << ReadHostFile(again.dump);
  Type(again, "Esc");
  ASSERT_TRUE(WaitFor([&] { return Ended(again); }));
  EXPECT_EQ(QueueSize(), 1u);
}

// An intake killed at the moments around the insert of a job's event: the
// job is queued once, and a job whose event has been sent and filed
// meanwhile (by a server without /API) is not queued again.
TEST_F(Servers, AJobClaimedByAKilledIntakeIsQueuedOnce) {
  StartServer(LoopTreeWith(SendingLines(1)));
  records::CloseEventFile(false);
  const std::string job = "FROM:anna\r\nTO:Carl|PHONE:5551234|SUBJECT:Prices\r\nBDY:BODY.TXT|TXT:\r\n";
  struct Case {
    const char* point;
    bool sent_between;
  } cases[] = {{"intake-keyed", false}, {"intake-queued", false}, {"intake-queued", true}};
  int filed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.point) + (c.sent_between ? ", sent between" : ""));
    WriteHostFile(Host("FaxOut/BODY.TXT"), "body");
    WriteHostFile(Host("FaxOut/JOB.CTL"), job);
    ServerProcess& killed = Start("1", Script("hang", 1000000), {"/API"}, {{"VELMIRA_KILL_POINT", c.point}});
    ASSERT_TRUE(WaitFor([&] { return Ended(killed); }));
    ASSERT_EQ(killed.exit_code, 137);
    ASSERT_TRUE(std::filesystem::exists(Host("FaxOut/JOB.CTA")));
    if (c.sent_between) {
      ServerProcess& sender = Start("1", Script("complete", 1));
      ASSERT_TRUE(WaitFor([&] { return QueueSize() == 0 && FolderEntries("00101000").size() == filed + 1u; }));
      Type(sender, "Esc");
      ASSERT_TRUE(WaitFor([&] { return Ended(sender); }));
    }
    ServerProcess& again = Start("1", Script("complete", 1), {"/API"});
    ASSERT_TRUE(WaitFor([&] {
      return !std::filesystem::exists(Host("FaxOut/JOB.CTA")) && QueueSize() == 0 &&
             FolderEntries("00101000").size() >= filed + 1u;
    })) << ReadHostFile(again.dump);
    Type(again, "Esc");
    ASSERT_TRUE(WaitFor([&] { return Ended(again); }));
    ++filed;
    EXPECT_EQ(FolderEntries("00101000").size(), static_cast<size_t>(filed));
    EXPECT_FALSE(std::filesystem::exists(Host("FaxOut/JOB.CTK")));
  }
}

}  // namespace
}  // namespace server::test
