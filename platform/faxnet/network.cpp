#include "platform/faxnet/network.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/faxnet/config_line.h"

namespace faxnet {
namespace {

using KeyValues = std::map<std::string, std::string>;

void MakeDirectories(const std::string& path) {
  std::string partial;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (!partial.empty()) mkdir(partial.c_str(), 0777);
    }
    if (i < path.size()) partial += path[i];
  }
}

std::string LinesDir() { return Directory() + "/lines"; }
std::string InboxDir(std::string_view number) { return Directory() + "/inbox/" + std::string(number); }
std::string LinePath(std::string_view number, const char* ext) {
  return LinesDir() + "/" + std::string(number) + ext;
}

// Writes a whole file under a temporary name in the same directory, then
// renames it into place.
bool WriteAtomically(const std::string& path, const void* data, size_t size) {
  static std::atomic<unsigned> counter{0};
  const size_t slash = path.rfind('/');
  const std::string tmp = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + "." +
                          std::to_string(getpid()) + "." + std::to_string(counter++) + ".tmp";
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  size_t left = size;
  bool ok = true;
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (close(fd) != 0) ok = false;
  if (ok && rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) unlink(tmp.c_str());
  return ok;
}

bool WriteKeyValues(const std::string& path, const KeyValues& kv) {
  std::string text;
  for (const auto& [k, v] : kv) {
    std::string clean = v;
    std::replace(clean.begin(), clean.end(), '\n', ' ');
    text += k + "=" + clean + "\n";
  }
  return WriteAtomically(path, text.data(), text.size());
}

bool ReadKeyValues(const std::string& path, KeyValues& kv) {
  std::ifstream in(path);
  if (!in) return false;
  kv.clear();
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    kv[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return true;
}

int ToInt(const KeyValues& kv, const std::string& key, int fallback) {
  const auto it = kv.find(key);
  if (it == kv.end()) return fallback;
  char* end = nullptr;
  const long v = std::strtol(it->second.c_str(), &end, 10);
  if (end == it->second.c_str()) return fallback;
  return static_cast<int>(std::clamp(v, -1000000L, 1000000L));
}

std::string Get(const KeyValues& kv, const std::string& key) {
  const auto it = kv.find(key);
  return it == kv.end() ? std::string() : it->second;
}

bool ProcessAlive(long pid) {
  if (pid <= 0) return false;
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::string NewId() {
  static std::atomic<unsigned> counter{0};
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const long long us = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%016lld-%d-%u", us, static_cast<int>(getpid()), counter++);
  return buf;
}

}  // namespace

std::vector<std::string> SplitConfigLine(std::string_view line) {
  std::vector<std::string> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= line.size()) break;
    std::string field;
    if (line[i] == '"') {
      ++i;
      while (i < line.size() && line[i] != '"') field += line[i++];
      if (i < line.size()) ++i;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') field += line[i++];
    }
    if (fields.empty() && !field.empty() && (field[0] == ';' || field[0] == '#')) return {};
    fields.push_back(field);
  }
  return fields;
}

std::string Directory() {
  std::string dir;
  if (const char* env = std::getenv("FAXNET_DIR"); env != nullptr && *env != '\0') {
    dir = env;
  } else if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run != nullptr && *run != '\0') {
    dir = std::string(run) + "/velmira/faxnet";
  } else {
    dir = "/tmp/velmira-" + std::to_string(getuid()) + "/faxnet";
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) MakeDirectories(dir);
  return dir;
}

double TimeScale() {
  const char* env = std::getenv("FAXNET_TIMESCALE");
  if (env == nullptr || *env == '\0') return 1.0;
  char* end = nullptr;
  const double v = std::strtod(env, &end);
  if (end == env || !std::isfinite(v) || v < 0) return 1.0;
  return v;
}

int PageSeconds(int speed) { return ConnectSeconds(1, speed); }

int ConnectSeconds(int pages, int speed) {
  if (speed <= 0) speed = kDefaultSpeed;
  const long long bits = static_cast<long long>(std::max(0, pages)) * kNominalPageBits;
  return static_cast<int>((bits + speed - 1) / speed);
}

DialString SplitDialString(std::string_view dial) {
  DialString out;
  size_t i = 0;
  for (; i < dial.size(); ++i) {
    const char c = dial[i];
    if (c == '#' || c == '%') break;
    if ((c >= '0' && c <= '9') || c == '*') out.number += c;
  }
  out.codes = std::string(dial.substr(i));
  return out;
}

