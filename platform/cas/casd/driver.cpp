#include "platform/cas/casd/driver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/cas/cas_error.h"
#include "platform/cas/cas_layout.h"
#include "platform/cas/casd/casd_log.h"
#include "platform/dos/dos_clock.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/drives.h"

namespace casd {
namespace {

using cas::wire::Reply;
using cas::wire::Request;
namespace hdr = cas::header;
namespace ftr = cas::file_record;

// Seconds from the dial to the answer.
constexpr int kDialSeconds = 10;
// Deliveries a receiving line remembers across restarts.
constexpr size_t kTakenKept = 4000;
// How often the request loop looks whether a task's pages are made.
constexpr int kPreparePollMs = 20;
constexpr const char* kQueueFile = "CASQUEUE.DAT";

Reply Answer(int16_t ax, uint16_t bx = 0) {
  Reply r;
  r.served = true;
  r.ax = static_cast<uint16_t>(ax);
  r.bx = bx;
  return r;
}

std::string Hex2(uint8_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02Xh", v);
  return buf;
}

bool MoveHostFile(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EXDEV) return false;
  std::vector<uint8_t> data;
  if (!ReadHostFile(from, data, size_t{1} << 31) || !WriteHostFileAtomically(to, data)) return false;
  unlink(from.c_str());
  return true;
}

// A received fax's pages into the CAS directory as a file of their own
// (a link where the two lie on one file system): the delivery keeps its
// copy until the reception is recorded, so a driver stopped in between
// takes it again and none is lost.
bool CopyHostFile(const std::string& from, const std::string& to) {
  unlink(to.c_str());  // left by a take that was cut short
  if (link(from.c_str(), to.c_str()) == 0) return true;
  std::vector<uint8_t> data;
  return ReadHostFile(from, data, size_t{1} << 31) && WriteHostFileAtomically(to, data);
}

// CAS_KILL_POINT=name[:n] (tests) ends the driver at once the n-th time it
// reaches the named point of taking a received fax.
void KillPoint(const char* name) {
  static std::string wanted;
  static long at = 1, reached = 0;
  static bool read = false;
  if (!read) {
    read = true;
    const char* value = std::getenv("CAS_KILL_POINT");
    wanted = value == nullptr ? "" : value;
    const size_t colon = wanted.find(':');
    if (colon != std::string::npos) {
      at = std::max(1L, std::strtol(wanted.c_str() + colon + 1, nullptr, 10));
      wanted.resize(colon);
    }
  }
  if (!wanted.empty() && wanted == name && ++reached >= at) std::_Exit(137);
}

}  // namespace

int64_t DosSeconds(uint16_t date, uint16_t time) { return dos::SecondsSince1980(dos::UnpackDateTime(date, time)); }

int64_t NowSeconds() { return dos::SecondsSince1980(dos::Now()); }

bool Event::InQueue(uint8_t queue) const {
  return (queue == cas::kTaskQueue && task) || (queue == cas::kReceiveQueue && receive) ||
         (queue == cas::kLogQueue && log);
}

Driver::Driver(const LineConfig& config) : config_(config) {
  line_.number = config.number;
  line_.station_id = config.station_id;
  line_.speed = config.speed;
  line_.pid = getpid();
}

Driver::~Driver() { Shutdown(); }

void Driver::RememberTaken(const std::string& id) {
  taken_.insert(id);
  std::ofstream(config_.host_directory + "/ARRIVED.IDS", std::ios::app) << id << "\n";
}

void Driver::LoadTaken() {
  std::ifstream in(config_.host_directory + "/ARRIVED.IDS");
  std::vector<std::string> ids;
  for (std::string id; std::getline(in, id);)
    if (!id.empty()) ids.push_back(id);
  // The latest ones are enough: a second delivery follows the first soon.
  if (ids.size() > kTakenKept) {
    ids.erase(ids.begin(), ids.end() - kTakenKept / 2);
    std::ofstream out(config_.host_directory + "/ARRIVED.IDS", std::ios::trunc);
    for (const std::string& id : ids) out << id << "\n";
  }
  taken_ = std::set<std::string>(ids.begin(), ids.end());
  // A reception recorded in the queue whose delivery id did not reach the
  // list yet (the driver stopped between the two) counts as taken too.
  for (const auto& [handle, e] : events_)
    if (!e.arrival.empty()) taken_.insert(e.arrival);
}

std::string Driver::DeliveryId(uint16_t handle) const {
  const auto found = events_.find(handle);
  if (found == events_.end()) return {};
  char id[96];
  std::snprintf(id, sizeof id, "%016lld-%s-%u-%llu", static_cast<long long>(found->second.when),
                faxnet::SplitDialString(line_.number).number.c_str(), static_cast<unsigned>(handle),
                static_cast<unsigned long long>(found->second.seq));
  return id;
}

void Driver::ReleaseLoggedDeliveries() {
  for (const auto& [handle, e] : events_) {
    if (!e.log || e.receive || e.status != 0) continue;
    std::vector<uint8_t> bytes;
    if (!ReadHostFile(HostPath(e.path), bytes, 1 << 20) || bytes.size() < cas::kHeaderSize) continue;
    const std::string dial = records::GetText(records::ConstBytes(bytes.data(), bytes.size()), hdr::kPhoneNumber);
    faxnet::ReleaseDelivery(dial, DeliveryId(handle));
  }
}

