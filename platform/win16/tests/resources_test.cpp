// A module's resources from its compiled script (tests/data/sample.rc):
// strings, bitmaps from a file and inline, a named raw table, a dialog's
// controls, the menu tree with its states, accelerators, a pop-up menu
// answered on the null display, and the compiler's errors.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win16/controls.h"
#include "platform/win16/dialogs.h"
#include "platform/win16/gdi.h"
#include "platform/win16/menus.h"
#include "platform/win16/resources.h"
#include "platform/win16/strings.h"
#include "platform/win16/tests/sample_ids.h"

// Registers the compiled sample script as one module and runs the win16 resource, dialog, menu and
// keyboard calls against it. A shared fixture owns a window whose procedure notes menu and command
// messages in a list, reached through a global pointer. A test acts, runs the queue where messages
// may be posted, and compares the list with the exact sequence it wants. The ResourceCompiler
// tests use no window: they write scripts to a temporary folder, run win16rc through the shell and
// read what it printed or generated. Two of them also need the netpbm or ImageMagick programs on
// the path.
WIN16_RESOURCE_SCRIPT(sample);

namespace {

using namespace win16;

constexpr WPARAM VK_F5 = 0x74;

// The static registers the module on the first call only, so all tests share one handle, and
// handles loaded under it in one place can be compared with those loaded in another.
HINSTANCE Sample() {
  static const HINSTANCE instance = RegisterModule("SAMPLE", win16_resources_sample);
  return instance;
}

// A window procedure is a plain function and cannot reach the fixture, so this points it at the
// running test's list. It is null outside SetUp to TearDown, and Recorder then notes nothing.
std::vector<std::pair<UINT, WPARAM>>* g_seen = nullptr;

// Notes the message before passing it on, so whatever DefWindowProc sends in turn lands later in
// the list. Noted messages go to DefWindowProc too, which keeps the default menu handling working.
// The LPARAM is not kept.
LRESULT Recorder(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (g_seen != nullptr && (message == WM_COMMAND || message == WM_INITMENU || message == WM_INITMENUPOPUP)) {
    g_seen->emplace_back(message, wparam);
  }
  return DefWindowProc(hwnd, message, wparam, lparam);
}

class Resources : public ::testing::Test {
 protected:
  // The list is hooked up before the window exists, since CreateWindow already calls Recorder. If
  // an ASSERT fails here, gtest skips the test body but still runs TearDown.
  void SetUp() override {
    g_seen = &seen_;
    WNDCLASS wc;
    wc.lpfnWndProc = Recorder;
    wc.hInstance = Sample();
    wc.lpszClassName = "MenuOwner";
    ASSERT_NE(RegisterClass(&wc), 0);
    hwnd_ = CreateWindow("MenuOwner", "", WS_POPUP, 0, 0, 100, 100, 0, 0, Sample(), nullptr);
    ASSERT_NE(hwnd_, 0);
  }
  // The window goes before its class, and g_seen is cleared only after that because DestroyWindow
  // still sends messages to Recorder. The environment belongs to the whole process, so the
  // variables are removed lest they steer later tests.
  void TearDown() override {
    DestroyWindow(hwnd_);
    UnregisterClass("MenuOwner", Sample());
    g_seen = nullptr;
    unsetenv("WIN16_POPUP_CHOICE");
    unsetenv("WIN16_LOG");
  }
  // Takes the posted messages and runs them.
  void Pump() {
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  }
  // Message and WPARAM pairs in order of arrival. Tests that run several cases clear it before
  // each one.
  std::vector<std::pair<UINT, WPARAM>> seen_;
  HWND hwnd_ = 0;
};

TEST_F(Resources, StringsBitmapsAndRawData) {
  char text[32];
  // 13 is the length without the closing null: 4 for "Say " with its space, 4 for the quoted hi, 1
  // for the tab and 4 for "now!".
  EXPECT_EQ(LoadString(Sample(), IDS_QUOTED, text, sizeof text), 13);
  EXPECT_STREQ(text, "Say \"hi\"\tnow!");
  EXPECT_EQ(LoadString(Sample(), 1, text, sizeof text), 17);

  // From the PBM file (black is 1 there) and inline ('#' black): a set bit
  // is white in a bitmap.
  struct Case {
    const char* name;
    std::vector<std::string> rows;
  };
  // 7 as an integer and "#7" as text must find the same bitmap, hence the same rows twice.
  const Case cases[] = {{MAKEINTRESOURCE(7), {"#.#", ".#."}}, {"glyphs", {"#..#", ".##."}}, {"#7", {"#.#", ".#."}}};
  for (const Case& c : cases) {
    const HBITMAP bitmap = LoadBitmap(Sample(), c.name);
    const Resource* r = FindNamedResource(Sample(), RT_BITMAP, c.name);
    ASSERT_NE(r, nullptr);
    const auto* bytes = static_cast<const uint8_t*>(r->data);
    for (size_t y = 0; y < c.rows.size(); ++y) {
      for (size_t x = 0; x < c.rows[y].size(); ++x) {
        // Four bytes come before the rows, and each row takes two bytes, leftmost pixel in the
        // highest bit. The row "#.#" has only x = 1 white, which is bit 0x40 of its first byte;
        // ".#." has x = 0 and x = 2 white, 0x80 and 0x20.
        const bool white = bytes[4 + y * 2 + x / 8] & (0x80 >> (x % 8));
        EXPECT_EQ(white, c.rows[y][x] == '.') << x << "," << y;
      }
    }
    if (bitmap != 0) DeleteObject(bitmap);
  }

  const HRSRC table = FindResource(Sample(), "Table", MAKEINTRESOURCE(RT_RCDATA));
  ASSERT_NE(table, 0);
  // The size is exact: the data ends with 'a', 'b', with neither a closing null nor padding
  // counted.
  EXPECT_EQ(SizeofResource(Sample(), table), 12u);
  const HGLOBAL loaded = LoadResource(Sample(), table);
  const auto* data = static_cast<const uint8_t*>(LockResource(loaded));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(data, data + 12), (std::vector<uint8_t>{1, 0, 3, 2, 0xFF, 0xFF, 7, 0, 0, 0, 'a', 'b'}));
  FreeResource(loaded);
  EXPECT_EQ(FindResource(Sample(), "NOSUCH", MAKEINTRESOURCE(RT_RCDATA)), 0);
  // The name is there, apart from its case, but as raw data. The type is part of the key, so
  // asking for a bitmap must fail.
  EXPECT_EQ(FindResource(Sample(), "TABLE", MAKEINTRESOURCE(RT_BITMAP)), 0);
  const HCURSOR fifty = LoadCursor(Sample(), MAKEINTRESOURCE(50));
  const HCURSOR arrow = LoadCursor(Sample(), "arrow");  // by its name, in any case
  EXPECT_NE(fifty, 0);
  EXPECT_NE(arrow, 0);
  EXPECT_NE(arrow, fifty);
  // "#50" is read as the number 50, and loading the same cursor again gives the same handle.
  EXPECT_EQ(LoadCursor(Sample(), "#50"), fifty);
  EXPECT_EQ(LoadCursor(Sample(), "NOSUCH"), 0);
}

