/*
 * Builds the main window with its bars and handles the few commands the frame adds. Dropped files
 * go to the application, which opens them one by one.
 */
#include "coverpages/editor/main_frame.h"

#include <string>

#include "coverpages/editor/editor_ids.h"
#include "platform/win16/shell.h"

namespace cover {

using namespace win16;

using winfw::CMDIFrameWnd;
IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, winfw::CMDIFrameWnd)
  ON_WM_CREATE()
  ON_COMMAND(ids::ID_WINDOW_TILE_HORZ, OnWindowTile)
  ON_UPDATE_COMMAND_UI(ids::ID_CONTEXT_HELP, OnUpdateContextHelp)
  ON_MESSAGE(WM_DROPFILES, OnDropFiles)
END_MESSAGE_MAP()

namespace {

// The tool bar's buttons in order; 0 is a gap.
constexpr UINT kButtons[] = {
    ids::ID_FILE_NEW,      ids::ID_FILE_OPEN,    ids::ID_FILE_SAVE,    winfw::ID_SEPARATOR,
    ids::ID_EDIT_CUT,      ids::ID_EDIT_COPY,    ids::ID_EDIT_PASTE,   winfw::ID_SEPARATOR,
    ids::ID_FILE_PRINT,    winfw::ID_SEPARATOR,  ids::ID_VIEW_ZOOM_OUT, ids::ID_VIEW_ZOOM_IN,
    ids::ID_APP_ABOUT,     ids::ID_CONTEXT_HELP,
};

// The status bar's panes: the message pane, then the lock keys.
constexpr UINT kIndicators[] = {
    winfw::ID_SEPARATOR, ids::ID_INDICATOR_CAPS, ids::ID_INDICATOR_NUM, ids::ID_INDICATOR_SCRL,
};

}  // namespace

int CMainFrame::OnCreate(CREATESTRUCT* cs) {
  // The base comes first, since the bars are created as children of this window. Returning -1
  // makes the window's creation fail.
  if (winfw::CMDIFrameWnd::OnCreate(cs) == -1) return -1;
  if (!m_wndToolBar.Create(this) || !m_wndToolBar.LoadBitmap(ids::IDR_MAINFRAME) ||
      !m_wndToolBar.SetButtons(kButtons, sizeof kButtons / sizeof kButtons[0]))
    return -1;
  if (!m_wndStatusBar.Create(this) ||
      !m_wndStatusBar.SetIndicators(kIndicators, sizeof kIndicators / sizeof kIndicators[0]))
    return -1;
  return 0;
}

void CMainFrame::OnWindowTile() {
  // GetKeyState is negative while the key is down. The message map sends just the horizontal
  // command here; the vertical one is chosen by Shift.
  OnMDIWindowCmd(GetKeyState(VK_SHIFT) < 0 ? ids::ID_WINDOW_TILE_VERT : ids::ID_WINDOW_TILE_HORZ);
}

void CMainFrame::OnUpdateContextHelp(winfw::CCmdUI* ui) { ui->SetCheck(m_bHelpMode ? 1 : 0); }

winfw::LRESULT CMainFrame::OnDropFiles(winfw::WPARAM wparam, winfw::LPARAM) {
  const auto drop = static_cast<HDROP>(wparam);
  SetActiveWindow(m_hWnd);
  // The index 0xFFFF asks for the number of files instead of a name.
  const UINT count = DragQueryFile(drop, 0xFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    // The length comes without the closing zero, so one is added for the copy and taken off
    // afterwards: a name of 8 characters uses a buffer of 9 and ends as 8.
    std::string name(DragQueryFile(drop, i, nullptr, 0) + 1, '\0');
    DragQueryFile(drop, i, name.data(), static_cast<UINT>(name.size()));
    name.resize(name.size() - 1);
    if (winfw::CWinApp* app = winfw::AfxGetApp()) app->OpenDocumentFile(name.c_str());
  }
  // Frees the drop handle, so it must follow the last query.
  DragFinish(drop);
  return 0;
}

}  // namespace cover
