#include "server/job_control.h"

#include <algorithm>
#include <array>
#include <set>

#include "dosclient/cabinet_counter.h"
#include "platform/dos/dos_clock.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/drives.h"
#include "platform/dos/text_file.h"
#include "server/console.h"
#include "server/date_text.h"
#include "server/hex_text.h"
#include "server/inbound_routing.h"
#include "server/kill_points.h"
#include "server/outgoing.h"
#include "server/records/doc_tracking.h"
#include "server/records/document_record.h"
#include "server/records/event_queue.h"
#include "server/records/filing.h"
#include "server/records/record_manager.h"
#include "server/records/routing_records.h"
#include "server/server_log.h"
#include "server/server_settings.h"
#include "server/stamp_names.h"
#include "server/text_util.h"

namespace server {
namespace {

using records::EventForm;
using records::RecordFile;

constexpr size_t kLineLimit = 255;
// The largest job file read: far above what any writer makes, it keeps a
// stray file in the job directory from filling the server's memory.
constexpr uint32_t kJobFileLimit = 1 << 20;

constexpr std::array<std::string_view, 6> kKindNames = {"", "MSM", "CCM", "WPO", "MHS", "NOT"};
constexpr int16_t kKindCcm = 2;

constexpr records::Field kAddressLines[] = {records::kMailLineM, records::kMailLineP, records::kMailLineD,
                                            records::kMailLineL};

std::string Cut(std::string_view text, size_t length) { return std::string(text.substr(0, length)); }

// The field up to the next "|" of rest, which moves past it; false when
// nothing is left.
bool NextField(std::string_view& rest, std::string_view& field) {
  if (rest.empty()) return false;
  const size_t bar = rest.find('|');
  field = rest.substr(0, bar);
  rest = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1);
  return true;
}

// The text after a field's first ":".
std::string_view FieldValue(std::string_view field) {
  const size_t colon = field.find(':');
  return colon == std::string_view::npos ? std::string_view{} : field.substr(colon + 1);
}

bool Holds(std::string_view field, std::string_view key) { return field.find(key) != std::string_view::npos; }

// The sender's user id: first letter upper case, the other letters A-Z
// lower case.
std::string OwnerText(std::string_view value) {
  std::string owner = Cut(value, 20);
  for (size_t i = 0; i < owner.size(); ++i) {
    char& c = owner[i];
    if (i == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (i > 0 && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return owner;
}

void ParseToFields(std::string_view rest, EventForm& form) {
  std::string_view field;
  while (NextField(rest, field)) {
    const std::string_view value = FieldValue(field);
    if (Holds(field, "PHONE:")) {
      form.fax_number = Cut(TrimRight(value), 47);
    } else if (Holds(field, "ORGN:")) {
      form.company = Cut(value, 32);
    } else if (Holds(field, "COVER:")) {
      form.cover_page = Cut(value, 12);
      if (value.size() > 1) form.cover_used = 1;
    } else if (Holds(field, "DELAY:")) {
      form.date = Cut(value, 8);
      form.time = value.size() > 9 ? Cut(value.substr(9), 8) : std::string{};
    } else if (Holds(field, "PRIORITY:")) {
      form.queue_order = 2;
    } else if (Holds(field, "HC:")) {
      form.hard_copy = 1;
    }
  }
}

void ParseFromFields(std::string_view rest, EventForm& form) {
  std::string_view field;
  while (NextField(rest, field)) {
    if (Holds(field, "NAME:")) form.sender_name = Cut(FieldValue(field), 32);
    else if (Holds(field, "SUBJECT:")) form.subject = Cut(FieldValue(field), 30);
  }
}

void ParseBodyTags(std::string_view rest, EventForm& form, bool& notes) {
  std::string_view field;
  while (NextField(rest, field)) {
    if (Holds(field, "PS:") || Holds(field, "PCL5:")) {
      form.ready = 0;
    } else if (Holds(field, "TXT:")) {
      form.ready = 1;
      form.text_body = 1;
    } else if (Holds(field, "FAX:")) {
      form.ready = 1;
    } else if (Holds(field, "NOTES:")) {
      form.ready = 1;
      notes = true;
    }
  }
}

// One line of a job file.
void ParseJobLine(std::string_view line, EventForm& form, int& bodies, bool& notes) {
  std::vector<uint8_t>& mail = MailRecord();
  std::string_view rest = line.substr(0, kLineLimit), first;
  if (!NextField(rest, first)) return;
  const std::string_view value = FieldValue(first);
  if (Holds(first, "TO:")) {
    form.recipient = Cut(value, 32);
    ParseToFields(rest, form);
  }
  if (Holds(first, "FROM:")) {
    form.owner = OwnerText(value);
    ParseFromFields(rest, form);
  }
  if (Holds(first, "BDY:")) {
    ++bodies;
    if (bodies == 1) {
      form.document = Cut(value, 12);
      // The body's tags say how it is sent; an attachment's tags name
      // attachments, which are fax pages, and do not change that.
      ParseBodyTags(rest, form, notes);
    } else if (bodies <= 1 + records::kEventAttachments) {
      form.attachments[static_cast<size_t>(form.attachment_count)] = Cut(value, 12);
      ++form.attachment_count;
    }
  }
  if (Holds(first, "U:")) {
    int16_t kind = 0;
    for (size_t k = 1; k < kKindNames.size(); ++k)
      if (value == kKindNames[k]) kind = static_cast<int16_t>(k);
    records::PutInt(mail, records::kMailKind, kind);
    form.mail_job = 1;
  }
  const char* const address_keys[] = {"M:", "P:", "D:", "L:"};
  for (size_t k = 0; k < 4; ++k)
    if (Holds(first, address_keys[k])) records::PutText(mail, kAddressLines[k], value);
}

// The names a job file gives for files of the job directory: each must be a
// plain 8.3 name (or empty), so that no job reads, copies or deletes a file
// outside the directory. Answers the first bad name, or empty.
std::string BadFileName(const EventForm& form) {
  std::vector<std::string> names = {form.document, form.cover_page};
  names.insert(names.end(), form.attachments.begin(), form.attachments.end());
  for (const std::string& name : names)
    if (!name.empty() && !dos::IsPlainName(name)) return name;
  if (form.document.empty()) return "(no body)";
  return {};
}

// Job files whose names are no DOS names are never found by the search:
// each is moved once into the job directory's "UNREAD" folder, with a line.
void SetAsideUnreadableJobFiles() {
  const ServerSettings& s = Settings();
  const std::vector<std::string> unread = dos::UnlistedFiles(s.job_directory, ".CTL");
  if (unread.empty()) return;
  const std::string aside = s.job_directory + "UNREAD";
  if (!dos::Exists(aside)) dos::MakeDirectory(aside);
  static std::set<std::string> reported;  // a file that cannot be moved is named once
  for (const std::string& name : unread) {
    const uint16_t moved = dos::MoveUnlistedFile(s.job_directory, name, aside);
    if (moved != dos::kOk && !reported.insert(name).second) continue;
    PrintLine("Job file with an unreadable name " + std::string(moved == dos::kOk ? "moved to " : "left in ") +
              (moved == dos::kOk ? aside + "\\" : s.job_directory) + ": " + name);
  }
}

// The first file of the job directory that the job names (body,
// attachments, cover) and that is a symbolic link, or empty: a link can
// lead out of the tree, and nothing of the job is read through one.
std::string LinkedFile(const EventForm& form) {
  std::vector<std::string> names = {form.document, form.cover_page};
  names.insert(names.end(), form.attachments.begin(), form.attachments.end());
  for (const std::string& name : names) {
    if (name.empty()) continue;
    const std::string path = dos::JoinPlainName(Settings().job_directory, name);
    if (!path.empty() && dos::IsLink(path)) return name;
  }
  return {};
}

std::string TodayText(const dos::DateTime& now) {
  return dos::TwoDigits(now.day) + "/" + dos::TwoDigits(now.month) + "/" + dos::TwoDigits(now.year % 100);
}

// The steps of a job of a registered user; false when it is dropped.
bool CompleteUserJob(EventForm& form, const UserForm& user, bool notes) {
  const ServerSettings& s = Settings();
  if (form.cover_used == 1) {
    if (form.cover_page == "stdcvr") form.cover_page = Cut(user.cover_page, 12);
    if (form.cover_page.empty()) form.cover_page = "COVER.CAS";
  }
  // Stored as the user record holds it (ISO 8859-1), like every text of
  // event.dat.
  if (form.sender_name.empty()) form.sender_name = Cut(user.user_name, 32);
  form.user_number = user.user_number;
  const std::string user_hex = Hex3(static_cast<uint16_t>(user.user_number));
  form.folder_name = "Default";
  form.folder_id = user_hex + "01000";
  form.entry_id = form.folder_id;
  if (form.ready != 1) return true;

  const std::string number =
      dosclient::NextDocumentNumber(s.root, user.user_id, dosclient::CounterReporter::kServer);
  PrintLine("API No Conversion." + form.document);
  if (!notes) {
    const std::string name =
        std::string(1, form.text_body == 1 ? 'I' : s.ServerLetter) + number + "001." + user_hex;
    const std::string source = dos::JoinPlainName(s.job_directory, form.document);
    const std::string target = s.root + "Docs\\" + name;
    dos::SetAttributes(target, dos::kAttrArchive);
    const uint16_t copied = dos::CopyWholeFile(source, target);
    if (copied != dos::kOk) {
      PrintLine("API job dropped, body not copied: " + source + " " + std::to_string(copied));
      return false;
    }
    form.document = name;
  }
  records::DocTrackInsert(form);
  return true;
}

// OpenStatusFile: directory + the first eight characters of a server stamp
// name + the kind's extension, created exclusively (on a clash the next free
// second's name), so no two status files share a name.
uint16_t OpenStatusFile(std::string_view directory, std::string_view extension, dos::Handle& handle,
                        std::string& path) {
  std::string name;
  return dos::CreateStamped(
      directory,
      [&](const dos::DateTime& moment) { return StampName(moment, ".T").substr(0, 8) + std::string(extension); },
      handle, name, path);
}

uint16_t CloseStatusFile(dos::Handle handle) { return dos::Close(handle); }

}  // namespace

std::vector<uint8_t>& MailRecord() {
  static std::vector<uint8_t> record(records::kMailUserLength, 0);
  return record;
}

std::string MailFirstAddress() { return records::GetText(MailRecord(), records::kMailLineM); }

namespace {

// A job file being taken: renamed from X.CTL to X.CTA, so that no other
// server or pass takes it as well, and held open (denying other opens) until
// its event is queued or the job is dropped; then it is deleted. A server
// killed in between leaves X.CTA unheld, and the next intake finishes it.
// Which way it went is told by X.CTK, written beside the claim before each
// insert of its event: the key 0 the insert tries (order, date, time with
// hundredths, owner), the body's document name, and whether that document
// is counted in docs.dat. The event's own fields hold nothing to spare for
// this (its reserved fields are the Windows client's too).
struct JobClaim {
  std::string path;
  dos::Handle handle = 0;
  bool held = false;
};

// What X.CTK holds.
struct ClaimKey {
  records::EventKey key;
  std::string document;
  bool counted = false;
};

std::string KeyPathOf(const std::string& claim_path) {
  const size_t dot = claim_path.rfind('.');
  return dot == std::string::npos ? std::string() : claim_path.substr(0, dot) + ".CTK";
}

// One line: order|date|time|owner|document|counted. A file cut short by a
// kill reads as none: no insert was tried under the key it was to hold.
void WriteClaimKey(const JobClaim& claim, const ClaimKey& k) {
  const std::string path = KeyPathOf(claim.path);
  if (path.empty()) return;
  dos::TextFile file;
  file.Assign(path);
  if (file.Rewrite() != 0) return;
  file.WriteLine(std::to_string(k.key.queue_order) + "|" + k.key.date + "|" + k.key.time + "|" + k.key.owner + "|" +
                 k.document + "|" + (k.counted ? "1" : "0") + "|");
  file.Close();
}

bool ReadClaimKey(const JobClaim& claim, ClaimKey& k) {
  const std::string path = KeyPathOf(claim.path);
  dos::Handle handle = 0;
  if (path.empty() || dos::Open(path, dos::kRead | dos::kDenyNone, handle) != dos::kOk) return false;
  char text[256] = {};
  uint32_t read = 0;
  dos::ReadAll(handle, text, sizeof text - 1, read);
  dos::Close(handle);
  std::vector<std::string> fields;
  std::string_view rest(text, read);
  for (size_t bar; (bar = rest.find('|')) != std::string_view::npos; rest.remove_prefix(bar + 1))
    fields.emplace_back(rest.substr(0, bar));
  if (fields.size() != 6) return false;
  if (!DecimalValue(fields[0], k.key.queue_order)) return false;
  k.key.date = fields[1];
  k.key.time = fields[2];
  k.key.owner = fields[3];
  k.document = fields[4];
  k.counted = fields[5] == "1";
  return true;
}

std::string TextOf(dos::Handle handle) {
  uint32_t size = 0;
  dos::FileSize(handle, size);
  std::string text(std::min(size, kJobFileLimit), '\0');
  uint32_t read = 0;
  dos::ReadAll(handle, text.data(), static_cast<uint32_t>(text.size()), read);
  text.resize(read);
  return text;
}

// Opens path denying every other open: a file its writer still has open is
// refused, and so is one another server holds.
uint16_t OpenHeld(const std::string& path, dos::Handle& handle) {
  return path.empty() ? uint16_t{dos::kFileNotFound} : dos::Open(path, dos::kRead | dos::kDenyAll, handle);
}

bool Refused(uint16_t result) { return result == dos::kAccessDenied || result == dos::kSharingViolation; }

// Claims the job file name (X.CTL) and reads it into text. Busy: its
// writer holds it, or the claim could not be made; it waits. A job file
// that cannot be opened at all reads as empty and is deleted as it stands.
JobFileRead ClaimJobFile(std::string_view name, JobClaim& claim, std::string& text) {
  const std::string& directory = Settings().job_directory;
  const std::string path = dos::JoinPlainName(directory, name);
  claim = JobClaim{path};
  text.clear();
  dos::Handle handle = 0;
  const uint16_t opened = OpenHeld(path, handle);
  if (Refused(opened)) return JobFileRead::kBusy;
  if (opened != dos::kOk) return JobFileRead::kRead;
  dos::Close(handle);
  const std::string base(name.substr(0, name.rfind('.')));
  const std::string claimed = dos::JoinPlainName(directory, base + ".CTA");
  if (claimed.empty() || dos::Rename(path, claimed) != dos::kOk) return JobFileRead::kBusy;
  claim.path = claimed;
  if (OpenHeld(claimed, claim.handle) != dos::kOk) return JobFileRead::kBusy;
  claim.held = true;
  text = TextOf(claim.handle);
  return JobFileRead::kRead;
}

void ReleaseJobFile(JobClaim& claim) {
  if (claim.held) dos::Close(claim.handle);
  claim.held = false;
  if (claim.path.empty()) return;
  if (const std::string key = KeyPathOf(claim.path); !key.empty()) dos::Delete(key);
  dos::SetAttributes(claim.path, dos::kAttrArchive);
  dos::Delete(claim.path);
}

// The lines of a job file into the form and the mail record.
void ParseJobText(std::string_view text, EventForm& form, bool& notes) {
  notes = false;
  std::vector<uint8_t>& mail = MailRecord();
  std::fill(mail.begin(), mail.end(), 0);
  int bodies = 0;
  for (std::string_view rest = text; !rest.empty();) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ParseJobLine(line, form, bodies, notes);
  }
  form.kind = 1;
  form.status = std::string(records::StatusWords[records::kStatusWaiting]);
  form.api_job = 1;
}

// The steps of one job read from its file (claimed as claim); true when its
// event was queued.
bool TakeJob(const std::string& name, EventForm& form, bool notes, const JobClaim& claim) {
  if (form.date.empty()) {
    const dos::DateTime now = dos::Now();
    form.date = TodayText(now);
    form.time = dos::TwoDigits(now.hour) + ":" + dos::TwoDigits(now.minute) + ":" + dos::TwoDigits(now.hundredths);
  }
  if (const std::string bad = BadFileName(form); !bad.empty()) {
    PrintLine("API job " + name + " dropped, bad file name: " + bad);
    return false;
  }
  if (const std::string linked = LinkedFile(form); !linked.empty()) {
    PrintLine("API job " + name + " dropped, linked file: " + linked);
    return false;
  }
  bool accepted = false;
  if (form.mail_job == 0) {
    UserForm user;
    if (!FindUserById(form.owner, user)) {
      PrintLine("Please register the user first:" + form.owner);
      return false;
    }
    accepted = CompleteUserJob(form, user, notes);
  } else {
    accepted = CheckMailUser(form);
  }
  if (!accepted) return false;
  // A body left for conversion is counted as a queued document is: the
  // conversion step lets go of this name once the pages take its place.
  if (form.ready == 0) records::DocTrackInsert(form);
  ClaimKey claim_key;
  claim_key.document = form.document;
  claim_key.counted = form.mail_job == 0 || form.ready == 0;
  const bool queued = records::AppendEvent(form, nullptr, [&](const records::EventKey& key) {
    claim_key.key = key;
    WriteClaimKey(claim, claim_key);
    KillPoint("intake-keyed");
  });
  if (queued) KillPoint("intake-queued");
  // An event that could not be stored lets go of the use counted for it.
  if (!queued && claim_key.counted) records::DocTrackDeleteEqual(form.document);
  return queued;
}

// True when event.dat holds a job-file event with the document, found by
// key 1: the event of the claim under a key 0 it has had since (a retry
// takes a new moment, a claim for sending order 0).
bool JobEventOfDocument(const std::string& document) {
  std::array<uint8_t, 13> key{};  // key 1: the document name, zero-terminated
  std::copy_n(document.begin(), std::min<size_t>(document.size(), key.size() - 1), key.begin());
  for (uint16_t status = records::EventFileCallAt(records::kOpGetEqual, key, 1); status == records::kSuccess;
       status = records::EventFileCall(records::kOpGetNext, 1)) {
    EventForm stored;
    records::LoadEvent(stored);
    if (stored.document != document) break;
    if (stored.api_job == 1) return true;
  }
  return false;
}

// What became of the job of a claim a killed intake left: true when its
// event went into event.dat (it is there, or it has been sent or deleted
// since); false when no insert of it was made.
bool ClaimWasQueued(const JobClaim& claim, const std::string& name) {
  ClaimKey k;
  if (!ReadClaimKey(claim, k)) return false;
  bool there = false;
  if (records::PeekEvent(k.key)) {
    EventForm stored;
    records::LoadEvent(stored);
    // The key of an insert that met a duplicate names the other event.
    there = stored.api_job == 1 && stored.document == k.document;
  }
  if (there || (!k.document.empty() && JobEventOfDocument(k.document))) {
    PrintLine("API job " + name + " queued before, its claim removed");
    return true;
  }
  // Not in the queue: a counted document whose record has gone, or has been
  // filed, belonged to an event that was sent (or deleted) since.
  int16_t outcome = records::kOutcomeCounted;
  if (k.counted && (!records::DocTrackOutcome(k.document, outcome) || outcome != records::kOutcomeCounted)) {
    PrintLine("API job " + name + " sent or deleted since, not queued again");
    return true;
  }
  // Never stored: the use of its document counted for it goes with it.
  if (k.counted) records::DocTrackDeleteEqual(k.document);
  return false;
}

// Job files a killed intake left claimed: each is finished, unless another
// server holds it.
void FinishClaimedJobFiles() {
  const ServerSettings& s = Settings();
  std::vector<std::string> names;
  dos::FindData found;
  for (uint16_t status = dos::FindFirst(s.job_directory + "*.CTA", 0, found);
       status == dos::kOk && names.size() < static_cast<size_t>(kJobFilesPerPass); status = dos::FindNext(found))
    names.push_back(found.name);
  for (const std::string& name : names) {
    JobClaim claim{dos::JoinPlainName(s.job_directory, name)};
    if (OpenHeld(claim.path, claim.handle) != dos::kOk) continue;
    claim.held = true;
    EventForm form;
    bool notes = false;
    ParseJobText(TextOf(claim.handle), form, notes);
    if (!ClaimWasQueued(claim, name)) {
      PrintLine("API job " + name + " taken again");
      TakeJob(name, form, notes, claim);
    }
    ReleaseJobFile(claim);
  }
}

}  // namespace

JobFileRead ParseJobFile(std::string_view name, EventForm& form, bool& notes) {
  JobClaim claim;
  std::string text;
  if (ClaimJobFile(name, claim, text) == JobFileRead::kBusy) {
    if (claim.held) dos::Close(claim.handle);
    return JobFileRead::kBusy;
  }
  ParseJobText(text, form, notes);
  ReleaseJobFile(claim);
  return JobFileRead::kRead;
}

void ReadJobFiles() {
  const ServerSettings& s = Settings();
  SetAsideUnreadableJobFiles();
  std::vector<std::string> names;
  dos::FindData found;
  for (uint16_t status = dos::FindFirst(s.job_directory + "*.CTL", 0, found);
       status == dos::kOk && names.size() < static_cast<size_t>(kJobFilesPerPass); status = dos::FindNext(found))
    names.push_back(found.name);
  dos::FindData claimed;
  const bool leftovers = dos::FindFirst(s.job_directory + "*.CTA", 0, claimed) == dos::kOk;
  if ((names.empty() && !leftovers) || !records::OpenEventFile()) return;
  if (leftovers) FinishClaimedJobFiles();

  for (const std::string& name : names) {
    JobClaim claim;
    std::string text;
    if (ClaimJobFile(name, claim, text) == JobFileRead::kBusy) {
      if (claim.held) dos::Close(claim.handle);
      continue;
    }
    EventForm form;
    bool notes = false;
    ParseJobText(text, form, notes);
    TakeJob(name, form, notes, claim);
    ReleaseJobFile(claim);
  }
}

bool CheckMailUser(EventForm& form) {
  DeviceResult result;
  result.date = form.date;
  result.time = form.time;
  result.status = std::string(records::StatusWords[records::kStatusUserNotRegistrated]);
  FillResult(result, form);

  std::string address;
  for (const records::Field& line : kAddressLines) address += records::GetText(MailRecord(), line);
  if (FindMailRec(address, 2)) {
    const std::string user_name = records::GetText(MailRecord(), records::kMailUserName);
    UserForm user;
    if (FindUserById(user_name, user)) {
      form.owner = Cut(user.user_id, 20);
      if (form.cover_used == 1 && form.cover_page.empty())
        form.cover_page = records::GetText(MailRecord(), records::kMailCoverPage);
      if (form.cover_used == 1 && form.cover_page.empty()) form.cover_page = "COVER.CAS";
      if (form.sender_name.empty()) form.sender_name = Cut(user.user_name, 32);
      form.entry_id = Cut(form.document, 8);
      if (form.ready == 1)
        PrintLine("E-Mail API No Conversion >" + form.document + "+" + std::to_string(form.attachment_count) +
                  " Attachments");
      return true;
    }
    result.result_code = kMailUserRemoved;
    PrintLine("This Mail-user has been removed from Velmira. " + user_name);
    if (!WriteStatusBack(result, form, 0)) PrintLine("Not possible to deliver status back via E-Mail");
    return false;
  }
  result.result_code = kMailUserUnknown;
  PrintLine("This Mail-user is not registrated to Velmira. " +
            records::GetText(MailRecord(), records::kMailUserName));
  if (!WriteStatusBack(result, form, 0)) PrintLine("Not possible to deliver status back");
  return false;
}

bool FindMailRec(std::string_view key, int key_number) {
  if (records::OpenRecordFile(RecordFile::kMail) != records::kSuccess) return false;
  const uint16_t status = records::FindRecord(RecordFile::kMail, key, static_cast<int16_t>(key_number));
  const bool found = status == records::kSuccess;
  if (found) {
    const records::Bytes record = records::RecordBuffer(RecordFile::kMail);
    MailRecord().assign(record.begin(), record.end());
  } else if (status != records::kKeyNotFound) {
    LogRecordStatus("OPEN", status);
  }
  records::CloseRecordFile(RecordFile::kMail);
  return found;
}

bool WriteStatusBack(const DeviceResult& result, const EventForm& event, int direction) {
  const ServerSettings& s = Settings();
  const std::vector<uint8_t>& mail = MailRecord();
  int16_t kind = static_cast<int16_t>(records::GetInt(mail, records::kMailKind));
  if (kind < 1 || kind >= static_cast<int16_t>(kKindNames.size())) kind = kKindCcm;
  const std::string kind_name(kKindNames[static_cast<size_t>(kind)]);

  dos::Handle handle = 0;
  std::string path;
  if (OpenStatusFile(s.root + (direction == 0 ? "FaxOut\\" : "FaxIn\\"), "." + kind_name, handle, path) != dos::kOk)
    return false;

  std::string text = "U:" + kind_name + "\r\n";
  const char* const address_keys[] = {"M:", "P:", "D:", "L:"};
  for (size_t k = 0; k < 4; ++k) text += address_keys[k] + records::GetText(mail, kAddressLines[k]) + "\r\n";
  text += "RESULTS:" + std::to_string(result.result_code) + "|PAGES:" + std::to_string(result.pages) +
          "|DURATION:" + std::to_string(result.duration) + "|TIME:" + DateTimeStamp() + "|CSI:" + result.remote_id;
  if (direction == 0) text += "|FAXNR:" + event.fax_number;
  if (!event.company.empty()) text += "|ORGN:" + event.company;
  text += "\r\n";
  text += "BDY:" + event.document + (event.text_body == 1 ? "|TXT:" : "|FAX:") + "\r\n";
  for (const std::string& attachment : event.attachments)
    if (!attachment.empty()) text += "BDY:" + attachment + "|FAX:\r\n";

  uint32_t written = 0;
  const uint16_t wrote = dos::WriteAll(handle, text.data(), static_cast<uint32_t>(text.size()), written);
  if (direction == 0) PrintLine("API Status back file-service");
  const uint16_t closed = CloseStatusFile(handle);
  return wrote == dos::kOk && written == text.size() && closed == dos::kOk;
}

}  // namespace server
