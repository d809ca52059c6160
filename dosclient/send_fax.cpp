#include "dosclient/send_fax.h"

#include <array>

#include "dosclient/cabinet_counter.h"
#include "dosclient/client_events.h"
#include "dosclient/client_util.h"
#include "platform/dos/dos_file.h"
#include "dosclient/record_status.h"
#include "server/charset.h"
#include "server/hex_text.h"

namespace dosclient {

namespace {

std::string Trim(std::string_view text) {
  size_t first = 0, last = text.size();
  while (first < last && text[first] == ' ') ++first;
  while (last > first && text[last - 1] == ' ') --last;
  return std::string(text.substr(first, last - first));
}

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string Columns(std::string_view text, size_t first, size_t last) {
  if (text.size() < first) return "";
  return std::string(text.substr(first - 1, last - first + 1));
}

std::string Iso(std::string text) {
  server::ToIsoText(text);
  return text;
}

// Copies the document into the shared tree as a new file: an existing file
// of that name (another user's document) is never replaced, and a copy
// that is short of the source's length is removed again, not queued.
bool CopyNewDocument(std::string_view source, const std::string& destination) {
  dos::Handle from = 0;
  if (dos::Open(source, dos::kRead, from) != dos::kOk) return false;
  dos::Handle to = 0;
  if (dos::CreateNew(destination, 0, to) != dos::kOk) {
    dos::Close(from);
    return false;
  }
  uint32_t expected = 0;
  bool copied = dos::FileSize(from, expected) == dos::kOk;
  uint32_t total = 0;
  std::array<uint8_t, 4096> block{};
  while (copied) {
    uint16_t read = 0;
    if (dos::Read(from, block.data(), static_cast<uint16_t>(block.size()), read) != dos::kOk) {
      copied = false;
      break;
    }
    if (read == 0) break;
    uint16_t written = 0;
    if (dos::Write(to, block.data(), read, written) != dos::kOk || written != read) copied = false;
    total += written;
  }
  if (dos::Close(to) != dos::kOk) copied = false;
  dos::Close(from);
  if (!copied || total != expected) {
    dos::Delete(destination);
    return false;
  }
  return true;
}

}  // namespace

std::string DialledNumber(std::string_view number) {
  std::string digits;
  for (char c : number)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

// The rule applies to what will be dialled, so a leading blank or a dash
// does not pass a barred prefix.
bool IsBarredNumber(std::string_view barred_prefix, std::string_view number) {
  const std::string prefix = DialledNumber(barred_prefix);
  return !prefix.empty() && DialledNumber(number).starts_with(prefix);
}

std::vector<std::string> SendProblems(const SendFields& fields, const UserRecord& user) {
  std::vector<std::string> problems;
  const std::string number = Trim(fields.fax_number);
  if (!number.empty() && IsBarredNumber(user.barred_prefix, number)) problems.emplace_back("You can not send to this number");
  if (number.empty() && fields.group == "None") problems.emplace_back("Please select a faxnumber or a Group");
  if (Trim(fields.file).empty()) problems.emplace_back("Please select a file to send");
  return problems;
}

records::EventForm TypedFaxForm(const SendFields& fields, const UserRecord& user) {
  records::EventForm form;
  form.date = fields.day + "/" + fields.month + "/" + fields.year;
  form.time = fields.hour + ":" + fields.minute;
  form.kind = 1;
  form.owner = user.user_id;
  form.user_number = user.user_number;
  form.fax_number = fields.fax_number.substr(0, 47);
  if (!fields.name.empty()) form.recipient = Iso(fields.name).substr(0, 32);
  if (!fields.company.empty()) form.company = Iso(fields.company).substr(0, 32);
  form.subject = TrimRight(Iso(fields.subject).substr(0, 30));
  form.status = "Waiting   ";
  form.queue_order = user.queue_level;
  if (fields.options & 1) form.cover_used = 1;
  if (fields.options & 2) {
    form.queue_order = static_cast<int16_t>(user.queue_level - 1);
    form.status = "Priority  ";
  }
  if (fields.options & 4) form.hard_copy = 1;
  form.sender_name = Iso(user.user_name).substr(0, 32);
  const std::string folder = Iso(fields.folder);
  form.folder_name = TrimRight(Columns(folder, 1, 32)).substr(0, 25);
  form.folder_id = TrimRight(Columns(folder, 40, 51)).substr(0, 12);
  if (form.cover_used == 1 && !Iso(user.cover_page).empty()) form.cover_page = Iso(user.cover_page).substr(0, 12);
  form.api_job = 1;
  form.state = 1;
  form.ready = 0;
  const size_t count = std::min<size_t>(fields.attachments.size(), records::kEventAttachments);
  for (size_t i = 0; i < count; ++i) form.attachments[i] = fields.attachments[i].substr(0, 12);
  form.attachment_count = static_cast<int16_t>(count);
  return form;
}

bool SubmitTypedFax(std::string_view root, const SendFields& fields, const UserRecord& user, records::EventForm& form) {
  // Checked again here: the number is what will be dialled, whichever road
  // filled it.
  if (IsBarredNumber(user.barred_prefix, fields.fax_number)) {
    WarningBox("You can not send to this number");
    return false;
  }
  form = TypedFaxForm(fields, user);
  const std::string slot_text = form.folder_id.size() >= 5 ? form.folder_id.substr(3, 2) : "";
  int slot = 0;
  for (char c : slot_text) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) {
      slot = -1;
      break;
    }
    slot = slot * 16 + digit;
  }
  if (slot_text.size() != 2 || slot < 0) {
    WarningBox("Please select a folder");
    return false;
  }
  form.entry_id = form.folder_id.substr(0, 5) + TakeFilingNumber(root, user.user_id, slot);
  form.ready = 1;
  const std::string name = "I" + NextDocumentNumber(root, user.user_id) + "001." +
                           server::Hex3(static_cast<uint16_t>(user.user_number));
  if (!CopyNewDocument(fields.file, std::string(root) + "Docs\\" + name)) {
    WarningBox("Unable to transmit file >" + fields.file);
    return false;
  }
  form.document = name;
  return SubmitEvent(root, form);
}

}  // namespace dosclient
