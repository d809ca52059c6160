// The "Fax Cabinet" window: the user's folders, with add, change, share,
// delete, the members of shared folders, the moves and copies of a whole
// folder and the password check of protected folders.
#pragma once

#include <string>

#include "dosclient/notify_views.h"
#include "platform/tui/dialogs.h"

namespace dosclient {

// The password dialog: true when OK was chosen with exactly password typed;
// a wrong one is told "Please enter right password".
bool ConfirmRights(const std::string& password);

class TCabinetDialog : public tui::TDialog {
 public:
  TCabinetDialog();
  ~TCabinetDialog() override;
  void HandleEvent(tui::TEvent& event) override;

  tui::TStringCollection* folders = nullptr;
  TNotifyList1048* list = nullptr;
  TNotifyLine1069* from_field = nullptr;  // filled by From only
  TNotifyLine1069* to_field = nullptr;

 private:
  // The focused folder's plain line (false when the list is empty or the
  // password was not given); shared tells whether it is a shared folder.
  bool GetSelectedFolder(std::string& line, bool& shared);
  void AddNewFolder();
  void DeleteFolder();
  void ChangeFolder();
  void ClearFields();
  void PutIntoField(TNotifyLine1069* field);
  void MoveOrCopy(bool move);
  void Show();
};

// Registers the maker of the window kind "Cabinet".
void RegisterCabinetWindow();

}  // namespace dosclient
