// Cabinets and folder files: the standard folders, the folder lines, shared
// folders and their members, deleting folders with their entries, and the
// copies and moves of entries with the document use counts after each.

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>

#include "dosclient/cabinet_counter.h"
#include "dosclient/client_events.h"
#include "dosclient/folder_files.h"
#include "dosclient/folders.h"
#include "dosclient/record_calls.h"
#include "dosclient/tests/client_fixture.h"
#include "platform/fields/record_layout.h"
#include "server/records/document_record.h"

namespace dosclient {
namespace {

using test::Boxes;

class Folders : public test::ClientTree {
 protected:
  void SetUp() override {
    ClientTree::SetUp();
    std::filesystem::create_directory(Host("Folders"));
    std::filesystem::create_directory(Host("Docs"));
  }
  std::vector<std::string> Lines(const std::string& user, bool marks) {
    tui::TStringCollection lines;
    EXPECT_TRUE(ListFolders(root_, user, lines, marks));
    std::vector<std::string> out;
    for (int i = 0; i < lines.Count(); ++i) out.push_back(lines.Text(i));
    return out;
  }
  std::vector<std::string> Entries(const std::string& folder) {
    tui::TStringCollection lines;
    EXPECT_TRUE(ListFolderEntries(root_, folder, lines));
    std::vector<std::string> out;
    for (int i = 0; i < lines.Count(); ++i) out.push_back(lines.Text(i));
    return out;
  }
  // A filed fax as the server leaves it: the entry and one use of its document.
  void File(const std::string& folder, int year, const std::string& time, const std::string& document,
            const std::string& recipient = "Carla") {
    records::PositionBlock block{};
    ASSERT_TRUE(OpenFolderFile(block, root_, folder));
    std::vector<uint8_t> entry(records::kFolderEntryLength, 0);
    records::PutDate(entry, records::kEntryDate, records::Date{7, 3, year});
    records::PutText(entry, records::kEntryTime, time);
    records::PutText(entry, records::kEntryRecipient, recipient);
    records::PutText(entry, records::kEntrySubject, "Offer");
    records::PutText(entry, records::kEntryDocument, document);
    records::PutText(entry, records::kEntryOwner, "Anna");
    KeyBytes key;
    ASSERT_EQ(RecordCall(records::kOpInsert, block, entry.data(), records::kFolderEntryLength, key), 0);
    CloseRecordFile(block, "close");
    ASSERT_TRUE(AddDocumentUse(root_, document, "Anna"));
  }
  int UseCount(const std::string& name) {
    records::PositionBlock block{};
    EXPECT_TRUE(OpenDocsFile(block, root_));
    std::vector<uint8_t> record(records::kDocumentRecordLength, 0);
    KeyBytes key(name);
    const uint16_t s = RecordCall(records::kOpGetEqual, block, record.data(), records::kDocumentRecordLength, key);
    CloseRecordFile(block, "close");
    return s == 0 ? static_cast<int>(records::GetInt(records::ConstBytes(record), records::kDocUseCount)) : -1;
  }
};

TEST_F(Folders, ANewUsersStandardFoldersAndTheirLines) {
  CreateDefaultFolders(root_, "Anna", 1);
  for (const char* id : {"00100000", "00101000", "00102000"})
    EXPECT_TRUE(std::filesystem::exists(Host(std::string("Folders/") + id + ".DAT"))) << id;
  EXPECT_TRUE(Entries("00100000").empty());
  const std::vector<std::string> plain = Lines("Anna", false);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].substr(0, 7), "Default");
  EXPECT_EQ(plain[0].substr(39, 8), "00101000");
  EXPECT_EQ(plain[0].size(), 55u);
  const std::vector<std::string> marked = Lines("Anna", true);
  ASSERT_EQ(marked.size(), 3u);
  EXPECT_EQ(marked[0], FolderListLine(PrivateFolder{"00101000", "Default", "", kNewFolderAttributes}, true));
  for (const std::string& line : marked) {
    EXPECT_EQ(line.substr(0, 5), "-<R>-");
    EXPECT_EQ(line.substr(44, 3), "001");
  }
  EXPECT_EQ(FolderIdOfLine(marked[1]), "00100000");  // "Error" sorts after "Default"
}

