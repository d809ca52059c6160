// The client's queue access against the real programs: events the client
// inserts are sent by the fax server over casd and filed where the event
// says; the queue read while the server works shows the server's words; a
// server and two client processes on one queue lose no event and delete
// no document still in use.

#include <set>

#include "dosclient/cabinet_counter.h"
#include "dosclient/client_events.h"
#include "dosclient/folder_files.h"
#include "dosclient/record_status.h"
#include "server/hex_text.h"
#include "server/records/document_record.h"
#include "server/records/event_record.h"
#include "server/records/folder_entry.h"
#include "tests/e2e/e2e_fixture.h"

namespace e2e::test {
namespace {

constexpr const char kAnnasDefault[] = "Folders/00101000.DAT";
constexpr const char kBertsDefault[] = "Folders/00201000.DAT";

// Line 1 sends and line 2 only answers: a line that dialled its own
// number, or the other line while that one dials, would find it busy, and
// under load a fax could use up its tries and end in the error folder.
std::string OneSenderTree() {
  std::string tree = TwoLineTree();
  const std::string both = "    mplx 204\n    lx_type both\n";
  tree.replace(tree.find(both), both.size(), "    mplx 204\n    lx_type receive\n");
  return tree;
}

class ClientQueueRoad : public Road {
 public:
  void SetUp() override {
    Road::SetUp();
    dosclient::SetWarningBoxHandler([](std::string_view text) { Boxes().emplace_back(text); });
    Boxes().clear();
  }
  void TearDown() override {
    dosclient::SetWarningBoxHandler(nullptr);
    Road::TearDown();
  }
  static std::vector<std::string>& Boxes() {
    static std::vector<std::string> boxes;
    return boxes;
  }
  std::string Root() const { return e2e::DosRoot(tree_); }

  // A text document in Docs\ and the event the send dialog makes for it,
  // filed into the user's Default folder, inserted by the client.
  records::EventForm Queue(const std::string& user, int number, const std::string& fax, const std::string& text,
                           std::string document = "") {
    const std::string root = Root();
    if (document.empty()) {
      document = "I" + dosclient::NextDocumentNumber(root, user) + "001." + server::Hex3(static_cast<uint16_t>(number));
      WriteText(tree_ + "/Docs/" + document, text);
    }
    records::EventForm form;
    form.date = "01/01/26";  // long due
    form.time = "08:00";
    form.kind = 1;
    form.owner = user;
    form.user_number = static_cast<int16_t>(number);
    form.fax_number = fax;
    form.recipient = "Line two";
    form.subject = "Client queue";
    form.status = std::string(dosclient::kWaitingWord);
    form.queue_order = 2;
    form.folder_name = "Default";
    form.folder_id = server::Hex3(static_cast<uint16_t>(number)) + "01000";
    form.api_job = 1;
    form.entry_id = form.folder_id.substr(0, 5) + dosclient::TakeFilingNumber(root, user, 1);
    form.state = 1;
    form.ready = 1;
    form.text_body = 1;
    form.document = document;
    EXPECT_TRUE(dosclient::InsertEvent(root, form));
    return form;
  }
  std::vector<std::string> Rows() {
    tui::TStringCollection rows;
    dosclient::ListEvents(Root(), rows);
    std::vector<std::string> out;
    for (int i = 0; i < rows.Count(); ++i) out.push_back(rows.Text(i));
    return out;
  }
  // Use counts of docs.dat by document name.
  std::map<std::string, int> UseCounts() const {
    std::map<std::string, int> counts;
    for (const auto& r : Records("Docs/docs.dat")) counts[Text(r, records::kDocName)] = static_cast<int>(Int(r, records::kDocUseCount));
    return counts;
  }
  // Documents named by the entries of the given folder files and the queue.
  std::map<std::string, int> Uses(const std::vector<std::string>& folders) const {
    std::map<std::string, int> uses;
    for (const std::string& folder : folders)
      for (const auto& r : Records(folder)) ++uses[Text(r, records::kEntryDocument)];
    for (const auto& r : Records("INI/event.dat")) ++uses[Text(r, records::kEventDocument)];
    return uses;
  }
};

TEST_F(ClientQueueRoad, ClientEventsAreSentAndFiledWhereTheEventSays) {
  MakeTree(OneSenderTree());
  std::string letter;
  for (int k = 0; k < 200; ++k) letter += "Line " + std::to_string(k) + " of a long letter from the client\r\n";
  const records::EventForm form = Queue("Anna", 1, "5551002", letter);
  std::vector<std::string> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].substr(31, 11), "Waiting    ");
  EXPECT_EQ(UseCounts()[form.document], 1);

