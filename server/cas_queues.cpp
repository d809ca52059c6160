#include "server/cas_queues.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "platform/cas/cas.h"
#include "platform/cas/cas_error.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/drives.h"
#include "server/cas_control_file.h"
#include "server/cas_submit.h"
#include "server/console.h"
#include "server/fax_codes.h"
#include "server/line_slot.h"
#include "server/master_counter.h"
#include "server/server_settings.h"
#include "server/stamp_names.h"
#include "server/text_util.h"

namespace server {
namespace {

namespace hdr = cas_file::header;
namespace rec = cas_file::file_record;

constexpr int kMaxStampNames = 10000;
constexpr int kMaxMoveRefusals = 100;

std::array<uint16_t, 3> g_queue_counts{};

// "CAS move failed because the target exists": the driver never replaces a file.
constexpr int16_t kTargetExists = -(3 << 8 | 5);

std::string Digits2(int value) { return dos::TwoDigits(value); }

std::string TimeOf(uint16_t packed) {
  return Digits2(packed >> 11) + ":" + Digits2((packed >> 5) & 63) + ":" + Digits2((packed & 31) * 2);
}

std::string DateOf(uint16_t packed) {
  return Digits2(packed & 31) + "/" + Digits2((packed >> 5) & 15) + "/" + Digits2((1980 + (packed >> 9)) % 100);
}

std::string_view StatusWordOf(int16_t status) {
  switch (status) {
    case 0: return records::StatusWords[records::kStatusComplete];
    case 1: return records::StatusWords[records::kStatusWaiting];
    case 2: return records::StatusWords[records::kStatusSending];
    case 3: return records::StatusWords[records::kStatusConnect];
    case 4: return records::StatusWords[records::kStatusReceived];
    default: return records::StatusWords[records::kStatusError];
  }
}

// Function 07h: a DOS handle open on the entry's control file.
bool CasOpenFile(int16_t handle, uint8_t queue, dos::Handle& file) {
  cas::Registers r = CasRegisters(0x07);
  r.bx = static_cast<uint16_t>(handle);
  r.cx = 0;
  r.SetDx(0, queue);
  cas::Int2F(r);
  if (r.ax != 0) return false;
  file = r.bx;
  return true;
}

// Function 14h: the first received file of the entry to target.
int16_t CasMoveFile(int16_t handle, const std::string& target) {
  std::vector<uint8_t> path(target.begin(), target.end());
  path.push_back(0);
  cas::Registers r = CasRegisters(0x14);
  r.bx = static_cast<uint16_t>(handle);
  r.cx = 1;
  r.ds_dx = path.data();
  r.ds_dx_size = path.size();
  cas::Int2F(r);
  return static_cast<int16_t>(r.ax);
}

// The header and the 128 bytes after it, read from a control file the
// driver opened for us; the handle is closed. Bytes a short file lacks
// stay zero.
std::vector<uint8_t> ReadControlFile(dos::Handle file) {
  std::vector<uint8_t> bytes(cas_file::kHeaderSize + cas_file::kFileRecordSize, 0);
  uint32_t read = 0;
  dos::ReadAll(file, bytes.data(), static_cast<uint32_t>(bytes.size()), read);
  dos::Close(file);
  return bytes;
}

// The statistics file: "STATS." + the first character of the server
// number, in the server's directory (finished tasks) or in "FaxIn\"
// (received faxes), in the line's CAS directory with /LOCAL. It is opened,
// created when missing, around each read of a control file.
std::string StatisticsFile(bool received) {
  const ServerSettings& s = Settings();
  const std::string name = "STATS." + s.server_id_value.substr(0, 1);
  if (s.local) return CurrentLine().cas_directory + name;
  return s.root + (received ? std::string("FaxIn\\") : s.server_id) + name;
}

uint16_t OpenStatistics(const std::string& path, dos::Handle& file) {
  uint16_t result = dos::Open(path, dos::kRead | dos::kDenyNone, file);
  if (result == dos::kFileNotFound) {
    result = dos::CreateNew(path, 0, file);
    if (result == dos::kFileExists) result = dos::Open(path, dos::kRead | dos::kDenyNone, file);
  }
  return result;
}

bool HeldByALine(int16_t handle) {
  for (int k = 1; k <= kMaxLines; ++k)
    if (Line(k).task_handle == handle) return true;
  return false;
}

// Copies source to a new target in "FaxIn\"; the target must not exist.
bool CopyReceived(const std::string& source, const std::string& target) {
  dos::Handle out, in;
  if (const uint16_t result = dos::CreateNew(target, 0, out); result != 0) {
    PrintLine("Error1 :Rewrite " + target + ":" + ":" + std::to_string(result));
    return false;
  }
  if (const uint16_t result = dos::Open(source, dos::kRead, in); result != 0) {
    PrintLine("Error2 :Reset " + source + ":" + ":" + std::to_string(result));
    dos::Close(out);
    dos::Delete(target);
    return false;
  }
  std::vector<uint8_t> block(16384);
  bool ok = true;
  for (;;) {
    uint32_t read = 0, written = 0;
    if (dos::ReadAll(in, block.data(), static_cast<uint32_t>(block.size()), read) != 0) {
      ok = false;
      break;
    }
    if (read == 0) break;
    if (dos::WriteAll(out, block.data(), read, written) != 0 || written != read) {
      ok = false;
      break;
    }
  }
  dos::Close(in);
  if (dos::Close(out) != 0) ok = false;
  if (!ok) dos::Delete(target);
  return ok;
}

}  // namespace

int16_t CasFindFirst(int16_t status, uint8_t queue) {
  cas::Registers r = CasRegisters(0x05);
  r.cx = static_cast<uint16_t>(status);
  r.SetDx(0, queue);
  cas::Int2F(r);
  return r.ax == 0 ? static_cast<int16_t>(r.bx) : -1;
}

int16_t CasFindNext(uint8_t queue) {
  cas::Registers r = CasRegisters(0x06);
  r.SetDx(0, queue);
  cas::Int2F(r);
  return r.ax == 0 ? static_cast<int16_t>(r.bx) : -1;
}

int16_t CasDeleteEntry(int16_t handle, uint8_t queue) {
  cas::Registers r = CasRegisters(0x08);
  r.bx = static_cast<uint16_t>(handle);
  r.cx = 0;
  r.SetDx(0, queue);
  cas::Int2F(r);
  return static_cast<int16_t>(r.ax);
}

namespace {
LeftOutCheck g_left_out = nullptr;
}  // namespace

void SetLeftOutCheck(LeftOutCheck check) { g_left_out = check; }

// True when the log entry h is the task of an event out under line's claim.
static bool OfEventLeftOut(int16_t h, int line) {
  if (g_left_out == nullptr) return false;
  dos::Handle file;
  if (!CasOpenFile(h, kCasLogQueue, file)) return false;
  const std::vector<uint8_t> bytes = ReadControlFile(file);
  const records::ConstBytes b(bytes.data(), bytes.size());
  if (records::GetInt(b, hdr::kEventType) != 0) return false;
  records::EventKey key;
  key.queue_order = 0;
  key.date = records::GetText(b, hdr::kDateText);
  key.time = records::GetText(b, hdr::kTimeText);
  key.owner = records::GetText(b, hdr::kOwner).substr(0, kResultOwnerLength);
  return g_left_out(key, line);
}

bool CasFinishedTask(int line, DeviceResult& result, records::EventKey& key) {
  result = DeviceResult{};
  key = records::EventKey{};
  const int16_t mine = Line(line).task_handle;
  int16_t h = CasFindFirst(-1, kCasLogQueue);
  while (h > 0 && h != mine) {
    // An entry no line holds any more is deleted and the walk starts again;
    // one the driver will not delete is passed, so the walk always ends.
    // The entry of an event still out under this line's claim is kept: the
    // server stopped while it was out, and that event's take-back reads its
    // result there (deleted, the fax would be sent a second time).
    if (!HeldByALine(h) && !OfEventLeftOut(h, line) && CasDeleteEntry(h, kCasLogQueue) == 0)
      h = CasFindFirst(-1, kCasLogQueue);
    else
      h = CasFindNext(kCasLogQueue);
  }
  if (h <= 0) return false;

  const ServerSettings& s = Settings();
  dos::Handle statistics;
  if (const uint16_t error = OpenStatistics(StatisticsFile(false), statistics); error != 0) {
    WriteText(s.root + "GATE" + std::to_string(s.server_number) + "\\" + "STATS." + s.server_id_value.substr(0, 1) +
              std::to_string(error));
    return false;
  }
  dos::Handle file;
  if (!CasOpenFile(h, kCasLogQueue, file)) {
    dos::Close(statistics);
    return false;
  }
  const std::vector<uint8_t> bytes = ReadControlFile(file);
  const records::ConstBytes b(bytes.data(), bytes.size());
  bool found = false;
  const int64_t transfer = records::GetInt(b, hdr::kTransferType);
  if (records::GetInt(b, hdr::kEventType) == 0 && (transfer == 0 || transfer == 1)) {
    const int16_t status = static_cast<int16_t>(records::GetInt(b, hdr::kEventStatus));
    result.time = TimeOf(static_cast<uint16_t>(records::GetInt(b, hdr::kTime)));
    result.status = std::string(StatusWordOf(status));
    result.result_code = status;
    result.pages = static_cast<int16_t>(records::GetInt(b, hdr::kPagesSent));
    result.remote_id = records::GetText(b, hdr::kRemoteId).substr(0, kResultRemoteIdLength);
    const int64_t duration = records::GetInt(b, hdr::kConnectHours) * 3600 +
                             records::GetInt(b, hdr::kConnectMinutes) * 60 + records::GetInt(b, hdr::kConnectSeconds);
    result.duration = static_cast<int16_t>(std::min<int64_t>(duration, 32767));
    key.queue_order = 0;
    key.date = records::GetText(b, hdr::kDateText);
    key.time = records::GetText(b, hdr::kTimeText);
    key.owner = records::GetText(b, hdr::kOwner).substr(0, kResultOwnerLength);
    result.entry_id = records::GetText(b, hdr::kEntryId).substr(0, kResultEntryIdLength);
    found = true;
  }
  dos::Close(statistics);
  return found;
}

TaskSearch CasFindTask(const records::EventForm& form, int16_t& handle) {
  handle = 0;
  for (const uint8_t queue : {kCasTaskQueue, kCasLogQueue}) {
    // Only "no more events" from a driver that answers means the queue
    // holds no such task; a driver that is gone tells nothing.
    cas::Registers first = CasRegisters(0x05);
    first.cx = 0xFFFF;
    first.SetDx(0, queue);
    cas::Int2F(first);
    if (first.ax != 0 && static_cast<int16_t>(first.ax) != cas::error::kNoMoreEvents) return TaskSearch::kUnknown;
    int16_t h = first.ax == 0 ? static_cast<int16_t>(first.bx) : -1;
    for (; h > 0; h = CasFindNext(queue)) {
      dos::Handle file;
      if (!CasOpenFile(h, queue, file)) continue;
      const std::vector<uint8_t> bytes = ReadControlFile(file);
      const records::ConstBytes b(bytes.data(), bytes.size());
      if (records::GetInt(b, hdr::kEventType) != 0) continue;
      if (records::GetText(b, hdr::kEntryId) == form.entry_id.substr(0, kResultEntryIdLength) &&
          records::GetText(b, hdr::kDateText) == form.date.substr(0, 8) &&
          records::GetText(b, hdr::kTimeText) == form.time.substr(0, 8) &&
          records::GetText(b, hdr::kOwner) == form.owner.substr(0, 8)) {
        handle = h;
        // A queued task is the one; in the log, the newest entry is the
        // last try's (with no delay, every try of an event has its key).
        if (queue == kCasTaskQueue) return TaskSearch::kFound;
      }
    }
    // A walk the driver cut short may have missed a newer entry.
    if (handle > 0) return CasDriverAnswers() ? TaskSearch::kFound : TaskSearch::kUnknown;
  }
  // The walk ended: when the driver is gone now, it may have ended early.
  return CasDriverAnswers() ? TaskSearch::kNone : TaskSearch::kUnknown;
}

namespace {

// Receive entries whose fax could not be filed, by driver and handle, with
// the poll at which they were last handed over: they stay in the driver's
// queue and are handed over again, after the entries behind them.
std::map<std::pair<int16_t, int16_t>, uint64_t> g_left;
uint64_t g_receive_polls = 0;

// The entry CasReceiveQueue takes: the first one not left, else the left
// one handed over longest ago; -1 for none. Left entries the queue no
// longer holds are forgotten.
int16_t NextReceiveEntry() {
  const int16_t mplx = CurrentLine().mplx;
  std::set<int16_t> seen;
  int16_t oldest = -1;
  uint64_t oldest_poll = UINT64_MAX;
  int16_t h = CasFindFirst(-1, kCasReceiveQueue);
  for (int n = 0; h > 0 && n < 32767; ++n, h = CasFindNext(kCasReceiveQueue)) {
    seen.insert(h);
    const auto left = g_left.find({mplx, h});
    if (left == g_left.end()) return h;
    if (left->second < oldest_poll) {
      oldest_poll = left->second;
      oldest = h;
    }
  }
  for (auto it = g_left.begin(); it != g_left.end();)
    it = it->first.first == mplx && seen.count(it->first.second) == 0 ? g_left.erase(it) : std::next(it);
  return oldest;
}

// Takes the entry out of both queues.
void DeleteReceived(int16_t h) {
  if (const int16_t error = CasDeleteEntry(h, kCasReceiveQueue); error != 0)
    PrintLine("Warning, Delete from receive Queue:" + CasErrorText(error));
  if (const int16_t error = CasDeleteEntry(h, kCasLogQueue); error != 0 && Settings().debug)
    PrintLine("Warning, Delete from log Queue:" + CasErrorText(error));
}

// True when path lies in root + "FaxIn\".
bool InFaxIn(const std::string& path) {
  const std::string fax_in = UpperCase(Settings().root + "FaxIn\\");
  return UpperCase(path).rfind(fax_in, 0) == 0;
}

// A received file the driver moved into its own directory, copied to a
// fresh name in "FaxIn\" and removed there; empty when that fails.
std::string CopyIntoFaxIn(const std::string& moved) {
  const ServerSettings& s = Settings();
  const std::string number = NextFreeReceiveNumber(s.root, s.server_id, s.ReceiveLetter);
  if (number.empty() || !dos::Exists(moved)) return std::string();
  const std::string target = s.root + "FaxIn\\" + std::string(1, s.ReceiveLetter) + number + "001.DCX";
  if (!CopyReceived(moved, target)) return std::string();
  dos::SetAttributes(moved, dos::kAttrArchive);
  dos::Delete(moved);
  return target;
}

}  // namespace

bool CasReceiveLeft() {
  const int16_t mplx = CurrentLine().mplx;
  for (const auto& [key, poll] : g_left)
    if (key.first == mplx) return true;
  return false;
}

bool CasReceiveQueue(ReceivedFax& fax) {
  fax = ReceivedFax{};
  const int16_t h = NextReceiveEntry();
  if (h <= 0) return false;
  const ServerSettings& s = Settings();
  dos::Handle statistics;
  if (const uint16_t error = OpenStatistics(StatisticsFile(true), statistics); error != 0) {
    PrintLine("Error Stats.pru:" + std::to_string(error));
    return false;
  }
  dos::Handle file;
  if (!CasOpenFile(h, kCasReceiveQueue, file)) {
    PrintLine("Bad Dos handle");
    dos::Close(statistics);
    return false;
  }
  const std::vector<uint8_t> bytes = ReadControlFile(file);
  const records::ConstBytes b(bytes.data(), bytes.size());
  const records::ConstBytes first(bytes.data() + cas_file::kHeaderSize, cas_file::kFileRecordSize);

  if (records::GetInt(b, hdr::kEventType) == 1) {
    if (records::GetInt(b, hdr::kEventStatus) == 0) {
      fax.date = DateOf(static_cast<uint16_t>(records::GetInt(b, hdr::kDate)));
      fax.time = TimeOf(static_cast<uint16_t>(records::GetInt(b, hdr::kTime)));
      fax.connect_seconds = static_cast<int16_t>(records::GetInt(b, hdr::kConnectSeconds));
      fax.connect_minutes = static_cast<int16_t>(records::GetInt(b, hdr::kConnectMinutes));
      fax.connect_hours = static_cast<int16_t>(records::GetInt(b, hdr::kConnectHours));
      fax.pages = static_cast<int32_t>(records::GetInt(b, hdr::kPages));
      fax.error_count = static_cast<int16_t>(records::GetInt(b, hdr::kErrorCount));
      fax.remote_id = records::GetText(b, hdr::kRemoteId);
      fax.file_type = static_cast<int16_t>(records::GetInt(first, rec::kFileType));
      fax.path = records::GetText(first, rec::kPath);
      fax.transfer_type = static_cast<int16_t>(records::GetInt(b, hdr::kTransferType));
      fax.routing_number = 1;
      if (s.device_kind == kDeviceFaxination) {
        std::string number = records::GetText(b, hdr::kDialString);
        ParseFaxCodes(number);
        const FaxCodes& codes = CurrentFaxCodes();
        if (s.debug)
          PrintLine("Receiving from Line =" + codes.line_code + " RoutingCode =" + codes.routing_code + ":");
        int16_t line_number = 0;
        fax.routing_number = DecimalValue(codes.line_code, line_number) ? line_number : 0;
        fax.subaddress = codes.routing_code;
      }
      fax.device_handle = h;
      if (InFaxIn(fax.path)) {
        // Moved into "FaxIn\" by an earlier poll whose filing failed or was
        // cut short. A file that is gone there was routed: only the entry
        // is left to remove.
        if (!dos::Exists(fax.path)) {
          DeleteReceived(h);
          g_left.erase({CurrentLine().mplx, h});
          fax.path.clear();
        }
        fax.recovered = true;
      } else if (fax.transfer_type == 0 || fax.transfer_type == 1) {
        // Moved before into the driver's directory, whose copy into "FaxIn\"
        // failed: the copy is made now.
        const bool moved = records::GetInt(first, rec::kFileStatus) >= rec::kMoved;
        fax.path = moved ? CopyIntoFaxIn(fax.path) : CasMoveReceived(h);
        if (fax.path.empty()) {
          // Not taken: the fax stays with the driver and is asked for again.
          const bool first_time = g_left.count({CurrentLine().mplx, h}) == 0;
          g_left[{CurrentLine().mplx, h}] = ++g_receive_polls;
          if (first_time) PrintLine("Not possible to take received fax " + std::to_string(h) + ": kept by the driver");
        }
      }
    } else {
      // A failed reception: nothing to deliver.
      DeleteReceived(h);
    }
  }
  dos::Close(statistics);
  return !fax.path.empty();
}

void CasReceiveDone(const ReceivedFax& fax, bool filed) {
  if (fax.device_handle <= 0) return;
  const std::pair<int16_t, int16_t> key{CurrentLine().mplx, fax.device_handle};
  if (!filed) {
    g_left[key] = ++g_receive_polls;
    return;
  }
  g_left.erase(key);
  DeleteReceived(fax.device_handle);
}

std::string CasMoveReceived(int16_t handle) {
  const ServerSettings& s = Settings();
  // The Master.nr numbers run round after 9999: a number whose fax is
  // still in "FaxIn\" or delivered in "Docs\" is passed, so no received
  // fax replaces another; with none free the fax stays with the driver.
  static bool said_full = false;
  const std::string number = NextFreeReceiveNumber(s.root, s.server_id, s.ReceiveLetter);
  if (number.empty()) {
    if (!said_full) PrintLine("No free receive number in " + s.root + "FaxIn\\ and " + s.root + "Docs\\");
    said_full = true;
    return std::string();
  }
  said_full = false;
  const std::string target = s.root + "FaxIn\\" + std::string(1, s.ReceiveLetter) + number + "001.DCX";
  if (CasMoveFile(handle, target) == 0) return target;

  // The driver cannot move the file there (another drive): into its own
  // directory under a clock-made name the driver will not let two files
  // share, then a copy.
  std::string moved;
  dos::DateTime moment = dos::Now();
  int refused = 0;
  for (int names = 0; names < kMaxStampNames && refused < kMaxMoveRefusals;
       ++names, moment = dos::AddHundredths(moment, 1)) {
    const std::string candidate = CurrentLine().cas_directory + StampName(moment, ".T");
    if (dos::Exists(candidate)) continue;
    const int16_t answer = CasMoveFile(handle, candidate);
    if (answer == 0) {
      moved = candidate;
      break;
    }
    if (answer != kTargetExists) break;
    ++refused;
  }
  if (moved.empty()) return std::string();
  // The fax stays where it is when the copy fails (the entry names it
  // there) and is copied on a later poll.
  if (!CopyReceived(moved, target)) return std::string();
  dos::SetAttributes(moved, dos::kAttrArchive);
  dos::Delete(moved);
  return target;
}

std::string CasErrorText(int16_t ax) {
  const int e = -static_cast<int>(ax);
  const int error_class = (e >> 8) & 0xFF;
  const int subcode = e & 0xFF;
  static constexpr std::array<const char*, 5> kClassNames = {" (Warning) ", " (DOS Warning) ", " (Error) ",
                                                             " (DOS Error) ", " (FAX Error) "};
  std::string text = ", CLASS:" + std::to_string(error_class);
  if (error_class < static_cast<int>(kClassNames.size())) text += kClassNames[error_class];
  return text + ", SUBCODE:" + std::to_string(subcode);
}

bool CasQueueChanged(int q) {
  if (!CasDriverInstalled()) return true;
  if (q < 0 || q > 2) return true;
  cas::Registers r = CasRegisters(0x11);
  r.SetDx(0, static_cast<uint8_t>(q));
  cas::Int2F(r);
  const bool changed = r.ax != g_queue_counts[q];
  g_queue_counts[q] = r.ax;
  return changed;
}

void ClearQueueCounts() { g_queue_counts.fill(0); }

void CasLineStatus(int i) {
  if (!CasDriverInstalled()) return;
  LineSlot& slot = Line(i);
  std::vector<uint8_t> area(cas_file::kStatusAreaSize, 0);
  cas::Registers r = CasRegisters(0x10);
  r.ds_dx = area.data();
  r.ds_dx_size = area.size();
  cas::Int2F(r);
  if (r.ax != 0) {
    slot.line_state = 0;
    return;
  }
  const records::ConstBytes b(area.data(), area.size());
  slot.line_state = static_cast<int16_t>(records::GetInt(b, hdr::kEventStatus));
  slot.receiving = static_cast<int16_t>(records::GetInt(b, hdr::kEventType));
  slot.pages_done = static_cast<int32_t>(records::GetInt(b, cas_file::status_area::kPagesDone));
  slot.pages_total = static_cast<int32_t>(records::GetInt(b, cas_file::status_area::kPagesTotal));
  // The bytes of the current file already sent against its size.
  const int64_t sent = records::GetInt(b, cas_file::status_area::kBytesSent);
  const int64_t size = records::GetInt(b, cas_file::status_area::kFileSize);
  slot.percent = static_cast<int16_t>(size == 0 ? 0 : std::min<int64_t>(100, sent * 100 / size));
}

void FaxinationLineState(int i) {
  if (!CasDriverInstalled()) return;
  LineSlot& slot = Line(i);
  cas::Registers r = CasRegisters(0xE3);
  r.cx = static_cast<uint16_t>(i - 1);
  cas::Int2F(r);
  slot.line_state = 0;
  slot.receiving = 0;
  slot.pages_done = 0;
  slot.pages_total = 0;
  slot.percent = 0;
  switch (r.ax) {
    case 0: break;
    case 1: slot.line_state = 3; break;
    case 2:
      slot.line_state = 4;
      slot.receiving = 1;
      break;
    default: slot.line_state = -1; break;
  }
}

void BrooktroutLineState(int i) {
  LineSlot& slot = Line(i);
  slot.receiving = 0;
  slot.pages_done = 0;
  slot.pages_total = 0;
  slot.percent = 0;
  if (slot.ready != 0) {
    slot.line_state = 0;
    return;
  }
  if (CasQueueChanged(kCasLogQueue)) CasLineStatus(i);
}

}  // namespace server
