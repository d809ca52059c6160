// KXHOOK loaded and driven by the kx stand-in on the null display: the
// keyboard hook on the compose window, the message hook's forwarding, and the
// library's exports.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "clientlibs/kx/kx.h"
#include "platform/win16/controls.h"
#include "platform/win16/modules.h"

namespace {

using namespace win16;

// Loads KXHOOK into a fresh kx client for each fixture test, installs one of its hooks, feeds it
// keys or posted messages, and compares the compose field's text and the recorded events with what
// the hook should let through, swallow or forward. A hook has to be installed before the input is
// sent, and posted input takes effect only once Pump has run. The last test goes through kx::Run
// instead and checks the program's printed output and exit codes.
class KxHook : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(client_.Start(KXHOOK_PATH, &error)) << error;
    // Starting the client may record events of its own; dropping them lets the tests compare exact
    // counts.
    client_.events().clear();
  }
  // Returns copies in recorded order, so a result stays valid after client_.events() is cleared.
  std::vector<kx::Event> Events(const std::string& what) {
    std::vector<kx::Event> out;
    for (const kx::Event& e : client_.events()) {
      if (e.what == what) out.push_back(e);
    }
    return out;
  }
  kx::Client client_;
};

// A hook installed before the library's, to see what the library passes on.
int g_older_calls = 0;
// Returns without calling any further hook, so the counter rises by one for each call that gets
// this far down the chain.
LRESULT OlderHook(int16_t, WPARAM, LPARAM) {
  ++g_older_calls;
  return 0;
}

TEST_F(KxHook, EnterInsertsReturnAndCtrlEnterSendsTheCommand) {
  client_.InstallKeyboardHook();
  client_.TypeScript("ab{ENTER}c");
  EXPECT_EQ(client_.EditText(), "ab\r\nc");
  // Enter's press and release never reach the window.
  for (const kx::Event& e : Events("key")) EXPECT_NE(e.wparam, VK_RETURN);
  EXPECT_TRUE(Events("command").empty());

  client_.TypeScript("^{ENTER}");
  EXPECT_EQ(client_.EditText(), "ab\r\nc");  // nothing inserted
  const auto commands = Events("command");
  // Fatal on a wrong count, because the next lines index the first element.
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].wparam, 9999);
  EXPECT_EQ(commands[0].lparam, 0);
}

TEST_F(KxHook, TabReplacesTheSelectionAndCtrlTabMovesTheFocus) {
  client_.InstallKeyboardHook();
  SetWindowText(client_.edit(), "one two");
  // Selects from 3 up to 4, which is just the space in "one two", so the tab character takes its
  // place.
  SendMessage(client_.edit(), EM_SETSEL, 0, MAKELPARAM(3, 4));
  client_.TypeScript("{TAB}");
  EXPECT_EQ(client_.EditText(), "one\ttwo");
  for (const kx::Event& e : Events("key")) EXPECT_NE(e.wparam, VK_TAB);

  struct Case {
    const char* keys;
    int16_t focus;  // control id that has the focus afterwards
  };
  // The focus carries over from case to case, so their order matters: forward through 1, 2 and
  // 853, then back through 2 and 1.
  for (const Case& c : {Case{"^{TAB}", 1}, Case{"^{TAB}", 2}, Case{"^{TAB}", 853},
                        Case{"^+{TAB}", 2}, Case{"^+{TAB}", 1}}) {
    client_.TypeScript(c.keys);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.focus) << c.keys;
  }
  EXPECT_EQ(client_.EditText(), "one\ttwo");
}

TEST_F(KxHook, OtherKeysPassUntouchedAndStopTheChain) {
  // Installed first, so the library's hook runs ahead of it and decides whether it is called at
  // all.
  const HHOOK older = SetWindowsHookEx(WH_KEYBOARD, OlderHook, 0, 0);
  client_.InstallKeyboardHook();
  // The counter is a global and keeps its value between tests, so it is reset here.
  g_older_calls = 0;
  client_.TypeScript("hi{F1}");
  EXPECT_EQ(client_.EditText(), "hi");
  EXPECT_EQ(Events("key").size(), 6u);  // H, I and F1, pressed and released
  client_.TypeScript("{ENTER}");
  EXPECT_EQ(g_older_calls, 0);  // neither passed keys nor taken ones reach it

  // Negative codes beep and go on down the chain.
  const size_t beeps = MessageBeepCount();
  // Calls the hook procedure directly with code -1, with no key involved; the older hook's count
  // goes from 0 to 1.
  client_.keyboard_hook()(-1, 0, 0);
  EXPECT_EQ(MessageBeepCount(), beeps + 1);
  EXPECT_EQ(g_older_calls, 1);
  UnhookWindowsHookEx(older);
}

