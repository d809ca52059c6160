// A buffered reader of N bytes over a DOS file handle, for readers whose
// rows are read a byte at a time (PCX scan lines, BMP run-length rows).
//
// Position() seeks and empties the buffer; Consumed() is the file position
// of the next byte a reader takes: the file's position less what the buffer
// holds unread.
#pragma once

#include <cstdint>

#include "platform/win16/files.h"

namespace imdl {

template <int N>
class FileBuffer {
 public:
  // Seeks to `position` and empties the buffer; false when the seek fails
  // (every read then ends at once).
  bool Position(win16::HFILE file, int64_t position) {
    file_ = file;
    index_ = fill_ = 0;
    failed_ = false;
    if (position < 0 || position > INT32_MAX ||
        win16::_llseek(file, static_cast<win16::LONG>(position), win16::SEEK_SET_ORIGIN) < 0) {
      failed_ = true;
      position_ = 0;
      return false;
    }
    position_ = position;
    return true;
  }

  // The next byte, or -1 at the end of the file or after a failure.
  int Next() {
    if (index_ < fill_) return buffer_[index_++];
    if (failed_) return -1;
    const win16::UINT got = win16::_lread(file_, buffer_, N);
    if (got == win16::kReadError || got == 0) {
      failed_ = got == win16::kReadError;
      fill_ = index_ = 0;
      return -1;
    }
    position_ += got;
    fill_ = static_cast<int>(got);
    index_ = 0;
    return buffer_[index_++];
  }

  int64_t Consumed() const { return position_ - (fill_ - index_); }

 private:
  uint8_t buffer_[N] = {};
  int index_ = 0;
  int fill_ = 0;
  win16::HFILE file_ = -1;
  int64_t position_ = 0;
  bool failed_ = false;
};

}  // namespace imdl