bool Driver::Start(std::string* error) {
  Load();
  LoadTaken();
  ReleaseLoggedDeliveries();
  if (!faxnet::RegisterLine(line_, error)) return false;
  registered_ = true;
  return true;
}

void Driver::Shutdown() {
  current_.reset();
  if (registered_) {
    faxnet::UnregisterLine(line_.number);
    registered_ = false;
  }
}

void Driver::Note(const std::string& text) const {
  LogLine(Hex2(config_.multiplex) + ": " + text);
}

void Driver::NoteFailure(const std::string& text) {
  if (text == failure_) {
    ++failure_repeats_;
    return;
  }
  Recovered();
  failure_ = text;
  Note(text);
}

void Driver::Recovered() {
  if (!failure_.empty() && failure_repeats_ > 0)
    Note(failure_ + ": repeated " + std::to_string(failure_repeats_) + " times");
  failure_.clear();
  failure_repeats_ = 0;
}

std::string Driver::HostPath(const std::string& dos_path) const { return dos::HostPathOf(dos_path); }

// ---- queues -------------------------------------------------------------

std::vector<const Event*> Driver::Ordered(uint8_t queue, bool reverse) const {
  std::vector<const Event*> out;
  for (const auto& [h, e] : events_)
    if (e.InQueue(queue)) out.push_back(&e);
  std::sort(out.begin(), out.end(), [](const Event* a, const Event* b) {
    return a->when != b->when ? a->when < b->when : a->seq < b->seq;
  });
  if (reverse) std::reverse(out.begin(), out.end());
  return out;
}

Event* Driver::Find(uint16_t handle, uint8_t queue) {
  const auto it = events_.find(handle);
  if (it == events_.end() || !it->second.InQueue(queue)) return nullptr;
  return &it->second;
}

uint16_t Driver::NewHandle() {
  for (int tries = 0; tries < 32767; ++tries) {
    const uint16_t h = next_handle_;
    next_handle_ = next_handle_ >= 32767 ? 1 : next_handle_ + 1;
    if (events_.count(h) == 0) return h;
  }
  return 0;
}

void Driver::Forget(uint16_t handle) {
  const auto it = events_.find(handle);
  if (it == events_.end()) return;
  const std::string host = HostPath(it->second.path);
  if (!host.empty()) unlink(host.c_str());
  events_.erase(it);
  due_.erase(handle);
}

bool Driver::Save() {
  std::ostringstream out;
  out << "velmira-cas-queue 1\n";
  out << "next " << next_handle_ << " " << next_seq_ << " " << changes_[0] << " " << changes_[1] << " "
      << changes_[2] << " " << sends_ok_ << " " << sends_failed_ << " " << faxes_received_ << "\n";
  for (const auto& [h, e] : events_) {
    std::string flags;
    if (e.task) flags += 'T';
    if (e.receive) flags += 'R';
    if (e.log) flags += 'L';
    out << "event " << h << " " << flags << " " << e.when << " " << e.seq << " " << e.status << " " << e.path
        << "\n";
    if (!e.arrival.empty()) out << "arrival " << h << " " << e.arrival << "\n";
  }
  const std::string text = out.str();
  const std::string path = config_.host_directory + "/" + kQueueFile;
  if (WriteHostFileAtomically(path, std::vector<uint8_t>(text.begin(), text.end()))) return true;
  NoteFailure("cannot write " + path);
  return false;
}

void Driver::Load() {
  std::ifstream in(config_.host_directory + "/" + kQueueFile);
  std::string line;
  if (!std::getline(in, line) || line != "velmira-cas-queue 1") return;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string word;
    ls >> word;
    if (word == "next") {
      long h = 1;
      unsigned long long seq = 1;
      long c0 = 0, c1 = 0, c2 = 0, ok = 0, bad = 0, rec = 0;
      if (ls >> h >> seq >> c0 >> c1 >> c2 >> ok >> bad >> rec) {
        next_handle_ = static_cast<uint16_t>(h >= 1 && h <= 32767 ? h : 1);
        next_seq_ = seq;
        changes_[0] = static_cast<uint16_t>(c0 & 0x7FFF);
        changes_[1] = static_cast<uint16_t>(c1 & 0x7FFF);
        changes_[2] = static_cast<uint16_t>(c2 & 0x7FFF);
        sends_ok_ = static_cast<uint16_t>(ok & 0x7FFF);
        sends_failed_ = static_cast<uint16_t>(bad & 0x7FFF);
        faxes_received_ = static_cast<uint16_t>(rec & 0x7FFF);
      }
    } else if (word == "arrival") {
      long h = 0;
      std::string id;
      if (ls >> h >> id) {
        const auto found = events_.find(static_cast<uint16_t>(h));
        if (found != events_.end()) found->second.arrival = id;
      }
    } else if (word == "event") {
      Event e;
      long h = 0, status = 0;
      std::string flags;
      if (!(ls >> h >> flags >> e.when >> e.seq >> status)) continue;
      std::getline(ls >> std::ws, e.path);
      if (h < 1 || h > 32767 || e.path.empty()) continue;
      e.handle = static_cast<uint16_t>(h);
      e.status = static_cast<int16_t>(status);
      e.task = flags.find('T') != std::string::npos;
      e.receive = flags.find('R') != std::string::npos;
      e.log = flags.find('L') != std::string::npos;
      struct stat st;
      const std::string host = HostPath(e.path);
      if (host.empty() || stat(host.c_str(), &st) != 0) continue;
      // A task that was on the line when the driver stopped waits again.
      if (e.task) e.status = 1;
      events_[e.handle] = e;
      if (e.seq >= next_seq_) next_seq_ = e.seq + 1;
    }
  }
}