TEST(FolderLines, IdAndPasswordComeBackFromEveryKindOfLine) {
  const PrivateFolder plain{"0010A000", "A very long folder name of 30c", "abc", kNewFolderAttributes};
  SharedFolder shared;
  shared.id = "00203000";
  shared.name = "Shared projects of the team";
  shared.password = "secret";
  struct Case {
    std::string line;
    size_t id_column;
    std::string id, password;
  } cases[] = {
      {FolderListLine(plain, false), 40, "0010A000", "abc"},
      {FolderListLine(plain, true), 45, "0010A000", "abc"},
      {FolderListLine(shared), 45, "00203000", "secret"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.line.substr(c.id_column - 1, 8), c.id);
    EXPECT_EQ(c.line.size(), c.id_column + 14 + c.password.size() + 1);
    EXPECT_EQ(FolderIdOfLine(c.line), c.id);
    EXPECT_EQ(PasswordOfLine(c.line), c.password);
  }
  EXPECT_EQ(cases[2].line.substr(0, 25), "-<s>-Shared projects of t");
  EXPECT_EQ(cases[1].line.substr(0, 30), "-<R>-A very long folder name o");
}

TEST_F(Folders, ASharedFolderIsSeenByItsOwnerAndMembersOnly) {
  CreateDefaultFolders(root_, "Anna", 1);
  const std::string id = AddFolder(root_, "Anna", 1, "Projects");
  ASSERT_EQ(id, "00103000");
  MakeFolderFile(root_, id);
  ASSERT_TRUE(ShareFolder(root_, "Anna", id));
  std::optional<SharedFolder> shared = FindSharedFolder(root_, id);
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->owner, "Anna");
  EXPECT_EQ(shared->name, "Projects");
  EXPECT_EQ(shared->attributes, kNewFolderAttributes);
  shared->members[19] = "Bert";  // the twentieth member
  ASSERT_TRUE(ChangeSharedFolder(root_, *shared));
  const std::vector<std::string> anna = Lines("Anna", false);
  ASSERT_EQ(anna.size(), 2u);
  EXPECT_EQ(anna[0].substr(0, 13), "-<s>-Projects");
  EXPECT_EQ(FolderIdOfLine(anna[0]), id);
  EXPECT_EQ(anna[1].substr(0, 7), "Default");  // the private record went
  CreateDefaultFolders(root_, "Bert", 2);
  CreateDefaultFolders(root_, "Carl", 3);
  const std::vector<std::string> bert = Lines("Bert", false);
  ASSERT_EQ(bert.size(), 2u);
  EXPECT_EQ(bert[0].substr(0, 13), "-<s>-Projects");
  EXPECT_EQ(Lines("Carl", false).size(), 1u);

  // Only the owner deletes it.
  EXPECT_FALSE(DeleteSharedFolder(root_, "Bert", id));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find("Anna is the owner of this folder"), std::string::npos);
  EXPECT_TRUE(FindSharedFolder(root_, id));
  EXPECT_TRUE(DeleteSharedFolder(root_, "Anna", id));
  EXPECT_FALSE(std::filesystem::exists(Host("Folders/00103000.DAT")));
  EXPECT_EQ(Lines("Bert", false).size(), 1u);
}

TEST_F(Folders, ReservedFoldersAndDuplicateNamesAreRefused) {
  CreateDefaultFolders(root_, "Anna", 1);
  EXPECT_FALSE(DeletePrivateFolder(root_, "Anna", "00101000"));
  ASSERT_EQ(Boxes(), std::vector<std::string>{"This folder is reserved"});
  EXPECT_EQ(Lines("Anna", true).size(), 3u);
  Boxes().clear();
  AddFolder(root_, "Anna", 1, "Default");
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "Insert Folder:5");
}

TEST_F(Folders, ChangingAPrivateFolderKeepsLettersThroughTheCodePage) {
  CreateDefaultFolders(root_, "Anna", 1);
  const std::string id = AddFolder(root_, "Anna", 1, "Old");
  const std::string name = "Reikningar \xA0\x8C";  // code page 861 letters
  ASSERT_TRUE(ChangePrivateFolder(root_, "Anna", PrivateFolder{id, name, "pw", 0}));
  records::PositionBlock block{};
  KeyBytes path(PrivateFolderPath(root_, "Anna"));
  std::vector<uint8_t> record(kFolderRecordLength, 0);
  ASSERT_EQ(RecordCall(records::kOpOpen, block, record.data(), 0, path), 0);
  KeyBytes key(id);
  ASSERT_EQ(RecordCall(records::kOpGetEqual, block, record.data(), kFolderRecordLength, key), 0);
  CloseRecordFile(block, "close");
  EXPECT_EQ(records::GetText(records::ConstBytes(record), kFolderName), "Reikningar \xE1\xF0");  // ISO 8859-1
  EXPECT_EQ(records::GetText(records::ConstBytes(record), kFolderPassword), "pw");
  const std::vector<std::string> lines = Lines("Anna", false);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].substr(0, name.size()), name);
  EXPECT_EQ(PasswordOfLine(lines[1]), "pw");
}