TEST_F(KxHook, KeysOnlyLookedAtAreHandledOnce) {
  client_.InstallKeyboardHook();
  // The client's idle loop peeks at each message before taking it: Enter and
  // Tab still insert one character each.
  PostKeyInput(VK_RETURN, kx::ScanCode(VK_RETURN), true);
  PostKeyInput(VK_RETURN, kx::ScanCode(VK_RETURN), false);
  PostKeyInput(VK_TAB, kx::ScanCode(VK_TAB), true);
  PostKeyInput(VK_TAB, kx::ScanCode(VK_TAB), false);
  // With peek_first the hook can meet the same key twice, once on the look and once on the
  // removal. Acting on both would give two line breaks and two tabs.
  client_.Pump(/*peek_first=*/true);
  EXPECT_EQ(client_.EditText(), "\r\n\t");
  EXPECT_TRUE(Events("key").empty());
}

TEST_F(KxHook, MessageHookForwardsLowWord0206WhileEnabled) {
  client_.InstallMessageHook();
  const HWND target = client_.compose();
  // Marks the whole window as painted, so that no WM_PAINT for it mixes with the posted messages.
  ValidateRect(target, nullptr);
  PostMessage(target, WM_USER + 5, 7, MAKELPARAM(0x0206, 0x1234));
  client_.Pump();
  EXPECT_TRUE(Events("forwarded").empty());  // forwarding is off at load

  client_.EnableForwarding(true);
  struct Case {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    bool forwarded;
  };
  // WM_RBUTTONDBLCLK is itself 0x0206. The fourth case shows that this number as the message does
  // not trigger forwarding; the fifth shows that the low word of lparam does.
  const Case cases[] = {
      {WM_USER + 5, 7, MAKELPARAM(0x0206, 0x1234), true},
      {WM_USER + 6, 8, MAKELPARAM(0x0206, 0xFFFF), true},   // whatever the high word
      {WM_USER + 7, 9, MAKELPARAM(0x0207, 0x0000), false},
      {WM_RBUTTONDBLCLK, 1, MAKELPARAM(16, 16), false},     // the message number does not count
      {WM_RBUTTONDBLCLK, 2, MAKELPARAM(0x0206, 16), true},  // forwarded once, not for ever
  };
  for (const Case& c : cases) {
    // Cleared for each case, so the count below belongs to this one message.
    client_.events().clear();
    PostMessage(target, c.message, c.wparam, c.lparam);
    client_.Pump();
    const auto forwarded = Events("forwarded");
    ASSERT_EQ(forwarded.size(), c.forwarded ? 1u : 0u) << c.message;
    if (!c.forwarded) continue;
    EXPECT_EQ(forwarded[0].message, client_.forward_message());
    EXPECT_EQ(forwarded[0].wparam, c.wparam);
    // The forwarded lparam holds the original message number in its low word and the target window
    // in its high word; the original lparam is not passed along. For WM_USER + 5 the low word is
    // 0x0405.
    EXPECT_EQ(forwarded[0].lparam, MAKELPARAM(static_cast<WORD>(c.message), target));
  }

  client_.EnableForwarding(false);
  client_.events().clear();
  PostMessage(target, WM_USER + 5, 7, MAKELPARAM(0x0206, 0));
  client_.Pump();
  EXPECT_TRUE(Events("forwarded").empty());
  EXPECT_TRUE(client_.RemoveMessageHook());
  // The second removal finds nothing installed and reports false.
  EXPECT_FALSE(client_.RemoveMessageHook());
}

