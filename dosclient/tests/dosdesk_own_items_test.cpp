// Everyday actions over the real client headless that must act on the
// user's own item and store all of it: every list command takes the item
// of its own list, a group is saved whole and only into the group edited,
// a refused folder name leaves nothing behind, a move never makes the file
// of a folder that is gone, and start-up refuses a user id that is no
// file-name part.

#include <filesystem>

#include "dosclient/address_book.h"
#include "dosclient/address_groups.h"
#include "dosclient/cabinet_moves.h"
#include "dosclient/client_events.h"
#include "dosclient/record_calls.h"
#include "dosclient/folder_files.h"
#include "dosclient/folders.h"
#include "dosclient/record_status.h"
#include "dosclient/user_settings.h"
#include "server/records/document_record.h"
#include "server/records/event_record.h"
#include "dosclient/tests/dosdesk_fixture.h"
#include "dosclient/tests/tree_lists.h"
#include "platform/dos/drives.h"
#include "server/records/folder_entry.h"

namespace dosclient::test {
namespace {

std::string Trim(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string People(int count, const std::string& group = "") {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "  address public \"Person " + std::to_string(i) + "\" Firm 555" + std::to_string(i) + "\n";
  if (!group.empty()) {
    text += "  group public " + group;
    for (int i = 1; i <= count; ++i) text += " \"Person " + std::to_string(i) + "\"";
    text += "\n";
  }
  return text;
}

class OwnItems : public DosDesk {
 protected:
  void UseTree() {
    setenv("DOS_DRIVES", ("F=" + tree_).c_str(), 1);
    dos::ReloadDrives();
  }
  std::vector<std::string> Book() { return BookNames(tree_); }
  std::vector<std::string> Members(const std::string& group, int user_number) {
    return GroupMembers(tree_, group, user_number).second;
  }
  std::vector<std::string> FolderNames(const std::string& user) {
    UseTree();
    tui::TStringCollection lines(10, 10);
    EXPECT_TRUE(ListFolders("F:\\", user, lines, false));
    std::vector<std::string> names;
    for (int i = 0; i < lines.Count(); ++i) names.push_back(Trim(lines.Text(i).substr(0, 37)));
    return names;
  }
  std::string FolderIdOf(const std::string& user, const std::string& name) {
    UseTree();
    tui::TStringCollection lines(10, 10);
    EXPECT_TRUE(ListFolders("F:\\", user, lines, false));
    for (int i = 0; i < lines.Count(); ++i)
      if (Trim(lines.Text(i).substr(0, 32)) == name || Trim(lines.Text(i).substr(0, 32)) == "-<s>-" + name)
        return FolderIdOfLine(lines.Text(i));
    ADD_FAILURE() << "no folder " << name;
    return {};
  }
  size_t FolderFiles() const {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(tree_ + "/Folders"))
      count += entry.path().filename().string().size() == 12;  // <id>.DAT
    return count;
  }
};

const char* const kUsers =
    "user Bert\n  name \"Bert Lind\"\n  number 2\n  folder \"Orders\"\n  shared_folder \"Team\" Cleo Dora\n"
    "user Cleo\n  name \"Cleo Dahl\"\n  number 3\n  phonebook 1\n"
    "user Dora\n  name \"Dora Ek\"\n  number 4\n";

// Each command acts on the item focused in its own list, whatever another
// list of the same kind (another window, a cancelled dialog) focused since.
TEST_F(OwnItems, EveryListCommandTakesTheItemOfItsOwnList) {
  const struct {
    const char* what;
    const char* user;
    const char* keys;
    int row;            // a screen row that must show text (-1: none)
    const char* shown;
    std::vector<std::string> book;  // the public book afterwards, when not empty
  } cases[] = {
      // The queue window's list focuses its first row while the book waits:
      // the box names the entry at the book's own bar, Delete removes it.
      {"book Delete after another window", "cleo", "F2 Down Down Down F4 F2 Alt+D", 11, "Person 4", {}},
      {"book Delete removes the entry named", "cleo", "F2 Down Down Down F4 F2 Alt+D Enter", -1, "",
       {"Person 1", "Person 2", "Person 3"}},
      {"book Edit after another window", "cleo", "F2 Down Down F4 F2 Alt+E", 3, "Person 3", {}},
      // The members dialog's users list focuses its first user; cancelled,
      // From (row 17) still takes the cabinet's Team.
      {"cabinet From after a cancelled members dialog", "bert", "F3 Down Down Down Alt+H Esc Alt+R", 17, "Team", {}},
      {"cabinet Change after a cancelled members dialog", "bert", "F3 Down Down Down Alt+H Esc Alt+H", 4, "Team", {}},
      {"cabinet Delete names its folder", "bert", "F3 Down Down Down Down Alt+H Esc Alt+D", 11, "Orders", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(tree_);
    MakeTree(std::string(kUsers) + People(4));
    // A row in the queue, so that its window's list has an item to focus.
    std::ofstream(Host("letter.txt")) << "A letter\r\n";
    const auto sent =
        Spawn({Bin("velmira-fax"), "send", tree_, "Cleo", "5551002", Host("letter.txt")}, {"DOS_DRIVES=F=" + tree_});
    ASSERT_EQ(sent.first, 0) << sent.second;
    const DeskRun run = RunDesk(c.user, c.keys);
    if (c.row >= 0) {
      EXPECT_NE(run.Row(c.row).find(c.shown), std::string::npos) << run.Screen();
    }
    if (!c.book.empty()) {
      EXPECT_EQ(Book(), c.book);
    }
  }
}

// The members dialog: a bar moved in a cancelled members list leaves the
// next dialog's Enter on the member under its own bar.
TEST_F(OwnItems, MembersEnterRemovesTheMemberUnderTheBar) {
  MakeTree("user Anna\n  name \"Anna Berg\"\n  number 1\n"
           "user Bert\n  name \"Bert Lind\"\n  number 2\n  shared_folder \"Team\" Anna Cleo\n"
           "user Cleo\n  name \"Cleo Dahl\"\n  number 3\n");
  UseTree();
  const std::string team = FolderIdOf("Bert", "Team");
  // Members Anna, Bert (the owner), Cleo: the bar moved to Cleo, cancelled;
  // the next dialog's bar stands on Anna, whom Enter removes.
  RunDesk("bert", "F3 Down Down Down Alt+H Alt+M Down Down Esc Alt+H Alt+M Enter Alt+O Alt+X");
  UseTree();
  const std::optional<SharedFolder> folder = FindSharedFolder("F:\\", team);
  ASSERT_TRUE(folder.has_value());
  std::vector<std::string> members;
  for (const std::string& m : folder->members)
    if (!m.empty()) members.push_back(m);
  EXPECT_EQ(members, (std::vector<std::string>{"Bert", "Cleo"}));
}

// Save stores the members into the group Edit loaded, and only says so
// when every member went in.
TEST_F(OwnItems, GroupSaveStoresTheEditedGroupWhole) {
  MakeTree(std::string(kUsers) + People(3) + "  group public Alpha \"Person 1\"\n  group public Beta \"Person 2\"\n");
  // Edit Alpha (first), bar to Beta, Save: refused, Beta keeps its member.
  const DeskRun moved = RunDesk("cleo", "F2 Alt+G Alt+E Down Alt+S");
  EXPECT_NE(moved.Screen().find("The bar is not on the group Alpha"), std::string::npos) << moved.Screen();
  EXPECT_EQ(moved.Screen().find("The group is now saved"), std::string::npos) << moved.Screen();
  EXPECT_EQ(Members("Beta", 3), std::vector<std::string>{"Person 2"});
  // Save without an Edit would empty the group under the bar: refused too.
  RunDesk("cleo", "F2 Alt+G Alt+S Enter Alt+L Alt+X");
  EXPECT_EQ(Members("Alpha", 3), std::vector<std::string>{"Person 1"});
  // Back on the edited group the save goes through.
  const DeskRun saved = RunDesk("cleo", "F2 Alt+G Down Alt+E Alt+R Enter Alt+S");
  EXPECT_NE(saved.Screen().find("The group is now saved"), std::string::npos) << saved.Screen();
  EXPECT_EQ(Members("Beta", 3), (std::vector<std::string>{"Person 1", "Person 2"}));
}

// More stamped records than one packed time step has hundredths: the tool
// stores 400 addresses and a group of 150, the window saves all 150 again.
TEST_F(OwnItems, HundredsOfStampsInOneTimeStepAllGoIn) {
  MakeTree(std::string(kUsers) + People(400) + "  group public Big" + [] {
    std::string names;
    for (int i = 1; i <= 150; ++i) names += " \"Person " + std::to_string(i) + "\"";
    return names + "\n";
  }());
  EXPECT_EQ(Book().size(), 400u);
  EXPECT_EQ(Members("Big", 3).size(), 150u);
  const DeskRun run = RunDesk("cleo", "F2 Alt+G Alt+E Alt+S");
  EXPECT_NE(run.Screen().find("The group is now saved"), std::string::npos) << run.Screen();
  EXPECT_EQ(run.Screen().find("Add:"), std::string::npos) << run.Screen();
  EXPECT_EQ(Members("Big", 3).size(), 150u);
}

// A description whose last part fails changes nothing in the tree.
TEST_F(OwnItems, TheTreeToolWritesAllOrNothing) {
  MakeTree(kUsers);
  std::ofstream(dir_ + "/more.desc") << "user Cleo\n  name \"Cleo Dahl\"\n  number 3\n" << People(120)
                                     << "  group public Late \"Nobody\"\n";
  const auto made = Spawn({Bin("velmira-tree"), "make", tree_, dir_ + "/more.desc"}, {});
  EXPECT_EQ(made.first, 1) << made.second;
  EXPECT_NE(made.second.find("Nobody"), std::string::npos) << made.second;
  EXPECT_TRUE(Book().empty());
}

// A name the private list refuses (a second "Default", shown as
// "-<R>-Default") makes neither a folder file nor a line.
TEST_F(OwnItems, ARefusedFolderNameLeavesNoPhantom) {
  MakeTree(kUsers);
  const size_t files = FolderFiles();
  const std::vector<std::string> before = FolderNames("Bert");
  const DeskRun refused = RunDesk("bert", "F3 Alt+A \"Default\" Enter");
  EXPECT_NE(refused.Screen().find("Insert Folder"), std::string::npos) << refused.Screen();
  const DeskRun after = RunDesk("bert", "F3 Alt+A \"Default\" Enter Enter");
  EXPECT_EQ(after.Row(9).find("Default"), std::string::npos) << after.Screen();
  RunDesk("bert", "F3 Alt+A \"Default\" Enter Enter Alt+X");
  EXPECT_EQ(FolderNames("Bert"), before);
  EXPECT_EQ(FolderFiles(), files);
}

// A folder deleted by another client while this cabinet was open: a move,
// a copy or the replay of a move note leaves the entries where they are
// and makes no file for it.
TEST_F(OwnItems, AMoveIntoAFolderThatIsGoneMovesNothing) {
  MakeTree(kUsers);
  UseTree();
  static std::vector<std::string> boxes;
  boxes.clear();
  SetWarningBoxHandler([](std::string_view text) { boxes.emplace_back(text); });
  const std::string orders = FolderIdOf("Bert", "Orders");
  const std::string gone = "00209000";  // no record names it
  {
    records::PositionBlock block{};
    ASSERT_TRUE(OpenFolderFile(block, "F:\\", orders));
    std::vector<uint8_t> entry(records::kFolderEntryLength, 0);
    records::PutDate(entry, records::kEntryDate, records::Date{26, 12, 2026});
    records::PutText(entry, records::kEntryTime, "10:00:00");
    records::PutText(entry, records::kEntryDocument, "FAXAB001.TIF");
    KeyBytes key;
    ASSERT_EQ(RecordCall(records::kOpInsert, block, entry.data(), records::kFolderEntryLength, key), 0);
    CloseRecordFile(block, "Close");
  }
  tui::TStringCollection lines(10, 10);
  ASSERT_TRUE(ListFolderEntries("F:\\", orders, lines));
  ASSERT_EQ(lines.Count(), 1);
  const std::string line = lines.Text(0);
  EXPECT_FALSE(MoveAllEntries("F:\\", "Bert", orders, gone));
  EXPECT_FALSE(MoveOneEntry("F:\\", "Bert", orders, gone, line));
  EXPECT_FALSE(TargetFolderThere("F:\\", "Bert", gone));
  // A note left by a move that was cut short, whose target went since.
  std::ofstream(Host("Cabinets/Bert.MOV"), std::ios::binary) << orders << " " << gone << "\r\n";
  EXPECT_TRUE(FinishLeftMove("F:\\", "Bert"));
  EXPECT_FALSE(std::filesystem::exists(Host("Cabinets/Bert.MOV")));
  EXPECT_FALSE(std::filesystem::exists(Host("Folders/" + gone + ".DAT")));
  tui::TStringCollection left(10, 10);
  ASSERT_TRUE(ListFolderEntries("F:\\", orders, left));
  EXPECT_EQ(left.Count(), 1);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0], "The target folder has been deleted");
  // A folder still there (shared Team) takes the move.
  EXPECT_TRUE(MoveAllEntries("F:\\", "Bert", orders, FolderIdOf("Bert", "Team")));
  SetWarningBoxHandler(nullptr);
}

// Start-up refuses a user id that is no file-name part, with the two
// lines and exit code 1, and stores nothing.
TEST_F(OwnItems, AUserIdThatIsNoFileNamePartIsRefusedAtStartUp) {
  MakeTree(kUsers);
  const std::string users = ReadText(Host("INI/USERS.DAT"));
  for (const char* id : {"q\r", "*", "A:b", "..\\zz", "a b"}) {
    SCOPED_TRACE(id);
    const DeskRun run = RunDesk(id, "\"Someone\" Enter");
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find("Set Userid=Network user-id (max 8 char)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Set Velmira=The path to Velmira directory"), std::string::npos) << run.output;
    EXPECT_TRUE(ReadText(Host("INI/USERS.DAT")) == users) << "USERS.DAT changed";
  }
}

