// A view made of a dialog template's controls, and dialog data exchange:
// the values of a window's controls moved into its members and back.
//
// UpdateData(FALSE) fills the controls from the members; UpdateData(TRUE)
// takes them back and validates them. A validation that fails tells the
// person why (a message box) and makes UpdateData answer FALSE; what was
// taken before the failure stays taken.
#pragma once

#include "platform/winfw/afx_exceptions.h"
#include "platform/winfw/afx_string.h"
#include "platform/winfw/views.h"

namespace winfw {

class CDataExchange {
 public:
  CDataExchange(CWnd* window, BOOL save_and_validate)
      : m_bSaveAndValidate(save_and_validate), m_pDlgWnd(window) {}
  // The control with the id, as the exchange's last control; a missing
  // control fails the exchange.
  HWND PrepareCtrl(int id);
  HWND PrepareEditCtrl(int id);
  // Ends the exchange as failed (CUserException), the focus on the last control.
  [[noreturn]] void Fail();

  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  HWND m_hWndLastControl = 0;
  bool m_bEditLastControl = false;
};

// A combo box control (a window made elsewhere, tied by DDX_Control).
class CComboBox : public CWnd {
 public:
  int GetCount() const { return static_cast<int>(win16::SendMessage(m_hWnd, win16::CB_GETCOUNT, 0, 0)); }
  int GetCurSel() const { return static_cast<int>(win16::SendMessage(m_hWnd, win16::CB_GETCURSEL, 0, 0)); }
  int SetCurSel(int index) {
    return static_cast<int>(win16::SendMessage(m_hWnd, win16::CB_SETCURSEL, static_cast<WPARAM>(index), 0));
  }
  int AddString(const char* text) {
    return static_cast<int>(win16::SendMessage(m_hWnd, win16::CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
  }
  // The entry's text ("" for no entry).
  CString GetLBText(int index) const;
};

// The text of a control and a string.
void DDX_Text(CDataExchange* dx, int id, CString& value);
// Filling: the edit box takes at most `count` characters. Taking: a longer
// text is told ("Please enter no more than <count> characters.") and fails.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int count);
// Ties the control to the object (subclassed once, on the first exchange).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

// A view whose window holds the controls of a dialog template of the
// module, at the template's places (dialog units as the dialogs have them).
class CFormView : public CView {
  DECLARE_DYNAMIC(CFormView)
 public:
  explicit CFormView(UINT template_id);

  virtual void DoDataExchange(CDataExchange* dx) { (void)dx; }
  // False when the exchange failed.
  BOOL UpdateData(BOOL save_and_validate = 1);
  // The controls filled, then the view's first update.
  void OnInitialUpdate() override;
  void OnDraw(win16::HDC) override {}

  int OnCreate(win16::CREATESTRUCT* cs);
  void OnSize(UINT type, int16_t cx, int16_t cy);
  LRESULT OnSetFocusMessage(WPARAM wparam, LPARAM lparam);

  UINT m_nIDTemplate;

  DECLARE_MESSAGE_MAP()
};

}  // namespace winfw
