// Icons: DrawIcon and the standard icons (IDI_*), which message boxes show
// for their MB_ICON* styles. A module's icon is its 32 x 32 AND and XOR
// masks (a set AND bit keeps the screen, a set XOR bit then inverts it);
// the standard icons are pictures in the VGA colours of our own.
#pragma once

#include "platform/win16/gdi.h"
#include "platform/win16/user.h"

namespace win16 {

constexpr UINT IDI_APPLICATION = 32512, IDI_HAND = 32513, IDI_QUESTION = 32514,
               IDI_EXCLAMATION = 32515, IDI_ASTERISK = 32516;
constexpr UINT MB_ICONHAND = 0x0010, MB_ICONQUESTION = 0x0020, MB_ICONEXCLAMATION = 0x0030,
               MB_ICONASTERISK = 0x0040, MB_ICONMASK = 0x00F0;
constexpr UINT MB_ICONSTOP = MB_ICONHAND, MB_ICONINFORMATION = MB_ICONASTERISK;

// Draws the icon with its top left at (x, y); FALSE for no icon.
BOOL DrawIcon(HDC dc, int16_t x, int16_t y, HICON icon);
// The standard icon a message box of that type shows, 0 for none.
HICON MessageBoxIcon(UINT type);

}  // namespace win16
