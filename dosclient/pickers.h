// The generic picker dialog and the cover page picker.
#pragma once

#include <string_view>

#include "platform/tui/views.h"

namespace dosclient {

// A dialog that ends with OK when its pick list broadcasts 11.
class TPickDialog : public tui::TDialog {
 public:
  using TDialog::TDialog;
  void HandleEvent(tui::TEvent& event) override;
};

// "Cover Pages" (20, 10, 36, 20) with the names ListCoverPages gives; when
// it ends with anything but Cancel, 1073 is broadcast to the desktop (the
// focus state holds the chosen name).
void PickCoverPage(std::string_view root);

}  // namespace dosclient
