// The splash box shown while the editor starts: the big icon, the version,
// the maker's notice and the legal warning, modeless and without a caption.
#pragma once

#include "coverpages/editor/icon_button.h"
#include "platform/winfw/winfw.h"

namespace cover {

class CSplashBox : public winfw::CDialog {
 public:
  CSplashBox();
  // Makes the box with the parent; true when its window exists.
  bool Create(winfw::CWnd* parent);
  winfw::BOOL OnInitDialog() override;

 private:
  CIconButton icon_;
};

}  // namespace cover
