// The file dialog by its model: the lists of a directory on drive F:, the
// program's own template with its extra controls, the hook and the file
// list's selection notice, typed names and patterns, the answers.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/win16/commdlg.h"
#include "platform/win16/controls.h"
#include "platform/win16/dialogs.h"
#include "platform/win16/files.h"
#include "platform/win16/modules.h"
#include "platform/win16/tests/win_tree.h"

namespace {

using namespace win16;

// What the hook does when the dialog starts, and what it saw.
std::function<void(HWND)> g_on_init;
std::vector<std::pair<WPARAM, LPARAM>> g_notices;  // LBSELCHSTRING
std::vector<WPARAM> g_commands;                   // WM_COMMAND the hook kept
std::vector<bool> g_opened;                       // whether the selected name opened

// Returning 1 keeps a message from the dialog's own handling and 0 passes it on, so IDOK and the
// list notices still reach the dialog. g_on_init runs inside WM_INITDIALOG, when the lists are
// already filled; whatever it sends is handled before it returns.
UINT Hook(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    if (g_on_init) g_on_init(dialog);
    return 1;
  }
  // A registered message gets its number at run time, so it is compared here and could not be a
  // case label.
  if (message == RegisterWindowMessage(LBSELCHSTRING)) {
    g_notices.emplace_back(wparam, lparam);
    // The selected name opens by itself: the dialog's directory is current.
    char name[64] = "";
    // The low word of lparam is the index of the selected entry: MAKELPARAM(1, CD_LBSELCHANGE)
    // gives 1, which fetches "cover2.vcp".
    SendDlgItemMessage(dialog, lst1, LB_GETTEXT, LOWORD(lparam), reinterpret_cast<LPARAM>(name));
    const HFILE f = _lopen(name, OF_READ);
    g_opened.push_back(f != HFILE_ERROR);
    if (f != HFILE_ERROR) _lclose(f);
    return 1;
  }
  // The ids of the two extra controls in kOwnItems.
  if (message == WM_COMMAND && (wparam == 1001 || wparam == 1002)) {
    g_commands.push_back(wparam);
    return 1;
  }
  return 0;
}

