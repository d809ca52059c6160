// Control bars' layout and idle update.
#include "platform/winfw/control_bars.h"

namespace winfw {

using namespace win16;

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
  ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

CSize CControlBar::CalcFixedLayout(BOOL, BOOL) { return CSize{0, m_cyDefault}; }

LRESULT CControlBar::OnIdleUpdateCmdUI(WPARAM wparam, LPARAM) {
  // The frame whose commands the bar shows: the main frame's active one.
  if (!IsWindowVisible()) return 0;
  CFrameWnd* frame = GetParentFrame();
  if (frame == nullptr) return 0;
  if (CFrameWnd* active = frame->GetActiveFrame()) frame = active;
  OnUpdateCmdUI(frame, wparam != 0);
  return 0;
}

void CControlBar::PostNcDestroy() {
  if (m_bAutoDelete) delete this;
}

}  // namespace winfw
