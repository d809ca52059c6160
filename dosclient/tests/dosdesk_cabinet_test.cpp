// The cabinet window over the real client headless: its layout, who sees a
// shared folder, adding and deleting folders, the reserved folders and the
// password check.

#include <algorithm>

#include "dosclient/folders.h"
#include "dosclient/tests/dosdesk_fixture.h"
#include "platform/dos/drives.h"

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

}  // namespace
}  // namespace dosclient::test
