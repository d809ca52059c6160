// The lock file beside a record-manager file: ".<name>.lck" in the same
// folder (the dot keeps it out of DOS directory walks).
//
// Each open of a record file opens the lock file once and holds
// open-file-description locks (F_OFD_SETLK) on single bytes of it:
//   byte 0        shared by every open, exclusive by an exclusive open;
//   byte id       the single-record lock on the record with that id (ids
//                 start at 1).
// Open-file-description locks belong to the open, not to the process, so two
// position blocks of one program exclude each other as two programs do; they
// work across a network file system with locking, and they vanish when the
// holder ends, however it ends. A wait lock blocks in the kernel (F_OFD_SETLKW)
// and wakes when the holder lets go. A program that waits for a record it
// holds itself through another position block would wait for ever; that wait
// answers 78 instead.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace records {

class LockFile {
 public:
  // Opens (creating) the lock file; 0, or 46 when the host refuses it.
  static uint16_t Open(const std::string& path, std::unique_ptr<LockFile>& out);
  ~LockFile();
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  // Byte 0, shared or exclusive, without waiting: 0 or 85.
  uint16_t LockOpen(bool exclusive);
  // 0, 84 (no wait, held elsewhere) or 78 (held through another open of
  // this process).
  uint16_t LockRecord(int64_t id, bool wait);
  void UnlockRecord(int64_t id);

 private:
  LockFile(int fd, uint64_t device, uint64_t inode) : fd_(fd), device_(device), inode_(inode) {}
  int fd_;
  uint64_t device_;
  uint64_t inode_;
};

}  // namespace records
