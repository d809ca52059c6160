// The cabinet window over the real client headless: its layout, who sees a
// shared folder, adding, changing and deleting folders, the reserved
// folders, the password check, the members dialog, and moves and copies of
// a whole folder (also when the client is killed in the middle of a move).

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <thread>

#include "dosclient/cabinet_moves.h"
#include "dosclient/client_events.h"
#include "dosclient/folder_files.h"
#include "dosclient/folders.h"
#include "dosclient/record_calls.h"
#include "dosclient/tests/dosdesk_fixture.h"
#include "platform/dos/drives.h"
#include "server/records/document_record.h"

namespace dosclient::test {
namespace {

const char* const kCabinetUsers =
    "user Bert\n  name \"Bert Lind\"\n  number 2\n  folder \"Orders\"\n  shared_folder \"Team\" Cleo\n"
    "user Cleo\n  name \"Cleo Dahl\"\n  number 3\n"
    "user Dora\n  name \"Dora Ek\"\n  number 4\n";

class CabinetWindow : public DosDesk {
 protected:
  void UseTree() {
    setenv("DOS_DRIVES", ("F=" + tree_).c_str(), 1);
    dos::ReloadDrives();
  }
  // The names of a user's folders as the client lists them (marked).
  std::vector<std::string> Folders(const std::string& user) {
    UseTree();
    tui::TStringCollection lines(10, 10);
    EXPECT_TRUE(ListFolders("F:\\", user, lines, true));
    std::vector<std::string> names;
    for (int i = 0; i < lines.Count(); ++i) {
      std::string name = lines.Text(i).substr(0, 37);
      name.erase(name.find_last_not_of(' ') + 1);
      names.push_back(name);
    }
    return names;
  }
  // The id of a user's folder of this (unmarked) name.
  std::string FolderIdOf(const std::string& user, const std::string& name) {
    UseTree();
    tui::TStringCollection lines(10, 10);
    EXPECT_TRUE(ListFolders("F:\\", user, lines, false));
    for (int i = 0; i < lines.Count(); ++i) {
      std::string shown = lines.Text(i).substr(0, 32);
      shown.erase(shown.find_last_not_of(' ') + 1);
      if (shown == name || shown == "-<s>-" + name) return FolderIdOfLine(lines.Text(i));
    }
    ADD_FAILURE() << "no folder " << name;
    return {};
  }
  // count filed faxes in the folder, one minute apart; fax i names the
  // document FAXBB<i % documents>.TIF, each use counted.
  void FileFaxes(const std::string& folder, int count, int documents) {
    UseTree();
    records::PositionBlock block{};
    ASSERT_TRUE(OpenFolderFile(block, "F:\\", folder));
    for (int i = 0; i < count; ++i) {
      std::vector<uint8_t> entry(records::kFolderEntryLength, 0);
      records::PutDate(entry, records::kEntryDate, records::Date{7, 3, 2026});
      const std::string time = std::to_string(100 + i / 60).substr(1) + ":" + std::to_string(100 + i % 60).substr(1) + ":00";
      records::PutText(entry, records::kEntryTime, time);
      records::PutText(entry, records::kEntryRecipient, "Carla");
      records::PutText(entry, records::kEntrySubject, "Offer " + std::to_string(i));
      records::PutText(entry, records::kEntryDocument, Document(i % documents));
      records::PutText(entry, records::kEntryOwner, "Bert");
      KeyBytes key;
      ASSERT_EQ(RecordCall(records::kOpInsert, block, entry.data(), records::kFolderEntryLength, key), 0);
      ASSERT_TRUE(AddDocumentUse("F:\\", Document(i % documents), "Bert"));
    }
    CloseRecordFile(block, "close");
  }
  static std::string Document(int i) {
    return "FAXBB" + std::to_string(1000 + i).substr(1) + ".TIF";
  }
  std::vector<std::string> Entries(const std::string& folder) {
    UseTree();
    tui::TStringCollection lines(10, 10);
    EXPECT_TRUE(ListFolderEntries("F:\\", folder, lines));
    std::vector<std::string> out;
    for (int i = 0; i < lines.Count(); ++i) out.push_back(lines.Text(i));
    return out;
  }
  int UseCount(const std::string& document) {
    UseTree();
    records::PositionBlock block{};
    EXPECT_TRUE(OpenDocsFile(block, "F:\\"));
    std::vector<uint8_t> record(records::kDocumentRecordLength, 0);
    KeyBytes key(document);
    const uint16_t s = RecordCall(records::kOpGetEqual, block, record.data(), records::kDocumentRecordLength, key);
    CloseRecordFile(block, "close");
    return s == 0 ? static_cast<int>(records::GetInt(records::ConstBytes(record), records::kDocUseCount)) : -1;
  }
  std::optional<SharedFolder> Shared(const std::string& id) {
    UseTree();
    return FindSharedFolder("F:\\", id);
  }
};

TEST_F(CabinetWindow, LayoutAndWhoSeesASharedFolder) {
  MakeTree(kCabinetUsers);
  ExpectFixture(RunDesk("bert", "F3"), "cabinet.dump");
  // F3 again brings the open cabinet forward; Esc closes it.
  EXPECT_EQ(WithoutClock(RunDesk("bert", "F3 F3").dump), WithoutClock(RunDesk("bert", "F3").dump));
  EXPECT_EQ(WithoutClock(RunDesk("bert", "F3 Esc").dump), WithoutClock(RunDesk("bert", "").dump));
  // The member sees the shared folder, the other user does not.
  EXPECT_NE(RunDesk("cleo", "F3").Row(9).find("-<s>-Team"), std::string::npos);
  EXPECT_EQ(RunDesk("dora", "F3").Screen().find("Team"), std::string::npos);
}

TEST_F(CabinetWindow, AddAFolder) {
  MakeTree(kCabinetUsers);
  const DeskRun added = RunDesk("bert", "F3 Alt+A \"Bills\" Enter");
  EXPECT_NE(added.Row(10).find("Bills"), std::string::npos) << added.Screen();
  EXPECT_EQ(Folders("Bert"),
            (std::vector<std::string>{"-<R>-Default", "-<R>-Error", "-<R>-Incoming", "-<s>-Team", "Bills", "Orders"}));
  struct Case {
    const char* keys;
    const char* message;
  };
  for (const Case& c : {Case{"F3 Alt+A Enter", "There is no name for folder"},
                        Case{"F3 Alt+A \"Orders\" Enter", "This folder already exist!"}}) {
    const DeskRun run = RunDesk("bert", c.keys);
    EXPECT_NE(run.Screen().find(c.message), std::string::npos) << c.keys << "\n" << run.Screen();
  }
  // Cancel adds nothing; nor do the refused names.
  RunDesk("bert", "F3 Alt+A \"Later\" Esc Alt+X");
  EXPECT_EQ(Folders("Bert").size(), 6u);
  // The name of a shared folder (listed with its mark) is another list's.
  RunDesk("bert", "F3 Alt+A \"Team\" Enter Alt+X");
  EXPECT_EQ(Folders("Bert"), (std::vector<std::string>{"-<R>-Default", "-<R>-Error", "-<R>-Incoming", "-<s>-Team",
                                                       "Bills", "Orders", "Team"}));
}

TEST_F(CabinetWindow, DeleteFoldersAndTheReservedOnes) {
  MakeTree(kCabinetUsers);
  // "Error" is reserved: the list keeps it.
  const DeskRun reserved = RunDesk("bert", "F3 Down Alt+D Enter");
  EXPECT_NE(reserved.Screen().find("This folder is reserved"), std::string::npos) << reserved.Screen();
  RunDesk("bert", "F3 Down Alt+D Enter Enter Alt+X");
  EXPECT_EQ(Folders("Bert").size(), 5u);
  // Cancel on the question deletes nothing.
  RunDesk("bert", "F3 Down Down Down Down Alt+D Esc Alt+X");
  EXPECT_EQ(Folders("Bert").size(), 5u);
  // A folder with a password asks for it: a wrong one is told and keeps it,
  // the right one deletes it. The typed password is not shown.
  UseTree();
  tui::TStringCollection lines(10, 10);
  ASSERT_TRUE(ListFolders("F:\\", "Bert", lines, false));
  PrivateFolder orders;
  for (int i = 0; i < lines.Count(); ++i)
    if (lines.Text(i).starts_with("Orders")) orders.id = FolderIdOfLine(lines.Text(i));
  ASSERT_FALSE(orders.id.empty());
  orders.name = "Orders";
  orders.password = "tulip";
  ASSERT_TRUE(ChangePrivateFolder("F:\\", "Bert", orders));
  const std::string to_orders = "F3 Down Down Down Down Alt+D Enter ";
  const DeskRun asked = RunDesk("bert", to_orders + "\"tul\"");
  EXPECT_NE(asked.Screen().find("Confirm rights"), std::string::npos) << asked.Screen();
  EXPECT_EQ(asked.Screen().find("tul"), std::string::npos);
  const DeskRun wrong = RunDesk("bert", to_orders + "\"tulips\" Enter");
  EXPECT_NE(wrong.Screen().find("Please enter right password"), std::string::npos) << wrong.Screen();
  RunDesk("bert", to_orders + "\"tulips\" Enter Enter Alt+X");
  EXPECT_EQ(Folders("Bert").size(), 5u);
  const DeskRun right = RunDesk("bert", to_orders + "\"tulip\" Enter");
  EXPECT_EQ(right.Screen().find("Orders"), std::string::npos) << right.Screen();
  EXPECT_EQ(Folders("Bert"), (std::vector<std::string>{"-<R>-Default", "-<R>-Error", "-<R>-Incoming", "-<s>-Team"}));
}

TEST_F(CabinetWindow, ChangeStoresTheTypedNameAndPasswordAndShares) {
  MakeTree(kCabinetUsers);
  const std::string orders = "F3 Down Down Down Down Alt+H ";
  const DeskRun dialog = RunDesk("bert", orders + "Alt+P \"rose\"");
  EXPECT_NE(dialog.Screen().find("Change Folders"), std::string::npos) << dialog.Screen();
  EXPECT_EQ(dialog.Screen().find("rose"), std::string::npos) << "the password is masked";
  RunDesk("bert", orders + "Alt+H \"Invoices\" Alt+P \"rose\" Enter Alt+X");
  EXPECT_EQ(Folders("Bert"),
            (std::vector<std::string>{"-<R>-Default", "-<R>-Error", "-<R>-Incoming", "-<s>-Team", "Invoices"}));
  UseTree();
  tui::TStringCollection lines(10, 10);
  ASSERT_TRUE(ListFolders("F:\\", "Bert", lines, false));
  bool found = false;
  for (int i = 0; i < lines.Count(); ++i)
    if (lines.Text(i).starts_with("Invoices")) found = PasswordOfLine(lines.Text(i)) == "rose";
  EXPECT_TRUE(found) << "the typed password is stored";
  // "Default" can not be shared; "Incoming" can.
  const DeskRun refused = RunDesk("bert", "F3 Alt+H Alt+F Down Enter");
  EXPECT_NE(refused.Screen().find("This folder can not be shared"), std::string::npos) << refused.Screen();
  RunDesk("bert", "F3 Down Down Alt+H Alt+F Down Enter Alt+X");
  const std::vector<std::string> after = Folders("Bert");
  EXPECT_NE(std::find(after.begin(), after.end(), "-<s>-Incoming"), after.end());
  EXPECT_NE(std::find(after.begin(), after.end(), "-<R>-Default"), after.end());
  // A name and password typed when sharing are stored in the shared record.
  const std::string invoices = FolderIdOf("Bert", "Invoices");
  RunDesk("bert", "F3 End Alt+H \"rose\" Enter Alt+H \"Deals\" Alt+P \"lily\" Alt+F Down Enter Alt+X");
  const std::optional<SharedFolder> deals = Shared(invoices);
  ASSERT_TRUE(deals.has_value());
  EXPECT_EQ(deals->name, "Deals");
  EXPECT_EQ(deals->password, "lily");
  EXPECT_EQ(deals->owner, "Bert");
  const std::vector<std::string> shared = Folders("Bert");
  EXPECT_NE(std::find(shared.begin(), shared.end(), "-<s>-Deals"), shared.end());
}

TEST_F(CabinetWindow, FromToFieldsAndTheirMessages) {
  MakeTree(kCabinetUsers);
  // From puts the focused folder's plain line into its field.
  const DeskRun from = RunDesk("bert", "F3 Down Down Down Down Alt+R");
  EXPECT_NE(from.Screen().find("From  \u2584  Orders"), std::string::npos) << from.Screen();
  struct Case {
    const char* keys;
    const char* message;
  };
  for (const Case& c : {Case{"F3 Alt+R Alt+M", "Select folder name into"},
                        Case{"F3 Alt+R Alt+T Alt+M", "You are using the same folders"},
                        Case{"F3 Alt+R Alt+T Alt+Y", "You are using the same folders"}}) {
    const DeskRun run = RunDesk("bert", c.keys);
    EXPECT_NE(run.Screen().find(c.message), std::string::npos) << c.keys << "\n" << run.Screen();
  }
  // After that message a move empties both fields, a copy leaves them.
  EXPECT_EQ(RunDesk("bert", "F3 Alt+R Alt+T Alt+M Enter").Screen().find("From  \u2584  Default"), std::string::npos);
  EXPECT_NE(RunDesk("bert", "F3 Alt+R Alt+T Alt+Y Enter").Screen().find("From  \u2584  Default"), std::string::npos);
}

TEST_F(CabinetWindow, MembersDialogStoresMembersNameAndPassword) {
  MakeTree(kCabinetUsers);
  // Team is the fourth line; Change opens the members dialog with the
  // owner and the member listed.
  const std::string team = "F3 Down Down Down Alt+H ";
  ExpectFixture(RunDesk("bert", team), "members_dialog.dump");
  // Dora (third user) joins; Cleo (second member, after Bert) leaves; the
  // new name and password are stored, the password shown masked.
  const DeskRun typed = RunDesk("bert", team + "Alt+P \"kiwi\"");
  EXPECT_EQ(typed.Screen().find("kiwi"), std::string::npos) << typed.Screen();
  RunDesk("bert", team + "Alt+U Down Down Enter Alt+M Down Enter Alt+H \"Crew\" Alt+P \"kiwi\" Enter Alt+X");
  const std::optional<SharedFolder> crew = Shared(FolderIdOf("Bert", "Crew"));
  ASSERT_TRUE(crew.has_value());
  EXPECT_EQ(crew->name, "Crew");
  EXPECT_EQ(crew->password, "kiwi");
  EXPECT_EQ(crew->owner, "Bert");
  EXPECT_EQ(crew->members[0], "Bert");
  EXPECT_EQ(crew->members[1], "Dora");
  EXPECT_EQ(crew->members[2], "");
  // The new member sees it, the old one no longer does; opening it asks
  // for its password.
  EXPECT_NE(RunDesk("dora", "F3").Screen().find("-<s>-Crew"), std::string::npos);
  EXPECT_EQ(RunDesk("cleo", "F3").Screen().find("Crew"), std::string::npos);
  EXPECT_NE(RunDesk("dora", "F3 Down Down Down Alt+H").Screen().find("Confirm rights"), std::string::npos);
  // Cancel stores nothing.
  RunDesk("bert", "F3 Down Down Down Alt+H \"kiwi\" Enter Alt+H \"Gang\" Esc Alt+X");
  EXPECT_EQ(Shared(crew->id)->name, "Crew");
}

TEST_F(CabinetWindow, MembersListTakesTwentyAndRefusesTheTwentyFirst) {
  std::string tree = "user Bert\n  number 2\n  shared_folder \"Team\"\n";
  for (int i = 0; i < 22; ++i) tree += "user U" + std::to_string(10 + i) + "\n  number " + std::to_string(10 + i) + "\n";
  MakeTree(tree);
  // Bert (the owner) is listed first; the users list is Bert, U10 ... U31.
  std::string keys = "F3 Down Down Down Alt+H Alt+U";
  for (int i = 0; i < 18; ++i) keys += " Down Enter";
  keys += " Down Enter";  // the twentieth
  const DeskRun twenty = RunDesk("bert", keys);
  EXPECT_EQ(twenty.Screen().find("Members can be max 20"), std::string::npos) << twenty.Screen();
  const DeskRun refused = RunDesk("bert", keys + " Down Enter");
  EXPECT_NE(refused.Screen().find("Members can be max 20"), std::string::npos) << refused.Screen();
  RunDesk("bert", keys + " Down Enter Enter Alt+O Alt+X");
  const std::optional<SharedFolder> team = Shared(FolderIdOf("Bert", "Team"));
  ASSERT_TRUE(team.has_value());
  EXPECT_EQ(team->members[0], "Bert");
  EXPECT_EQ(team->members[1], "U10");
  EXPECT_EQ(team->members[19], "U28");
}

TEST_F(CabinetWindow, MoveAndCopyCarryEntriesAndUses) {
  MakeTree(kCabinetUsers);
  const std::string orders = FolderIdOf("Bert", "Orders");
  const std::string fallback = FolderIdOf("Bert", "Default");
  FileFaxes(orders, 6, 3);
  const std::vector<std::string> filed = Entries(orders);
  // Copy Orders into Default: both hold every entry, each use counted.
  const std::string pick = "F3 Down Down Down Down Alt+R Home Alt+T ";
  RunDesk("bert", pick + "Alt+Y Alt+X");
  EXPECT_EQ(Entries(fallback), filed);
  EXPECT_EQ(Entries(orders), filed);
  for (int d = 0; d < 3; ++d) EXPECT_EQ(UseCount(Document(d)), 4) << d;
  // A move onto the copies leaves one entry each and one use each.
  RunDesk("bert", pick + "Alt+M Alt+X");
  EXPECT_EQ(Entries(fallback), filed);
  EXPECT_TRUE(Entries(orders).empty());
  for (int d = 0; d < 3; ++d) EXPECT_EQ(UseCount(Document(d)), 2) << d;
  EXPECT_FALSE(std::filesystem::exists(Host("Cabinets/Bert.MOV")));
}

// Kills the client at random moments of a move of many entries; the next
// cabinet finishes the move: every entry ends in one folder, once, and no
// document counts fewer uses than entries naming it (a kill may leave one
// use over, never one under, so no page file goes while an entry holds it).
// A whole-folder move shows the wait window while it runs, and takes it
// away when it is done.
TEST_F(CabinetWindow, AWholeFolderMoveShowsTheWaitWindow) {
  MakeTree(kCabinetUsers);
  FileFaxes(FolderIdOf("Bert", "Orders"), 150, 10);
  const std::string dump = dir_ + "/moving.dump";
  const pid_t pid = StartDesk("bert", "F3 Down Down Down Down Alt+R Home Alt+T Alt+M", dump);
  ASSERT_GT(pid, 0);
  // The dump follows the screen: watched until the program ends.
  bool waited = false;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    waited = waited || ReadText(dump).find("Please Wait...") != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(waited);
  EXPECT_EQ(ReadText(dump).find("Please Wait..."), std::string::npos);
  EXPECT_EQ(Entries(FolderIdOf("Bert", "Default")).size(), 150u);
}

TEST_F(CabinetWindow, AMoveKilledAtAnyMomentLosesAndDoublesNothing) {
  MakeTree(kCabinetUsers);
  std::string folders[2] = {FolderIdOf("Bert", "Orders"), FolderIdOf("Bert", "Default")};
  constexpr int kFaxes = 80, kDocuments = 8;
  FileFaxes(folders[0], kFaxes, kDocuments);
  const std::vector<std::string> filed = Entries(folders[0]);
  ASSERT_EQ(filed.size(), static_cast<size_t>(kFaxes));
  // Orders is the fifth line, Default the first.
  const std::string keys[2] = {"F3 Down Down Down Down Alt+R Home Alt+T Alt+M",
                               "F3 Home Alt+R Down Down Down Down Alt+T Alt+M"};
  // One undisturbed move back and forth gives the time a move takes.
  const auto start = std::chrono::steady_clock::now();
  RunDesk("bert", keys[0]);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  ASSERT_EQ(Entries(folders[1]), filed);
  RunDesk("bert", keys[1]);
  ASSERT_EQ(Entries(folders[0]), filed);
  std::mt19937 random(20261226);
  std::uniform_int_distribution<int> moment(0, static_cast<int>(took.count()));
  int at = 0;  // the folder that holds the entries; the next round moves them out
  int kills = 0;
  for (int round = 0; round < 6; ++round) {
    const std::string dump = dir_ + "/kill.dump";
    std::vector<std::string> argv{Bin("dosdesk")};
    std::vector<char*> args{argv[0].data(), nullptr};
    std::vector<std::string> env;
    for (char** var = environ; *var != nullptr; ++var) env.emplace_back(*var);
    env.push_back("DOS_DRIVES=F=" + tree_);
    env.push_back("DOS_SCREEN=headless");
    env.push_back("DOS_SCREEN_DUMP=" + dump);
    env.push_back("DOS_SCREEN_KEYS=" + keys[at]);
    env.push_back("USERID=bert");
    env.push_back("VELMIRA=F:\\");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), envp.data()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) ++kills;
    // Between the kill and the next cabinet nothing is lost.
    std::map<std::string, int> seen;
    for (int f = 0; f < 2; ++f)
      for (const std::string& line : Entries(folders[f])) ++seen[line];
    for (const std::string& line : filed) EXPECT_GE(seen[line], 1) << "round " << round << ": " << line;
    // The next cabinet finishes a move that was begun.
    RunDesk("bert", "F3");
    const std::vector<std::string> first = Entries(folders[0]);
    const std::vector<std::string> second = Entries(folders[1]);
    if (first.empty()) at = 1;
    else if (second.empty()) at = 0;
    ASSERT_EQ(Entries(folders[at]), filed) << "round " << round;
    ASSERT_TRUE(Entries(folders[1 - at]).empty()) << "round " << round;
    EXPECT_FALSE(std::filesystem::exists(Host("Cabinets/Bert.MOV")));
    int over = 0;
    for (int d = 0; d < kDocuments; ++d) {
      const int uses = UseCount(Document(d));
      EXPECT_GE(uses, kFaxes / kDocuments) << Document(d);
      over += uses - kFaxes / kDocuments;
    }
    EXPECT_LE(over, kills) << "round " << round;
  }
}

}  // namespace
}  // namespace dosclient::test
