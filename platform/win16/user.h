// The Windows 3.1 USER model: window classes, windows, message queues,
// timers, keyboard state, hooks and the standard controls, on the null display
// (no screen: windows keep their geometry and texts, input is given by
// PostKeyInput, and nothing waits for a person).
//
// Handles are 16-bit values from the layer's tables. WPARAM is 16 bits; LPARAM
// and LRESULT are as wide as a native pointer, since the programs' far pointers
// travel in lParam (EM_REPLACESEL, the hook's MSG pointer). Values made of two
// words keep them in the low 32 bits (MAKELPARAM, LOWORD, HIWORD).
//
// The model serves one thread, the process's one task; PostMessage may also be
// called from other threads and wakes a waiting GetMessage.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win16/types.h"

namespace win16 {

using HWND = uint16_t;
using HMENU = uint16_t;
using HBRUSH = uint16_t;
using HCURSOR = uint16_t;
using HICON = uint16_t;
using HFONT = uint16_t;
using HTASK = uint16_t;
using ATOM = uint16_t;
using WPARAM = uint16_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using HHOOK = DWORD;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using HOOKPROC = LRESULT (*)(int16_t code, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT, DWORD);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

constexpr WORD LOWORD(LPARAM l) { return static_cast<WORD>(static_cast<uint64_t>(l) & 0xFFFF); }
constexpr WORD HIWORD(LPARAM l) { return static_cast<WORD>((static_cast<uint64_t>(l) >> 16) & 0xFFFF); }
constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
  return static_cast<LPARAM>((static_cast<DWORD>(high) << 16) | low);
}

struct POINT {
  int16_t x = 0;
  int16_t y = 0;
};

struct RECT {
  int16_t left = 0;
  int16_t top = 0;
  int16_t right = 0;
  int16_t bottom = 0;
};

struct MSG {
  HWND hwnd = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  POINT pt;
};

struct WNDCLASS {
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int16_t cbClsExtra = 0;
  int16_t cbWndExtra = 0;
  HINSTANCE hInstance = 0;
  HICON hIcon = 0;
  HCURSOR hCursor = 0;
  HBRUSH hbrBackground = 0;
  const char* lpszMenuName = nullptr;
  const char* lpszClassName = nullptr;
};

struct CREATESTRUCT {
  const void* lpCreateParams = nullptr;
  HINSTANCE hInstance = 0;
  HMENU hMenu = 0;
  HWND hwndParent = 0;
  int16_t cy = 0;
  int16_t cx = 0;
  int16_t y = 0;
  int16_t x = 0;
  LONG style = 0;
  const char* lpszName = nullptr;
  const char* lpszClass = nullptr;
  DWORD dwExStyle = 0;
};

struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

// Messages.
constexpr UINT WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003,
               WM_SIZE = 0x0005, WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008,
               WM_ENABLE = 0x000A, WM_SETTEXT = 0x000C, WM_GETTEXT = 0x000D,
               WM_GETTEXTLENGTH = 0x000E, WM_PAINT = 0x000F, WM_CLOSE = 0x0010, WM_QUIT = 0x0012,
               WM_ERASEBKGND = 0x0014, WM_SHOWWINDOW = 0x0018, WM_SETCURSOR = 0x0020,
               WM_GETMINMAXINFO = 0x0024, WM_SETFONT = 0x0030, WM_GETFONT = 0x0031,
               WM_NCCREATE = 0x0081, WM_NCDESTROY = 0x0082, WM_NCCALCSIZE = 0x0083,
               WM_NCHITTEST = 0x0084, WM_GETDLGCODE = 0x0087, WM_KEYDOWN = 0x0100,
               WM_KEYUP = 0x0101, WM_CHAR = 0x0102, WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105,
               WM_SYSCHAR = 0x0106, WM_KEYFIRST = 0x0100, WM_KEYLAST = 0x0108,
               WM_INITDIALOG = 0x0110, WM_COMMAND = 0x0111, WM_TIMER = 0x0113,
               WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202,
               WM_LBUTTONDBLCLK = 0x0203, WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205,
               WM_RBUTTONDBLCLK = 0x0206, WM_MOUSEFIRST = 0x0200, WM_MOUSELAST = 0x0209,
               WM_USER = 0x0400;

// Window styles.
constexpr LONG WS_OVERLAPPED = 0, WS_POPUP = static_cast<LONG>(0x80000000u),
               WS_CHILD = 0x40000000, WS_MINIMIZE = 0x20000000, WS_VISIBLE = 0x10000000,
               WS_DISABLED = 0x08000000, WS_BORDER = 0x00800000, WS_GROUP = 0x00020000,
               WS_TABSTOP = 0x00010000;