TEST_F(Folders, DeletingAFolderReleasesItsEntriesAndFreesItsSlot) {
  CreateDefaultFolders(root_, "Anna", 1);
  const std::string id = AddFolder(root_, "Anna", 1, "Old faxes");
  MakeFolderFile(root_, id);
  WriteHost("Docs/FAXAB001.TIF", "p1");
  File(id, 2001, "10:00:00", "FAXAB001.TIF");
  File("00101000", 2001, "10:00:00", "FAXBB001.TIF");
  File(id, 2001, "11:00:00", "FAXBB001.TIF");
  ASSERT_TRUE(DeletePrivateFolder(root_, "Anna", id));
  EXPECT_EQ(UseCount("FAXAB001.TIF"), -1);
  EXPECT_FALSE(std::filesystem::exists(Host("Docs/FAXAB001.TIF")));
  EXPECT_EQ(UseCount("FAXBB001.TIF"), 1);
  EXPECT_FALSE(std::filesystem::exists(Host("Folders/" + id + ".DAT")));
  // Another client deleted it already: nothing cleared, no slot freed.
  const std::string next = AddFolder(root_, "Anna", 1, "New faxes");
  EXPECT_EQ(next, id);  // the freed slot is taken again
  Boxes().clear();
  EXPECT_FALSE(DeletePrivateFolder(root_, "Anna", "00104000"));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Find Folder:4"});
  EXPECT_EQ(AddFolder(root_, "Anna", 1, "Third"), "00104000");
}

TEST_F(Folders, EntryLinesAndSingleEntriesFoundByTheirStoredYear) {
  MakeFolderFile(root_, "00101000");
  MakeFolderFile(root_, "00103000");
  File("00101000", 2001, "10:00:00", "FAXAB001.TIF", "Carla \xE1");  // ISO a-acute
  const std::vector<std::string> lines = Entries("00101000");
  ASSERT_EQ(lines.size(), 1u);
  const std::string& line = lines[0];
  EXPECT_EQ(line.substr(0, 8), "07/03/01");
  EXPECT_EQ(line.substr(9, 8), "10:00:00");
  EXPECT_EQ(line.substr(18, 7), "Carla \xA0");  // shown in code page 861
  EXPECT_EQ(line.substr(47, 5), "Offer");
  EXPECT_EQ(line.substr(79, 12), "FAXAB001.TIF");
  EXPECT_EQ(line.size(), 85u + 12u);

  ASSERT_TRUE(CopyFolderEntry(root_, "00101000", "00103000", line));
  EXPECT_EQ(UseCount("FAXAB001.TIF"), 2);
  EXPECT_EQ(Entries("00103000"), lines);
  ASSERT_TRUE(DeleteFolderEntry(root_, "00103000", line));
  EXPECT_EQ(UseCount("FAXAB001.TIF"), 1);
  ASSERT_TRUE(MoveFolderEntry(root_, "00101000", "00103000", line));
  EXPECT_EQ(UseCount("FAXAB001.TIF"), 1);
  EXPECT_TRUE(Entries("00101000").empty());
  EXPECT_EQ(Entries("00103000"), lines);
  EXPECT_TRUE(Boxes().empty());
  // Gone meanwhile: its find status, nothing changed.
  EXPECT_FALSE(DeleteFolderEntry(root_, "00101000", line));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Folder getfirst:4"});
}

