// The send road over real processes: dosdesk headless, driven by keys,
// sends a fax to a typed number and a fax to a three-member group from its
// dialog; velmirag and casd send them; the queue window of another dosdesk
// run shows them waiting and then gone; the results are filed in the
// sender's folders. And dosdesk killed at random moments of a group send:
// no event is doubled and no document is counted short.

#include <spawn.h>

#include <algorithm>
#include <random>
#include <set>

#include "dosclient/tests/dosdesk_fixture.h"
#include "server/records/document_record.h"
#include "server/records/event_record.h"
#include "server/records/folder_entry.h"
#include "tests/e2e/e2e_fixture.h"

namespace e2e::test {
namespace {

std::string SendTree() {
  std::string tree = TwoLineTree();
  // Line 2 only answers, so that line 1 never finds it busy sending.
  const std::string both = "    mplx 204\n    lx_type both\n";
  tree.replace(tree.find(both), both.size(), "    mplx 204\n    lx_type receive\n");
  const std::string anna = "  number 1\n";
  tree.insert(tree.find(anna) + anna.size(),
              "  phonebook 0\n"
              "  address private \"Carl Holm\" Holmco 5551002\n"
              "  address private \"Eva Lund\" Home 5551002\n"
              "  address private \"Finn Berg\" Bergab 5551002\n"
              "  group private Team \"Carl Holm\" \"Eva Lund\" \"Finn Berg\"\n");
  return tree;
}

class SendRoad : public Road {
 public:
  void SetUp() override {
    Road::SetUp();
    MakeTree(SendTree());
    WriteText(tree_ + "/letter.txt", "Dear all,\r\nthe offer of the week.\r\n");
    letter_ = e2e::DosPath(tree_ + "/letter.txt");
  }

  std::vector<std::string> DeskEnv(const std::string& keys, const std::string& user = "anna",
                                   const std::string& dump = "desk.dump") const {
    return {"DOS_DRIVES=F=" + dir_, "DOS_SCREEN=headless", "DOS_SCREEN_DUMP=" + dir_ + "/" + dump,
            "DOS_SCREEN_KEYS=" + keys, "USERID=" + user, "VELMIRA=" + e2e::DosRoot(tree_)};
  }
  // One dosdesk run to its end; its last screen (text rows only).
  std::string Desk(const std::string& keys, const std::string& user = "anna", const std::string& dump = "desk.dump") {
    std::filesystem::remove(dir_ + "/" + dump);
    const auto run = dosclient::test::Spawn({Program("dosdesk")}, DeskEnv(keys, user, dump));
    EXPECT_TRUE(run.first == 0 || run.first == 3) << run.second;
    const std::vector<std::string> lines = screen::SplitLines(ReadText(dir_ + "/" + dump));
    std::string text;
    for (size_t i = 0; i < 25 && i < lines.size(); ++i) text += lines[i] + "\n";
    return text;
  }
  // The queue window's rows as the program shows them (rows 6-16 of the
  // screen, inside the list).
  std::vector<std::string> WindowRows(const std::string& user = "anna") {
    const std::vector<std::string> lines = screen::SplitLines(Desk("F4", user));
    std::vector<std::string> rows;
    for (int row = 6; row < 17 && row < static_cast<int>(lines.size()); ++row) {
      const std::string& line = lines[static_cast<size_t>(row)];
      if (line.find("/26 ") != std::string::npos || line.find("/27 ") != std::string::npos) rows.push_back(line);
    }
    return rows;
  }
  std::string TypedKeys(const std::string& options = "") const {
    return "F5 \"5551002\" " + options + " Alt+F \"" + Escaped(letter_) + "\" Alt+S";
  }
  std::string GroupKeys() const { return "F5 Alt+G Down Down Enter Alt+F \"" + Escaped(letter_) + "\" Alt+S"; }
  static std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
  }

