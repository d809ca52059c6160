/*
 * Reads, writes and seeks over bytes held either in a vector or in a global memory block. Both
 * kinds keep a position and a logical size apart from the room allocated, and Write rounds that
 * room up to a multiple of the grow step, so that many small writes seldom reallocate. Both take
 * their seek targets from one helper, and Detach hands the contents over and leaves the file
 * empty.
 */
#include "platform/winfw/afx_files.h"

#include <cstring>

namespace winfw {
namespace {

// Any origin other than begin or current counts from the end: with size 100, offset -10 gives 90
// and -101 throws badSeek. A target past the end is allowed.
long SeekTarget(long offset, unsigned from, uint32_t position, uint32_t size) {
  long base = from == CFile::begin ? 0 : from == CFile::current ? static_cast<long>(position)
                                                                 : static_cast<long>(size);
  long target = base + offset;
  if (target < 0) AfxThrowFileException(CFileException::badSeek);
  return target;
}

}  // namespace

unsigned CMemFile::Read(void* buffer, unsigned count) {
  // Seek can leave the position past the end, where the subtraction below would wrap round.
  if (position_ >= size_) return 0;
  unsigned n = std::min<unsigned>(count, size_ - position_);
  std::memcpy(buffer, data_.data() + position_, n);
  position_ += n;
  return n;
}

void CMemFile::Write(const void* buffer, unsigned count) {
  if (count == 0) return;
  uint64_t end = static_cast<uint64_t>(position_) + count;
  if (end > 0xFFFFFFFFu) AfxThrowFileException(CFileException::diskFull);
  if (end > data_.size()) {
    // With a grow step of 1024, an end of 1500 makes room for 2048 bytes.
    uint64_t room = (end + grow_bytes_ - 1) / grow_bytes_ * grow_bytes_;
    data_.resize(room);
  }
  std::memcpy(data_.data() + position_, buffer, count);
  position_ = static_cast<uint32_t>(end);
  if (position_ > size_) size_ = position_;
}

long CMemFile::Seek(long offset, unsigned from) {
  long target = SeekTarget(offset, from, position_, size_);
  position_ = static_cast<uint32_t>(target);
  return target;
}

std::vector<uint8_t> CMemFile::Detach() {
  // Only the logical size is copied, not the spare room behind it.
  std::vector<uint8_t> bytes(data_.begin(), data_.begin() + size_);
  data_.clear();
  size_ = position_ = 0;
  return bytes;
}

CSharedFile::CSharedFile(win16::UINT alloc_flags, unsigned grow_bytes)
    : alloc_flags_(alloc_flags), grow_bytes_(grow_bytes ? grow_bytes : 4096) {}

CSharedFile::~CSharedFile() {
  if (memory_ != 0 && own_) win16::GlobalFree(memory_);
}

unsigned CSharedFile::Read(void* buffer, unsigned count) {
  if (position_ >= size_ || memory_ == 0) return 0;
  unsigned n = std::min<unsigned>(count, size_ - position_);
  auto* bytes = static_cast<uint8_t*>(win16::GlobalLock(memory_));
  std::memcpy(buffer, bytes + position_, n);
  win16::GlobalUnlock(memory_);
  position_ += n;
  return n;
}

void CSharedFile::Write(const void* buffer, unsigned count) {
  if (count == 0) return;
  uint64_t end = static_cast<uint64_t>(position_) + count;
  if (end > capacity_) {
    uint64_t room = (end + grow_bytes_ - 1) / grow_bytes_ * grow_bytes_;
    // A block set without allow_grow belongs to the caller, and reallocating could change the
    // handle the caller holds.
    if (room > win16::kGlobalBlockLimit || !own_) AfxThrowFileException(CFileException::diskFull);
    win16::HGLOBAL grown = memory_ == 0
        ? win16::GlobalAlloc(alloc_flags_, static_cast<win16::DWORD>(room))
        : win16::GlobalReAlloc(memory_, static_cast<win16::DWORD>(room), win16::GMEM_MOVEABLE);
    // Thrown before memory_ is replaced, so the file still holds its old block.
    if (grown == 0) AfxThrowMemoryException();
    memory_ = grown;
    capacity_ = static_cast<uint32_t>(room);
  }
  auto* bytes = static_cast<uint8_t*>(win16::GlobalLock(memory_));
  std::memcpy(bytes + position_, buffer, count);
  win16::GlobalUnlock(memory_);
  position_ = static_cast<uint32_t>(end);
  if (position_ > size_) size_ = position_;
}

long CSharedFile::Seek(long offset, unsigned from) {
  long target = SeekTarget(offset, from, position_, size_);
  position_ = static_cast<uint32_t>(target);
  return target;
}

void CSharedFile::SetHandle(win16::HGLOBAL memory, bool allow_grow) {
  if (memory_ != 0 && own_) win16::GlobalFree(memory_);
  memory_ = memory;
  own_ = allow_grow;
  // The whole block counts as contents, including any rounding the allocator added.
  size_ = capacity_ = win16::GlobalSize(memory);
  position_ = 0;
}

win16::HGLOBAL CSharedFile::Detach() {
  win16::HGLOBAL memory = memory_;
  memory_ = 0;
  size_ = capacity_ = position_ = 0;
  return memory;
}

}  // namespace winfw
