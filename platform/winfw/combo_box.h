// A combo box control as a window object (a control of a dialog or form,
// tied to its object by DDX_Control).
#pragma once

#include "platform/win16/controls.h"
#include "platform/winfw/afx_string.h"
#include "platform/winfw/winfw.h"

namespace winfw {

class CComboBox : public CWnd {
 public:
  int GetCount() const { return static_cast<int>(win16::SendMessage(m_hWnd, win16::CB_GETCOUNT, 0, 0)); }
  // The selected entry's index, CB_ERR for none.
  int GetCurSel() const { return static_cast<int>(win16::SendMessage(m_hWnd, win16::CB_GETCURSEL, 0, 0)); }
  int SetCurSel(int index) {
    return static_cast<int>(win16::SendMessage(m_hWnd, win16::CB_SETCURSEL, static_cast<WPARAM>(index), 0));
  }
  int AddString(const char* text) {
    return static_cast<int>(win16::SendMessage(m_hWnd, win16::CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
  }
};

}  // namespace winfw
