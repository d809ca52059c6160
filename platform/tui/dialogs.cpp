#include "platform/tui/dialogs.h"

#include <cstdio>

#include "platform/dos/dos_clock.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/drives.h"
#include "platform/screen/video.h"

namespace tui {
namespace {

TGroup* Host() {
  if (TProgram::deskTop != nullptr) return TProgram::deskTop;
  return TProgram::application;
}

TPoint HostSize() {
  if (TGroup* host = Host()) return host->size;
  return {screen::kColumns, screen::kRows};
}

uint16_t RunModal(TDialog* dialog) {
  TGroup* host = Host();
  uint16_t result = cmCancel;
  if (host != nullptr) result = host->ExecView(dialog);
  return result;
}

}  // namespace

uint16_t MessageBox(std::string_view text, uint16_t options) {
  TRect r(0, 0, 40, 9);
  const TPoint host = HostSize();
  r.Move((host.x - r.b.x) / 2, (host.y - r.b.y) / 2);
  return MessageBoxRect(r, text, options);
}

uint16_t MessageBoxRect(const TRect& bounds, std::string_view text, uint16_t options) {
  static constexpr const char* kTitles[] = {"Warning", "Error", "Information", "Confirmation"};
  static constexpr const char* kButtons[] = {"~Y~es", "~N~o", "O~K~", "Cancel"};
  static constexpr uint16_t kCommands[] = {cmYes, cmNo, cmOK, cmCancel};
  auto* dialog = new TDialog(bounds, kTitles[options & 0x03]);
  TRect r(3, 2, dialog->size.x - 2, dialog->size.y - 3);
  dialog->Insert(new TStaticText(r, text));
  std::vector<TButton*> buttons;
  int x = -2;
  for (int i = 0; i < 4; ++i) {
    if (!(options & (0x0100 << i))) continue;
    auto* button = new TButton(TRect(0, 0, 10, 2), kButtons[i], kCommands[i], bfNormal);
    x += button->size.x + 2;
    buttons.push_back(button);
  }
  x = (dialog->size.x - x) / 2;
  for (TButton* button : buttons) {
    button->MoveTo(x, dialog->size.y - 3);
    x += button->size.x + 2;
    dialog->Insert(button);
  }
  if (!buttons.empty()) {
    buttons.front()->amDefault = true;
    buttons.front()->flags |= bfDefault;
  }
  dialog->SelectNext(false);
  const uint16_t result = RunModal(dialog);
  delete dialog;
  return result;
}

uint16_t InputBox(std::string_view title, std::string_view label, std::string& text, int limit,
                  uint8_t mask) {
  TRect r(0, 0, 60, 8);
  const TPoint host = HostSize();
  r.Move((host.x - r.b.x) / 2, (host.y - r.b.y) / 2);
  return InputBoxRect(r, title, label, text, limit, mask);
}

uint16_t InputBoxRect(const TRect& bounds, std::string_view title, std::string_view label,
                      std::string& text, int limit, uint8_t mask) {
  auto* dialog = new TDialog(bounds, title);
  const int label_width = CStrLen(label);
  auto* line = new TInputLine(TRect(4 + label_width, 2, dialog->size.x - 3, 3), limit);
  line->maskChar = mask;
  dialog->Insert(line);
  dialog->Insert(new TLabel(TRect(2, 2, 3 + label_width, 3), label, line));
  dialog->Insert(new TButton(TRect(dialog->size.x - 24, dialog->size.y - 4, dialog->size.x - 14, dialog->size.y - 2),
                             "O~K~", cmOK, bfDefault));
  dialog->Insert(new TButton(TRect(dialog->size.x - 12, dialog->size.y - 4, dialog->size.x - 2, dialog->size.y - 2),
                             "Cancel", cmCancel, bfNormal));
  dialog->SelectNext(false);
  line->SetText(text);
  const uint16_t result = RunModal(dialog);
  if (result != cmCancel) text = line->data;
  delete dialog;
  return result;
}

// ---- TChDirDialog ----------------------------------------------------------

TChDirDialog::TChDirDialog(uint16_t, uint8_t history_id)
    : TDialog(TRect(16, 2, 64, 20), "Change Directory") {
  options |= ofCentered;
  dirInput_ = new TInputLine(TRect(3, 3, 30, 4), 68);
  Insert(dirInput_);
  Insert(new TLabel(TRect(2, 2, 17, 3), "Directory ~n~ame", dirInput_));
  Insert(new THistory(TRect(30, 3, 33, 4), dirInput_, history_id));
  auto* bar = new TScrollBar(TRect(32, 6, 33, 16));
  Insert(bar);
  dirList_ = new TListBox(TRect(3, 6, 32, 16), 1, bar);
  Insert(dirList_);
  Insert(new TLabel(TRect(2, 5, 17, 6), "Directory ~t~ree", dirList_));
  Insert(new TButton(TRect(35, 6, 45, 8), "O~K~", cmOK, bfDefault));
  Insert(new TButton(TRect(35, 9, 45, 11), "~C~hdir", cmChangeDir, bfNormal));
  Insert(new TButton(TRect(35, 12, 45, 14), "~R~evert", cmRevert, bfNormal));
  dirs_ = new TStringCollection(20, 10);
  original_ = std::string(1, dos::CurrentDrive()) + ":" + dos::CurrentDirectory();
  SetUpDialog();
  dirInput_->Select();
}

TChDirDialog::~TChDirDialog() { delete dirs_; }

void TChDirDialog::SetUpDialog() {
  const std::string current = std::string(1, dos::CurrentDrive()) + ":" + dos::CurrentDirectory();
  dirs_->FreeAll();
  // The path from the root down, indented, then the subdirectories.
  std::string path = current.substr(0, 2) + "\\";
  std::vector<std::string> parts;
  const std::string rest = current.substr(2);
  size_t start = 1;
  while (start < rest.size()) {
    size_t end = rest.find('\\', start);
    if (end == std::string::npos) end = rest.size();
    parts.push_back(rest.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::string> lines{path};
  std::string indent = " ";
  for (const std::string& part : parts) {
    lines.push_back(indent + "\xC0\xC4\xC2" + part);
    indent += "  ";
  }
  dos::FindData found;
  std::vector<std::string> children;
  for (uint16_t status = dos::FindFirst("*.*", dos::kAttrDirectory, found); status == 0;
       status = dos::FindNext(found)) {
    if ((found.attributes & dos::kAttrDirectory) && found.name != "." && found.name != "..") children.push_back(found.name);
  }
  for (size_t i = 0; i < children.size(); ++i)
    lines.push_back(indent + (i + 1 == children.size() ? "\xC0\xC4" : "\xC3\xC4") + children[i]);
  // Kept in walk order: a plain collection under the sorted one's name.
  dirs_->FreeAll();
  for (const std::string& line : lines) static_cast<TCollection*>(dirs_)->AtInsert(dirs_->Count(), new std::string(line));
  dirList_->NewList(dirs_);
  dirList_->FocusItemNum(static_cast<int>(parts.size()));
  dirInput_->SetText(current);
}

void TChDirDialog::HandleEvent(TEvent& event) {
  TDialog::HandleEvent(event);
  if (event.what == evCommand) {
    if (event.message.command == cmRevert) {
      dos::ChangeDirectory(original_);
      SetUpDialog();
      ClearEvent(event);
    } else if (event.message.command == cmChangeDir) {
      // The focused line of the tree: the path to it.
      const int index = dirList_->focused;
      std::string target = std::string(1, dos::CurrentDrive()) + ":\\";
      const std::string line = dirList_->GetText(index, 80);
      const size_t at = line.find_last_of("\xC2\xC4");
      const std::string name = at == std::string::npos ? std::string() : line.substr(at + 1);
      int depth = 0;
      const std::string current = dos::CurrentDirectory();
      for (char c : current) depth += c == '\\' && current.size() > 1;
      if (index == 0) {
        target = target.substr(0, 3);
      } else if (index <= depth) {
        // A parent: the first index components of the current path.
        size_t pos = 0;
        for (int i = 0; i <= index && pos != std::string::npos; ++i) pos = current.find('\\', pos + 1);
        target = std::string(1, dos::CurrentDrive()) + ":" + current.substr(0, pos);
      } else {
        target = std::string(1, dos::CurrentDrive()) + ":" + (current == "\\" ? "" : current) + "\\" + name;
      }
      dos::ChangeDirectory(target);
      SetUpDialog();
      ClearEvent(event);
    }
  }
}

bool TChDirDialog::Valid(uint16_t command) {
  if (command != cmOK) return true;
  std::string path = dirInput_->data;
  if (path.size() > 3 && path.back() == '\\') path.pop_back();
  if (dos::ChangeDirectory(path) != 0) {
    MessageBox("Invalid directory", mfError | mfOKButton);
    return false;
  }
  return true;
}

// ---- TClockView ------------------------------------------------------------

TClockView::TClockView(const TRect& bounds) : TView(bounds) {}

void TClockView::Draw() {
  TDrawBuffer b(size.x);
  const uint8_t color = MapColor(2);
  b.MoveChar(0, ' ', color, size.x);
  b.MoveStr(0, shown_, color);
  WriteLine(0, 0, size.x, 1, b);
}

void TClockView::Update() {
  const dos::DateTime now = dos::Now();
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.hour, now.minute, now.second);
  if (shown_ != text) {
    shown_ = text;
    DrawView();
  }
}

}  // namespace tui