// The send dialog's year runs through the years of the year rule both
// ways, and its Folder field shows the folder's name.
TEST_F(OwnItems, SendDialogYearStepsAndFolderName) {
  MakeTree(kUsers);
  const auto year_after = [&](const std::string& keys) {
    const DeskRun run = RunDesk("bert", "F5 Alt+D Tab Tab " + keys);
    // The date row: day / month / year.
    const std::string row = run.Row(14);
    const size_t slash = row.rfind('/');
    return slash == std::string::npos ? std::string() : row.substr(slash + 2, 2);
  };
  const std::string now = year_after("");
  ASSERT_EQ(now.size(), 2u);
  const int yy = std::stoi(now);
  const auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  EXPECT_EQ(year_after("Down"), two((yy + 99) % 100));
  EXPECT_EQ(year_after("Up"), two((yy + 1) % 100));
  // 100 steps up end at 79 (2079), 100 down at 80 (1980).
  std::string ups, downs;
  for (int i = 0; i < 100; ++i) ups += "Up ", downs += "Down ";
  EXPECT_EQ(year_after(ups), "79");
  EXPECT_EQ(year_after(downs), "80");
  const DeskRun dialog = RunDesk("bert", "F5");
  EXPECT_NE(dialog.Row(8).find("Default"), std::string::npos) << dialog.Screen();
}

