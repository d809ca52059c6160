#include "readers/irdtiff/tiff_buffer.h"

#include <algorithm>
#include <cstring>

#include "platform/win16/files.h"

namespace irdtiff {

using namespace win16;

bool TiffBuffer::Position(HFILE file, int64_t position, int64_t limit) {
  file_ = file;
  index_ = fill_ = 0;
  at_end_ = failed_ = false;
  limit_ = limit;
  if (position < 0 || position > INT32_MAX || _llseek(file, static_cast<LONG>(position), SEEK_SET_ORIGIN) < 0) {
    position_ = -1;
    at_end_ = true;
    return false;
  }
  position_ = position;
  return true;
}

void TiffBuffer::Empty(HFILE file) {
  file_ = file;
  index_ = fill_ = 0;
  at_end_ = failed_ = false;
  position_ = -1;
  limit_ = kNoLimit;
}

int TiffBuffer::Refill() {
  if (at_end_) return -1;
  if (position_ < 0) {
    const LONG here = _llseek(file_, 0, SEEK_CUR_ORIGIN);
    if (here < 0) {
      at_end_ = failed_ = true;
      return -1;
    }
    position_ = here;
  }
  const int64_t room = limit_ - position_;
  const int want = static_cast<int>(std::min<int64_t>(kSize, std::max<int64_t>(room, 0)));
  const UINT got = want > 0 ? _lread(file_, buffer_, static_cast<UINT>(want)) : 0;
  if (got == kReadError) {
    at_end_ = failed_ = true;
    return -1;
  }
  if (got == 0) {
    at_end_ = true;
    return -1;
  }
  position_ += got;
  fill_ = static_cast<int>(got);
  index_ = 0;
  if (reversed_) {
    const uint8_t* rev = ReversalTable();
    for (int i = 0; i < fill_; ++i) buffer_[i] = rev[buffer_[i]];
  }
  return buffer_[index_++];
}

int TiffBuffer::Read(uint8_t* out, int count) {
  int done = 0;
  while (done < count) {
    if (index_ >= fill_) {
      const int b = Refill();
      if (b < 0) break;
      out[done++] = static_cast<uint8_t>(b);
      continue;
    }
    const int n = std::min(count - done, fill_ - index_);
    std::memcpy(out + done, buffer_ + index_, static_cast<size_t>(n));
    index_ += n;
    done += n;
  }
  return done;
}

TiffBuffer& Buffer() {
  static TiffBuffer buffer;
  return buffer;
}

}  // namespace irdtiff
