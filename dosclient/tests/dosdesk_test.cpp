// The client program over a real tree, headless: start-up failures, the
// login, the desktop and its menus, the user configuration that registers a
// new user, the cover page picker and the About box.

#include "dosclient/tests/dosdesk_fixture.h"

#include <filesystem>

#include "dosclient/folders.h"
#include "dosclient/record_calls.h"
#include "dosclient/user_record.h"
#include "dosclient/user_settings.h"
#include "platform/dos/drives.h"
#include "platform/fields/record_layout.h"

namespace dosclient::test {
namespace {

const char* const kTwoUsers =
    "user Anna\n  name \"Anna Berg\"\n  number 1\n  password secret\n  phonebook 0\n"
    "user Bert\n  name \"Bert Lind\"\n  number 2\n  phonebook 5\n"
    "user Cleo\n  name \"Cleo Dahl\"\n  number 3\n  phonebook 1\n";

struct EnvironmentCase {
  const char* what;
  std::string user_id;
  std::string velmira;
  std::vector<std::string> env;
  std::vector<std::string> lines;
};

// A failed start ends with 1 after its lines.
TEST_F(DosDesk, EnvironmentFailuresWriteTheirLinesAndEndWithOne) {
  MakeTree(kTwoUsers);
  const std::vector<std::string> variables = {"Set Userid=Network user-id (max 8 char)",
                                              "Set Velmira=The path to Velmira directory"};
  const std::vector<EnvironmentCase> cases = {
      {"no USERID", "", "F:\\", {}, variables},
      {"USERID of 9 characters", "Annabella", "F:\\", {}, variables},
      {"no VELMIRA", "Anna", "", {}, variables},
      {"record manager absent", "Anna", "F:\\", {"RECORDS_ENGINE=absent"},
       {"Please note!-> Btrieve is not loaded", "to load Btrieve type in:", "", "Btrieve /P:2048"}},
  };
  for (const EnvironmentCase& c : cases) {
    const DeskRun run = RunDesk(c.user_id, "", c.env, c.velmira);
    EXPECT_EQ(run.exit_code, 1) << c.what;
    std::string expected;
    for (const std::string& line : c.lines) expected += line + "\n";
    EXPECT_EQ(run.output, expected) << c.what;
  }
}

TEST_F(DosDesk, UserFileOfAnotherRecordLengthAsksForTheWindowsClient) {
  std::filesystem::create_directories(tree_ + "/INI");
  // A record file of 100-byte records where USERS.DAT belongs.
  MakeTree("");
  std::filesystem::remove(Host("INI/USERS.DAT"));
  std::ofstream(dir_ + "/other.desc") << "server 1\n";
  ASSERT_EQ(Spawn({Bin("velmira-tree"), "make", dir_ + "/x", dir_ + "/other.desc"}, {}).first, 0);
  std::filesystem::copy_file(dir_ + "/x/INI/FSERV30.DAT", Host("INI/USERS.DAT"));
  const DeskRun run = RunDesk("Anna", "");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "This system was not upgraded correctly, please run the\nWindows Client to correct this\n");
}

// A tree that is not there: the lines say where it was looked for.
TEST_F(DosDesk, ATreeThatIsNotThereIsNamed) {
  MakeTree(kTwoUsers);
  const DeskRun run = RunDesk("Anna", "", {}, "F:\\NOPE");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output,
            "This system was not upgraded correctly, please run the\nWindows Client to correct this\n"
            "The tree was looked for at F:\\NOPE\\ (VELMIRA): it has no INI folder\n"
            "Drive F: is " + tree_ + " (DOS_DRIVES)\n");
}

TEST_F(DosDesk, DesktopAfterStartForAUserWithoutPassword) {
  MakeTree(kTwoUsers);
  const DeskRun run = RunDesk("bert", "");
  EXPECT_EQ(run.exit_code, 3);  // the key script ran out on the desktop
  EXPECT_EQ(run.output.substr(0, 9), "Check Ok\n");
  EXPECT_EQ(run.Screen().find("Password checking"), std::string::npos);
  ExpectFixture(run, "desktop.dump");
}

