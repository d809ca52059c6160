#include "dosclient/cabinet_window.h"

#include "dosclient/cabinet_moves.h"
#include "dosclient/client_state.h"
#include "dosclient/fax_app.h"
#include "dosclient/folder_files.h"
#include "dosclient/folder_window.h"
#include "dosclient/folders.h"
#include "dosclient/members_dialog.h"
#include "dosclient/small_views.h"

namespace dosclient {

using tui::TRect;

namespace {

enum : uint16_t {
  cmFolderEnter = 1048, cmCabinetAnswer = 1083, cmFolderDelete = 1084, cmFolderView = 1085, cmFolderAdd = 1086,
  cmFolderChange = 1087, cmFrom = 1089, cmTo = 1090, cmMoveAll = 1091, cmCopyAll = 1092,
};

std::string Cut(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  return std::string(text);
}

std::string Columns(const std::string& line, size_t column, size_t width) {
  return column - 1 < line.size() ? line.substr(column - 1, width) : std::string();
}

std::string WithoutMark(std::string line) {
  if (line.starts_with("-<s>-") || line.starts_with("-<R>-")) line.erase(0, 5);
  return line;
}

void Warn(std::string_view text) { tui::MessageBox(text, tui::mfWarning | tui::mfOKButton); }

// The folder name dialog; false on Cancel.
bool EnterFolderName(std::string& name) {
  auto* dialog = new tui::TDialog(TRect(20, 5, 67, 12), "Velmira");
  auto* input = new tui::TInputLine(TRect(22, 2, 43, 3), 32);
  dialog->Insert(input);
  dialog->Insert(new tui::TLabel(TRect(2, 2, 21, 3), "~E~nter Folder Name", input));
  dialog->Insert(new tui::TButton(TRect(5, 4, 15, 6), "~O~k", tui::cmOK, tui::bfDefault));
  dialog->Insert(new tui::TButton(TRect(30, 4, 43, 6), "~C~ancel", tui::cmCancel, tui::bfNormal));
  input->Select();
  const bool ok = tui::TProgram::deskTop->ExecView(dialog) != tui::cmCancel;
  name = Cut(input->data);
  delete dialog;
  return ok;
}

// The change dialog of a private or standard folder over a plain line:
// false on Cancel; else the line is rebuilt (name at 1, the old id at 40,
// the new password at 55) and shared tells whether "Shared" was chosen and
// allowed ("Error" and "Default" can not be shared).
bool EditFolder(std::string& line, bool& shared) {
  auto* dialog = new tui::TDialog(TRect(20, 5, 67, 18), "Velmira");
  auto* password = new tui::TInputLine(TRect(20, 4, 30, 5), 6);
  password->maskChar = '*';
  dialog->Insert(password);
  dialog->Insert(new tui::TLabel(TRect(2, 4, 17, 5), "~P~assword", password));
  auto* kind = new tui::TRadioButtons(TRect(20, 6, 43, 8), {"Private", "Shared"});
  dialog->Insert(kind);
  dialog->Insert(new tui::TLabel(TRect(2, 6, 17, 7), "~F~older type", kind));
  dialog->Insert(new tui::TButton(TRect(5, 10, 15, 12), "~O~k", tui::cmOK, tui::bfDefault));
  dialog->Insert(new tui::TButton(TRect(30, 10, 43, 12), "~C~ancel", tui::cmCancel, tui::bfNormal));
  auto* name = new tui::TInputLine(TRect(20, 2, 43, 3), 32);
  dialog->Insert(name);
  dialog->Insert(new tui::TLabel(TRect(2, 2, 17, 3), "C~h~ange Folders Name", name));
  name->SetText(Cut(Columns(line, 1, 32)));
  password->SetText(Cut(Columns(line, 55, 6)));
  kind->value = 0;
  name->Select();
  const bool ok = tui::TProgram::deskTop->ExecView(dialog) != tui::cmCancel;
  const std::string new_name = Cut(name->data);
  const std::string new_password = Cut(password->data);
  shared = kind->value == 1;
  delete dialog;
  if (!ok) return false;
  const std::string slot = Columns(line, 43, 2);
  if (shared && (slot == "00" || slot == "01")) {
    Warn("This folder can not be shared");
    shared = false;
  }
  const std::string id = Cut(Columns(line, 40, 8));
  std::string rebuilt(55 + new_password.size(), ' ');
  rebuilt.replace(0, new_name.size(), new_name);
  rebuilt.replace(39, id.size(), id);
  rebuilt.replace(54, new_password.size(), new_password);
  line = rebuilt;
  return true;
}

}  // namespace

bool ConfirmRights(const std::string& password) {
  auto* dialog = new tui::TDialog(TRect(0, 0, 60, 8), "Confirm rights");
  dialog->options |= tui::ofCentered;
  auto* input = new TNameInputLine(TRect(12, 2, 57, 3), 6);
  dialog->Insert(input);
  dialog->Insert(new tui::TLabel(TRect(2, 2, 11, 3), "Password", input));
  dialog->Insert(new tui::TButton(TRect(36, 4, 46, 6), "O~K~", tui::cmOK, tui::bfDefault));
  dialog->Insert(new tui::TButton(TRect(48, 4, 58, 6), "Cancel", tui::cmCancel, tui::bfNormal));
  input->Select();
  const uint16_t result = tui::TProgram::deskTop->ExecView(dialog);
  const std::string typed = input->secret_text;
  delete dialog;
  if (result != tui::cmOK) return false;
  if (typed == password) return true;
  tui::MessageBox("Please enter right password", tui::mfInformation | tui::mfYesButton);
  return false;
}

TCabinetDialog::TCabinetDialog() : TDialog(TRect(10, 2, 60, 21), "Fax Cabinet") {
  auto* bar = new tui::TScrollBar(TRect(35, 3, 36, 12));
  Insert(bar);
  list = new TNotifyList1048(TRect(3, 3, 35, 12), bar);
  Insert(list);
  Insert(new tui::TLabel(TRect(3, 2, 20, 3), "~F~olders", list));
  Insert(new tui::TButton(TRect(37, 4, 47, 6), "~D~elete", cmFolderDelete, tui::bfNormal));
  Insert(new tui::TButton(TRect(37, 6, 47, 8), "~V~iew", cmFolderView, tui::bfDefault));
  Insert(new tui::TButton(TRect(37, 8, 47, 10), "C~h~ange", cmFolderChange, tui::bfNormal));
  Insert(new tui::TButton(TRect(37, 10, 47, 12), "~A~dd", cmFolderAdd, tui::bfNormal));
  Insert(new tui::TStaticText(TRect(3, 13, 47, 14), std::string(51, '\xC4')));
  Insert(new tui::TButton(TRect(3, 14, 13, 16), "F~r~om", cmFrom, tui::bfNormal));
  from_field = new TNotifyLine1069(TRect(14, 14, 36, 15), 100);
  Insert(from_field);
  Insert(new tui::TButton(TRect(3, 16, 13, 18), "~T~o", cmTo, tui::bfNormal));
  to_field = new TNotifyLine1069(TRect(14, 16, 36, 17), 100);
  Insert(to_field);
  Insert(new tui::TButton(TRect(37, 14, 47, 16), "~M~ove", cmMoveAll, tui::bfNormal));
  Insert(new tui::TButton(TRect(37, 16, 47, 18), "Cop~y~", cmCopyAll, tui::bfNormal));
  list->Select();
  // A move of this user's that did not end is finished first.
  FinishLeftMove(Client().root, Client().user_id);
  folders = new tui::TStringCollection(100, 20);
  ListFolders(Client().root, Client().user_id, *folders, true);
  list->NewList(folders);
}

TCabinetDialog::~TCabinetDialog() {
  list->NewList(nullptr);
  delete folders;
}

void TCabinetDialog::Show() {
  list->SetRange(folders->Count());
  list->DrawView();
}

bool TCabinetDialog::GetSelectedFolder(std::string& line, bool& shared) {
  const int item = OwnFocusedItem(*list, folders->Count());
  if (item < 0) return false;
  line = folders->Text(item);
  shared = line.find("-<s>-") != std::string::npos;
  if (shared || line.find("-<R>-") != std::string::npos) line.erase(0, 5);
  const std::string password = Cut(Columns(line, 55, 6));
  if (!password.empty() && !ConfirmRights(password)) {
    Show();
    return false;
  }
  return true;
}

void TCabinetDialog::AddNewFolder() {
  std::string name;
  if (!EnterFolderName(name)) return;
  if (name.empty()) {
    Warn("There is no name for folder");
    return;
  }
  for (int i = 0; i < folders->Count(); ++i) {
    if (Cut(Columns(folders->Text(i), 1, 32)) == name) {
      Warn("This folder already exist!");
      return;
    }
  }
  ClientState& client = Client();
  const std::string id = AddFolder(client.root, client.user_id, client.current_user.user_number, name);
  // A refused name (shown by the insert) makes no file and no line.
  if (id.empty()) return;
  MakeFolderFile(client.root, id);
  std::string line(55, ' ');
  line.replace(0, name.size(), name);
  line.replace(39, id.size(), id);
  folders->InsertText(line);
  Show();
}

void TCabinetDialog::DeleteFolder() {
  // The box names the folder it deletes: the one focused in this list.
  const int item = OwnFocusedItem(*list, folders->Count());
  const std::string name = item < 0 ? "" : "\n" + Cut(WithoutMark(folders->Text(item)).substr(0, 32));
  if (tui::MessageBox("Delete this folder ?" + name, tui::mfConfirmation | tui::mfOKButton | tui::mfCancelButton) !=
          tui::cmOK ||
      item < 0)
    return;
  std::string line;
  bool shared = false;
  if (!GetSelectedFolder(line, shared)) return;
  const std::string id = Cut(Columns(line, 40, 8));
  ClientState& client = Client();
  const bool deleted = shared ? DeleteSharedFolder(client.root, client.user_id, id)
                              : DeletePrivateFolder(client.root, client.user_id, id);
  if (deleted) folders->AtFree(item);
  ClearFields();
  Show();
}

void TCabinetDialog::ChangeFolder() {
  const int index = OwnFocusedItem(*list, folders->Count());
  if (index < 0) return;
  std::string line = folders->Text(index);
  if (line.find("-<s>-") != std::string::npos) {
    line.erase(0, 5);
    const std::string password = Cut(Columns(line, 55, 6));
    if (!password.empty() && !ConfirmRights(password)) {
      Show();
      return;
    }
    // The list shows the new line only when the record took it.
    std::string edited = line;
    if (EditMembers(edited)) line = edited;
    folders->AtFree(index);
    folders->InsertText("-<s>-" + line);
    ClearFields();
    Show();
    return;
  }
  const bool reserved = line.find("-<R>-") != std::string::npos;
  if (reserved) line.erase(0, 5);
  const std::string password = Cut(Columns(line, 55, 6));
  if (!password.empty() && !ConfirmRights(password)) {
    Show();
    return;
  }
  bool shared = false;
  if (!EditFolder(line, shared) || folders->Count() == 0) {
    Show();
    return;
  }
  ClientState& client = Client();
  const std::string id = Cut(Columns(line, 40, 8));
  if (shared) {
    if (ShareFolder(client.root, client.user_id, id)) {
      // The shared record starts as a copy of the private one; a name or
      // password typed in the same dialog is stored into it too, and the
      // list shows what is stored.
      std::optional<SharedFolder> folder = FindSharedFolder(client.root, id);
      if (folder) {
        const std::string name = Cut(Columns(line, 1, 32)).substr(0, 25);
        const std::string password = Cut(Columns(line, 55, 6)).substr(0, 6);
        if (folder->name != name || folder->password != password) {
          SharedFolder changed = *folder;
          changed.name = name;
          changed.password = password;
          if (ChangeSharedFolder(client.root, changed)) folder = changed;
        }
      }
      folders->AtFree(index);
      folders->InsertText(folder ? FolderListLine(*folder) : "-<s>-" + line);
    }
  } else {
    // What the user typed is what is stored: the name (at most 30) and
    // the password (at most 6).
    PrivateFolder folder;
    folder.id = id;
    folder.name = Cut(Columns(line, 1, 32)).substr(0, 30);
    folder.password = Cut(Columns(line, 55, 6)).substr(0, 6);
    if (ChangePrivateFolder(client.root, client.user_id, folder)) {
      folders->AtFree(index);
      folders->InsertText(reserved ? "-<R>-" + line : line);
    } else {
      Warn("This name is in use!");
    }
  }
  ClearFields();
  Show();
}

void TCabinetDialog::ClearFields() {
  from_field->SetText("");
  to_field->SetText("");
  from_field->DrawView();
  to_field->DrawView();
}

void TCabinetDialog::PutIntoField(TNotifyLine1069* field) {
  std::string line;
  bool shared = false;
  if (!GetSelectedFolder(line, shared)) return;
  field->SetText(line);
  // The field shows the folder's name, from the line's start.
  field->curPos = field->firstPos = field->selStart = field->selEnd = 0;
  field->DrawView();
}

void TCabinetDialog::MoveOrCopy(bool move) {
  const std::string from = from_field->data;
  const std::string to = to_field->data;
  if (from.empty() || to.empty()) {
    Warn("\x03Select folder name into\n\x03<From> and <To> fields");
    return;
  }
  if (from == to) {
    Warn("You are using the same folders");
    if (move) ClearFields();
    return;
  }
  const std::string source = Cut(Columns(from, 40, 8));
  const std::string target = Cut(Columns(to, 40, 8));
  // A whole folder can take minutes: the wait window stands while it goes.
  const ShownWaitWindow wait;
  if (move) MoveAllEntries(Client().root, Client().user_id, source, target);
  else if (TargetFolderThere(Client().root, Client().user_id, target)) CopyFolderContents(Client().root, source, target);
  ClearFields();
}

void TCabinetDialog::HandleEvent(tui::TEvent& event) {
  if (event.what == tui::evBroadcast && event.message.command == cmCabinetAnswer) {
    ClearEvent(event);
    return;
  }
  const bool command = event.what == tui::evCommand;
  const bool entered = event.what == tui::evBroadcast && event.message.command == cmFolderEnter;
  if (command || entered) {
    const uint16_t what = event.message.command;
    switch (what) {
      case cmFolderEnter:
      case cmFolderView: {
        ClearEvent(event);
        std::string line;
        bool shared = false;
        if (GetSelectedFolder(line, shared)) OpenFolderWindow(line);
        Show();
        break;
      }
      case cmFolderDelete:
        ClearEvent(event);
        DeleteFolder();
        break;
      case cmFolderAdd:
        ClearEvent(event);
        AddNewFolder();
        break;
      case cmFolderChange:
        ClearEvent(event);
        ChangeFolder();
        break;
      case cmFrom:
        ClearEvent(event);
        PutIntoField(from_field);
        break;
      case cmTo:
        ClearEvent(event);
        PutIntoField(to_field);
        break;
      case cmMoveAll:
      case cmCopyAll:
        ClearEvent(event);
        MoveOrCopy(what == cmMoveAll);
        break;
      default:
        break;
    }
  }
  TDialog::HandleEvent(event);
}

void RegisterCabinetWindow() {
  RegisterWindowMaker("Cabinet", [] { return new TCabinetDialog(); });
}

}  // namespace dosclient
