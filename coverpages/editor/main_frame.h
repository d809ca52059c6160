// The editor's main window: a multiple-document frame with the tool bar
// and the status bar, whose Window Tile tiles the other way round while
// Shift is held.
#pragma once

#include "platform/winfw/control_bars.h"
#include "platform/winfw/frames.h"

namespace cover {

class CMainFrame : public winfw::CMDIFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)
 public:
  // The base, then the tool bar (bitmap 2, the buttons with gaps) and the
  // status bar (the stretching message pane, Caps, Num and Scroll Lock);
  // -1 when either cannot be made.
  int OnCreate(win16::CREATESTRUCT* cs);
  // Window Tile: side by side with Shift held, one above the other without.
  void OnWindowTile();
  void OnUpdateContextHelp(winfw::CCmdUI* ui);
  // Files dropped from a file manager: each opened as a cover page.
  winfw::LRESULT OnDropFiles(winfw::WPARAM drop, winfw::LPARAM);

  winfw::CStatusBar m_wndStatusBar;
  winfw::CToolBar m_wndToolBar;
  bool m_bHelpMode = false;  // context help mode (the help commands open the index instead)

  DECLARE_MESSAGE_MAP()
};

}  // namespace cover
