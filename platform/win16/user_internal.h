// What the USER part's files share among themselves.
#pragma once

#include <string>
#include <vector>

#include "platform/win16/user.h"

namespace win16 {

// The width of a window's border or frame for its style (SM_CXBORDER,
// SM_CXDLGFRAME or SM_CXFRAME; 0 without one).
int16_t FrameWidth(LONG style);
// The state of a window's own scroll bar (SB_HORZ or SB_VERT), or null.
ScrollState* WindowScrollBar(HWND hwnd, int16_t bar);
// Adds or takes away the window's scroll bar (WS_VSCROLL / WS_HSCROLL) and
// recalculates its frame.
void ShowWindowScrollBar(HWND hwnd, int16_t bar, bool show);
// Recalculates the frame after a change of what it holds (the menu bar).
void RecalcFrame(HWND hwnd);
// The menu bar of a window, or 0 (kept by the menus' part).
HMENU MenuBarOf(HWND hwnd);
// Gives a window its menu bar without recalculating the frame (while it is
// made), and takes it away (destroying the menu when asked, as a window's
// destruction does).
void AttachMenuBar(HWND hwnd, HMENU menu);
void DetachMenuBar(HWND hwnd, bool destroy);
// The menu bar run from the keyboard: `first` (a letter, or 0 for none)
// and then the keys already queued choose by the items' "&" letters, or
// move with the arrow keys (Left and Right to the bar's next pop-up) and
// take the item with Enter; a pop-up opens, a command is posted as
// WM_COMMAND, Escape or a letter no item has (with a beep) ends it. On the null display the menu also closes
// when no key is queued, since nobody is at the keyboard.
void RunKeyboardMenu(HWND top, HMENU bar, char first);
// The same with the bar's item `open_item` (or -1) opened first, as a click
// on it does.
void RunMenu(HWND top, HMENU bar, char first, int open_item);
// The flags of the item at a place of a menu (-1 for none). GetMenuState
// gives a pop-up's item count in its high byte, where MF_SEPARATOR and
// MF_OWNERDRAW would be read from it; this gives the pop-up's flags alone.
int MenuItemFlags(HMENU menu, UINT position);

// What a cursor or icon handle was loaded from: the module (0 for the
// standard ones), the id, and the resource itself for one with a name only.
bool LoadedResource(uint16_t handle, HINSTANCE* instance, UINT* id, const void** named);

// Registers the standard control classes the first time any class is looked
// up ("button", "edit", "static", "listbox").
void EnsureStandardClasses();

// Wakes a WaitMessage (from any thread): the display has input to pump.
void WakeMessageWait();
// Whether a key or mouse message is in the queue, not yet taken: the
// display routes its next input only once the last is taken, so that the
// capture, the focus and the window under the mouse are the ones at the
// moment each input is taken (a capture set on a press gets the release).
bool InputMessageWaiting();
// For the desk's client: this process's own windows and queue.
bool IsLocalWindow(HWND hwnd);  // callable from any thread
std::vector<HWND> LocalTopWindows();
std::string LocalWindowTitle(HWND hwnd);
// PostMessage to a window of this process (or to the task, hwnd 0) only.
BOOL PostLocalMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
// Wakes a GetMessage or WaitMessage that waits (a sent message came in).
void WakeQueue();
// Runs the message hooks on a copy of a message another process retrieved.
void RunMessageHooksOnCopy(MSG msg);
// Unregisters the window classes whose procedures live in the library (a
// dlopen handle), for FreeLibrary. Refuses, unregistering nothing, while a
// window of one of them exists.
bool UnregisterLibraryClasses(void* library);
// Activates the top-level window of a mouse press taken from the queue when
// it is not the active one (WM_MOUSEACTIVATE first).
void ActivateOnClick(const MSG& msg);

// Minimised, maximised and restored windows (placement.cpp): whether a
// ShowWindow command is one of theirs, and carrying it out; the WM_SIZE type
// of the window's state; DefWindowProc's WM_SYSCOMMAND; a destroyed
// window's restore place dropped.
bool IsPlacementCommand(int16_t command);
BOOL ShowWindowPlacement(HWND hwnd, int16_t command);
WPARAM SizeType(HWND hwnd);
LRESULT DefSysCommand(HWND hwnd, WPARAM command);
void ForgetPlacement(HWND hwnd);
// Appends a line to WIN16_LOG (the null display's record of what nobody
// saw: message boxes, beeps, help).
void WriteLog(const std::string& line);
// The "MDICLIENT" class (mdi.cpp), registered with the standard controls.
void RegisterMdiClientClass();
// A press in an MDI child (or any window inside one) that is not the active
// child activates it.
void MdiActivateOnClick(HWND hwnd);
// A window is being destroyed: when it owns clipboard promises, it renders
// them first (WM_RENDERALLFORMATS; desk_clipboard.cpp).
void ClipboardWindowDestroyed(HWND hwnd);

}  // namespace win16
