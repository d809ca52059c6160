#include "dosclient/members_dialog.h"

#include <vector>

#include "dosclient/client_state.h"
#include "dosclient/folders.h"
#include "dosclient/user_record.h"

namespace dosclient {

using tui::TRect;

namespace {

enum : uint16_t { cmUserEnter = 1048, cmMemberEnter = 1080 };

std::string Cut(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  return std::string(text);
}

std::string Columns(const std::string& line, size_t column, size_t width) {
  return column - 1 < line.size() ? line.substr(column - 1, width) : std::string();
}

}  // namespace

TMembersDialog::TMembersDialog() : TDialog(TRect(10, 1, 62, 21), "Shared folder") {
  password = new tui::TInputLine(TRect(20, 4, 30, 5), 6);
  password->maskChar = '*';
  Insert(password);
  Insert(new tui::TLabel(TRect(2, 4, 17, 5), "~P~assword", password));
  auto* users_bar = new tui::TScrollBar(TRect(20, 7, 21, 15));
  Insert(users_bar);
  users_list = new TNotifyList1048(TRect(4, 7, 20, 15), users_bar);
  Insert(users_list);
  Insert(new tui::TLabel(TRect(3, 6, 15, 7), "~U~sers", users_list));
  auto* members_bar = new tui::TScrollBar(TRect(46, 7, 47, 15));
  Insert(members_bar);
  members_list = new TNotifyList1080(TRect(30, 7, 46, 15), members_bar);
  Insert(members_list);
  Insert(new tui::TLabel(TRect(30, 6, 46, 7), "~M~embers", members_list));
  Insert(new tui::TButton(TRect(5, 17, 15, 19), "~O~k", tui::cmOK, tui::bfDefault));
  Insert(new tui::TButton(TRect(35, 17, 45, 19), "~C~ancel", tui::cmCancel, tui::bfNormal));
  name = new tui::TInputLine(TRect(20, 2, 43, 3), 32);
  Insert(name);
  Insert(new tui::TLabel(TRect(2, 2, 17, 3), "C~h~ange Folders Name", name));
  users = new tui::TStringCollection(100, 20);
  members = new tui::TStringCollection(100, 20);
  std::vector<std::string> ids;
  ListUsers(Client().root, ids);
  for (const std::string& id : ids) users->InsertText(id);
  users_list->NewList(users);
  members_list->NewList(members);
}

TMembersDialog::~TMembersDialog() {
  users_list->NewList(nullptr);
  members_list->NewList(nullptr);
  delete users;
  delete members;
}

void TMembersDialog::AddFocusedUser() {
  const int item = OwnFocusedItem(*users_list, users->Count());
  if (item < 0) return;
  const std::string user = Cut(users->Text(item));
  if (user.empty() || members->Count() >= kMaxFolderMembers) {
    tui::MessageBox("Members can be max 20", tui::mfWarning | tui::mfOKButton);
    return;
  }
  // The sorted collection keeps each id once; the list shows what it holds.
  members->InsertText(user);
  members_list->SetRange(members->Count());
  members_list->DrawView();
}

void TMembersDialog::RemoveFocusedMember() {
  if (members->Count() == 0) return;
  members->AtFree(OwnFocusedItem(*members_list, members->Count()));
  members_list->SetRange(members->Count());
  members_list->DrawView();
}

void TMembersDialog::HandleEvent(tui::TEvent& event) {
  if (event.what == tui::evBroadcast && event.message.command == cmUserEnter) {
    ClearEvent(event);
    AddFocusedUser();
  } else if (event.what == tui::evBroadcast && event.message.command == cmMemberEnter) {
    ClearEvent(event);
    RemoveFocusedMember();
  }
  TDialog::HandleEvent(event);
}

bool EditMembers(std::string& line) {
  const std::string id = Cut(Columns(line, 40, 8));
  std::optional<SharedFolder> folder = FindSharedFolder(Client().root, id);
  if (!folder) return false;
  auto* dialog = new TMembersDialog();
  if (!folder->owner.empty()) dialog->members->InsertText(folder->owner);
  for (const std::string& member : folder->members)
    if (!member.empty()) dialog->members->InsertText(member);
  dialog->members_list->SetRange(dialog->members->Count());
  dialog->name->SetText(Cut(Columns(line, 1, 32)));
  dialog->password->SetText(Cut(Columns(line, 55, 6)));
  dialog->name->Select();
  const uint16_t result = tui::TProgram::deskTop->ExecView(dialog);
  if (result == tui::cmCancel) {
    delete dialog;
    return false;
  }
  folder->members.fill(std::string());
  for (int i = 0; i < dialog->members->Count() && i < kSharedMembers; ++i)
    folder->members[static_cast<size_t>(i)] = dialog->members->Text(i);
  folder->name = Cut(dialog->name->data).substr(0, 25);
  folder->password = Cut(dialog->password->data).substr(0, 6);
  delete dialog;
  std::string rebuilt(55 + folder->password.size(), ' ');
  rebuilt.replace(0, folder->name.size(), folder->name);
  rebuilt.replace(39, std::min<size_t>(id.size(), 15), id.substr(0, 15));
  rebuilt.replace(54, folder->password.size(), folder->password);
  line = rebuilt;
  return ChangeSharedFolder(Client().root, *folder);
}

}  // namespace dosclient
