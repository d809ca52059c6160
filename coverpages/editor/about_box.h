// The about box: the big icon, the version and maker's notice, and the
// machine's free memory, math co-processor and free disk space of the
// current drive.
#pragma once

#include "coverpages/editor/icon_button.h"
#include "platform/winfw/winfw.h"

namespace cover {

class CAboutBox : public winfw::CDialog {
 public:
  explicit CAboutBox(winfw::CWnd* parent = nullptr);
  winfw::BOOL OnInitDialog() override;

 private:
  CIconButton icon_;
};

}  // namespace cover
