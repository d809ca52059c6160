// Control bars: windows along a frame's top or bottom edge that the frame's
// layout places (RecalcLayout) and whose parts show commands' states,
// updated at idle time through the frame's command route.
#pragma once

#include "platform/winfw/frames.h"

namespace winfw {

constexpr win16::LONG CBRS_TOP = 0x2000, CBRS_BOTTOM = 0x4000, CBRS_NOALIGN = 0,
                      CBRS_ALIGN_ANY = CBRS_TOP | CBRS_BOTTOM;

class CControlBar : public CWnd {
 public:
  // The bar's size when laid out: its height along a horizontal edge.
  virtual CSize CalcFixedLayout(BOOL stretch, BOOL horizontal);
  // Runs the update handlers of the bar's parts against the target's route.
  virtual void OnUpdateCmdUI(CFrameWnd* target, BOOL disable_if_no_handler) {
    (void)target, (void)disable_if_no_handler;
  }
  LRESULT OnIdleUpdateCmdUI(WPARAM wparam, LPARAM lparam);
  void PostNcDestroy() override;

  win16::LONG m_dwStyle = CBRS_TOP;
  int16_t m_cyDefault = 0;  // the bar's height
  bool m_bAutoDelete = false;

  DECLARE_MESSAGE_MAP()
};

}  // namespace winfw
