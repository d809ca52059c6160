/*
 * Starts the text object server and sizes its in-place window. RunPageNote stores the command line
 * in the application object before handing control to RunServerProgram, because InitInstance reads
 * it from there. InitInstance initialises OLE, then connects the document template to the class
 * id, and only then lets RunEmbedded examine the command line. The in-place frame reaches its view
 * through the shared current_document pointer.
 */
#include "coverpages/textserver/note_app.h"

#include "coverpages/editor/cover_class_ids.h"
#include "coverpages/textserver/note_view.h"
#include "coverpages/textserver/server_resources.h"
#include "platform/winfw/data_exchange.h"
#include "platform/winfw/doc_template.h"

WIN16_RESOURCE_SCRIPT(pagenote);

namespace pagenote {

using winfw::CFrameWnd;
using winfw::COleIPFrameWnd;

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)
IMPLEMENT_DYNCREATE(CInPlaceFrame, COleIPFrameWnd)

BEGIN_MESSAGE_MAP(CInPlaceFrame, COleIPFrameWnd)
  ON_WM_CREATE()
  ON_WM_SIZE()
END_MESSAGE_MAP()

int CInPlaceFrame::OnCreate(win16::CREATESTRUCT* cs) {
  // Returning -1 makes the creation of the window fail, so the frame never exists without its
  // resize bar or drop target.
  if (COleIPFrameWnd::OnCreate(cs) == -1) return -1;
  if (!m_wndResizeBar.Create(this)) return -1;
  if (!m_dropTarget.Register(this)) return -1;
  return 0;
}

void CInPlaceFrame::OnSize(win16::UINT type, int16_t cx, int16_t cy) {
  COleIPFrameWnd::OnSize(type, cx, cy);
  CPageNoteDoc* document = CPageNoteDoc::current_document;
  // WM_SIZE can arrive before the view's OnInitialUpdate has set note_view; there is then nothing
  // to size.
  if (document != nullptr && document->note_view != nullptr && document->note_view->m_hWnd != 0) {
    document->note_view->MoveWindow(0, 0, cx, cy);
  }
}

BEGIN_MESSAGE_MAP(CPageNoteApp, winfw::CWinApp)
  ON_COMMAND(winfw::ID_FILE_NEW, OnFileNew)
  ON_COMMAND(winfw::ID_FILE_OPEN, OnFileOpen)
END_MESSAGE_MAP()

CPageNoteApp::CPageNoteApp() : winfw::CWinApp("Pagenote Windows Application") {}

void CPageNoteApp::SetCommandLine(int argc, char** argv) {
  argc_ = argc;
  argv_ = argv;
}

winfw::BOOL CPageNoteApp::InitInstance() {
  if (!winfw::AfxOleInit()) {
    winfw::AfxMessageBox(IDS_OLE_INIT_FAILED);
    return 0;
  }
  auto* docs = new winfw::CSingleDocTemplate(IDR_SERVER_MAIN, RUNTIME_CLASS(CPageNoteDoc), RUNTIME_CLASS(CMainFrame),
                                             RUNTIME_CLASS(CText));
  docs->SetServerInfo(IDR_SERVER_EMBEDDED, IDR_SERVER_INPLACE, RUNTIME_CLASS(CInPlaceFrame));
  AddDocTemplate(docs);
  // A new process for every object.
  m_server.ConnectTemplate(cover::CLSID_PageNote, docs, 0);
  m_server.program_file = "PAGENOTE.EXE";
  // Without a request to embed, the program only refreshes its registration, tells the user and
  // ends: returning 0 stops the start-up.
  if (!m_server.RunEmbedded(argc_, argv_)) {
    m_server.UpdateRegistry(winfw::OAT_INPLACE_SERVER);
    winfw::AfxMessageBox(IDS_CONTAINER_ONLY);
    return 0;
  }
  return winfw::COleTemplateServer::RegisterAll();
}

int RunPageNote(int argc, char** argv) {
  static CPageNoteApp app;
  app.SetCommandLine(argc, argv);
  return winfw::RunServerProgram(app, "pagenote", "PAGENOTE", win16_resources_pagenote, argc, argv);
}

}  // namespace pagenote
