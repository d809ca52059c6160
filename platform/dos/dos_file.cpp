// DOS file services on host files.
//
// Handles index a per-process table. 0-2 are the host's standard input,
// output and error, 3 (AUX) discards, 4 (PRN) prints on LPT1; files and
// devices opened later get the lowest free number from 5 up, as DOS gives
// them. Host descriptors are never inherited by child programs: a child has
// a handle table of its own, and an inherited descriptor would keep the
// parent's share registration alive after the parent closed the file.
//
// Sharing is in share_modes.cpp. The layer enforces the read-only attribute
// itself (the host would let root write anyway): write access, create over,
// delete and rename of a read-only file answer kAccessDenied. Delete and
// rename of a file that some program holds open answer kSharingViolation, as
// under SHARE, so a document being sent is never pulled away underneath its
// reader.
//
// Names made for the caller (create-unique, clock-made names) are created
// with an exclusive create, so two programs on any number of machines never
// both get one name; a clash moves on to the next name.

#include "platform/dos/dos_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <map>
#include <tuple>
#include <vector>

#include "platform/dos/dos_attrib.h"
#include "platform/dos/drives.h"
#include "platform/dos/printer_sink.h"
#include "platform/dos/share_modes.h"

namespace dos {
namespace {

enum class Kind { kFree, kHost, kNul, kPrinter, kStdio };

struct OpenFile {
  Kind kind = Kind::kFree;
  int fd = -1;           // host descriptor (kHost, kStdio)
  uint8_t access = 0;    // kRead, kWrite or kReadWrite
  int port = 0;          // kPrinter
  std::string job;       // kPrinter: bytes of the job so far
};

constexpr size_t kFirstFileHandle = 5;
constexpr size_t kHandleCount = 1024;

struct HandleTable {
  std::vector<OpenFile> files;
  HandleTable() {
    CurrentDrive();  // made first so that the drive state outlives the table
    files.resize(kFirstFileHandle);
    files[0] = OpenFile{Kind::kStdio, 0, kRead, 0, {}};
    files[1] = OpenFile{Kind::kStdio, 1, kWrite, 0, {}};
    files[2] = OpenFile{Kind::kStdio, 2, kWrite, 0, {}};
    files[3] = OpenFile{Kind::kNul, -1, kReadWrite, 0, {}};
    files[4] = OpenFile{Kind::kPrinter, -1, kWrite, 0, {}};
  }
  // DOS closes a program's files when it ends: unfinished print jobs print.
  ~HandleTable() {
    for (auto& f : files) {
      if (f.kind == Kind::kPrinter) DeliverPrintJob(f.port, f.job);
      if (f.kind == Kind::kHost) close(f.fd);
    }
  }
};

HandleTable& Table() {
  static HandleTable table;
  return table;
}

OpenFile* Lookup(Handle handle) {
  HandleTable& t = Table();
  if (handle >= t.files.size() || t.files[handle].kind == Kind::kFree) return nullptr;
  return &t.files[handle];
}

uint16_t AddEntry(OpenFile entry, Handle& handle) {
  HandleTable& t = Table();
  for (size_t i = kFirstFileHandle; i < t.files.size(); ++i) {
    if (t.files[i].kind == Kind::kFree) {
      t.files[i] = std::move(entry);
      handle = static_cast<Handle>(i);
      return kOk;
    }
  }
  if (t.files.size() >= kHandleCount) return kTooManyOpenFiles;
  t.files.push_back(std::move(entry));
  handle = static_cast<Handle>(t.files.size() - 1);
  return kOk;
}

uint16_t FromErrno(int e, uint16_t fallback) {
  switch (e) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EACCES: case EPERM: case EROFS: case EISDIR: case ETXTBSY: return kAccessDenied;
    case EMFILE: case ENFILE: return kTooManyOpenFiles;
    case EEXIST: return kFileExists;
    case ENOSPC: case EDQUOT: case EFBIG: return kDiskFull;
    case ENAMETOOLONG: return kInvalidName;
    case EAGAIN: case EBUSY: return kSharingViolation;
    case EXDEV: return kNotSameDevice;
    case ENOTEMPTY: return kAccessDenied;
    default: return fallback;
  }
}

uint16_t AddDevice(const ResolvedPath& r, uint8_t access, Handle& handle) {
  OpenFile f;
  f.access = access;
  if (r.device_name == "NUL") {
    f.kind = Kind::kNul;
  } else {
    f.kind = Kind::kPrinter;
    f.port = PortOfDevice(r.device_name);
  }
  return AddEntry(std::move(f), handle);
}

bool ValidMode(uint8_t mode) {
  int access = mode & 7;
  int sharing = (mode >> 4) & 7;
  return access <= kReadWrite && (mode & 0x08) == 0 && sharing <= (kDenyNone >> 4);
}

bool HasWrite(uint8_t access) { return access == kWrite || access == kReadWrite; }

// A descriptor for a handle: always readable, since the share registration
// takes read locks, and writable where the host allows, since the gate of the
// registration is a write lock. The DOS access of the handle is kept apart.
int OpenDescriptor(const std::string& host, bool write, int extra_flags = 0) {
  int flags = O_CLOEXEC | O_NOCTTY | extra_flags;
  int fd = open(host.c_str(), O_RDWR | flags, 0666);
  if (fd < 0 && !write && (errno == EACCES || errno == EPERM || errno == ETXTBSY || errno == EROFS))
    fd = open(host.c_str(), O_RDONLY | flags);
  return fd;
}

// Registers the descriptor's share and enters it in the table; closes it on
// failure.
uint16_t EnterHost(int fd, uint8_t mode, bool read_only_file, Handle& handle) {
  if (uint16_t e = RegisterShare(fd, mode, read_only_file)) {
    close(fd);
    return e;
  }
  OpenFile f;
  f.kind = Kind::kHost;
  f.fd = fd;
  f.access = mode & 7;
  if (uint16_t e = AddEntry(std::move(f), handle)) {
    close(fd);
    return e;
  }
  return kOk;
}

void ApplyCreateAttributes(int fd, const std::string& host, uint8_t attributes) {
  StoreExtendedAttributes(host, false, static_cast<uint8_t>(attributes | kAttrArchive));
  if (attributes & kAttrReadOnly) {
    struct stat st{};
    if (fstat(fd, &st) == 0) fchmod(fd, ReadOnlyMode(st.st_mode));
  }
}

// Creates a file that must not exist yet under a resolved host path.
uint16_t CreateExclusive(const ResolvedPath& r, uint8_t attributes, Handle& handle) {
  struct stat st{};
  if (lstat(r.host.c_str(), &st) == 0) return kFileExists;
  int fd = open(r.host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return FromErrno(errno, kCannotMake);
  ApplyCreateAttributes(fd, r.host, attributes);
  return EnterHost(fd, kReadWrite | kShareCompat, false, handle);
}

bool BadCreateAttributes(uint8_t attributes) {
  return (attributes & (kAttrVolume | kAttrDirectory)) != 0;
}

// The directory part of a create-unique or clock-made name: the DOS path as
// the caller gave it (for the full path handed back) and its host form.
uint16_t ResolveDirectory(std::string_view directory, std::string& prefix, std::string& host) {
  std::string dir(directory);
  ResolvedPath r;
  if (uint16_t e = ResolvePath(dir.empty() ? "." : dir, r)) return e;
  struct stat st{};
  if (r.device || stat(r.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kPathNotFound;
  host = r.host == "/" ? "" : r.host;
  prefix = dir;
  if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != '/' && prefix.back() != ':')
    prefix += prefix[0] == '/' ? '/' : '\\';
  return kOk;
}

uint16_t CreateNamed(const std::string& path, uint8_t attributes, Handle& handle) {
  ResolvedPath r;
  if (uint16_t e = ResolvePath(path, r)) return e;
  if (r.device) return kFileExists;
  return CreateExclusive(r, attributes, handle);
}

// Creates a name the layer made (create-unique, clock-made) in a resolved
// host directory. Such names are written in one case by their makers, so the
// name is looked up as given, in upper and in lower case, rather than by
// reading a directory that may hold thousands of files for every create.
uint16_t CreateMadeName(const std::string& host_dir, const std::string& name, uint8_t attributes,
                        Handle& handle) {
  std::string spellings[3] = {name, name, name};
  for (char& c : spellings[1]) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (char& c : spellings[2]) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct stat st{};
  for (const auto& spelling : spellings) {
    if (lstat((host_dir + "/" + spelling).c_str(), &st) == 0) return kFileExists;
  }
  std::string host = host_dir + "/" + name;
  int fd = open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return FromErrno(errno, kCannotMake);
  ApplyCreateAttributes(fd, host, attributes);
  return EnterHost(fd, kReadWrite | kShareCompat, false, handle);
}

bool Later(const DateTime& a, const DateTime& b) {
  auto key = [](const DateTime& t) {
    return std::tuple(t.year, t.month, t.day, t.hour, t.minute, t.second, t.hundredths);
  };
  return key(a) > key(b);
}

std::string FreshName() {
  static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  unsigned char bytes[8];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // No kernel randomness: the clock and the process id still differ between makers.
    uint64_t seed = static_cast<uint64_t>(time(nullptr)) * 1000003u + static_cast<uint64_t>(getpid());
    static uint64_t counter = 0;
    seed += ++counter * 0x9E3779B97F4A7C15ull;
    for (auto& b : bytes) {
      seed ^= seed >> 33;
      seed *= 0xff51afd7ed558ccdull;
      b = static_cast<unsigned char>(seed >> 56);
    }
  }
  std::string name(8, '0');
  for (size_t i = 0; i < 8; ++i) name[i] = kDigits[bytes[i] % 36];
  return name;
}

// Opens a read-only descriptor of a regular file to ask whether it is open.
bool HeldOpen(const std::string& host) {
  int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  bool held = IsOpenElsewhere(fd);
  close(fd);
  return held;
}

uint16_t ReadBytes(OpenFile& f, void* buffer, size_t count, size_t& done) {
  done = 0;
  if (f.access == kWrite) return kAccessDenied;
  if (f.kind == Kind::kNul || f.kind == Kind::kPrinter) return kOk;
  char* out = static_cast<char*>(buffer);
  while (done < count) {
    ssize_t n = read(f.fd, out + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done > 0 ? uint16_t{kOk} : FromErrno(errno, kReadFault);
    if (n == 0) break;
    done += static_cast<size_t>(n);
    if (f.kind == Kind::kStdio) break;  // a device gives what it has
  }
  return kOk;
}

uint16_t WriteBytes(OpenFile& f, const void* buffer, size_t count, size_t& done) {
  done = 0;
  if (f.access == kRead) return kAccessDenied;
  if (f.kind == Kind::kNul) {
    done = count;
    return kOk;
  }
  if (f.kind == Kind::kPrinter) {
    f.job.append(static_cast<const char*>(buffer), count);
    done = count;
    return kOk;
  }
  if (count == 0) {
    if (f.kind != Kind::kHost) return kOk;
    off_t position = lseek(f.fd, 0, SEEK_CUR);
    if (position < 0 || ftruncate(f.fd, position) != 0) return FromErrno(errno, kWriteFault);
    return kOk;
  }
  const char* in = static_cast<const char*>(buffer);
  while (done < count) {
    ssize_t n = write(f.fd, in + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      uint16_t e = FromErrno(errno, kWriteFault);
      return e == kDiskFull || done > 0 ? uint16_t{kDiskFull} : e;
    }
    if (n == 0) return kDiskFull;
    done += static_cast<size_t>(n);
  }
  return kOk;
}

}  // namespace

bool AppendToOpenPrinterFile(int port, char ch) {
  HandleTable& t = Table();
  for (size_t handle = t.files.size(); handle-- > kFirstFileHandle;) {
    OpenFile& f = t.files[handle];
    if (f.kind == Kind::kPrinter && f.port == port) {
      f.job.push_back(ch);
      return true;
    }
  }
  return false;
}

uint16_t Open(std::string_view path, uint8_t mode, Handle& handle) {
  if (!ValidMode(mode)) return kInvalidAccess;
  ResolvedPath r;
  if (uint16_t e = ResolvePath(path, r)) return e;
  if (r.device) return AddDevice(r, mode & 7, handle);
  struct stat st{};
  if (stat(r.host.c_str(), &st) != 0) return FromErrno(errno, kFileNotFound);
  if (!S_ISREG(st.st_mode)) return kAccessDenied;
  bool read_only = IsReadOnlyMode(st.st_mode);
  bool write = HasWrite(mode & 7);
  if (write && read_only) return kAccessDenied;
  int fd = OpenDescriptor(r.host, write);
  if (fd < 0) return FromErrno(errno, kAccessDenied);
  return EnterHost(fd, mode, read_only, handle);
}

uint16_t Create(std::string_view path, uint8_t attributes, Handle& handle) {
  if (BadCreateAttributes(attributes)) return kAccessDenied;
  ResolvedPath r;
  if (uint16_t e = ResolvePath(path, r)) return e;
  if (r.device) return AddDevice(r, kReadWrite, handle);
  for (int attempt = 0; attempt < 3; ++attempt) {
    struct stat st{};
    if (stat(r.host.c_str(), &st) != 0) {
      uint16_t e = CreateExclusive(r, attributes, handle);
      if (e != kFileExists) return e;
      continue;  // made by another program meanwhile: truncate it as DOS would
    }
    if (!S_ISREG(st.st_mode) || IsReadOnlyMode(st.st_mode)) return kAccessDenied;
    int fd = OpenDescriptor(r.host, true);
    if (fd < 0) return FromErrno(errno, kAccessDenied);
    // The share check comes before the truncation: a file another program
    // holds keeps its bytes.
    if (uint16_t e = RegisterShare(fd, kReadWrite | kShareCompat, false)) {
      close(fd);
      return e;
    }
    if (ftruncate(fd, 0) != 0) {
      uint16_t e = FromErrno(errno, kAccessDenied);
      close(fd);
      return e;
    }
    ApplyCreateAttributes(fd, r.host, attributes);
    OpenFile f;
    f.kind = Kind::kHost;
    f.fd = fd;
    f.access = kReadWrite;
    if (uint16_t e = AddEntry(std::move(f), handle)) {
      close(fd);
      return e;
    }
    return kOk;
  }
  return kCannotMake;
}

uint16_t CreateNew(std::string_view path, uint8_t attributes, Handle& handle) {
  if (BadCreateAttributes(attributes)) return kAccessDenied;
  return CreateNamed(std::string(path), attributes, handle);
}

uint16_t CreateUnique(std::string_view directory, uint8_t attributes, Handle& handle,
                      std::string& full_path) {
  if (BadCreateAttributes(attributes)) return kAccessDenied;
  std::string prefix, host;
  if (uint16_t e = ResolveDirectory(directory, prefix, host)) return e;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string name = FreshName();
    uint16_t e = CreateMadeName(host, name, attributes, handle);
    std::string path = prefix + name;
    if (e == kFileExists) continue;
    if (e == kOk) full_path = path;
    return e;
  }
  return kCannotMake;
}

uint16_t CreateStamped(std::string_view directory,
                       const std::function<std::string(const DateTime&)>& make_name,
                       Handle& handle, std::string& name, std::string& full_path) {
  std::string prefix, host;
  if (uint16_t e = ResolveDirectory(directory, prefix, host)) {
    // The path that was tried, for the caller's report.
    full_path = std::string(directory);
    if (!full_path.empty() && full_path.back() != '\\') full_path += '\\';
    full_path += make_name(Now());
    return e;
  }
  // In a burst a program makes names faster than the clock moves; it starts
  // after the last moment it used in this directory rather than walk past
  // its own names again.
  static std::map<std::string, DateTime> last_used;
  DateTime moment = Now();
  auto last = last_used.find(host);
  if (last != last_used.end() && Later(last->second, moment)) moment = AddHundredths(last->second, 1);
  // A maker that ignores the hundredths still moves on a second per hundred
  // tries; a maker that never changes its name ends here with kCannotMake.
  for (int attempt = 0; attempt < 10000; ++attempt, moment = AddHundredths(moment, 1)) {
    std::string candidate = make_name(moment);
    if (!IsPlainName(candidate)) return kInvalidName;
    std::string path = prefix + candidate;
    uint16_t e = CreateMadeName(host, candidate, 0, handle);
    if (e == kFileExists) continue;
    full_path = path;
    if (e == kOk) {
      name = candidate;
      last_used[host] = moment;
    }
    return e;
  }
  return kCannotMake;
}

namespace {

// One read or write of any width through the handle's open file; done gets
// the bytes moved (the caller's counter type holds any count it may ask for).
template <typename Count, typename Buffer, typename Move>
uint16_t Transfer(Handle handle, Buffer buffer, Count count, Count& done, Move move) {
  done = 0;
  OpenFile* f = Lookup(handle);
  if (f == nullptr) return kInvalidHandle;
  size_t moved = 0;
  uint16_t e = move(*f, buffer, count, moved);
  done = static_cast<Count>(moved);
  return e;
}

}  // namespace

uint16_t Read(Handle handle, void* buffer, uint16_t count, uint16_t& read) {
  return Transfer(handle, buffer, count, read, ReadBytes);
}

namespace {
WriteGate& Gate() {
  static WriteGate gate;
  return gate;
}
bool in_gate = false;
}  // namespace

void SetWriteGate(WriteGate gate) { Gate() = std::move(gate); }

int PrinterPortOf(Handle handle) {
  OpenFile* f = Lookup(handle);
  return f != nullptr && f->kind == Kind::kPrinter ? f->port : -1;
}

uint16_t Write(Handle handle, const void* buffer, uint16_t count, uint16_t& written) {
  if (Gate() && !in_gate) {
    uint16_t error = 0;
    in_gate = true;
    const bool taken = Gate()(handle, buffer, count, written, error);
    in_gate = false;
    if (taken) return error;
  }
  return Transfer(handle, buffer, count, written, WriteBytes);
}

uint16_t ReadAll(Handle handle, void* buffer, uint32_t count, uint32_t& read) {
  return Transfer(handle, buffer, count, read, ReadBytes);
}

uint16_t WriteAll(Handle handle, const void* buffer, uint32_t count, uint32_t& written) {
  if (Gate() && !in_gate) {
    // Through the gate as DOS writes of at most 60 KB each.
    written = 0;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    while (written < count) {
      const auto chunk = static_cast<uint16_t>(std::min<uint32_t>(count - written, 0xF000));
      uint16_t done = 0;
      const uint16_t e = Write(handle, bytes + written, chunk, done);
      written += done;
      if (e != kOk) return e;
      if (done < chunk) return kOk;
    }
    return kOk;
  }
  return Transfer(handle, buffer, count, written, WriteBytes);
}

uint16_t AppendAll(Handle handle, const void* buffer, uint32_t count, uint32_t& written) {
  written = 0;
  OpenFile* f = Lookup(handle);
  if (f == nullptr) return kInvalidHandle;
  if (f->kind != Kind::kHost || count == 0) return WriteAll(handle, buffer, count, written);
  if (f->access == kRead) return kAccessDenied;
  const int flags = fcntl(f->fd, F_GETFL);
  if (flags < 0 || fcntl(f->fd, F_SETFL, flags | O_APPEND) != 0) return FromErrno(errno, kWriteFault);
  size_t done = 0;
  const uint16_t e = WriteBytes(*f, buffer, count, done);
  fcntl(f->fd, F_SETFL, flags);
  written = static_cast<uint32_t>(done);
  return e;
}

uint16_t Seek(Handle handle, int32_t offset, SeekOrigin origin, uint32_t& position) {
  position = 0;
  OpenFile* f = Lookup(handle);
  if (f == nullptr) return kInvalidHandle;
  int whence = origin == kSeekSet ? SEEK_SET : origin == kSeekCurrent ? SEEK_CUR : origin == kSeekEnd ? SEEK_END : -1;
  if (whence < 0) return kInvalidFunction;
  if (f->kind != Kind::kHost) return kOk;
  off_t p = lseek(f->fd, offset, whence);
  if (p < 0) return kInvalidFunction;
  position = p > static_cast<off_t>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(p);
  return kOk;
}

uint16_t Close(Handle handle) {
  OpenFile* f = Lookup(handle);
  if (f == nullptr) return kInvalidHandle;
  uint16_t result = kOk;
  switch (f->kind) {
    case Kind::kPrinter:
      result = DeliverPrintJob(f->port, f->job);
      f->job.clear();
      break;
    case Kind::kHost:
      if (close(f->fd) != 0 && errno != EINTR) result = FromErrno(errno, kWriteFault);
      break;
    default:
      break;
  }
  if (handle >= kFirstFileHandle) *f = OpenFile{};
  return result;
}

uint16_t Commit(Handle handle) {
  OpenFile* f = Lookup(handle);
  if (f == nullptr) return kInvalidHandle;
  if (f->kind == Kind::kHost && fsync(f->fd) != 0) return FromErrno(errno, kWriteFault);
  return kOk;
}

uint16_t FileSize(Handle handle, uint32_t& size) {
  size = 0;
  OpenFile* f = Lookup(handle);
  if (f == nullptr) return kInvalidHandle;
  if (f->kind != Kind::kHost) return kOk;
  struct stat st{};
  if (fstat(f->fd, &st) != 0) return FromErrno(errno, kGeneralFailure);
  size = st.st_size > static_cast<off_t>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(st.st_size);
  return kOk;
}

uint16_t GetFileTime(Handle handle, uint16_t& date, uint16_t& time) {
  OpenFile* f = Lookup(handle);
  if (f == nullptr) return kInvalidHandle;
  DateTime t = Now();
  struct stat st{};
  if (f->kind == Kind::kHost && fstat(f->fd, &st) == 0) {
    tm local{};
    time_t seconds = st.st_mtime;
    localtime_r(&seconds, &local);
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  }
  date = PackDate(t);
  time = PackTime(t);
  return kOk;
}

uint16_t Delete(std::string_view path) {
  ResolvedPath r;
  if (uint16_t e = ResolvePath(path, r)) return e;
  if (r.device) return kAccessDenied;
  struct stat st{};
  if (lstat(r.host.c_str(), &st) != 0) return FromErrno(errno, kFileNotFound);
  if (S_ISDIR(st.st_mode)) return kAccessDenied;
  struct stat target{};
  if (stat(r.host.c_str(), &target) == 0) {
    if (S_ISDIR(target.st_mode) || IsReadOnlyMode(target.st_mode)) return kAccessDenied;
    if (S_ISREG(target.st_mode) && HeldOpen(r.host)) return kSharingViolation;
  }
  if (unlink(r.host.c_str()) != 0) return FromErrno(errno, kAccessDenied);
  return kOk;
}

uint16_t ReplaceFile(std::string_view from, std::string_view to, std::string* why) {
  ResolvedPath a, b;
  uint16_t e = ResolvePath(from, a);
  if (e == 0) e = ResolvePath(to, b);
  if (e == 0 && (a.device || b.device)) e = kAccessDenied;
  if (e == 0 && a.drive != b.drive) e = kNotSameDevice;
  if (e == 0 && rename(a.host.c_str(), b.host.c_str()) != 0) {
    if (why != nullptr) *why = std::strerror(errno);
    return FromErrno(errno, kAccessDenied);
  }
  if (e != 0 && why != nullptr) *why = "the path cannot be reached";
  return e;
}

uint16_t Rename(std::string_view from, std::string_view to) {
  ResolvedPath a, b;
  if (uint16_t e = ResolvePath(from, a)) return e;
  if (uint16_t e = ResolvePath(to, b)) return e;
  if (a.device || b.device) return kAccessDenied;
  if (a.drive != b.drive) return kNotSameDevice;
  struct stat st{};
  if (lstat(a.host.c_str(), &st) != 0) return FromErrno(errno, kFileNotFound);
  struct stat target{};
  if (!S_ISDIR(st.st_mode) && stat(a.host.c_str(), &target) == 0 && S_ISREG(target.st_mode)) {
    if (IsReadOnlyMode(target.st_mode)) return kAccessDenied;
    if (HeldOpen(a.host)) return kSharingViolation;
  }
  if (a.host == b.host) return kOk;
  struct stat existing{};
  if (lstat(b.host.c_str(), &existing) == 0) return kAccessDenied;
  if (renameat2(AT_FDCWD, a.host.c_str(), AT_FDCWD, b.host.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EINVAL) {  // no such flag on this file system; the name was free just now
      if (rename(a.host.c_str(), b.host.c_str()) == 0) return kOk;
    }
    uint16_t e = FromErrno(errno, kAccessDenied);
    if (e == kFileExists) return kAccessDenied;
    return e == kFileNotFound ? uint16_t{kPathNotFound} : e;
  }
  return kOk;
}

uint16_t GetAttributes(std::string_view path, uint8_t& attributes) {
  attributes = 0;
  ResolvedPath r;
  if (uint16_t e = ResolvePath(path, r)) return e;
  if (r.device) return kFileNotFound;
  struct stat st{};
  if (stat(r.host.c_str(), &st) != 0) return FromErrno(errno, kFileNotFound);
  attributes = HostAttributes(r.host, st);
  return kOk;
}

uint16_t SetAttributes(std::string_view path, uint8_t attributes) {
  if (attributes & (kAttrVolume | kAttrDirectory)) return kAccessDenied;
  ResolvedPath r;
  if (uint16_t e = ResolvePath(path, r)) return e;
  if (r.device) return kFileNotFound;
  struct stat st{};
  if (stat(r.host.c_str(), &st) != 0) return FromErrno(errno, kFileNotFound);
  bool directory = S_ISDIR(st.st_mode);
  if (!directory) {
    bool want_read_only = (attributes & kAttrReadOnly) != 0;
    if (want_read_only != IsReadOnlyMode(st.st_mode)) {
      mode_t mode = want_read_only ? ReadOnlyMode(st.st_mode) : WritableMode(st.st_mode);
      if (chmod(r.host.c_str(), mode & 07777) != 0) return FromErrno(errno, kAccessDenied);
    }
  }
  StoreExtendedAttributes(r.host, directory, attributes);
  return kOk;
}

uint16_t MakeDirectory(std::string_view path) {
  ResolvedPath r;
  if (uint16_t e = ResolvePath(path, r)) return e;
  if (r.device) return kAccessDenied;
  struct stat st{};
  if (lstat(r.host.c_str(), &st) == 0) return kAccessDenied;
  if (mkdir(r.host.c_str(), 0777) != 0) {
    uint16_t e = FromErrno(errno, kAccessDenied);
    if (e == kFileExists) return kAccessDenied;
    return e == kFileNotFound ? uint16_t{kPathNotFound} : e;
  }
  return kOk;
}

uint16_t RemoveDirectory(std::string_view path) {
  ResolvedPath r;
  if (uint16_t e = ResolvePath(path, r)) return e;
  if (r.device) return kPathNotFound;
  struct stat st{};
  if (lstat(r.host.c_str(), &st) != 0) return kPathNotFound;
  if (!S_ISDIR(st.st_mode)) return kAccessDenied;
  std::string dir = r.dos.substr(2);
  if (dir.empty() || dir == "\\") return kAccessDenied;  // a drive's root
  ResolvedPath current;
  if (ResolvePath(std::string(1, r.drive) + ":" + CurrentDirectory(r.drive), current) == kOk &&
      current.host == r.host)
    return kCurrentDirectory;
  if (rmdir(r.host.c_str()) != 0) {
    uint16_t e = FromErrno(errno, kAccessDenied);
    return e == kFileNotFound ? uint16_t{kPathNotFound} : e;
  }
  return kOk;
}

bool Exists(std::string_view path) {
  ResolvedPath r;
  if (ResolvePath(path, r) != kOk) return false;
  if (r.device) return true;
  struct stat st{};
  return lstat(r.host.c_str(), &st) == 0;
}

bool IsLink(std::string_view path) {
  ResolvedPath r;
  if (ResolvePath(path, r) != kOk || r.device) return false;
  struct stat st{};
  return lstat(r.host.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

uint16_t CopyWholeFile(std::string_view from, std::string_view to) {
  ResolvedPath a, b;
  if (uint16_t e = ResolvePath(from, a)) return e;
  if (uint16_t e = ResolvePath(to, b)) return e;
  if (!a.device && !b.device) {
    // Creating the destination would empty the source.
    struct stat sa{}, sb{};
    if (a.host == b.host || (stat(a.host.c_str(), &sa) == 0 && stat(b.host.c_str(), &sb) == 0 &&
                             sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino))
      return kAccessDenied;
  }
  Handle in = 0, out = 0;
  if (uint16_t e = Open(from, kRead | kShareCompat, in)) return e;
  if (uint16_t e = Create(to, 0, out)) {
    Close(in);
    return e;
  }
  std::vector<char> buffer(65536);
  uint16_t result = kOk;
  for (;;) {
    uint32_t got = 0, put = 0;
    result = ReadAll(in, buffer.data(), static_cast<uint32_t>(buffer.size()), got);
    if (result != kOk || got == 0) break;
    result = WriteAll(out, buffer.data(), got, put);
    if (result == kOk && put < got) result = kDiskFull;
    if (result != kOk) break;
  }
  Close(in);
  uint16_t closed = Close(out);
  return result != kOk ? result : closed;
}

int HostDescriptor(Handle handle) {
  OpenFile* f = Lookup(handle);
  if (f == nullptr || (f->kind != Kind::kHost && f->kind != Kind::kStdio)) return -1;
  return f->fd;
}

}  // namespace dos
