// Command states and the class library's standard command and window ids.
//
// A CCmdUI stands for one menu item, tool bar button or status bar pane
// while the update handlers of its command run: DoUpdate offers it through
// the command route (CN_UPDATE_COMMAND_UI), and the handler that takes it
// enables, checks or retitles the thing it stands for. With no handler
// anywhere and disable_if_no_handler set, a command that no one would take
// is disabled.
#pragma once

#include "platform/win16/menus.h"
#include "platform/winfw/afx_string.h"
#include "platform/winfw/winfw.h"

namespace winfw {

// Standard commands.
constexpr UINT ID_SEPARATOR = 0;
constexpr UINT ID_FILE_NEW = 0xE100, ID_FILE_OPEN = 0xE101, ID_FILE_CLOSE = 0xE102,
               ID_FILE_SAVE = 0xE103, ID_FILE_SAVE_AS = 0xE104, ID_FILE_PAGE_SETUP = 0xE105,
               ID_FILE_PRINT_SETUP = 0xE106, ID_FILE_PRINT = 0xE107, ID_FILE_PRINT_PREVIEW = 0xE108,
               ID_FILE_UPDATE = 0xE109, ID_FILE_SAVE_COPY_AS = 0xE10A, ID_FILE_MRU_FILE1 = 0xE110,
               ID_FILE_MRU_FILE4 = 0xE113;
constexpr UINT ID_EDIT_CLEAR = 0xE120, ID_EDIT_CLEAR_ALL = 0xE121, ID_EDIT_COPY = 0xE122,
               ID_EDIT_CUT = 0xE123, ID_EDIT_FIND = 0xE124, ID_EDIT_PASTE = 0xE125,
               ID_EDIT_PASTE_LINK = 0xE126, ID_EDIT_PASTE_SPECIAL = 0xE127,
               ID_EDIT_REPEAT = 0xE128, ID_EDIT_REPLACE = 0xE129, ID_EDIT_SELECT_ALL = 0xE12A,
               ID_EDIT_UNDO = 0xE12B, ID_EDIT_REDO = 0xE12C;
constexpr UINT ID_WINDOW_NEW = 0xE130, ID_WINDOW_ARRANGE = 0xE131, ID_WINDOW_CASCADE = 0xE132,
               ID_WINDOW_TILE_HORZ = 0xE133, ID_WINDOW_TILE_VERT = 0xE134, ID_WINDOW_SPLIT = 0xE135;
constexpr UINT ID_APP_ABOUT = 0xE140, ID_APP_EXIT = 0xE141, ID_HELP_INDEX = 0xE142,
               ID_HELP_USING = 0xE143, ID_CONTEXT_HELP = 0xE144, ID_HELP = 0xE145,
               ID_DEFAULT_HELP = 0xE146, ID_NEXT_PANE = 0xE150, ID_PREV_PANE = 0xE151;
constexpr UINT ID_OLE_INSERT_NEW = 0xE200, ID_OLE_EDIT_LINKS = 0xE201, ID_OLE_EDIT_CONVERT = 0xE202,
               ID_OLE_EDIT_CHANGE_ICON = 0xE203, ID_OLE_VERB_FIRST = 0xE210;
constexpr UINT ID_VIEW_TOOLBAR = 0xE800, ID_VIEW_STATUS_BAR = 0xE801;
constexpr UINT ID_INDICATOR_EXT = 0xE700, ID_INDICATOR_CAPS = 0xE701, ID_INDICATOR_NUM = 0xE702,
               ID_INDICATOR_SCRL = 0xE703, ID_INDICATOR_OVR = 0xE704, ID_INDICATOR_REC = 0xE705;

// Standard child window ids of a frame.
constexpr UINT AFX_IDW_TOOLBAR = 0xE800, AFX_IDW_STATUS_BAR = 0xE801,
               AFX_IDW_PREVIEW_BAR = 0xE802, AFX_IDW_RESIZE_BAR = 0xE803,
               AFX_IDW_CONTROLBAR_FIRST = 0xE800, AFX_IDW_CONTROLBAR_LAST = 0xE8FF,
               AFX_IDW_PANE_FIRST = 0xE900, AFX_IDW_PANE_LAST = 0xE9FF,
               AFX_IDW_HSCROLL_FIRST = 0xEA00, AFX_IDW_VSCROLL_FIRST = 0xEA10,
               AFX_IDW_SIZE_BOX = 0xEA20, AFX_IDW_PANE_SAVE = 0xEA21;
// The first command of the MDI window list; ids from here on are left alone
// by the menus' update.
constexpr UINT AFX_IDM_FIRST_MDICHILD = 0xFF00;

// Standard strings.
constexpr UINT AFX_IDS_APP_TITLE = 0xE000, AFX_IDS_IDLEMESSAGE = 0xE001,
               AFX_IDS_HELPMODEMESSAGE = 0xE002;

class CCmdUI {
 public:
  virtual ~CCmdUI() = default;

  virtual void Enable(BOOL on = 1);
  virtual void SetCheck(int check = 1);  // 0 clear, 1 checked, 2 indeterminate
  virtual void SetRadio(BOOL on = 1);
  virtual void SetText(const char* text);
  void ContinueRouting() { m_bContinueRouting = true; }

  // Offers this state to `target`'s command route; when no one takes it
  // and disable_if_no_handler is set, disables it unless some target would
  // take the command itself.
  void DoUpdate(CCmdTarget* target, BOOL disable_if_no_handler);

  UINT m_nID = 0;
  UINT m_nIndex = 0;       // the item's position in its menu, the button's or pane's index
  UINT m_nIndexMax = 0;    // the count of items (menus and bars)
  win16::HMENU m_pMenu = 0;     // the menu of the item, or 0
  win16::HMENU m_pSubMenu = 0;  // the item's own pop-up, or 0
  CWnd* m_pOther = nullptr;     // a window that stands for the command, or null
  bool m_bEnableChanged = false;
  bool m_bContinueRouting = false;
};

// A string of the module, or else the class library's own text for its
// standard ids (the idle message, the lock keys' indicators, the prompts
// of the standard commands); empty when neither has one.
CString AfxLoadString(UINT id);

// Whether the command's update handler (if any on the route) leaves it
// enabled: a disabled command's menu choice or accelerator is not carried out.
bool IsCommandEnabled(CCmdTarget* target, UINT id);

// Runs the update handlers of every item of a pop-up menu that `target`'s
// route reaches (WM_INITMENUPOPUP): items no one handles are greyed when
// auto_enable is set; items of the window list and the system menu are
// left alone.
void UpdateMenuItems(win16::HMENU popup, CCmdTarget* target, BOOL auto_enable);

}  // namespace winfw
