// Command states of menu items and of windows that stand for a command.
#include "platform/winfw/cmd_ui.h"

#include <string>

#include "platform/win16/controls.h"
#include "platform/win16/strings.h"

namespace winfw {

using namespace win16;

namespace {

struct StandardString {
  UINT id;
  const char* text;
};

// The class library's own texts, for modules whose scripts leave them out:
// a prompt, then (after "\n") a short name.
constexpr StandardString kStandardStrings[] = {
    {AFX_IDS_IDLEMESSAGE, "Ready"},
    {AFX_IDS_HELPMODEMESSAGE, "Select an object on which to get Help"},
    {ID_INDICATOR_EXT, "EXT"},
    {ID_INDICATOR_CAPS, "CAP"},
    {ID_INDICATOR_NUM, "NUM"},
    {ID_INDICATOR_SCRL, "SCRL"},
    {ID_INDICATOR_OVR, "OVR"},
    {ID_INDICATOR_REC, "REC"},
    {ID_FILE_NEW, "Create a new document\nNew"},
    {ID_FILE_OPEN, "Open an existing document\nOpen"},
    {ID_FILE_CLOSE, "Close the active document\nClose"},
    {ID_FILE_SAVE, "Save the active document\nSave"},
    {ID_FILE_SAVE_AS, "Save the active document under a new name\nSave As"},
    {ID_FILE_PAGE_SETUP, "Change the printing options\nPage Setup"},
    {ID_FILE_PRINT_SETUP, "Change the printer and the printing options\nPrint Setup"},
    {ID_FILE_PRINT, "Print the active document\nPrint"},
    {ID_FILE_PRINT_PREVIEW, "Show whole pages as they will print\nPrint Preview"},
    {ID_FILE_MRU_FILE1, "Open this document"},
    {ID_FILE_MRU_FILE1 + 1, "Open this document"},
    {ID_FILE_MRU_FILE1 + 2, "Open this document"},
    {ID_FILE_MRU_FILE4, "Open this document"},
    {ID_EDIT_CLEAR, "Delete the selection\nDelete"},
    {ID_EDIT_CLEAR_ALL, "Delete everything\nDelete All"},
    {ID_EDIT_COPY, "Copy the selection to the Clipboard\nCopy"},
    {ID_EDIT_CUT, "Move the selection to the Clipboard\nCut"},
    {ID_EDIT_PASTE, "Insert what the Clipboard holds\nPaste"},
    {ID_EDIT_PASTE_LINK, "Insert what the Clipboard holds, linked to its source\nPaste Link"},
    {ID_EDIT_PASTE_SPECIAL, "Insert what the Clipboard holds in a form of your choice\nPaste Special"},
    {ID_EDIT_UNDO, "Undo the last action\nUndo"},
    {ID_EDIT_REDO, "Redo the action undone last\nRedo"},
    {ID_WINDOW_NEW, "Open another window on the active document\nNew Window"},
    {ID_WINDOW_ARRANGE, "Line the icons up along the bottom of the window\nArrange Icons"},
    {ID_WINDOW_CASCADE, "Stack the windows so that they overlap\nCascade Windows"},
    {ID_WINDOW_TILE_HORZ, "Lay the windows out as tiles that do not overlap\nTile Windows"},
    {ID_WINDOW_TILE_VERT, "Lay the windows out as tiles that do not overlap\nTile Windows"},
    {ID_WINDOW_SPLIT, "Split the active window into panes\nSplit"},
    {ID_APP_ABOUT, "Show the program's name, version and notice\nAbout"},
    {ID_APP_EXIT, "Quit the program, asking to save documents\nExit"},
    {ID_HELP_INDEX, "List the Help topics\nHelp Index"},
    {ID_HELP_USING, "Show how to use Help\nHelp"},
    {ID_CONTEXT_HELP, "Show Help on the button, menu or window clicked next\nHelp"},
    {ID_HELP, "Show Help on the task at hand\nHelp"},
    {ID_DEFAULT_HELP, "Show Help on the task at hand\nHelp"},
    {ID_NEXT_PANE, "Go to the next pane\nNext Pane"},
    {ID_PREV_PANE, "Go back to the previous pane\nPrevious Pane"},
    {ID_VIEW_TOOLBAR, "Show or hide the toolbar\nToolbar"},
    {ID_VIEW_STATUS_BAR, "Show or hide the status bar\nStatus Bar"},
    {ID_OLE_INSERT_NEW, "Insert a new embedded object\nNew Object"},
    {ID_OLE_EDIT_LINKS, "Edit the linked objects\nLinks"},
    {ID_OLE_EDIT_CONVERT, "Convert the object to another type\nConvert Object"},
    {ID_OLE_EDIT_CHANGE_ICON, "Change the icon of the selected object\nChange Icon"},
};

}  // namespace

// The module's string comes first, cut to 511 characters by the buffer; the table is searched only
// when LoadString copies nothing. A result may hold both parts, as "Create a new document\nNew"
// for ID_FILE_NEW, and splitting it is up to the caller.
CString AfxLoadString(UINT id) {
  char text[512] = "";
  if (LoadString(AfxGetResourceHandle(), id, text, sizeof text) > 0) return CString(text);
  for (const StandardString& s : kStandardStrings)
    if (s.id == id) return CString(s.text);
  return CString();
}

// Acts on the menu item when m_pMenu is set and otherwise on the window in m_pOther; with neither,
// only the flag changes.
void CCmdUI::Enable(BOOL on) {
  if (m_pMenu != 0) {
    // An item that opens a pop-up is left as it is, here and in SetCheck and SetText.
    if (m_pSubMenu == 0)
      EnableMenuItem(m_pMenu, m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
  } else if (m_pOther != nullptr && m_pOther->GetSafeHwnd() != 0) {
    // A window losing its enabled state passes the focus on first, so the
    // keyboard does not end up in a dead window.
    if (!on && win16::GetFocus() == m_pOther->m_hWnd && win16::GetParent(m_pOther->m_hWnd) != 0)
      win16::SetFocus(win16::GetParent(m_pOther->m_hWnd));
    m_pOther->EnableWindow(on);
  }
  // Set even when nothing visible changed: it tells DoUpdate that the state has been decided, so
  // the default disabling must not override it.
  m_bEnableChanged = true;
}

// A menu item knows only checked or not, so 2 checks it just as 1 does, while a window gets the
// value itself and can show a third state.
void CCmdUI::SetCheck(int check) {
  if (m_pMenu != 0) {
    if (m_pSubMenu == 0) CheckMenuItem(m_pMenu, m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
  } else if (m_pOther != nullptr && m_pOther->GetSafeHwnd() != 0) {
    m_pOther->SendMessage(BM_SETCHECK, static_cast<WPARAM>(check));
  }
}

// Goes through the virtual SetCheck, so derived states such as a tool bar button's need no
// override of their own.
void CCmdUI::SetRadio(BOOL on) { SetCheck(on ? 1 : 0); }

void CCmdUI::SetText(const char* text) {
  if (m_pMenu != 0) {
    if (m_pSubMenu != 0) return;
    const int state = GetMenuState(m_pMenu, m_nIndex, MF_BYPOSITION);
    // A negative state means there is no item at this position.
    if (state < 0) return;
    char old[256] = "";
    GetMenuString(m_pMenu, m_nIndex, old, sizeof old, MF_BYPOSITION);
    // An unchanged text ends here, which spares the item's removal and insertion at each update.
    if (std::string(old) == (text ? text : "")) return;
    // The new item starts from these flags alone, so a greyed or checked item stays so under its
    // new text.
    const UINT flags = static_cast<UINT>(state) & (MF_GRAYED | MF_DISABLED | MF_CHECKED |
                                                   MF_MENUBARBREAK | MF_MENUBREAK | MF_HELP);
    // Taking the item out and putting the new one in at the same position leaves the other items'
    // positions, and m_nIndex, as they were.
    RemoveMenu(m_pMenu, m_nIndex, MF_BYPOSITION);
    InsertMenu(m_pMenu, m_nIndex, MF_BYPOSITION | MF_STRING | flags, m_nID, text);
  } else if (m_pOther != nullptr && m_pOther->GetSafeHwnd() != 0) {
    char old[256] = "";
    m_pOther->GetWindowText(old, sizeof old);
    if (std::string(old) != (text ? text : "")) m_pOther->SetWindowText(text);
  }
}

// Asks twice at most: first for an update handler, then, if none took it and Enable was not
// called, whether anyone would carry out the command itself. The answer to the second question
// becomes the enabled state.
void CCmdUI::DoUpdate(CCmdTarget* target, BOOL disable_if_no_handler) {
  // Cleared on each call, since callers reuse one state for many items and an earlier item's
  // decision must not count for this one.
  m_bEnableChanged = false;
  const BOOL handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
  if (!handled && disable_if_no_handler && !m_bEnableChanged) {
    AFX_CMDHANDLERINFO info;
    // Passing info makes this a question about the command's handler, not an order to run it.
    Enable(target->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
  }
}

namespace {

// Asks a command's state without touching anything: whether it is enabled.
class TestCmdUI : public CCmdUI {
 public:
  void Enable(BOOL on) override {
    enabled = on != 0;
    m_bEnableChanged = true;
  }
  void SetCheck(int) override {}
  void SetText(const char*) override {}
  // Starts as true, so a command with no update handler counts as enabled.
  bool enabled = true;
};

}  // namespace

// Calls OnCmdMsg directly instead of DoUpdate, so the lack of any handler does not disable the
// command here.
bool IsCommandEnabled(CCmdTarget* target, UINT id) {
  TestCmdUI state;
  state.m_nID = id;
  target->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state, nullptr);
  return state.enabled;
}

void UpdateMenuItems(HMENU popup, CCmdTarget* target, BOOL auto_enable) {
  CCmdUI state;
  state.m_pMenu = popup;
  state.m_nIndexMax = static_cast<UINT>(GetMenuItemCount(popup));
  // The limit is read anew on each round because the body may change it. If a handler at position
  // 5 puts in three items and leaves m_nIndex on 8, the loop goes on at 9 under the new count.
  for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
    const int id = GetMenuItemID(popup, static_cast<int>(state.m_nIndex));
    if (id == 0) continue;  // a separator
    if (id == -1) {
      // A pop-up: it is enabled and greyed with its first item's command.
      const HMENU sub = GetSubMenu(popup, static_cast<int>(state.m_nIndex));
      const int first = sub != 0 ? GetMenuItemID(sub, 0) : -1;
      // Skips a pop-up that is empty or starts with a separator or a further pop-up, as none of
      // these gives a command to ask about.
      if (first <= 0 || static_cast<UINT>(first) >= 0xF000) continue;
      state.m_pSubMenu = sub;
      state.m_nID = static_cast<UINT>(first);
      // Passes 0, so a missing handler does not lead to the default disabling.
      state.DoUpdate(target, 0);
      // Without this reset the plain items that follow would be taken for pop-ups, and Enable,
      // SetCheck and SetText would skip them.
      state.m_pSubMenu = 0;
      continue;
    }
    if (static_cast<UINT>(id) >= 0xF000) continue;  // system commands, the MDI window list
    state.m_nID = static_cast<UINT>(id);
    state.DoUpdate(target, auto_enable);
    // A handler may have put items in or taken them out (the recent files);
    // it leaves m_nIndex on the last item it looked after.
    state.m_nIndexMax = static_cast<UINT>(GetMenuItemCount(popup));
  }
}

}  // namespace winfw
