// Menus: menu bars and pop-up menus built by calls or from a module's MENU
// resource, their items' check and enable states, the menu of a window, and
// choosing an item on the null display.
//
// On the null display nobody opens a menu: ChooseMenuCommand stands for a
// person picking an item of a window's menu (WM_INITMENU, WM_INITMENUPOPUP
// for the pop-up that holds it, then WM_COMMAND), and TrackPopupMenu
// writes the menu to WIN16_LOG ("TrackPopupMenu: &Open|-|E&xit -> E&xit")
// and picks the item WIN16_POPUP_CHOICE names (a command number or the
// item's text without its "&"); unset, or naming no enabled item, it picks
// nothing, as when a person clicks beside the menu. While a menu runs from
// the keyboard or the mouse, its owner is sent WM_MENUSELECT for each item
// that becomes the highlighted one (wParam the command, or the pop-up's
// menu with MF_POPUP in the flags; lParam MAKELPARAM(flags, menu)) and at
// its end (flags 0xFFFF, menu 0).
#pragma once

#include "platform/win16/user.h"

namespace win16 {

constexpr UINT MF_INSERT = 0x0000, MF_CHANGE = 0x0080, MF_APPEND = 0x0100, MF_DELETE = 0x0200,
               MF_REMOVE = 0x1000;
constexpr UINT MF_BYCOMMAND = 0x0000, MF_BYPOSITION = 0x0400;
constexpr UINT MF_ENABLED = 0x0000, MF_GRAYED = 0x0001, MF_DISABLED = 0x0002, MF_UNCHECKED = 0x0000,
               MF_CHECKED = 0x0008, MF_STRING = 0x0000, MF_POPUP = 0x0010, MF_MENUBARBREAK = 0x0020,
               MF_MENUBREAK = 0x0040, MF_END = 0x0080, MF_SEPARATOR = 0x0800, MF_HELP = 0x4000;
constexpr UINT TPM_LEFTALIGN = 0x0000, TPM_CENTERALIGN = 0x0004, TPM_RIGHTALIGN = 0x0008,
               TPM_LEFTBUTTON = 0x0000, TPM_RIGHTBUTTON = 0x0002;
constexpr UINT WM_INITMENU = 0x0116, WM_INITMENUPOPUP = 0x0117, WM_MENUSELECT = 0x011F;

// One item of a MENU resource, in the order of a Windows menu template: a
// pop-up's items follow it, and the last item of each level has MF_END.
struct MenuItemTemplate {
  UINT flags;
  UINT id;
  const char* text;  // null for a separator
};

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and its pop-ups.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// Adds an item at the end: `id` is the command, or the pop-up's HMENU with
// MF_POPUP; MF_SEPARATOR takes no text.
BOOL AppendMenu(HMENU menu, UINT flags, UINT id, const char* text);
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT id, const char* text);
// Takes an item out; DeleteMenu also destroys its pop-up.
BOOL RemoveMenu(HMENU menu, UINT item, UINT flags);
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags);
// By command (searching pop-ups too) or by position. Each answers the
// item's state before (MF_CHECKED / MF_UNCHECKED; MF_ENABLED, MF_GRAYED,
// MF_DISABLED), or -1 when there is no such item.
int CheckMenuItem(HMENU menu, UINT item, UINT flags);
int EnableMenuItem(HMENU menu, UINT item, UINT flags);
// The item's flags (with the count of items in the high byte for a
// pop-up), or -1.
int GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);
// The command of the item at a position; -1 for a pop-up or no item.
int GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuString(HMENU menu, UINT item, char* buffer, int size, UINT flags);

// From a module's MENU resource, or from a template.
HMENU LoadMenu(HINSTANCE instance, const char* name);
HMENU LoadMenuIndirect(const MenuItemTemplate* items);

// The menu bar of a top-level window; SetMenu(hwnd, 0) takes it away.
HMENU GetMenu(HWND hwnd);
BOOL SetMenu(HWND hwnd, HMENU menu);
void DrawMenuBar(HWND hwnd);

// The null display's menu choice: the command of an enabled item of the
// window's menu is sent as above; FALSE when the menu has no such enabled
// item.
BOOL ChooseMenuCommand(HWND hwnd, UINT command);

// See above; answers TRUE when an item was picked (its WM_COMMAND posted to
// the owner). On a screen the menu is shown at (x, y) and waits for the
// person: the release of a button on an item takes it (the right button
// too with TPM_RIGHTBUTTON), a press beside the menu or Esc ends it.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int16_t x, int16_t y, int16_t reserved, HWND owner,
                    const RECT* rect);

}  // namespace win16
