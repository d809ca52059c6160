// The "Send a fax" dialog and TransmitFax: the user fills in the fax,
// "Send" checks it and the fax to a typed number goes into the queue.
#pragma once

#include <string_view>

#include "dosclient/notify_views.h"
#include "dosclient/send_fax.h"
#include "platform/tui/dialogs.h"

namespace dosclient {

class TSendDialog : public tui::TDialog {
 public:
  TSendDialog();
  void HandleEvent(tui::TEvent& event) override;
  SendFields Fields() const;

  tui::TInputLine *fax_number = nullptr, *file = nullptr, *subject = nullptr, *name = nullptr, *company = nullptr,
                  *folder = nullptr, *day = nullptr, *month = nullptr, *year = nullptr, *hour = nullptr,
                  *minute = nullptr, *group = nullptr;
  tui::TCheckBoxes* options = nullptr;

 private:
  void Step(tui::TInputLine* line, int delta, int low, int high);
};

// Runs the dialog and sends; document names a stored document to send
// again (empty from the menu).
void TransmitFax(std::string_view document);

}  // namespace dosclient
