// What the standard controls' files share: the class procedures that
// EnsureStandardClasses registers, the notice to the parent, and the caret
// and focus drawing every control with text uses.
#pragma once

#include <string>

#include "platform/win16/controls.h"
#include "platform/win16/gdi.h"

namespace win16 {

WNDPROC ButtonClassProc();
WNDPROC EditClassProc();
WNDPROC StaticClassProc();
WNDPROC ListBoxClassProc();
WNDPROC ComboBoxClassProc();
WNDPROC ScrollBarClassProc();

// WM_COMMAND to the parent with the control's id and the notice code.
void NotifyParent(HWND control, WORD code);
// Whether a client-coordinate lParam lies in the window's client area.
bool PointInClient(HWND hwnd, LPARAM lparam);
// WM_SETFONT (redrawing when lParam asks) and WM_GETFONT for a control
// that keeps its font in the window word at `word`.
LRESULT FontMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, int16_t word);
// The text without its "&" marks ("&&" stays one ampersand).
std::string WithoutMnemonic(const std::string& text);

// A list box's own items and state, which a combo box keeps too.
LRESULT ListBoxMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace win16