// ShowWindow commands.
constexpr int16_t SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOW = 5;

// SetWindowPos flags.
constexpr UINT SWP_NOSIZE = 0x0001, SWP_NOMOVE = 0x0002, SWP_NOZORDER = 0x0004,
               SWP_NOACTIVATE = 0x0010;

// Indexes of the window's and the class's own words and longs.
constexpr int16_t GWL_WNDPROC = -4, GWW_HINSTANCE = -6, GWW_HWNDPARENT = -8, GWW_ID = -12,
                  GWL_STYLE = -16, GWL_EXSTYLE = -20;
constexpr int16_t GCW_HBRBACKGROUND = -10, GCW_HCURSOR = -12, GCW_HICON = -14,
                  GCW_HMODULE = -16, GCW_CBWNDEXTRA = -18, GCW_CBCLSEXTRA = -20,
                  GCL_WNDPROC = -24, GCW_STYLE = -26;

// GetWindow relations.
constexpr UINT GW_HWNDFIRST = 0, GW_HWNDLAST = 1, GW_HWNDNEXT = 2, GW_HWNDPREV = 3,
               GW_OWNER = 4, GW_CHILD = 5;

// PeekMessage options.
constexpr UINT PM_NOREMOVE = 0x0000, PM_REMOVE = 0x0001;

// Hooks.
constexpr int16_t WH_GETMESSAGE = 3, WH_KEYBOARD = 2;
constexpr int16_t HC_ACTION = 0, HC_NOREMOVE = 3;

// Hit tests.
constexpr LRESULT HTTRANSPARENT = -1, HTCLIENT = 1;

// Virtual keys.
constexpr WORD VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10,
               VK_CONTROL = 0x11, VK_MENU = 0x12, VK_ESCAPE = 0x1B, VK_SPACE = 0x20,
               VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_F1 = 0x70;

// ----------------------------------------------------------------- classes

// Registers a class; the name is compared without regard to case. Returns its
// atom, or 0 when a class of that name already exists for the instance, the
// name or procedure is missing, or an extra size is negative or over 40 bytes
// (Windows 3.1's limit).
ATOM RegisterClass(const WNDCLASS* wc);
BOOL UnregisterClass(const char* class_name, HINSTANCE instance);
// Fills *wc from the named class (the instance's own, else a global one such
// as the standard controls "button", "edit", "static", "listbox"). The name in
// *wc points to the class's stored name.
BOOL GetClassInfo(HINSTANCE instance, const char* class_name, WNDCLASS* wc);

WORD GetClassWord(HWND hwnd, int16_t index);
WORD SetClassWord(HWND hwnd, int16_t index, WORD value);
LONG GetClassLong(HWND hwnd, int16_t index);
LONG SetClassLong(HWND hwnd, int16_t index, LONG value);
int GetClassName(HWND hwnd, char* buffer, int size);

// ----------------------------------------------------------------- windows

HWND CreateWindowEx(DWORD ex_style, const char* class_name, const char* title, LONG style,
                    int16_t x, int16_t y, int16_t cx, int16_t cy, HWND parent, HMENU menu_or_id,
                    HINSTANCE instance, const void* param);
HWND CreateWindow(const char* class_name, const char* title, LONG style, int16_t x, int16_t y,
                  int16_t cx, int16_t cy, HWND parent, HMENU menu_or_id, HINSTANCE instance,
                  const void* param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
HWND GetParent(HWND hwnd);
HWND SetParent(HWND hwnd, HWND parent);
HWND GetWindow(HWND hwnd, UINT relation);
HWND GetDlgItem(HWND parent, int16_t id);
int16_t GetDlgCtrlID(HWND hwnd);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lparam);

BOOL ShowWindow(HWND hwnd, int16_t command);  // returns whether it was visible
BOOL IsWindowVisible(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);  // returns whether it was disabled
BOOL IsWindowEnabled(HWND hwnd);
BOOL MoveWindow(HWND hwnd, int16_t x, int16_t y, int16_t cx, int16_t cy, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND after, int16_t x, int16_t y, int16_t cx, int16_t cy,
                  UINT flags);
void GetWindowRect(HWND hwnd, RECT* rect);  // screen coordinates
void GetClientRect(HWND hwnd, RECT* rect);  // 0, 0, width, height
void ClientToScreen(HWND hwnd, POINT* point);
void ScreenToClient(HWND hwnd, POINT* point);