TEST_F(KxHook, InstallingTwiceDoesNotChainTheHookToItself) {
  HOOKPROC older = SetWindowsHook(WH_GETMESSAGE, [](int16_t, WPARAM, LPARAM) -> LRESULT {
    return 0;
  });
  client_.InstallMessageHook();
  // If the second install recorded the library's own hook as the next one, the negative code below
  // would make it call itself without end.
  client_.InstallMessageHook();
  client_.EnableForwarding(true);
  // A negative code goes to the hook installed before, once, and returns.
  EXPECT_EQ(client_.message_hook()(-1, 0, 0), 0);
  PostMessage(client_.compose(), WM_USER, 1, MAKELPARAM(0x0206, 0));
  client_.Pump();
  EXPECT_EQ(Events("forwarded").size(), 1u);  // not twice
  // One removal undoes both installs: the message posted next is not forwarded.
  EXPECT_TRUE(client_.RemoveMessageHook());
  client_.events().clear();
  PostMessage(client_.compose(), WM_USER, 1, MAKELPARAM(0x0206, 0));
  client_.Pump();
  EXPECT_TRUE(Events("forwarded").empty());
  // Installed again after the removal, it works as the first time.
  client_.InstallMessageHook();
  PostMessage(client_.compose(), WM_USER, 1, MAKELPARAM(0x0206, 0));
  client_.Pump();
  // Forwarding was not enabled again, so the setting outlives removing and reinstalling the hook.
  EXPECT_EQ(Events("forwarded").size(), 1u);
  EXPECT_TRUE(client_.RemoveMessageHook());
  UnhookWindowsHook(WH_GETMESSAGE, older);
}

TEST_F(KxHook, ExportsTheUpperCaseNamesByNameAndOrdinal) {
  const std::string command = std::string("nm -D --defined-only ") + KXHOOK_PATH;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[512];
  while (fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream fields(line);
    std::string address, kind, name;
    // Keeps only code symbols, T or t; a line with fewer than three fields fails to parse and is
    // skipped.
    if (fields >> address >> kind >> name && (kind == "T" || kind == "t")) names.insert(name);
  }
  pclose(pipe);
  const std::set<std::string> expected = {
      "SETHOOKINFO",     "KEYBHOOK",         "WHGETMESSAGEHOOK", "WHINSTALLKXHOOK",
      "WHREMOVEKXHOOK",  "WHENABLEKXHOOK",   "WEP",              "REGISTERSUPERCLASS",
      "SETSUPERCLASSINFO", "GETBCWNDPROC",   "SETSCCLASSWORD",   "GETSCCLASSWORD",
      "SETSCCLASSLONG",  "GETSCCLASSLONG",   "SETSCWINDOWWORD",  "GETSCWINDOWWORD",
      "GETSCWINDOWLONG", "SETSCWINDOWLONG",  "SUPERCLASSMYMENU", "SUPERCLASSBUTTON",
      "SUPERCLASSSTATIC", "SUPERCLASSEDIT",  "SUPERMENUPROC",    "SUPERBUTTONPROC",
      "SUPERSTATICPROC", "SUPEREDITPROC",    "SHOWAREA",         "ENABLECHILDRENINOPTIONAREA"};
  for (const std::string& name : expected) EXPECT_TRUE(names.count(name)) << name;
  // The reverse check: a function that becomes visible by accident fails the test too, so a new
  // export must be added to the expected set.
  for (const std::string& name : names) EXPECT_TRUE(expected.count(name)) << "also exported: " << name;

  // MAKEINTRESOURCE puts a number where the name would go, so this looks the export up by ordinal.
  // Clients may bind by these numbers, so they must stay fixed.
  EXPECT_EQ(GetProcAddress(client_.library(), MAKEINTRESOURCE(28)),
            reinterpret_cast<void*>(client_.keyboard_hook()));
  EXPECT_EQ(GetProcAddress(client_.library(), MAKEINTRESOURCE(2)),
            reinterpret_cast<void*>(client_.message_hook()));
  EXPECT_EQ(GetProcAddress(client_.library(), MAKEINTRESOURCE(18)),
            GetProcAddress(client_.library(), "SHOWAREA"));
  // One past the keyboard hook's ordinal 28 there is nothing, and the lookup gives null.
  EXPECT_EQ(GetProcAddress(client_.library(), MAKEINTRESOURCE(29)), nullptr);
}

TEST(KxProgram, TypesAScriptIntoTheComposeField) {
  std::string out;
  // Enter and Tab go into the text, Ctrl+Enter sends command 9999 and Ctrl+Tab moves the focus to
  // control 1. The output shows control characters as escapes, and 273 is WM_COMMAND in decimal.
  ASSERT_EQ(kx::Run({"/HOOK", KXHOOK_PATH, "ok{ENTER}x{TAB}^{ENTER}^{TAB}"}, &out), 0) << out;
  EXPECT_EQ(out, "text: ok\\r\\nx\\t\ncommand 273 9999\nfocus: 1\n");
  // A library that cannot be loaded ends with 1, missing arguments with 2.
  EXPECT_EQ(kx::Run({"/HOOK", "/nonexistent/kxhook.so", ""}, &out), 1);
  EXPECT_EQ(kx::Run({}, &out), 2);
}

}  // namespace
