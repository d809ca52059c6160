#include "dosclient/send_dialog.h"

#include "dosclient/client_state.h"
#include "dosclient/file_picker.h"
#include "dosclient/folder_picker.h"
#include "dosclient/pickers.h"
#include "dosclient/user_settings.h"
#include "platform/dos/dos_clock.h"
#include "server/hex_text.h"

namespace dosclient {

using tui::TRect;

namespace {

std::string TwoDigits(int value) {
  std::string text = std::to_string(value);
  return text.size() == 1 ? "0" + text : text;
}

std::string Trim(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  size_t first = 0;
  while (first < text.size() && text[first] == ' ') ++first;
  return text.substr(first);
}

const char kDown[] = "\x19";

// The Folder line shows the folder's name from its start: the framework's
// select-all would scroll it to the end, where only the id's tail shows.
class TFolderLine : public TNotifyLine1069 {
 public:
  using TNotifyLine1069::TNotifyLine1069;
  void SetState(uint16_t state, bool enable) override {
    TNotifyLine1069::SetState(state, enable);
    ShowFromStart();
  }
  void ShowFromStart() {
    firstPos = 0;
    DrawView();
  }
};

// The two-digit year after (delta 1) or before (-1) yy, by the year rule
// (80-99 are 1980-1999, 00-79 are 2000-2079); yy itself at either end.
int StepYear(int yy, int delta) {
  const int full = dos::FullYear(yy) + delta;
  return full < 1980 || full > 2079 ? yy : full % 100;
}

}  // namespace

TSendDialog::TSendDialog() : TDialog(TRect(11, 1, 75, 22), "Send a fax") {
  Insert(new tui::TButton(TRect(35, 2, 39, 4), kDown, 1043, tui::bfNormal));
  file = new TNotifyLine1047(TRect(14, 4, 35, 5), 100);
  Insert(file);
  Insert(new tui::TLabel(TRect(2, 4, 12, 5), "~F~ile", file));
  Insert(new tui::TButton(TRect(35, 4, 39, 6), kDown, 1047, tui::bfNormal));
  subject = new tui::TInputLine(TRect(14, 6, 35, 7), 30);
  Insert(subject);
  Insert(new tui::TLabel(TRect(2, 6, 12, 7), "Su~b~ject", subject));
  name = new TNotifyLine1043(TRect(14, 8, 35, 9), 32);
  Insert(name);
  Insert(new tui::TLabel(TRect(2, 8, 12, 9), "~N~ame", name));
  company = new TNotifyLine1043(TRect(14, 10, 35, 11), 32);
  Insert(company);
  Insert(new tui::TLabel(TRect(2, 10, 12, 11), "~C~ompany", company));
  folder = new TFolderLine(TRect(45, 6, 55, 7), 50);
  Insert(folder);
  Insert(new tui::TLabel(TRect(36, 6, 43, 7), "F~o~lder", folder));
  Insert(new tui::TButton(TRect(55, 6, 59, 8), kDown, 1069, tui::bfNormal));
  options = new tui::TCheckBoxes(TRect(40, 2, 60, 5), {"Co~v~erpage", "~P~riority", "~H~ard copy"});
  Insert(options);
  day = new TNotifyLine1059(TRect(45, 12, 49, 13), 2);
  Insert(day);
  Insert(new tui::TLabel(TRect(36, 12, 43, 13), "~D~ate", day));
  Insert(new tui::TStaticText(TRect(49, 12, 50, 13), "/"));
  month = new TNotifyLine1061(TRect(50, 12, 54, 13), 2);
  Insert(month);
  Insert(new tui::TStaticText(TRect(54, 12, 55, 13), "/"));
  year = new TNotifyLine1063(TRect(55, 12, 59, 13), 2);
  Insert(year);
  hour = new TNotifyLine1065(TRect(45, 10, 49, 11), 2);
  Insert(hour);
  Insert(new tui::TLabel(TRect(36, 10, 42, 11), "~T~ime", hour));
  Insert(new tui::TStaticText(TRect(49, 10, 50, 11), ":"));
  minute = new TNotifyLine1067(TRect(50, 10, 54, 11), 2);
  Insert(minute);
  group = new TNotifyLine1070(TRect(45, 8, 55, 9), 50);
  Insert(group);
  Insert(new tui::TLabel(TRect(36, 8, 43, 9), "~G~roup", group));
  Insert(new tui::TButton(TRect(55, 8, 59, 10), kDown, 1070, tui::bfNormal));
  files_ = std::make_unique<tui::TStringCollection>(20, 5);
  attachments_ = std::make_unique<tui::TStringCollection>(20, 5);
  auto* file_bar = new tui::TScrollBar(TRect(28, 15, 29, 18));
  Insert(file_bar);
  file_list = new TNotifyList1048(TRect(3, 15, 28, 18), file_bar);
  Insert(file_list);
  Insert(new tui::TLabel(TRect(2, 14, 28, 15), "F~i~le", file_list));
  auto* attachment_bar = new tui::TScrollBar(TRect(60, 15, 61, 18));
  Insert(attachment_bar);
  attachment_list = new TNotifyList1045(TRect(35, 15, 60, 18), attachment_bar);
  Insert(attachment_list);
  Insert(new tui::TLabel(TRect(35, 14, 50, 15), "~A~ttachments", attachment_list));
  file_list->NewList(files_.get());
  attachment_list->NewList(attachments_.get());
  Insert(new tui::TButton(TRect(3, 19, 13, 21), "~S~end", tui::cmOK, tui::bfDefault));
  Insert(new tui::TButton(TRect(49, 19, 59, 21), "Cance~l~", tui::cmCancel, tui::bfNormal));
  fax_number = new TNotifyLine1043(TRect(14, 2, 35, 3), 150);
  Insert(fax_number);
  Insert(new tui::TLabel(TRect(2, 2, 13, 3), "Fa~x~ Number", fax_number));
  fax_number->Select();
}

TSendDialog::~TSendDialog() {
  // The lists let go of the collections before these go.
  file_list->NewList(nullptr);
  attachment_list->NewList(nullptr);
}

void TSendDialog::ListFiles(std::string_view root) {
  file_list->NewList(nullptr);
  files_->FreeAll();
  ListAttachFiles(root, *files_);
  file_list->NewList(files_.get());
}

void TSendDialog::SetLine(tui::TInputLine* line, const std::string& text) {
  line->SetText(text);
  line->DrawView();
  line->Focus();
}

// The file list's focused name joins the attachments unless it is there
// already; only five are sent, so a sixth is refused.
void TSendDialog::AddAttachment() {
  if (files_->Count() == 0) return;
  file_list->Focus();
  if (file_list->focused < 0 || file_list->focused >= files_->Count()) file_list->FocusItemNum(0);
  const std::string picked = files_->Text(file_list->focused).substr(0, 12);
  int index = 0;
  std::string key = picked;
  if (attachments_->Search(&key, index)) return;
  if (attachments_->Count() >= static_cast<int>(records::kEventAttachments)) {
    tui::MessageBox("Only five attachments can be sent", tui::mfWarning | tui::mfOKButton);
    return;
  }
  attachments_->InsertText(picked);
  attachment_list->NewList(attachments_.get());
}

void TSendDialog::RemoveAttachment() {
  if (attachments_->Count() == 0) return;
  const int focused = attachment_list->focused;
  attachment_list->NewList(nullptr);
  if (focused >= 0 && focused < attachments_->Count()) attachments_->AtFree(focused);
  attachment_list->NewList(attachments_.get());
  if (attachments_->Count() > 0) attachment_list->FocusItemNum(std::min(focused, attachments_->Count() - 1));
}

void TSendDialog::Step(tui::TInputLine* line, int delta, int low, int high) {
  int value = 0;
  for (char c : line->data) {
    if (c < '0' || c > '9') {
      value = 0;
      break;
    }
    value = value * 10 + (c - '0');
  }
  if (line == year) value = StepYear(value % 100, delta);
  else if ((delta > 0 && value < high) || (delta < 0 && value > low)) value += delta;
  line->SetText(TwoDigits(value));
  line->DrawView();
}

SendFields TSendDialog::Fields() const {
  SendFields f;
  f.fax_number = fax_number->data;
  f.file = Trim(file->data);
  f.subject = subject->data;
  f.name = name->data;
  f.company = company->data;
  f.folder = folder->data;
  f.options = options->value;
  f.day = day->data;
  f.month = month->data;
  f.year = year->data;
  f.hour = hour->data;
  f.minute = minute->data;
  f.group = group->data;
  for (int i = 0; i < attachments_->Count(); ++i) f.attachments.push_back(attachments_->Text(i));
  return f;
}

void TSendDialog::HandleEvent(tui::TEvent& event) {
  if (event.what == tui::evCommand && event.message.command == tui::cmOK) {
    const std::vector<std::string> problems = SendProblems(Fields(), Client().current_user);
    for (const std::string& problem : problems) tui::MessageBox(problem, tui::mfWarning | tui::mfOKButton);
    // A resend sends the filed document as it is: another text in the File
    // line would become a document name no program knows.
    if (problems.empty() && !resend_document.empty() && Trim(file->data) != resend_document) {
      tui::MessageBox("\x03" "A resend sends the filed document " + resend_document +
                          "\n\x03" "Cancel and send a new fax for another file",
                      tui::mfWarning | tui::mfOKButton);
      ClearEvent(event);
      return;
    }
    if (!problems.empty()) {
      ClearEvent(event);
      return;
    }
  }
  TDialog::HandleEvent(event);
  if (!(event.what & (tui::evCommand | tui::evBroadcast))) return;
  const uint16_t command = event.message.command;
  const ClientState& client = Client();
  const bool broadcast = event.what == tui::evBroadcast;
  switch (command) {
    case 1042:
      if (!broadcast) return;
      ClearEvent(event);
      {
        const std::string line = SharedListFocus().focused_text;
        name->SetText(Trim(line.substr(0, 32)));
        name->DrawView();
        company->SetText(line.size() > 32 ? Trim(line.substr(32, 37)) : "");
        company->DrawView();
        SetLine(fax_number, line.size() > 69 ? Trim(line.substr(69, 47)) : "");
      }
      return;
    case 1043: ClearEvent(event); PickBookAddress(client.root, client.current_user); return;
    case 1045: ClearEvent(event); RemoveAttachment(); return;
    case 1047: {
      ClearEvent(event);
      std::string picked;
      if (PickFile(FaxTypeWildcard(fax_type), picked)) SetLine(file, Trim(picked));
      return;
    }
    case 1048: ClearEvent(event); AddAttachment(); return;
    case 1069: ClearEvent(event); PickFolder(client.root, client.user_id); return;
    case 1070: ClearEvent(event); PickGroup(client.root, client.current_user); return;
    case 1072:
      if (!broadcast) return;
      ClearEvent(event);
      SetLine(folder, PickedFolderText(SharedListFocus().focused_text));
      static_cast<TFolderLine*>(folder)->ShowFromStart();
      return;
    case 1073:
      if (!broadcast) return;
      ClearEvent(event);
      {
        const std::string line = SharedListFocus().focused_text;
        SetLine(group, Trim(line.substr(0, 50)));
      }
      return;
    default: break;
  }
  if (!broadcast) return;
  switch (command) {
    case 1059: Step(day, 1, 1, 31); break;
    case 1060: Step(day, -1, 1, 31); break;
    case 1061: Step(month, 1, 1, 12); break;
    case 1062: Step(month, -1, 1, 12); break;
    case 1063: Step(year, 1, 0, 99); break;
    case 1064: Step(year, -1, 0, 99); break;
    case 1066: Step(hour, 1, 0, 23); break;
    case 1065: Step(hour, -1, 0, 23); break;
    case 1068: Step(minute, 1, 0, 59); break;
    case 1067: Step(minute, -1, 0, 59); break;
    default: return;
  }
  ClearEvent(event);
}

void TransmitFax(std::string_view document) {
  ClientState& client = Client();
  UserConfigData config;
  ReadUserSettings(client.root, client.user_id, config);
  auto* dialog = new TSendDialog();
  dialog->fax_type = config.fax_type;
  dialog->options->value = config.menu_defaults & (kMenuCover | kMenuPriority | kMenuHardCopy);
  const dos::DateTime now = dos::Now();
  dialog->day->SetText(TwoDigits(now.day));
  dialog->month->SetText(TwoDigits(now.month));
  dialog->year->SetText(TwoDigits(now.year % 100));
  dialog->hour->SetText(TwoDigits(now.hour));
  dialog->minute->SetText(TwoDigits(now.minute));
  std::string folder_text = "Default";
  folder_text.resize(39, ' ');
  folder_text += server::Hex3(static_cast<uint16_t>(client.current_user.user_number)) + "01000 ";
  dialog->folder->SetText(folder_text);
  static_cast<TFolderLine*>(dialog->folder)->ShowFromStart();
  dialog->group->SetText("None");
  if (!document.empty()) dialog->file->SetText(document);
  dialog->resend_document = std::string(document);
  dialog->ListFiles(client.root);
  const uint16_t ended = tui::TProgram::deskTop->ExecView(dialog);
  const SendFields fields = dialog->Fields();
  tui::TProgram::deskTop->Remove(dialog);
  delete dialog;
  if (ended == tui::cmOK) {
    records::EventForm form;
    SubmitFax(client.root, fields, client.current_user, config.fax_type, document, form);
  }
  ClearPickedFile();
}

}  // namespace dosclient