// ---- CAS functions ------------------------------------------------------

Reply Driver::Call(const Request& r) {
  switch (r.al) {
    case 0x00: {
      Reply rep = Answer(0);
      rep.ax = static_cast<uint16_t>(r.ah << 8 | 0xFF);
      return rep;
    }
    case 0x01: return Submit(r);
    case 0x05: return FindFirst(r);
    case 0x06: return FindNext(r);
    case 0x07: return OpenFile(r);
    case 0x08: return DeleteFile(r);
    case 0x0E: return ExternalData(r);
    case 0x10: return EventStatus(r);
    case 0x11: return QueueStatus(r);
    case 0x14: return MoveReceived(r);
    default: return Answer(cas::error::kUnknownCommand);
  }
}

Reply Driver::Submit(const Request& r) {
  const std::string path(r.payload.begin(), r.payload.end());
  dos::ResolvedPath resolved;
  if (const uint16_t err = dos::ResolvePath(path, resolved); err != 0) return Answer(cas::DosFailure(err));
  TaskFile task;
  if (const int16_t e = ReadTask(resolved.dos, task); e != 0) {
    Note("refused task " + path + ": error " + std::to_string(e));
    return Answer(e);
  }
  const uint16_t handle = NewHandle();
  if (handle == 0) return Answer(cas::error::kBoardBusy);
  const records::ConstBytes b(task.bytes.data(), task.bytes.size());
  const uint16_t date = static_cast<uint16_t>(records::GetInt(b, hdr::kEventDate));
  const uint16_t time = static_cast<uint16_t>(records::GetInt(b, hdr::kEventTime));
  Event e;
  e.handle = handle;
  e.path = resolved.dos;
  e.task = true;
  e.status = 1;
  e.seq = next_seq_++;
  const int64_t now = NowSeconds();
  // No date and time (or none that a clock can show) means at once.
  const int month = (date >> 5) & 15, day = date & 31, hour = time >> 11, minute = (time >> 5) & 63;
  const bool valid = month >= 1 && month <= 12 && day >= 1 && hour < 24 && minute < 60 && (time & 31) < 30;
  e.when = valid ? DosSeconds(date, time) : now;
  // Waits until the event's time, scaled like every wait on the line.
  const double wait = std::max<int64_t>(0, e.when - now) * faxnet::TimeScale();
  due_[handle] = Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(wait * 1000));
  events_[handle] = e;
  changes_[cas::kTaskQueue] = (changes_[cas::kTaskQueue] + 1) & 0x7FFF;
  Save();
  Note("accepted task " + std::to_string(handle) + " " + e.path + " to " + task.dial);
  return Answer(static_cast<int16_t>(handle));
}

Reply Driver::FindFirst(const Request& r) {
  const uint8_t queue = static_cast<uint8_t>(r.dx & 0xFF);
  if (queue > cas::kLogQueue) return Answer(cas::error::kInvalidQueue);
  Cursor& c = cursors_[queue];
  c = Cursor();
  c.valid = true;
  c.reverse = (r.dx >> 8) == 1;
  c.any_status = r.cx == 0xFFFF;
  c.status = static_cast<int16_t>(r.cx);
  for (const Event* e : Ordered(queue, c.reverse)) {
    if (!c.any_status && e->status != c.status) continue;
    c.when = e->when;
    c.seq = e->seq;
    return Answer(0, e->handle);
  }
  c.valid = false;
  return Answer(cas::error::kNoMoreEvents);
}

Reply Driver::FindNext(const Request& r) {
  const uint8_t queue = static_cast<uint8_t>(r.dx & 0xFF);
  if (queue > cas::kLogQueue) return Answer(cas::error::kInvalidQueue);
  Cursor& c = cursors_[queue];
  if (!c.valid) return Answer(cas::error::kFindNextBeforeFirst);
  for (const Event* e : Ordered(queue, c.reverse)) {
    const bool after = c.reverse ? (e->when < c.when || (e->when == c.when && e->seq < c.seq))
                                 : (e->when > c.when || (e->when == c.when && e->seq > c.seq));
    if (!after || (!c.any_status && e->status != c.status)) continue;
    c.when = e->when;
    c.seq = e->seq;
    return Answer(0, e->handle);
  }
  return Answer(cas::error::kNoMoreEvents);
}