HWND SetFocus(HWND hwnd);  // returns the window that had the focus
HWND GetFocus();
HWND SetCapture(HWND hwnd);
void ReleaseCapture();
HWND GetCapture();

void SetWindowText(HWND hwnd, const char* text);
int GetWindowText(HWND hwnd, char* buffer, int size);
int GetWindowTextLength(HWND hwnd);

WORD GetWindowWord(HWND hwnd, int16_t index);
WORD SetWindowWord(HWND hwnd, int16_t index, WORD value);
LONG GetWindowLong(HWND hwnd, int16_t index);
LONG SetWindowLong(HWND hwnd, int16_t index, LONG value);
// Window procedures travel in LONGs (GWL_WNDPROC, GCL_WNDPROC, class extra
// bytes) as 32-bit procedure values that name a slot of the layer's table of
// procedures, as far pointers to procedures did: the same procedure always
// gives the same value; 0 is no procedure.
LONG WndProcValue(WNDPROC proc);
WNDPROC WndProcFromValue(LONG value);

void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
void ValidateRect(HWND hwnd, const RECT* rect);
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
// Moves the client area's pixels within `scroll` (null: the client area),
// cut to `clip` when given, by dx and dy, and invalidates what the move
// uncovered; a part already waiting to be painted is moved with them.
// Child windows stay where they are.
void ScrollWindow(HWND hwnd, int16_t dx, int16_t dy, const RECT* scroll, const RECT* clip);
void UpdateWindow(HWND hwnd);  // sends WM_PAINT now when the window needs painting

// The standard window procedure.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// The next (or, with previous, the preceding) visible, enabled child of the
// dialog with WS_TABSTOP after `control`, going round; `control` itself when
// no other qualifies, 0 when the dialog has none.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);

// ----------------------------------------------------------------- messages

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT SendDlgItemMessage(HWND dialog, int16_t id, UINT message, WPARAM wparam, LPARAM lparam);
// Puts the message at the end of the queue. FALSE when hwnd is not a window
// (0 posts to the task itself) or the queue is full.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
void PostQuitMessage(int16_t exit_code);
// Waits for the next message within [first, last] (both 0: any) and removes
// it; FALSE for WM_QUIT. Order: posted messages and input, then WM_PAINT, then
// WM_TIMER. The keyboard hooks see key messages first: with HC_ACTION when
// the message is removed (a key a hook takes is then dropped), with
// HC_NOREMOVE when it is only looked at (it stays queued whatever they
// answer). The message hooks then see every message removed.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove);
void WaitMessage();
LRESULT DispatchMessage(const MSG* msg);
// Posts WM_CHAR for a WM_KEYDOWN of a key that makes a character.
BOOL TranslateMessage(const MSG* msg);
DWORD GetMessageTime();
// Registers a message name (without regard to case): 0xC000 to 0xFFFF, the
// same number for the same name; 0 when the name is empty or the range full.
UINT RegisterWindowMessage(const char* name);

UINT SetTimer(HWND hwnd, UINT id, UINT elapse_ms, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT id);

// ----------------------------------------------------------------- keyboard

// The state of a key as of the last key message retrieved: bit 15 set
// (negative) while down, bit 0 toggled by every press.
int16_t GetKeyState(int16_t vk);
void GetKeyboardState(uint8_t state[256]);
void SetKeyboardState(const uint8_t state[256]);
// Null display input: queues WM_KEYDOWN or WM_KEYUP for the window that has
// the focus when the message is taken (as typed keys are), with
// the key's scan code in bits 16-23 and, for a release, bits 30 and 31 set.
void PostKeyInput(WORD vk, uint8_t scan, bool down);
// The same for a mouse button or move at client coordinates of the window
// (the capture window, when set, receives it).
void PostMouseInput(HWND hwnd, UINT message, int16_t x, int16_t y);

// ----------------------------------------------------------------- hooks

HHOOK SetWindowsHookEx(int16_t id, HOOKPROC proc, HINSTANCE instance, HTASK task);
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int16_t code, WPARAM wparam, LPARAM lparam);
// The older interface: returns the procedure that headed the chain before.
HOOKPROC SetWindowsHook(int16_t id, HOOKPROC proc);
BOOL UnhookWindowsHook(int16_t id, HOOKPROC proc);
// Passes the hook call on to *next (the procedure SetWindowsHook returned);
// 0 when there is none.
LRESULT DefHookProc(int16_t code, WPARAM wparam, LPARAM lparam, HOOKPROC* next);

// ----------------------------------------------------------------- resources

