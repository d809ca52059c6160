// Dialog data exchange.
#include "platform/winfw/data_exchange.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/win16/controls.h"
#include "platform/win16/dialogs.h"
#include "platform/winfw/cmd_ui.h"

namespace winfw {

using namespace win16;

namespace {

void Tell(const std::string& text) { AfxMessageBox(text.c_str(), MB_OK | 0x0030 /* MB_ICONEXCLAMATION */); }

// Only the first occurrence of the marker is replaced, and text without the marker comes back
// unchanged.
std::string Replace(std::string text, const char* marker, const std::string& by) {
  const size_t at = text.find(marker);
  if (at != std::string::npos) text.replace(at, std::char_traits<char>::length(marker), by);
  return text;
}

std::string ControlText(HWND control) {
  // One byte more than the text length is reserved for the terminating null that GetWindowText
  // writes. A text of 5 characters gets a 6-byte buffer, and the resize below cuts it back to the
  // 5 reported.
  std::string text(static_cast<size_t>(GetWindowTextLength(control)) + 1, '\0');
  const int n = GetWindowText(control, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<size_t>(n < 0 ? 0 : n));
  return text;
}

// A whole number of the text (blanks around it allowed); false when the
// text is none or it lies outside [min, max].
bool ParseNumber(const std::string& text, long long min, long long max, long long* value) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long long n = std::strtoll(begin, &end, 10);
  // With no digits strtoll leaves end at begin, which is how an empty field is caught. ERANGE has
  // to be tested as well, because an overflowing number comes back clamped to a valid long long.
  if (end == begin || errno == ERANGE) return false;
  while (*end == ' ' || *end == '\t') ++end;
  // Anything but blanks after the digits rejects the text: "12 " gives 12, while "12a" fails. The
  // caller's value is written only after this check has passed.
  if (*end != 0 || n < min || n > max) return false;
  *value = n;
  return true;
}

// Shared body of the numeric DDX_Text overloads. Each passes limits that fit its own type, so the
// cast after ParseNumber loses nothing.
template <typename T>
void NumberText(CDataExchange* dx, int id, T& value, long long min, long long max, const char* message) {
  const HWND control = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    long long n = 0;
    if (!ParseNumber(ControlText(control), min, max, &n)) {
      // The box comes before Fail because Fail sets the focus, which must happen once the box has
      // closed. Fail throws, so the member keeps its old value.
      Tell(message);
      dx->Fail();
    }
    value = static_cast<T>(n);
  } else {
    SetWindowText(control, std::to_string(value).c_str());
  }
}

}  // namespace

CDataExchange::CDataExchange(CWnd* dialog, BOOL save_and_validate)
    : m_bSaveAndValidate(save_and_validate), m_pDlgWnd(dialog) {}

// A missing control fails before m_hWndLastControl is overwritten. On success the edit flag is
// cleared, so that Fail does not send an edit message to a button.
HWND CDataExchange::PrepareCtrl(int id) {
  const HWND control = GetDlgItem(m_pDlgWnd->m_hWnd, static_cast<int16_t>(id));
  if (control == 0) Fail();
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
  // While filling controls there is no user entry to correct, so the focus stays where it is.
  if (!m_bSaveAndValidate) AfxThrowUserException();
  if (m_hWndLastControl != 0 && IsWindow(m_hWndLastControl)) {
    win16::SetFocus(m_hWndLastControl);
    // In the 16-bit message form lParam packs the start in its low word and the end in its high
    // word; 0 to 0xFFFF selects the whole text.
    if (m_bEditLastControl) win16::SendMessage(m_hWndLastControl, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
  }
  AfxThrowUserException();
}

int AfxMessageBox(const char* text, UINT type, UINT) {
  CWinApp* app = AfxGetApp();
  HWND owner = app != nullptr && app->m_pMainWnd != nullptr ? app->m_pMainWnd->GetSafeHwnd() : 0;
  // A box over the window that has the focus, when it is one of ours.
  if (HWND active = GetActiveWindow()) owner = active;
  const char* caption = app != nullptr && app->m_pszAppName != nullptr ? app->m_pszAppName : "";
  return MessageBox(owner, text, caption, type);
}

int AfxMessageBox(UINT id_prompt, UINT type, UINT help_id) {
  const CString text = AfxLoadString(id_prompt);
  // A help id of -1 stands for the prompt's own id.
  return AfxMessageBox(text, type, help_id == UINT(-1) ? id_prompt : help_id);
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  const HWND control = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) value = ControlText(control);
  else SetWindowText(control, value);
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
  // The limits are those of a signed 16-bit integer, whatever the width of int here: 32767 passes
  // and 32768 is refused.
  NumberText(dx, id, value, -32768, 32767, "Please enter an integer.");
}

void DDX_Text(CDataExchange* dx, int id, UINT& value) {
  NumberText(dx, id, value, 0, 65535, "Please enter a positive integer.");
}

void DDX_Text(CDataExchange* dx, int id, long& value) {
  NumberText(dx, id, value, -2147483648LL, 2147483647LL, "Please enter an integer.");
}

void DDX_Text(CDataExchange* dx, int id, uint32_t& value) {
  NumberText(dx, id, value, 0, 4294967295LL, "Please enter a positive integer.");
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
  const HWND control = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) value = static_cast<int>(win16::SendMessage(control, BM_GETCHECK, 0, 0));
  else win16::SendMessage(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  // DoDataExchange runs on every UpdateData, so an object that already has a window is left alone
  // rather than subclassed again.
  if (control.m_hWnd != 0) return;
  const HWND hwnd = dx->PrepareCtrl(id);
  if (!control.SubclassWindow(hwnd)) dx->Fail();
}

// Works on the control prepared last, so it must directly follow the DDX_Text call for the same
// value.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int max_chars) {
  if (dx->m_bSaveAndValidate) {
    if (value.GetLength() > max_chars) {
      Tell(Replace("Please enter no more than %1 characters.", "%1", std::to_string(max_chars)));
      dx->Fail();
    }
  } else if (dx->m_hWndLastControl != 0 && dx->m_bEditLastControl) {
    win16::SendMessage(dx->m_hWndLastControl, EM_LIMITTEXT, static_cast<WPARAM>(max_chars), 0);
  }
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int min, int max) {
  // Limits are checked only when reading out of the controls, and both ends are allowed.
  if (!dx->m_bSaveAndValidate || (value >= min && value <= max)) return;
  Tell(Replace(Replace("Please enter an integer between %1 and %2.", "%1", std::to_string(min)), "%2",
               std::to_string(max)));
  dx->Fail();
}

}  // namespace winfw
