#include "tools/fax_support.h"

#include <algorithm>
#include <cstdio>

#include "dosclient/cabinet_counter.h"
#include "dosclient/client_util.h"
#include "dosclient/user_record.h"
#include "platform/dos/dos_clock.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/drives.h"
#include "server/charset.h"
#include "server/hex_text.h"
#include "server/records/doc_tracking.h"
#include "server/records/document_record.h"
#include "server/stamp_names.h"
#include "server/records/event_queue.h"
#include "server/records/record_walk.h"
#include "server/records/event_record.h"
#include "server/records/folder_entry.h"
#include "server/records/history_record.h"
#include "server/records/receive_record.h"
#include "server/records/record_manager.h"
#include "server/server_settings.h"

namespace e2e {
namespace {

constexpr uint32_t kDcxIdentification = 0x3ADE68B1;

bool IsDcxFile(const std::string& host_path) {
  FILE* f = std::fopen(host_path.c_str(), "rb");
  if (f == nullptr) return false;
  uint8_t id[4] = {0, 0, 0, 0};
  const size_t got = std::fread(id, 1, 4, f);
  std::fclose(f);
  return got == 4 && records::Le32(records::ConstBytes(id, 4), 0) == kDcxIdentification;
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Copies a host file to a new DOS file; answers 0 or the DOS error. A copy
// that fails is removed, so that nothing of it stays behind.
uint16_t CopyDocument(const std::string& source, const std::string& target) {
  dos::Handle from = 0;
  if (const uint16_t e = dos::Open(DosPath(source), dos::kRead, from); e != 0) return e;
  dos::Handle to = 0;
  if (const uint16_t e = dos::CreateNew(target, 0, to); e != 0) {
    dos::Close(from);
    return e;
  }
  std::vector<uint8_t> block(32768);
  uint16_t result = 0;
  for (;;) {
    uint32_t got = 0, written = 0;
    if ((result = dos::ReadAll(from, block.data(), static_cast<uint32_t>(block.size()), got)) != 0 || got == 0) break;
    result = dos::WriteAll(to, block.data(), got, written);
    if (result == 0 && written < got) result = dos::kDiskFull;
    if (result != 0) break;
  }
  dos::Close(from);
  const uint16_t closed = dos::Close(to);
  if (result == 0) result = closed;
  if (result != 0) dos::Delete(target);
  return result;
}

// Why a DOS call failed, in words.
std::string DosReason(uint16_t error) {
  switch (error) {
    case dos::kDiskFull: return "the disk is full";
    case dos::kFileNotFound: return "the file does not exist";
    case dos::kPathNotFound: return "the path does not exist";
    case dos::kAccessDenied: return "access is denied";
    default: return "DOS error " + std::to_string(error);
  }
}

// Why the record manager refused, in words.
std::string RecordReason(uint16_t status) {
  switch (status) {
    case 18: return "the disk is full (record manager status 18)";
    case 20: return "the record manager is not loaded (status 20)";
    case 5: return "every moment of the next hour is taken (record manager status 5)";
    case 2: return "the file cannot be read (record manager status 2)";
    case 30: return "the file is damaged: it is no record manager file (record manager status 30)";
    default: return "record manager status " + std::to_string(status);
  }
}

// Why event.dat does not open: the status of a plain open of it (the open
// that failed has reported it on the console already).
uint16_t EventFileOpenStatus(const std::string& root) {
  records::PositionBlock block{};
  std::vector<uint8_t> data(records::kEventRecordLength, 0);
  const std::string path = root + "INI\\event.dat";
  std::vector<char> key(path.begin(), path.end());
  key.push_back(0);
  uint16_t length = static_cast<uint16_t>(data.size());
  const uint16_t status = records::RecordManagerCall(records::kOpOpen, block, data.data(), length, key.data(), 0,
                                                     static_cast<uint16_t>(key.size()));
  if (status == records::kSuccess) {
    length = 0;
    records::RecordManagerCall(records::kOpClose, block, data.data(), length, key.data(), 0,
                               static_cast<uint16_t>(key.size()));
  }
  return status;
}

}  // namespace

std::string DosPath(const std::string& path) {
  dos::ResolvedPath resolved;
  return dos::ResolvePath(path, resolved) == 0 ? resolved.dos : path;
}

std::string DosRoot(const std::string& root) {
  std::string dos = DosPath(root);
  if (!dos.empty() && dos.back() != '\\') dos += '\\';
  return dos;
}

bool QueueFax(const FaxRequest& request, QueuedFax& queued, std::string* error) {
  const std::string root = DosRoot(request.root);
  server::Settings().root = root;

  dosclient::UserRecord user;
  user.user_id = request.user;
  if (!dosclient::LoadUserRecord(root, user)) {
    if (error) *error = "no user " + request.user + " in " + root + "INI\\USERS.DAT";
    return false;
  }
  const uint16_t user_number = static_cast<uint16_t>(user.user_number);
  const bool dcx = IsDcxFile(request.file);
  const std::string document = request.convert ? server::StampNameP()
                                               : std::string(dcx ? "S" : "I") +
                                                     dosclient::NextDocumentNumber(root, user.user_id) + "001." +
                                                     server::Hex3(user_number);
  const std::string target = root + (request.convert ? "FaxOut\\" : "Docs\\") + document;
  if (const uint16_t e = CopyDocument(request.file, target); e != 0) {
    if (error) *error = "cannot copy " + request.file + " to " + target + ": " + DosReason(e);
    return false;
  }

  // As the send dialog fills the form for "send now" into the Default folder.
  records::EventForm form;
  const dos::DateTime now = dos::AddSeconds(dos::Now(), -60);
  form.date = dos::TwoDigits(now.day) + "/" + dos::TwoDigits(now.month) + "/" + dos::TwoDigits(now.year % 100);
  form.time = dos::TwoDigits(now.hour) + ":" + dos::TwoDigits(now.minute);
  form.kind = 1;
  form.owner = user.user_id;
  form.user_number = user.user_number;
  form.fax_number = request.number.substr(0, 47);
  form.recipient = request.recipient.substr(0, 32);
  form.company = request.company.substr(0, 32);
  form.subject = request.subject.substr(0, 30);
  form.status = "Waiting   ";
  form.queue_order = user.queue_level;
  form.sender_name = user.user_name.substr(0, 32);
  form.folder_name = "Default";
  form.folder_id = server::Hex3(user_number) + "01000";
  // Every inserted event says 1, as the client's and the job-file intake's
  // do: the document is the folder entry's once the fax is filed.
  form.api_job = 1;
  form.entry_id = form.folder_id.substr(0, 5) + dosclient::TakeFilingNumber(root, user.user_id, 1);
  form.state = request.job_file ? 0 : 1;
  form.ready = request.convert ? 0 : 1;
  form.text_body = dcx || request.convert ? 0 : 1;
  form.document = document;
  if (!request.cover_page.empty()) {
    form.cover_page = request.cover_page.substr(0, 12);
    form.cover_used = 1;
  }

  // Every queued body is counted, the one that waits for conversion too:
  // the conversion releases that name when the pages take its place.
  records::DocTrackInsert(form);
  uint16_t status = 0;
  const bool opened = records::OpenEventFile();
  if (!opened) status = EventFileOpenStatus(root);
  if (!opened || !records::AppendEvent(form, &status)) {
    if (error) {
      *error = "the event could not be stored in " + root + "INI\\event.dat";
      if (status != 0) *error += ": " + RecordReason(status);
    }
    // Nothing of the refused fax stays: its use of the document goes, and
    // with it the document's record and its copy (the counter numbers it
    // took are not given back: another sender may hold later ones).
    const bool released = records::DocTrackDeleteEqual(document);
    if (request.convert || !released) dos::Delete(target);
    records::CloseEventFile(false);
    return false;
  }
  records::CloseEventFile(false);
  queued.entry_id = form.entry_id;
  queued.document = document;
  return true;
}

std::vector<std::vector<uint8_t>> ReadRecords(const std::string& dos_path, uint16_t length) {
  return records::ReadAllRecords(dos_path, length);
}

std::span<const records::Field> LayoutOf(const std::string& path, uint16_t& length) {
  const std::string name = Lower(path.substr(path.find_last_of("\\/") + 1));
  if (name == "event.dat") {
    length = records::kEventRecordLength;
    return records::kEventRecordFields;
  }
  if (name == "history.dat") {
    length = records::kHistoryRecordLength;
    return records::kHistoryRecordFields;
  }
  if (name == "m_receiv.dat") {
    length = records::kReceiveRecordLength;
    return records::kReceiveRecordFields;
  }
  if (name == "docs.dat") {
    length = records::kDocumentRecordLength;
    return records::kDocumentRecordFields;
  }
  length = records::kFolderEntryLength;
  return records::kFolderEntryFields;
}

std::string FormatRecord(std::span<const records::Field> layout, records::ConstBytes record) {
  std::string text;
  for (const records::Field& f : layout) {
    if (f.name.starts_with("reserved") || f.type == records::kBytes) continue;
    std::string value;
    switch (f.type) {
      case records::kText:
      case records::kFixedText: value = records::GetText(record, f); break;
      case records::kDate: {
        const records::Date d = records::GetDate(record, f);
        value = dos::TwoDigits(d.day) + "/" + dos::TwoDigits(d.month) + "/" + std::to_string(d.year);
        break;
      }
      default: {
        const int64_t v = records::GetInt(record, f);
        if (v != 0) value = std::to_string(v);
        break;
      }
    }
    if (value.empty()) continue;
    std::string name(f.name);
    name.resize(std::max<size_t>(name.size(), 17), ' ');
    text += "  " + name + " " + value + "\n";
  }
  return text;
}

}  // namespace e2e
