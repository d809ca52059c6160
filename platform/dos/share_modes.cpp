// DOS share modes as open-file-description locks.
//
// DOS (with SHARE or a network) decides whether a second open of a file may
// proceed from the access and sharing modes of the opens already made. The
// rule of its sharing table, for opens that name a sharing mode (deny all,
// deny write, deny read, deny none):
//   - an existing open that denies read refuses any open with read access,
//     one that denies write refuses any open with write access;
//   - a new open that denies read is refused while any open has read access,
//     one that denies write while any open has write access;
// Compatibility mode (sharing 0, the mode of every create) is a world apart:
// any number of compatibility opens combine with each other, but a
// compatibility open and an open with a sharing mode never combine. One
// exception: a compatibility open for reading of a file with the read-only
// attribute is judged as read access with deny write, so it combines with
// other readers of a read-only file in either order.
// How a refusal is reported depends on the new open alone: an open with a
// sharing mode gets error 5 (access denied); a compatibility open, whose
// programs expect no sharing errors, fails through the critical-error path,
// which our programs answer with "fail", so it reports 32 (sharing
// violation). Two opens in the same process are judged exactly like opens in
// two processes.
//
// Every open registers itself with shared (read) locks on single bytes far
// beyond any data, one byte per property, at kBase +
//   1 read access      2 write access      3 denies read      4 denies write
//   5 compatibility    6 sharing mode (any)
// A lock held by another open description on a byte is exactly "some other
// open has that property", which F_OFD_GETLK tells without changing anything.
// Open-file-description locks belong to the open, not the process: they keep
// opens of one process apart, survive nothing but the descriptor (a killed
// program releases its opens), and reach other machines through a network
// file system's byte-range locking.
//
// Check and register must be one step, or two opens could each pass the check
// before the other registers. A new open therefore first takes an exclusive
// lock on the gate byte kBase + 0 (waiting; it is held for a few system calls
// only), registers its own bytes, checks the others and releases the gate.
// An exclusive lock needs a descriptor open for writing; a file that the
// process may only read (the read-only attribute, for a user other than
// root) is registered without the gate: registering before checking still
// lets at most one of two clashing opens through, since whichever checks
// second sees the first; at worst both are refused at the same instant and
// retry as their callers do for any refused open.
//
// kBase + 7 is the append lock of the printer file sinks, kept apart from the
// share bytes so that appending a job never waits for readers of the file.

#include "platform/dos/share_modes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"

namespace dos {
namespace {

constexpr off_t kBase = static_cast<off_t>(1) << 62;
enum LockByte : off_t {
  kGate = 0,
  kReadAccess = 1,
  kWriteAccess = 2,
  kDeniesRead = 3,
  kDeniesWrite = 4,
  kCompatibility = 5,
  kSharingMode = 6,
  kAppend = 7,
};

int LockCall(int fd, int command, short type, off_t byte, off_t length, struct flock* out = nullptr) {
  struct flock fl{};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = kBase + byte;
  fl.l_len = length;
  fl.l_pid = 0;
  int r;
  do {
    r = fcntl(fd, command, &fl);
  } while (r == -1 && errno == EINTR);
  if (out != nullptr) *out = fl;
  return r;
}

// True when another open description holds a lock on one of the bytes.
bool HeldByOther(int fd, off_t byte, off_t length = 1) {
  struct flock fl{};
  if (LockCall(fd, F_OFD_GETLK, F_WRLCK, byte, length, &fl) == -1) return false;
  return fl.l_type != F_UNLCK;
}

}  // namespace

uint16_t RegisterShare(int fd, uint8_t mode, bool read_only_file) {
  int access = mode & 7;
  int sharing = (mode >> 4) & 7;
  bool read = access == kRead || access == kReadWrite;
  bool write = access == kWrite || access == kReadWrite;
  bool compat = sharing == 0;
  const uint16_t refusal = compat ? kSharingViolation : kAccessDenied;
  if (compat && read_only_file && !write) {
    compat = false;
    sharing = kDenyWrite >> 4;
  }
  bool denies_read = sharing == (kDenyAll >> 4) || sharing == (kDenyRead >> 4);
  bool denies_write = sharing == (kDenyAll >> 4) || sharing == (kDenyWrite >> 4);

  bool gated = LockCall(fd, F_OFD_SETLKW, F_WRLCK, kGate, 1) == 0;

  auto take = [&](off_t byte) { return LockCall(fd, F_OFD_SETLK, F_RDLCK, byte, 1) == 0; };
  bool registered = true;
  if (compat) {
    registered = take(kCompatibility);
  } else {
    registered = take(kSharingMode);
    if (registered && read) registered = take(kReadAccess);
    if (registered && write) registered = take(kWriteAccess);
    if (registered && denies_read) registered = take(kDeniesRead);
    if (registered && denies_write) registered = take(kDeniesWrite);
  }

  uint16_t result = kOk;
  if (!registered) {
    result = refusal;
  } else if (compat) {
    if (HeldByOther(fd, kSharingMode)) result = refusal;
  } else if (HeldByOther(fd, kCompatibility) || (read && HeldByOther(fd, kDeniesRead)) ||
             (write && HeldByOther(fd, kDeniesWrite)) || (denies_read && HeldByOther(fd, kReadAccess)) ||
             (denies_write && HeldByOther(fd, kWriteAccess))) {
    result = refusal;
  }

  if (result != kOk) LockCall(fd, F_OFD_SETLK, F_UNLCK, kReadAccess, kSharingMode);
  if (gated) LockCall(fd, F_OFD_SETLK, F_UNLCK, kGate, 1);
  return result;
}

bool IsOpenElsewhere(int fd) { return HeldByOther(fd, kReadAccess, kSharingMode); }

void LockForAppend(int fd) { LockCall(fd, F_OFD_SETLKW, F_WRLCK, kAppend, 1); }

}  // namespace dos
