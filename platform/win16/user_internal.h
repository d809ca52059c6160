// What the USER part's files share among themselves.
#pragma once

#include <string>
#include <vector>

#include "platform/win16/user.h"

namespace win16 {

// Registers the standard control classes the first time any class is looked
// up ("button", "edit", "static", "listbox").
void EnsureStandardClasses();

// Wakes a WaitMessage (from any thread): the display has input to pump.
void WakeMessageWait();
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

}  // namespace win16
