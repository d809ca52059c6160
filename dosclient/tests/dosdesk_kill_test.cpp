// The client's own roads killed at random moments: dosdesk is killed while
// it saves a group, edits an address, moves a whole folder and sends a fax,
// then started again; after each kill and each restart the record files
// hold every record once (nothing lost, nothing doubled) and pass SQLite's
// integrity check. VELMIRA_KILL_SEED replays a run.

#include <signal.h>

#include <chrono>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "dosclient/address_book.h"
#include "dosclient/address_groups.h"
#include "dosclient/client_events.h"
#include "dosclient/folder_files.h"
#include "dosclient/folders.h"
#include "dosclient/record_calls.h"
#include "dosclient/tests/dosdesk_fixture.h"
#include "dosclient/tests/tree_lists.h"
#include "platform/dos/drives.h"
#include "server/records/document_record.h"
#include "server/records/event_record.h"
#include "server/records/folder_entry.h"

namespace dosclient::test {
namespace {

constexpr int kRounds = 6;  // kills per road

class KilledDesk : public DosDesk {
 protected:
  void SetUp() override {
    DosDesk::SetUp();
    const char* given = std::getenv("VELMIRA_KILL_SEED");
    seed_ = given != nullptr ? static_cast<uint32_t>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
    random_.seed(seed_);
    std::cout << "VELMIRA_KILL_SEED=" << seed_ << "\n";
    RecordProperty("seed", std::to_string(seed_));
  }
  void UseTree() {
    setenv("DOS_DRIVES", ("F=" + tree_).c_str(), 1);
    dos::ReloadDrives();
  }
  // dosdesk with the keys, killed after a moment of up to most_ms (or left
  // to its end when it ends first); true when the kill hit it.
  bool KillDuring(const std::string& user, const std::string& keys, int most_ms) {
    const pid_t pid = StartDesk(user, keys, dir_ + "/kill.dump");
    if (pid <= 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, most_ms)(random_)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    const bool hit = WIFSIGNALED(status);
    kills_ += hit;
    ++runs_;
    return hit;
  }
  // The time an undisturbed run of the keys takes, in milliseconds.
  int Took(const std::string& user, const std::string& keys) {
    const auto start = std::chrono::steady_clock::now();
    RunDesk(user, keys);
    ++runs_;
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  }
  void ExpectSound(const std::string& relative) {
    const auto checked = Spawn({"sqlite3", Host(relative), "PRAGMA integrity_check"}, {});
    EXPECT_EQ(checked.second, "ok\n") << relative;
  }
  std::vector<std::string> Book() { return BookNames(tree_); }
  std::pair<std::string, std::vector<std::string>> Group(const std::string& group) {
    return GroupMembers(tree_, group, 3);
  }
  std::vector<std::string> Entries(const std::string& folder) { return FolderEntries(tree_, folder); }

  // The records of the queue (events) or of docs.dat, in key-0 order.
  std::vector<std::vector<uint8_t>> Records(bool events) {
    UseTree();
    std::vector<std::vector<uint8_t>> out;
    records::PositionBlock block{};
    if (!(events ? OpenClientEventFile(block, "F:\\") : OpenDocsFile(block, "F:\\"))) return out;
    const uint16_t length = events ? records::kEventRecordLength : records::kDocumentRecordLength;
    std::vector<uint8_t> record(length, 0);
    KeyBytes key;
    for (uint16_t op = records::kOpGetFirst;; op = records::kOpGetNext) {
      if (RecordCall(op, block, record.data(), length, key, 0) != 0) break;
      out.push_back(record);
    }
    CloseRecordFile(block, "close");
    return out;
  }

