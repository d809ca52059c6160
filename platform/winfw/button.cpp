/*
 * Creates the button control and turns a WM_DRAWITEM handed back by its parent into a DrawItem
 * call; other messages are not taken.
 */
#include "platform/winfw/button.h"

namespace winfw {

BOOL CButton::Create(const char* caption, win16::LONG style, const win16::RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create("button", caption, style, rect, parent, id);
}

bool CButton::OnChildNotify(UINT message, WPARAM, LPARAM lparam, LRESULT* result) {
  if (message != win16::WM_DRAWITEM) return false;
  DrawItem(reinterpret_cast<win16::DRAWITEMSTRUCT*>(lparam));
  *result = 1;
  return true;
}

}  // namespace winfw
