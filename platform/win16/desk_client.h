// The desk's client inside the layer: what user.cpp, atoms.cpp and
// global_memory.cpp call when the process works with a desk. Every call is
// answered at once when there is no desk (DeskOn() false), without
// connecting.
#pragma once

#include <string>
#include <vector>

#include "platform/win16/desk_protocol.h"
#include "platform/win16/global_memory.h"
#include "platform/win16/user.h"

namespace win16 {

// True when a desk is configured and connected (connects the first time).
bool DeskOn();
// True when this process had a desk and lost it (the desk ended or was
// killed): calls to it fail from then on.
bool DeskBroken();

// The screen the desk holds (the display backend of a process with a desk):
// a request and its answer, a message without one (its fd, if any, stays the
// caller's), and the screen's events for this process's windows that came
// in since the last call, oldest first.
bool DeskScreenRequest(desk::Packet* p, desk::Packet* answer);
void DeskScreenTell(desk::Packet* p);
void DeskTakeScreenEvents(std::vector<desk::Packet>* events);

// Windows. DeskNewWindow gives the new window's handle (0: none free).
HWND DeskNewWindow(bool top_level, const char* class_name, const char* title);
void DeskWindowText(HWND hwnd, const std::string& title);
void DeskWindowGone(HWND hwnd);
// A window of another process that the desk knows.
bool DeskIsWindow(HWND hwnd);
std::vector<HWND> DeskTopWindows();
// Where a top-level window of this process is on the screen (shown or not;
// raise: it came to the front), and the shown top-level window of any
// process that lies under a screen point, the front one (0: none). Without
// a desk the process's own windows answer. DeskTopPlaced never connects.
void DeskTopPlaced(HWND hwnd, bool shown, bool raise);
HWND DeskTopWindowAt(POINT screen);

// Messages to windows that are not this process's (HWND_BROADCAST included).
LRESULT DeskSendMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
BOOL DeskPostMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
// Serves the messages other processes have sent to this one's windows;
// GetMessage, PeekMessage and a waiting SendMessage call it. These two never
// connect (a process that has not needed the desk yet has nothing sent to it).
void DeskServeSentMessages();
bool DeskSentMessagesWaiting();

// System-wide message hooks: this process tells the desk whether it has one
// (the desk lets every process know who has), and each process hands the
// desk a copy of every message it retrieves while another process has one.
// The copies reach the hooking process's hooks when it next looks at its
// queue; what a hook changes in a copy stays there.
void DeskSetMessageHook(bool on);
void DeskCopyToMessageHooks(const MSG& msg);

UINT DeskRegisterName(const char* name);
ATOM DeskAtomAdd(const char* name);
ATOM DeskAtomFind(const char* name);
ATOM DeskAtomDelete(ATOM atom);
bool DeskAtomName(ATOM atom, std::string* name);

// Shareable memory. A desk handle has a slot number (its low 12 bits) of
// kFirstDeskSlot or more; the process's own blocks stay below it.
constexpr uint16_t kFirstDeskSlot = 0xE00;
inline bool IsDeskGlobal(HGLOBAL h) { return (h & 0x0FFF) >= kFirstDeskSlot; }
HGLOBAL DeskGlobalAlloc(UINT flags, DWORD size);
void* DeskGlobalLock(HGLOBAL handle);
BOOL DeskGlobalUnlock(HGLOBAL handle);
HGLOBAL DeskGlobalFree(HGLOBAL handle);
HGLOBAL DeskGlobalReAlloc(HGLOBAL handle, DWORD size, UINT flags);
DWORD DeskGlobalSize(HGLOBAL handle);
HGLOBAL DeskGlobalHandle(const void* address);

// The clipboard's requests (kClipOpen ... kClipOwner with their one or two
// values); true when the desk said yes (kClipGet: answered, the handle in
// *handle).
bool DeskClipboardCall(desk::Op op, uint16_t a, uint16_t b, uint16_t* handle);
// The clipboard took the block: this process's mapping goes (the desk has
// moved its hold to the clipboard).
void DeskForgetMapping(HGLOBAL handle);

}  // namespace win16
