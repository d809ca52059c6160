// The common dialogs: File Open and Save As (GetOpenFileName,
// GetSaveFileName) and the font dialog (ChooseFont).
//
// The file dialog is a modal dialog made from the standard template, or
// from the program's own (OFN_ENABLETEMPLATE: lpTemplateName in hInstance)
// which holds the standard controls by their ids and any of its own. It
// lists, in lower case as Windows 3.1 did, the files of its directory that
// match the chosen pattern (the file list), the directory's path from the
// drive's root and its subdirectories (the directory list, "[..]" free:
// the path's levels come first, "c:\" the root), the filter's types and the
// mapped drives. The directory it shows is the process's current
// directory while it runs (as Windows 3.1 did), so a hook can open a listed
// file by its bare name; OFN_NOCHANGEDIR puts the old one back at the end.
//
// The hook (OFN_ENABLEHOOK) sees every message of the dialog before the
// dialog does and keeps it by answering TRUE; it gets WM_INITDIALOG after
// the dialog has filled its controls, with lParam the OPENFILENAME. A
// selection in the file list sends the registered message
// LBSELCHSTRING to the dialog (the hook) with wParam the list's id and
// lParam MAKELPARAM(index, CD_LBSELCHANGE); FILEOKSTRING comes before OK
// ends the dialog (an answer other than 0 keeps it open) and HELPMSGSTRING
// goes to the owner when Help is pressed. Messages to the user go through
// MessageBox (on the null display, to WIN16_LOG).
//
// On the null display nobody answers: once what was queued for a common
// dialog (typed keys, posted commands) has been taken, it ends as cancelled
// and says so in WIN16_LOG ("GetOpenFileName Open: f:\quenlor -> Cancel").
#pragma once

#include <cstdint>

#include "platform/win16/fonts.h"
#include "platform/win16/user.h"

namespace win16 {

using COMMDLGHOOKPROC = UINT (*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAME {
  DWORD lStructSize = sizeof(OPENFILENAME);
  HWND hwndOwner = 0;
  HINSTANCE hInstance = 0;
  // Pairs of a description and a pattern ("Cover pages\0*.vcp\0"), ended by
  // an empty description; a pattern may hold several, split by ";".
  const char* lpstrFilter = nullptr;
  char* lpstrCustomFilter = nullptr;
  DWORD nMaxCustFilter = 0;
  DWORD nFilterIndex = 0;  // 1 = the first pair
  char* lpstrFile = nullptr;  // in: the first name or pattern; out: the full path
  DWORD nMaxFile = 0;
  char* lpstrFileTitle = nullptr;  // out: the name alone
  DWORD nMaxFileTitle = 0;
  const char* lpstrInitialDir = nullptr;
  const char* lpstrTitle = nullptr;
  DWORD Flags = 0;
  UINT nFileOffset = 0;     // out: where the name starts in lpstrFile
  UINT nFileExtension = 0;  // out: where its extension starts (after the dot)
  const char* lpstrDefExt = nullptr;
  LPARAM lCustData = 0;
  COMMDLGHOOKPROC lpfnHook = nullptr;
  const char* lpTemplateName = nullptr;
};

constexpr DWORD OFN_READONLY = 0x0001, OFN_OVERWRITEPROMPT = 0x0002, OFN_HIDEREADONLY = 0x0004,
                OFN_NOCHANGEDIR = 0x0008, OFN_SHOWHELP = 0x0010, OFN_ENABLEHOOK = 0x0020,
                OFN_ENABLETEMPLATE = 0x0040, OFN_NOVALIDATE = 0x0100, OFN_PATHMUSTEXIST = 0x0800,
                OFN_FILEMUSTEXIST = 0x1000, OFN_CREATEPROMPT = 0x2000;

// The standard controls of the file dialog.
constexpr int16_t chx1 = 1040, pshHelp = 1038, lst1 = 1120, lst2 = 1121, cmb1 = 1136, cmb2 = 1137,
                  edt1 = 1152, stc1 = 1088, stc2 = 1089, stc3 = 1090, stc4 = 1091;

constexpr const char* LBSELCHSTRING = "commdlg_LBSelChangedNotify";
constexpr const char* FILEOKSTRING = "commdlg_FileNameOK";
constexpr const char* HELPMSGSTRING = "commdlg_help";
constexpr WORD CD_LBSELCHANGE = 0;

// TRUE when a file was chosen (its path in lpstrFile), FALSE for Cancel or an
// error (CommDlgExtendedError tells which).
BOOL GetOpenFileName(OPENFILENAME* ofn);
BOOL GetSaveFileName(OPENFILENAME* ofn);

constexpr DWORD CDERR_STRUCTSIZE = 0x0001, CDERR_NOTEMPLATE = 0x0003, CDERR_FINDRESFAILURE = 0x0006,
                FNERR_BUFFERTOOSMALL = 0x3003;
DWORD CommDlgExtendedError();

// ----------------------------------------------------------------- fonts

struct CHOOSEFONT {
  DWORD lStructSize = sizeof(CHOOSEFONT);
  HWND hwndOwner = 0;
  HDC hDC = 0;
  LOGFONT* lpLogFont = nullptr;  // out (and in with CF_INITTOLOGFONTSTRUCT)
  int16_t iPointSize = 0;        // out: tenths of a point
  DWORD Flags = 0;
  COLORREF rgbColors = 0;
  LPARAM lCustData = 0;
  COMMDLGHOOKPROC lpfnHook = nullptr;
  const char* lpTemplateName = nullptr;
  HINSTANCE hInstance = 0;
  char* lpszStyle = nullptr;
  UINT nFontType = 0;
  int16_t nSizeMin = 0, nSizeMax = 0;
};

constexpr DWORD CF_SCREENFONTS = 0x0001, CF_PRINTERFONTS = 0x0002, CF_SHOWHELP = 0x0004,
                CF_ENABLEHOOK = 0x0008, CF_INITTOLOGFONTSTRUCT = 0x0040, CF_EFFECTS = 0x0100,
                CF_TTONLY = 0x00040000;
// The font dialog's controls: the face, style and size combos, the effects
// boxes.
constexpr int16_t cmb3 = 1138, cmb4 = 1139, chx2 = 1041;

// The font dialog: faces from EnumFontFamilies, the styles Regular, Italic,
// Bold and Bold Italic, the sizes 8 to 72 points. On OK the LOGFONT gets the
// face, the weight and italic of the style, and the height -(points x the
// screen's vertical dots per inch / 72) (or the hDC's with
// CF_PRINTERFONTS); iPointSize is the size in tenths of a point, rgbColors
// the colour with CF_EFFECTS.
BOOL ChooseFont(CHOOSEFONT* cf);

}  // namespace win16
