// The common print dialogs: Print (range, copies, the printer and a Setup
// button) and Print Setup (orientation and paper size), over the printer's
// driver (DeviceCapabilities for the papers, ExtDeviceMode for the
// settings). With PD_RETURNDEFAULT no dialog is shown. On the null display
// the dialog is made as on a screen, written to WIN16_LOG ("PrintDlg
// <caption>: <printer> -> OK") and answers OK, as message boxes do.
#pragma once

#include "platform/win16/global_memory.h"
#include "platform/win16/printing.h"

namespace win16 {

constexpr DWORD PD_ALLPAGES = 0x0000, PD_SELECTION = 0x0001, PD_PAGENUMS = 0x0002,
                PD_NOSELECTION = 0x0004, PD_NOPAGENUMS = 0x0008, PD_COLLATE = 0x0010,
                PD_PRINTTOFILE = 0x0020, PD_PRINTSETUP = 0x0040, PD_RETURNDC = 0x0100,
                PD_RETURNIC = 0x0200, PD_RETURNDEFAULT = 0x0400;

struct PRINTDLG {
  DWORD lStructSize = sizeof(PRINTDLG);
  HWND hwndOwner = 0;
  HGLOBAL hDevMode = 0;   // a DEVMODE; made when 0
  HGLOBAL hDevNames = 0;  // a DEVNAMES with its texts; made when 0
  HDC hDC = 0;
  DWORD Flags = 0;
  WORD nFromPage = 0, nToPage = 0, nMinPage = 0, nMaxPage = 0, nCopies = 1;
  HINSTANCE hInstance = 0;
  LPARAM lCustData = 0;
};

// The texts' offsets in its block, after the four words: driver, device,
// port; wDefault 1 for the default printer.
struct DEVNAMES {
  WORD wDriverOffset = 0, wDeviceOffset = 0, wOutputOffset = 0, wDefault = 0;
};

// The standard control ids of the dialogs.
constexpr WORD kPrintRangeAll = 1056, kPrintRangeSelection = 1057, kPrintRangePages = 1058,
               kPrintFrom = 1152, kPrintTo = 1153, kPrintCopies = 1154, kPrintSetupButton = 1024,
               kPrinterText = 1088, kOrientationPortrait = 1056, kOrientationLandscape = 1057,
               kPaperSizeCombo = 1137;

// 0 when the user cancels, or no printer is named.
BOOL PrintDlg(PRINTDLG* pd);

}  // namespace win16