NumberConfig LookUpNumber(std::string_view number) {
  NumberConfig cfg;
  std::ifstream in(Directory() + "/faxnet.cfg");
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = SplitConfigLine(line);
    if (f.size() < 2 || SplitDialString(f[0]).number != number) continue;
    std::string word = f[1];
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    NumberConfig c;
    c.configured = true;
    if (word == "busy") {
      c.behaviour = Behaviour::kBusy;
    } else if (word == "noanswer") {
      c.behaviour = Behaviour::kNoAnswer;
    } else if (word == "fail") {
      c.behaviour = Behaviour::kFail;
      c.fail_after = f.size() > 2 ? std::max(0, std::atoi(f[2].c_str())) : 0;
    } else if (word == "answer") {
      c.behaviour = Behaviour::kAnswer;
      if (f.size() > 2) c.station_id = f[2];
    } else {
      continue;
    }
    cfg = c;
  }
  return cfg;
}

bool RegisterLine(const LineInfo& line, std::string* error) {
  const std::string number = SplitDialString(line.number).number;
  if (number.empty()) {
    if (error) *error = "no number to register";
    return false;
  }
  MakeDirectories(LinesDir());
  MakeDirectories(InboxDir(number));
  LineInfo existing;
  if (FindLine(number, existing) && existing.pid != line.pid) {
    if (error) *error = "number " + number + " is registered by process " + std::to_string(existing.pid);
    return false;
  }
  KeyValues kv{{"number", number},
               {"station_id", line.station_id.substr(0, 20)},
               {"speed", std::to_string(line.speed > 0 ? line.speed : kDefaultSpeed)},
               {"pid", std::to_string(line.pid)}};
  if (!WriteKeyValues(LinePath(number, ".line"), kv)) {
    if (error) *error = "cannot write " + LinePath(number, ".line");
    return false;
  }
  return true;
}

void UnregisterLine(std::string_view number) {
  const std::string n = SplitDialString(number).number;
  if (n.empty()) return;
  unlink(LinePath(n, ".line").c_str());
}

bool FindLine(std::string_view number, LineInfo& out) {
  const std::string n = SplitDialString(number).number;
  KeyValues kv;
  if (n.empty() || !ReadKeyValues(LinePath(n, ".line"), kv)) return false;
  LineInfo info;
  info.number = n;
  info.station_id = Get(kv, "station_id");
  info.speed = ToInt(kv, "speed", kDefaultSpeed);
  if (info.speed <= 0) info.speed = kDefaultSpeed;
  info.pid = ToInt(kv, "pid", 0);
  if (!ProcessAlive(info.pid)) return false;
  out = info;
  return true;
}

LineLock::~LineLock() { Release(); }

bool LineLock::TryLock(std::string_view number) {
  Release();
  MakeDirectories(LinesDir());
  const std::string path = LinePath(SplitDialString(number).number, ".lock");
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void LineLock::Release() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}

DialResult Call::Dial(const LineInfo& caller, std::string_view dial_string, int transfer_type,
                      std::unique_ptr<Call>& call) {
  call.reset();
  const DialString d = SplitDialString(dial_string);
  if (d.number.empty()) return DialResult::kNoAnswer;
  const NumberConfig cfg = LookUpNumber(d.number);
  if (cfg.behaviour == Behaviour::kBusy) return DialResult::kBusy;
  if (cfg.behaviour == Behaviour::kNoAnswer) return DialResult::kNoAnswer;
  LineInfo remote;
  const bool registered = FindLine(d.number, remote);
  // Nobody answers an unregistered number unless faxnet.cfg puts a machine there.
  if (!registered && !(cfg.configured && cfg.behaviour == Behaviour::kAnswer)) return DialResult::kNoAnswer;
  std::unique_ptr<Call> c(new Call());
  if (!c->remote_lock_.TryLock(d.number)) return DialResult::kBusy;
  c->number_ = d.number;
  c->dial_ = std::string(dial_string);
  c->caller_id_ = caller.station_id;
  c->caller_number_ = caller.number;
  c->registered_ = registered;
  c->remote_id_ = registered ? remote.station_id : cfg.station_id;
  const int caller_speed = caller.speed > 0 ? caller.speed : kDefaultSpeed;
  c->speed_ = registered ? std::min(caller_speed, remote.speed) : caller_speed;
  c->fail_after_ = cfg.behaviour == Behaviour::kFail ? cfg.fail_after : -1;
  c->transfer_type_ = transfer_type;
  call = std::move(c);
  call->Progress(0, 0);
  return DialResult::kConnected;
}

