/*
 * Takes a view from the print command to a finished print job, or hands the same information to a
 * preview. CPrintInfo holds the dialog data, the printer context and two settings blocks, and
 * frees them when it goes. The application keeps its own blocks; they are copied into a dialog and
 * copied back after OK, so neither side frees the other's memory. Order matters within a job:
 * OnPreparePrinting has to deliver the context, PreparePage saves its state, the page loop
 * restores it, and OnEndPrinting runs while the context still exists.
 */
#include "platform/winfw/view_print.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/win16/fonts.h"
#include "platform/win16/global_memory.h"
#include "platform/win16/icons.h"
#include "platform/win16/printing.h"
#include "platform/win16/strings.h"
#include "platform/winfw/afx_document.h"
#include "platform/winfw/frames.h"
#include "platform/winfw/print_preview.h"

namespace winfw {

using namespace win16;

namespace {

constexpr WORD kUnknownPageCount = 0xFFFF;
HWND g_printing_box = 0;  // the box of the print job running now

void Report(HWND owner, const char* text) {
  const CWinApp* app = AfxGetApp();
  MessageBox(owner, text, app != nullptr && app->m_pszAppName != nullptr ? app->m_pszAppName : "", MB_OK | MB_ICONEXCLAMATION);
}

// A copy of a movable block (the application's printer settings are lent
// to each dialog; the dialog may free or replace what it was given).
HGLOBAL CopyBlock(HGLOBAL block) {
  // No block stays no block, so settings that were not chosen yet are passed on as 0.
  if (block == 0) return 0;
  const DWORD size = GlobalSize(block);
  const HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
  const void* from = GlobalLock(block);
  void* to = GlobalLock(copy);
  if (from != nullptr && to != nullptr) std::memcpy(to, from, size);
  GlobalUnlock(copy);
  GlobalUnlock(block);
  return copy;
}

// Takes over the block given and frees the old one, unless both are the same handle. Passing 0
// just drops the old block.
void Replace(HGLOBAL& kept, HGLOBAL with) {
  if (kept != 0 && kept != with) GlobalFree(kept);
  kept = with;
}

// The box a print job shows while it runs: the document, the printer, the
// page being printed, and Cancel, which ends the job before its next page.
constexpr WORD kPrintingDocument = 100, kPrintingPrinter = 101, kPrintingPage = 102;
const DialogItem kPrintingItems[] = {
    {"static", "Printing", 0xFFFF, WS_VISIBLE | SS_CENTER, 4, 6, 132, 9},
    {"static", "", kPrintingDocument, WS_VISIBLE | SS_CENTER | SS_NOPREFIX, 4, 16, 132, 9},
    {"static", "", kPrintingPrinter, WS_VISIBLE | SS_CENTER | SS_NOPREFIX, 4, 26, 132, 9},
    {"static", "", kPrintingPage, WS_VISIBLE | SS_CENTER, 4, 36, 132, 9},
    {"button", "Cancel", IDCANCEL, WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP, 50, 50, 40, 14},
};
// The style has no WS_VISIBLE: the constructor fills in the document and printer first and shows
// the box afterwards.
const DialogTemplate kPrintingBox{WS_POPUP | WS_CAPTION | DS_MODALFRAME, 40, 40, 140, 70, "Print",
                                  kPrintingItems, sizeof kPrintingItems / sizeof kPrintingItems[0]};

// The print job's box; the job stops before its next page once Cancel was pressed.
class PrintingBox {
 public:
  // If the box cannot be created the job still runs, without a box and with the owner left
  // enabled. EnableWindow returns nonzero when the window was disabled before, so owner_enabled_
  // becomes true just for an owner that this object itself disabled.
  PrintingBox(HWND owner, const char* document, const char* printer) : owner_(owner) {
    box_ = CreateDialogIndirectParam(AfxGetInstanceHandle(), &kPrintingBox, owner, &PrintingBox::Proc, 0);
    if (box_ == 0) return;
    Boxes().push_back(this);
    SetWindowText(GetDlgItem(box_, kPrintingDocument), document);
    SetWindowText(GetDlgItem(box_, kPrintingPrinter), (std::string("on ") + printer).c_str());
    ShowWindow(box_, SW_SHOW);
    UpdateWindow(box_);
    if (owner_ != 0) owner_enabled_ = !EnableWindow(owner_, 0);
  }
  // The owner is enabled before the box goes, because Windows does not activate a disabled window
  // and would pass the activation to some other one. An owner that was disabled before the job
  // stays so.
  ~PrintingBox() {
    if (owner_ != 0 && owner_enabled_) EnableWindow(owner_, 1);
    if (box_ != 0) DestroyWindow(box_);
    std::erase(Boxes(), this);
  }
  PrintingBox(const PrintingBox&) = delete;
  PrintingBox& operator=(const PrintingBox&) = delete;

