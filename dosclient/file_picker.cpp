#include "dosclient/file_picker.h"

#include "platform/dos/dos_file.h"
#include "platform/dos/drives.h"

namespace dosclient {

using tui::TRect;

namespace {

std::string& Remembered() {
  static std::string name;
  return name;
}

bool HasWildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  size_t first = 0;
  while (first < text.size() && text[first] == ' ') ++first;
  return text.substr(first);
}

}  // namespace

std::string FaxTypeWildcard(int fax_type) {
  return fax_type == 1 ? "*.PCL" : fax_type == 2 ? "*.PS" : "*.TXT";
}

void ClearPickedFile() { Remembered().clear(); }

std::string FullDosName(std::string_view name) {
  if (name.size() >= 2 && name[1] == ':') return std::string(name);
  const std::string drive(1, dos::CurrentDrive());
  if (name.starts_with("\\")) return drive + ":" + std::string(name);
  std::string directory = dos::CurrentDirectory();
  if (directory.empty() || directory.back() != '\\') directory += '\\';
  return drive + ":" + directory + std::string(name);
}

TFileDialog::TFileDialog(std::string_view wildcard)
    : TDialog(TRect(15, 3, 65, 20), "Open a File"), wildcard_(wildcard) {
  name_ = new tui::TInputLine(TRect(3, 3, 33, 4), 79);
  Insert(name_);
  Insert(new tui::TLabel(TRect(2, 2, 9, 3), "~N~ame", name_));
  auto* bar = new tui::TScrollBar(TRect(33, 6, 34, 15));
  Insert(bar);
  list_ = new TPickList(TRect(3, 6, 33, 15), bar);
  Insert(list_);
  Insert(new tui::TLabel(TRect(2, 5, 9, 6), "~F~iles", list_));
  Insert(new tui::TButton(TRect(36, 3, 46, 5), "~O~pen", tui::cmOK, tui::bfDefault));
  Insert(new tui::TButton(TRect(36, 6, 46, 8), "Cancel", tui::cmCancel, tui::bfNormal));
  files_ = new tui::TStringCollection(100, 20);
  name_->SetText(Remembered().empty() ? wildcard_ : Remembered());
  ListFiles();
  name_->Select();
}

TFileDialog::~TFileDialog() {
  list_->NewList(nullptr);
  delete files_;
}

void TFileDialog::ListFiles() {
  std::string pattern = Trimmed(name_->data);
  if (!HasWildcard(pattern)) pattern = wildcard_;
  list_->NewList(nullptr);
  files_->FreeAll();
  dos::FindData found;
  for (uint16_t status = dos::FindFirst(pattern, dos::kAttrArchive, found); status == dos::kOk;
       status = dos::FindNext(found))
    files_->InsertText(found.name);
  list_->NewList(files_);
}

void TFileDialog::HandleEvent(tui::TEvent& event) {
  // Enter in the list (its broadcast 11) opens the focused file.
  if (event.what == tui::evBroadcast && event.message.command == 11) {
    ClearEvent(event);
    if (files_->Count() > 0) {
      name_->SetText(files_->Text(list_->focused));
      name_->DrawView();
    }
    tui::TEvent ok;
    ok.what = tui::evCommand;
    ok.message.command = tui::cmOK;
    PutEvent(ok);
    return;
  }
  TDialog::HandleEvent(event);
}

bool TFileDialog::Valid(uint16_t command) {
  if (command != tui::cmOK) return TDialog::Valid(command);
  const std::string typed = Trimmed(name_->data);
  if (HasWildcard(typed) && typed != wildcard_) {
    // A new wildcard lists its files and the dialog stays.
    wildcard_ = typed;
    ListFiles();
    return false;
  }
  if (typed.empty() || HasWildcard(typed)) {
    if (files_->Count() == 0) return false;
    chosen_ = files_->Text(list_->focused);
  } else {
    chosen_ = typed;
  }
  // The wildcard's directory is the file's.
  const size_t slash = wildcard_.find_last_of("\\:");
  if (chosen_.find_first_of("\\:") == std::string::npos && slash != std::string::npos)
    chosen_ = wildcard_.substr(0, slash + 1) + chosen_;
  chosen_ = FullDosName(chosen_);
  return true;
}

bool PickFile(std::string_view wildcard, std::string& full_name) {
  auto* dialog = new TFileDialog(wildcard);
  const uint16_t result = tui::TProgram::deskTop->ExecView(dialog);
  const std::string chosen = dialog->Chosen();
  delete dialog;
  if (result == tui::cmCancel || chosen.empty()) return false;
  Remembered() = chosen;
  full_name = chosen;
  return true;
}

}  // namespace dosclient
