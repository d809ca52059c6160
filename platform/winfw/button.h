// The button control object. An owner-drawn button (BS_OWNERDRAW) draws
// itself: the WM_DRAWITEM its parent gets is handed back to the button's
// object (DrawItem), whatever window object the parent is.
#pragma once

#include "platform/win16/controls.h"
#include "platform/winfw/winfw.h"

namespace winfw {

class CButton : public CWnd {
 public:
  BOOL Create(const char* caption, win16::LONG style, const win16::RECT& rect, CWnd* parent, UINT id);
  // Draws an owner-drawn button; the base draws nothing.
  virtual void DrawItem(win16::DRAWITEMSTRUCT* item) { (void)item; }
  UINT GetState() const { return static_cast<UINT>(win16::SendMessage(m_hWnd, win16::BM_GETSTATE, 0, 0)); }
  int GetCheck() const { return static_cast<int>(win16::SendMessage(m_hWnd, win16::BM_GETCHECK, 0, 0)); }
  void SetCheck(int check) { win16::SendMessage(m_hWnd, win16::BM_SETCHECK, static_cast<WPARAM>(check), 0); }

 protected:
  // A message its parent got about this control (WM_DRAWITEM); true when taken.
  bool OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;
};

}  // namespace winfw
