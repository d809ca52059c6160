// What the library's tests may look at beyond the exports: a pane's
// selection and timer state.
#pragma once

#include "clientlibs/rowbox/rowbox.h"

namespace rowbox {

struct PaneState {
  int16_t auto_scroll = 0;  // the running timer's zone code, 0 for none
  win16::UINT timer_ms = 0;  // the period the timer was last set to
  int16_t pending = 0;       // -1 or 1 while a range to the first or last item is pending
  int16_t direction = 0;
  ListKey anchor;
  ListKey range_end;
  int16_t dragging = 0;
};

// The state of the pane of a control; false for an unknown control.
bool GetPaneState(win16::HWND control, PaneState* state);

}  // namespace rowbox
