// The cover page editor's application: its start-up as far as the rasterise
// run needs it, and its end.
#pragma once

#include <string>

#include "platform/winfw/winfw.h"

namespace cover {

inline const char* const kEditorTemplate =
    "Velmira Cover Page Editor\nCoverPage\nCoverPage\nCover Page Files (*.vcp)\n.vcp\nCoverPage\nVelmira Cover Page Document";

class CEditorApp : public winfw::CWinApp {
 public:
  explicit CEditorApp(std::string command_line);
  // Starts OLE (objects served by their programs), registers the shell file type and
  // the class, and with "/Embedding" or "-Embedding" on the command line
  // runs the rasterise run and fails, so the program ends.
  winfw::BOOL InitInstance() override;
  int ExitInstance() override;

  // The command line with the embedding word removed.
  const std::string& command_line() const { return command_line_; }
  bool embedding() const { return embedding_; }

 private:
  std::string command_line_;
  bool embedding_ = false;
};

// The editor's module with its resources (menus, dialogs, strings, the
// tool bar's bitmap, the icon), registered the first time it is asked for.
win16::HINSTANCE EditorInstance();

// Registers ".vcp" as a cover page the editor opens ("PAGEDESK.EXE %1")
// and the class CLSID_CoverPage with its program id.
void RegisterShellFileTypes();

}  // namespace cover
