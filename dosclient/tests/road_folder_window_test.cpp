// The folder window against the real programs: a fax the server sent and
// filed is shown by the real client headless, and a resend from the window
// queues a new event that the server sends and files too. The window's
// transfer and delete killed at random moments lose no entry and never
// leave a use count below the entries that name a document.

#include <signal.h>

#include <random>
#include <set>
#include <thread>

#include "dosclient/cabinet_counter.h"
#include "dosclient/client_events.h"
#include "dosclient/folder_files.h"
#include "dosclient/folders.h"
#include "dosclient/record_calls.h"
#include "dosclient/record_status.h"
#include "server/hex_text.h"
#include "server/records/document_record.h"
#include "server/records/event_record.h"
#include "server/records/folder_entry.h"
#include "platform/screen/dump.h"
#include "tests/e2e/e2e_fixture.h"
#include "tools/fax_support.h"

namespace e2e::test {
namespace {

constexpr const char kAnnasDefault[] = "Folders/00101000.DAT";

class FolderWindowRoad : public Road {
 public:
  void SetUp() override {
    Road::SetUp();
    dosclient::SetWarningBoxHandler([](std::string_view) {});
  }
  void TearDown() override {
    dosclient::SetWarningBoxHandler(nullptr);
    Road::TearDown();
  }
  std::string Root() const { return e2e::DosRoot(tree_); }

