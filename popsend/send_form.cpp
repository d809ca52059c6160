#include "popsend/send_form.h"

#include <algorithm>
#include <cstring>

#include "popsend/capture_state.h"

namespace popsend {
namespace {

constexpr int kPageRecords = 8;

std::string FieldText(const uint8_t* record, const records::Field& f) {
  return records::GetText(records::ConstBytes(record, send_record::kSize), f);
}

}  // namespace

SendForm::SendForm(Windows& windows, const SendSettings& settings, uint16_t scratch_segment)
    : w_(windows), rt_(windows.runtime()), settings_(settings), scratch_(scratch_segment) {}

std::string SendForm::CreateBodyFile() {
  body_path_.clear();
  job_path_.clear();
  body_name_.clear();
  std::string path = settings_.root_dir + "FAXOUT\\";
  const uint16_t handle = rt_.DosCreateUnique(path, 0);
  if (rt_.dos_error()) return {};
  rt_.DosClose(handle);
  body_path_ = path;
  job_path_ = path + ".CTL";
  const size_t slash = path.find_last_of("\\/");
  body_name_ = slash == std::string::npos ? path : path.substr(slash + 1);
  return body_path_;
}

void SendForm::DeleteFiles() {
  rt_.DosDelete(body_path_);
  rt_.DosDelete(job_path_);  // a missing job file is no error
}

bool SendForm::Blank(const char* buffer) {
  // The editor pads a field with blanks: a field of blanks holds nothing.
  for (; *buffer; ++buffer)
    if (*buffer != ' ') return false;
  return true;
}

int SendForm::CheckFaxNumber(char* buffer) {
  if (!Blank(buffer)) return CheckText(buffer);
  w_.MessageWindow("You must enter a faxnumber.", 0);
  return -1;
}

int SendForm::CheckYesNo(char* buffer) {
  if (buffer[0] == 'Y' || buffer[0] == 'N') return 0;
  w_.MessageWindow("You must enter Y or N", 0);
  return -1;
}

int SendForm::CheckText(char* buffer) {
  const char* refused = TextRefusal(buffer);
  if (!refused) return 0;
  w_.MessageWindow(refused, 0);
  return -1;
}

const char* SendForm::TextRefusal(const char* buffer) {
  // "|" would start a key of the job file's line, CR or LF a line of its own.
  if (std::strchr(buffer, '|')) return "The character | is not allowed here.";
  if (std::strpbrk(buffer, "\r\n")) return "A line break is not allowed here.";
  return nullptr;
}

void SendForm::Run() {
  last_key_ = 0;
  queued_ = false;
  rt_.SaveCursor();
  w_.ChooseDisplay();
  std::memset(record_, 0, sizeof record_);
  const uint16_t win = w_.MakeWindow(10, 6, 14, 60);
  if (!win) {
    rt_.RestoreCursor();
    return;
  }
  TextWindow* w = w_.Verify(win);
  if (!w_.monochrome()) {
    w->field_attr = 0x4F;
    w->text_attr = w->saved_text_attr = 0x0B;
    w->border_attr = 0x01;
  }
  w_.DisplayWindow(win);
  auto in_attr = [&](uint8_t attr, int column, int row, const std::string& text) {
    const uint8_t keep = w->text_attr;
    if (!w_.monochrome()) w->text_attr = attr;
    w_.WindowPrint(win, column, row, text);
    w->text_attr = keep;
  };
  in_attr(0x1B, 0, 0, std::string(22, ' ') + "SendFax" + std::string(29, ' '));
  in_attr(0x1B, 0, 11, "Velmira \xB3 F2:Send  F3:Addressbook  Esc:Quit \xB3  Ver. 1.0");
  in_attr(0x0B, 1, 2, "To       :");
  in_attr(0x0B, 1, 4, "Company  :");
  in_attr(0x0B, 1, 6, "Faxnumber:");
  in_attr(0x0B, 1, 8, "Subject  :");
  in_attr(0x0B, 44, 2, "Cover page:");
  in_attr(0x0B, 44, 4, "Priority  :");

  char* to = reinterpret_cast<char*>(record_ + send_record::kTo.offset);
  char* company = reinterpret_cast<char*>(record_ + send_record::kCompany.offset);
  char* number = reinterpret_cast<char*>(record_ + send_record::kFaxNumber.offset);
  char* subject = reinterpret_cast<char*>(record_ + send_record::kSubject.offset);
  char* cover = reinterpret_cast<char*>(record_ + send_record::kCover.offset);
  char* priority = reinterpret_cast<char*>(record_ + send_record::kPriority.offset);
  cover[0] = settings_.cover_default ? 'Y' : 'N';
  priority[0] = settings_.priority_default ? 'Y' : 'N';

  auto text_check = [this](char* b) { return CheckText(b); };
  FormField* f = w_.AddField(win, 2, 12, std::string(31, '_'), to, 'a');
  if (f) {
    f->identifier = "name";
    f->check = text_check;
    f->f3 = [this](char* a, char* b, char* c) { PickAddress(a, b, c); };
  }
  if ((f = w_.AddField(win, 4, 12, std::string(31, '_'), company, 'a'))) {
    f->identifier = "company";
    f->check = text_check;
  }
  if ((f = w_.AddField(win, 6, 12, std::string(40, '_'), number, 'a'))) {
    f->identifier = "number";
    f->check = [this](char* b) { return CheckFaxNumber(b); };
  }
  if ((f = w_.AddField(win, 8, 12, std::string(31, '_'), subject, 'a'))) {
    f->identifier = "subject";
    f->check = text_check;
  }
  if ((f = w_.AddField(win, 2, 56, "_", cover, 'A'))) {
    f->identifier = "cover";
    f->check = [this](char* b) { return CheckYesNo(b); };
  }
  if ((f = w_.AddField(win, 4, 56, "_", priority, 'A'))) {
    f->identifier = "priority";
    f->check = [this](char* b) { return CheckYesNo(b); };
  }

  // Only F2 and Esc end the form: any other exit key would leave the
  // captured body behind with no job for it, so the form stays open.
  for (;;) {
    const int k = w_.RunForm(win);
    if (k == key::kEsc) {
      DeleteFiles();
      last_key_ = k;
      break;
    }
    if (k != key::kF2) continue;
    // Every field is checked again: a field the cursor never left, or one
    // an address filled, has not been through its check. The first refusal
    // keeps the form open (asked for, not discarded: the capture is kept
    // until Esc).
    bool refused = false;
    for (FormField* field : w->fields)
      if (!refused && field->check) refused = field->check(field->buffer) != 0;
    if (refused) continue;
    if (WriteJobFile(record_) != 0) {
      w_.MessageWindow("The fax could not be queued: the job file cannot be written.", 0);
      continue;
    }
    last_key_ = k;
    queued_ = true;
    break;
  }
  w_.RemoveWindow(win);
  rt_.RestoreCursor();
}

void SendForm::PickAddress(char* to, char* company, char* faxnumber) {
  const uint16_t win = w_.MakeWindow(12, 14, 11, 66);
  if (!win) return;
  TextWindow* w = w_.Verify(win);
  if (!w_.monochrome()) {
    w->field_attr = 0x4F;
    w->text_attr = w->saved_text_attr = 0x0B;
    w->border_attr = 0x01;
  }
  w_.DisplayWindow(win);
  {
    const uint8_t keep = w->text_attr;
    if (!w_.monochrome()) w->text_attr = 0x1B;
    w_.WindowPrint(win, 0, 8, "Esc-Return                Enter-Accept                 PgUp PgDn");
    w->text_attr = keep;
  }
  const std::string list = settings_.root_dir + "addrbks\\" + settings_.user_id + ".dos";
  const uint16_t handle = rt_.DosOpen(list, 0x20);
  if (rt_.dos_error()) {
    w_.MessageWindow("Error opening addressbook", 0);
    w_.RemoveWindow(win);
    return;
  }
  resident::Machine& m = rt_.machine();
  int position = 0;
  for (;;) {
    // A page: up to eight records from the current file position.
    uint8_t* page = m.At(scratch_, 0);
    std::memset(page, 0, kPageRecords * popup_address::kSize);
    position += kPageRecords;
    const uint16_t got = rt_.DosRead(handle, scratch_, 0, kPageRecords * popup_address::kSize);
    const int complete = rt_.dos_error() ? 0 : got / popup_address::kSize;
    for (int row = 0; row < kPageRecords; ++row) {
      std::string line;
      if (row < complete) {
        records::ConstBytes rec(page + row * popup_address::kSize, popup_address::kSize);
        const std::string name = records::GetText(rec, popup_address::kName);
        const std::string firm = records::GetText(rec, popup_address::kCompany);
        rt_.FormatText(line, "%-30.30s %-30.30s", {name.c_str(), firm.c_str()});
      } else {
        line.assign(60, ' ');
      }
      w_.WindowPrint(win, 0, row, line);
    }
    w->cursor_row = kPageRecords - 1;
    const int k = w_.SelectRow(win, 1, nullptr);
    if (k >= 1 && k <= kPageRecords) {
      records::ConstBytes rec(page + (k - 1) * popup_address::kSize, popup_address::kSize);
      auto copy = [](char* to_buffer, const std::string& value, size_t width) {
        const std::string cut = value.substr(0, width);
        std::memset(to_buffer, 0, width + 1);
        std::memcpy(to_buffer, cut.data(), cut.size());
      };
      const bool present = k <= complete;
      const std::string name = present ? records::GetText(rec, popup_address::kName).substr(0, 31) : "";
      const std::string firm = present ? records::GetText(rec, popup_address::kCompany).substr(0, 31) : "";
      const std::string fax = present ? records::GetText(rec, popup_address::kFaxNumber).substr(0, 40) : "";
      // An address list is shared with others: a value that would forge a
      // key or a line of the job file is refused and the form stays as it was.
      const char* refused = nullptr;
      for (const std::string* value : {&name, &firm, &fax})
        if (!refused) refused = TextRefusal(value->c_str());
      if (refused) {
        w_.MessageWindow(refused, 0);
        break;
      }
      copy(to, name, 31);
      copy(company, firm, 31);
      copy(faxnumber, fax, 40);
      break;
    }
    if (k == key::kPgUp) {
      position = std::max(0, position - 2 * kPageRecords);
      uint32_t at = 0;
      rt_.DosSeek(handle, 0, position * popup_address::kSize, at);
      continue;
    }
    if (k == key::kPgDn) continue;
    break;  // Esc
  }
  rt_.DosClose(handle);
  w_.RemoveWindow(win);
}

int SendForm::WriteJobFile(const uint8_t* r) {
  // Written under a name the server does not read, then renamed into place
  // whole, so the server never takes half a job.
  const std::string temporary = body_path_ + ".$$$";
  const uint16_t handle = rt_.DosCreate(temporary, 0);
  if (rt_.dos_error()) return -1;
  std::string job = "TO:" + FieldText(r, send_record::kTo) + "|ORGN:" + FieldText(r, send_record::kCompany) +
                    "|PHONE:" + FieldText(r, send_record::kFaxNumber);
  if (FieldText(r, send_record::kCover) == "Y") job += "|COVER:stdcvr";
  if (FieldText(r, send_record::kPriority) == "Y") job += "|PRIORITY:1";
  job += "\r\nFROM:" + settings_.user_id + "|SUBJECT:" + FieldText(r, send_record::kSubject) + "\r\nBDY:" + body_name_;
  if (settings_.fax_type == 0) job += "|TXT:";
  if (settings_.fax_type == 1) job += "|PCL5:";
  if (settings_.fax_type == 2) job += "|PS:";
  resident::Machine& m = rt_.machine();
  bool ok = true;
  for (size_t at = 0; at < job.size() && ok; at += 1024) {
    const size_t n = std::min<size_t>(1024, job.size() - at);
    std::memcpy(m.At(scratch_, 0), job.data() + at, n);
    ok = rt_.DosWrite(handle, scratch_, 0, static_cast<uint16_t>(n)) == n && !rt_.dos_error();
  }
  rt_.DosClose(handle);
  if (!ok || rt_.dos_error()) {
    rt_.DosDelete(temporary);
    return -1;
  }
  rt_.DosDelete(job_path_);
  if (state_segment_) capture_state::SetJobState(rt_.machine(), state_segment_, 1);
  rt_.DosRename(temporary, job_path_);
  if (rt_.dos_error()) {
    rt_.DosDelete(temporary);
    if (state_segment_) capture_state::SetJobState(rt_.machine(), state_segment_, 0);
    return -1;
  }
  return 0;
}

}  // namespace popsend