Reply Driver::OpenFile(const Request& r) {
  const uint8_t queue = static_cast<uint8_t>(r.dx & 0xFF);
  if (queue > cas::kLogQueue) return Answer(cas::error::kInvalidQueue);
  Event* e = Find(r.bx, queue);
  if (e == nullptr) return Answer(cas::error::kBadEventHandle);
  std::string path = e->path;
  if (queue == cas::kReceiveQueue && r.cx != 0) {
    std::vector<uint8_t> bytes;
    if (!ReadHostFile(HostPath(e->path), bytes, 1 << 20) || bytes.size() < cas::kHeaderSize)
      return Answer(cas::DosFailure(dos::kFileNotFound));
    const records::ConstBytes b(bytes.data(), bytes.size());
    const size_t count = static_cast<size_t>(records::GetInt(b, hdr::kFileCount));
    const size_t at = static_cast<size_t>(records::GetInt(b, hdr::kFirstFileOffset)) +
                      (static_cast<size_t>(r.cx) - 1) * cas::kFileRecordSize;
    if (r.cx > count || at + cas::kFileRecordSize > bytes.size()) return Answer(cas::error::kInvalidParameter);
    const records::ConstBytes rec(bytes.data() + at, cas::kFileRecordSize);
    if (records::GetInt(rec, ftr::kFileStatus) >= ftr::kMoved) return Answer(cas::DosFailure(dos::kFileNotFound));
    path = records::GetText(rec, ftr::kPath);
  }
  Reply rep = Answer(0);
  rep.payload.assign(path.begin(), path.end());
  return rep;
}

Reply Driver::DeleteFile(const Request& r) {
  const uint8_t queue = static_cast<uint8_t>(r.dx & 0xFF);
  if (queue > cas::kLogQueue) return Answer(cas::error::kInvalidQueue);
  Event* e = Find(r.bx, queue);
  if (e == nullptr) return Answer(cas::error::kBadEventHandle);
  if (queue == cas::kTaskQueue && current_ && current_->handle == e->handle) {
    // The task being sent is cancelled: the call (if any) is hung up, the
    // receiver gets nothing, and the task leaves the queue unsent.
    // Pages still being made are left to their worker, and dropped when done.
    if (current_->prepared.valid()) abandoned_.push_back(std::move(current_->prepared));
    Note("task " + std::to_string(e->handle) + " cancelled");
    due_.erase(e->handle);
    current_.reset();
  }
  if (queue == cas::kReceiveQueue) {
    // CX = 0: every received file and the entry; CX = n: the n-th file only.
    std::vector<uint8_t> bytes;
    const std::string host = HostPath(e->path);
    if (ReadHostFile(host, bytes, 1 << 20) && bytes.size() >= cas::kHeaderSize) {
      const records::ConstBytes b(bytes.data(), bytes.size());
      const size_t count = static_cast<size_t>(records::GetInt(b, hdr::kFileCount));
      const size_t first = static_cast<size_t>(records::GetInt(b, hdr::kFirstFileOffset));
      if (r.cx > count) return Answer(cas::error::kInvalidParameter);
      bool changed = false;
      for (size_t i = 0; i < count; ++i) {
        if (r.cx != 0 && i + 1 != r.cx) continue;
        const size_t at = first + i * cas::kFileRecordSize;
        if (at + cas::kFileRecordSize > bytes.size()) break;
        records::Bytes rec(bytes.data() + at, cas::kFileRecordSize);
        if (records::GetInt(rec, ftr::kFileStatus) >= ftr::kMoved) continue;
        const std::string file = HostPath(records::GetText(rec, ftr::kPath));
        if (!file.empty()) unlink(file.c_str());
        records::PutInt(rec, ftr::kFileStatus, ftr::kDeleted);
        changed = true;
      }
      if (r.cx != 0) {
        if (changed) WriteHostFileAtomically(host, bytes);
        Save();
        return Answer(0);
      }
    } else if (r.cx != 0) {
      return Answer(cas::DosFailure(dos::kFileNotFound));
    }
    e->receive = false;
  } else if (queue == cas::kTaskQueue) {
    e->task = false;
  } else {
    e->log = false;
  }
  changes_[queue] = (changes_[queue] + 1) & 0x7FFF;
  if (!e->task && !e->receive && !e->log) Forget(e->handle);
  Save();
  return Answer(0);
}

Reply Driver::ExternalData(const Request& r) {
  namespace ext = cas::external_data;
  Reply rep = Answer(0);
  rep.payload.assign(cas::kExternalDataSize, 0);
  records::Bytes b(rep.payload.data(), rep.payload.size());
  records::PutInt(b, ext::kMajorVersion, 1);
  records::PutInt(b, ext::kMinorVersion, 2);
  records::PutText(b, ext::kCasDirectory, config_.cas_directory);
  records::PutText(b, ext::kDefaultSender, config_.sender_name);
  records::PutText(b, ext::kSenderName, config_.sender_name);
  if (r.buffer_size < rep.payload.size()) rep.payload.resize(r.buffer_size);
  return rep;
}

Reply Driver::EventStatus(const Request& r) {
  std::vector<uint8_t> area = StatusArea();
  if (area.empty()) {
    return Answer(cas::error::kBadEventHandle, static_cast<uint16_t>(cas::error::kBadEventHandle));
  }
  Reply rep = Answer(0, current_ ? current_->handle : 0);
  if (r.buffer_size < area.size()) area.resize(r.buffer_size);
  rep.payload = std::move(area);
  return rep;
}

