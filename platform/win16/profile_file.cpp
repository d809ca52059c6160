#include "platform/win16/profile_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/drives.h"
#include "platform/win16/files.h"

namespace win16 {
namespace {

bool WriteAllBytes(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Holds the folder's writer lock for as long as it lives.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

}  // namespace

std::string SettingsHostPath(const std::string& name) {
  if (name.empty()) return {};
  std::string dos_path = name;
  if (name.find_first_of("\\/:") == std::string::npos) dos_path = WindowsDirectory() + "\\" + name;
  return dos::HostPathOf(dos_path);
}

std::optional<std::string> ReadWholeFile(const std::string& host_path) {
  const int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::string();
    return std::nullopt;
  }
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

bool ChangeWholeFile(const std::string& host_path, const std::function<bool(std::string&)>& change) {
  if (host_path.empty()) return false;
  const size_t slash = host_path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : host_path.substr(0, slash);
  FolderLock lock(folder);
  if (!lock.held()) return false;
  // A read-only file (no write permission, as the DOS layer keeps the
  // read-only attribute) is not replaced: the rename would bypass it.
  struct stat st{};
  if (::stat(host_path.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0)) return false;
  std::optional<std::string> text = ReadWholeFile(host_path);
  if (!text) return false;
  if (!change(*text)) return true;
  // The temporary name is not a DOS name, so DOS directory listings never
  // show it; one left by a killed writer is replaced here, under the lock.
  const std::string temporary = host_path + ".$new";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool written = WriteAllBytes(fd, *text) && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), host_path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace win16