// A cursor or icon of a module, by id (MAKEINTRESOURCE); with instance
// 0 the standard cursors and icons (IDC_ARROW ...). The same resource gives the
// same handle; 0 when the module has no such resource.
HCURSOR LoadCursor(HINSTANCE instance, const char* name);
HICON LoadIcon(HINSTANCE instance, const char* name);
constexpr UINT IDC_ARROW = 32512, IDC_IBEAM = 32513, IDC_WAIT = 32514, IDC_CROSS = 32515,
               IDC_UPARROW = 32516, IDC_SIZE = 32640, IDC_ICON = 32641, IDC_SIZENWSE = 32642,
               IDC_SIZENESW = 32643, IDC_SIZEWE = 32644, IDC_SIZENS = 32645;

// The stock GDI objects by their numbers (WHITE_BRUSH ... SYSTEM_FONT): fixed
// handles, the same in every process.
constexpr int16_t WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3,
                  BLACK_BRUSH = 4, NULL_BRUSH = 5, WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8,
                  SYSTEM_FONT = 13;
uint16_t GetStockObject(int16_t object);

// ----------------------------------------------------------------- sound

// -1 is the standard beep. The null display writes "MessageBeep <type>" to
// WIN16_LOG and counts it.
void MessageBeep(int16_t type);
size_t MessageBeepCount();

// ----------------------------------------------------------------- message boxes

constexpr UINT MB_OK = 0x0000, MB_OKCANCEL = 0x0001, MB_ABORTRETRYIGNORE = 0x0002,
               MB_YESNOCANCEL = 0x0003, MB_YESNO = 0x0004, MB_RETRYCANCEL = 0x0005,
               MB_DEFBUTTON2 = 0x0100, MB_DEFBUTTON3 = 0x0200;
constexpr int16_t IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

// No one answers on the null display: the box is written to WIN16_LOG
// ("MessageBox <caption>: <text> -> <answer>") and answers its default button
// (the first, or the one MB_DEFBUTTON2/3 names when the box has it). On a
// screen the box is shown with its icon (MB_ICON*), text and buttons, and
// the button a person takes is the answer (logged the same way).
int16_t MessageBox(HWND owner, const char* text, const char* caption, UINT type);

// ----------------------------------------------------------------- metrics

constexpr int16_t SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3,
                  SM_CYCAPTION = 4, SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CXDLGFRAME = 7,
                  SM_CYDLGFRAME = 8, SM_CXICON = 11, SM_CYICON = 12, SM_CXCURSOR = 13,
                  SM_CYCURSOR = 14, SM_CYMENU = 15, SM_CXFRAME = 32, SM_CYFRAME = 33;
// The null display's metrics: those of a 640 x 480 VGA screen; 0 for an
// index it does not know.
int16_t GetSystemMetrics(int16_t index);

// ----------------------------------------------------------------- activation, positions, double clicks

constexpr UINT WM_ACTIVATEAPP = 0x001C, WM_MOUSEACTIVATE = 0x0021, WM_WINDOWPOSCHANGING = 0x0046,
               WM_WINDOWPOSCHANGED = 0x0047, WM_NCACTIVATE = 0x0086;
constexpr WORD WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2;
constexpr LRESULT MA_ACTIVATE = 1, MA_ACTIVATEANDEAT = 2, MA_NOACTIVATE = 3;
constexpr int16_t SW_SHOWNOACTIVATE = 4, SW_SHOWMINNOACTIVE = 7, SW_SHOWNA = 8;
// Set by SetWindowPos in the WINDOWPOS it sends when the window's client
// area did not move or change size; DefWindowProc's WM_WINDOWPOSCHANGED
// sends WM_MOVE and WM_SIZE unless they are set.
constexpr UINT SWP_NOCLIENTSIZE = 0x0800, SWP_NOCLIENTMOVE = 0x1000;
constexpr UINT CS_DBLCLKS = 0x0008;

// ----------------------------------------------------------------- the frame