Call::~Call() {
  if (remote_lock_.Held()) unlink(LinePath(number_, ".call").c_str());
}

void Call::Progress(int pages_done, int pages_total) {
  if (!registered_) return;
  KeyValues kv{{"remote_id", caller_id_},
               {"pages_done", std::to_string(pages_done)},
               {"pages_total", std::to_string(pages_total)},
               {"transfer_type", std::to_string(transfer_type_)}};
  WriteKeyValues(LinePath(number_, ".call"), kv);
}

bool Call::Deliver(const std::vector<Bytes>& pcx_pages, int status, int connect_seconds,
                   std::string_view delivery_id, bool hold) {
  if (pcx_pages.empty()) return true;
  const Bytes dcx = EncodeDcx(pcx_pages);
  if (dcx.empty()) return false;
  const std::string inbox = InboxDir(number_);
  MakeDirectories(inbox);
  bool plain = !delivery_id.empty();
  for (const char c : delivery_id)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') plain = false;
  const std::string id = plain ? std::string(delivery_id) : NewId();
  if (!WriteAtomically(inbox + "/" + id + ".dcx", dcx.data(), dcx.size())) return false;
  const DialString d = SplitDialString(dial_);
  KeyValues kv{{"remote_id", caller_id_},
               {"number_data", dial_},
               {"codes", d.codes},
               {"caller_number", caller_number_},
               {"pages", std::to_string(pcx_pages.size())},
               {"connect_seconds", std::to_string(connect_seconds)},
               {"status", std::to_string(status)},
               {"transfer_type", std::to_string(transfer_type_)}};
  if (!WriteKeyValues(inbox + "/" + id + (hold && plain ? ".held" : ".fax"), kv)) {
    unlink((inbox + "/" + id + ".dcx").c_str());
    return false;
  }
  return true;
}

std::vector<Arrival> PendingArrivals(std::string_view number) {
  std::vector<Arrival> out;
  const std::string n = SplitDialString(number).number;
  if (n.empty()) return out;
  const std::string inbox = InboxDir(n);
  DIR* d = opendir(inbox.c_str());
  if (d == nullptr) return out;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() > 4 && name[0] != '.' && name.compare(name.size() - 4, 4, ".fax") == 0) names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    Arrival a;
    a.id = name.substr(0, name.size() - 4);
    a.meta_path = inbox + "/" + name;
    a.dcx_path = inbox + "/" + a.id + ".dcx";
    KeyValues kv;
    struct stat st;
    if (!ReadKeyValues(a.meta_path, kv) || stat(a.dcx_path.c_str(), &st) != 0) continue;
    a.remote_id = Get(kv, "remote_id");
    a.number_data = Get(kv, "number_data");
    a.caller_number = Get(kv, "caller_number");
    a.pages = ToInt(kv, "pages", 0);
    a.connect_seconds = ToInt(kv, "connect_seconds", 0);
    a.status = ToInt(kv, "status", 0);
    a.transfer_type = ToInt(kv, "transfer_type", 0);
    out.push_back(a);
  }
  return out;
}

void ReleaseDelivery(std::string_view number, std::string_view delivery_id) {
  const std::string n = SplitDialString(number).number;
  if (n.empty() || delivery_id.empty()) return;
  const std::string base = InboxDir(n) + "/" + std::string(delivery_id);
  rename((base + ".held").c_str(), (base + ".fax").c_str());
}

void RemoveArrival(const Arrival& arrival) {
  unlink(arrival.dcx_path.c_str());
  unlink(arrival.meta_path.c_str());
}

bool IncomingCall(std::string_view number, Incoming& out) {
  const std::string n = SplitDialString(number).number;
  KeyValues kv;
  if (n.empty() || !ReadKeyValues(LinePath(n, ".call"), kv)) return false;
  // A call file whose caller is gone (its lock is free) is stale.
  LineLock probe;
  if (probe.TryLock(n)) {
    unlink(LinePath(n, ".call").c_str());
    return false;
  }
  out.remote_id = Get(kv, "remote_id");
  out.pages_done = ToInt(kv, "pages_done", 0);
  out.pages_total = ToInt(kv, "pages_total", 0);
  out.transfer_type = ToInt(kv, "transfer_type", 0);
  return true;
}

}  // namespace faxnet