  StartCasd();
  StartServer();
  // The queue as the client lists it while the server works on it.
  std::set<std::string> seen;
  ASSERT_TRUE(WaitFor([&] {
    for (const std::string& row : Rows()) {
      std::string word = row.substr(31, 11);
      while (!word.empty() && word.back() == ' ') word.pop_back();
      seen.insert(word);
    }
    return Records(kAnnasDefault).size() == 1;
  })) << Screen();
  seen.erase("Waiting");
  EXPECT_FALSE(seen.empty()) << "no word of the server's was seen";
  for (const std::string& word : seen)
    EXPECT_NE(std::find(records::StatusWords.begin(), records::StatusWords.end(), word), records::StatusWords.end())
        << word;

  const std::vector<uint8_t> entry = Records(kAnnasDefault)[0];
  EXPECT_EQ(Text(entry, records::kEntryEntryId), form.entry_id);
  EXPECT_EQ(Text(entry, records::kEntryDocument), form.document);
  EXPECT_EQ(Int(entry, records::kEntryResultCode), 0);
  // The server files a fax first and takes its event off the queue after.
  EXPECT_TRUE(WaitFor([&] { return Rows().empty(); }));
  // The filed fax, through the client: its line, and its delete releases the body.
  StopServer();
  tui::TStringCollection lines;
  ASSERT_TRUE(dosclient::ListFolderEntries(Root(), "00101000", lines));
  ASSERT_EQ(lines.Count(), 1);
  EXPECT_EQ(lines.Text(0).substr(79, 12), form.document);
  EXPECT_EQ(UseCounts()[form.document], 1);
  ASSERT_TRUE(dosclient::DeleteFolderEntry(Root(), "00101000", lines.Text(0)));
  EXPECT_EQ(UseCounts().count(form.document), 0u);
  EXPECT_FALSE(std::filesystem::exists(tree_ + "/Docs/" + form.document));
  EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
}