  std::string letter_;
};

TEST_F(SendRoad, ATypedAndAGroupFaxFromTheDialogAreSentAndFiled) {
  Desk(TypedKeys());
  Desk(GroupKeys());
  const auto events = Records("INI/event.dat");
  ASSERT_EQ(events.size(), 4u);
  // The window shows the four, waiting.
  std::vector<std::string> rows = WindowRows();
  ASSERT_EQ(rows.size(), 4u) << Desk("F4");
  for (const std::string& row : rows) EXPECT_NE(row.find("Anna      Waiting    5551002"), std::string::npos) << row;

  // A little line time, so that each fax is out long enough for the
  // window to see it.
  Set("FAXNET_TIMESCALE", "0.03");
  StartCasd();
  StartServer();
  // The window while the server sends, until the queue is empty.
  std::set<std::string> words;
  ASSERT_TRUE(WaitFor([&] {
    rows = WindowRows();
    for (const std::string& row : rows)
      for (std::string_view word : records::StatusWords)
        if (!word.empty() && row.find(" " + std::string(word) + " ") != std::string::npos) words.insert(std::string(word));
    return rows.empty() && Records("INI/event.dat").empty();
  }, 120)) << Screen() << Desk("F4");
  StopServer();
  words.erase("Waiting");
  EXPECT_FALSE(words.empty()) << "the window showed no word of the server's";

  // Four results, in the Default folder (or the error folder, should a
  // call fail): one for the typed number, one per member.
  std::vector<std::vector<uint8_t>> filed = Records("Folders/00101000.DAT");
  for (auto& r : Records("Folders/00100000.DAT")) filed.push_back(r);
  ASSERT_EQ(filed.size(), 4u) << Screen();
  std::multiset<std::string> recipients;
  std::map<std::string, int> by_entry;
  for (const auto& r : filed) {
    recipients.insert(Text(r, records::kEntryRecipient));
    ++by_entry[Text(r, records::kEntryEntryId)];
  }
  EXPECT_EQ(recipients, (std::multiset<std::string>{"", "Carl Holm", "Eva Lund", "Finn Berg"}));
  // The group's three share one entry id, the typed fax has its own.
  std::multiset<int> shares;
  for (const auto& [entry, n] : by_entry) shares.insert(n);
  EXPECT_EQ(shares, (std::multiset<int>{1, 3}));
  EXPECT_GE(Records("Folders/00101000.DAT").size(), 1u);
}

// Anna and Bert, each in his own dosdesk, on one tree while the server
// sends: each window shows the whole queue and refuses the other user's
// rows; Anna holds her first row and Bert deletes his last one while the
// server claims events, again and again. Every fax is filed once, except
// the ones Bert deleted, and none is filed twice.
TEST_F(SendRoad, TwoUsersActOnlyOnTheirOwnEventsWhileTheServerSends) {
  // Anna's three with priority (order 01, first in the window), Bert's
  // three at order 02.
  Desk(TypedKeys("Alt+P") + " " + TypedKeys("Alt+P") + " " + TypedKeys("Alt+P"));
  Desk(TypedKeys() + " " + TypedKeys() + " " + TypedKeys(), "bert");
  std::vector<std::string> rows = WindowRows("bert");
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const std::string& r) { return r.find(" Anna ") != std::string::npos; }), 3);
  // Bert's hold on Anna's first row is refused and changes nothing.
  const std::string refused = Desk("F4 Enter", "bert");
  EXPECT_NE(refused.find("You have no access to this record"), std::string::npos) << refused;
  EXPECT_EQ(WindowRows("anna"), rows);

  StartCasd();
  StartServer();
  int deletes = 0;
  for (int round = 0; round < 3; ++round) {
    std::thread anna([&] { Desk("F4 Enter", "anna", "anna.dump"); });
    const std::string bert = Desk("F4 End Alt+D Enter", "bert", "bert.dump");
    anna.join();
    if (bert.find("Delete this record") == std::string::npos) ++deletes;  // the box went with OK
  }
  // Anna lets go of what she held, until nothing of hers is held.
  ASSERT_TRUE(WaitFor([&] {
    bool held = false;
    for (const std::string& row : WindowRows("anna")) held = held || row.find("Anna      Hold") != std::string::npos;
    if (held) Desk("F4 End Alt+R", "anna");
    return !held;
  }, 60));
  ASSERT_TRUE(WaitFor([&] { return Records("INI/event.dat").empty(); }, 120)) << Screen() << Desk("F4");
  StopServer();
  std::vector<std::vector<uint8_t>> filed;
  for (const char* folder : {"Folders/00101000.DAT", "Folders/00100000.DAT", "Folders/00201000.DAT", "Folders/00200000.DAT"})
    for (auto& r : Records(folder)) filed.push_back(r);
  std::map<std::string, int> by_entry;
  int annas = 0, berts = 0;
  for (const auto& r : filed) {
    ++by_entry[Text(r, records::kEntryEntryId)];
    (Text(r, records::kEntryEntryId).substr(0, 3) == "001" ? annas : berts) += 1;
  }
  for (const auto& [entry, n] : by_entry) EXPECT_EQ(n, 1) << entry << " filed twice";
  EXPECT_EQ(annas, 3);
  EXPECT_LE(berts, 3);
  EXPECT_GE(berts, 3 - deletes);
}

