// The cover page editor's application: OLE and the object servers, the
// cover page template and the main frame, then either the rasterise run
// for the Windows client ("/Embedding" or "-Embedding": no window shown)
// or the interactive editor with its splash box.
#pragma once

#include <string>

#include "coverpages/editor/splash_box.h"
#include "platform/winfw/winfw.h"

namespace cover {

inline const char* const kEditorTemplate =
    "Velmira Cover Page Editor\nCoverPage\nCoverPage\nCover Page Files (*.vcp)\n.vcp\nCoverPage\nVelmira Cover Page Document";

// How long the splash box stays up while nothing happens, in milliseconds.
constexpr win16::DWORD kSplashMilliseconds = 2500;

class CEditorApp : public winfw::CWinApp {
 public:
  explicit CEditorApp(std::string command_line);
  ~CEditorApp() override;
  // Starts OLE (objects served by their programs), the profile settings and
  // the three-dimensional controls, the cover page template and the main
  // frame; registers the shell file type and the class. With the embedding
  // word: the rasterise run, then false so that the program ends. Else the
  // splash box, File New or the document the command line names, and the
  // main window shown with its document window maximised.
  winfw::BOOL InitInstance() override;
  int ExitInstance() override;
  // The splash box goes once it has been up 2500 ms; until then a timer
  // brings the idle time back when the 2500 ms are over.
  winfw::BOOL OnIdle(long count) override;
  // A key or mouse button pressed anywhere takes the splash box away.
  winfw::BOOL PreTranslateMessage(win16::MSG* msg) override;

  // File Open with the preview dialog, in the client's cover page folder.
  void OnFileOpen();
  void OnAppAbout();
  // Every help command: the index of the help file.
  void OnHelpIndex();

  // The command line with the embedding word removed.
  const std::string& command_line() const { return command_line_; }
  bool embedding() const { return embedding_; }

  // Objects served inside this process instead of by their programs (for
  // tools and tests that run the editor without the object servers).
  bool local_servers = false;

  CSplashBox* splash = nullptr;
  win16::DWORD splash_start = 0;  // GetTickCount when the splash box was shown

 private:
  void DestroySplash();

  std::string command_line_;
  bool embedding_ = false;
  bool ctl3d_registered_ = false;

  DECLARE_MESSAGE_MAP()
};

// The editor's module with its resources (menus, dialogs, strings, the
// tool bar's bitmap, the icon), registered the first time it is asked for.
win16::HINSTANCE EditorInstance();

// The folder File Open starts in: the client's QuenlorDirectory (section
// "Quenlor" of KX2.INI, empty when missing) followed by "\Coverpgs".
std::string CoverPageDirectory();

// Registers ".vcp" as a cover page the editor opens ("PAGEDESK.EXE %1")
// and the class CLSID_CoverPage with its program id.
void RegisterShellFileTypes();
// Registers the cover page class as a container's document type: its
// icon and short name.
void RegisterContainerType();

}  // namespace cover