  uint32_t seed_ = 0;
  std::mt19937 random_;
  int runs_ = 0, kills_ = 0;
};

std::string People(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i)
    text += "  address public \"Person " + std::to_string(1000 + i).substr(1) + "\" Firm 555" + std::to_string(i) + "\n";
  text += "  group public Big";
  for (int i = 1; i <= count; ++i) text += " \"Person " + std::to_string(1000 + i).substr(1) + "\"";
  return text + "\n";
}

TEST_F(KilledDesk, EachRoadKilledAtRandomLosesAndDoublesNothing) {
  constexpr int kPeople = 150, kFaxes = 40;
  MakeTree("user Cleo\n  name \"Cleo Dahl\"\n  number 3\n  phonebook 1\n  folder Orders\n" + People(kPeople));
  UseTree();
  tui::TStringCollection folders(10, 10);
  ASSERT_TRUE(ListFolders("F:\\", "Cleo", folders, false));
  std::string orders, standard;
  for (int i = 0; i < folders.Count(); ++i) {
    if (folders.Text(i).starts_with("Orders")) orders = FolderIdOfLine(folders.Text(i));
    if (folders.Text(i).starts_with("Default")) standard = FolderIdOfLine(folders.Text(i));
  }
  ASSERT_FALSE(orders.empty());
  {
    records::PositionBlock block{};
    ASSERT_TRUE(OpenFolderFile(block, "F:\\", orders));
    for (int i = 0; i < kFaxes; ++i) {
      std::vector<uint8_t> entry(records::kFolderEntryLength, 0);
      records::PutDate(entry, records::kEntryDate, records::Date{7, 3, 2026});
      records::PutText(entry, records::kEntryTime, "10:" + std::to_string(100 + i).substr(1) + ":00");
      records::PutText(entry, records::kEntryRecipient, "Carla");
      records::PutText(entry, records::kEntryDocument, "FAXBB" + std::to_string(100 + i).substr(1) + "1.TIF");
      records::PutText(entry, records::kEntryOwner, "Cleo");
      KeyBytes key;
      ASSERT_EQ(RecordCall(records::kOpInsert, block, entry.data(), records::kFolderEntryLength, key), 0);
      ASSERT_TRUE(AddDocumentUse("F:\\", records::GetText(records::ConstBytes(entry), records::kEntryDocument), "Cleo"));
    }
    CloseRecordFile(block, "close");
  }
  const std::vector<std::string> people = Book();
  ASSERT_EQ(people.size(), static_cast<size_t>(kPeople));
  std::ofstream(Host("letter.txt")) << "Dear Carla,\r\nthe offer.\r\n";

  // A group save: the group keeps all its members, each once, whatever
  // moment the save is cut at; the next save goes through.
  {
    SCOPED_TRACE("group save");
    const std::string keys = "F2 Alt+G Alt+E Alt+S";
    const int took = Took("cleo", keys);
    for (int round = 0; round < kRounds; ++round) {
      KillDuring("cleo", keys, took);
      const auto [file, members] = Group("Big");
      EXPECT_EQ(members, people) << "round " << round;
      ExpectSound("Addrbks/" + file);
      ExpectSound("Addrbks/Groups.Dat");
    }
    const DeskRun saved = RunDesk("cleo", keys);
    ++runs_;
    EXPECT_NE(saved.Screen().find("The group is now saved"), std::string::npos) << saved.Screen();
    EXPECT_EQ(Group("Big").second, people);
  }

  // An address edit: the book keeps every entry once, the edited one under
  // its old name or its new one.
  {
    SCOPED_TRACE("address edit");
    const auto keys = [](int round) {
      return "F2 Down Down Alt+E Alt+N \"Edited " + std::to_string(round) + "\" Enter";
    };
    const int took = Took("cleo", keys(0));
    for (int round = 1; round <= kRounds; ++round) {
      KillDuring("cleo", keys(round), took);
      const std::vector<std::string> book = Book();
      EXPECT_EQ(book.size(), people.size()) << "round " << round;
      EXPECT_EQ(std::set<std::string>(book.begin(), book.end()).size(), book.size()) << "round " << round;
      ExpectSound("Addrbks/Phone.dat");
    }
    RunDesk("cleo", keys(99));
    ++runs_;
    const std::vector<std::string> book = Book();
    EXPECT_EQ(book.size(), people.size());
    EXPECT_NE(std::find(book.begin(), book.end(), "Edited 99"), book.end());
  }

  // A whole-folder move (Orders is the fourth line, Default the first):
  // every entry is in one folder after each kill, and the next cabinet
  // finishes the move.
  {
    SCOPED_TRACE("folder move");
    const std::vector<std::string> filed = Entries(orders);
    ASSERT_EQ(filed.size(), static_cast<size_t>(kFaxes));
    const std::string keys[2] = {"F3 Down Down Down Alt+R Home Alt+T Alt+M",
                                 "F3 Home Alt+R Down Down Down Alt+T Alt+M"};
    const int took = Took("cleo", keys[0]);
    ASSERT_EQ(Entries(standard), filed);
    int at = 1;
    for (int round = 0; round < kRounds; ++round) {
      KillDuring("cleo", keys[at == 0 ? 0 : 1], took);
      std::map<std::string, int> seen;
      for (const std::string& folder : {orders, standard})
        for (const std::string& line : Entries(folder)) ++seen[line];
      for (const std::string& line : filed) EXPECT_GE(seen[line], 1) << "round " << round << ": " << line;
      RunDesk("cleo", "F3");
      ++runs_;
      const std::vector<std::string> from = Entries(orders), to = Entries(standard);
      at = from.empty() ? 1 : 0;
      EXPECT_EQ(at == 0 ? from : to, filed) << "round " << round;
      EXPECT_TRUE((at == 0 ? to : from).empty()) << "round " << round;
      EXPECT_FALSE(std::filesystem::exists(Host("Cabinets/Cleo.MOV")));
      ExpectSound("Folders/" + orders + ".DAT");
      ExpectSound("Folders/" + standard + ".DAT");
    }
  }

  // A send: each fax the client queued is there once, its document counted
  // at least as often as events name it and present.
  {
    SCOPED_TRACE("send");
    const std::string keys = "F5 \"5551002\" Alt+F \"F:\\\\letter.txt\" Alt+S";
    const int took = Took("cleo", keys);
    for (int round = 0; round < kRounds; ++round) KillDuring("cleo", keys, took);
    RunDesk("cleo", keys);
    ++runs_;
    std::map<std::string, int> events_of;
    std::set<std::string> entries;
    const auto events = Records(true);
    for (const auto& r : events) {
      const records::ConstBytes bytes(r.data(), r.size());
      EXPECT_TRUE(entries.insert(records::GetText(bytes, records::kEventEntryId)).second) << "an event twice";
      ++events_of[records::GetText(bytes, records::kEventDocument)];
    }
    EXPECT_GE(events.size(), 2u);
    std::map<std::string, int> counts;
    for (const auto& r : Records(false)) {
      const records::ConstBytes bytes(r.data(), r.size());
      counts[records::GetText(bytes, records::kDocName)] = static_cast<int>(records::GetInt(bytes, records::kDocUseCount));
    }
    for (const auto& [document, n] : events_of) {
      EXPECT_GE(counts[document], n) << document;
      EXPECT_TRUE(std::filesystem::exists(Host("Docs/" + document))) << document;
    }
    ExpectSound("INI/event.dat");
    ExpectSound("Docs/docs.dat");
  }
  std::cout << "runs " << runs_ << ", kills that hit " << kills_ << ", seed " << seed_ << "\n";
  RecordProperty("runs", std::to_string(runs_));
  RecordProperty("kills", std::to_string(kills_));
}

}  // namespace
}  // namespace dosclient::test
