// The non-client area: its default painting and when it is painted.
#pragma once

#include <vector>

#include "platform/win16/user.h"

namespace win16 {

constexpr UINT WM_NCPAINT = 0x0085;
constexpr LONG WS_MINIMIZEBOX = 0x00020000, WS_MAXIMIZEBOX = 0x00010000;

// The menu bar's items, in window coordinates (each with its text centred).
std::vector<RECT> MenuBarItems(HWND hwnd);
// The bar item drawn open (highlighted) while a menu runs on a screen; -1
// for none.
int MenuBarHighlight(HWND hwnd);

// Whether the window has a non-client area (its client area is not the
// whole window).
bool HasFrame(HWND hwnd);
// DefWindowProc's WM_NCPAINT: the frame, caption, menu bar and scroll bars
// drawn on the window's whole surface (GetWindowDC).
void DrawFrame(HWND hwnd);
// Sends WM_NCPAINT when what the frame shows changed since it was painted.
void PaintFrameIfChanged(HWND hwnd);

}  // namespace win16
