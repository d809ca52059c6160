// The groups window and the printed listings of the address book window
// over the real client headless: the window's layout, creating, editing,
// saving and deleting groups, and the listings on the printer port (pages,
// printer types, a port that fails).

#include <filesystem>

#include "dosclient/address_groups.h"
#include "dosclient/tests/dosdesk_fixture.h"
#include "platform/dos/drives.h"

namespace dosclient::test {
namespace {

const char* const kGroupUsers =
    "user Cleo\n  name \"Cleo Dahl\"\n  number 3\n  phonebook 1\n"
    "  address public \"Karl Ek\" \"Ek Trading\" \"555 0101\"\n"
    "  address public \"Anna Holm\" \"Holm AB\" \"555 0202\"\n"
    "  address public \"Olof Berg\" \"Berg & Son\" \"555 0303\"\n"
    "  group public Friends \"Karl Ek\"\n"
    "  group public Club \"Anna Holm\" \"Olof Berg\"\n"
    "user Bert\n  name \"Bert Lind\"\n  number 2\n  phonebook 0\n"
    "  address private \"Olga Berg\" \"Nordbau\" \"0401234\"\n"
    "  group private Family \"Olga Berg\"\n";

class GroupsWindow : public DosDesk {
 protected:
  void UseTree() {
    setenv("DOS_DRIVES", ("F=" + tree_).c_str(), 1);
    dos::ReloadDrives();
  }
  // The groups' names (public or a user's private ones).
  std::vector<std::string> Groups(int user_number, bool private_groups) {
    UseTree();
    tui::TStringCollection lines(10, 10);
    EXPECT_TRUE(ListGroups("F:\\", user_number, private_groups, lines));
    std::vector<std::string> names;
    for (int i = 0; i < lines.Count(); ++i) names.push_back(Trim(lines.Text(i).substr(0, 32)));
    return names;
  }
  // The names of a group's members.
  std::vector<std::string> Members(const std::string& group) {
    UseTree();
    tui::TStringCollection lines(10, 10);
    for (bool private_groups : {false, true}) {
      for (int user : {2, 3}) {
        EXPECT_TRUE(ListGroups("F:\\", user, private_groups, lines));
      }
    }
    for (int i = 0; i < lines.Count(); ++i) {
      if (Trim(lines.Text(i).substr(0, 32)) != group) continue;
      const std::string file = FindGroupFile("F:\\", StampOfLine(lines.Text(i), 40));
      tui::TStringCollection members(10, 10);
      EXPECT_TRUE(ListGroupMembers("F:\\", file, members));
      std::vector<std::string> names;
      for (int m = 0; m < members.Count(); ++m) names.push_back(Trim(members.Text(m).substr(0, 32)));
      return names;
    }
    ADD_FAILURE() << "no group " << group;
    return {};
  }
  static std::string Trim(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  DeskRun Printing(const std::string& user, const std::string& keys, const std::string& sink) {
    return RunDesk(user, keys, {"DOS_LPT1=" + sink, "DOS_LPT2=" + dir_ + "/lpt2.prn"});
  }
  std::string Lpt() const { return dir_ + "/lpt1.prn"; }
};

TEST_F(GroupsWindow, LayoutOfAnEditedGroup) {
  MakeTree(kGroupUsers);
  // Club is first; Edit shows its members and the book.
  ExpectFixture(RunDesk("cleo", "F2 Alt+G Alt+E"), "groups_window.dump");
  // The private book's window edits the private groups only.
  const DeskRun own = RunDesk("bert", "Alt+B r Alt+G");
  EXPECT_NE(own.Screen().find("Private Groups"), std::string::npos) << own.Screen();
  EXPECT_NE(own.Screen().find("Family"), std::string::npos) << own.Screen();
  EXPECT_EQ(own.Screen().find("Club"), std::string::npos) << own.Screen();
}

TEST_F(GroupsWindow, CreateFillSaveAndReadBack) {
  MakeTree(kGroupUsers);
  // A blank name is refused.
  const DeskRun blank = RunDesk("cleo", "F2 Alt+G Alt+N \"   \" Enter");
  EXPECT_NE(blank.Screen().find("Please enter a name for the group"), std::string::npos) << blank.Screen();
  // Team: Anna Holm (first in the book) twice and Olof Berg; saved.
  const DeskRun saved = RunDesk("cleo", "F2 Alt+G Alt+N \"Team\" Enter Alt+R Enter Enter Down Down Enter Alt+S");
  EXPECT_NE(saved.Screen().find("The group is now saved"), std::string::npos) << saved.Screen();
  EXPECT_EQ(Groups(3, false), (std::vector<std::string>{"Club", "Friends", "Team"}));
  EXPECT_EQ(Members("Team"), (std::vector<std::string>{"Anna Holm", "Olof Berg"}));
  // Edit Friends, drop Karl Ek (after its question), add Olof Berg, save.
  RunDesk("cleo", "F2 Alt+G Down Alt+E Alt+M Enter Enter Alt+R End Enter Alt+S Enter Alt+L Alt+X");
  EXPECT_EQ(Members("Friends"), (std::vector<std::string>{"Olof Berg"}));
  // Cancel on the member's question keeps it.
  RunDesk("cleo", "F2 Alt+G Down Alt+E Alt+M Enter Esc Alt+S Enter Alt+L Alt+X");
  EXPECT_EQ(Members("Friends"), (std::vector<std::string>{"Olof Berg"}));
}

TEST_F(GroupsWindow, DeleteAGroupOnlyByItsCommand) {
  MakeTree(kGroupUsers);
  // The "3" key, whose code is the delete command's number, does nothing.
  const DeskRun three = RunDesk("cleo", "F2 Alt+G 3");
  EXPECT_EQ(three.Screen().find("Delete group"), std::string::npos) << three.Screen();
  const DeskRun asked = RunDesk("cleo", "F2 Alt+G Alt+D");
  EXPECT_NE(asked.Screen().find("Delete group Club ?"), std::string::npos) << asked.Screen();
  RunDesk("cleo", "F2 Alt+G Alt+D Esc Alt+L Alt+X");
  EXPECT_EQ(Groups(3, false), (std::vector<std::string>{"Club", "Friends"}));
  const DeskRun deleted = RunDesk("cleo", "F2 Alt+G Alt+D Enter");
  EXPECT_NE(deleted.Screen().find("The Group was deleted"), std::string::npos) << deleted.Screen();
  EXPECT_EQ(Groups(3, false), (std::vector<std::string>{"Friends"}));
  EXPECT_EQ(Groups(2, true), (std::vector<std::string>{"Family"}));
}

TEST_F(GroupsWindow, BookListingPagesAndPrinterTypes) {
  std::string tree = "user Cleo\n  number 3\n  phonebook 1\n";
  const auto two = [](int i) { return std::to_string(100 + i).substr(1); };
  for (int i = 0; i < 69; ++i)
    tree += "  address public \"Name " + two(i) + "\" \"Company " + two(i) + "\" \"555 00" + two(i) + "\"\n";
  tree += "user Dora\n  number 4\n  phonebook 1\n  printer_type 1\n";
  tree += "user Eva\n  number 5\n  phonebook 1\n  printer_port 1\n";
  MakeTree(tree);
  // An entry appended in the window is printed with its number: 70 lines,
  // 65 on the first page, 5 after the form feed.
  const DeskRun printed = Printing(
      "cleo", "F2 Alt+A Alt+N \"Zeta\" Alt+M \"Zeta AB\" Alt+F \"555 9999\" Enter Alt+P", Lpt());
  EXPECT_NE(printed.Screen().find("The Addressbook is now queued for"), std::string::npos)
      << printed.Screen();
  const std::string headings = "    Name                     Company                   FaxNumber";
  std::string want = "\r\n\r\n" + headings + "\r\n\r\n";
  for (int i = 0; i < 70; ++i) {
    if (i == 65) want += "\x0C\r\n\r\n\r\n" + headings + "\r\n\r\n";
    const auto pad = [](std::string text, size_t width) { return text.append(width - text.size(), ' '); };
    if (i < 69) want += "    " + pad("Name " + two(i), 25) + pad("Company " + two(i), 25) + pad("555 00" + two(i), 20) + "\r\n";
    else want += "    " + pad("Zeta", 25) + pad("Zeta AB", 25) + pad("555 9999", 20) + "\r\n";
  }
  want += "\x0C\r\n";
  EXPECT_EQ(ReadText(Lpt()), want);
  // PostScript: nothing printed, and not said to be.
  std::filesystem::remove(Lpt());
  const DeskRun postscript = Printing("dora", "F2 Alt+P", Lpt());
  EXPECT_EQ(postscript.Screen().find("queued for printing"), std::string::npos) << postscript.Screen();
  EXPECT_NE(postscript.Screen().find("is printed on a PCL"), std::string::npos) << postscript.Screen();
  EXPECT_FALSE(std::filesystem::exists(Lpt()));
  // The second port is the user's setting 1.
  Printing("eva", "F2 Alt+P Enter Alt+X", Lpt());
  EXPECT_FALSE(std::filesystem::exists(Lpt()));
  EXPECT_NE(ReadText(dir_ + "/lpt2.prn").find("Name 68"), std::string::npos);
  // A port whose sink does not take the job: not said to be queued.
  const DeskRun failed = Printing("cleo", "F2 Alt+P", "|/nonexistent/printer");
  EXPECT_NE(failed.Screen().find("The Addressbook could not be"), std::string::npos) << failed.Screen();
}

TEST_F(GroupsWindow, GroupListing) {
  MakeTree(kGroupUsers);
  const DeskRun none = Printing("cleo", "F2 Alt+G Alt+P", Lpt());
  EXPECT_NE(none.Screen().find("Please select a group for printing"), std::string::npos) << none.Screen();
  const DeskRun printed = Printing("cleo", "F2 Alt+G Alt+E Alt+P", Lpt());
  EXPECT_NE(printed.Screen().find("The group file is now queued for"), std::string::npos)
      << printed.Screen();
  const std::string text = ReadText(Lpt());
  EXPECT_NE(text.find("    Anna Holm                Holm AB                  555 0202"), std::string::npos) << text;
  EXPECT_NE(text.find("    Olof Berg                Berg & Son               555 0303"), std::string::npos) << text;
  EXPECT_EQ(text.find("Karl Ek"), std::string::npos) << text;
}

}  // namespace
}  // namespace dosclient::test
