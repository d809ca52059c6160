// The big-icon button of the about and splash boxes: the program's icon at
// twice its size in a black frame with a dark grey shadow.
#pragma once

#include "platform/winfw/button.h"

namespace cover {

class CIconButton : public winfw::CButton {
 public:
  // Sizes the button to twice the system's icon size plus its frame and
  // shadow, keeping its place and z-order.
  void SizeToIcon();
  void DrawItem(win16::DRAWITEMSTRUCT* item) override;

 private:
  winfw::LRESULT OnEraseBkgnd(winfw::WPARAM, winfw::LPARAM) { return 1; }

  DECLARE_MESSAGE_MAP()
};

}  // namespace cover