// A window's frame: WS_BORDER (SM_CXBORDER), WS_DLGFRAME or DS_MODALFRAME
// without a border (SM_CXDLGFRAME), WS_THICKFRAME (SM_CXFRAME), a caption
// (WS_CAPTION: SM_CYCAPTION, its lower line shared with the client area's
// edge), a top-level window's menu bar (SM_CYMENU) and its own scroll bars
// (WS_VSCROLL: SM_CXVSCROLL, WS_HSCROLL: SM_CYHSCROLL). DefWindowProc's
// WM_NCCALCSIZE takes them off the window rectangle, and the rest is the
// client area: GetClientRect, WM_SIZE and client coordinates are the
// client area's. WM_NCHITTEST (given screen coordinates) answers which
// part a point is on. On the null display a mouse message posted at client
// coordinates outside the client area goes through WM_NCHITTEST and comes
// as the non-client message (WM_NCLBUTTONDOWN ...) with the hit code and
// screen coordinates; the frame is not drawn, and the client area is drawn
// at the top left of the window's surface.
constexpr LONG WS_CAPTION = 0x00C00000, WS_DLGFRAME = 0x00400000, WS_VSCROLL = 0x00200000,
               WS_HSCROLL = 0x00100000, WS_SYSMENU = 0x00080000, WS_THICKFRAME = 0x00040000;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr LRESULT HTREDUCE = 8, HTZOOM = 9;
constexpr LRESULT HTERROR = -2, HTNOWHERE = 0, HTCAPTION = 2, HTSYSMENU = 3, HTMENU = 5,
                  HTHSCROLL = 6, HTVSCROLL = 7, HTLEFT = 10, HTRIGHT = 11, HTTOP = 12, HTTOPLEFT = 13,
                  HTTOPRIGHT = 14, HTBOTTOM = 15, HTBOTTOMLEFT = 16, HTBOTTOMRIGHT = 17, HTBORDER = 18;
constexpr UINT WM_NCMOUSEMOVE = 0x00A0, WM_NCLBUTTONDOWN = 0x00A1, WM_NCLBUTTONUP = 0x00A2,
               WM_NCLBUTTONDBLCLK = 0x00A3, WM_NCRBUTTONDOWN = 0x00A4, WM_NCRBUTTONUP = 0x00A5;
constexpr int16_t SM_CYVSCROLL = 20, SM_CXHSCROLL = 21;
constexpr WORD VK_F10 = 0x79;
// Grows a client rectangle to the window rectangle a window of that style
// (with a menu bar when `menu`) needs around it.
void AdjustWindowRect(RECT* rect, LONG style, BOOL menu);

// A window's own scroll bar: SetScrollRange, SetScrollPos and GetScrollPos
// with SB_VERT or SB_HORZ. A range of min = max takes the bar away
// (WS_VSCROLL / WS_HSCROLL off, the frame recalculated) and another range
// brings it back. A click on an arrow sends WM_VSCROLL (WM_HSCROLL) with
// SB_LINEUP / SB_LINEDOWN, on the shaft above or below the thumb SB_PAGEUP /
// SB_PAGEDOWN, then SB_ENDSCROLL; the window moves the thumb itself with
// SetScrollPos, as in Windows.
struct ScrollState {
  int16_t min = 0, max = 0, pos = 0;
};
constexpr int16_t SM_CXDOUBLECLK = 36, SM_CYDOUBLECLK = 37;

// What WM_WINDOWPOSCHANGING (which may change it) and WM_WINDOWPOSCHANGED
// carry in lParam.
struct WINDOWPOS {
  HWND hwnd = 0;
  HWND hwndInsertAfter = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  UINT flags = 0;
};

// The active window: a top-level window (the one of hwnd's ancestors).
// The one losing activation gets WM_NCACTIVATE(FALSE) and
// WM_ACTIVATE(WA_INACTIVE); the new one WM_NCACTIVATE(TRUE) and
// WM_ACTIVATE (WA_ACTIVE, or WA_CLICKACTIVE for a click), whose default
// gives it the focus unless it or a child has it. Going from no active
// window to one, or back, sends WM_ACTIVATEAPP(TRUE / FALSE) to the
// process's top-level windows first. Showing a top-level window (SW_SHOW,
// SW_SHOWNORMAL) activates it; a click in an inactive one activates it
// when its WM_MOUSEACTIVATE answers MA_ACTIVATE (the default); when the
// active window is hidden or destroyed the next visible, enabled top-level
// window becomes active.
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();

// Two clicks of one button on one window of a CS_DBLCLKS class within the
// double-click time (WIN.INI's [windows] DoubleClickSpeed, 452 ms unless
// set) and SM_CXDOUBLECLK x SM_CYDOUBLECLK pixels make the second a
// WM_LBUTTONDBLCLK (WM_RBUTTONDBLCLK); a third click is a plain one again.
void SetDoubleClickTime(UINT milliseconds);
UINT GetDoubleClickTime();

// ----------------------------------------------------------------- the model

constexpr int16_t kScreenWidth = 640;
constexpr int16_t kScreenHeight = 480;

// Windows alive in this process (for tests that check nothing leaks).
size_t WindowCount();

}  // namespace win16
