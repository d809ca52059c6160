// The groups window of the current address book: create, edit, save,
// print and delete the groups made from the book's entries (public groups
// for the public book, the user's private ones for the private book).
#pragma once

#include <string>

#include "dosclient/notify_views.h"
#include "platform/tui/dialogs.h"

namespace dosclient {

class TGroupsDialog : public tui::TDialog {
 public:
  TGroupsDialog();
  ~TGroupsDialog() override;
  void HandleEvent(tui::TEvent& event) override;

  TNotifyLine1074* name = nullptr;
  tui::TStringCollection* groups = nullptr;
  tui::TStringCollection* members = nullptr;
  tui::TStringCollection* addresses = nullptr;
  TNotifyList1078* groups_list = nullptr;
  TNotifyList1079* address_list = nullptr;
  TNotifyList1080* members_list = nullptr;

 private:
  bool PublicBook() const;
  // The group focused in the groups list; -1 for an empty list.
  int ChosenGroup();
  void FillAddresses();
  void ReplaceMembers(tui::TStringCollection* fresh);
  void Redraw();
  void CreateGroup();
  void EditGroup();
  void AddMember();
  void RemoveMember();
  void SaveGroup();
  void DeleteGroupOfList();
  void PrintGroup();

  // The line of the group whose members the members list holds (made by
  // Create or loaded by Edit); empty when none is.
  std::string loaded_group_;
};

// Runs the groups window modally.
void EditGroups();

}  // namespace dosclient
