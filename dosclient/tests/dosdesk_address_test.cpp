// The address book window over the real client headless: its layout, the
// entry dialog and its check, append, edit and delete through the dialog,
// and the pop-up sender's address list.

#include <cstring>
#include <filesystem>

#include "dosclient/address_book.h"
#include "dosclient/tests/dosdesk_fixture.h"
#include "platform/dos/drives.h"

namespace dosclient::test {
namespace {

const char* const kBookUsers =
    "user Bert\n  name \"Bert Lind\"\n  number 2\n  phonebook 0\n"
    "  address private \"Olga Berg\" \"Nordbau\" \"0401234\"\n"
    "user Cleo\n  name \"Cleo Dahl\"\n  number 3\n  phonebook 1\n"
    "  address public \"Karl Ek\" \"Ek Trading\" \"555 0101\"\n"
    "  address public \"Anna Holm\" \"Holm AB\" \"555 0202\"\n";

class AddressWindow : public DosDesk {
 protected:
  // The lines of a book as the client lists them.
  std::vector<std::string> Book(const std::string& book) {
    setenv("DOS_DRIVES", ("F=" + tree_).c_str(), 1);
    dos::ReloadDrives();
    tui::TStringCollection lines(10, 10);
    EXPECT_TRUE(ListAddresses("F:\\", book, lines));
    std::vector<std::string> out;
    for (int i = 0; i < lines.Count(); ++i) out.push_back(lines.Text(i).substr(0, 119));
    return out;
  }
  static std::string Line(const std::string& name, const std::string& company, const std::string& fax) {
    std::string line(119, ' ');
    line.replace(0, name.size(), name);
    line.replace(32, company.size(), company);
    line.replace(69, fax.size(), fax);
    return line;
  }
};

TEST_F(AddressWindow, BookWindowAndEntryDialogLayouts) {
  MakeTree(kBookUsers);
  ExpectFixture(RunDesk("cleo", "F2"), "address_book.dump");
  ExpectFixture(RunDesk("cleo", "F2 Enter"), "address_entry.dump");
  // A second F2 brings the open window forward instead of opening another.
  EXPECT_EQ(WithoutClock(RunDesk("cleo", "F2 F2").dump), WithoutClock(RunDesk("cleo", "F2").dump));
  // Esc closes the window.
  EXPECT_EQ(WithoutClock(RunDesk("cleo", "F2 Esc").dump), WithoutClock(RunDesk("cleo", "").dump));
  // The private book is the user's own.
  const DeskRun own = RunDesk("bert", "Alt+B r");
  EXPECT_NE(own.Row(5).find("Private Address Book"), std::string::npos) << own.Screen();
  EXPECT_NE(own.Row(9).find("Olga Berg"), std::string::npos) << own.Screen();
  EXPECT_EQ(own.Screen().find("Karl Ek"), std::string::npos);
}

TEST_F(AddressWindow, EntryWithoutCompanyNameOrNumberIsRefused) {
  MakeTree(kBookUsers);
  for (const char* keys : {"F2 Alt+A Enter", "F2 Alt+A Alt+N \"Ulla\" Alt+M \"Ulla AB\" Enter",
                           "F2 Alt+A Alt+N \"Ulla\" Alt+F \"123\" Enter"}) {
    const DeskRun run = RunDesk("cleo", keys);
    EXPECT_NE(run.Screen().find("Company, Name and number fields"), std::string::npos) << keys;
  }
  // OK on the warning leaves the dialog open; Esc then ends it, nothing stored.
  RunDesk("cleo", "F2 Alt+A Alt+N \"Ulla\" Enter Enter Esc Alt+X");
  EXPECT_EQ(Book("Phone.dat").size(), 2u);
}

TEST_F(AddressWindow, AppendedEntryIsListedStoredAndExported) {
  MakeTree(kBookUsers);
  const std::string name32 = "Petra Sund Ekholm Lindqvist Berg";
  ASSERT_EQ(name32.size(), 32u);
  const DeskRun run = RunDesk(
      "bert", "Alt+B r Alt+A Alt+N \"" + name32 + "\" Alt+M \"Sund AB\" Alt+F \"0409999\" Enter Alt+M");
  EXPECT_NE(run.Screen().find("The TSR Addressbook is now updated"), std::string::npos) << run.Screen();
  EXPECT_EQ(Book("Bert.dat"),
            (std::vector<std::string>{Line("Olga Berg", "Nordbau", "0401234"), Line(name32, "Sund AB", "0409999")}));
  // The pop-up list: 112-byte records in the window's order, fields up to
  // their first zero; a 32-character name has no terminator.
  const std::string tsr = ReadText(Host("Addrbks/Bert.DOS"));
  ASSERT_EQ(tsr.size(), 224u);
  const auto field = [&](size_t record, size_t offset, size_t width) {
    const std::string bytes = tsr.substr(record * 112 + offset, width);
    return bytes.substr(0, bytes.find('\0'));
  };
  EXPECT_EQ(field(0, 0, 32), "Olga Berg");
  EXPECT_EQ(field(0, 32, 32), "Nordbau");
  EXPECT_EQ(field(0, 64, 48), "0401234");
  EXPECT_EQ(field(1, 0, 32), name32);
  EXPECT_NE(tsr[112 + 31], '\0');
  EXPECT_EQ(field(1, 32, 32), "Sund AB");
  EXPECT_EQ(field(1, 64, 48), "0409999");
  // The same name, company and number a second time is refused.
  const DeskRun twice = RunDesk("bert", "Alt+B r Alt+A Alt+N \"Olga Berg\" Alt+M \"Nordbau\" Alt+F \"0401234\" Enter");
  EXPECT_NE(twice.Screen().find("This Name already exist"), std::string::npos) << twice.Screen();
  EXPECT_EQ(Book("Bert.dat").size(), 2u);
}

TEST_F(AddressWindow, EditAndDeleteChangeTheStoredBook) {
  MakeTree(kBookUsers);
  // Enter in the list edits the focused entry (Anna Holm, first in order).
  const DeskRun edited = RunDesk("cleo", "F2 Enter Alt+F \"555 0999\" Enter");
  EXPECT_NE(edited.Row(9).find("Anna Holm"), std::string::npos) << edited.Screen();
  EXPECT_EQ(Book("Phone.dat"),
            (std::vector<std::string>{Line("Anna Holm", "Holm AB", "555 0999"), Line("Karl Ek", "Ek Trading", "555 0101")}));
  // Cancel in the entry dialog and in the delete box change nothing.
  RunDesk("cleo", "F2 Enter Alt+F \"1\" Esc Alt+D Esc Alt+X");
  EXPECT_EQ(Book("Phone.dat").size(), 2u);
  // Delete the second entry.
  const DeskRun deleted = RunDesk("cleo", "F2 Down Alt+D Enter");
  EXPECT_EQ(deleted.Screen().find("Karl Ek"), std::string::npos) << deleted.Screen();
  EXPECT_EQ(Book("Phone.dat"), (std::vector<std::string>{Line("Anna Holm", "Holm AB", "555 0999")}));
  // An empty book has nothing to edit.
  RunDesk("cleo", "F2 Alt+D Enter Alt+X");
  const DeskRun empty = RunDesk("cleo", "F2 Alt+E");
  EXPECT_NE(empty.Screen().find("This record has no data for editing"), std::string::npos) << empty.Screen();
}

TEST_F(AddressWindow, AnEntryOfUserThreeHundredIsEditedAndDeleted) {
  // Its stamp holds the user number in two bytes (2C 01): the whole stamp
  // finds the entry again.
  MakeTree("user Hugo\n  number 300\n  phonebook 1\n");
  RunDesk("hugo", "F2 Alt+A Alt+N \"Ivar\" Alt+M \"Ivar AB\" Alt+F \"111\" Enter Enter Alt+F End \"2\" Enter Alt+X");
  EXPECT_EQ(Book("Phone.dat"), (std::vector<std::string>{Line("Ivar", "Ivar AB", "1112")}));
  RunDesk("hugo", "F2 Alt+D Enter Alt+X");
  EXPECT_TRUE(Book("Phone.dat").empty());
}

TEST_F(AddressWindow, LettersOfIso8859AreShownInCodePage861AndKept) {
  MakeTree(kBookUsers);
  // Þóra at Café: typed on the keyboard of code page 861 (8D A2, 82).
  RunDesk("cleo", "F2 Alt+A Alt+N \"\u00DE\u00F3ra\" Alt+M \"Caf\u00E9\" Alt+F \"777\" Enter Alt+X");
  const DeskRun shown = RunDesk("cleo", "F2");
  EXPECT_NE(shown.Row(11).find("\u00DE\u00F3ra"), std::string::npos) << shown.Screen();
  EXPECT_NE(shown.Row(11).find("Caf\u00E9"), std::string::npos) << shown.Screen();
  const std::vector<std::string> before = Book("Phone.dat");
  ASSERT_EQ(before.size(), 3u);
  EXPECT_EQ(before[2], Line("\x8D\xA2ra", "Caf\x82", "777"));
  // Edited in the window (only its number changed), the letters read back
  // the same.
  RunDesk("cleo", "F2 End Enter Alt+F \"778\" Enter Alt+X");
  std::vector<std::string> after = before;
  after[2] = Line("\x8D\xA2ra", "Caf\x82", "778");
  EXPECT_EQ(Book("Phone.dat"), after);
}

}  // namespace
}  // namespace dosclient::test
