#include "server/records/record_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <tuple>

#include "server/records/record_manager.h"

namespace records {
namespace {

// Which open of this process holds which record, to answer 78 where a wait
// could never end. A child made by fork starts with an empty table.
//
// The table is never destroyed: lock files belong to the open record files,
// which a program may still hold when it ends through exit (a fatal end in
// the middle of a send, with records locked), and each ~LockFile takes its
// entries out. A static table would be destroyed before the open-file
// table that was made first, and those destructors would then walk freed
// memory; this one lives until the process is gone, whatever the order.
struct HeldLocks {
  pid_t pid = 0;
  std::map<std::tuple<uint64_t, uint64_t, int64_t>, const LockFile*> holder;
};

HeldLocks& Held() {
  static HeldLocks& held = *new HeldLocks;
  if (held.pid != getpid()) {
    held.pid = getpid();
    held.holder.clear();
  }
  return held;
}

int SetLock(int fd, short type, int64_t offset, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = 1;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

}  // namespace

uint16_t LockFile::Open(const std::string& path, std::unique_ptr<LockFile>& out) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return kAccessDenied;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    close(fd);
    return kAccessDenied;
  }
  out.reset(new LockFile(fd, st.st_dev, st.st_ino));
  return kSuccess;
}

LockFile::~LockFile() {
  auto& holder = Held().holder;
  for (auto it = holder.begin(); it != holder.end();) it = it->second == this ? holder.erase(it) : std::next(it);
  close(fd_);  // lets go of every lock of this open
}

uint16_t LockFile::LockOpen(bool exclusive) {
  return SetLock(fd_, exclusive ? F_WRLCK : F_RDLCK, 0, false) == 0 ? kSuccess : kFileInUse;
}

uint16_t LockFile::LockRecord(int64_t id, bool wait) {
  auto& holder = Held().holder;
  auto it = holder.find({device_, inode_, id});
  if (it != holder.end()) return it->second == this ? kSuccess : (wait ? kDeadlock : kRecordInUse);
  int error = SetLock(fd_, F_WRLCK, id, wait);
  if (error == EAGAIN || error == EACCES) return kRecordInUse;
  if (error == EDEADLK) return kDeadlock;
  if (error != 0) return kIoError;
  holder[{device_, inode_, id}] = this;
  return kSuccess;
}

void LockFile::UnlockRecord(int64_t id) {
  SetLock(fd_, F_UNLCK, id, false);
  Held().holder.erase({device_, inode_, id});
}

}  // namespace records