Reply Driver::QueueStatus(const Request& r) {
  const uint8_t queue = static_cast<uint8_t>(r.dx & 0xFF);
  if (queue == 3) return Answer(static_cast<int16_t>(sends_ok_), sends_failed_);
  if (queue == 4) return Answer(0, faxes_received_);
  if (queue > cas::kLogQueue) return Answer(cas::error::kInvalidQueue);
  uint16_t count = 0, files = 0;
  for (const auto& [h, e] : events_) {
    if (!e.InQueue(queue)) continue;
    ++count;
    if (queue != cas::kReceiveQueue) continue;
    std::vector<uint8_t> bytes;
    if (!ReadHostFile(HostPath(e.path), bytes, 1 << 20) || bytes.size() < cas::kHeaderSize) continue;
    const records::ConstBytes b(bytes.data(), bytes.size());
    const size_t n = static_cast<size_t>(records::GetInt(b, hdr::kFileCount));
    const size_t first = static_cast<size_t>(records::GetInt(b, hdr::kFirstFileOffset));
    for (size_t i = 0; i < n && first + (i + 1) * cas::kFileRecordSize <= bytes.size(); ++i) {
      const records::ConstBytes rec(bytes.data() + first + i * cas::kFileRecordSize, cas::kFileRecordSize);
      if (records::GetInt(rec, ftr::kFileStatus) < ftr::kMoved) ++files;
    }
  }
  Reply rep = Answer(static_cast<int16_t>(changes_[queue]), count);
  rep.cx = files;
  return rep;
}

Reply Driver::MoveReceived(const Request& r) {
  Event* e = Find(r.bx, cas::kReceiveQueue);
  if (e == nullptr) return Answer(cas::error::kBadEventHandle);
  const std::string control_host = HostPath(e->path);
  std::vector<uint8_t> bytes;
  if (!ReadHostFile(control_host, bytes, 1 << 20) || bytes.size() < cas::kHeaderSize)
    return Answer(cas::DosFailure(dos::kFileNotFound));
  const records::ConstBytes b(bytes.data(), bytes.size());
  const size_t count = static_cast<size_t>(records::GetInt(b, hdr::kFileCount));
  const size_t at = static_cast<size_t>(records::GetInt(b, hdr::kFirstFileOffset)) +
                    (static_cast<size_t>(r.cx) - 1) * cas::kFileRecordSize;
  if (r.cx == 0 || r.cx > count || at + cas::kFileRecordSize > bytes.size())
    return Answer(cas::error::kInvalidParameter);
  records::Bytes rec(bytes.data() + at, cas::kFileRecordSize);
  if (records::GetInt(rec, ftr::kFileStatus) >= ftr::kMoved) return Answer(cas::DosFailure(dos::kFileNotFound));

  dos::ResolvedPath from, to;
  if (const uint16_t err = dos::ResolvePath(records::GetText(rec, ftr::kPath), from); err != 0)
    return Answer(cas::DosFailure(err));
  const std::string target(r.payload.begin(), r.payload.end());
  if (const uint16_t err = dos::ResolvePath(target, to); err != 0) return Answer(cas::DosFailure(err));
  if (to.device) return Answer(cas::DosFailure(dos::kAccessDenied));
  // A DOS rename does not cross drives.
  if (from.drive != to.drive) return Answer(cas::DosFailure(dos::kNotSameDevice));
  struct stat st;
  if (stat(from.host.c_str(), &st) != 0) return Answer(cas::DosFailure(dos::kFileNotFound));
  if (stat(to.host.c_str(), &st) == 0) return Answer(cas::DosFailure(dos::kAccessDenied));
  if (!MoveHostFile(from.host, to.host)) return Answer(cas::DosFailure(dos::kAccessDenied));
  records::PutInt(rec, ftr::kFileStatus, ftr::kMoved);
  records::PutText(rec, ftr::kPath, to.dos);
  WriteHostFileAtomically(control_host, bytes);
  changes_[cas::kReceiveQueue] = (changes_[cas::kReceiveQueue] + 1) & 0x7FFF;
  Save();
  return Answer(0);
}

// ---- work ---------------------------------------------------------------

int Driver::LineState() const {
  if (current_) return 1;
  faxnet::Incoming in;
  return faxnet::IncomingCall(line_.number, in) ? 2 : 0;
}

int Driver::ConnectSeconds() const {
  if (!current_ || !current_->call) return 0;
  return faxnet::ConnectSeconds(current_->pages_sent, current_->call->Speed());
}

