/*
 * Runs the editor program from start to exit, either as an interactive editor or, when the
 * embedding word is on the command line, as a rasterise run. The constructor sorts out the command
 * line, and InitInstance sets up the object servers, document template and main window before the
 * two paths part. The rasterise path returns 0, so no message loop follows; the interactive path
 * shows a splash box and opens a document. The splash pointer is shared by OnIdle,
 * PreTranslateMessage and ExitInstance, which end it through DestroySplash.
 */
#include "coverpages/editor/editor_app.h"

#include <cctype>
#include <sstream>

#include "coverpages/editor/about_box.h"
#include "coverpages/editor/cover_class_ids.h"
#include "coverpages/editor/editor_ids.h"
#include "coverpages/editor/local_servers.h"
#include "coverpages/editor/main_doc.h"
#include "coverpages/editor/main_frame.h"
#include "coverpages/editor/main_view.h"
#include "coverpages/editor/preview_open_dlg.h"
#include "coverpages/editor/rasterise.h"
#include "coverpages/editor/split_frame.h"
#include "platform/ole/local_server.h"
#include "platform/win16/ctl3d.h"
#include "platform/win16/kernel_odds.h"
#include "platform/win16/profile.h"
#include "platform/win16/registry.h"
#include "platform/win16/resources.h"
#include "platform/win16/shell.h"
#include "platform/winfw/ole_data_source.h"
#include "platform/winfw/doc_template.h"
#include "platform/winfw/view_print.h"

WIN16_RESOURCE_SCRIPT(pagedesk);

