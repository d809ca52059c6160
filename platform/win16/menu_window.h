// What a running menu shows on a screen (used by the menu loop).
#pragma once

#include "platform/win16/user.h"

namespace win16 {

// The bar item drawn open (-1: none).
void MenuShowBarItem(HWND top, int item);
// Shows `menu` as a pop-up window owned by `top` with its top left at `at`
// (screen coordinates), the item `highlight` lit (-1: none).
void MenuShowPopup(HWND top, HMENU menu, int highlight, POINT at);
void MenuHidePopup();
HWND MenuPopupWindow();
// The shown pop-up's item at a screen point: -1 on no item of it (a
// separator's place), -2 outside it.
int MenuPopupItemAt(POINT screen);
// The bar's item at a screen point, -1 for none.
int MenuBarItemAt(HWND top, POINT screen);
// Where the pop-up of a bar item opens (screen coordinates).
POINT MenuPopupPlace(HWND top, int bar_item);

}  // namespace win16