bool Driver::TakeArrivals() {
  bool any = false;
  for (const faxnet::Arrival& a : faxnet::PendingArrivals(line_.number)) {
    if (taken_.count(a.id) != 0) {
      Note("dropped a second delivery of " + a.id);
      faxnet::RemoveArrival(a);
      continue;
    }
    // A handle is used only by a reception that is saved: one that fails
    // leaves the numbering as it was, and the same failure is logged once.
    const uint16_t next_before = next_handle_;
    const uint16_t handle = NewHandle();
    if (handle == 0) break;
    char name[16];
    std::snprintf(name, sizeof name, "RCV%05u", static_cast<unsigned>(handle));
    const std::string dcx_host = config_.host_directory + "/" + name + ".DCX";
    const std::string ctl_host = config_.host_directory + "/" + name + ".CTL";
    if (!CopyHostFile(a.dcx_path, dcx_host)) {
      unlink(dcx_host.c_str());
      next_handle_ = next_before;
      NoteFailure("cannot take a received fax into " + config_.host_directory);
      break;
    }
    KillPoint("taken-copied");
    struct stat st;
    const uint32_t size = stat(dcx_host.c_str(), &st) == 0 ? static_cast<uint32_t>(st.st_size) : 0;

    std::vector<uint8_t> bytes(cas::kHeaderSize + cas::kFileRecordSize, 0);
    records::Bytes h(bytes.data(), bytes.size());
    const dos::DateTime now = dos::Now();
    records::PutInt(h, hdr::kEventType, 1);
    records::PutInt(h, hdr::kTransferType, a.transfer_type == 1 ? 1 : 0);
    records::PutInt(h, hdr::kEventStatus, a.status);
    records::PutInt(h, hdr::kEventTime, dos::PackTime(now));
    records::PutInt(h, hdr::kEventDate, dos::PackDate(now));
    records::PutInt(h, hdr::kFileCount, 1);
    records::PutInt(h, hdr::kFirstFileOffset, cas::kHeaderSize);
    records::PutText(h, hdr::kPhoneNumber, a.number_data);
    const int secs = std::clamp(a.connect_seconds, 0, 255 * 3600);
    records::PutInt(h, hdr::kConnectSeconds, secs % 60);
    records::PutInt(h, hdr::kConnectMinutes, secs / 60 % 60);
    records::PutInt(h, hdr::kConnectHours, secs / 3600);
    records::PutInt(h, hdr::kTotalPages, a.pages);
    records::PutInt(h, hdr::kPagesSent, a.pages);
    records::PutInt(h, hdr::kFilesSent, 1);
    records::PutText(h, hdr::kRemoteId, a.remote_id);
    records::Bytes rec(bytes.data() + cas::kHeaderSize, cas::kFileRecordSize);
    records::PutInt(rec, ftr::kFileType, 2);
    records::PutInt(rec, ftr::kBytesSent, size);
    records::PutInt(rec, ftr::kFileSize, size);
    records::PutInt(rec, ftr::kPagesSent, a.pages);
    records::PutInt(rec, ftr::kPageCount, a.pages);
    records::PutText(rec, ftr::kPath, config_.cas_directory + name + ".DCX");
    if (!WriteHostFileAtomically(ctl_host, bytes)) {
      unlink(dcx_host.c_str());
      next_handle_ = next_before;
      NoteFailure("cannot write the control file of a received fax in " + config_.host_directory);
      break;
    }
    Event e;
    e.handle = handle;
    e.path = config_.cas_directory + name + ".CTL";
    e.receive = true;
    e.log = true;
    e.status = static_cast<int16_t>(a.status);
    e.when = NowSeconds();
    e.seq = next_seq_++;
    // The queue records the delivery's id with the reception, so a driver
    // stopped before the id is noted apart does not take it twice.
    e.arrival = a.id;
    events_[handle] = e;
    const uint16_t changes_before[3] = {changes_[0], changes_[1], changes_[2]};
    const uint16_t received_before = faxes_received_;
    changes_[cas::kReceiveQueue] = (changes_[cas::kReceiveQueue] + 1) & 0x7FFF;
    changes_[cas::kLogQueue] = (changes_[cas::kLogQueue] + 1) & 0x7FFF;
    faxes_received_ = (faxes_received_ + 1) & 0x7FFF;
    if (!Save()) {
      // Not in the saved queue: the reception is not taken. The delivery
      // stays on the network and is taken on a later poll.
      events_.erase(handle);
      unlink(ctl_host.c_str());
      unlink(dcx_host.c_str());
      std::copy(std::begin(changes_before), std::end(changes_before), changes_);
      faxes_received_ = received_before;
      next_handle_ = next_before;
      break;
    }
    Recovered();
    KillPoint("taken-saved");
    RememberTaken(a.id);
    faxnet::RemoveArrival(a);
    Note("received fax " + std::to_string(handle) + " from \"" + a.remote_id + "\", " + std::to_string(a.pages) +
         " pages, status " + std::to_string(a.status));
    any = true;
  }
  return any;
}

bool Driver::StartNextTask(bool ignore_time) {
  if (current_) return false;
  const auto now = Clock::now();
  for (const Event* e : Ordered(cas::kTaskQueue, false)) {
    if (e->status != 1) continue;
    const auto due = due_.find(e->handle);
    if (!ignore_time && due != due_.end() && due->second > now) continue;
    auto t = std::make_unique<Transmission>();
    // The line is in a call (a fax coming in): try again later.
    if (!t->own_lock.TryLock(line_.number)) return false;
    t->handle = e->handle;
    current_ = std::move(t);
    const int16_t err = ReadTask(e->path, current_->task);
    if (err != 0) {
      Finish(err);
      return true;
    }
    // The pages are made on a worker: the request loop goes on answering.
    current_->prepared = std::async(std::launch::async, [task = current_->task] {
      std::pair<int16_t, PreparedFax> made;
      made.first = PrepareFax(task, made.second);
      return made;
    });
    current_->status = 2;
    events_[e->handle].status = 2;
    current_->phase = Transmission::kPreparing;
    current_->deadline = now;
    // Work done all at once (and a tick) does not wait for the pages in a
    // step of its own.
    if (ignore_time) {
      WaitForPages(true);
      Advance();
    }
    return true;
  }
  return false;
}

