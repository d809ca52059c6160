/*
 * Starts the field server and joins document, frame and view classes into one template.
 * RunPageSlot hands the command line to the application, and InitInstance uses it to tell a start
 * by a container from a start by hand. The first registers the server's classes for the container;
 * the second writes the registry entries, shows a message and ends.
 */
#include "coverpages/fieldserver/slot_app.h"

#include "coverpages/editor/cover_class_ids.h"
#include "coverpages/fieldserver/field_view.h"
#include "coverpages/textserver/server_resources.h"
#include "platform/win16/ctl3d.h"
#include "platform/winfw/data_exchange.h"
#include "platform/winfw/doc_template.h"

WIN16_RESOURCE_SCRIPT(pageslot);

namespace pageslot {

using winfw::CFrameWnd;
using winfw::COleIPFrameWnd;

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)
IMPLEMENT_DYNCREATE(CInPlaceFrame, COleIPFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
  ON_WM_CREATE()
END_MESSAGE_MAP()

winfw::BOOL CMainFrame::LoadFrame(win16::UINT id_resource, win16::LONG default_style, winfw::CWnd* parent,
                                  winfw::CCreateContext* context) {
  win16::CREATESTRUCT cs;
  cs.style = default_style;
  // Only the style is filled in and read back, so PreCreateWindow can't rely on any other member
  // of cs.
  if (!PreCreateWindow(cs)) return 0;
  return CFrameWnd::LoadFrame(id_resource, cs.style, parent, context);
}

winfw::BOOL CMainFrame::PreCreateWindow(win16::CREATESTRUCT& cs) {
  cs.style &= ~winfw::FWS_ADDTOTITLE;
  return 1;
}

// Any result of the base class other than -1 becomes 0, so creation goes on.
int CMainFrame::OnCreate(win16::CREATESTRUCT* cs) { return CFrameWnd::OnCreate(cs) == -1 ? -1 : 0; }

BEGIN_MESSAGE_MAP(CInPlaceFrame, COleIPFrameWnd)
  ON_WM_CREATE()
END_MESSAGE_MAP()

int CInPlaceFrame::OnCreate(win16::CREATESTRUCT* cs) {
  // The base class goes first, because the resize bar and the drop target are attached to the
  // finished frame. A failure of any step returns -1, which stops the window's creation.
  if (COleIPFrameWnd::OnCreate(cs) == -1) return -1;
  if (!m_wndResizeBar.Create(this)) return -1;
  if (!m_dropTarget.Register(this)) return -1;
  return 0;
}

BEGIN_MESSAGE_MAP(CPageslotApp, winfw::CWinApp)
  ON_COMMAND(winfw::ID_FILE_NEW, OnFileNew)
  ON_COMMAND(winfw::ID_FILE_OPEN, OnFileOpen)
END_MESSAGE_MAP()

CPageslotApp::CPageslotApp() : winfw::CWinApp("Cover Page Addressbook Fields") {}

// The pointer is kept, not the strings, so argv must last as long as the application uses it.
void CPageslotApp::SetCommandLine(int argc, char** argv) {
  argc_ = argc;
  argv_ = argv;
}

winfw::BOOL CPageslotApp::InitInstance() {
  if (!winfw::AfxOleInit()) {
    winfw::AfxMessageBox(IDS_OLE_INIT_FAILED);
    return 0;
  }
  win16::Ctl3dRegister(m_hInstance);
  win16::Ctl3dAutoSubclass(m_hInstance);
  auto* docs = new winfw::CSingleDocTemplate(IDR_SERVER_MAIN, RUNTIME_CLASS(CPageslotDoc), RUNTIME_CLASS(CMainFrame),
                                             RUNTIME_CLASS(CFields));
  docs->SetServerInfo(IDR_SERVER_EMBEDDED, IDR_SERVER_INPLACE, RUNTIME_CLASS(CInPlaceFrame));
  AddDocTemplate(docs);
  // A new process for every object.
  m_server.ConnectTemplate(cover::CLSID_PageSlot, docs, 0);
  // This name goes into the registry as the program to start, so it is set before UpdateRegistry.
  m_server.program_file = "PAGESLOT.EXE";
  if (!m_server.RunEmbedded(argc_, argv_)) {
    m_server.UpdateRegistry(winfw::OAT_INPLACE_SERVER);
    winfw::AfxMessageBox(IDS_CONTAINER_ONLY);
    return 0;
  }
  // Registering comes last: once the classes are known, a container can ask for an object, and the
  // template must be ready.
  return winfw::COleTemplateServer::RegisterAll();
}

int CPageslotApp::ExitInstance() {
  win16::Ctl3dUnregister(m_hInstance);
  return CWinApp::ExitInstance();
}

int RunPageSlot(int argc, char** argv) {
  static CPageslotApp app;
  // Must come before the run, since InitInstance passes these arguments to RunEmbedded.
  app.SetCommandLine(argc, argv);
  return winfw::RunServerProgram(app, "pageslot", "PAGESLOT", win16_resources_pageslot, argc, argv);
}

}  // namespace pageslot
