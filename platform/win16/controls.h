// The standard control classes: their styles, messages and notifications.
#pragma once

#include "platform/win16/user.h"

namespace win16 {

// Buttons.
constexpr LONG BS_PUSHBUTTON = 0x00, BS_DEFPUSHBUTTON = 0x01, BS_CHECKBOX = 0x02,
               BS_AUTOCHECKBOX = 0x03, BS_RADIOBUTTON = 0x04, BS_3STATE = 0x05,
               BS_AUTO3STATE = 0x06, BS_GROUPBOX = 0x07, BS_USERBUTTON = 0x08,
               BS_AUTORADIOBUTTON = 0x09, BS_OWNERDRAW = 0x0B;
constexpr UINT BM_GETCHECK = WM_USER + 0, BM_SETCHECK = WM_USER + 1, BM_GETSTATE = WM_USER + 2,
               BM_SETSTATE = WM_USER + 3, BM_SETSTYLE = WM_USER + 4;
constexpr WORD BN_CLICKED = 0;

// Edits.
constexpr LONG ES_MULTILINE = 0x0004;
constexpr UINT EM_GETSEL = WM_USER + 0, EM_SETSEL = WM_USER + 1, EM_REPLACESEL = WM_USER + 18;
constexpr WORD EN_SETFOCUS = 0x0100, EN_KILLFOCUS = 0x0200, EN_CHANGE = 0x0300;

// Statics.
constexpr LONG SS_LEFT = 0x00, SS_CENTER = 0x01, SS_RIGHT = 0x02, SS_ICON = 0x03,
               SS_BLACKRECT = 0x04, SS_GRAYRECT = 0x05, SS_WHITERECT = 0x06;

// List boxes.
constexpr LONG LBS_NOTIFY = 0x0001;
constexpr UINT LB_ADDSTRING = WM_USER + 1, LB_INSERTSTRING = WM_USER + 2,
               LB_DELETESTRING = WM_USER + 3, LB_RESETCONTENT = WM_USER + 5,
               LB_SETCURSEL = WM_USER + 7, LB_GETCURSEL = WM_USER + 9, LB_GETTEXT = WM_USER + 10,
               LB_GETCOUNT = WM_USER + 12, LB_GETITEMHEIGHT = WM_USER + 34;
constexpr WORD LBN_SELCHANGE = 1, LBN_DBLCLK = 2;
constexpr LRESULT LB_ERR = -1;

// Combo boxes (the list and the text of the box; no drop-down window on the
// null display).
constexpr LONG CBS_SIMPLE = 0x0001, CBS_DROPDOWN = 0x0002, CBS_DROPDOWNLIST = 0x0003;
constexpr UINT CB_GETEDITSEL = WM_USER + 0, CB_ADDSTRING = WM_USER + 3,
               CB_DELETESTRING = WM_USER + 4, CB_GETCOUNT = WM_USER + 6,
               CB_GETCURSEL = WM_USER + 7, CB_GETLBTEXT = WM_USER + 8,
               CB_INSERTSTRING = WM_USER + 10, CB_RESETCONTENT = WM_USER + 11,
               CB_SETCURSEL = WM_USER + 14;
constexpr WORD CBN_SELCHANGE = 1;
constexpr LRESULT CB_ERR = -1;

// Scroll bars.
constexpr LONG SBS_HORZ = 0x0000, SBS_VERT = 0x0001;
constexpr int16_t SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2;
constexpr UINT WM_HSCROLL = 0x0114, WM_VSCROLL = 0x0115;
constexpr WPARAM SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3,
                 SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5, SB_TOP = 6, SB_BOTTOM = 7,
                 SB_ENDSCROLL = 8;
// A scroll bar control's position and range (SB_CTL on the control itself).
int16_t SetScrollPos(HWND hwnd, int16_t bar, int16_t pos, BOOL redraw);
int16_t GetScrollPos(HWND hwnd, int16_t bar);
void SetScrollRange(HWND hwnd, int16_t bar, int16_t min, int16_t max, BOOL redraw);
void GetScrollRange(HWND hwnd, int16_t bar, int16_t* min, int16_t* max);

// Dialog codes (WM_GETDLGCODE).
constexpr LRESULT DLGC_WANTARROWS = 0x0001, DLGC_WANTTAB = 0x0002, DLGC_WANTCHARS = 0x0080,
                   DLGC_BUTTON = 0x2000;

// Bytes of window extra the standard classes keep for themselves, as
// Windows 3.1 did: a superclass's own bytes come after them.
constexpr int16_t kButtonWndExtra = 6;
constexpr int16_t kEditWndExtra = 6;
constexpr int16_t kStaticWndExtra = 6;
constexpr int16_t kListBoxWndExtra = 6;
constexpr int16_t kComboBoxWndExtra = 6;
constexpr int16_t kScrollBarWndExtra = 6;

}  // namespace win16