void Driver::Advance() {
  Transmission& t = *current_;
  const double scale = faxnet::TimeScale();
  if (t.phase == Transmission::kPreparing) {
    if (!t.prepared.valid()) return Finish(cas::error::kNoFileToSend);
    if (t.prepared.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      t.deadline = Clock::now() + std::chrono::milliseconds(kPreparePollMs);
      return;
    }
    std::pair<int16_t, PreparedFax> made = t.prepared.get();
    if (made.first != 0) return Finish(made.first);
    t.fax = std::move(made.second);
    t.phase = Transmission::kDialling;
    t.deadline = Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(kDialSeconds * 1000 * scale));
    return;
  }
  if (t.phase == Transmission::kDialling) {
    std::unique_ptr<faxnet::Call> call;
    switch (faxnet::Call::Dial(line_, t.task.dial, t.task.transfer_type, call)) {
      case faxnet::DialResult::kBusy: return Finish(cas::error::kTooManyDialRetries);
      case faxnet::DialResult::kNoAnswer: return Finish(cas::error::kNoAnswer);
      case faxnet::DialResult::kConnected: break;
    }
    t.call = std::move(call);
    t.phase = Transmission::kSending;
    t.status = 3;
    events_[t.handle].status = 3;
    t.call->Progress(0, static_cast<int>(t.fax.pages.size()));
    t.deadline = Clock::now() + std::chrono::milliseconds(
                                    static_cast<int64_t>(faxnet::PageSeconds(t.call->Speed()) * 1000 * scale));
    return;
  }
  const int total = static_cast<int>(t.fax.pages.size());
  if (t.call->FailAfter() >= 0 && t.pages_sent >= t.call->FailAfter()) {
    std::vector<faxnet::Bytes> got(t.fax.pages.begin(), t.fax.pages.begin() + t.pages_sent);
    t.call->Deliver(got, cas::error::kLineDead, ConnectSeconds());
    return Finish(cas::error::kLineDead);
  }
  ++t.pages_sent;
  t.call->Progress(t.pages_sent, total);
  if (t.pages_sent < total) {
    t.deadline += std::chrono::milliseconds(static_cast<int64_t>(faxnet::PageSeconds(t.call->Speed()) * 1000 * scale));
    return;
  }
  // The delivery is named by the task for good: a driver killed after the
  // delivery and before its log sends the task again after its restart,
  // and the receiver then takes the second delivery as the one it has.
  // It is held until the log records the send, so that the receiver never
  // takes a fax the driver would send again; a driver stopped between the
  // two releases it at its next start.
  const std::string id = DeliveryId(t.handle);
  const std::string dial = t.task.dial;
  if (!t.call->Deliver(t.fax.pages, 0, ConnectSeconds(), id, true)) return Finish(cas::error::kLineDead);
  Finish(0);
  faxnet::ReleaseDelivery(dial, id);
}

void Driver::FillResults(std::vector<uint8_t>& bytes, bool live) const {
  const Transmission& t = *current_;
  records::Bytes h(bytes.data(), bytes.size());
  const int secs = std::min(ConnectSeconds(), 255 * 3600);
  records::PutInt(h, hdr::kEventStatus, t.status);
  records::PutInt(h, hdr::kConnectSeconds, secs % 60);
  records::PutInt(h, hdr::kConnectMinutes, secs / 60 % 60);
  records::PutInt(h, hdr::kConnectHours, secs / 3600);
  records::PutInt(h, hdr::kTotalPages, t.fax.pages.size());
  records::PutInt(h, hdr::kPagesSent, t.pages_sent);
  int files_sent = 0;
  for (const PreparedFax::FilePages& f : t.fax.files)
    if (t.pages_sent >= f.first + f.count) ++files_sent;
  records::PutInt(h, hdr::kFilesSent, files_sent);
  records::PutInt(h, hdr::kErrorCount, 0);
  if (t.call) records::PutText(h, hdr::kRemoteId, t.call->RemoteId());
  if (live) return;
  for (size_t i = 0; i < t.task.files.size() && i < t.fax.files.size(); ++i) {
    const PreparedFax::FilePages& f = t.fax.files[i];
    const size_t at = t.task.files[i].record_offset;
    if (at + cas::kFileRecordSize > bytes.size()) continue;
    records::Bytes rec(bytes.data() + at, cas::kFileRecordSize);
    const int done = std::clamp(t.pages_sent - f.first, 0, f.count);
    if (done > 0) records::PutInt(rec, ftr::kFileStatus, ftr::kOpened);
    records::PutInt(rec, ftr::kFileSize, f.size);
    records::PutInt(rec, ftr::kBytesSent, f.count == 0 ? 0 : static_cast<uint64_t>(f.size) * done / f.count);
    records::PutInt(rec, ftr::kPagesSent, done);
    records::PutInt(rec, ftr::kPageCount, f.count);
  }
}

