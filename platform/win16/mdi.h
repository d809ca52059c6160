// The multiple-document interface: a frame window whose client area holds
// an MDI client window (class "MDICLIENT"), which holds the document
// windows (MDI children).
//
// The frame's procedure passes what it does not handle to DefFrameProc, a
// child's to DefMDIChildProc; the client is made with a CLIENTCREATESTRUCT
// naming the window menu (where the children's titles are listed as
// "&1 Title", "&2 Title" ... with the ids idFirstChild, idFirstChild + 1 ...,
// after a separator, the active one checked) and is asked through the
// WM_MDI* messages. One child is the active one; when it is maximised,
// every child activated after it is maximised in its place, the frame's
// title reads "Frame - [Child]", and the frame's menu bar carries the
// child's system menu first (an item "-", whose commands DefFrameProc
// passes to the child as WM_SYSCOMMAND) and its restore button last
// ("Restore", SC_RESTORE, on the right). Tiling leaves the icons' rows free at the
// bottom of the client area; MDITILE_VERTICAL lays the children side by
// side in columns (the last column takes the rest when they do not divide
// evenly), MDITILE_HORIZONTAL the same in rows, one above the other.
// Cascading stacks them from the top left, each one caption lower and to
// the right, the active one on top.
#pragma once

#include "platform/win16/placement.h"
#include "platform/win16/user.h"

namespace win16 {

struct CLIENTCREATESTRUCT {
  HMENU hWindowMenu = 0;
  UINT idFirstChild = 0;
};

struct MDICREATESTRUCT {
  const char* szClass = nullptr;
  const char* szTitle = nullptr;
  HINSTANCE hOwner = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  LONG style = 0;
  LPARAM lParam = 0;
};

constexpr int16_t CW_USEDEFAULT = static_cast<int16_t>(0x8000);

constexpr UINT WM_CHILDACTIVATE = 0x0022, WM_MDICREATE = 0x0220, WM_MDIDESTROY = 0x0221,
               WM_MDIACTIVATE = 0x0222, WM_MDIRESTORE = 0x0223, WM_MDINEXT = 0x0224,
               WM_MDIMAXIMIZE = 0x0225, WM_MDITILE = 0x0226, WM_MDICASCADE = 0x0227,
               WM_MDIICONARRANGE = 0x0228, WM_MDIGETACTIVE = 0x0229, WM_MDISETMENU = 0x0230;
constexpr WPARAM MDITILE_VERTICAL = 0x0000, MDITILE_HORIZONTAL = 0x0001, MDITILE_SKIPDISABLED = 0x0002;

// WM_MDICREATE: lParam the MDICREATESTRUCT; answers the new child (made
// visible, active and, while the active child is maximised, maximised), 0
// when it cannot be made. Its CREATESTRUCT's lpCreateParams is the
// MDICREATESTRUCT. CW_USEDEFAULT places and sizes it as the next step of a
// cascade.
// WM_MDIDESTROY, WM_MDIACTIVATE, WM_MDIMAXIMIZE, WM_MDIRESTORE: wParam the
// child. A child activated gets WM_MDIACTIVATE with wParam TRUE, the one
// left FALSE; lParam holds the activated child in its low word and the
// deactivated one in its high word.
// WM_MDINEXT: wParam the child (0: the active one) after which the next is
// activated (lParam nonzero: the one before).
// WM_MDIGETACTIVE: the active child in the low word, 1 in the high word
// when it is maximised.
// WM_MDISETMENU: lParam MAKELPARAM(frame menu, window menu), either 0 to
// keep it; answers the frame's menu before.
LRESULT DefFrameProc(HWND frame, HWND client, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT DefMDIChildProc(HWND child, UINT message, WPARAM wparam, LPARAM lparam);
// Ctrl+F4 closes the active child, Ctrl+F6 (Ctrl+Tab) activates the next;
// TRUE when the message was such a key and was acted on.
BOOL TranslateMDISysAccel(HWND client, MSG* msg);

}  // namespace win16
