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
constexpr LONG BS_LEFTTEXT = 0x20;

// Owner-drawn controls: WM_MEASUREITEM asks the parent for an item's height
// (list and combo boxes, once for a fixed height, per item for a variable
// one), WM_DRAWITEM has it draw an item (lParam points to the struct).
constexpr UINT WM_DRAWITEM = 0x002B, WM_MEASUREITEM = 0x002C;
constexpr UINT ODT_MENU = 1, ODT_LISTBOX = 2, ODT_COMBOBOX = 3, ODT_BUTTON = 4;
constexpr UINT ODA_DRAWENTIRE = 0x0001, ODA_SELECT = 0x0002, ODA_FOCUS = 0x0004;
constexpr UINT ODS_SELECTED = 0x0001, ODS_GRAYED = 0x0002, ODS_DISABLED = 0x0004,
               ODS_CHECKED = 0x0008, ODS_FOCUS = 0x0010;
struct DRAWITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemID = 0;
  UINT itemAction = 0;
  UINT itemState = 0;
  HWND hwndItem = 0;
  uint16_t hDC = 0;
  RECT rcItem;
  DWORD itemData = 0;
};
struct MEASUREITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemID = 0;
  UINT itemWidth = 0;
  UINT itemHeight = 0;
  DWORD itemData = 0;
};

// Edits. A single-line edit shows one line, scrolled sideways to keep the
// caret in view; a multi-line edit breaks its lines at CR LF and, without
// ES_AUTOHSCROLL, at the last space that fits, and scrolls down to keep
// the caret's line in view. The selection is drawn in the highlight
// colours; the caret is the system caret, shown while the edit has the focus.
constexpr LONG ES_LEFT = 0x0000, ES_CENTER = 0x0001, ES_RIGHT = 0x0002, ES_MULTILINE = 0x0004,
               ES_UPPERCASE = 0x0008, ES_LOWERCASE = 0x0010, ES_PASSWORD = 0x0020,
               ES_AUTOVSCROLL = 0x0040, ES_AUTOHSCROLL = 0x0080, ES_NOHIDESEL = 0x0100,
               ES_READONLY = 0x0800;
constexpr UINT EM_GETSEL = WM_USER + 0, EM_SETSEL = WM_USER + 1, EM_GETLINECOUNT = WM_USER + 10,
               EM_LINEINDEX = WM_USER + 11, EM_LINESCROLL = WM_USER + 6,
               EM_LIMITTEXT = WM_USER + 21, EM_REPLACESEL = WM_USER + 18,
               EM_GETFIRSTVISIBLELINE = WM_USER + 30, EM_SETREADONLY = WM_USER + 31,
               EM_SETPASSWORDCHAR = WM_USER + 28;
constexpr WORD EN_SETFOCUS = 0x0100, EN_KILLFOCUS = 0x0200, EN_CHANGE = 0x0300,
               EN_MAXTEXT = 0x0501;

// Statics.
constexpr LONG SS_LEFT = 0x00, SS_CENTER = 0x01, SS_RIGHT = 0x02, SS_ICON = 0x03,
               SS_BLACKRECT = 0x04, SS_GRAYRECT = 0x05, SS_WHITERECT = 0x06,
               SS_BLACKFRAME = 0x07, SS_GRAYFRAME = 0x08, SS_WHITEFRAME = 0x09,
               SS_SIMPLE = 0x0B, SS_LEFTNOWORDWRAP = 0x0C, SS_NOPREFIX = 0x80;
// An icon static's icon (SS_ICON: the text names the icon resource, as "#n").
constexpr UINT STM_SETICON = WM_USER + 0, STM_GETICON = WM_USER + 1;

// List boxes.
// List boxes: rows of one height (the font's, or WM_MEASUREITEM's for an
// owner-drawn list), the selected row in the highlight colours, the focus
// row dotted while the list has the focus, and a scroll bar of the window's
// own (WS_VSCROLL) over the rows that do not fit.
constexpr LONG LBS_NOTIFY = 0x0001, LBS_SORT = 0x0002, LBS_NOREDRAW = 0x0004,
               LBS_OWNERDRAWFIXED = 0x0010, LBS_OWNERDRAWVARIABLE = 0x0020,
               LBS_HASSTRINGS = 0x0040, LBS_NOINTEGRALHEIGHT = 0x0100;
constexpr UINT LB_GETTOPINDEX = WM_USER + 15, LB_SETTOPINDEX = WM_USER + 24,
               LB_SETITEMDATA = WM_USER + 27, LB_GETITEMDATA = WM_USER + 26,
               LB_SETITEMHEIGHT = WM_USER + 33, LB_FINDSTRING = WM_USER + 16,
               LB_GETTEXTLEN = WM_USER + 11;
constexpr UINT LB_ADDSTRING = WM_USER + 1, LB_INSERTSTRING = WM_USER + 2,
               LB_DELETESTRING = WM_USER + 3, LB_RESETCONTENT = WM_USER + 5,
               LB_SETCURSEL = WM_USER + 7, LB_GETCURSEL = WM_USER + 9, LB_GETTEXT = WM_USER + 10,
               LB_GETCOUNT = WM_USER + 12, LB_GETITEMHEIGHT = WM_USER + 34;
constexpr WORD LBN_SELCHANGE = 1, LBN_DBLCLK = 2;
constexpr LRESULT LB_ERR = -1;

// Combo boxes: CBS_SIMPLE shows its edit field and its list one under the
// other; CBS_DROPDOWN an edit field and the button that drops the list
// down (a pop-up list under the box, in screen coordinates);
// CBS_DROPDOWNLIST the chosen item's text in place of the edit field.
constexpr LONG CBS_SIMPLE = 0x0001, CBS_DROPDOWN = 0x0002, CBS_DROPDOWNLIST = 0x0003,
               CBS_OWNERDRAWFIXED = 0x0010, CBS_HASSTRINGS = 0x0200;
constexpr UINT CB_SHOWDROPDOWN = WM_USER + 15, CB_GETDROPPEDSTATE = WM_USER + 23,
               CB_SETITEMDATA = WM_USER + 17, CB_GETITEMDATA = WM_USER + 16;
constexpr WORD CBN_DROPDOWN = 7, CBN_CLOSEUP = 8;
constexpr UINT CB_GETEDITSEL = WM_USER + 0, CB_ADDSTRING = WM_USER + 3,
               CB_DELETESTRING = WM_USER + 4, CB_GETCOUNT = WM_USER + 6,
               CB_GETCURSEL = WM_USER + 7, CB_GETLBTEXT = WM_USER + 8,
               CB_INSERTSTRING = WM_USER + 10, CB_RESETCONTENT = WM_USER + 11,
               CB_SETCURSEL = WM_USER + 14;
constexpr WORD CBN_SELCHANGE = 1;
constexpr LRESULT CB_ERR = -1;

// Scroll bars: arrows, shaft and thumb; the mouse on them sends the parent
// WM_VSCROLL (WM_HSCROLL) with the line and page codes (repeated while the
// button is held), the thumb dragged SB_THUMBTRACK and SB_THUMBPOSITION,
// and SB_ENDSCROLL when the button is let go. A click gives the control
// the focus only when it has WS_TABSTOP.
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
