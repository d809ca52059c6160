// What the desk gives the Windows programs of one session (the programs that
// share one desk socket): windows that other processes can find and message,
// tasks, the clipboard, and the message that carries bytes across.
//
// The desk is a broker process reached over the Unix socket named by
// WIN16_DESK (or "desk.sock" in WIN16_WINDIR when that is a host directory;
// WIN16_DESK=none: no desk);
// the first process that needs it starts it (the program named by
// WIN16_DESK_PROGRAM, else win16desk beside the layer's library or the
// program). A process with neither setting works alone: its windows, atoms,
// registered messages and memory are its own, as they are in a test of one
// process.
//
// Across processes a message's wParam and lParam travel as values; a pointer
// in lParam means nothing in another process. The messages that carry data
// across are WM_SETTEXT (the text), WM_GETTEXT (the text comes back into the
// caller's buffer) and WM_COPYDATA (the bytes of a COPYDATASTRUCT); larger
// data goes in shareable global memory (GMEM_DDESHARE), whose handle means
// the same block in every process.
#pragma once

#include <cstdint>

#include "platform/win16/global_memory.h"
#include "platform/win16/user.h"

namespace win16 {

// SendMessage and PostMessage to every top-level window of every process.
constexpr HWND HWND_BROADCAST = 0xFFFF;

// Data for another process's window: dwData is a value of the sender's
// choice, cbData bytes at lpData are copied (at most 64 KiB). The receiver's
// copy lives until its window procedure returns.
constexpr UINT WM_COPYDATA = 0x004A;
struct COPYDATASTRUCT {
  DWORD dwData = 0;
  DWORD cbData = 0;
  const void* lpData = nullptr;
};

// The first top-level window of any process whose class and title match
// (without regard to case; null matches any), newest first; 0 when none.
HWND FindWindow(const char* class_name, const char* title);
// Calls proc for every top-level window of every process (newest first; a
// process alone: its own, top of the Z-order first),
// until it returns FALSE; FALSE when it stopped early.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lparam);
// TRUE while a window procedure serves a message another process sent and
// has not answered yet (ReplyMessage).
BOOL InSendMessage();
// Answers that message now with `result` (the sender goes on; what the
// procedure returns later is dropped). FALSE when no such message is being
// served or it was answered already.
BOOL ReplyMessage(LRESULT result);
// The task (process) that owns the window; 0 when it is no window.
HTASK GetWindowTask(HWND hwnd);
HTASK GetCurrentTask();

// Whether this process works with a desk (connecting to it, and starting it,
// the first time it is asked).
bool DeskConnected();

// ----------------------------------------------------------------- clipboard

constexpr UINT CF_TEXT = 1, CF_BITMAP = 2, CF_OEMTEXT = 7, CF_DIB = 8;

// One process at a time has the clipboard open; FALSE while another has.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// Frees what the clipboard holds; the clipboard must be open.
BOOL EmptyClipboard();
// Puts a global block on the open clipboard under `format`; the block is the
// clipboard's from then on (the caller no longer frees or uses it). A block
// that is not shareable is copied into one and freed. Returns the handle the
// clipboard keeps, 0 on failure.
//
// Delayed rendering: a block of 0 promises the format. The window the
// clipboard was opened with when it was emptied (the owner, GetClipboardOwner)
// gets WM_RENDERFORMAT (wParam the format) when someone first asks for the
// data, and answers with SetClipboardData, which the owner may call then
// without opening the clipboard; WM_RENDERALLFORMATS comes when the owner
// window is destroyed with promises still open, WM_DESTROYCLIPBOARD when the
// clipboard is emptied. A promise of a process that has ended is dropped.
HGLOBAL SetClipboardData(UINT format, HGLOBAL data);
// The clipboard's block for `format` (the clipboard must be open), rendered
// by the owner first when it was promised; 0 when it has none. The block
// stays the clipboard's: lock it, never free it.
HGLOBAL GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
// The formats in the order they were put there: the one after `format` (0:
// the first), 0 after the last; promised ones included.
UINT EnumClipboardFormats(UINT format);
int16_t CountClipboardFormats();
HWND GetClipboardOwner();
constexpr UINT WM_RENDERFORMAT = 0x0305, WM_RENDERALLFORMATS = 0x0306, WM_DESTROYCLIPBOARD = 0x0307;
// A format number from 0xC000 up, shared with RegisterWindowMessage's names.
UINT RegisterClipboardFormat(const char* name);

// ----------------------------------------------------------------- for tests

struct DeskStats {
  uint32_t clients = 0;
  uint32_t windows = 0;
  uint32_t blocks = 0;
  uint32_t calls = 0;  // sent messages waiting for their answer
};
// The desk's own counts; false without a desk.
bool GetDeskStats(DeskStats* stats);
// Whether the last SendMessage to another process's window failed (the
// window was gone, or its process ended before answering).
bool LastSendFailed();

}  // namespace win16
