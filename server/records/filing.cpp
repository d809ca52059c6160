#include "server/records/filing.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <limits>
#include <tuple>
#include <thread>
#include <vector>

#include "platform/dos/dos_env.h"
#include "platform/dos/drives.h"
#include "server/charset.h"
#include "server/console.h"
#include "server/date_text.h"
#include "server/line_slot.h"
#include "server/records/folder_entry.h"
#include "server/records/history_record.h"
#include "server/records/receive_record.h"
#include "server/records/routing_records.h"
#include "server/server_log.h"
#include "server/server_settings.h"
#include "server/text_util.h"

namespace records {
namespace {

// Inserts keyed by the second give up after this many duplicates, so a file
// that answers 5 to everything cannot hold the server for long (a burst
// needs only a few, and waits at most about a second: see InsertStamped).
constexpr int kStampTries = 600;

// Seconds a stamp may run ahead of the clock by default.
constexpr int64_t kDefaultStampLead = 60;

// Key 0 of history.dat (date and time) and key 1 of a folder file (entry id).
constexpr size_t kHistoryKeyLength = 13;
constexpr size_t kFolderEntryIdLength = 9;

// The bit of a line's incoming word that keeps history of received faxes.
constexpr int16_t kIncomingHistory = 8;

// One record file of this module: its position block and record buffer.
struct OpenFile {
  explicit OpenFile(uint16_t record_length) : buffer(record_length, 0) {}
  PositionBlock block{};
  std::vector<uint8_t> buffer;
  std::array<uint8_t, 256> key{};
};

OpenFile& FolderFile() {
  static OpenFile file(kFolderEntryLength);
  return file;
}

struct HistoryState {
  OpenFile file{kHistoryRecordLength};
  bool open = false;
};
HistoryState& History() {
  static HistoryState state;
  return state;
}

OpenFile& ReceiveFile() {
  static OpenFile file(kReceiveRecordLength);
  return file;
}

// An operation on the file's block with its key buffer; the record buffer
// takes what a get reads only when the get succeeds.
uint16_t Call(OpenFile& file, uint16_t operation, int16_t key_number = 0) {
  std::vector<uint8_t> data = file.buffer;
  uint16_t length = static_cast<uint16_t>(data.size());
  const uint16_t status = RecordManagerCall(operation, file.block, data.data(), length, file.key.data(),
                                            key_number, static_cast<uint16_t>(file.key.size()));
  if (status == kSuccess && length == file.buffer.size()) file.buffer = std::move(data);
  return status;
}

// Open (operation 0) with the path as key buffer and a zeroed owner buffer
// of the record length.
uint16_t OpenPath(PositionBlock& block, std::string_view path, uint16_t record_length) {
  std::vector<uint8_t> owner(record_length, 0);
  uint16_t length = record_length;
  std::vector<char> key(path.begin(), path.end());
  key.push_back(0);
  return RecordManagerCall(kOpOpen, block, owner.data(), length, key.data(), 0,
                           static_cast<uint16_t>(std::min<size_t>(key.size(), 0xFFFF)));
}

uint16_t Close(OpenFile& file) {
  const uint16_t status = Call(file, kOpClose);
  if (status == kSuccess) file.block = PositionBlock{};
  return status;
}

std::tuple<int, int, int, int, int, int> SecondOf(const dos::DateTime& t) {
  return {t.year, t.month, t.day, t.hour, t.minute, t.second};
}

// The moment a record of this module holds (date at 0, "hh:mm:ss" at 4 in
// every file of it); false when it is no moment.
bool LastStampOf(const std::vector<uint8_t>& data, dos::DateTime& last) {
  if (data.size() < 13) return false;
  const auto digits = [&](size_t at) {
    const int hi = data[at] - '0', lo = data[at + 1] - '0';
    return (hi < 0 || hi > 9 || lo < 0 || lo > 9) ? -1 : hi * 10 + lo;
  };
  last = dos::DateTime{};
  last.day = data[0];
  last.month = data[1];
  last.year = data[2] | (data[3] << 8);
  last.hour = digits(4);
  last.minute = digits(7);
  last.second = digits(10);
  return last.day >= 1 && last.month >= 1 && last.month <= 12 && last.hour >= 0 && last.hour < 24 &&
         last.minute >= 0 && last.minute < 60 && last.second >= 0 && last.second < 60;
}

// The moment of the last record by key 0, or false when the file has none
// or it cannot be read.
bool LastStamp(OpenFile& file, dos::DateTime& last) {
  std::vector<uint8_t> data(file.buffer.size(), 0);
  uint16_t length = static_cast<uint16_t>(data.size());
  if (RecordManagerCall(kOpGetLast, file.block, data.data(), length, file.key.data(), 0,
                        static_cast<uint16_t>(file.key.size())) != kSuccess) {
    return false;
  }
  return LastStampOf(data, last);
}

// Seconds a stamp may run ahead of the clock: VELMIRA_STAMP_LEAD (0 to
// 3600), else a minute.
int64_t StampLead() {
  int16_t value = 0;
  if (server::DecimalValue(dos::GetEnv("VELMIRA_STAMP_LEAD"), value) && value >= 0 && value <= 3600) return value;
  return kDefaultStampLead;
}

// Waits until the clock shows a later second than moment.
void WaitForNextSecond(const dos::DateTime& moment) {
  while (SecondOf(dos::Now()) <= SecondOf(moment)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Inserts the record that encode makes for a moment, stamped now. The key is
// the time to the second, so a burst of filings into one file meets its own
// records: a duplicate key takes the second after the file's last record (or
// now, when that lies in the past), so every filing finds a free key in a
// few tries, and the stamps run ahead of the clock while the burst lasts,
// but never more than StampLead(): a filing that would go further waits for
// the clock's next second, so a sustained burst is stored at the rate the
// key allows and none is lost.
uint16_t InsertStamped(OpenFile& file,
                       const std::function<std::vector<uint8_t>(const dos::DateTime&)>& encode) {
  const int64_t lead = StampLead();
  dos::DateTime moment = dos::Now();
  uint16_t status = kDuplicateKey;
  for (int tries = 0; tries < kStampTries && status == kDuplicateKey; ++tries) {
    file.buffer = encode(moment);
    status = Call(file, kOpInsert);
    if (status != kDuplicateKey) break;
    const dos::DateTime now = dos::Now();
    dos::DateTime last;
    // A last record more than an hour ahead carries a wrong clock: stamping
    // after it would carry that error on, so such a file steps second by second.
    if (LastStamp(file, last) && SecondOf(last) >= SecondOf(now) &&
        SecondOf(last) <= SecondOf(dos::AddSeconds(now, 3600))) {
      moment = dos::AddSeconds(last, 1);
      if (SecondOf(moment) > SecondOf(dos::AddSeconds(now, lead))) {
        WaitForNextSecond(now);
        moment = dos::AddSeconds(last, 1);
      }
    } else if (SecondOf(now) > SecondOf(moment)) {
      moment = now;
    } else {
      moment = dos::AddSeconds(moment, 1);
    }
  }
  return status;
}

// A folder file's path carries a folder id from an event record: its last
// component must be a plain name, and no component may climb out of the
// Folders\ directory.
bool IsFolderFilePath(std::string_view path) {
  for (size_t start = 0;;) {
    const size_t end = path.find_first_of("\\/", start);
    const std::string_view part = path.substr(start, end == std::string_view::npos ? end : end - start);
    if (part == "..") return false;
    if (end == std::string_view::npos) return dos::IsPlainName(part.substr(part.find_last_of(':') + 1));
    start = end + 1;
  }
}

int16_t ClampToInt16(int64_t value) {
  return static_cast<int16_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

// --- the routing and mail files ---

struct FamilyMember {
  const char* directory;  // under the root
  const char* name;       // empty for the member file, whose name is given
  uint16_t record_length;
  size_t key_text;  // longest key text a find takes
};

const FamilyMember& MemberOf(RecordFile file) {
  static const FamilyMember kMembers[] = {
      {"FaxIn\\Inbound\\", "Groups.dat", 64, 50},
      {"FaxIn\\Inbound\\", "", 23, 50},
      {"FaxIn\\Inbound\\", "CSIGROUP.dat", 113, 21},
      {"FaxIn\\Inbound\\", "RCSI.DAT", 362, 21},
      {"INI\\", "VMMail.dat", 1574, 255},
  };
  return kMembers[static_cast<int>(file)];
}

OpenFile& FamilyFile(RecordFile file) {
  static OpenFile files[] = {OpenFile(64), OpenFile(23), OpenFile(113), OpenFile(362), OpenFile(1574)};
  return files[static_cast<int>(file)];
}

}  // namespace

bool OpenWithCreation(PositionBlock& block, std::string_view path, const FileSpec& file_spec,
                      const OpenContexts& contexts) {
  uint16_t status = OpenPath(block, path, file_spec.record_length);
  if (status == kSuccess) {
    // A success clears a failure of this open that kept repeating.
    server::LogRecordStatus(contexts.open, status);
    return true;
  }
  if (status != kFileNotFound) {
    server::LogRecordStatus(contexts.open, status);
    return false;
  }
  std::vector<uint8_t> create = EncodeCreateSpec(file_spec);
  uint16_t length = static_cast<uint16_t>(create.size());
  std::vector<char> key(path.begin(), path.end());
  key.push_back(0);
  PositionBlock unused{};
  status = RecordManagerCall(kOpCreate, unused, create.data(), length, key.data(), 0,
                             static_cast<uint16_t>(std::min<size_t>(key.size(), 0xFFFF)));
  if (server::LogRecordStatus(contexts.create, status)) return false;
  status = OpenPath(block, path, file_spec.record_length);
  return !server::LogRecordStatus(contexts.reopen, status);
}

std::string OwnRoot() {
  const server::ServerSettings& s = server::Settings();
  std::string root = s.root;
  if (!root.empty() && !s.drive_list.empty()) root[0] = s.drive_list[0];
  return root;
}

// --- folder files ---

bool FolderOpen(std::string_view path) {
  const uint16_t status = IsFolderFilePath(path) ? OpenPath(FolderFile().block, path, kFolderEntryLength)
                                                 : uint16_t{kInvalidFileName};
  return !server::LogRecordStatus("Folder OPEN 1", status);
}

uint16_t FolderInsert(const server::DeviceResult& result) {
  return InsertStamped(FolderFile(),
                       [&](const dos::DateTime& moment) { return EncodeFolderEntry(result, moment); });
}

bool FolderHolds(const server::DeviceResult& result, dos::DateTime& stamp) {
  if (result.entry_id.empty()) return false;
  OpenFile& file = FolderFile();
  file.key.fill(0);
  std::copy_n(result.entry_id.begin(), std::min<size_t>(result.entry_id.size(), kFolderEntryIdLength - 1),
              file.key.begin());
  // Key 1 allows duplicates: every entry with the id is looked at. The
  // buffer is put back after, so that the insert that may follow starts
  // from a clean one.
  const std::vector<uint8_t> kept = file.buffer;
  bool held = false;
  uint16_t status = Call(file, kOpGetEqual, 1);
  for (int n = 0; status == kSuccess && n < 1000; ++n) {
    const ConstBytes entry(file.buffer);
    if (GetText(entry, kEntryEntryId) != result.entry_id) break;
    // The members of a group fax share entry id and document, and two of
    // them may share a number: the recipient tells them apart.
    std::vector<uint8_t> own(file.buffer.size(), 0);
    PutText(Bytes(own), kEntryRecipient, result.recipient);
    if (GetText(entry, kEntryDocument) == result.document && GetText(entry, kEntryFaxNumber) == result.fax_number &&
        GetText(entry, kEntryRecipient) == GetText(ConstBytes(own), kEntryRecipient)) {
      held = LastStampOf(file.buffer, stamp);
      if (!held) stamp = dos::Now();
      held = true;
      break;
    }
    status = Call(file, kOpGetNext, 1);
  }
  file.buffer = kept;
  return held;
}

bool FolderHoldsReceived(const server::DeviceResult& result, dos::DateTime& stamp) {
  OpenFile& file = FolderFile();
  // Received faxes are filed without an entry id: the walk goes over the
  // folder's entries from the newest back.
  const std::vector<uint8_t> kept = file.buffer;
  file.key.fill(0);
  std::vector<uint8_t> own(file.buffer.size(), 0);
  PutText(Bytes(own), kEntrySubject, result.subject);
  PutText(Bytes(own), kEntryRecipient, result.recipient);
  bool held = false;
  for (uint16_t status = Call(file, kOpGetLast, 0); status == kSuccess; status = Call(file, kOpGetPrevious, 0)) {
    const ConstBytes entry(file.buffer);
    if (GetText(entry, kEntryEntryId).empty() && GetText(entry, kEntryDocument) == result.document &&
        GetText(entry, kEntrySubject) == GetText(ConstBytes(own), kEntrySubject) &&
        GetText(entry, kEntryRecipient) == GetText(ConstBytes(own), kEntryRecipient)) {
      held = true;
      if (!LastStampOf(file.buffer, stamp)) stamp = dos::Now();
      break;
    }
  }
  file.buffer = kept;
  return held;
}

void FolderClose() { server::LogRecordStatus("FOLDER close 23", Close(FolderFile())); }

// --- history.dat ---

bool OpenHistoryFile() {
  HistoryState& history = History();
  if (history.open) return true;
  history.open = OpenWithCreation(history.file.block, OwnRoot() + "Folders\\" + "history.dat",
                                  HistoryFileSpec(), {"History 4", "History 5", "History 6"});
  return history.open;
}

bool CloseHistoryFile(bool reopen) {
  HistoryState& history = History();
  if (history.open) {
    if (server::LogRecordStatus("HISTORY close 18", Close(history.file))) return false;
    history.open = false;
  }
  return reopen ? OpenHistoryFile() : true;
}

bool HistoryInsert(const server::DeviceResult& result, const EventForm& event) {
  if (!OpenHistoryFile()) return false;
  const uint16_t status = InsertStamped(
      History().file, [&](const dos::DateTime& moment) { return EncodeHistory(result, event, moment); });
  if (server::LogRecordStatus("HISTORY Insert 19", status)) return false;
  if (server::Settings().debug) server::PrintLine("AppEND OK To:> History folder ");
  return true;
}

bool HistoryHolds(const server::DeviceResult& result, const EventForm& event, const dos::DateTime& near) {
  if (!OpenHistoryFile()) return false;
  OpenFile& file = History().file;
  const int64_t lead = StampLead();
  const auto until = SecondOf(dos::AddSeconds(near, 2 * lead + 60));
  const std::vector<uint8_t> probe = EncodeHistory(result, event, dos::AddSeconds(near, -lead - 2));
  file.key.fill(0);
  std::copy_n(probe.begin(), kHistoryKeyLength, file.key.begin());
  const std::vector<uint8_t> kept = file.buffer;
  const ConstBytes w(probe);
  bool held = false;
  uint16_t status = Call(file, kOpGetGreaterOrEqual, 0);
  for (int n = 0; status == kSuccess && n < 10000; ++n) {
    const ConstBytes h(file.buffer);
    dos::DateTime at;
    if (LastStampOf(file.buffer, at) && SecondOf(at) > until) break;
    if (GetText(h, kHistStatus) == GetText(w, kHistStatus) && GetText(h, kHistOwner) == GetText(w, kHistOwner) &&
        GetText(h, kHistDocument) == GetText(w, kHistDocument) &&
        GetText(h, kHistFaxNumber) == GetText(w, kHistFaxNumber)) {
      held = true;
      break;
    }
    status = Call(file, kOpGetNext, 0);
  }
  file.buffer = kept;
  return held;
}

bool HistoryHoldsSince(const server::DeviceResult& result, const EventForm& event, const dos::DateTime& since) {
  if (!OpenHistoryFile()) return false;
  OpenFile& file = History().file;
  const std::vector<uint8_t> probe = EncodeHistory(result, event, since);
  const ConstBytes w(probe);
  const std::vector<uint8_t> kept = file.buffer;
  file.key.fill(0);
  bool held = false;
  for (uint16_t status = Call(file, kOpGetLast, 0); status == kSuccess; status = Call(file, kOpGetPrevious, 0)) {
    dos::DateTime at;
    if (LastStampOf(file.buffer, at) && SecondOf(at) < SecondOf(since)) break;
    const ConstBytes h(file.buffer);
    if (GetText(h, kHistStatus) == GetText(w, kHistStatus) && GetText(h, kHistOwner) == GetText(w, kHistOwner) &&
        GetText(h, kHistDocument) == GetText(w, kHistDocument) &&
        GetText(h, kHistFaxNumber) == GetText(w, kHistFaxNumber)) {
      held = true;
      break;
    }
  }
  file.buffer = kept;
  return held;
}

// --- m_receiv.dat ---

bool OpenReceiveFile() {
  return OpenWithCreation(ReceiveFile().block, server::Settings().root + "FaxIn\\" + "m_receiv.dat",
                          ReceiveFileSpec(), {"Receive 7", "RECEIVE 8", "RECEIVE 9"});
}

bool InsertMasterReceive(const server::ReceivedFax& received, int line) {
  if (!OpenReceiveFile()) return false;
  // A fax taken before may be listed already, by a filing that was cut
  // short after its insert: it is not listed twice, and its history record
  // is written when that filing did not get so far.
  dos::DateTime listed_at;
  const bool listed_before = received.recovered && ReceiveHolds(received.path, listed_at);
  uint16_t status = kSuccess;
  if (!listed_before)
    status = InsertStamped(ReceiveFile(), [&](const dos::DateTime& moment) { return EncodeReceive(received, moment); });
  const bool listed = !server::LogRecordStatus("RECEIV Insert 20", status);
  if (listed && !listed_before)
    server::PrintLine(server::ToDosText(server::DateTimeStamp() + " Line " + std::to_string(line) +
                                        " received fax from CSID " + received.remote_id));

  if (listed) {
    server::DeviceResult result;
    result.status = std::string(StatusWords[kStatusReceived]);
    result.duration = ClampToInt16(int64_t{received.connect_hours} * 3600 +
                                   int64_t{received.connect_minutes} * 60 + received.connect_seconds);
    result.pages = ClampToInt16(received.pages);
    EventForm event;
    event.sender_name = received.remote_id;
    if ((server::Line(line).incoming & kIncomingHistory) != 0 &&
        (!listed_before || !HistoryHolds(result, event, listed_at)))
      HistoryInsert(result, event);
  }

  server::LogRecordStatus("RECEIV close 21", Close(ReceiveFile()));
  return listed;
}

bool ReceiveHolds(std::string_view path, dos::DateTime& stamp) {
  OpenFile& file = ReceiveFile();
  const std::vector<uint8_t> kept = file.buffer;
  file.key.fill(0);
  bool held = false;
  // From the newest record back: a fax taken again is mostly one listed
  // shortly before.
  for (uint16_t status = Call(file, kOpGetLast, 0); status == kSuccess; status = Call(file, kOpGetPrevious, 0)) {
    if (GetText(ConstBytes(file.buffer), kRecvPath) == path) {
      held = true;
      if (!LastStampOf(file.buffer, stamp)) stamp = dos::Now();
      break;
    }
  }
  file.buffer = kept;
  return held;
}

// --- routing and mail files ---

uint16_t RecordFileLength(RecordFile file) { return MemberOf(file).record_length; }

std::string RecordFilePath(RecordFile file, std::string_view member_file) {
  const FamilyMember& member = MemberOf(file);
  const std::string directory = server::Settings().root + member.directory;
  if (file == RecordFile::kMembers) return dos::JoinPlainName(directory, member_file);
  return directory + member.name;
}

uint16_t OpenRecordFile(RecordFile file, std::string_view member_file) {
  const std::string path = RecordFilePath(file, member_file);
  const uint16_t status = path.empty() ? uint16_t{kInvalidFileName}
                                       : OpenPath(FamilyFile(file).block, path, RecordFileLength(file));
  server::LogRecordStatus("OPEN", status);
  return status;
}

bool OpenRemoteCsiFile() {
  return OpenWithCreation(FamilyFile(RecordFile::kRemoteCsi).block, RecordFilePath(RecordFile::kRemoteCsi),
                          RemoteCsiFileSpec(), {"Group 1", "Group 2", "Group 3"});
}

uint16_t CloseRecordFile(RecordFile file) {
  const uint16_t status = Close(FamilyFile(file));
  server::LogRecordStatus("CLOSE", status);
  return status;
}

uint16_t FindRecord(RecordFile file, std::string_view key, int16_t key_number) {
  OpenFile& open = FamilyFile(file);
  open.key.fill(0);
  key = key.substr(0, MemberOf(file).key_text);
  std::copy(key.begin(), key.end(), open.key.begin());
  return Call(open, kOpGetEqual + kWaitLock, key_number);
}

uint16_t RecordFileCall(RecordFile file, uint16_t operation, int16_t key_number) {
  OpenFile& open = FamilyFile(file);
  open.key.fill(0);
  return Call(open, operation, key_number);
}

Bytes RecordBuffer(RecordFile file) { return Bytes(FamilyFile(file).buffer); }

}  // namespace records
