// Minimised, maximised and restored windows, for top-level windows and
// child windows alike (the MDI children among them).
//
// ShowWindow takes SW_MINIMIZE, SW_SHOWMINIMIZED, SW_SHOWMINNOACTIVE,
// SW_MAXIMIZE (SW_SHOWMAXIMIZED) and SW_RESTORE besides the plain commands;
// WM_SYSCOMMAND's SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE and SC_CLOSE reach
// them through DefWindowProc. A maximised window fills its parent's client
// area (the screen, for a top-level window) with its frame outside it, a
// top-level window keeping its caption on the screen; WM_GETMINMAXINFO may
// change that size and place. A minimised window becomes an icon
// (SM_CXICON x SM_CYICON) in the first free slot of a row along the
// bottom of its parent's client area (slots kIconSlotWidth x
// kIconSlotHeight, left to right). WS_MINIMIZE and WS_MAXIMIZE tell the
// state; WM_SIZE carries SIZE_MINIMIZED, SIZE_MAXIMIZED or SIZE_RESTORED.
// Restoring gives back the place and size the window had before (an icon
// that was maximised before it was minimised is maximised again).
#pragma once

#include "platform/win16/user.h"

namespace win16 {

constexpr LONG WS_MAXIMIZE = 0x01000000, WS_MINIMIZEBOX = 0x00020000, WS_MAXIMIZEBOX = 0x00010000,
               WS_CLIPSIBLINGS = 0x04000000, WS_CLIPCHILDREN = 0x02000000,
               WS_OVERLAPPEDWINDOW = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX |
                                     WS_MAXIMIZEBOX;
constexpr int16_t SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3, SW_MAXIMIZE = 3, SW_MINIMIZE = 6,
                  SW_RESTORE = 9;
constexpr WPARAM SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr WPARAM SC_SIZE = 0xF000, SC_MOVE = 0xF010, SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030,
                 SC_NEXTWINDOW = 0xF040, SC_PREVWINDOW = 0xF050, SC_CLOSE = 0xF060,
                 SC_RESTORE = 0xF120;
constexpr int16_t kIconSlotWidth = 75, kIconSlotHeight = 72;

BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);

// Where a window lies when it is restored (parent client coordinates for a
// child, screen coordinates otherwise), whatever its state now.
struct WINDOWPLACEMENT {
  UINT showCmd = 0;  // SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED or SW_SHOWNORMAL
  RECT rcNormalPosition;
};
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);

// Puts the minimised children of `parent` (the screen's top-level windows
// for 0) into the icon slots in order, and returns the height of the rows
// they take (0 without icons).
int16_t ArrangeIconicWindows(HWND parent);

}  // namespace win16
