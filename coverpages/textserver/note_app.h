// PAGENOTE, the text object server: its application, frames and start-up.
#pragma once

#include <string>

#include "platform/winfw/ole_ipframe.h"
#include "platform/winfw/ole_server.h"
#include "platform/winfw/ole_transfer.h"

namespace pagenote {

// The stand-alone frame (the server's own window for the open verb).
class CMainFrame : public winfw::CFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)
};

// The in-place frame: a resize bar and a drop target; when it is sized the
// current document's view fills it.
class CInPlaceFrame : public winfw::COleIPFrameWnd {
  DECLARE_DYNCREATE(CInPlaceFrame)
 public:
  int OnCreate(win16::CREATESTRUCT* cs);
  void OnSize(win16::UINT type, int16_t cx, int16_t cy);

  winfw::COleResizeBar m_wndResizeBar;
  winfw::COleDropTarget m_dropTarget;

  DECLARE_MESSAGE_MAP()
};

class CPageNoteApp : public winfw::CWinApp {
 public:
  CPageNoteApp();
  // The command line's words after the program's name.
  void SetCommandLine(int argc, char** argv);
  winfw::BOOL InitInstance() override;

  winfw::COleTemplateServer m_server;

 private:
  int argc_ = 0;
  char** argv_ = nullptr;

  DECLARE_MESSAGE_MAP()
};

// The program: the application's start-up, its message loop until the
// container lets the object go, and its exit code.
int RunPageNote(int argc, char** argv);

}  // namespace pagenote
