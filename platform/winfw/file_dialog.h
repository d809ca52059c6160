// The File Open and Save As dialog object over the layer's common dialog
// (GetOpenFileName, GetSaveFileName). A program may give its own template
// (m_ofn.Flags OFN_ENABLETEMPLATE, m_ofn.hInstance and lpTemplateName) with
// controls of its own; while the dialog runs, the object is tied to its
// window, so the derived class's message map sees those controls' commands,
// and a selection in the file list reaches OnLBSelChangedNotify. While it
// runs, the program's current directory is the one the dialog shows (and
// stays so after it, unless OFN_NOCHANGEDIR).
#pragma once

#include <string>

#include "platform/win16/commdlg.h"
#include "platform/winfw/afx_string.h"
#include "platform/winfw/winfw.h"

namespace winfw {

class CFileDialog : public CDialog {
 public:
  // `filter` pairs a description and a pattern, each ended by "|", the list
  // ended by "||" ("Cover Page Files (*.vcp)|*.vcp||").
  explicit CFileDialog(BOOL open_file_dialog, const char* default_ext = nullptr,
                       const char* file_name = nullptr,
                       win16::DWORD flags = win16::OFN_HIDEREADONLY | win16::OFN_OVERWRITEPROMPT,
                       const char* filter = nullptr, CWnd* parent = nullptr);

  // Runs the dialog; IDOK with the chosen file in m_ofn.lpstrFile, or
  // IDCANCEL (also for an error, CommDlgExtendedError tells which).
  int DoModal() override;

  CString GetPathName() const { return CString(m_szFileName); }
  CString GetFileName() const;   // the name with its extension
  CString GetFileExt() const;    // the extension without the dot
  CString GetFileTitle() const;  // the name without its extension
  bool GetReadOnlyPref() const { return (m_ofn.Flags & win16::OFN_READONLY) != 0; }

  win16::OPENFILENAME m_ofn;

 protected:
  // A selection changed in list nIDBox (the file list lst1) to item
  // iCurSel; nCode is CD_LBSELCHANGE.
  virtual void OnLBSelChangedNotify(UINT nIDBox, UINT iCurSel, UINT nCode);
  // Before OK ends the dialog: true keeps it open.
  virtual BOOL OnFileNameOK() { return 0; }
  // The common dialog's own OK and Cancel handling.
  void OnOK() override { Default(); }
  void OnCancel() override { Default(); }

  BOOL m_bOpenFileDialog;
  std::string m_strFilter;  // the filter with its "|" made into "\0"
  char m_szFileName[260] = {};
  char m_szFileTitle[64] = {};

 private:
  static UINT Hook(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
};

}  // namespace winfw
