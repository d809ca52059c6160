#include "dosclient/send_fax.h"

#include <array>

#include "dosclient/address_groups.h"
#include "dosclient/cabinet_counter.h"
#include "dosclient/client_events.h"
#include "dosclient/client_util.h"
#include "platform/dos/dos_file.h"
#include "dosclient/record_status.h"
#include "server/charset.h"
#include "server/hex_text.h"
#include "server/stamp_names.h"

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

// Copies source into the new file to (made exclusively by the caller, so
// another user's document of that name is never replaced). A copy short of
// the source's length is removed again, not queued.
bool CopyInto(std::string_view source, dos::Handle to, const std::string& destination) {
  dos::Handle from = 0;
  if (dos::Open(source, dos::kRead, from) != dos::kOk) {
    dos::Close(to);
    dos::Delete(destination);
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

int HexSlot(std::string_view text) {
  int slot = 0;
  for (char c : text) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return -1;
    slot = slot * 16 + digit;
  }
  return text.size() == 2 ? slot : -1;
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

bool SubmitFax(std::string_view root, const SendFields& fields, const UserRecord& user, int fax_type,
               std::string_view stored_document, records::EventForm& form) {
  // Checked again here: the number is what will be dialled, whichever road
  // filled it.
  if (IsBarredNumber(user.barred_prefix, fields.fax_number)) {
    WarningBox("You can not send to this number");
    return false;
  }
  form = TypedFaxForm(fields, user);
  if (fields.group != "None") {
    form.queue_order = 3;
    form.group_name = FindGroupFile(root, StampOfLine(fields.group, 40)).substr(0, 20);
    // A group text that names no member file would send to the typed
    // number, or to none: nothing is queued.
    if (form.group_name.empty()) {
      WarningBox("Unable to send group, is it empty?");
      return false;
    }
  }
  const int slot = HexSlot(form.folder_id.size() >= 5 ? form.folder_id.substr(3, 2) : "");
  if (slot < 0) {
    WarningBox("Please select a folder");
    return false;
  }
  form.entry_id = form.folder_id.substr(0, 5) + TakeFilingNumber(root, user.user_id, slot);
  // The send holds a use of the document of its own from before the copy
  // until its events are in: a copy in the shared tree is always counted
  // in docs.dat, also when the program ends between the copy and the
  // inserts (one use too many then, the pages stay), and a member whose
  // insert fails and gives its use back never takes the body from the
  // members before it. The last release removes a body no event got.
  std::string copy;  // the file made for this fax
  bool held = false;
  if (!stored_document.empty()) {
    form.document = fields.file.substr(0, 12);
    form.ready = 1;
    held = AddDocumentUse(root, form);
  } else {
    // The file is made exclusively first (another user's document of that
    // name is never touched), then counted, then filled.
    dos::Handle handle = 0;
    bool made = false;
    if (fax_type == 1 || fax_type == 2) {
      made = server::CreateTimeStampName(std::string(root) + "FaxOut\\", handle, form.document, copy) == dos::kOk;
    } else {
      form.ready = 1;
      form.document = "I" + NextDocumentNumber(root, user.user_id) + "001." +
                      server::Hex3(static_cast<uint16_t>(user.user_number));
      copy = std::string(root) + "Docs\\" + form.document;
      // The source must open before the name is taken.
      dos::Handle probe = 0;
      if (dos::Open(fields.file, dos::kRead, probe) == dos::kOk) {
        dos::Close(probe);
        made = dos::CreateNew(copy, 0, handle) == dos::kOk;
      }
    }
    bool copied = false;
    if (made) {
      held = AddDocumentUse(root, form);
      if (held) {
        copied = CopyInto(fields.file, handle, copy);
        if (!copied) ReleaseDocument(root, form.document);
      } else {
        dos::Close(handle);
        dos::Delete(copy);
      }
    }
    if (!copied) {
      WarningBox("Unable to transmit file >" + fields.file);
      return false;
    }
  }
  if (!held) return false;
  bool queued = false;
  // The members not sent are named once the queue is complete, so that
  // the box waiting for its OK holds nothing up.
  std::vector<std::string> not_sent;
  if (form.group_name.empty()) {
    queued = SubmitEvent(root, form);
  } else {
    int inserted = 0;
    if (!SendToGroup(root, form, user, inserted, not_sent)) {
      WarningBox("Unable to send group, is it empty?");
    } else if (inserted > 0) {
      queued = true;
      SetBodyOwner(root, form.entry_id);
    }
  }
  ReleaseDocument(root, form.document);
  // A body no event names would stay for ever: it goes again (the release
  // removed the page files of Docs\, a FaxOut\ body is the one file).
  if (!queued && !copy.empty()) dos::Delete(copy);
  if (!not_sent.empty()) {
    std::string names;
    for (const std::string& name : not_sent) names += (names.empty() ? "" : ", ") + name;
    WarningBox("Not sent to " + names);
  }
  return queued;
}

bool SubmitTypedFax(std::string_view root, const SendFields& fields, const UserRecord& user, records::EventForm& form) {
  return SubmitFax(root, fields, user, 0, "", form);
}

bool SendToGroup(std::string_view root, const records::EventForm& form, const UserRecord& user, int& inserted,
                 std::vector<std::string>& not_sent) {
  inserted = 0;
  records::PositionBlock block{};
  if (!OpenGroupMembers(block, root, form.group_name)) {
    WarningBox("Error reading " + std::string(root) + "Addrbks\\" + form.group_name);
    return false;
  }
  std::vector<uint8_t> member;
  if (!FirstGroupMember(block, member)) {
    CloseGroupMembers(block);
    return false;
  }
  do {
    records::EventForm each = form;
    const records::ConstBytes record(member);
    each.recipient = records::GetText(record, kMemberName).substr(0, 32);
    each.fax_number = records::GetText(record, kMemberFaxNumber).substr(0, 47);
    each.company = records::GetText(record, kMemberCompany).substr(0, 32);
    each.kind = 2;
    std::string shown = server::ToDosText(each.recipient);
    if (shown.empty()) shown = each.fax_number;
    if (IsBarredNumber(user.barred_prefix, each.fax_number) || !SubmitEvent(root, each))
      not_sent.push_back(shown);
    else
      ++inserted;
  } while (NextGroupMember(block, member));
  CloseGroupMembers(block);
  return true;
}

bool ListAttachFiles(std::string_view root, tui::TStringCollection& names) {
  for (const char* pattern : {"*.FAX", "*.PCX"}) {
    dos::FindData found;
    const std::string search = std::string(root) + "Attach\\" + pattern;
    for (uint16_t status = dos::FindFirst(search, dos::kAttrArchive, found); status == dos::kOk;
         status = dos::FindNext(found)) {
      if (tui::LowMemory()) {
        WarningBox("Low Memory ");
        break;
      }
      names.InsertText(found.name);
    }
  }
  return true;
}

}  // namespace dosclient