TEST_F(ClientQueueRoad, AServerAndTwoClientsOnOneQueueLoseNothing) {
  MakeTree(OneSenderTree());
  // Ten events of Anna's and Bert's, three of them sharing one document.
  std::vector<records::EventForm> queued;
  for (int k = 0; k < 4; ++k) queued.push_back(Queue("Anna", 1, "5551002", "Anna's letter " + std::to_string(k) + "\r\n"));
  for (int k = 0; k < 3; ++k) queued.push_back(Queue("Bert", 2, "5551002", "Bert's letter " + std::to_string(k) + "\r\n"));
  const records::EventForm shared = Queue("Bert", 2, "5551002", "One body for three\r\n");
  for (int k = 0; k < 2; ++k) queued.push_back(Queue("Bert", 2, "5551002", "", shared.document));
  queued.push_back(shared);
  ASSERT_EQ(Rows().size(), 10u);
  ASSERT_EQ(UseCounts()[shared.document], 3);

  StartCasd();
  StartServer();
  // Two client processes: each holds and restarts, raises the priority of
  // and deletes rows of the queue as it lists it, while the server sends.
  std::vector<pid_t> clients;
  for (int c = 0; c < 2; ++c) {
    const pid_t pid = fork();
    if (pid == 0) {
      dosclient::SetWarningBoxHandler([](std::string_view) {});
      for (int round = 0; round < 40; ++round) {
        const std::vector<std::string> rows = Rows();
        if (rows.empty()) break;
        const std::string& row = rows[(round + c) % rows.size()];
        // As the queue window offers them: Restart for a held row, Hold or
        // Priority for the others.
        uint16_t command = row.substr(31, 4) == "Hold"  ? dosclient::kCmRestart
                           : round % 2 == 0             ? dosclient::kCmHold
                                                        : dosclient::kCmPriority;
        if (round == 5 + c) command = dosclient::kCmDeleteEvent;
        if (row.substr(31, 7) != "Sending") dosclient::ApplyQueueAction(Root(), row, command, 2);
      }
      // What the client held it lets go again.
      for (const std::string& row : Rows())
        if (row.substr(31, 4) == "Hold") dosclient::ApplyQueueAction(Root(), row, dosclient::kCmRestart, 2);
      _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    clients.push_back(pid);
  }
  for (pid_t pid : clients) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // What is still held when both have ended, the user lets go.
  for (int pass = 0; pass < 20; ++pass) {
    bool held = false;
    for (const std::string& row : Rows())
      if (row.substr(31, 4) == "Hold") held = dosclient::ApplyQueueAction(Root(), row, dosclient::kCmRestart, 2) || true;
    if (!held) break;
  }
  // The queue drains: every event was sent and filed, or deleted by a client.
  ASSERT_TRUE(WaitFor([&] { return Records("INI/event.dat").empty(); }, 180)) << Screen() << [&] {
    std::string left;
    for (const std::string& row : Rows()) left += row + "\n";
    return left;
  }();
  StopServer();
  const size_t filed = Records(kAnnasDefault).size() + Records(kBertsDefault).size();
  const size_t errors = Records("Folders/00100000.DAT").size() + Records("Folders/00200000.DAT").size();
  // A fax whose call fails too often ends in the error folder, which is
  // filed all the same.
  EXPECT_GE(filed + errors, 8u);  // all but at most the two deletes
  EXPECT_LE(filed + errors, 10u);
  EXPECT_GE(filed, 1u);
  // Every document still named by a folder entry is counted once per entry
  // and its body is still there; the others are gone with their records.
  const std::map<std::string, int> uses =
      Uses({kAnnasDefault, kBertsDefault, "Folders/00100000.DAT", "Folders/00200000.DAT"});
  const std::map<std::string, int> counts = UseCounts();
  EXPECT_EQ(counts, uses);
  for (const auto& [document, n] : uses) EXPECT_TRUE(std::filesystem::exists(tree_ + "/Docs/" + document)) << document;
  for (const records::EventForm& form : queued) {
    if (!uses.count(form.document)) {
      EXPECT_FALSE(std::filesystem::exists(tree_ + "/Docs/" + form.document));
    }
  }
  // The files the clients and the server shared are sound to sqlite3 itself.
  for (const char* file : {"/INI/event.dat", "/Docs/docs.dat", "/Folders/00101000.DAT", "/Folders/00201000.DAT"})
    EXPECT_EQ(Shell("sqlite3 '" + tree_ + file + "' 'PRAGMA integrity_check'"), "ok\n") << file;
  // The counts once more, read by sqlite3 itself from the records' bytes
  // (name at 0, use count at 303, little-endian), and the tree tool's count.
  std::map<std::string, int> by_sqlite;
  std::istringstream rows(Shell("sqlite3 '" + tree_ + "/Docs/docs.dat' 'SELECT hex(data) FROM records'"));
  for (std::string hex; std::getline(rows, hex);) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    ASSERT_EQ(bytes.size(), records::kDocumentRecordLength);
    by_sqlite[std::string(reinterpret_cast<const char*>(bytes.data()))] = static_cast<int16_t>(bytes[303] | bytes[304] << 8);
  }
  EXPECT_EQ(by_sqlite, uses);
  const std::string dump = Shell("'" + Program("velmira-tree") + "' dump '" + tree_ + "/Docs/docs.dat'");
  EXPECT_NE(dump.find(std::to_string(counts.size()) + " records"), std::string::npos) << dump;
}

}  // namespace
}  // namespace e2e::test