TEST_F(Resources, TheDialogsControlsComeWithTheirDefaultStyles) {
  const HWND dialog = CreateDialog(Sample(), MAKEINTRESOURCE(300), 0, nullptr);
  ASSERT_NE(dialog, 0);
  char caption[32];
  GetWindowText(dialog, caption, sizeof caption);
  EXPECT_STREQ(caption, "Send a fax");
  struct Case {
    int id;
    const char* cls;
    // Bits that must all be on, and bits that must all be off. Zero in the second asks for
    // nothing.
    LONG set, clear;
  };
  const Case cases[] = {
      {IDC_NUMBER, "edit", WS_TABSTOP | 0x80 /* ES_AUTOHSCROLL */, WS_BORDER},  // NOT WS_BORDER
      {102, "button", BS_AUTOCHECKBOX | WS_TABSTOP, 0},
      {103, "listbox", LBS_NOTIFY | WS_TABSTOP, WS_BORDER},
      {IDOK, "button", BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
      {IDCANCEL, "button", WS_TABSTOP, BS_DEFPUSHBUTTON},
  };
  for (const Case& c : cases) {
    const HWND item = GetDlgItem(dialog, c.id);
    ASSERT_NE(item, 0) << c.id;
    char cls[16];
    GetClassName(item, cls, sizeof cls);
    EXPECT_STREQ(cls, c.cls);
    const LONG style = GetWindowLong(item, GWL_STYLE);
    // The mask holds only the expected bits, so further style bits do not fail the case; a bit
    // that must be absent has to be named in the clear column. Being a visible child is required
    // of every control.
    EXPECT_EQ(style & (c.set | WS_VISIBLE | WS_CHILD), c.set | WS_VISIBLE | WS_CHILD) << c.id;
    EXPECT_EQ(style & c.clear, 0) << c.id;
  }
  DestroyWindow(dialog);
  const HWND small = CreateDialog(Sample(), "SMALL", 0, nullptr);  // a dialog by its name
  ASSERT_NE(small, 0);
  EXPECT_NE(GetDlgItem(small, 1), 0);
  DestroyWindow(small);
}

TEST_F(Resources, MenusFromTheScriptAndByCalls) {
  // The checks below walk this tree: the bar's first item opens a pop-up of four entries, which
  // are 100, a separator, a nested pop-up starting with 110, and 101 (Exit).
  const HMENU bar = LoadMenu(Sample(), MAKEINTRESOURCE(1));
  ASSERT_NE(bar, 0);
  ASSERT_EQ(GetMenuItemCount(bar), 2);
  const HMENU file = GetSubMenu(bar, 0);
  ASSERT_EQ(GetMenuItemCount(file), 4);
  EXPECT_EQ(GetMenuItemID(file, 0), 100);
  // MF_BYPOSITION makes 1 the second entry, counted from zero, and not the command 1.
  EXPECT_EQ(GetMenuState(file, 1, MF_BYPOSITION), static_cast<int>(MF_SEPARATOR));
  EXPECT_EQ(GetMenuItemID(file, 2), -1);  // a pop-up
  EXPECT_EQ(GetMenuItemID(GetSubMenu(file, 2), 0), 110);
  EXPECT_EQ(GetMenuState(bar, 200, MF_BYCOMMAND), static_cast<int>(MF_GRAYED));
  char text[16];
  // The "&" that marks the letter is part of the text and counts, so 5 and not 4.
  EXPECT_EQ(GetMenuString(bar, 101, text, sizeof text, MF_BYCOMMAND), 5);
  EXPECT_STREQ(text, "E&xit");

  // States by command reach into pop-ups, and answer the state before.
  EXPECT_EQ(CheckMenuItem(bar, 110, MF_BYCOMMAND | MF_UNCHECKED), static_cast<int>(MF_CHECKED));
  EXPECT_EQ(CheckMenuItem(bar, 110, MF_BYCOMMAND | MF_CHECKED), static_cast<int>(MF_UNCHECKED));
  EXPECT_EQ(EnableMenuItem(bar, 200, MF_BYCOMMAND | MF_ENABLED), static_cast<int>(MF_GRAYED));
  // An unknown command answers -1, since 0 is already a real earlier state: MF_ENABLED and
  // MF_UNCHECKED are both 0.
  EXPECT_EQ(EnableMenuItem(bar, 999, MF_BYCOMMAND), -1);

  // The window's menu: a chosen enabled command arrives as WM_COMMAND
  // after WM_INITMENU and WM_INITMENUPOPUP; a grayed one never does.
  ASSERT_TRUE(SetMenu(hwnd_, bar));
  EXPECT_EQ(GetMenu(hwnd_), bar);
  EnableMenuItem(bar, 100, MF_BYCOMMAND | MF_GRAYED);
  // The list compared below is not cleared in between and holds only the messages for 101, so the
  // refused command must not send even a WM_INITMENU.
  EXPECT_FALSE(ChooseMenuCommand(hwnd_, 100));
  EXPECT_TRUE(ChooseMenuCommand(hwnd_, 101));
  // Runs the queue first, so the comparison sees WM_COMMAND even when it was posted and not sent.
  Pump();
  const std::vector<std::pair<UINT, WPARAM>> want = {
      {WM_INITMENU, bar}, {WM_INITMENUPOPUP, file}, {WM_COMMAND, 101}};
  EXPECT_EQ(seen_, want);

  // Built by calls; DeleteMenu takes the pop-up with it.
  const HMENU made = CreateMenu();
  const HMENU popup = CreatePopupMenu();
  ASSERT_TRUE(AppendMenu(popup, MF_STRING, 10, "&Ten"));
  ASSERT_TRUE(AppendMenu(made, MF_POPUP, popup, "&Pop"));
  // Inserting at 0 pushes the pop-up to position 1, which is the position DeleteMenu names below.
  ASSERT_TRUE(InsertMenu(made, 0, MF_BYPOSITION | MF_STRING, 5, "&Five"));
  EXPECT_EQ(GetMenuItemID(made, 0), 5);
  EXPECT_TRUE(DeleteMenu(made, 1, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(popup));
  EXPECT_TRUE(DestroyMenu(made));
  // A window destroys the menu it still has. Taking the bar off first leaves it to the test, and
  // the DestroyMenu after it succeeds only because SetMenu with 0 does not destroy the old menu.
  EXPECT_TRUE(SetMenu(hwnd_, 0));
  EXPECT_TRUE(DestroyMenu(bar));
}

// A class's menu comes with each top-level window of it, and goes when
// the window is destroyed.
TEST_F(Resources, AClassMenuComesAndGoesWithItsWindow) {
  WNDCLASS wc;
  wc.lpfnWndProc = Recorder;
  wc.hInstance = Sample();
  wc.lpszClassName = "WithMenu";
  // CreateWindow below passes 0 as its menu, so the bar can come only from the class.
  wc.lpszMenuName = MAKEINTRESOURCE(1);
  ASSERT_NE(RegisterClass(&wc), 0);
  const HWND h = CreateWindow("WithMenu", "", WS_POPUP | WS_BORDER, 0, 0, 100, 100, 0, 0, Sample(), nullptr);
  const HMENU bar = GetMenu(h);
  ASSERT_NE(bar, 0);
  EXPECT_EQ(GetMenuItemCount(bar), 2);
  RECT client;
  GetClientRect(h, &client);
  // 80 rows are left: one pixel of border at the top and one at the bottom, and 18 for the bar.
  EXPECT_EQ(client.bottom, 100 - 2 - 18);  // the menu bar is part of the frame from the start
  DestroyWindow(h);
  // The test never destroys the bar itself; the window owns its copy of the class menu.
  EXPECT_FALSE(IsMenu(bar));
  UnregisterClass("WithMenu", Sample());
}

// The menu bar from the keyboard: Alt+letter, Alt alone or F10, then the
// items' letters; Escape and unknown letters end it.
TEST_F(Resources, TheMenuBarFromTheKeyboard) {
  const HMENU bar = LoadMenu(Sample(), MAKEINTRESOURCE(1));
  ASSERT_TRUE(SetMenu(hwnd_, bar));
  const HMENU file = GetSubMenu(bar, 0);
  // Key input goes to the window with the focus.
  SetFocus(hwnd_);
  // Queues a whole key sequence, each key with true for down and false for up. Nothing is
  // dispatched until run takes the messages.
  auto type = [](std::vector<std::pair<WORD, bool>> keys) {
    for (auto [vk, down] : keys) PostKeyInput(vk, 0, down);
  };
  // TranslateMessage is needed because the menu letters come as characters, made from the key-down
  // messages. The list is returned as a copy, so clearing seen_ for the next case does not touch
  // it.
  auto run = [&] {
    seen_.clear();
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
    return seen_;
  };
  constexpr WORD kAlt = VK_MENU, kF10 = 0x79;
  using Seen = std::vector<std::pair<UINT, WPARAM>>;
  const size_t beeps = MessageBeepCount();
  struct Case {
    const char* what;
    std::vector<std::pair<WORD, bool>> keys;
    Seen want;
  };
  const std::vector<Case> cases = {
      {"Alt+F, X", {{kAlt, true}, {'F', true}, {'F', false}, {kAlt, false}, {'X', true}, {'X', false}},
       {{WM_INITMENU, bar}, {WM_INITMENUPOPUP, file}, {WM_COMMAND, 101}}},
      {"Alt alone, F, O", {{kAlt, true}, {kAlt, false}, {'F', true}, {'F', false}, {'O', true}, {'O', false}},
       {{WM_INITMENU, bar}, {WM_INITMENUPOPUP, file}, {WM_COMMAND, 100}}},
      {"F10, H (grayed)", {{kF10, true}, {kF10, false}, {'H', true}, {'H', false}}, {{WM_INITMENU, bar}}},
      {"Alt+F, Escape", {{kAlt, true}, {'F', true}, {'F', false}, {kAlt, false}, {VK_ESCAPE, true}, {VK_ESCAPE, false}},
       {{WM_INITMENU, bar}, {WM_INITMENUPOPUP, file}}},
      {"Alt+Q (no such item)", {{kAlt, true}, {'Q', true}, {'Q', false}, {kAlt, false}}, {{WM_INITMENU, bar}}},
      // The arrow keys: Down skips the separator, Enter opens the pop-up
      // "&Recent" and takes its item; Up goes round to the last item.
      {"Alt+F, Down, Enter, Enter",
       {{kAlt, true}, {'F', true}, {'F', false}, {kAlt, false}, {VK_DOWN, true}, {VK_RETURN, true}, {VK_RETURN, true}},
       {{WM_INITMENU, bar}, {WM_INITMENUPOPUP, file}, {WM_INITMENUPOPUP, GetSubMenu(file, 2)}, {WM_COMMAND, 110}}},
      {"Alt+F, Up, Enter", {{kAlt, true}, {'F', true}, {'F', false}, {kAlt, false}, {VK_UP, true}, {VK_RETURN, true}},
       {{WM_INITMENU, bar}, {WM_INITMENUPOPUP, file}, {WM_COMMAND, 101}}},
      {"F10, Right, Down (grayed)", {{kF10, true}, {kF10, false}, {VK_RIGHT, true}, {VK_DOWN, true}}, {{WM_INITMENU, bar}}},
      {"F10, Down, Enter", {{kF10, true}, {kF10, false}, {VK_DOWN, true}, {VK_RETURN, true}},
       {{WM_INITMENU, bar}, {WM_INITMENUPOPUP, file}, {WM_COMMAND, 100}}},
  };
  // The cases share one window and one menu and run in order, so a menu left active by one case
  // would show up in the next one's list.
  for (const Case& c : cases) {
    type(c.keys);
    EXPECT_EQ(run(), c.want) << c.what;
  }
  // Counted over the whole table: the grayed H and the Escape must therefore stay silent.
  EXPECT_EQ(MessageBeepCount(), beeps + 1);  // for the Q
  SetMenu(hwnd_, 0);
  DestroyMenu(bar);
}

// Alt+letter opens the bar's pop-up whose "&" letter it is, in either case,
// however many items the pop-up has (a count of eight and more must not
// read as a separator).
TEST_F(Resources, AltAndALetterOpensThePopupOfThatLetter) {
  const HMENU bar = CreateMenu();
  const char* names[] = {"&File", "&Edit", "&Object", "&Insert", "&View", "&Window", "&Help"};
  // GetMenuState gives a pop-up's item count in the high byte, where MF_SEPARATOR is 0x0800.
  // Counts 14 (0x0E00) and 9 (0x0900) contain that bit, while 5, 3 and 4 do not, so both sorts are
  // tried.
  const int items[] = {14, 14, 5, 3, 9, 4, 4};
  for (int i = 0; i < 7; ++i) {
    const HMENU popup = CreatePopupMenu();
    // The ids repeat from one pop-up to the next. That does no harm, as the test only opens
    // pop-ups and chooses no command.
    for (int k = 0; k < items[i]; ++k) AppendMenu(popup, MF_STRING, static_cast<UINT>(200 + k), "&Paste\tCtrl+V");
    AppendMenu(bar, MF_POPUP, popup, names[i]);
  }
  ASSERT_TRUE(SetMenu(hwnd_, bar));
  SetFocus(hwnd_);
  for (int i = 0; i < 7; ++i) {
    for (bool shifted : {false, true}) {
      // The character after the "&". For the letters A to Z the capital's code is also the virtual
      // key, so it can be posted as it is.
      const WORD letter = static_cast<WORD>(names[i][1]);
      // Shift goes down before Alt and up after it, so the letter arrives as a capital; without it
      // the same key gives the small letter.
      if (shifted) PostKeyInput(VK_SHIFT, 0, true);
      for (auto [vk, down] : {std::pair{WORD{VK_MENU}, true}, std::pair{letter, true},
                              std::pair{letter, false}, std::pair{WORD{VK_MENU}, false}})
        PostKeyInput(vk, 0, down);
      if (shifted) PostKeyInput(VK_SHIFT, 0, false);
      seen_.clear();
      MSG m;
      while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
      }
      // No keys close the pop-up between rounds, yet each round must start with WM_INITMENU: Alt
      // and the next letter begin the menu afresh.
      const std::vector<std::pair<UINT, WPARAM>> want = {{WM_INITMENU, bar},
                                                         {WM_INITMENUPOPUP, GetSubMenu(bar, i)}};
      EXPECT_EQ(seen_, want) << names[i] << (shifted ? " with Shift" : "");
    }
  }
  SetMenu(hwnd_, 0);
  DestroyMenu(bar);
}

TEST_F(Resources, TrackPopupMenuAnswersFromItsSettingAndLogs) {
  // An array and not a pointer to a literal, because mkstemp writes the real name over the X's.
  char log_name[] = "/tmp/win16-popup-XXXXXX";
  const int fd = mkstemp(log_name);
  ASSERT_GE(fd, 0);
  // Only the name is wanted; the log is opened again by that name through WIN16_LOG.
  close(fd);
  setenv("WIN16_LOG", log_name, 1);
  const HMENU popup = CreatePopupMenu();
  AppendMenu(popup, MF_STRING, 10, "&Open");
  AppendMenu(popup, MF_SEPARATOR, 0, nullptr);
  AppendMenu(popup, MF_STRING | MF_GRAYED, 11, "&Print");
  AppendMenu(popup, MF_STRING, 12, "E&xit");
  struct Case {
    const char* choice;  // null: unset
    int command;         // 0: none
  };
  // The choice matches an item's text without its "&" ("Exit" finds "E&xit") or its command number
  // ("10"). A grayed item and a text that no item has both count as no choice.
  const Case cases[] = {{nullptr, 0}, {"Exit", 12}, {"10", 10}, {"Print", 0}, {"Nothing", 0}};
  for (const Case& c : cases) {
    if (c.choice) setenv("WIN16_POPUP_CHOICE", c.choice, 1);
    else unsetenv("WIN16_POPUP_CHOICE");
    seen_.clear();
    EXPECT_EQ(TrackPopupMenu(popup, TPM_LEFTALIGN, 10, 10, 0, hwnd_, nullptr), c.command != 0);
    Pump();
    // The pop-up is announced in every case, even when nothing is chosen; only the WM_COMMAND
    // depends on the choice.
    std::vector<std::pair<UINT, WPARAM>> want = {{WM_INITMENUPOPUP, popup}};
    if (c.command) want.emplace_back(WM_COMMAND, c.command);
    EXPECT_EQ(seen_, want) << (c.choice ? c.choice : "(unset)");
  }
  std::ifstream in(log_name);
  std::string first;
  std::getline(in, first);
  // One log line a call, in the order of the cases: this is the unset choice and the next is
  // "Exit", so reordering the first two cases changes both. Items are joined by "|", a separator
  // shows as "-" and a grayed item ends in "[off]".
  EXPECT_EQ(first, "TrackPopupMenu: &Open|-|&Print[off]|E&xit -> (none)");
  std::string second;
  std::getline(in, second);
  EXPECT_EQ(second, "TrackPopupMenu: &Open|-|&Print[off]|E&xit -> E&xit");
  DestroyMenu(popup);
  std::remove(log_name);
}

TEST_F(Resources, AcceleratorsByTable) {
  const HACCEL table = LoadAccelerators(Sample(), MAKEINTRESOURCE(1));
  ASSERT_NE(table, 0);
  struct Case {
    UINT message;
    WPARAM key;
    bool shift, control, alt;
    int command;  // 0: not translated
  };
  // Ctrl keeps the low five bits of a letter: 'O' is 0x4F, and 0x4F & 0x1F is 15, the key of the
  // first case.
  const Case cases[] = {
      {WM_CHAR, 15, false, true, false, 100},            // "^O" as the character Ctrl+O makes
      {WM_KEYDOWN, 'O', false, true, false, 0},          // ... not as the key
      {WM_SYSCHAR, 'x', false, false, true, 101},        // "x", ALT
      {WM_CHAR, 'x', false, false, false, 0},
      {WM_KEYDOWN, VK_F5, false, false, false, 102},
      {WM_KEYDOWN, VK_F5, true, false, false, 0},         // the shift state must match
      {WM_KEYDOWN, 'S', true, true, false, 103},
      {WM_KEYDOWN, 'S', false, true, false, 0},
      {WM_KEYUP, VK_F5, false, false, false, 0},
  };
  for (const Case& c : cases) {
    // The messages are built by hand and no keys are really pressed, so the modifiers are set in
    // the keyboard state, where 0x80 means held down. A fresh table each time keeps one case's
    // modifiers out of the next.
    uint8_t state[256] = {};
    if (c.shift) state[VK_SHIFT] = 0x80;
    if (c.control) state[VK_CONTROL] = 0x80;
    if (c.alt) state[VK_MENU] = 0x80;
    SetKeyboardState(state);
    seen_.clear();
    MSG msg;
    msg.hwnd = hwnd_;
    msg.message = c.message;
    msg.wParam = c.key;
    // Bit 29 of a key message's LPARAM tells that Alt was down.
    msg.lParam = c.alt ? (1 << 29) : 0;
    EXPECT_EQ(TranslateAccelerator(hwnd_, table, &msg), c.command != 0) << c.message << " " << c.key;
    // The window has no menu yet, so a match gives WM_COMMAND alone. The queue is not run before
    // the comparison: the command must have been sent by the time TranslateAccelerator returns.
    std::vector<std::pair<UINT, WPARAM>> want;
    if (c.command) want.emplace_back(WM_COMMAND, c.command);
    EXPECT_EQ(seen_, want) << c.message << " " << c.key;
  }
  uint8_t none[256] = {};
  SetKeyboardState(none);
  // A command whose menu item is grayed takes the key and sends nothing.
  const HMENU bar = LoadMenu(Sample(), MAKEINTRESOURCE(1));
  SetMenu(hwnd_, bar);
  EnableMenuItem(bar, 102, MF_BYCOMMAND | MF_GRAYED);
  MSG f5;
  f5.hwnd = hwnd_;
  f5.message = WM_KEYDOWN;
  f5.wParam = VK_F5;
  seen_.clear();
  // Returning 1 means the key is used up, whether or not a command was sent.
  EXPECT_EQ(TranslateAccelerator(hwnd_, table, &f5), 1);  // 102 is in no menu: sent
  AppendMenu(GetSubMenu(bar, 0), MF_STRING | MF_GRAYED, 102, "&Refresh");
  EXPECT_EQ(TranslateAccelerator(hwnd_, table, &f5), 1);
  // The first call gives WM_INITMENU and WM_COMMAND. The second gives only WM_INITMENU, since by
  // then 102 is a grayed item of the menu.
  const std::vector<std::pair<UINT, WPARAM>> want = {{WM_INITMENU, bar}, {WM_COMMAND, 102}, {WM_INITMENU, bar}};
  EXPECT_EQ(seen_, want);
  SetMenu(hwnd_, 0);
  DestroyMenu(bar);
}

// Bad scripts stop the build with the script's name and line.
TEST(ResourceCompiler, ErrorsNameTheLine) {
  struct Case {
    const char* script;
    const char* message;
  };
  // Lines count from 1: in the first script the short row "#" is the fourth line. A missing END is
  // reported at the last line there is.
  const Case cases[] = {
      {"1 BITMAP\nBEGIN\n\"#.\"\n\"#\"\nEND\n", ":4: rows of different widths"},
      {"1 WIDGET\n", ":1: unknown resource type WIDGET"},
      {"STRINGTABLE\nBEGIN\n1, \"open\n", ":3: a string without its closing quote"},
      {"1 MENU\nBEGIN\nMENUITEM \"&Open\", 100\n", ":3: END is missing"},
      {"1 DIALOG 0, 0, 10, 10\nBEGIN\nSPINNER 1, 2, 3, 4, 5\nEND\n", ":3: unknown control SPINNER"},
      {"2 BITMAP \"missing.pbm\"\n", ":1: cannot read"},
  };
  char dir[] = "/tmp/win16rc-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string script = std::string(dir) + "/bad.rc", out = std::string(dir) + "/out.cpp",
                    err = std::string(dir) + "/err.txt";
  for (const Case& c : cases) {
    // The temporary stream closes at the end of the statement, so the script is complete on disk
    // before the compiler starts. Each case overwrites the one before.
    std::ofstream(script) << c.script;
    const std::string command = std::string(VELMIRA_BIN) + "/win16rc " + script + " " + out + " x 2> " + err;
    EXPECT_NE(std::system(command.c_str()), 0) << c.script;
    std::ifstream in(err);
    // The extra parentheses keep this from being read as the declaration of a function.
    std::string message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The script's path joined to the message gives the form path:line: text. It is searched for,
    // not compared whole, so more may follow it.
    EXPECT_NE(message.find(script + c.message), std::string::npos) << message;
  }
  std::remove(script.c_str());
  std::remove(out.c_str());
  std::remove(err.c_str());
  // rmdir removes only an empty folder, so the three files go first.
  rmdir(dir);
}

// A BMP file, written by netpbm from the same picture at 1, 8 and 24 bits
// a pixel, compiles to the same bitmap as the PBM file.
TEST(ResourceCompiler, BmpFilesGiveTheSameBitmapAsPbm) {
  char dir[] = "/tmp/win16rc-bmp-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string d = dir;
  // A picture with rows of odd widths, so row padding matters.
  std::ofstream(d + "/p.pbm") << "P1\n13 3\n1 0 1 1 0 0 0 1 1 1 1 0 1\n0 1 0 0 1 1 1 0 0 0 0 1 0\n1 1 1 1 1 1 1 1 1 1 1 1 0\n";
  auto compile = [&](const std::string& file) {
    // The picture is named without its folder while the compiler runs from the test's own
    // directory, so it must be looked up beside the script.
    std::ofstream(d + "/s.rc") << "1 BITMAP \"" << file << "\"\n";
    const std::string command = std::string(VELMIRA_BIN) + "/win16rc " + d + "/s.rc " + d + "/out.cpp x";
    // An ASSERT cannot be used in a function that returns a value, so failure comes back as a text
    // for the caller to compare.
    if (std::system(command.c_str()) != 0) return std::string("<failed>");
    std::ifstream in(d + "/out.cpp");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only the text from here on is compared; what stands before it may differ from one source
    // file to another.
    return text.substr(text.find("namespace {"));
  };
  const std::string want = compile("p.pbm");
  // Without this check, a compiler that failed on every file would give equal results and pass.
  ASSERT_NE(want, "<failed>");
  struct Case {
    const char* command;
    const char* file;
  };
  // A row of 13 pixels takes 2, 13 or 39 bytes at 1, 8 or 24 bits, and BMP pads it to a multiple
  // of four: 4, 16 or 40.
  const Case cases[] = {{"ppmtobmp p.pbm > p1.bmp", "p1.bmp"},
                        {"pnmtopnm -plain p.pbm | pgmtoppm white | ppmtobmp -bpp 8 > p8.bmp", "p8.bmp"},
                        {"pbmtopgm 1 1 p.pbm | pgmtoppm white | ppmtobmp -bpp 24 > p24.bmp", "p24.bmp"}};
  for (const Case& c : cases) {
    const std::string command = "cd " + d + " && " + c.command + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << c.command;
    EXPECT_EQ(compile(c.file), want) << c.file;
  }
  std::filesystem::remove_all(d);
}

// An icon file written by ImageMagick (32 bits with alpha, and 4 bits with
// a palette) compiles to the same masks as the picture drawn in rows: black
// and white opaque, the transparent part clear.
TEST(ResourceCompiler, IconFilesGiveTheirMasks) {
  char dir[] = "/tmp/win16rc-ico-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string d = dir;
  auto masks = [&](const std::string& script) {
    std::ofstream(d + "/s.rc") << script;
    const std::string command = std::string(VELMIRA_BIN) + "/win16rc " + d + "/s.rc " + d + "/out.cpp x 2>/dev/null";
    if (std::system(command.c_str()) != 0) return std::string("<failed>");
    std::ifstream in(d + "/out.cpp");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Cuts out the first cursor array alone. Icons and cursors are both written under this name,
    // so the result of an ICON line can be compared with that of a CURSOR line.
    const size_t from = text.find("kCursor0[] = {"), to = text.find("};", from);
    return text.substr(from, to - from);
  };
  std::string rows;
  // Rows 0 to 7 are eight black pixels and eight white ones, rows 8 to 15 all transparent.
  for (int y = 0; y < 16; ++y) rows += y < 8 ? "  \"########oooooooo\"\n" : "  \"................\"\n";
  const std::string want = masks("1 ICON\nBEGIN\n" + rows + "END\n");
  ASSERT_NE(want, "<failed>");
  // The same picture as the rows: the rectangles' corners are inclusive, so 0,0 to 7,7 covers
  // eight by eight pixels, and whatever is not drawn stays transparent.
  const std::string draw = "convert -size 16x16 xc:none -fill black -draw 'rectangle 0,0 7,7' -fill white "
                           "-draw 'rectangle 8,0 15,7' ";
  ASSERT_EQ(std::system(("cd " + d + " && " + draw + "p32.ico && " + draw + "-type palettealpha p4.ico").c_str()), 0);
  EXPECT_EQ(masks("1 ICON \"p32.ico\"\n"), want);
  EXPECT_EQ(masks("1 CURSOR \"p4.ico\"\n"), want);
  // The length 6 is given because the text starts with a null and would otherwise end there. The
  // sixteen 0xFF bytes after it claim a size and an offset far beyond the 22 bytes of the file.
  std::ofstream(d + "/bad.ico") << std::string("\0\0\1\0\1\0", 6) << std::string(16, '\xFF');
  EXPECT_EQ(masks("1 ICON \"bad.ico\"\n"), "<failed>");  // a damaged file stops the build
  std::filesystem::remove_all(d);
}

}  // namespace
