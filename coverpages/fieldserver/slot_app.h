// PAGESLOT, the field object server: its application, frames and start-up.
#pragma once

#include "platform/winfw/ole_ipframe.h"
#include "platform/winfw/ole_server.h"
#include "platform/winfw/ole_transfer.h"

namespace pageslot {

// The server's own window: its caption shows the title alone.
class CMainFrame : public winfw::CFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)
 public:
  winfw::BOOL LoadFrame(win16::UINT id_resource, win16::LONG default_style, winfw::CWnd* parent,
                        winfw::CCreateContext* context) override;
  // Takes the add-document-title style away.
  winfw::BOOL PreCreateWindow(win16::CREATESTRUCT& cs);
  int OnCreate(win16::CREATESTRUCT* cs);

  DECLARE_MESSAGE_MAP()
};

// The in-place frame: a resize bar and a drop target.
class CInPlaceFrame : public winfw::COleIPFrameWnd {
  DECLARE_DYNCREATE(CInPlaceFrame)
 public:
  int OnCreate(win16::CREATESTRUCT* cs);

  winfw::COleResizeBar m_wndResizeBar;
  winfw::COleDropTarget m_dropTarget;

  DECLARE_MESSAGE_MAP()
};

class CPageslotApp : public winfw::CWinApp {
 public:
  CPageslotApp();
  void SetCommandLine(int argc, char** argv);
  winfw::BOOL InitInstance() override;
  int ExitInstance() override;

  winfw::COleTemplateServer m_server;

 private:
  int argc_ = 0;
  char** argv_ = nullptr;

  DECLARE_MESSAGE_MAP()
};

int RunPageSlot(int argc, char** argv);

}  // namespace pageslot