namespace cover {

using namespace win16;

namespace {

// Ten characters are the switch sign and the nine letters, so "/Embedding" and "-EMBEDDING" both
// match. The cast to unsigned char is needed because tolower is undefined for negative values.
bool IsEmbeddingWord(const std::string& word) {
  if (word.size() != 10 || (word[0] != '/' && word[0] != '-')) return false;
  std::string rest = word.substr(1);
  for (char& c : rest) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return rest == "embedding";
}

constexpr UINT kMiddleButtonDown = 0x0207, kNonClientMiddleButtonDown = 0x00A7;

// Sets the key's unnamed default value; the size passed leaves out the terminating zero.
void SetKey(const std::string& key, const std::string& value) {
  RegSetValue(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, value.c_str(), static_cast<DWORD>(value.size()));
}

}  // namespace

BEGIN_MESSAGE_MAP(CEditorApp, winfw::CWinApp)
  ON_COMMAND(ids::ID_APP_ABOUT, OnAppAbout)
  ON_COMMAND(ids::ID_FILE_NEW, OnFileNew)
  ON_COMMAND(ids::ID_FILE_OPEN, OnFileOpen)
  ON_COMMAND(ids::ID_FILE_PRINT_SETUP, OnFilePrintSetup)
  ON_COMMAND(ids::ID_HELP, OnHelpIndex)
  ON_COMMAND(ids::ID_DEFAULT_HELP, OnHelpIndex)
  ON_COMMAND(ids::ID_CONTEXT_HELP, OnHelpIndex)
  ON_COMMAND(ids::ID_HELP_INDEX, OnHelpIndex)
  ON_COMMAND(ids::ID_HELP_USING, OnHelpIndex)
END_MESSAGE_MAP()

CEditorApp::CEditorApp(std::string command_line) : winfw::CWinApp("Velmira Cover Page Editor") {
  // The title (string 57344) captions the class library's message boxes;
  // the program's name makes its profile, PAGEDESK.INI.
  m_pszExeName = "PAGEDESK";
  // The class library takes the embedding word off the command line.
  std::istringstream words(command_line);
  std::string word;
  // The remaining words are joined again with single spaces, so "/Embedding MY PAGE.VCP" leaves
  // the one name "MY PAGE.VCP".
  while (words >> word) {
    if (IsEmbeddingWord(word)) {
      embedding_ = true;
      continue;
    }
    if (!command_line_.empty()) command_line_ += ' ';
    command_line_ += word;
  }
}

CEditorApp::~CEditorApp() { delete splash; }

// The module is registered on the first call; later calls return the same handle.
HINSTANCE EditorInstance() {
  static const HINSTANCE instance = RegisterModule("PAGEDESK", win16_resources_pagedesk);
  return instance;
}

std::string CoverPageDirectory() {
  char directory[260] = "";
  // When the entry is absent the default is empty, and the result is just "\Coverpgs".
  GetPrivateProfileString("Quenlor", "QuenlorDirectory", "", directory, sizeof directory, "KX2.INI");
  return std::string(directory) + "\\Coverpgs";
}

// Links the extension to the program id, and the program id and class id to each other. It runs on
// each start that gets its main window, the rasterise run included.
void RegisterShellFileTypes() {
  const std::string clsid = CLSID_CoverPage.ToString();
  SetKey(".vcp", "CoverPage");
  SetKey("CoverPage", "Velmira Cover Page Document");
  SetKey("CoverPage\\CLSID", clsid);
  SetKey("CoverPage\\shell\\open\\command", "PAGEDESK.EXE %1");
  SetKey("CLSID\\" + clsid, "Velmira Cover Page Document");
  SetKey("CLSID\\" + clsid + "\\LocalServer", "PAGEDESK.EXE");
  SetKey("CLSID\\" + clsid + "\\ProgID", "CoverPage");
}

void RegisterContainerType() {
  const std::string clsid = CLSID_CoverPage.ToString();
  SetKey("CLSID\\" + clsid + "\\DefaultIcon", "PAGEDESK.EXE,0");
  // OLE takes AuxUserType\2 as the short form of the type's name.
  SetKey("CLSID\\" + clsid + "\\AuxUserType\\2", "CoverPage");
}

// Returning 0 ends the program without a message loop, both when the main window fails and after a
// rasterise run.
winfw::BOOL CEditorApp::InitInstance() {
  // Objects are served by their own programs, one process per object.
  if (local_servers) {
    // The choice of object factory has to be made before a document is opened, as loading its
    // objects may need it.
    InstallLocalServers();
  } else {
    ole::SetObjectFactory(ole::StartLocalServer);
  }
  LoadStdProfileSettings();
  ctl3d_registered_ = Ctl3dRegister(m_hInstance) != 0;
  Ctl3dAutoSubclass(m_hInstance);

  auto* cover_pages = new winfw::CMultiDocTemplate(ids::IDR_COVERTYPE, RUNTIME_CLASS(CMainDoc),
                                                   RUNTIME_CLASS(CSplitFrame), RUNTIME_CLASS(CMainView));
  // Names the resources for the menus shown while an object is active in place.
  cover_pages->SetContainerInfo(ids::IDR_INPLACE);
  AddDocTemplate(cover_pages);

  auto* frame = new CMainFrame;
  if (!frame->LoadFrame(ids::IDR_MAINFRAME, winfw::WS_OVERLAPPEDWINDOW | winfw::FWS_ADDTOTITLE)) {
    delete frame;
    return 0;
  }
  // Set only once the window exists; the rasterise run, the splash box and ExitInstance rely on
  // it.
  m_pMainWnd = frame;
  DragAcceptFiles(frame->m_hWnd, 1);

  RegisterShellFileTypes();
  if (embedding_) {
    RunRasteriseMode();
    return 0;
  }

  RegisterContainerType();
  splash = new CSplashBox;
  if (splash->Create(m_pMainWnd)) {
    splash->ShowWindow(SW_SHOW);
    splash->UpdateWindow();
  } else {
    delete splash;
    // A splash box that could not be made leaves the pointer null, which later code takes as
    // already gone.
    splash = nullptr;
  }
  splash_start = GetTickCount();
  if (command_line_.empty()) {
    OnFileNew();
  } else {
    OpenDocumentFile(command_line_.c_str());
  }
  // The frame is shown after the document is opened, so it first appears with its page inside.
  frame->ShowWindow(m_nCmdShow);
  frame->UpdateWindow();
  if (winfw::CMDIChildWnd* child = frame->MDIGetActive()) child->MDIMaximize();
  // The splash box stays in front of the window it belongs to (the screen
  // raises the active window) until it goes.
  if (splash != nullptr) {
    SetActiveWindow(splash->m_hWnd);
    splash->UpdateWindow();
  }
  return 1;
}

int CEditorApp::ExitInstance() {
  // Goes first because DestroySplash hands activation back to the main window, which is destroyed
  // further down.
  DestroySplash();
  // What this editor put on the clipboard stays there after it has gone.
  winfw::COleDataSource::FlushClipboard();
  // A start that failed (the rasterise run ends this way) leaves the main
  // window made; it goes with its object.
  if (m_pMainWnd != nullptr && m_pMainWnd->m_hWnd != 0) m_pMainWnd->DestroyWindow();
  if (ctl3d_registered_) Ctl3dUnregister(m_hInstance);
  ctl3d_registered_ = false;
  ole::SetObjectFactory(nullptr);
  return winfw::CWinApp::ExitInstance();
}

// Repeated calls do nothing once the pointer is null. The main window is activated only if
// visible, but repainted at once where the box covered it.
void CEditorApp::DestroySplash() {
  if (splash == nullptr) return;
  splash->DestroyWindow();
  delete splash;
  splash = nullptr;
  if (m_pMainWnd != nullptr && m_pMainWnd->m_hWnd != 0) {
    if (IsWindowVisible(m_pMainWnd->m_hWnd)) SetActiveWindow(m_pMainWnd->m_hWnd);
    m_pMainWnd->Invalidate();
    m_pMainWnd->UpdateWindow();
  }
}

winfw::BOOL CEditorApp::OnIdle(long count) {
  const winfw::BOOL more = winfw::CWinApp::OnIdle(count);
  if (splash == nullptr) return more;
  // Unsigned subtraction stays right when the tick count wraps: a start of 0xFFFFFF00 and a
  // present count of 0x100 give 512 milliseconds.
  const DWORD shown = GetTickCount() - splash_start;
  if (shown > kSplashMilliseconds) {
    DestroySplash();
    return more;
  }
  // Come back when the time is up: a timer wakes the message loop then, so
  // that waiting for it takes no processor time.
  splash->SetTimer(1, static_cast<UINT>(kSplashMilliseconds - shown + 1));
  return more;
}

winfw::BOOL CEditorApp::PreTranslateMessage(MSG* msg) {
  // The result of the base class is returned unchanged, so the key or click that removes the
  // splash box still does its usual work.
  const winfw::BOOL used = winfw::CWinApp::PreTranslateMessage(msg);
  if (splash != nullptr) {
    switch (msg->message) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case kMiddleButtonDown:
      case WM_NCLBUTTONDOWN:
      case WM_NCRBUTTONDOWN:
      case kNonClientMiddleButtonDown:
        DestroySplash();
        break;
      default:
        break;
    }
  }
  return used;
}

void CEditorApp::OnFileOpen() {
  const std::string directory = CoverPageDirectory();
  CPreviewOpenDlg dialog("vcp", "*.vcp", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "*.vcp|*.vcp||", m_pMainWnd);
  // The dialog keeps a pointer into this string, so the string has to live until DoModal returns.
  dialog.m_ofn.lpstrInitialDir = directory.c_str();
  if (dialog.DoModal() == IDOK) OpenDocumentFile(dialog.GetPathName());
}

void CEditorApp::OnAppAbout() {
  CAboutBox about(m_pMainWnd);
  about.DoModal();
  // Repaints the area the box covered without waiting for the message loop.
  if (m_pMainWnd != nullptr) m_pMainWnd->UpdateWindow();
}

// The five help commands in the message map end here and open the same index.
void CEditorApp::OnHelpIndex() { WinHelp(m_pMainWnd != nullptr ? m_pMainWnd->m_hWnd : 0, "kxii.hlp", HELP_INDEX, 0); }

}  // namespace cover
