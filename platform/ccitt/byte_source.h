// Where the CCITT decoder takes its bytes from: a window of bytes held in
// memory, refilled by the source when it is used up. The decoder's hot path
// reads the window directly (a byte, or eight at once for its accumulator);
// only a refill goes through the source's own code, so a file reader with its
// own block buffer and a plain memory buffer feed the decoder alike.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ccitt {

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // The next byte, or -1 at the end of the data.
  int Next() {
    if (index_ < fill_) return data_[index_++];
    return Refill();
  }

  // The next eight bytes as a big-endian value when the window holds them,
  // else false (and nothing taken).
  bool Take8(uint64_t& value) {
    if (fill_ - index_ < 8) return false;
    uint64_t v;
    __builtin_memcpy(&v, data_ + index_, 8);
    value = __builtin_bswap64(v);
    index_ += 8;
    return true;
  }

  // Up to count bytes into out, as many Next calls would give them; the
  // number given (less only at the end of the data).
  int Take(uint8_t* out, int count) {
    int done = 0;
    while (done < count) {
      if (index_ >= fill_) {
        const int b = Refill();
        if (b < 0) break;
        out[done++] = static_cast<uint8_t>(b);
        continue;
      }
      const int n = count - done < fill_ - index_ ? count - done : fill_ - index_;
      __builtin_memcpy(out + done, data_ + index_, static_cast<size_t>(n));
      index_ += n;
      done += n;
    }
    return done;
  }

  // Gives back bytes that Take8 took but the decoder could not hold.
  void Unget(int count) { index_ -= count; }

 protected:
  // Called when the window is used up: sets a new window (data_, index_,
  // fill_) and returns its first byte (taken), or returns -1 at the end.
  virtual int Refill() = 0;

  const uint8_t* data_ = nullptr;
  int index_ = 0;
  int fill_ = 0;
};

// A block of coded data in memory, all of it one window.
class MemorySource : public ByteSource {
 public:
  MemorySource(const uint8_t* data, size_t size) {
    data_ = data;
    fill_ = static_cast<int>(size);
  }
  // Bytes taken so far.
  size_t consumed() const { return static_cast<size_t>(index_); }

 protected:
  int Refill() override { return -1; }
};

// Byte i with its bits in reverse order (FillOrder 2 data).
const uint8_t* ReversalTable();

}  // namespace ccitt