TEST_F(DosDesk, PasswordIsMaskedAndAWrongOneGreysTheUserCommands) {
  MakeTree(kTwoUsers);
  const DeskRun asked = RunDesk("anna", "\"secr\"");
  EXPECT_NE(asked.Screen().find("Password checking"), std::string::npos);
  EXPECT_NE(asked.Screen().find("Enter Password  ****"), std::string::npos);
  EXPECT_EQ(asked.Screen().find("secr"), std::string::npos);

  const DeskRun wrong = RunDesk("anna", "\"wrong\" Enter Alt+V");
  ExpectFixture(wrong, "menu_greyed.dump");
  // A greyed command runs neither from the status line nor from the menu.
  for (const char* keys : {"\"wrong\" Enter F4", "\"wrong\" Enter Alt+V Enter", "\"wrong\" Enter F3 F5"}) {
    const DeskRun run = RunDesk("anna", keys);
    EXPECT_EQ(run.Screen().find("not available"), std::string::npos) << keys;
  }
  // Nine characters never match an eight-character password; the right
  // one leaves the commands enabled.
  const DeskRun nine = RunDesk("anna", "\"secretxyz\" Enter Alt+V");
  EXPECT_EQ(nine.Attr(4, 2), 0x28) << "Send a Fax selected and greyed";
  const DeskRun right = RunDesk("anna", "\"secret\" Enter Alt+V");
  EXPECT_EQ(right.Attr(8, 2), 0x20) << "Send a Fax selected";
  EXPECT_EQ(right.Attr(8, 3), 0x70);
  const DeskRun cancelled = RunDesk("anna", "\"secret\" Esc Alt+V");
  EXPECT_EQ(cancelled.Attr(8, 3), 0x78);
  const DeskRun runs = RunDesk("anna", "\"secret\" Enter F4");
  EXPECT_NE(runs.Screen().find("Fax Event Queue"), std::string::npos);
}

TEST_F(DosDesk, DefaultBookKeyFollowsTheStoredDefault) {
  MakeTree(kTwoUsers);
  // Bert's default book is 5: F2 does nothing.
  EXPECT_EQ(WithoutClock(RunDesk("bert", "F2").dump), WithoutClock(RunDesk("bert", "").dump));
  // Cleo's is 1, the public book.
  EXPECT_NE(RunDesk("cleo", "F2").Screen().find("Public Address Book"), std::string::npos);
}

TEST_F(DosDesk, BothFormsOfTheRootGiveTheSameTree) {
  MakeTree(kTwoUsers, "FAX");
  const DeskRun plain = RunDesk("bert", "", {}, "F:\\FAX");
  const DeskRun slashed = RunDesk("bert", "", {}, "F:\\FAX\\");
  EXPECT_NE(plain.Screen().find("F2 Address Book"), std::string::npos) << plain.output;
  EXPECT_EQ(WithoutClock(plain.dump), WithoutClock(slashed.dump));
}

TEST_F(DosDesk, AddressBookOfAnotherRecordLengthWarnsAndGreys) {
  MakeTree(kTwoUsers);
  // A record file of 57-byte records where the public book belongs.
  setenv("DOS_DRIVES", ("F=" + tree_).c_str(), 1);
  dos::ReloadDrives();
  records::PositionBlock block{};
  std::vector<uint8_t> file_spec = records::EncodeCreateSpec(FolderListSpec());
  KeyBytes path("F:\\Addrbks\\Phone.dat");
  ASSERT_EQ(RecordCall(records::kOpCreate, block, file_spec.data(), static_cast<uint16_t>(file_spec.size()), path), 0);
  const DeskRun run = RunDesk("bert", "");
  EXPECT_NE(run.Screen().find("This system was not upgraded"), std::string::npos);
  const DeskRun menu = RunDesk("bert", "Enter Alt+V");
  EXPECT_EQ(menu.Attr(4, 2), 0x28);
  // A good tree creates both books on the first login.
  std::filesystem::remove(Host("Addrbks/Phone.dat"));
  RunDesk("bert", "");
  EXPECT_TRUE(std::filesystem::exists(Host("Addrbks/Phone.dat")));
  EXPECT_TRUE(std::filesystem::exists(Host("Addrbks/Bert.DAT")));
}