// dosdesk killed at random moments of a group send, again and again: the
// queue never holds a member twice for one send, every queued event's
// document is there and counted at least once per event, and every copy
// is counted in docs.dat.
TEST_F(SendRoad, KilledDuringAGroupSendNothingIsDoubledOrCountedShort) {
  std::mt19937 random(19);
  std::uniform_int_distribution<int> delay(0, 400);
  int killed = 0;
  for (int round = 0; round < 16; ++round) {
    std::vector<std::string> env;
    for (const std::string& e : DeskEnv(GroupKeys())) env.push_back(e);
    env.push_back("DOS_SCREEN_DUMP=/dev/null");
    const std::string program = Program("dosdesk");
    std::vector<char*> args = {const_cast<char*>(program.c_str()), nullptr};
    std::vector<std::string> all;
    for (char** var = environ; *var != nullptr; ++var) {
      const std::string_view entry(*var);
      if (entry.starts_with("DOS_") || entry.starts_with("VELMIRA=") || entry.starts_with("USERID=")) continue;
      all.emplace_back(entry);
    }
    all.insert(all.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (const std::string& e : all) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) ++killed;
  }
  // One more send to its end: the files are sound for the next user.
  Desk(GroupKeys());

  std::map<std::string, int> events_of;            // document -> events naming it
  std::map<std::string, std::set<std::string>> members_of;  // entry id -> recipients
  for (const auto& r : Records("INI/event.dat")) {
    const std::string entry = Text(r, records::kEventEntryId);
    const std::string recipient = Text(r, records::kEventRecipient);
    EXPECT_TRUE(members_of[entry].insert(recipient).second) << entry << " " << recipient << " twice";
    ++events_of[Text(r, records::kEventDocument)];
  }
  EXPECT_GE(members_of.size(), 1u);
  std::map<std::string, int> counts;
  for (const auto& r : Records("Docs/docs.dat")) counts[Text(r, records::kDocName)] = static_cast<int>(Int(r, records::kDocUseCount));
  for (const auto& [document, n] : events_of) {
    EXPECT_GE(counts[document], n) << document;
    // A kill can leave the send's own use and the use of a member whose
    // insert it cut short: the pages stay, never a use too few.
    EXPECT_LE(counts[document], n + 2) << document;
    EXPECT_TRUE(std::filesystem::exists(tree_ + "/Docs/" + document)) << document;
  }
  // Every copy in Docs\ is counted in docs.dat: the only file a kill can
  // leave uncounted is one made empty an instant before its count, at
  // most one per killed run.
  int uncounted = 0;
  for (const auto& entry : std::filesystem::directory_iterator(tree_ + "/Docs")) {
    const std::string name = entry.path().filename();
    if (name[0] == '.' || entry.path().extension() == ".dat") continue;
    if (counts.count(name)) continue;
    ++uncounted;
    EXPECT_EQ(std::filesystem::file_size(entry.path()), 0u) << name << " holds a copy no count knows";
  }
  EXPECT_LE(uncounted, killed);
  for (const char* file : {"/INI/event.dat", "/Docs/docs.dat"})
    EXPECT_EQ(Shell("sqlite3 '" + tree_ + file + "' 'PRAGMA integrity_check'"), "ok\n") << file;
}

}  // namespace
}  // namespace e2e::test
