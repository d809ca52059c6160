#include "dosclient/groups_window.h"

#include <vector>

#include "dosclient/address_book.h"
#include "dosclient/address_groups.h"
#include "dosclient/client_state.h"
#include "dosclient/listing_print.h"

namespace dosclient {

using tui::TRect;

namespace {

enum : uint16_t {
  cmGroupCreate = 1074, cmGroupDelete = 1075, cmGroupSave = 1076, cmGroupPrint = 1077, cmGroupEdit = 1078,
  cmAddressEnter = 1079, cmMemberEnter = 1080,
};

std::string Cut(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  return std::string(text);
}

void Box(std::string_view text) { tui::MessageBox(text, tui::mfWarning | tui::mfOKButton); }

bool Confirmed(std::string_view text) {
  return tui::MessageBox(text, tui::mfConfirmation | tui::mfOKButton | tui::mfCancelButton) == tui::cmOK;
}

// The member file of the group line (stamp at 40-47); empty when not found.
std::string MemberFileOf(const std::string& group_line) {
  return FindGroupFile(Client().root, StampOfLine(group_line, 40));
}

}  // namespace

TGroupsDialog::TGroupsDialog()
    : TDialog(TRect(1, 5, 77, 22), Client().address_book == "Phone.dat" ? "Public Groups" : "Private Groups") {
  auto* groups_bar = new tui::TScrollBar(TRect(10, 2, 11, 11));
  Insert(groups_bar);
  groups_list = new TNotifyList1078(TRect(2, 2, 10, 11), groups_bar);
  Insert(groups_list);
  Insert(new tui::TLabel(TRect(2, 1, 10, 2), "~G~roups", groups_list));
  auto* address_bar = new tui::TScrollBar(TRect(41, 2, 42, 11));
  Insert(address_bar);
  address_list = new TNotifyList1079(TRect(12, 2, 41, 11), address_bar);
  Insert(address_list);
  Insert(new tui::TLabel(TRect(12, 1, 30, 2), "Add~r~ess book", address_list));
  auto* members_bar = new tui::TScrollBar(TRect(73, 2, 74, 11));
  Insert(members_bar);
  members_list = new TNotifyList1080(TRect(43, 2, 73, 11), members_bar);
  Insert(members_list);
  Insert(new tui::TLabel(TRect(43, 1, 60, 2), "Group ~m~embers", members_list));
  name = new TNotifyLine1074(TRect(15, 12, 47, 13), 32);
  Insert(name);
  Insert(new tui::TLabel(TRect(2, 12, 15, 13), "Group ~n~ame", name));
  Insert(new tui::TButton(TRect(2, 14, 11, 16), "~C~reate", cmGroupCreate, tui::bfDefault));
  Insert(new tui::TButton(TRect(13, 14, 23, 16), "~E~dit", cmGroupEdit, tui::bfNormal));
  Insert(new tui::TButton(TRect(25, 14, 35, 16), "~D~elete", cmGroupDelete, tui::bfNormal));
  Insert(new tui::TButton(TRect(37, 14, 47, 16), "~P~rint", cmGroupPrint, tui::bfNormal));
  Insert(new tui::TButton(TRect(49, 14, 59, 16), "~S~ave", cmGroupSave, tui::bfNormal));
  Insert(new tui::TButton(TRect(61, 14, 71, 16), "Cance~l~", tui::cmCancel, tui::bfNormal));
  groups = new tui::TStringCollection(100, 20);
  addresses = new tui::TStringCollection(150, 20);
  members = new tui::TStringCollection(100, 20);
  ListGroups(Client().root, Client().current_user.user_number, !PublicBook(), *groups);
  groups_list->NewList(groups);
  address_list->NewList(addresses);
  members_list->NewList(members);
  groups_list->Select();
}

TGroupsDialog::~TGroupsDialog() {
  groups_list->NewList(nullptr);
  address_list->NewList(nullptr);
  members_list->NewList(nullptr);
  delete groups;
  delete addresses;
  delete members;
}

bool TGroupsDialog::PublicBook() const { return Client().address_book == "Phone.dat"; }

int TGroupsDialog::ChosenGroup() { return OwnFocusedItem(*groups_list, groups->Count()); }

void TGroupsDialog::Redraw() {
  groups_list->SetRange(groups->Count());
  address_list->SetRange(addresses->Count());
  members_list->SetRange(members->Count());
  groups_list->DrawView();
  address_list->DrawView();
  members_list->DrawView();
}

void TGroupsDialog::FillAddresses() {
  auto* fresh = new tui::TStringCollection(150, 20);
  ListAddresses(Client().root, Client().address_book, *fresh);
  address_list->NewList(fresh);
  delete addresses;
  addresses = fresh;
}

void TGroupsDialog::ReplaceMembers(tui::TStringCollection* fresh) {
  members_list->NewList(fresh);
  delete members;
  members = fresh;
}

void TGroupsDialog::CreateGroup() {
  std::string text = name->data;
  if (Cut(text).empty()) {
    Box("Please enter a name for the group");
    return;
  }
  if (!InsertGroup(Client().root, Client().current_user.user_number, text, !PublicBook())) return;
  FillAddresses();
  ReplaceMembers(new tui::TStringCollection(100, 20));
  groups->InsertText(text);
  loaded_group_ = text;
  int index = 0;
  groups->Search(&text, index);
  Redraw();
  groups_list->FocusItem(index);
  groups_list->DrawView();
}

void TGroupsDialog::EditGroup() {
  const int group = ChosenGroup();
  if (group < 0) return;
  const std::string line = groups->Text(group);
  loaded_group_ = line;
  name->SetText(Cut(line.substr(0, 32)));
  name->DrawView();
  FillAddresses();
  auto* fresh = new tui::TStringCollection(100, 20);
  const std::string file = MemberFileOf(line);
  if (!file.empty()) ListGroupMembers(Client().root, file, *fresh);
  ReplaceMembers(fresh);
  Redraw();
}

void TGroupsDialog::AddMember() {
  const int item = OwnFocusedItem(*address_list, addresses->Count());
  if (item < 0) return;
  // The sorted collection keeps an equal line once.
  members->InsertText(addresses->Text(item));
  Redraw();
}

void TGroupsDialog::RemoveMember() {
  const int item = OwnFocusedItem(*members_list, members->Count());
  if (item < 0) return;
  // The box names the member it removes.
  if (!Confirmed("Delete this member ?\n" + Cut(members->Text(item).substr(0, 32)))) return;
  members->AtFree(item);
  Redraw();
}

void TGroupsDialog::SaveGroup() {
  const int group = ChosenGroup();
  if (group < 0) return;
  const std::string line = groups->Text(group);
  // The members list belongs to the group Edit loaded: saved into another
  // group under the bar it would replace that group's members.
  if (line != loaded_group_) {
    Box(loaded_group_.empty() ? "Please edit a group before saving it"
                              : "\x03The bar is not on the group " + Cut(loaded_group_.substr(0, 32)) +
                                    "\n\x03Move it back to save that group");
    return;
  }
  const std::string& root = Client().root;
  // The members go into a new file that replaces the group's at once when
  // it is whole: a save cut short keeps the old members.
  const std::string file = MemberFileOf(line);
  records::PositionBlock block{};
  if (file.empty() || !OpenNewGroupMembers(block, root, file)) return;
  // A member refused (the same name and company twice) has been shown;
  // the others are stored all the same.
  int saved = 0;
  for (int i = 0; i < members->Count(); ++i) {
    std::vector<uint8_t> member = MemberFromLine(members->Text(i));
    if (InsertGroupMember(block, Client().current_user.user_number, member)) ++saved;
  }
  // Said to be saved only when every member went in.
  const bool closed = CloseGroupMembers(block) && PutNewGroupMembers(root, file);
  if (closed && saved == members->Count()) {
    Box("The group is now saved");
  } else {
    Box("\x03The group is not saved whole:\n\x03" + std::to_string(saved) + " of " +
        std::to_string(members->Count()) + " members stored");
  }
}

void TGroupsDialog::DeleteGroupOfList() {
  const int group = ChosenGroup();
  if (group < 0) return;
  const std::string line = groups->Text(group);
  if (!Confirmed("Delete group " + Cut(line.substr(0, 32)) + " ?")) return;
  ReplaceMembers(new tui::TStringCollection(100, 20));
  address_list->NewList(nullptr);
  delete addresses;
  addresses = new tui::TStringCollection(150, 20);
  address_list->NewList(addresses);
  name->SetText("");
  name->DrawView();
  if (loaded_group_ == line) loaded_group_.clear();
  groups->AtFree(group);
  Redraw();
  if (DeleteGroup(Client().root, StampOfLine(line, 40))) Box("The Group was deleted");
}

void TGroupsDialog::PrintGroup() {
  if (members->Count() == 0 || Cut(name->data).empty()) {
    Box("Please select a group for printing");
    return;
  }
  switch (PrintListing(*members)) {
    case ListingResult::kPrinted:
      Box("The group file is now queued for printing ");
      break;
    case ListingResult::kFailed:
      Box("The group file could not be printed ");
      break;
    case ListingResult::kNotPcl:
      break;
  }
}

void TGroupsDialog::HandleEvent(tui::TEvent& event) {
  // Commands and the lists' and the name line's notes only: a key whose
  // code equals a command's number does nothing here.
  const bool command = event.what == tui::evCommand;
  const bool broadcast = event.what == tui::evBroadcast;
  if (command || broadcast) {
    const uint16_t what = event.message.command;
    bool handled = true;
    switch (what) {
      case cmGroupCreate:
        CreateGroup();
        break;
      case cmGroupEdit:
        EditGroup();
        break;
      case cmAddressEnter:
        if (broadcast) AddMember();
        else handled = false;
        break;
      case cmMemberEnter:
        if (broadcast) RemoveMember();
        else handled = false;
        break;
      case cmGroupSave:
        if (command) SaveGroup();
        else handled = false;
        break;
      case cmGroupDelete:
        if (command) DeleteGroupOfList();
        else handled = false;
        break;
      case cmGroupPrint:
        if (command) PrintGroup();
        else handled = false;
        break;
      default:
        handled = false;
        break;
    }
    if (handled) ClearEvent(event);
  }
  TDialog::HandleEvent(event);
}

void EditGroups() {
  auto* dialog = new TGroupsDialog();
  tui::TProgram::deskTop->ExecView(dialog);
  delete dialog;
}

}  // namespace dosclient