// The hot-key line holds one character: a second letter typed is refused,
// and the stored scan code stays the one of the letter shown.
TEST_F(OwnItems, AHotKeyLetterTheLineRefusesIsNotStored) {
  MakeTree(kUsers);
  RunDesk("sMITH", "\"Smith Jones\" Tab \"pw\" Tab Tab Down Down Enter Tab \"gh\" Tab Down Tab Down Down "
                   "Tab Space Down Space Tab Down Down Tab Down Enter Alt+V");
  const std::string settings = ReadText(Host("INI/Smith.CFG"));
  ASSERT_EQ(settings.size(), 256u);
  const records::ConstBytes s(reinterpret_cast<const uint8_t*>(settings.data()), settings.size());
  EXPECT_EQ(records::GetInt(s, kHotkeyChar), 'g');
  EXPECT_EQ(records::GetInt(s, kHotkeyScan), 0x22);  // G, not H (23h)
}

// A body not yet converted lies in FaxOut\: deleting its event removes it
// there once no event uses it; one a server is converting stays.
TEST_F(OwnItems, DeletingAnUnconvertedEventRemovesItsBodyInFaxOut) {
  MakeTree("user Bert\n  name \"Bert Lind\"\n  number 2\n  fax_type 2\n  phonebook 0\n"
           "  address private Carl Holmco 5551002\n  address private Eva Home 5551003\n"
           "  group private Pair Carl Eva\n");
  std::ofstream(Host("body.ps")) << "%!PS\nshowpage\n";
  const auto bodies = [&] {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(tree_ + "/FaxOut")) found.push_back(entry.path());
    return found;
  };
  // One fax: its delete removes the body.
  RunDesk("bert", "F5 \"5551002\" Alt+F \"F:\\\\body.ps\" Alt+S Alt+X");
  std::vector<std::string> sent = bodies();
  ASSERT_EQ(sent.size(), 1u);
  const DeskRun run = RunDesk("bert", "F4 Alt+D Enter");
  EXPECT_EQ(run.Screen().find("Bert "), std::string::npos) << run.Screen();
  EXPECT_FALSE(std::filesystem::exists(sent[0]));
  // A group's two events share one body: it stays for the second, and goes
  // with it.
  RunDesk("bert", "F5 Alt+G Down Down Enter Alt+F \"F:\\\\body.ps\" Alt+S Alt+X");
  sent = bodies();
  ASSERT_EQ(sent.size(), 1u);
  RunDesk("bert", "F4 Alt+D Enter");
  EXPECT_TRUE(std::filesystem::exists(sent[0]));
  RunDesk("bert", "F4 Alt+D Enter");
  EXPECT_FALSE(std::filesystem::exists(sent[0]));
  // One a server is converting now stays for the server.
  RunDesk("bert", "F5 \"5551002\" Alt+F \"F:\\\\body.ps\" Alt+S Alt+X");
  sent = bodies();
  ASSERT_EQ(sent.size(), 1u);
  {
    UseTree();
    records::PositionBlock block{};
    ASSERT_TRUE(OpenClientEventFile(block, "F:\\"));
    std::vector<uint8_t> event(records::kEventRecordLength, 0);
    KeyBytes key;
    ASSERT_EQ(RecordCall(records::kOpGetFirst + records::kWaitLock, block, event.data(), records::kEventRecordLength, key), 0);
    records::PutText(event, records::kEventStatus, std::string(records::StatusWords[records::kStatusConverting]));
    ASSERT_EQ(RecordCall(records::kOpUpdate, block, event.data(), records::kEventRecordLength, key), 0);
    CloseRecordFile(block, "close");
  }
  RunDesk("bert", "F4 Alt+D Enter");
  tui::TStringCollection rows;
  ASSERT_TRUE(ListEvents("F:\\", rows));
  EXPECT_EQ(rows.Count(), 0);
  EXPECT_TRUE(std::filesystem::exists(sent[0]));
}

}  // namespace
}  // namespace dosclient::test
