// The "Fax Event Queue" window: the whole shared queue as text rows, and
// the signed-in user's hold, priority, restart and delete on his own
// events, each carried out on the stored event and then patched into the
// list without rereading the file.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "dosclient/notify_views.h"
#include "platform/tui/dialogs.h"

namespace dosclient {

// The columns of a queue row the window tests (1-based, as QueueRow puts
// them): the owner is the whole field 22-31 without its trailing blanks, the
// status the field 32-41.
std::string RowOwner(std::string_view row);
std::string RowStatus(std::string_view row);
bool RowIsMine(std::string_view row, std::string_view user_id);
bool RowIsSending(std::string_view row);
bool RowIsHeld(std::string_view row);
bool RowIsPrioritised(std::string_view row);
// The row with columns 1-2 set to order (two digits) and 32-41 to word.
std::string RowWith(std::string_view row, int order, std::string_view word);
int RowOrder(std::string_view row);

class TEventQueueDialog : public tui::TDialog {
 public:
  TEventQueueDialog();
  ~TEventQueueDialog() override;
  void HandleEvent(tui::TEvent& event) override;

  // The rows as listed now.
  const tui::TStringCollection& Rows() const { return *rows_; }

 private:
  std::string FocusedRow();
  void ReplaceRow(const std::string& old_row, const std::string& new_row);
  void DeleteRow();
  void HoldRow();
  void PriorityRow();
  void RestartRow();
  void HoldAll();
  void Refresh();

  std::unique_ptr<tui::TStringCollection> rows_;
  TNotifyList1078* list_ = nullptr;
};

// Makes the window for OpenWindowByNumber ("FaxOut").
void RegisterQueueWindow();

}  // namespace dosclient
