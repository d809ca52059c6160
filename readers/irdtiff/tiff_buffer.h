// IRDTIFF's buffered reader: a block of the file at a time, bit-reversed as
// they come in when the data has FillOrder 2, shared by WGETC and every row
// decoder. The block is 16 KiB rather than DOS's 512 bytes: a fax page of
// halftone is over a megabyte of codes, and a read per 512 bytes costs more
// than its decoding; nothing outside the reader sees the block's size.
//
// The reader knows where the data it may read ends (the end of the current
// strip, from StripByteCounts, or the end of the file), so that a decoder
// that runs out of data sees the end instead of the next strip's bytes.
#pragma once

#include <cstdint>

#include "platform/win16/types.h"

namespace irdtiff {

class TiffBuffer {
 public:
  static constexpr int kSize = 16384;
  static constexpr int64_t kNoLimit = INT64_MAX;

  // Seeks the file to `position` and empties the buffer; reads stop at
  // `limit`. False when the seek fails.
  bool Position(win16::HFILE file, int64_t position, int64_t limit);

  // Empties the buffer; the next read starts at the file's own position.
  void Empty(win16::HFILE file);

  // WGETC's file: a file other than the one the buffer holds empties it.
  void Use(win16::HFILE file) {
    if (file != file_) Empty(file);
  }

  // FillOrder 2: bytes are reversed as the buffer is filled.
  void SetReversed(bool reversed) { reversed_ = reversed; }

  // The next byte, or -1 at the end of the data or on a read error.
  int Next() {
    if (index_ < fill_) return buffer_[index_++];
    return Refill();
  }

  // Copies up to `count` bytes; returns how many there were.
  int Read(uint8_t* out, int count);

  // Up to 8 bytes at once for a decoder's accumulator: the next `count`
  // bytes as a big-endian value when the buffer holds them, else false.
  bool Take8(uint64_t& value) {
    if (fill_ - index_ < 8) return false;
    uint64_t v;
    __builtin_memcpy(&v, buffer_ + index_, 8);
    value = __builtin_bswap64(v);
    index_ += 8;
    return true;
  }

  // Gives back bytes that Take8 took but a decoder could not hold.
  void Unget(int count) { index_ -= count; }

  // True when the last -1 came from a failed read rather than the end.
  bool failed() const { return failed_; }
  int index() const { return index_; }

  // Byte i with its bits in reverse order.
  static const uint8_t* ReversalTable();

 private:
  int Refill();

  uint8_t buffer_[kSize] = {};
  int index_ = 0;
  int fill_ = 0;
  win16::HFILE file_ = -1;
  int64_t position_ = -1;  // file position after the buffer; -1: ask the file
  int64_t limit_ = kNoLimit;
  bool reversed_ = false;
  bool at_end_ = false;
  bool failed_ = false;
};

// The reader of the library (one for all images).
TiffBuffer& Buffer();

}  // namespace irdtiff
