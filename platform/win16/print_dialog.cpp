/*
 * Runs the Print and Print Setup dialogs from built-in templates and carries the user's choices
 * back into the caller's PRINTDLG. PrintDlg gathers the printer, its DEVMODE and the page settings
 * into one Choice and points g_choice at it while the dialog runs; the dialog procedures fill
 * their controls from it and write to it on OK. The Setup button opens the second dialog on the
 * same Choice, so settings accepted there are already in place when the print dialog closes. The
 * caller's structure is written only after the dialog was accepted, or when PD_RETURNDEFAULT
 * skipped it.
 */
#include "platform/win16/print_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win16/controls.h"
#include "platform/win16/dialogs.h"
#include "platform/win16/display.h"
#include "platform/win16/user_internal.h"

namespace win16 {
namespace {

// The working copy of one PrintDlg call. It lives on that call's stack, so a cancelled dialog
// leaves nothing to undo.
struct Choice {
  std::string driver, device, port;
  DEVMODE mode;
  WORD from = 0, to = 0, copies = 1;
  // PD_ALLPAGES is 0: all pages means that neither the selection bit nor the page bit is set.
  DWORD range = PD_ALLPAGES;
  DWORD flags = 0;
  std::vector<int16_t> papers;  // the paper codes the setup dialog's list shows, in its order
};

Choice* g_choice = nullptr;  // the dialog being run (the setup dialog nests in the print dialog)

std::string PrinterLine(const Choice& c) { return c.device + " on " + c.port; }

// On the null display nobody answers: the dialog says what it shows and
// takes its default button.
void AnswerAlone(HWND dialog, const char* caption) {
  if (std::strcmp(DisplayName(), "null") != 0) return;
  WriteLog(std::string("PrintDlg ") + caption + ": " + PrinterLine(*g_choice) + " -> OK");
  // Posted and not sent, so WM_INITDIALOG is finished before the dialog handles its OK.
  PostMessage(dialog, WM_COMMAND, IDOK, 0);
}

// Empty text, text without a leading number, negative values and values above 65535 give
// `fallback`, so the result fits a WORD. Whatever follows the digits is ignored: "12x" gives 12,
// while "70000" gives the fallback.
int GetNumber(HWND dialog, WORD id, int fallback) {
  char text[16] = {};
  GetWindowText(GetDlgItem(dialog, static_cast<int16_t>(id)), text, sizeof text);
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  return end == text || v < 0 || v > 0xFFFF ? fallback : static_cast<int>(v);
}

BOOL SetupProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  // g_choice is dereferenced for every message, so it must be set before the dialog is created.
  Choice& c = *g_choice;
  if (message == WM_INITDIALOG) {
    SetWindowText(GetDlgItem(dialog, kPrinterText), PrinterLine(c).c_str());
    const bool landscape = c.mode.dmOrientation == DMORIENT_LANDSCAPE;
    SendDlgItemMessage(dialog, landscape ? kOrientationLandscape : kOrientationPortrait, BM_SETCHECK, 1, 0);
    // Without an output buffer the call only returns the number of papers, which sizes both arrays
    // below.
    const DWORD n = DeviceCapabilities(c.driver.c_str(), c.device.c_str(), c.port.c_str(), DC_PAPERS, nullptr, nullptr);
    // On failure or an unusable count the list stays empty; OK then finds no selection and keeps
    // the paper size already in the DEVMODE.
    if (n != static_cast<DWORD>(-1) && n > 0 && n < 256) {
      std::vector<char> names(n * 64);
      std::vector<int16_t> codes(n);
      DeviceCapabilities(c.driver.c_str(), c.device.c_str(), c.port.c_str(), DC_PAPERNAMES, names.data(), nullptr);
      DeviceCapabilities(c.driver.c_str(), c.device.c_str(), c.port.c_str(), DC_PAPERS,
                         reinterpret_cast<char*>(codes.data()), nullptr);
      for (DWORD i = 0; i < n; ++i) {
        // Each name has a field of 64 bytes and may fill it without a terminating zero, so its
        // length is bounded here. Name 2 starts at byte 128.
        const std::string name(names.data() + i * 64, strnlen(names.data() + i * 64, 64));
        // The combo box has no CBS_SORT, so row i stays paper i. Sorting it would break the index
        // into c.papers that is used on OK.
        SendDlgItemMessage(dialog, kPaperSizeCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        if (codes[i] == c.mode.dmPaperSize) SendDlgItemMessage(dialog, kPaperSizeCombo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      }
      c.papers = codes;
    }
    AnswerAlone(dialog, "Print Setup");
    return 1;
  }
  if (message == WM_COMMAND && (wparam == IDOK || wparam == IDCANCEL)) {
    if (wparam == IDOK) {
      // dmFields tells the driver which members of the DEVMODE count, so the bits go with the
      // values set below.
      c.mode.dmFields |= DM_ORIENTATION | DM_PAPERSIZE;
      c.mode.dmOrientation = SendDlgItemMessage(dialog, kOrientationLandscape, BM_GETCHECK, 0, 0) ? DMORIENT_LANDSCAPE
                                                                                                : DMORIENT_PORTRAIT;
      const LRESULT pick = SendDlgItemMessage(dialog, kPaperSizeCombo, CB_GETCURSEL, 0, 0);
      // CB_GETCURSEL gives a negative value when nothing is selected; the old paper size then
      // stays.
      if (pick >= 0 && static_cast<size_t>(pick) < c.papers.size())
        c.mode.dmPaperSize = c.papers[static_cast<size_t>(pick)];
    }
    EndDialog(dialog, static_cast<int16_t>(wparam));
    return 1;
  }
  return 0;
}

// WS_GROUP on Portrait begins the radio group, so the two orientation buttons switch each other
// off. Their ids have the same values as two range buttons of the print dialog, which does no harm
// because ids are looked up within one dialog. The empty static text is filled in at
// WM_INITDIALOG.
const DialogItem kSetupItems[] = {
    {"static", "Printer:", 0xFFFF, WS_VISIBLE, 6, 6, 40, 8},
    {"static", "", kPrinterText, WS_VISIBLE, 48, 6, 150, 8},
    {"button", "Orientation", 1072, WS_VISIBLE | BS_GROUPBOX, 6, 20, 90, 44},
    {"button", "P&ortrait", kOrientationPortrait, WS_VISIBLE | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 12, 32, 70, 10},
    {"button", "&Landscape", kOrientationLandscape, WS_VISIBLE | BS_AUTORADIOBUTTON, 12, 46, 70, 10},
    {"static", "Si&ze:", 0xFFFF, WS_VISIBLE, 104, 22, 30, 8},
    {"combobox", "", kPaperSizeCombo, WS_VISIBLE | CBS_DROPDOWNLIST | WS_TABSTOP, 104, 32, 96, 60},
    {"button", "OK", IDOK, WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP, 208, 6, 50, 14},
    {"button", "Cancel", IDCANCEL, WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 208, 24, 50, 14},
};
// The item count comes from the array, so adding a control needs no change here.
const DialogTemplate kSetup = {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 20, 20, 264, 72, "Print Setup",
                               kSetupItems, sizeof kSetupItems / sizeof kSetupItems[0]};

BOOL PrintProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  Choice& c = *g_choice;
  if (message == WM_INITDIALOG) {
    SetWindowText(GetDlgItem(dialog, kPrinterText), PrinterLine(c).c_str());
    // The page range wins if the caller set both bits, and with neither set All is checked.
    const WORD range = c.range & PD_PAGENUMS ? kPrintRangePages : c.range & PD_SELECTION ? kPrintRangeSelection
                                                                                         : kPrintRangeAll;
    SendDlgItemMessage(dialog, static_cast<int16_t>(range), BM_SETCHECK, 1, 0);
    if (c.flags & PD_NOSELECTION) EnableWindow(GetDlgItem(dialog, kPrintRangeSelection), 0);
    if (c.flags & PD_NOPAGENUMS) EnableWindow(GetDlgItem(dialog, kPrintRangePages), 0);
    SetWindowText(GetDlgItem(dialog, kPrintFrom), std::to_string(c.from).c_str());
    SetWindowText(GetDlgItem(dialog, kPrintTo), std::to_string(c.to).c_str());
    SetWindowText(GetDlgItem(dialog, kPrintCopies), std::to_string(c.copies).c_str());
    AnswerAlone(dialog, "Print");
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  if (wparam == kPrintSetupButton) {
    // SetupProc works on the same g_choice and changes it only on OK, so the result of this call
    // is not needed.
    DialogBoxIndirectParam(0, &kSetup, dialog, SetupProc, 0);
    return 1;
  }
  if (wparam == IDOK || wparam == IDCANCEL) {
    if (wparam == IDOK) {
      // Anything other than a checked Pages or Selection button counts as all pages.
      c.range = SendDlgItemMessage(dialog, kPrintRangePages, BM_GETCHECK, 0, 0)       ? PD_PAGENUMS
                : SendDlgItemMessage(dialog, kPrintRangeSelection, BM_GETCHECK, 0, 0) ? PD_SELECTION
                                                                                      : PD_ALLPAGES;
      c.from = static_cast<WORD>(GetNumber(dialog, kPrintFrom, c.from));
      c.to = static_cast<WORD>(GetNumber(dialog, kPrintTo, c.to));
      // A typed 0 becomes 1 copy; an unreadable entry keeps the earlier count.
      c.copies = static_cast<WORD>(std::max(1, GetNumber(dialog, kPrintCopies, c.copies)));
    }
    EndDialog(dialog, static_cast<int16_t>(wparam));
    return 1;
  }
  return 0;
}

// The three range buttons form one radio group that begins at All with WS_GROUP. The edit fields
// start empty and get their numbers at WM_INITDIALOG.
const DialogItem kPrintItems[] = {
    {"static", "Printer:", 0xFFFF, WS_VISIBLE, 6, 6, 40, 8},
    {"static", "", kPrinterText, WS_VISIBLE, 48, 6, 150, 8},
    {"button", "Print Range", 1072, WS_VISIBLE | BS_GROUPBOX, 6, 20, 150, 58},
    {"button", "&All", kPrintRangeAll, WS_VISIBLE | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 12, 32, 60, 10},
    {"button", "S&election", kPrintRangeSelection, WS_VISIBLE | BS_AUTORADIOBUTTON, 12, 44, 60, 10},
    {"button", "&Pages", kPrintRangePages, WS_VISIBLE | BS_AUTORADIOBUTTON, 12, 56, 40, 10},
    {"static", "&From:", 0xFFFF, WS_VISIBLE, 54, 57, 22, 8},
    {"edit", "", kPrintFrom, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 76, 55, 26, 12},
    {"static", "&To:", 0xFFFF, WS_VISIBLE, 106, 57, 16, 8},
    {"edit", "", kPrintTo, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 122, 55, 26, 12},
    {"static", "&Copies:", 0xFFFF, WS_VISIBLE, 6, 86, 30, 8},
    {"edit", "", kPrintCopies, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 38, 84, 26, 12},
    {"button", "OK", IDOK, WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP, 208, 6, 50, 14},
    {"button", "Cancel", IDCANCEL, WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 208, 24, 50, 14},
    {"button", "&Setup...", kPrintSetupButton, WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 208, 48, 50, 14},
};
const DialogTemplate kPrint = {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 20, 20, 264, 104, "Print",
                               kPrintItems, sizeof kPrintItems / sizeof kPrintItems[0]};

// Reads up to the next zero byte, so the caller must first have checked that the offset and a
// terminator lie inside the block.
std::string Text(const char* base, WORD offset) { return std::string(base + offset); }

// A DEVNAMES block of the choice's printer.
HGLOBAL MakeDevNames(const Choice& c, bool is_default) {
  // The texts follow the four words, each with its terminating zero. For "DRV", "Printer" and
  // "LPT1:" the offsets are 8, 12 and 20, and the block takes 26 bytes.
  const WORD driver = sizeof(DEVNAMES);
  const WORD device = static_cast<WORD>(driver + c.driver.size() + 1);
  const WORD port = static_cast<WORD>(device + c.device.size() + 1);
  const DWORD size = port + static_cast<DWORD>(c.port.size()) + 1;
  const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  auto* p = static_cast<char*>(GlobalLock(h));
  if (p == nullptr) return 0;
  const DEVNAMES names{driver, device, port, static_cast<WORD>(is_default ? 1 : 0)};
  std::memcpy(p, &names, sizeof names);
  std::memcpy(p + driver, c.driver.c_str(), c.driver.size() + 1);
  std::memcpy(p + device, c.device.c_str(), c.device.size() + 1);
  std::memcpy(p + port, c.port.c_str(), c.port.size() + 1);
  GlobalUnlock(h);
  return h;
}

}  // namespace

// Returns 0 for a missing or too small structure, when neither the caller nor the profile names a
// printer, and when the dialog does not end with OK.
BOOL PrintDlg(PRINTDLG* pd) {
  if (pd == nullptr || pd->lStructSize < sizeof(PRINTDLG)) return 0;
  Choice c;
  bool is_default = true;
  if (const auto* p = static_cast<const char*>(GlobalLock(pd->hDevNames)); p != nullptr) {
    DEVNAMES names;
    const DWORD size = GlobalSize(pd->hDevNames);
    std::memcpy(&names, p, sizeof names);
    // With the last byte zero, a text that starts at any offset below `size` also ends inside the
    // block. A block that fails the test is ignored, and the default printer is used as if none
    // had been given.
    if (names.wDriverOffset < size && names.wDeviceOffset < size && names.wOutputOffset < size &&
        std::memchr(p, 0, size) != nullptr && p[size - 1] == '\0') {
      c.driver = Text(p, names.wDriverOffset);
      c.device = Text(p, names.wDeviceOffset);
      c.port = Text(p, names.wOutputOffset);
      is_default = names.wDefault != 0;
    }
    GlobalUnlock(pd->hDevNames);
  }
  if (c.driver.empty()) {
    char device[64], driver[64], port[64];
    if (!GetDefaultPrinter(device, sizeof device, driver, sizeof driver, port, sizeof port)) return 0;
    c.device = device;
    c.driver = driver;
    c.port = port;
  }
  if (const auto* m = static_cast<const DEVMODE*>(GlobalLock(pd->hDevMode));
      m != nullptr && GlobalSize(pd->hDevMode) >= sizeof(DEVMODE)) {
    c.mode = *m;
    GlobalUnlock(pd->hDevMode);
  } else {
    // `m` is still in scope in this branch: a block that could be locked but is too small for a
    // DEVMODE has to be unlocked too.
    if (m != nullptr) GlobalUnlock(pd->hDevMode);
    // Asks the driver for its current settings. If that fails, a fresh DEVMODE replaces whatever
    // the call may have left in c.mode.
    if (ExtDeviceMode(pd->hwndOwner, c.driver.c_str(), &c.mode, c.device.c_str(), c.port.c_str(), nullptr, nullptr,
                      DM_COPY) < 0)
      c.mode = DEVMODE{};
  }
  c.from = pd->nFromPage;
  c.to = pd->nToPage;
  c.copies = pd->nCopies == 0 ? 1 : pd->nCopies;
  c.range = pd->Flags & (PD_SELECTION | PD_PAGENUMS);
  c.flags = pd->Flags;
  if (!(pd->Flags & PD_RETURNDEFAULT)) {
    // The earlier pointer is put back afterwards, so a PrintDlg call made while another dialog is
    // running does not cut that dialog off from its Choice.
    Choice* outer = g_choice;
    g_choice = &c;
    const int16_t answer = DialogBoxIndirectParam(pd->hInstance, pd->Flags & PD_PRINTSETUP ? &kSetup : &kPrint,
                                                  pd->hwndOwner, pd->Flags & PD_PRINTSETUP ? SetupProc : PrintProc, 0);
    g_choice = outer;
    if (answer != IDOK) return 0;
  }
  // A block supplied by the caller keeps its handle and is overwritten in place; one too small for
  // a DEVMODE is left as it was.
  if (pd->hDevMode == 0) pd->hDevMode = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODE));
  if (pd->hDevMode != 0 && GlobalSize(pd->hDevMode) >= sizeof(DEVMODE)) {
    if (auto* m = static_cast<DEVMODE*>(GlobalLock(pd->hDevMode))) {
      *m = c.mode;
      GlobalUnlock(pd->hDevMode);
    }
  }
  // The texts may differ in length from the old ones, so the block is made anew. The handle the
  // caller passed in is invalid from here on, and copies of it must not be used.
  if (pd->hDevNames != 0) GlobalFree(pd->hDevNames);
  pd->hDevNames = MakeDevNames(c, is_default);
  pd->nFromPage = c.from;
  pd->nToPage = c.to;
  pd->nCopies = c.copies;
  // The old range bits go before the new ones are added: flags 0x0102 with All chosen become
  // 0x0100.
  pd->Flags = (pd->Flags & ~static_cast<DWORD>(PD_SELECTION | PD_PAGENUMS)) | c.range;
  // PD_RETURNDC wins when both bits are set.
  if (pd->Flags & PD_RETURNDC) pd->hDC = CreateDC(c.driver.c_str(), c.device.c_str(), c.port.c_str(), &c.mode);
  else if (pd->Flags & PD_RETURNIC) pd->hDC = CreateIC(c.driver.c_str(), c.device.c_str(), c.port.c_str(), &c.mode);
  return 1;
}

}  // namespace win16