TEST_F(DosDesk, NewUserRegistersThroughTheDialog) {
  MakeTree(kTwoUsers);
  const DeskRun dialog = RunDesk("sMITH", "\"Smith Jones\" Tab \"pw\"");
  ExpectFixture(dialog, "user_config_new.dump");
  // Name, password, the picker's second name, hot key G, Post-script,
  // Lpt3, cover page and priority, PostScript, the public book; OK.
  const DeskRun run = RunDesk("sMITH",
                          "\"Smith Jones\" Tab \"pw\" Tab Tab Down Down Enter Tab \"g\" Tab Down Tab Down Down "
                          "Tab Space Down Space Tab Down Down Tab Down Enter Alt+V");
  EXPECT_EQ(run.Attr(4, 2), 0x20) << run.Screen();
  const auto users = Spawn({Bin("velmira-tree"), "dump", Host("INI/USERS.DAT")}, {});
  ASSERT_EQ(users.first, 0);
  EXPECT_NE(users.second.find("Smith Jones"), std::string::npos) << users.second;
  EXPECT_NE(users.second.find("FORM.CAS"), std::string::npos) << users.second;
  // Smith, not sMITH, in every file name.
  const std::string settings = ReadText(Host("INI/Smith.CFG"));
  ASSERT_EQ(settings.size(), 256u);
  const records::ConstBytes s(reinterpret_cast<const uint8_t*>(settings.data()), settings.size());
  EXPECT_EQ(records::GetInt(s, kCoverDefault), 1);
  EXPECT_EQ(records::GetInt(s, kPriorityDefault), 1);
  EXPECT_EQ(records::GetInt(s, kHardCopyDefault), 0);
  EXPECT_EQ(records::GetInt(s, kHotkeyChar), 'g');
  EXPECT_EQ(records::GetInt(s, kHotkeyScan), 0x22);
  EXPECT_EQ(records::GetInt(s, kFaxType), 2);
  EXPECT_EQ(records::GetText(s, kSettingsUserId), "Smith");
  EXPECT_EQ(records::GetText(s, kRootDir), "F:\\");
  EXPECT_EQ(records::GetInt(s, kPrinterType), 1);
  EXPECT_EQ(records::GetInt(s, kPrinterPort), 2);
  // User number 4 (after Cleo's 3): folders 004 00/01/02.
  for (const char* folder : {"Folders/00400000.DAT", "Folders/00401000.DAT", "Folders/00402000.DAT",
                             "Cabinets/Smith.DAT", "Cabinets/Smith.$NR"}) {
    EXPECT_TRUE(std::filesystem::exists(Host(folder))) << folder;
  }
  const auto cabinet = Spawn({Bin("velmira-tree"), "dump", Host("Cabinets/Smith.DAT"), "hex"}, {});
  EXPECT_EQ(cabinet.first, 0);
  EXPECT_NE(cabinet.second.find("00400000.Error"), std::string::npos) << cabinet.second;
  EXPECT_NE(cabinet.second.find("00402000.Incomin"), std::string::npos) << cabinet.second;
  // The next start signs in with the password.
  EXPECT_NE(RunDesk("smith", "").Screen().find("Password checking"), std::string::npos);
}

TEST_F(DosDesk, SetupEditsTheSignedInUserWithThePasswordMasked) {
  MakeTree(kTwoUsers);
  const DeskRun shown = RunDesk("anna", "\"secret\" Enter Alt+U Enter");
  EXPECT_NE(shown.Row(6).find("Password      ******"), std::string::npos) << shown.Screen();
  EXPECT_NE(shown.Row(4).find("Anna Berg"), std::string::npos);
  EXPECT_EQ(shown.Screen().find("secret"), std::string::npos);
  RunDesk("anna", "\"secret\" Enter Alt+U Enter Ctrl+Y \"Anna Lind\" Enter Alt+X");
  const auto users = Spawn({Bin("velmira-tree"), "dump", Host("INI/USERS.DAT")}, {});
  EXPECT_NE(users.second.find("Anna Lind"), std::string::npos) << users.second;
  EXPECT_EQ(users.second.find("Anna Berg"), std::string::npos);
  // Cancel changes nothing.
  RunDesk("anna", "\"secret\" Enter Alt+U Enter Ctrl+Y \"Other\" Esc Alt+X");
  EXPECT_EQ(Spawn({Bin("velmira-tree"), "dump", Host("INI/USERS.DAT")}, {}).second, users.second);
}

