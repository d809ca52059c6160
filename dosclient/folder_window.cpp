#include "dosclient/folder_window.h"

#include "dosclient/cabinet_moves.h"
#include "dosclient/cabinet_window.h"
#include "dosclient/client_state.h"
#include "dosclient/folder_files.h"
#include "dosclient/folders.h"
#include "dosclient/print_view.h"
#include "dosclient/send_dialog.h"
#include "dosclient/user_config.h"

namespace dosclient {

using tui::TRect;

namespace {

std::string Cut(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  return std::string(text);
}

std::string Columns(std::string_view line, size_t column, size_t width) {
  return column - 1 < line.size() ? std::string(line.substr(column - 1, width)) : std::string();
}

std::string WithoutMark(std::string line) {
  if (line.starts_with("-<s>-") || line.starts_with("-<R>-")) line.erase(0, 5);
  return line;
}

}  // namespace

TFolderDialog::TFolderDialog(std::string_view title, std::string_view id)
    : TDialog(TRect(1, 5, 77, 22), title), folder_id(id.substr(0, 12)) {
  auto* bar = new tui::TScrollBar(TRect(73, 2, 74, 13));
  Insert(bar);
  list = new TNotifyList1078(TRect(2, 2, 73, 13), bar);
  Insert(list);
  Insert(new tui::TLabel(TRect(2, 1, 75, 2),
                         "D~a~te     Time     To                           Subject               ", list));
  Insert(new tui::TButton(TRect(2, 14, 12, 16), "~V~iew", cmFaxView, tui::bfDefault));
  Insert(new tui::TButton(TRect(14, 14, 24, 16), "~R~esend", cmFaxResend, tui::bfNormal));
  Insert(new tui::TButton(TRect(26, 14, 36, 16), "~P~rint", cmFaxPrint, tui::bfNormal));
  Insert(new tui::TButton(TRect(38, 14, 48, 16), "~D~elete", cmFaxDelete, tui::bfNormal));
  Insert(new tui::TButton(TRect(50, 14, 60, 16), "~T~ransfer", cmFaxTransfer, tui::bfNormal));
  Insert(new tui::TButton(TRect(62, 14, 72, 16), "~C~ancel", tui::cmCancel, tui::bfNormal));
  result_line = new tui::TStaticText(TRect(2, 13, 73, 14), "");
  result_line->Hide();
  Insert(result_line);
  list->Select();
  entries = new tui::TStringCollection(100, 20);
  ListFolderEntries(Client().root, folder_id, *entries);
  list->NewList(entries);
  ShowResult();
}

void TFolderDialog::ShowResult() {
  const bool any = list->focused >= 0 && list->focused < entries->Count();
  const std::string words = any ? FolderEntryResult(entries->Text(list->focused)) : std::string();
  if (words == result_line->text) return;
  result_line->text = words;
  // Hidden when there is nothing to say, so that the row keeps the
  // dialog's own colours.
  if (words.empty()) {
    result_line->Hide();
  } else {
    result_line->Show();
    result_line->DrawView();
  }
}

TFolderDialog::~TFolderDialog() {
  list->NewList(nullptr);
  delete entries;
}

void TFolderDialog::Show() {
  list->SetRange(entries->Count());
  if (list->focused >= entries->Count()) list->FocusItem(entries->Count() > 0 ? entries->Count() - 1 : 0);
  list->DrawView();
  ShowResult();
}

int TFolderDialog::ChosenIndex() { return OwnFocusedItem(*list, entries->Count()); }

std::string TFolderDialog::DocumentOf(int index) const { return Cut(Columns(entries->Text(index), 80, 12)); }

void TFolderDialog::DeleteEntry() {
  const int index = ChosenIndex();
  if (index < 0) return;
  const std::string line = entries->Text(index);
  // The box names the fax it deletes: its date, time and recipient.
  if (tui::MessageBox("Delete this fax ?\n" + Cut(line.substr(0, 47)),
                      tui::mfConfirmation | tui::mfOKButton | tui::mfCancelButton) != tui::cmOK)
    return;
  if (DeleteFolderEntry(Client().root, folder_id, line)) entries->AtFree(index);
  Show();
}

void TFolderDialog::TransferDialog() {
  auto* dialog = new tui::TDialog(TRect(20, 1, 60, 20), "Transfer fax to folder");
  dialog->Insert(new tui::TButton(TRect(2, 15, 12, 17), "~M~ove", tui::cmOK, tui::bfNormal));
  dialog->Insert(new tui::TButton(TRect(14, 15, 24, 17), "~C~opy", tui::cmYes, tui::bfNormal));
  dialog->Insert(new tui::TButton(TRect(26, 15, 36, 17), "Cance~l~", tui::cmCancel, tui::bfDefault));
  auto* bar = new tui::TScrollBar(TRect(35, 3, 36, 14));
  dialog->Insert(bar);
  auto* folders_list = new TNotifyList1048(TRect(3, 3, 35, 14), bar);
  dialog->Insert(folders_list);
  dialog->Insert(new tui::TLabel(TRect(1, 2, 20, 3), "~F~olders", folders_list));
  auto* folders = new tui::TStringCollection(100, 20);
  ListFolders(Client().root, Client().user_id, *folders, true);
  folders_list->NewList(folders);
  folders_list->Select();
  const uint16_t ended = tui::TProgram::deskTop->ExecView(dialog);
  uint16_t command = 0;
  if ((ended == tui::cmOK || ended == tui::cmYes) && folders->Count() > 0) {
    SharedListFocus().focused_text = folders->Text(OwnFocusedItem(*folders_list, folders->Count()));
    command = ended == tui::cmOK ? cmTransferMove : cmTransferCopy;
  }
  folders_list->NewList(nullptr);
  if (dialog->owner != nullptr) dialog->owner->Remove(dialog);
  delete dialog;
  delete folders;
  if (command != 0) {
    tui::TEvent event{};
    event.what = tui::evBroadcast;
    event.message.command = command;
    HandleEvent(event);
  }
}

void TFolderDialog::Transfer(bool move) {
  const std::string picked = WithoutMark(SharedListFocus().focused_text);
  const std::string password = Cut(Columns(picked, 55, 6));
  if (!password.empty() && !ConfirmRights(password)) {
    Show();
    return;
  }
  const int index = ChosenIndex();
  if (index < 0) return;
  const std::string line = entries->Text(index);
  const std::string target = Cut(Columns(picked, 40, 8));
  if (target == folder_id) {
    tui::MessageBox("This fax exist in folder", tui::mfWarning | tui::mfOKButton);
    return;
  }
  const std::string& root = Client().root;
  if (move) {
    if (MoveOneEntry(root, Client().user_id, folder_id, target, line)) entries->AtFree(index);
  } else if (TargetFolderThere(root, Client().user_id, target)) {
    CopyFolderEntry(root, folder_id, target, line);
  }
  Show();
}

void TFolderDialog::HandleEvent(tui::TEvent& event) {
  TDialog::HandleEvent(event);
  // The focus may have moved to another fax.
  ShowResult();
  const bool command = event.what == tui::evCommand;
  const bool broadcast = event.what == tui::evBroadcast;
  if (!command && !broadcast) return;
  const uint16_t what = event.message.command;
  const bool handled = command ? (what == cmFaxView || what == cmFaxDelete || what == cmFaxPrint ||
                                  what == cmFaxResend || what == cmFaxTransfer)
                               : (what == cmFaxEnter || what == cmTransferCopy || what == cmTransferMove);
  if (!handled) return;
  ClearEvent(event);
  if (entries->Count() == 0) return;
  switch (what) {
    case cmFaxView:
    case cmFaxEnter:
      ViewDocument(DocumentOf(ChosenIndex()), this);
      break;
    case cmFaxDelete:
      DeleteEntry();
      break;
    case cmFaxPrint:
      SetPortFromSetting(
          static_cast<int>(records::GetInt(records::ConstBytes(Client().config_data), kConfigPrinterPort)));
      PrintDocument(DocumentOf(ChosenIndex()));
      break;
    case cmFaxResend:
      // The send dialog starts with the filed document, which the new fax
      // sends as it is (counted once more, not copied).
      TransmitFax(DocumentOf(ChosenIndex()));
      break;
    case cmFaxTransfer:
      TransferDialog();
      break;
    case cmTransferCopy:
    case cmTransferMove:
      Transfer(what == cmTransferMove);
      break;
    default:
      break;
  }
}

void OpenFolderWindow(std::string_view line) {
  const std::string plain = WithoutMark(std::string(line));
  const std::string title = Cut(Columns(line, 1, 32));
  auto* dialog = new TFolderDialog(WithoutMark(title), Cut(Columns(plain, 40, 8)));
  dialog->Show();
  tui::TProgram::deskTop->ExecView(dialog);
  if (dialog->owner != nullptr) dialog->owner->Remove(dialog);
  delete dialog;
}

}  // namespace dosclient
