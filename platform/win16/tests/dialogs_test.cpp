// Dialogs from templates: every standard control class in one template, the
// first tab stop taking the focus, Tab order through IsDialogMessage, and the
// modal loop ending on EndDialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win16/controls.h"
#include "platform/win16/dialogs.h"
#include "platform/win16/modules.h"

namespace {

using namespace win16;

constexpr HINSTANCE kApp = 0x0200;

const DialogItem kItems[] = {
    {"static", "&Name:", 100, SS_LEFT | WS_VISIBLE, 4, 4, 40, 8},
    {"edit", "", 101, WS_VISIBLE | WS_TABSTOP | WS_BORDER, 48, 4, 100, 12},
    {"button", "Options", 102, BS_GROUPBOX | WS_VISIBLE, 4, 20, 150, 50},
    {"button", "&Fine", 103, BS_AUTOCHECKBOX | WS_VISIBLE | WS_TABSTOP, 8, 30, 60, 10},
    {"button", "&Coarse", 104, BS_AUTORADIOBUTTON | WS_VISIBLE | WS_TABSTOP, 8, 42, 60, 10},
    {"button", "", 105, BS_OWNERDRAW | WS_VISIBLE | WS_TABSTOP | WS_DISABLED, 80, 30, 20, 20},
    {"listbox", "", 106, LBS_NOTIFY | WS_VISIBLE | WS_TABSTOP, 4, 74, 100, 40},
    {"combobox", "", 107, CBS_DROPDOWNLIST | WS_VISIBLE | WS_TABSTOP, 4, 118, 60, 40},
    {"scrollbar", "", 108, SBS_VERT | WS_VISIBLE, 150, 4, 8, 110},
    {"button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 110, 74, 40, 14},
    {"button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 110, 92, 40, 14},
};
const DialogTemplate kTemplate = {DS_MODALFRAME, 10, 10, 160, 120, "Send",
                                  kItems, sizeof kItems / sizeof kItems[0]};

std::string g_name;

void Key(WORD vk, bool shift = false) {
  if (shift) PostKeyInput(VK_SHIFT, 0x2A, true);
  PostKeyInput(vk, 0, true);
  PostKeyInput(vk, 0, false);
  if (shift) PostKeyInput(VK_SHIFT, 0x2A, false);
}

BOOL SendDialogProc(HWND dlg, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      EXPECT_EQ(lparam, 77);
      EXPECT_EQ(GetDlgCtrlID(wparam), 101);  // the first tab stop
      // The keys a user would type: a name, Tab to the check box, Space,
      // Tab on, Shift+Tab back, Tab past the disabled button to the list.
      for (char c : std::string("JO")) Key(static_cast<WORD>(c));
      Key(VK_TAB);
      Key(VK_SPACE);
      Key(VK_TAB);
      Key(VK_TAB, true);
      Key(VK_TAB);
      Key(VK_TAB);
      Key(VK_TAB);  // on to the combo box, which takes Down
      Key(VK_DOWN);
      Key(VK_DOWN);
      Key(VK_RETURN);
      for (const char* s : {"Fine", "Normal", "Coarse"})
        SendDlgItemMessage(dlg, 107, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      SetScrollRange(GetDlgItem(dlg, 108), SB_CTL, 0, 10, 0);
      SetScrollPos(GetDlgItem(dlg, 108), SB_CTL, 12, 0);
      return 1;
    case WM_SETFOCUS:
      return 0;
    case WM_COMMAND:
      if (wparam == IDOK) {
        char name[32];
        GetWindowText(GetDlgItem(dlg, 101), name, sizeof name);
        g_name = name;
        GetWindowText(GetDlgItem(dlg, 107), name, sizeof name);
        g_name += std::string(" ") + name + " " +
                  std::to_string(GetScrollPos(GetDlgItem(dlg, 108), SB_CTL));
        EndDialog(dlg, static_cast<int16_t>(
                           SendDlgItemMessage(dlg, 103, BM_GETCHECK, 0, 0) * 10 +
                           GetDlgCtrlID(GetFocus()) % 10));
        return 1;
      }
      return 0;
  }
  return 0;
}

TEST(Dialogs, TemplateWithEveryControlClassRunsModally) {
  const int16_t result = DialogBoxIndirectParam(kApp, &kTemplate, 0, SendDialogProc, 77);
  EXPECT_EQ(g_name, "jo Normal 10");  // the position is kept within the range
  // Checked by Space on the check box; Enter pressed with the focus on the
  // combo box (107): Tab skipped the disabled owner-draw button and the
  // scroll bar, which is no tab stop.
  EXPECT_EQ(result, 1 * 10 + 7);
  EXPECT_EQ(WindowCount(), 0u);
}

BOOL QuietProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

TEST(Dialogs, ModelessDialogFromAModuleResource) {
  // A dialog of a module, found by its id.
  const HINSTANCE module = RegisterModule("DLGTEST", nullptr, 0);
  static const Resource kResources[] = {{RT_DIALOG, 7, &kTemplate, sizeof kTemplate}};
  RegisterResources(module, kResources, 1);
  EXPECT_EQ(CreateDialog(module, MAKEINTRESOURCE(8), 0, QuietProc), 0);
  const HWND dlg = CreateDialog(module, MAKEINTRESOURCE(7), 0, QuietProc);
  ASSERT_NE(dlg, 0);
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), 101);
  char caption[16];
  GetWindowText(dlg, caption, sizeof caption);
  EXPECT_STREQ(caption, "Send");
  RECT r;
  GetWindowRect(GetDlgItem(dlg, IDOK), &r);
  EXPECT_EQ(r.left, 20 + 4 + 220);  // dialog units of 2 pixels, inside the modal frame
  RECT client;
  GetClientRect(dlg, &client);
  EXPECT_EQ(client.right, 2 * kTemplate.cx);  // the template's size is the client area's
  EXPECT_EQ(r.bottom - r.top, 28);
  // Escape is IDCANCEL; a message for another window is not the dialog's.
  MSG m{};
  m.hwnd = GetFocus();
  m.message = WM_KEYDOWN;
  m.wParam = VK_ESCAPE;
  EXPECT_TRUE(IsDialogMessage(dlg, &m));
  m.hwnd = 0;
  EXPECT_FALSE(IsDialogMessage(dlg, &m));
  EXPECT_EQ(DialogBoxIndirectParam(kApp, nullptr, 0, QuietProc, 0), -1);
  DestroyWindow(dlg);
}

// Alt and a control's "&" letter, typed as keys: a label sends the focus
// to the control after it, a check box is clicked, a letter no control has
// does nothing.
TEST(Dialogs, AltAndALetterReachTheControl) {
  const HWND dlg = CreateDialogIndirectParam(kApp, &kTemplate, 0, QuietProc, 0);
  ASSERT_NE(dlg, 0);
  SetFocus(GetDlgItem(dlg, IDOK));
  auto alt = [&](WORD letter) {
    PostKeyInput(VK_MENU, 0x38, true);
    PostKeyInput(letter, 0, true);
    PostKeyInput(letter, 0, false);
    PostKeyInput(VK_MENU, 0x38, false);
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) IsDialogMessage(dlg, &m);
  };
  struct Case {
    WORD letter;
    int focus;  // the control with the focus after it
    LRESULT fine;  // the check box's state after it
  };
  const Case cases[] = {{'N', 101, 0}, {'F', 103, 1}, {'Q', 103, 1}, {'F', 103, 0}};
  for (const Case& c : cases) {
    alt(c.letter);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.focus) << char(c.letter);
    EXPECT_EQ(SendDlgItemMessage(dlg, 103, BM_GETCHECK, 0, 0), c.fine) << char(c.letter);
  }
  DestroyWindow(dlg);
}

// Tab from a combo box's own edit moves on from the combo box, as from the
// combo box itself.
TEST(Dialogs, TabFromAComboBoxsEditGoesToTheNextControl) {
  const DialogItem items[] = {
      {"combobox", "", 201, CBS_DROPDOWN | WS_VISIBLE | WS_TABSTOP, 4, 4, 80, 60},
      {"edit", "", 202, WS_VISIBLE | WS_TABSTOP | WS_BORDER, 4, 70, 80, 12},
  };
  const DialogTemplate t = {DS_MODALFRAME, 10, 10, 100, 90, "Font", items, 2};
  const HWND dlg = CreateDialogIndirectParam(kApp, &t, 0, QuietProc, 0);
  ASSERT_NE(dlg, 0);
  const HWND combo = GetDlgItem(dlg, 201);
  const HWND edit = GetWindow(combo, GW_CHILD);
  ASSERT_NE(edit, 0);
  EXPECT_EQ(GetNextDlgTabItem(dlg, edit, 0), GetDlgItem(dlg, 202));
  EXPECT_EQ(GetNextDlgTabItem(dlg, GetDlgItem(dlg, 202), 1), combo);
  DestroyWindow(dlg);
}

}  // namespace