  HWND hwnd() const { return box_; }
  // Shows the page and lets the box take its input; false once cancelled.
  bool Page(UINT page) {
    if (box_ != 0) {
      SetWindowText(GetDlgItem(box_, kPrintingPage), ("Page " + std::to_string(page)).c_str());
      // Painted at once, since the job does not return to the program's message loop between
      // pages.
      UpdateWindow(box_);
    }
    return Continue();
  }
  // Empties the message queue without waiting, so other windows keep painting and Cancel gets
  // through while the job holds the thread. Once cancelled_ is set it stays set, and later calls
  // return false without taking messages.
  bool Continue() {
    MSG msg;
    while (!cancelled_ && PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // The program is ending: the job too, and the loop sees the quit.
        PostQuitMessage(static_cast<int16_t>(msg.wParam));
        cancelled_ = true;
        break;
      }
      // Gives the box its dialog keys; Escape and Enter both lead to Cancel.
      if (box_ == 0 || !IsDialogMessage(box_, &msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
    }
    return !cancelled_;
  }

 private:
  static std::vector<PrintingBox*>& Boxes() {
    static std::vector<PrintingBox*> boxes;
    return boxes;
  }
  // A dialog procedure gets a window handle but no object, so the box is looked up in the list.
  // Cancel just sets the flag here; the job notices it at its next Page or Continue call, and the
  // destructor removes the window.
  static BOOL Proc(HWND box, UINT message, WPARAM wparam, LPARAM) {
    if (message == WM_INITDIALOG) return 1;
    if (message != WM_COMMAND || wparam != IDCANCEL) return 0;
    for (PrintingBox* b : Boxes()) {
      if (b->box_ == box) b->cancelled_ = true;
    }
    return 1;
  }

  HWND owner_;
  HWND box_ = 0;
  bool owner_enabled_ = false;
  bool cancelled_ = false;
};

}  // namespace

// ----------------------------------------------------------------- the print dialog

CPrintDialog::CPrintDialog(BOOL print_setup_only, DWORD flags, CWnd* parent) : CDialog(0, parent) {
  // A print setup needs no printer context, so PD_RETURNDC is asked for just when printing.
  m_pd.Flags = flags | (print_setup_only ? PD_PRINTSETUP : PD_RETURNDC);
  m_pd.nFromPage = m_pd.nMinPage = 1;
  m_pd.nToPage = m_pd.nMaxPage = kUnknownPageCount;
  m_pd.nCopies = 1;
}

// The owner is the one set in m_pd, else the parent, else the main window. PrintDlg returns zero
// for a failure as well as for Cancel, so both come back as IDCANCEL.
int CPrintDialog::DoModal() {
  if (m_pd.hwndOwner == 0 && m_pParentWnd != nullptr) m_pd.hwndOwner = m_pParentWnd->m_hWnd;
  if (m_pd.hwndOwner == 0 && AfxGetApp() != nullptr && AfxGetApp()->m_pMainWnd != nullptr)
    m_pd.hwndOwner = AfxGetApp()->m_pMainWnd->m_hWnd;
  return PrintDlg(&m_pd) ? IDOK : IDCANCEL;
}

// PD_RETURNDEFAULT fills in the two settings handles without showing a dialog. PD_RETURNDC is
// masked out so no context is made, and the caller's flags are put back. The handles then belong
// to the caller.
BOOL CPrintDialog::GetDefaults() {
  const DWORD flags = m_pd.Flags;
  m_pd.Flags = (flags | PD_RETURNDEFAULT) & ~static_cast<DWORD>(PD_RETURNDC);
  const BOOL found = PrintDlg(&m_pd);
  m_pd.Flags = flags;
  return found;
}

CString CPrintDialog::Name(int which) const {
  const auto* p = static_cast<const char*>(GlobalLock(m_pd.hDevNames));
  if (p == nullptr) return CString();
  const DWORD size = GlobalSize(m_pd.hDevNames);
  DEVNAMES names;
  std::memcpy(&names, p, sizeof names);
  // The offsets count from the start of the block. A name is accepted when its offset lies inside
  // the block and a zero byte follows before the end: in a block of 40 bytes, offset 38 needs a
  // zero at byte 38 or 39. Otherwise the name is empty.
  const WORD at = which == 0 ? names.wDriverOffset : which == 1 ? names.wDeviceOffset : names.wOutputOffset;
  CString name = at < size && std::memchr(p + at, 0, size - at) != nullptr ? CString(p + at) : CString();
  GlobalUnlock(m_pd.hDevNames);
  return name;
}

// An empty driver name means that no printer is named. The new context is also stored in m_pd,
// where CPrintInfo's destructor finds and deletes it.
HDC CPrintDialog::CreatePrinterDC() {
  const CString driver = GetDriverName(), device = GetDeviceName(), port = GetPortName();
  if (driver.IsEmpty()) return 0;
  const void* mode = GlobalLock(m_pd.hDevMode);
  m_pd.hDC = CreateDC(driver, device, port, mode);
  if (mode != nullptr) GlobalUnlock(m_pd.hDevMode);
  return m_pd.hDC;
}

// ----------------------------------------------------------------- print information

CPrintInfo::CPrintInfo() : m_pPD(new CPrintDialog(0)) {
  SetMinPage(1);
  SetMaxPage(kUnknownPageCount);
}

// CPrintDialog does not free what m_pd refers to, so it is done here, before the dialog object
// goes.
CPrintInfo::~CPrintInfo() {
  if (m_pPD->m_pd.hDC != 0) DeleteDC(m_pPD->m_pd.hDC);
  if (m_pPD->m_pd.hDevMode != 0) GlobalFree(m_pPD->m_pd.hDevMode);
  if (m_pPD->m_pd.hDevNames != 0) GlobalFree(m_pPD->m_pd.hDevNames);
  delete m_pPD;
}

// The dialog's page numbers count just when the user chose a range; otherwise the view's own
// limits apply.
UINT CPrintInfo::GetFromPage() const { return m_pPD->PrintRange() ? m_pPD->m_pd.nFromPage : GetMinPage(); }
UINT CPrintInfo::GetToPage() const { return m_pPD->PrintRange() ? m_pPD->m_pd.nToPage : GetMaxPage(); }

// ----------------------------------------------------------------- the application's printer

BOOL CWinApp::GetPrinterDeviceDefaults(PRINTDLG* pd) {
  // Without a chosen printer the default one is fetched and its blocks become the application's.
  // The handles put in pd are lent: a caller that hands them to something that frees them has to
  // copy them first, as DoPreparePrinting does.
  if (m_hDevNames == 0) {
    CPrintDialog defaults(0);
    if (!defaults.GetDefaults()) return 0;
    m_hDevMode = defaults.m_pd.hDevMode;
    m_hDevNames = defaults.m_pd.hDevNames;
  }
  pd->hDevMode = m_hDevMode;
  pd->hDevNames = m_hDevNames;
  return 1;
}

// Overwrites the dialog's two handles, so they should be 0 on entry. Afterwards the blocks belong
// to whoever owns the dialog, on Cancel too. On OK they are copied back from m_pd, because the
// dialog may have replaced the ones it was given.
int CWinApp::DoPrintDialog(CPrintDialog* dialog) {
  dialog->m_pd.hDevMode = CopyBlock(m_hDevMode);
  dialog->m_pd.hDevNames = CopyBlock(m_hDevNames);
  const int answer = dialog->DoModal();
  if (answer == IDOK) {
    // The chosen printer and settings are the application's from now on.
    Replace(m_hDevMode, CopyBlock(dialog->m_pd.hDevMode));
    Replace(m_hDevNames, CopyBlock(dialog->m_pd.hDevNames));
  }
  return answer;
}

void CWinApp::OnFilePrintSetup() {
  CPrintDialog setup(1);
  DoPrintDialog(&setup);
  if (setup.m_pd.hDevMode != 0) GlobalFree(setup.m_pd.hDevMode);
  if (setup.m_pd.hDevNames != 0) GlobalFree(setup.m_pd.hDevNames);
}

// ----------------------------------------------------------------- printing a view

BOOL CView::OnPreparePrinting(CPrintInfo* info) { return DoPreparePrinting(info); }

// Succeeds just when the dialog data holds a printer context. Blocks copied before a failure stay
// in the print information, which frees them.
BOOL CView::DoPreparePrinting(CPrintInfo* info) {
  CWinApp* app = AfxGetApp();
  CPrintDialog& dialog = *info->m_pPD;
  if (info->m_bPreview) {
    // The default (or the chosen) printer, without asking.
    PRINTDLG defaults;
    if (app == nullptr || !app->GetPrinterDeviceDefaults(&defaults)) {
      Report(m_hWnd, "No default printer is installed.");
      return 0;
    }
    dialog.m_pd.hDevMode = CopyBlock(defaults.hDevMode);
    dialog.m_pd.hDevNames = CopyBlock(defaults.hDevNames);
    if (dialog.CreatePrinterDC() == 0) {
      Report(m_hWnd, "The printer could not be opened.");
      return 0;
    }
    return 1;
  }
  // Offers the view's page limits as the range, so a view sets them before it calls this.
  dialog.m_pd.nFromPage = static_cast<WORD>(info->GetMinPage());
  dialog.m_pd.nToPage = static_cast<WORD>(info->GetMaxPage());
  if (app == nullptr) return 0;
  if (app->DoPrintDialog(&dialog) != IDOK) return 0;
  return dialog.m_pd.hDC != 0;
}

void CView::OnBeginPrinting(HDC, CPrintInfo*) {}
void CView::OnEndPrinting(HDC, CPrintInfo*) {}
void CView::OnPrint(HDC dc, CPrintInfo*) { OnDraw(dc); }
// A preview ends with the same call as a print job, so a view can release its printing resources
// in one override.
void CView::OnEndPrintPreview(HDC dc, CPrintInfo* info, POINT, CPreviewWnd*) { OnEndPrinting(dc, info); }

// On true the context is left saved and the caller must restore it after drawing; on false it is
// already restored. The flag is set before OnPrepareDC, so an override can change it either way.
// With the page count unknown, page 1 starts with true and page 2 with false, which ends the job
// there.
bool CView::PreparePage(HDC dc, CPrintInfo* info) {
  // A view of unknown length prints its first page only, unless its
  // preparation says otherwise.
  info->m_bContinuePrinting = info->GetMaxPage() != kUnknownPageCount || info->m_nCurPage == 1;
  SaveDC(dc);
  OnPrepareDC(dc, info);
  if (!info->m_bContinuePrinting) {
    RestoreDC(dc, -1);
    return false;
  }
  POINT corners[2] = {{0, 0}, {GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)}};
  // Converted after OnPrepareDC, so the rectangle follows the mapping mode and origin the view has
  // chosen.
  DPtoLP(dc, corners, 2);
  info->m_rectDraw = CRect(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
  return true;
}

void CView::OnFilePrint() {
  CPrintInfo info;
  if (!OnPreparePrinting(&info)) return;
  const HDC dc = info.m_pPD->m_pd.hDC;
  if (dc == 0) return;
  // The job's document name points into this string, so it has to live until StartDoc has run.
  CString title = GetDocument() != nullptr ? GetDocument()->GetTitle() : CString();
  DOCINFO doc;
  doc.lpszDocName = title;
  // From here on each path reaches OnEndPrinting, even when StartDoc fails.
  OnBeginPrinting(dc, &info);
  CWinApp* app = AfxGetApp();
  const HWND owner = app != nullptr && app->m_pMainWnd != nullptr ? app->m_pMainWnd->m_hWnd : 0;
  PrintingBox box(owner, title.IsEmpty() ? "Untitled" : static_cast<const char*>(title), info.m_pPD->GetDeviceName());
  g_printing_box = box.hwnd();
  bool failed = StartDoc(dc, &doc) < 0;
  if (failed) {
    Report(m_hWnd, "Failed to start the print job.");
  } else {
    // The last page is read again on each pass, so without a chosen range a view can still change
    // its maximum while printing.
    for (info.m_nCurPage = info.GetFromPage(); info.m_nCurPage <= info.GetToPage(); ++info.m_nCurPage) {
      if (!box.Page(info.m_nCurPage)) {
        failed = true;  // cancelled: the pages printed so far go too
        break;
      }
      // The view has no more pages: this is a normal end, and EndDoc sends what was printed.
      if (!PreparePage(dc, &info)) break;
      if (StartPage(dc) < 0) {
        failed = true;
        RestoreDC(dc, -1);
        break;
      }
      OnPrint(dc, &info);
      RestoreDC(dc, -1);
      if (EndPage(dc) < 0) {
        failed = true;
        break;
      }
    }
    // Takes a Cancel pressed while the last page was drawn, the final chance before EndDoc.
    if (!failed && !box.Continue()) failed = true;
    if (failed) {
      AbortDoc(dc);
    } else {
      EndDoc(dc);
    }
  }
  // Cleared while the box still exists, so PrintingBoxWindow does not return a destroyed window.
  g_printing_box = 0;
  OnEndPrinting(dc, &info);
}

HWND PrintingBoxWindow() { return g_printing_box; }

// Allocated on the heap because the preview outlives this command.
void CView::OnFilePrintPreview() {
  auto* info = new CPrintInfo;
  info->m_bPreview = 1;
  if (!OnPreparePrinting(info)) {
    delete info;
    return;
  }
  // The preview owns the information from here on.
  CPreviewWnd::Open(this, info);
}

}  // namespace winfw
