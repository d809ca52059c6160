#include "platform/win16/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>

namespace win16 {
namespace {

constexpr int kFirstHandle = 5;  // 0 to 4 are DOS's standard devices
constexpr int kHandleLimit = 255;

struct FileTable {
  std::mutex mutex;
  int fds[kHandleLimit] = {};
  bool used[kHandleLimit] = {};
  int open = 0;
};

FileTable& Files() {
  static FileTable* table = new FileTable;
  return *table;
}

int HostFd(HFILE file) {
  if (file < kFirstHandle || file >= kHandleLimit) return -1;
  FileTable& t = Files();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.used[file] ? t.fds[file] : -1;
}

HFILE Adopt(int fd) {
  FileTable& t = Files();
  std::lock_guard<std::mutex> lock(t.mutex);
  for (int h = kFirstHandle; h < kHandleLimit; ++h) {
    if (!t.used[h]) {
      t.used[h] = true;
      t.fds[h] = fd;
      ++t.open;
      return static_cast<HFILE>(h);
    }
  }
  ::close(fd);
  return HFILE_ERROR;
}

int HostFlags(int mode) {
  switch (mode & 3) {
    case OF_WRITE:
      return O_WRONLY;
    case OF_READWRITE:
      return O_RDWR;
    default:
      return O_RDONLY;
  }
}

uint16_t DosError(int host_errno) {
  switch (host_errno) {
    case ENOENT:
      return 2;
    case ENOTDIR:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    default:
      return 5;
  }
}

}  // namespace

HFILE _lopen(const char* path, int mode) {
  if (path == nullptr) return HFILE_ERROR;
  const int fd = ::open(path, HostFlags(mode) | O_CLOEXEC);
  if (fd < 0) return HFILE_ERROR;
  return Adopt(fd);
}

UINT _lread(HFILE file, void* buffer, UINT count) {
  const int fd = HostFd(file);
  if (fd < 0 || (buffer == nullptr && count > 0)) return kReadError;
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd, static_cast<char*>(buffer) + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return kReadError;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<UINT>(done);
}

UINT _lwrite(HFILE file, const void* buffer, UINT count) {
  const int fd = HostFd(file);
  if (fd < 0 || (buffer == nullptr && count > 0)) return kReadError;
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd, static_cast<const char*>(buffer) + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return kReadError;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<UINT>(done);
}

LONG _llseek(HFILE file, LONG offset, int origin) {
  const int fd = HostFd(file);
  if (fd < 0) return HFILE_ERROR;
  int whence = SEEK_SET;
  if (origin == SEEK_CUR_ORIGIN) whence = SEEK_CUR;
  if (origin == SEEK_END_ORIGIN) whence = SEEK_END;
  // Find the target first, so that a position a 32-bit offset cannot name
  // leaves the file where it was.
  off_t base = 0;
  if (whence != SEEK_SET) {
    base = ::lseek(fd, 0, whence);
    if (base < 0) return HFILE_ERROR;
  }
  const off_t target = base + offset;
  if (target < 0 || target > LONG_MAX) return HFILE_ERROR;
  if (::lseek(fd, target, SEEK_SET) < 0) return HFILE_ERROR;
  return static_cast<LONG>(target);
}

HFILE _lclose(HFILE file) {
  if (file < kFirstHandle || file >= kHandleLimit) return HFILE_ERROR;
  FileTable& t = Files();
  int fd;
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    if (!t.used[file]) return HFILE_ERROR;
    fd = t.fds[file];
    t.used[file] = false;
    --t.open;
  }
  ::close(fd);
  return 0;
}

HFILE OpenFile(const char* path, OFSTRUCT& info, UINT style) {
  info = OFSTRUCT{};
  if (path == nullptr) {
    info.error = 2;
    return HFILE_ERROR;
  }
  info.path = path;
  int flags = HostFlags(style) | O_CLOEXEC;
  if (style & OF_CREATE) flags = O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC;
  const int fd = ::open(path, flags, 0666);
  if (fd < 0) {
    info.error = DosError(errno);
    return HFILE_ERROR;
  }
  const HFILE file = Adopt(fd);
  if (file == HFILE_ERROR) {
    info.error = 4;
    return HFILE_ERROR;
  }
  if (style & OF_EXIST) {
    _lclose(file);
    return 1;
  }
  return file;
}

int OpenFileCount() {
  FileTable& t = Files();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.open;
}

}  // namespace win16
