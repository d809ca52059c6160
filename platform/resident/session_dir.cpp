#include "platform/resident/session_dir.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace resident {
namespace {

namespace fs = std::filesystem;

std::string BaseDirectory() {
  if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x) return std::string(x) + "/velmira";
  return "/tmp/velmira-" + std::to_string(::getuid());
}

// A session is dead when nobody holds its lock; a directory without a lock
// file is dead when the process its name gives is gone.
bool Dead(const fs::path& dir) {
  const std::string lock = (dir / "host.lock").string();
  const int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    const std::string name = dir.filename().string();
    const long pid = std::strtol(name.c_str() + 8, nullptr, 10);
    return pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
  }
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

}  // namespace

SessionDirectory::SessionDirectory(const std::function<void(const std::string& image)>& clean_up) {
  const std::string base = BaseDirectory();
  ::mkdir(base.c_str(), 0700);
  const std::string own = "session-" + std::to_string(::getpid());
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(base, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("session-", 0) != 0 || name == own || !entry.is_directory(ec) || !Dead(entry.path())) continue;
    const fs::path image = entry.path() / "session.pc";
    if (clean_up && fs::exists(image, ec)) clean_up(image.string());
    fs::remove_all(entry.path(), ec);
  }
  const std::string dir = base + "/" + own;
  fs::remove_all(dir, ec);
  if (::mkdir(dir.c_str(), 0700) != 0) return;
  lock_fd_ = ::open((dir + "/host.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd_ < 0 || ::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    fs::remove_all(dir, ec);
    return;
  }
  path_ = dir;
}

SessionDirectory::~SessionDirectory() {
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

}  // namespace resident
