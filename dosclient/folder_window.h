// The window of one folder of the fax cabinet: its filed faxes, with view,
// resend, print, delete and the transfer of an entry into another folder.
#pragma once

#include <string>
#include <string_view>

#include "dosclient/notify_views.h"
#include "platform/tui/dialogs.h"

namespace dosclient {

enum : uint16_t {
  cmFaxView = 1030, cmFaxDelete = 1031, cmFaxPrint = 1032, cmFaxResend = 1051, cmFaxEnter = 1078,
  cmFaxTransfer = 1091, cmTransferCopy = 1093, cmTransferMove = 1094,
};

class TFolderDialog : public tui::TDialog {
 public:
  TFolderDialog(std::string_view title, std::string_view folder_id);
  ~TFolderDialog() override;
  void HandleEvent(tui::TEvent& event) override;
  // The list's range and rows after a change of the entries.
  void Show();

  TNotifyList1078* list = nullptr;
  tui::TStringCollection* entries = nullptr;
  std::string folder_id;
  // Below the list: the focused fax's result in words when it failed.
  tui::TStaticText* result_line = nullptr;

 private:
  void ShowResult();
  // The index of the entry focused in this window's list; -1 for an empty
  // list.
  int ChosenIndex();
  std::string DocumentOf(int index) const;
  void DeleteEntry();
  void TransferDialog();
  void Transfer(bool move);
};

// Opens the window of the folder of a plain folder line (name at 1-32, id
// at 40-47), runs it modally and disposes of it.
void OpenFolderWindow(std::string_view line);

}  // namespace dosclient
