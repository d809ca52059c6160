// The members dialog of a shared folder: its name, password and up to 20
// member ids, picked from the user file's list of users.
#pragma once

#include <string>

#include "dosclient/notify_views.h"
#include "platform/tui/dialogs.h"

namespace dosclient {

inline constexpr int kMaxFolderMembers = 20;

class TMembersDialog : public tui::TDialog {
 public:
  TMembersDialog();
  ~TMembersDialog() override;
  void HandleEvent(tui::TEvent& event) override;

  tui::TInputLine* name = nullptr;
  tui::TInputLine* password = nullptr;  // masked
  TNotifyList1048* users_list = nullptr;
  TNotifyList1080* members_list = nullptr;
  tui::TStringCollection* users = nullptr;
  tui::TStringCollection* members = nullptr;

 private:
  void AddFocusedUser();
  void RemoveFocusedMember();
};

// Runs the members dialog over the plain line of a shared folder (name at
// 1, id at 40, password at 55). Unless it ends with Cancel, the members (in
// their sorted order), the name (at most 25) and the password are stored in
// the shared record and the line is rebuilt from them. True when the record
// was stored.
bool EditMembers(std::string& line);

}  // namespace dosclient