TEST_F(DosDesk, UserNameIsShownInCodePage861AndStoredBackAsIso) {
  // Þóra: ISO 8859-1 DE F3 in the record, code page 861 8D A2 on the screen.
  MakeTree("user Dora\n  name \"\xDE\xF3ra Dahl\"\n  number 7\n");
  const DeskRun shown = RunDesk("dora", "Alt+U Enter");
  EXPECT_NE(shown.Row(4).find("\u00DE\u00F3ra Dahl"), std::string::npos) << shown.Row(4);
  RunDesk("dora", "Alt+U Enter End \"\u00FE\" Enter Alt+X");  // þ typed: 861 95
  setenv("DOS_DRIVES", ("F=" + tree_).c_str(), 1);
  dos::ReloadDrives();
  UserRecord user;
  user.user_id = "Dora";
  ASSERT_TRUE(LoadUserRecord("F:\\", user));
  EXPECT_EQ(user.user_name, "\xDE\xF3ra Dahl\xFE");
}

TEST_F(DosDesk, NewUserWhoCancelsHasTheUserCommandsGreyed) {
  MakeTree(kTwoUsers);
  const DeskRun run = RunDesk("dora", "Esc Alt+V");
  EXPECT_EQ(run.Attr(4, 2), 0x28);
  EXPECT_FALSE(std::filesystem::exists(Host("INI/Dora.CFG")));
}

TEST_F(DosDesk, CoverPagePickerFillsTheCoverLine) {
  MakeTree(kTwoUsers);
  const DeskRun picker = RunDesk("bert", "Alt+U Enter Tab Tab Tab Down");
  ExpectFixture(picker, "cover_picker.dump");
  const DeskRun picked = RunDesk("bert", "Alt+U Enter Tab Tab Tab Down Down Enter");
  EXPECT_NE(picked.Row(8).find("FORM.CAS"), std::string::npos) << picked.Screen();
  // The arrow button opens the same picker; Esc leaves the line as it was.
  const DeskRun button = RunDesk("bert", "Alt+U Enter Tab Tab Enter Esc");
  EXPECT_EQ(button.Screen().find("Cover"), button.Screen().find("Cover page"));
}

TEST_F(DosDesk, HeadlessWithoutADumpPrintsTheLastScreen) {
  MakeTree(kTwoUsers);
  const auto run = Spawn({Bin("dosdesk")}, {"DOS_DRIVES=F=" + tree_, "DOS_SCREEN=headless", "DOS_SCREEN_KEYS=Alt+X",
                                            "USERID=bert", "VELMIRA=F:\\"});
  EXPECT_EQ(run.first, 0);
  EXPECT_EQ(run.second.substr(0, 9), "Check Ok\n");
  EXPECT_NE(run.second.find(" F2 Address Book  F3 Cabinet  F4 Event Queue  F5 Send a Fax  ESC Close\n"),
            std::string::npos) << run.second;
}

TEST_F(DosDesk, AboutBox) {
  MakeTree(kTwoUsers);
  ExpectFixture(RunDesk("bert", "Alt+V Up Up Enter"), "about.dump");
}

TEST_F(DosDesk, ChangeDirFromTheMenuAndItsLetter) {
  MakeTree(kTwoUsers);
  // Down passes over the separator line; C is the item's hot letter.
  for (const char* keys : {"Alt+V Down Down Enter", "Alt+V c"}) {
    const DeskRun run = RunDesk("bert", keys);
    EXPECT_NE(run.Screen().find("Change Directory"), std::string::npos) << keys;
    EXPECT_NE(run.Screen().find("Directory name"), std::string::npos) << keys;
  }
}

}  // namespace
}  // namespace dosclient::test
