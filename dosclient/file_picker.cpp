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

namespace {

// The list's lines: the matching files first, then the directories ("NAME\",
// ".." first), then the drives ("[-F-]"), each kind in byte order.
class TFileCollection : public tui::TStringCollection {
 public:
  using TStringCollection::TStringCollection;
  int Compare(const void* key1, const void* key2) const override {
    const auto& a = *static_cast<const std::string*>(key1);
    const auto& b = *static_cast<const std::string*>(key2);
    const int kind_a = Kind(a), kind_b = Kind(b);
    if (kind_a != kind_b) return kind_a < kind_b ? -1 : 1;
    if (kind_a == 1 && (a == "..\\" || b == "..\\")) return a == b ? 0 : a == "..\\" ? -1 : 1;
    return a.compare(b);
  }
  static int Kind(const std::string& line) {
    if (line.size() == 5 && line.starts_with("[-") && line.ends_with("-]")) return 2;
    return !line.empty() && line.back() == '\\' ? 1 : 0;
  }
};

// "F:\DOCS\" from a DOS path of a directory (resolved, case as found).
std::string DirectoryText(std::string_view path) {
  dos::ResolvedPath resolved;
  if (dos::ResolvePath(path, resolved) != dos::kOk) return "";
  std::string text = resolved.dos;
  if (text.empty() || text.back() != '\\') text += '\\';
  return text;
}

bool IsDirectory(std::string_view path) {
  uint8_t attributes = 0;
  return dos::GetAttributes(path, attributes) == dos::kOk && (attributes & dos::kAttrDirectory) != 0;
}

}  // namespace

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
  where_ = new tui::TStaticText(TRect(3, 15, 47, 16), "");
  Insert(where_);
  files_ = new TFileCollection(100, 20);
  // The directory and the wildcard the list starts with: those of the
  // name picked last, else of the fax type's wildcard.
  const std::string start = FullDosName(Remembered().empty() ? wildcard_ : Remembered());
  const size_t slash = start.find_last_of('\\');
  directory_ = DirectoryText(start.substr(0, slash + 1));
  if (directory_.empty()) directory_ = FullDosName("");
  const std::string wanted = wildcard_.substr(wildcard_.find_last_of("\\:") + 1);
  pattern_ = wanted.empty() ? "*.*" : wanted;
  name_->SetText(Remembered().empty() ? pattern_ : Remembered());
  ListFiles();
  name_->Select();
}

TFileDialog::~TFileDialog() {
  list_->NewList(nullptr);
  delete files_;
}

void TFileDialog::ListFiles() {
  list_->NewList(nullptr);
  files_->FreeAll();
  dos::FindData found;
  for (uint16_t status = dos::FindFirst(directory_ + pattern_, dos::kAttrArchive, found); status == dos::kOk;
       status = dos::FindNext(found))
    if ((found.attributes & dos::kAttrDirectory) == 0) files_->InsertText(found.name);
  for (uint16_t status = dos::FindFirst(directory_ + "*.*", dos::kAttrDirectory, found); status == dos::kOk;
       status = dos::FindNext(found))
    if ((found.attributes & dos::kAttrDirectory) != 0 && found.name != ".") files_->InsertText(found.name + "\\");
  for (char drive = 'A'; drive <= 'Z'; ++drive)
    if (!dos::DriveRoot(drive).empty()) files_->InsertText(std::string("[-") + drive + "-]");
  list_->NewList(files_);
  where_->text = directory_ + pattern_;
  where_->DrawView();
}

bool TFileDialog::Enter(const std::string& item) {
  const int kind = TFileCollection::Kind(item);
  if (kind == 0) return false;
  const std::string next = kind == 2 ? DirectoryText(std::string(1, item[2]) + ":") : DirectoryText(directory_ + item);
  if (next.empty()) {
    tui::MessageBox("This directory can not be read", tui::mfWarning | tui::mfOKButton);
    return true;
  }
  directory_ = next;
  name_->SetText(pattern_);
  name_->DrawView();
  ListFiles();
  return true;
}

void TFileDialog::HandleEvent(tui::TEvent& event) {
  // Enter in the list (its broadcast 11) moves into a directory or drive,
  // or opens the focused file.
  if (event.what == tui::evBroadcast && event.message.command == 11) {
    ClearEvent(event);
    if (files_->Count() > 0 && Enter(files_->Text(list_->focused))) return;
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
  if (HasWildcard(typed) && typed != pattern_) {
    // A new wildcard (with a directory of its own or not) lists its files
    // and the dialog stays.
    const size_t slash = typed.find_last_of("\\:");
    if (slash != std::string::npos) {
      const std::string directory = DirectoryText(FullDosName(typed.substr(0, slash + 1)));
      if (directory.empty()) {
        tui::MessageBox("This directory can not be read", tui::mfWarning | tui::mfOKButton);
        return false;
      }
      directory_ = directory;
    }
    pattern_ = typed.substr(slash == std::string::npos ? 0 : slash + 1);
    wildcard_ = directory_ + pattern_;
    name_->SetText(pattern_);
    name_->DrawView();
    ListFiles();
    return false;
  }
  std::string chosen;
  if (typed.empty() || HasWildcard(typed)) {
    if (files_->Count() == 0) return false;
    const std::string& item = files_->Text(list_->focused);
    if (Enter(item)) return false;
    chosen = directory_ + item;
  } else {
    // A typed name is the file's, in the listed directory unless it names
    // one of its own; a typed directory is moved into, never returned.
    chosen = typed.find_first_of("\\:") == std::string::npos ? directory_ + typed : FullDosName(typed);
    if (IsDirectory(chosen)) {
      directory_ = DirectoryText(chosen);
      name_->SetText(pattern_);
      name_->DrawView();
      ListFiles();
      return false;
    }
  }
  chosen_ = chosen;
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