  // The real client on the tree as Anna, headless: keys from the script;
  // answers its last screen.
  std::string Desk(const std::string& keys) {
    const pid_t pid = StartDesk(keys);
    int status = 0;
    waitpid(pid, &status, 0);
    return ReadText(dir_ + "/desk.dump").substr(0, 25 * 81 * 3);
  }
  pid_t StartDesk(const std::string& keys) {
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("USERID", "anna", 1);
      setenv("VELMIRA", Root().c_str(), 1);
      setenv("DOS_SCREEN_KEYS", keys.c_str(), 1);
      unsetenv("DOS_SCREEN_FIFO");  // the server's keys, not ours
      setenv("DOS_SCREEN_DUMP", (dir_ + "/desk.dump").c_str(), 1);
      if (std::freopen((dir_ + "/desk.out").c_str(), "a", stdout) != nullptr) dup2(fileno(stdout), 2);
      const std::string program = Program("dosdesk");
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  }
  // Anna's tree with an "Orders" folder, whose id is answered, and twelve
  // filed faxes in Default, each with a document of its own.
  std::string TwelveFiledFaxes() {
    MakeTree("user Anna\n  name \"Anna Berg\"\n  number 1\n  folder \"Orders\"\n");
    const std::string root = Root();
    tui::TStringCollection folders;
    EXPECT_TRUE(dosclient::ListFolders(root, "Anna", folders, false));
    std::string orders;
    for (int i = 0; i < folders.Count(); ++i)
      if (folders.Text(i).starts_with("Orders ")) orders = folders.Text(i).substr(39, 8);
    // Twelve filed faxes in Default, each with a document of its own.
    for (int k = 0; k < 12; ++k) {
      const std::string document = "FAX000" + std::to_string(10 + k) + ".TXT";
      WriteText(tree_ + "/Docs/" + document, "fax " + std::to_string(k) + "\r\n");
      records::PositionBlock block{};
      EXPECT_TRUE(dosclient::OpenFolderFile(block, root, "00101000"));
      std::vector<uint8_t> entry(records::kFolderEntryLength, 0);
      records::PutDate(entry, records::kEntryDate, records::Date{1 + k, 3, 2026});
      records::PutText(entry, records::kEntryTime, "10:00:00");
      records::PutText(entry, records::kEntryRecipient, "Carla");
      records::PutText(entry, records::kEntryDocument, document);
      dosclient::KeyBytes key;
      EXPECT_EQ(dosclient::RecordCall(records::kOpInsert, block, entry.data(), records::kFolderEntryLength, key), 0);
      dosclient::CloseRecordFile(block, "close");
      EXPECT_TRUE(dosclient::AddDocumentUse(root, document, "Anna"));
    }
    EXPECT_FALSE(orders.empty());
    return orders;
  }
  // Each entry of Default and Orders: its date and time key and its document.
  std::multiset<std::pair<std::string, std::string>> Entries(const std::string& orders) const {
    std::multiset<std::pair<std::string, std::string>> all;
    for (const std::string& file : {std::string(kAnnasDefault), "Folders/" + orders + ".DAT"}) {
      for (const auto& r : Records(file)) {
        const records::Date date = records::GetDate(records::ConstBytes(r), records::kEntryDate);
        all.insert({std::to_string(date.day) + "/" + std::to_string(date.month) + " " + Text(r, records::kEntryTime),
                    Text(r, records::kEntryDocument)});
      }
    }
    return all;
  }
  std::map<std::string, int> UseCounts() const {
    std::map<std::string, int> counts;
    for (const auto& r : Records("Docs/docs.dat")) counts[Text(r, records::kDocName)] = static_cast<int>(Int(r, records::kDocUseCount));
    return counts;
  }
};

TEST_F(FolderWindowRoad, AFiledFaxIsShownAndResentFromTheFolderWindow) {
  MakeTree(TwoLineTree());
  const std::string root = Root();
  const std::string document = "I" + dosclient::NextDocumentNumber(root, "Anna") + "001.001";
  WriteText(tree_ + "/Docs/" + document, "A letter sent, filed and sent again\r\n");
  records::EventForm form;
  form.date = "01/01/26";
  form.time = "08:00";
  form.kind = 1;
  form.owner = "Anna";
  form.user_number = 1;
  form.fax_number = "5551002";
  form.recipient = "Line two";
  form.subject = "From the road";
  form.status = std::string(dosclient::kWaitingWord);
  form.queue_order = 2;
  form.folder_name = "Default";
  form.folder_id = "00101000";
  form.api_job = 1;
  form.entry_id = "00101" + dosclient::TakeFilingNumber(root, "Anna", 1);
  form.state = 1;
  form.ready = 1;
  form.text_body = 1;
  form.document = document;
  ASSERT_TRUE(dosclient::InsertEvent(root, form));

  StartCasd();
  StartServer();
  ASSERT_TRUE(WaitFor([&] { return Records(kAnnasDefault).size() == 1 && Records("INI/event.dat").empty(); }, 60))
      << Screen();

  // The client's folder window shows the filed fax.
  const std::string shown = Desk("F3 Enter");
  EXPECT_NE(shown.find("Line two"), std::string::npos) << shown;
  EXPECT_NE(shown.find("From the road"), std::string::npos) << shown;

  // Resend: the send dialog starts with the filed document; a number and
  // Send queue a new event, which the server sends and files.
  Desk("F3 Enter Alt+R \"5551002\" Alt+S Esc Esc Alt+X");
  ASSERT_TRUE(WaitFor([&] { return Records(kAnnasDefault).size() == 2 && Records("INI/event.dat").empty(); }, 60))
      << Screen() << ReadText(dir_ + "/desk.out");
  std::set<std::string> documents;
  for (const auto& entry : Records(kAnnasDefault)) {
    documents.insert(Text(entry, records::kEntryDocument));
    EXPECT_EQ(Int(entry, records::kEntryResultCode), 0);
  }
  ASSERT_EQ(documents.size(), 1u);  // the resent fax sends the filed document
  for (const std::string& name : documents) {
    EXPECT_EQ(UseCounts()[name], 2) << name;  // once for each folder entry
    EXPECT_EQ(ReadText(tree_ + "/Docs/" + name), "A letter sent, filed and sent again\r\n") << name;
  }
  // The window lists both: two rows of a date under the heading.
  const std::vector<std::string> rows = screen::SplitLines(Desk("F3 Enter"));
  ASSERT_GT(rows.size(), 10u);
  for (size_t row : {8u, 9u}) EXPECT_EQ(rows[row].substr(rows[row].find("║") + 3 + 4, 1), "/") << rows[row];
}

// What each entry is: its date and time key and its document.
using Entry = std::pair<std::string, std::string>;

TEST_F(FolderWindowRoad, KilledTransfersAndDeletesLoseNothing) {
  const std::string orders = TwelveFiledFaxes();
  const auto entries = [&] { return Entries(orders); };
  std::set<Entry> alive;
  for (const Entry& e : entries()) alive.insert(e);
  ASSERT_EQ(alive.size(), 12u);

  // Move to Orders (the fourth folder of the transfer list), copy there, or
  // delete, each killed after a random moment.
  const char* const scripts[] = {
      "F3 Enter Alt+T Down Down Down Alt+M Wait:50 Alt+T Down Down Down Alt+M",
      "F3 Enter Down Alt+D Enter Wait:30 Alt+D Enter",
      "F3 Enter Down Down Alt+T Down Down Down Alt+C Wait:40 Down Alt+T Down Down Down Alt+M",
  };
  std::mt19937 random(20261226);
  int killed = 0;
  for (int round = 0; round < 24; ++round) {
    const pid_t pid = StartDesk(scripts[round % 3]);
    std::this_thread::sleep_for(std::chrono::milliseconds(100 + random() % 400));
    if (kill(pid, SIGKILL) == 0) ++killed;
    waitpid(pid, nullptr, 0);

    // Every entry is one that was there, none is lost unless a delete was
    // asked for, and no document is counted less than its entries name it
    // (a count above them only keeps a page file longer).
    const std::multiset<Entry> now = entries();
    std::map<std::string, int> named;
    for (const Entry& e : now) {
      EXPECT_TRUE(alive.count(e)) << e.first;
      ++named[e.second];
    }
    const std::map<std::string, int> counts = UseCounts();
    for (const auto& [document, uses] : named) {
      EXPECT_GE(counts.count(document) ? counts.at(document) : 0, uses) << document << " round " << round;
      EXPECT_TRUE(std::filesystem::exists(tree_ + "/Docs/" + document)) << document;
    }
    if (round % 3 != 1) {
      // A transfer never loses an entry.
      for (const Entry& e : alive) EXPECT_TRUE(now.count(e)) << e.first << " round " << round;
    }
    alive.clear();
    for (const Entry& e : now) alive.insert(e);
    if (HasFailure()) break;
  }
  EXPECT_GT(killed, 0);
  // The rounds did their work between the kills.
  EXPECT_FALSE(Records("Folders/" + orders + ".DAT").empty());
  EXPECT_LT(Records(kAnnasDefault).size(), 12u);
}

// A move of one entry cut short between its insert and its delete leaves
// the entry in both folders under its note: the next cabinet finishes it.
TEST_F(FolderWindowRoad, AMoveCutShortIsFinishedByTheNextCabinet) {
  const std::string orders = TwelveFiledFaxes();
  const std::string root = Root();
  tui::TStringCollection lines;
  ASSERT_TRUE(dosclient::ListFolderEntries(root, "00101000", lines));
  const std::string line = lines.Text(0);
  ASSERT_TRUE(dosclient::CopyFolderEntry(root, "00101000", orders, line));
  const std::string document = Entries(orders).begin()->second;
  ASSERT_EQ(UseCounts()[document], 2);
  WriteText(tree_ + "/Cabinets/anna.MV1", "00101000 " + orders + " " + line + "\r\n");
  Desk("F3 Wait:20");
  EXPECT_FALSE(std::filesystem::exists(tree_ + "/Cabinets/anna.MV1"));
  const auto now = Entries(orders);
  EXPECT_EQ(now.size(), 12u);
  for (const auto& e : now) EXPECT_EQ(now.count(e), 1u) << e.first;
  EXPECT_EQ(Records("Folders/" + orders + ".DAT").size(), 1u);
  EXPECT_EQ(UseCounts()[document], 1);
}

// Moves only, each client killed at a random moment: the next cabinet
// finishes a move that was cut short, so every entry ends in one folder
// exactly once, and no document is counted less than its entries.
TEST_F(FolderWindowRoad, KilledMovesEndWithEachEntryInOneFolder) {
  const std::string orders = TwelveFiledFaxes();
  const auto entries = [&] { return Entries(orders); };
  std::mt19937 random(20261227);
  for (int round = 0; round < 12; ++round) {
    const pid_t pid = StartDesk("F3 Enter Alt+T Down Down Down Alt+M Wait:20 Alt+T Down Down Down Alt+M");
    std::this_thread::sleep_for(std::chrono::milliseconds(100 + random() % 400));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  // A last cabinet, not killed, finishes what the last kill left.
  waitpid(StartDesk("F3 Wait:20"), nullptr, 0);
  const std::multiset<Entry> now = entries();
  std::map<std::string, int> named;
  for (const Entry& e : now) {
    EXPECT_EQ(now.count(e), 1u) << e.first;
    ++named[e.second];
  }
  EXPECT_EQ(now.size(), 12u);
  const std::map<std::string, int> counts = UseCounts();
  for (const auto& [document, uses] : named)
    EXPECT_GE(counts.count(document) ? counts.at(document) : 0, uses) << document;
  EXPECT_FALSE(Records("Folders/" + orders + ".DAT").empty());
}

}  // namespace
}  // namespace e2e::test
