/*
 * Builds a view whose child controls come from a dialog resource, and moves values between those
 * controls and program variables. OnCreate makes the controls, OnInitialUpdate fills them, and
 * UpdateData runs DoDataExchange in either direction with a CDataExchange that remembers the last
 * control prepared. The DDX and DDV functions share that memory, so a check must directly follow
 * the transfer of the control it checks. Failures travel as exceptions, which UpdateData turns
 * into a 0 result.
 */
#include "platform/winfw/form_view.h"

#include <string>

#include "platform/win16/dialogs.h"
#include "platform/win16/modules.h"

namespace winfw {

using namespace win16;

IMPLEMENT_DYNAMIC(CFormView, CView)

HWND CDataExchange::PrepareCtrl(int id) {
  const HWND control = win16::GetDlgItem(m_pDlgWnd->m_hWnd, static_cast<int16_t>(id));
  if (control == 0) AfxThrowNotSupportedException();
  m_hWndLastControl = control;
  m_bEditLastControl = false;
  return control;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
  const HWND control = PrepareCtrl(id);
  // Set after PrepareCtrl, which clears the flag.
  m_bEditLastControl = true;
  return control;
}

void CDataExchange::Fail() {
  if (!m_bSaveAndValidate) AfxThrowUserException();
  if (m_hWndLastControl != 0) {
    win16::SetFocus(m_hWndLastControl);
    // The range 0 to 0xFFFF selects the whole text, so typing replaces the rejected entry.
    if (m_bEditLastControl) win16::SendMessage(m_hWndLastControl, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
  }
  AfxThrowUserException();
}

CString CComboBox::GetLBText(int index) const {
  char text[256] = {};
  if (win16::SendMessage(m_hWnd, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)) == CB_ERR)
    return CString();
  return CString(text);
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  const HWND control = dx->PrepareEditCtrl(id);
  if (!dx->m_bSaveAndValidate) {
    win16::SetWindowText(control, value);
    return;
  }
  const int length = win16::GetWindowTextLength(control);
  // The extra character holds the terminating null that GetWindowText writes; the resize below
  // drops it again.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  win16::GetWindowText(control, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  value = text.c_str();
}

// While filling, this limits what can be typed; while saving, it checks the value. With count 8, a
// 9-character value brings up the message and Fail, but DDX_Text has already stored it in the
// variable.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int count) {
  if (!dx->m_bSaveAndValidate) {
    if (dx->m_hWndLastControl != 0 && dx->m_bEditLastControl)
      win16::SendMessage(dx->m_hWndLastControl, EM_LIMITTEXT, static_cast<WPARAM>(count), 0);
    return;
  }
  if (value.GetLength() <= count) return;
  const std::string message = "Please enter no more than " + std::to_string(count) + " characters.";
  win16::MessageBox(dx->m_pDlgWnd->m_hWnd, message.c_str(), AfxGetApp() != nullptr && AfxGetApp()->m_pszAppName
                                                                 ? AfxGetApp()->m_pszAppName
                                                                 : "",
                    MB_OK);
  dx->Fail();
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  // An attached control is left alone, so repeated UpdateData calls do not subclass it twice. The
  // last control in dx then stays the earlier one.
  if (control.m_hWnd != 0) return;
  const HWND window = dx->PrepareCtrl(id);
  if (!control.SubclassWindow(window)) AfxThrowNotSupportedException();
}

BEGIN_MESSAGE_MAP(CFormView, CView)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_MESSAGE(WM_SETFOCUS, OnSetFocusMessage)
END_MESSAGE_MAP()

CFormView::CFormView(UINT template_id) : m_nIDTemplate(template_id) {}

// Variables transferred before a failure keep their new values.
BOOL CFormView::UpdateData(BOOL save_and_validate) {
  CDataExchange dx(this, save_and_validate);
  try {
    DoDataExchange(&dx);
  } catch (CUserException&) {
    return 0;
  } catch (CNotSupportedException&) {
    return 0;
  }
  return 1;
}

void CFormView::OnInitialUpdate() {
  UpdateData(0);
  CView::OnInitialUpdate();
}

int CFormView::OnCreate(CREATESTRUCT* cs) {
  if (CView::OnCreate(cs) == -1) return -1;
  const Resource* r = FindModuleResource(AfxGetResourceHandle(), RT_DIALOG, m_nIDTemplate);
  // The data is read as a DialogTemplate struct, so a resource of another size is refused; -1
  // makes the window's creation fail.
  if (r == nullptr || r->size != sizeof(DialogTemplate)) return -1;
  const auto* form = static_cast<const DialogTemplate*>(r->data);
  // The controls as a dialog places them: two pixels a dialog unit.
  for (size_t i = 0; i < form->count; ++i) {
    const DialogItem& item = form->items[i];
    if (CreateWindow(item.class_name, item.text, item.style | WS_CHILD, static_cast<int16_t>(item.x * 2),
                     static_cast<int16_t>(item.y * 2), static_cast<int16_t>(item.cx * 2),
                     static_cast<int16_t>(item.cy * 2), m_hWnd, item.id, AfxGetResourceHandle(), nullptr) == 0)
      return -1;
  }
  return 0;
}

void CFormView::OnSize(UINT, int16_t, int16_t) { Default(); }

LRESULT CFormView::OnSetFocusMessage(WPARAM wparam, LPARAM lparam) {
  const LRESULT result = CView::OnSetFocusMessage(wparam, lparam);
  // The keyboard goes on to the form's first control.
  if (const HWND first = GetNextDlgTabItem(m_hWnd, 0, 0)) {
    // Without a tab stop the focus stays on the view.
    if (first != m_hWnd) win16::SetFocus(first);
  }
  return result;
}

}  // namespace winfw
