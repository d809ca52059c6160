// Dialog data exchange: a dialog's (or form view's) DoDataExchange moves
// values between its members and its controls with the DDX_ calls, one way
// (UpdateData(FALSE): into the controls) or the other (UpdateData(TRUE):
// out of them, checked by the DDV_ calls). A value that does not pass is
// told in a message box, the control it came from gets the focus (an edit
// control with its text selected), and UpdateData answers false.
#pragma once

#include <cstdint>

#include "platform/winfw/afx_exceptions.h"
#include "platform/winfw/afx_string.h"
#include "platform/winfw/winfw.h"

namespace winfw {

class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL save_and_validate);

  // The control of that id, remembered as the one a failure points at;
  // a missing control is a programming error, reported as a failure.
  HWND PrepareCtrl(int id);
  HWND PrepareEditCtrl(int id);
  // Ends the exchange: focus on the last control, and the exchange is
  // abandoned (UpdateData answers false).
  [[noreturn]] void Fail();

  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  HWND m_hWndLastControl = 0;
  bool m_bEditLastControl = false;
};

// A message box of the application (its name as the caption); the button
// taken.
int AfxMessageBox(const char* text, UINT type = win16::MB_OK, UINT help_id = 0);
int AfxMessageBox(UINT id_prompt, UINT type = win16::MB_OK, UINT help_id = UINT(-1));

// Text controls: the text itself, or a number of it ("Please enter an
// integer." / "Please enter a positive integer." when it is none).
void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Text(CDataExchange* dx, int id, long& value);
void DDX_Text(CDataExchange* dx, int id, uint32_t& value);
// Check boxes and radio buttons: 0, 1 or 2 (indeterminate).
void DDX_Check(CDataExchange* dx, int id, int& value);
// Ties a control object to the dialog's control, once (it is subclassed).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
// Limits the text: the edit control takes no more (when filled), and a
// longer value does not pass ("Please enter no more than %1 characters.").
void DDV_MaxChars(CDataExchange* dx, const CString& value, int max_chars);
void DDV_MinMaxInt(CDataExchange* dx, int value, int min, int max);

}  // namespace winfw
