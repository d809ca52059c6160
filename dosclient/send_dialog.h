// The "Send a fax" dialog and TransmitFax: the user fills in the fax (a
// number typed or picked from the address book, or a group; the document,
// the folder for the result, date and time, options and attachments), and
// "Send" checks it and puts it into the queue.
#pragma once

#include <memory>
#include <string_view>

#include "dosclient/notify_views.h"
#include "dosclient/send_fax.h"
#include "platform/tui/dialogs.h"

namespace dosclient {

class TSendDialog : public tui::TDialog {
 public:
  TSendDialog();
  ~TSendDialog() override;
  void HandleEvent(tui::TEvent& event) override;
  SendFields Fields() const;
  // The attachment candidates of root + "Attach\" into the file list.
  void ListFiles(std::string_view root);

  tui::TInputLine *fax_number = nullptr, *file = nullptr, *subject = nullptr, *name = nullptr, *company = nullptr,
                  *folder = nullptr, *day = nullptr, *month = nullptr, *year = nullptr, *hour = nullptr,
                  *minute = nullptr, *group = nullptr;
  tui::TCheckBoxes* options = nullptr;
  TNotifyList1048* file_list = nullptr;
  TNotifyList1045* attachment_list = nullptr;
  // The fax type of the signed-in user, for the file picker's wildcard.
  int fax_type = 0;
  // The filed document a resend sends as it is; the File line must name it.
  std::string resend_document;

 private:
  void Step(tui::TInputLine* line, int delta, int low, int high);
  void SetLine(tui::TInputLine* line, const std::string& text);
  void AddAttachment();
  void RemoveAttachment();

  std::unique_ptr<tui::TStringCollection> files_;
  std::unique_ptr<tui::TStringCollection> attachments_;
};

// Runs the dialog and sends; document names a stored document to send
// again (empty from the menu).
void TransmitFax(std::string_view document);

}  // namespace dosclient