// List boxes and combo boxes use different message numbers for the same request, so combo must
// match the kind of control. Neither text message takes a buffer size: an entry must fit in 63
// characters and its terminator.
std::vector<std::string> Items(HWND dialog, int16_t id, bool combo) {
  std::vector<std::string> out;
  const HWND control = GetDlgItem(dialog, id);
  const auto count = SendMessage(control, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    char text[64] = "";
    SendMessage(control, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    out.emplace_back(text);
  }
  return out;
}

std::string Text(HWND dialog, int16_t id) {
  char text[128] = "";
  GetWindowText(GetDlgItem(dialog, id), text, sizeof text);
  return text;
}

// SendMessage returns only after the dialog has dealt with OK, so a caller can read the new lists
// or path on its next line.
void Type(HWND dialog, const char* text) {
  SetWindowText(GetDlgItem(dialog, edt1), text);
  SendMessage(dialog, WM_COMMAND, IDOK, 0);
}

// Each test gets a fresh tree on drive F: and an ofn_ ready for opening with the hook, then
// changes only the fields it is about. Hook is a plain function without access to the fixture,
// which is why its records are globals that SetUp has to clear.
class FileDialog : public win16_test::WinTree {
 protected:
  void SetUp() override {
    WinTree::SetUp();
    std::filesystem::create_directories(Host("QUENLOR/COVERPGS/OLD"));
    MakeFile("QUENLOR/COVERPGS/COVER1.VCP", "one");
    MakeFile("QUENLOR/COVERPGS/Cover2.vcp", "two");
    MakeFile("QUENLOR/COVERPGS/NOTES.TXT", "notes");
    MakeFile("QUENLOR/COVERPGS/OLD/ANCIENT.VCP", "old");
    g_notices.clear();
    g_commands.clear();
    g_opened.clear();
    SetVar("WIN16_LOG", Host("win16.log"));
    // lpstrFile is read as well as written: an empty string means no name is proposed, and the
    // edit control starts with the filter's pattern.
    file_[0] = '\0';
    // Pairs of label and pattern, each ended by a zero; the literal's own terminator supplies the
    // second zero that ends the list. A semicolon joins patterns within one pair.
    ofn_.lpstrFilter = "Cover Pages (*.vcp)\0*.vcp\0Text and pages\0*.txt;*.vcp\0";
    // Counts from 1, unlike the combo box index.
    ofn_.nFilterIndex = 1;
    ofn_.lpstrFile = file_;
    ofn_.nMaxFile = sizeof file_;
    ofn_.lpstrFileTitle = title_;
    ofn_.nMaxFileTitle = sizeof title_;
    ofn_.lpstrInitialDir = "F:\\QUENLOR\\COVERPGS";
    ofn_.lpstrDefExt = "vcp";
    ofn_.Flags = OFN_ENABLEHOOK | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
    ofn_.lpfnHook = Hook;
  }
  void TearDown() override {
    // The hook function holds references to locals of the test that has just ended, so it must not
    // be left for a later dialog to call.
    g_on_init = nullptr;
    WinTree::TearDown();
  }
  char file_[128];
  char title_[16];
  OPENFILENAME ofn_;
};

TEST_F(FileDialog, ListsTheDirectoryAndAChosenFileComesBackWithItsPath) {
  std::vector<std::string> files, dirs, types, drives;
  std::string path, name;
  bool readonly_shown = true, help_shown = true;
  // The controls exist only while the dialog is up, so their contents are copied into locals here
  // and compared after the call returns.
  g_on_init = [&](HWND dialog) {
    files = Items(dialog, lst1, false);
    dirs = Items(dialog, lst2, false);
    types = Items(dialog, cmb1, true);
    drives = Items(dialog, cmb2, true);
    path = Text(dialog, stc1);
    name = Text(dialog, edt1);
    readonly_shown = (GetWindowLong(GetDlgItem(dialog, chx1), GWL_STYLE) & WS_VISIBLE) != 0;
    help_shown = (GetWindowLong(GetDlgItem(dialog, pshHelp), GWL_STYLE) & WS_VISIBLE) != 0;
    // A person picks the second file in the list, then OK.
    SendDlgItemMessage(dialog, lst1, LB_SETCURSEL, 1, 0);
    // LB_SETCURSEL does not notify the parent, so the notice a click would cause is sent by hand,
    // with the control's handle in the low word and the code in the high word.
    SendMessage(dialog, WM_COMMAND, lst1, MAKELPARAM(GetDlgItem(dialog, lst1), LBN_SELCHANGE));
    EXPECT_EQ(Text(dialog, edt1), "cover2.vcp");
    SendMessage(dialog, WM_COMMAND, IDOK, 0);
  };
  ASSERT_TRUE(GetOpenFileName(&ofn_));
  EXPECT_EQ(files, (std::vector<std::string>{"cover1.vcp", "cover2.vcp"}));
  // The root and each directory down to the current one come first, then its subdirectories. Index
  // 1 is therefore quenlor and index 3 is old.
  EXPECT_EQ(dirs, (std::vector<std::string>{"f:\\", "quenlor", "coverpgs", "old"}));
  EXPECT_EQ(types, (std::vector<std::string>{"Cover Pages (*.vcp)", "Text and pages"}));
  EXPECT_EQ(drives, (std::vector<std::string>{"c:", "f:"}));
  EXPECT_EQ(path, "f:\\quenlor\\coverpgs");
  EXPECT_EQ(name, "*.vcp");
  EXPECT_FALSE(readonly_shown);
  EXPECT_FALSE(help_shown);
  ASSERT_EQ(g_notices.size(), 1u);
  EXPECT_EQ(g_notices[0], (std::pair<WPARAM, LPARAM>{lst1, MAKELPARAM(1, CD_LBSELCHANGE)}));
  EXPECT_EQ(g_opened, std::vector<bool>{true});
  EXPECT_STREQ(file_, "f:\\quenlor\\coverpgs\\cover2.vcp");
  // "f:\quenlor\coverpgs\" is 20 characters long, so the name starts at 20 and the extension at
  // 27, after "cover2.".
  EXPECT_STREQ(file_ + ofn_.nFileOffset, "cover2.vcp");
  EXPECT_STREQ(file_ + ofn_.nFileExtension, "vcp");
  EXPECT_STREQ(title_, "cover2.vcp");
  EXPECT_EQ(WindowCount(), 0u);
}

// The steps depend on each other: each one starts from the directory and the file type the one
// before it left.
TEST_F(FileDialog, TypedPatternsDirectoriesAndNamesAreTakenAsAPersonMeantThem) {
  std::vector<std::vector<std::string>> lists;
  std::vector<std::string> paths;
  g_on_init = [&](HWND dialog) {
    Type(dialog, "*.txt");  // a pattern lists
    lists.push_back(Items(dialog, lst1, false));
    SendDlgItemMessage(dialog, cmb1, CB_SETCURSEL, 1, 0);  // the second type: two patterns
    SendMessage(dialog, WM_COMMAND, cmb1, MAKELPARAM(GetDlgItem(dialog, cmb1), CBN_SELCHANGE));
    lists.push_back(Items(dialog, lst1, false));
    SendDlgItemMessage(dialog, lst2, LB_SETCURSEL, 3, 0);  // into OLD
    SendMessage(dialog, WM_COMMAND, lst2, MAKELPARAM(GetDlgItem(dialog, lst2), LBN_DBLCLK));
    paths.push_back(Text(dialog, stc1));
    lists.push_back(Items(dialog, lst1, false));
    // Inside OLD the list still begins with the root and quenlor, so index 1 leads two levels up.
    SendDlgItemMessage(dialog, lst2, LB_SETCURSEL, 1, 0);  // up to QUENLOR
    SendMessage(dialog, WM_COMMAND, lst2, MAKELPARAM(GetDlgItem(dialog, lst2), LBN_DBLCLK));
    paths.push_back(Text(dialog, stc1));
    Type(dialog, "coverpgs");  // a directory opens
    paths.push_back(Text(dialog, stc1));
    // OFN_FILEMUSTEXIST refuses the name. The log shows it as missing.vcp, so the default
    // extension is added before the file is looked for.
    Type(dialog, "missing");  // not there: the dialog says so and stays
    EXPECT_STREQ(file_, "");
    EXPECT_TRUE(IsWindow(GetDlgItem(dialog, edt1)));
    Type(dialog, "cover1");  // the default extension is added
  };
  ASSERT_TRUE(GetOpenFileName(&ofn_));
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(lists[0], std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(lists[1], (std::vector<std::string>{"cover1.vcp", "cover2.vcp", "notes.txt"}));
  EXPECT_EQ(lists[2], std::vector<std::string>{"ancient.vcp"});
  EXPECT_EQ(paths, (std::vector<std::string>{"f:\\quenlor\\coverpgs\\old", "f:\\quenlor", "f:\\quenlor\\coverpgs"}));
  EXPECT_STREQ(file_, "f:\\quenlor\\coverpgs\\cover1.vcp");
  // Combo box index 1 comes back as 2, since the filter index counts from 1.
  EXPECT_EQ(ofn_.nFilterIndex, 2u);
  EXPECT_NE(Slurp("win16.log").find("missing.vcp\nFile not found."), std::string::npos) << Slurp("win16.log");
}

TEST_F(FileDialog, APersonTypesANameAndPressesEnter) {
  ofn_.Flags = OFN_FILEMUSTEXIST;  // no hook: only the keys drive it
  // The keys are queued before the call because GetOpenFileName does not return until its dialog
  // closes. Virtual key codes of letters and digits equal their upper-case ASCII codes, hence
  // "COVER2".
  for (char c : std::string("COVER2")) {
    PostKeyInput(static_cast<WORD>(c), 0, true);
    PostKeyInput(static_cast<WORD>(c), 0, false);
  }
  PostKeyInput(VK_RETURN, 0x1C, true);
  PostKeyInput(VK_RETURN, 0x1C, false);
  ASSERT_TRUE(GetOpenFileName(&ofn_));
  EXPECT_STREQ(file_, "f:\\quenlor\\coverpgs\\cover2.vcp");
  // Escape cancels.
  PostKeyInput(VK_ESCAPE, 0x01, true);
  PostKeyInput(VK_ESCAPE, 0x01, false);
  EXPECT_FALSE(GetOpenFileName(&ofn_));
  // Zero tells a cancelled dialog from one that failed; both return FALSE.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  // Nobody there: the dialog ends as cancelled and says so.
  EXPECT_FALSE(GetOpenFileName(&ofn_));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_NE(Slurp("win16.log").find("GetOpenFileName Open: f:\\quenlor\\coverpgs -> Cancel\n"), std::string::npos)
      << Slurp("win16.log");
  EXPECT_EQ(WindowCount(), 0u);
}

// The program's own template: the standard controls and two of its own.
const DialogItem kOwnItems[] = {
    {"edit", "", edt1, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 6, 16, 90, 12},
    {"listbox", "", lst1, WS_VISIBLE | LBS_NOTIFY | WS_TABSTOP, 6, 32, 90, 68},
    {"static", "", stc1, WS_VISIBLE | 0, 110, 18, 92, 9},
    {"listbox", "", lst2, WS_VISIBLE | LBS_NOTIFY | WS_TABSTOP, 110, 32, 92, 68},
    {"combobox", "", cmb1, WS_VISIBLE | CBS_DROPDOWNLIST | WS_TABSTOP, 6, 114, 90, 36},
    {"combobox", "", cmb2, WS_VISIBLE | CBS_DROPDOWNLIST | WS_TABSTOP, 110, 114, 92, 68},
    {"button", "&Read Only", chx1, WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP, 208, 68, 50, 12},
    {"button", "&Help", pshHelp, WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 208, 46, 50, 14},
    {"button", "OK", IDOK, WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP, 208, 6, 50, 14},
    {"button", "Cancel", IDCANCEL, WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 208, 24, 50, 14},
    {"static", "", 1001, WS_VISIBLE | SS_BLACKRECT, 208, 90, 52, 56},
    {"button", "&Preview", 1002, WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP, 208, 150, 50, 12},
};
// The item count is computed from the array, so it follows when controls are added or removed.
const DialogTemplate kOwn{WS_POPUP | DS_MODALFRAME, 0, 0, 270, 170, "Open", kOwnItems,
                          sizeof kOwnItems / sizeof kOwnItems[0]};

TEST_F(FileDialog, TheProgramsOwnTemplateKeepsItsControlsForTheHook) {
  const HINSTANCE module = RegisterModule("OPENTEST", nullptr, 0);
  static const Resource kResources[] = {{RT_DIALOG, 1536, &kOwn, sizeof kOwn}};
  RegisterResources(module, kResources, 1);
  ofn_.hInstance = module;
  // The number has to equal the id in kResources, and hInstance names the module that is searched
  // for it.
  ofn_.lpTemplateName = MAKEINTRESOURCE(1536);
  ofn_.Flags |= OFN_ENABLETEMPLATE | OFN_SHOWHELP;
  // SetUp hides the read-only box; clearing that flag and adding OFN_SHOWHELP makes both optional
  // controls visible, the reverse of what the first test expects.
  ofn_.Flags &= ~OFN_HIDEREADONLY;
  bool preview_there = false, readonly_shown = false, help_shown = false;
  std::vector<std::string> files;
  g_on_init = [&](HWND dialog) {
    preview_there = GetDlgItem(dialog, 1001) != 0;
    readonly_shown = (GetWindowLong(GetDlgItem(dialog, chx1), GWL_STYLE) & WS_VISIBLE) != 0;
    help_shown = (GetWindowLong(GetDlgItem(dialog, pshHelp), GWL_STYLE) & WS_VISIBLE) != 0;
    files = Items(dialog, lst1, false);
    // Hook records this click and returns 1. The cancel that follows gets 0 from Hook, so the
    // dialog handles it and ends.
    SendMessage(dialog, WM_COMMAND, 1002, MAKELPARAM(GetDlgItem(dialog, 1002), BN_CLICKED));
    SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
  };
  EXPECT_FALSE(GetOpenFileName(&ofn_));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_TRUE(preview_there);
  EXPECT_TRUE(readonly_shown);
  EXPECT_TRUE(help_shown);
  EXPECT_EQ(files, (std::vector<std::string>{"cover1.vcp", "cover2.vcp"}));
  EXPECT_EQ(g_commands, std::vector<WPARAM>{1002});
  // A template the module does not have.
  ofn_.lpTemplateName = MAKEINTRESOURCE(1537);
  EXPECT_FALSE(GetOpenFileName(&ofn_));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_FINDRESFAILURE);
}

TEST_F(FileDialog, SaveAsAsksBeforeReplacingAndReportsShortBuffersAndBadSizes) {
  // Assigned whole, which also drops OFN_FILEMUSTEXIST: the new.vcp typed further down does not
  // exist and must still be accepted.
  ofn_.Flags = OFN_ENABLEHOOK | OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR;
  // Taken before the dialog opens in COVERPGS, to show that OFN_NOCHANGEDIR puts drive and
  // directory back.
  const std::string before = std::string(1, dos::CurrentDrive()) + dos::CurrentDirectory();
  g_on_init = [&](HWND dialog) { Type(dialog, "COVER1.VCP"); };
  ASSERT_TRUE(GetSaveFileName(&ofn_));
  EXPECT_STREQ(file_, "f:\\quenlor\\coverpgs\\cover1.vcp");
  // The text searched for stops at the arrow, so the answer itself is not compared; the TRUE
  // result above shows that the save went ahead.
  EXPECT_NE(Slurp("win16.log").find("already exists.\nDo you want to replace it? -> "), std::string::npos);
  EXPECT_EQ(std::string(1, dos::CurrentDrive()) + dos::CurrentDirectory(), before);

  char tiny[8];
  ofn_.lpstrFile = tiny;
  ofn_.nMaxFile = sizeof tiny;
  g_on_init = [&](HWND dialog) { Type(dialog, "new.vcp"); };
  EXPECT_FALSE(GetSaveFileName(&ofn_));
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  // When the buffer is too small, its start receives the size needed instead of a name: 27
  // characters and the terminator make 28. The cast reads the byte as unsigned.
  EXPECT_EQ(static_cast<uint8_t>(tiny[0]), std::strlen("f:\\quenlor\\coverpgs\\new.vcp") + 1);

  // The size is wrong for an OPENFILENAME, so the call fails with its own error code instead of
  // looking like a cancel.
  ofn_.lStructSize = 12;
  EXPECT_FALSE(GetOpenFileName(&ofn_));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
}

}  // namespace
