// The editor's File Open dialog: the standard controls of the program's
// template 1536, a "&Preview" check box and, while it is checked, the
// thumbnail of the cover page selected in the file list stretched over the
// preview area.
#pragma once

#include "platform/winfw/file_dialog.h"

namespace cover {

class CPreviewOpenDlg : public winfw::CFileDialog {
 public:
  // An open dialog on the program's template; `preview` starts off.
  CPreviewOpenDlg(const char* default_ext, const char* file_name, win16::DWORD flags, const char* filter,
                  winfw::CWnd* parent);

  bool preview = false;

 protected:
  void OnLBSelChangedNotify(winfw::UINT list, winfw::UINT item, winfw::UINT code) override;

 private:
  void OnPreview() { preview = !preview; }

  DECLARE_MESSAGE_MAP()
};

// The text boxes of the editor: its title string as the caption, an
// exclamation mark and OK.
void EditorMessageBox(winfw::HWND owner, const char* text);

}  // namespace cover