TEST_F(Folders, EntriesOfEitherCenturyAreFoundFromTheirLines) {
  File("00101000", 1979, "10:00:00", "FAXAB001.TIF");  // shows 79, read as 2079 first
  File("00101000", 2079, "11:00:00", "FAXBB001.TIF");
  const std::vector<std::string> lines = Entries("00101000");
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_TRUE(MoveFolderEntry(root_, "00101000", "00103000", lines[0]));
  ASSERT_TRUE(DeleteFolderEntry(root_, "00101000", lines[1]));
  EXPECT_TRUE(Entries("00101000").empty());
  EXPECT_EQ(Entries("00103000"), std::vector<std::string>{lines[0]});
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Folders, AMoveOntoAnEntryOfTheSameMomentLosesNothing) {
  File("00101000", 2026, "10:00:00", "FAXAB001.TIF");
  File("00103000", 2026, "10:00:00", "FAXBB001.TIF");
  const std::string line = Entries("00101000").at(0);
  // Refused: the entry stays, and the answer says it was not moved.
  EXPECT_FALSE(MoveFolderEntry(root_, "00101000", "00103000", line));
  EXPECT_EQ(Entries("00101000"), std::vector<std::string>{line});
  EXPECT_EQ(UseCount("FAXAB001.TIF"), 1);
  EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(Folders, WholeFolderCopyAndMoveSkipTheClashingEntry) {
  File("00101000", 2026, "09:00:00", "FAXAA001.TIF");
  File("00101000", 2026, "10:00:00", "FAXAB001.TIF");
  File("00101000", 2026, "11:00:00", "FAXAC001.TIF");
  File("00103000", 2026, "10:00:00", "FAXBB001.TIF");
  ASSERT_TRUE(CopyFolderContents(root_, "00101000", "00103000"));
  EXPECT_EQ(Entries("00103000").size(), 3u);
  EXPECT_EQ(UseCount("FAXAA001.TIF"), 2);
  EXPECT_EQ(UseCount("FAXAB001.TIF"), 1);  // its insert failed
  EXPECT_EQ(UseCount("FAXBB001.TIF"), 1);

  File("00105000", 2026, "10:00:00", "FAXCC001.TIF");
  ASSERT_TRUE(MoveFolderContents(root_, "00101000", "00105000"));
  const std::vector<std::string> left = Entries("00101000");
  ASSERT_EQ(left.size(), 1u);  // the clashing entry stays in the source
  EXPECT_EQ(left[0].substr(79, 12), "FAXAB001.TIF");
  EXPECT_EQ(Entries("00105000").size(), 3u);
  EXPECT_EQ(UseCount("FAXAA001.TIF"), 2);
  EXPECT_EQ(UseCount("FAXAC001.TIF"), 2);
  EXPECT_EQ(UseCount("FAXAB001.TIF"), 1);
}

TEST_F(Folders, AMoveKilledWhileItCountsLosesNothing) {
  File("00101000", 2026, "10:00:00", "FAXAB001.TIF");
  WriteHost("Docs/FAXAB001.TIF", "page");
  const std::string line = Entries("00101000").at(0);
  // Another program holds the document's record: the move waits there.
  records::PositionBlock docs{};
  ASSERT_TRUE(OpenDocsFile(docs, root_));
  std::vector<uint8_t> record(records::kDocumentRecordLength, 0);
  KeyBytes key("FAXAB001.TIF");
  ASSERT_EQ(RecordCall(records::kOpGetEqual + records::kWaitLock, docs, record.data(), records::kDocumentRecordLength, key), 0);
  const pid_t mover = test::Fork([&] { return MoveFolderEntry(root_, "00101000", "00103000", line) ? 0 : 1; });
  usleep(300 * 1000);
  kill(mover, SIGKILL);
  EXPECT_EQ(test::ExitCode(mover), 128 + SIGKILL);
  CloseRecordFile(docs, "close");
  EXPECT_EQ(Entries("00101000"), std::vector<std::string>{line});
  EXPECT_TRUE(Entries("00103000").empty());
  EXPECT_EQ(UseCount("FAXAB001.TIF"), 1);
  // Done again, it goes through once.
  ASSERT_TRUE(MoveFolderEntry(root_, "00101000", "00103000", line));
  EXPECT_EQ(Entries("00103000"), std::vector<std::string>{line});
  EXPECT_TRUE(Entries("00101000").empty());
  EXPECT_EQ(UseCount("FAXAB001.TIF"), 1);
  ASSERT_TRUE(DeleteFolderEntry(root_, "00103000", line));
  EXPECT_FALSE(std::filesystem::exists(Host("Docs/FAXAB001.TIF")));
}

TEST_F(Folders, FolderIdsFromRecordsStayInsideTheFolders) {
  WriteHost("INI/x.DAT", "keep");
  EXPECT_EQ(FolderFilePath(root_, "..\\INI\\x"), "");
  records::PositionBlock block{};
  EXPECT_FALSE(OpenFolderFile(block, root_, "..\\INI\\x"));
  ClearFolderFile(root_, "Anna", "..\\INI\\x");
  EXPECT_EQ(ReadHost("INI/x.DAT"), "keep");
}

}  // namespace
}  // namespace dosclient