void Driver::Finish(int16_t status) {
  Transmission& t = *current_;
  t.status = status;
  Event& e = events_[t.handle];
  if (!t.task.bytes.empty()) {
    std::vector<uint8_t> bytes = t.task.bytes;
    FillResults(bytes, false);
    const std::string host = HostPath(e.path);
    if (host.empty() || !WriteHostFileAtomically(host, bytes)) Note("cannot write the log of " + e.path);
  }
  e.status = status;
  e.task = false;
  e.log = true;
  due_.erase(t.handle);
  changes_[cas::kTaskQueue] = (changes_[cas::kTaskQueue] + 1) & 0x7FFF;
  changes_[cas::kLogQueue] = (changes_[cas::kLogQueue] + 1) & 0x7FFF;
  if (status == 0) {
    sends_ok_ = (sends_ok_ + 1) & 0x7FFF;
  } else {
    sends_failed_ = (sends_failed_ + 1) & 0x7FFF;
  }
  Note("task " + std::to_string(t.handle) + " to " + t.task.dial + ": status " + std::to_string(status) + ", " +
       std::to_string(t.pages_sent) + " of " + std::to_string(t.fax.pages.size()) + " pages, " +
       std::to_string(ConnectSeconds()) + " s");
  current_.reset();
  Save();
}

std::vector<uint8_t> Driver::StatusArea() const {
  std::vector<uint8_t> area(cas::kStatusAreaSize, 0);
  records::Bytes h(area.data(), area.size());
  if (current_) {
    const Transmission& t = *current_;
    std::copy_n(t.task.bytes.begin(), std::min(cas::kHeaderSize, t.task.bytes.size()), area.begin());
    std::vector<uint8_t> head(area.begin(), area.begin() + cas::kHeaderSize);
    FillResults(head, true);
    std::copy(head.begin(), head.end(), area.begin());
    // The record of the file being sent (after the cover, the first file).
    size_t index = 0;
    for (size_t i = 0; i < t.fax.files.size(); ++i)
      if (t.pages_sent >= t.fax.files[i].first) index = i;
    if (index < t.task.files.size() && index < t.fax.files.size()) {
      const size_t at = t.task.files[index].record_offset;
      std::copy_n(t.task.bytes.begin() + at, cas::kFileRecordSize, area.begin() + cas::kStatusFileRecord);
      records::Bytes rec(area.data() + cas::kStatusFileRecord, cas::kFileRecordSize);
      const PreparedFax::FilePages& f = t.fax.files[index];
      const int done = std::clamp(t.pages_sent - f.first, 0, f.count);
      records::PutInt(rec, ftr::kFileStatus, t.phase == Transmission::kSending ? ftr::kOpened : ftr::kUntouched);
      records::PutInt(rec, ftr::kFileSize, f.size);
      records::PutInt(rec, ftr::kBytesSent, f.count == 0 ? 0 : static_cast<uint64_t>(f.size) * done / f.count);
      records::PutInt(rec, ftr::kPagesSent, done);
      records::PutInt(rec, ftr::kPageCount, f.count);
    }
    return area;
  }
  faxnet::Incoming in;
  if (!faxnet::IncomingCall(line_.number, in)) return {};
  const dos::DateTime now = dos::Now();
  records::PutInt(h, hdr::kEventType, 1);
  records::PutInt(h, hdr::kTransferType, in.transfer_type == 1 ? 1 : 0);
  records::PutInt(h, hdr::kEventStatus, 4);
  records::PutInt(h, hdr::kEventTime, dos::PackTime(now));
  records::PutInt(h, hdr::kEventDate, dos::PackDate(now));
  records::PutInt(h, hdr::kFileCount, 1);
  records::PutInt(h, hdr::kFirstFileOffset, cas::kHeaderSize);
  records::PutInt(h, hdr::kTotalPages, in.pages_total);
  records::PutInt(h, hdr::kPagesSent, in.pages_done);
  records::PutText(h, hdr::kRemoteId, in.remote_id);
  records::Bytes rec(area.data() + cas::kStatusFileRecord, cas::kFileRecordSize);
  records::PutInt(rec, ftr::kFileType, 2);
  records::PutInt(rec, ftr::kFileStatus, ftr::kOpened);
  records::PutInt(rec, ftr::kPagesSent, in.pages_done);
  records::PutInt(rec, ftr::kPageCount, in.pages_total);
  return area;
}

void Driver::WaitForPages(bool wait) {
  if (wait && current_ && current_->phase == Transmission::kPreparing && current_->prepared.valid())
    current_->prepared.wait();
}

bool Driver::Work(bool all) {
  std::erase_if(abandoned_, [](const auto& f) {
    return f.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
  });
  bool any = TakeArrivals();
  for (;;) {
    if (!current_) {
      if (!StartNextTask(all)) break;
      any = true;
      continue;
    }
    if (!all && Clock::now() < current_->deadline) break;
    WaitForPages(all);
    Advance();
    any = true;
  }
  return any;
}

bool Driver::Tick() {
  if (current_) {
    WaitForPages(true);
    Advance();
    return true;
  }
  bool any = TakeArrivals();
  if (StartNextTask(true)) any = true;
  return any;
}

int Driver::WaitMs(int max_ms) const {
  if (!current_) return max_ms;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(current_->deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<int64_t>(left, 0, max_ms));
}

}  // namespace casd
