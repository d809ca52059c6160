// Printing a view: the print dialog object, the information that travels
// through one print job (or one preview), and the application's printer
// (the printer and settings that Print Setup chose, kept for the next job).
//
// CView::OnFilePrint asks OnPreparePrinting (which calls DoPreparePrinting:
// the Print dialog, or the default printer for a preview), then for each
// page from the dialog's first to its last prepares the printer's context
// (OnPrepareDC with the print information) and draws it (OnPrint, which
// draws through OnDraw), between OnBeginPrinting and OnEndPrinting. A view
// that does not know its page count (the maximum page left at 0xFFFF)
// prints one page unless its OnPrepareDC keeps m_bContinuePrinting. While
// the job runs a box tells the document, the printer and the page, and the
// main window takes no input; its Cancel aborts the job before the next
// page (the printer then drops the pages it had).
#pragma once

#include "platform/win16/print_dialog.h"
#include "platform/winfw/afx_string.h"
#include "platform/winfw/winfw.h"

namespace winfw {

class CPrintDialog : public CDialog {
 public:
  explicit CPrintDialog(BOOL print_setup_only,
                        win16::DWORD flags = win16::PD_ALLPAGES | win16::PD_NOPAGENUMS | win16::PD_NOSELECTION,
                        CWnd* parent = nullptr);
  // PrintDlg with m_pd: IDOK or IDCANCEL.
  int DoModal() override;
  // The default printer's names and settings, without a dialog; false when
  // there is no printer.
  BOOL GetDefaults();
  // The printer context PrintDlg made (PD_RETURNDC), or 0.
  win16::HDC GetPrinterDC() const { return m_pd.hDC; }
  // A context of the printer that m_pd names; 0 when it cannot be made.
  win16::HDC CreatePrinterDC();

  int GetCopies() const { return m_pd.nCopies; }
  int GetFromPage() const { return m_pd.nFromPage; }
  int GetToPage() const { return m_pd.nToPage; }
  BOOL PrintAll() const { return (m_pd.Flags & (win16::PD_PAGENUMS | win16::PD_SELECTION)) == 0; }
  BOOL PrintRange() const { return (m_pd.Flags & win16::PD_PAGENUMS) != 0; }
  CString GetDriverName() const { return Name(0); }
  CString GetDeviceName() const { return Name(1); }
  CString GetPortName() const { return Name(2); }

  win16::PRINTDLG m_pd;

 private:
  CString Name(int which) const;
};

// One print job's (or preview's) state between the view's printing calls.
class CPrintInfo {
 public:
  CPrintInfo();
  ~CPrintInfo();
  CPrintInfo(const CPrintInfo&) = delete;
  CPrintInfo& operator=(const CPrintInfo&) = delete;

  void SetMinPage(UINT page) { m_pPD->m_pd.nMinPage = static_cast<win16::WORD>(page); }
  void SetMaxPage(UINT page) { m_pPD->m_pd.nMaxPage = static_cast<win16::WORD>(page); }
  UINT GetMinPage() const { return m_pPD->m_pd.nMinPage; }
  UINT GetMaxPage() const { return m_pPD->m_pd.nMaxPage; }
  // The pages to print: the dialog's range, or all pages.
  UINT GetFromPage() const;
  UINT GetToPage() const;

  CPrintDialog* m_pPD;  // owned
  BOOL m_bPreview = 0;
  BOOL m_bContinuePrinting = 1;
  UINT m_nCurPage = 1;
  UINT m_nNumPreviewPages = 1;
  CString m_strPageDesc = "Page %u";
  void* m_lpUserData = nullptr;
  CRect m_rectDraw;  // the page's printable area, in the context's logical units
};

// The box of the print job running now, or 0.
win16::HWND PrintingBoxWindow();

}  // namespace winfw
