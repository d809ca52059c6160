// IRDTIFF's buffered reader: a block of the file at a time, bit-reversed as
// they come in when the data has FillOrder 2, shared by WGETC and every row
// decoder. The block is 16 KiB rather than DOS's 512 bytes: a fax page of
// halftone is over a megabyte of codes, and a read per 512 bytes costs more
// than its decoding; nothing outside the reader sees the block's size.
//
// The reader knows where the data it may read ends (the end of the current
// strip, from StripByteCounts, or the end of the file), so that a decoder
// that runs out of data sees the end instead of the next strip's bytes. It is
// the byte source of the CCITT decoder: the decoder reads the block directly.
#pragma once

#include <cstdint>

#include "platform/ccitt/byte_source.h"
#include "platform/win16/types.h"

namespace irdtiff {

class TiffBuffer : public ccitt::ByteSource {
 public:
  TiffBuffer() { data_ = buffer_; }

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

  // Next(): the next byte, or -1 at the end of the data or on a read error.

  // Copies up to `count` bytes; returns how many there were.
  int Read(uint8_t* out, int count);

  // True when the last -1 came from a failed read rather than the end.
  bool failed() const { return failed_; }
  int index() const { return index_; }

  // Byte i with its bits in reverse order.
  static const uint8_t* ReversalTable() { return ccitt::ReversalTable(); }

 private:
  int Refill() override;

  uint8_t buffer_[kSize] = {};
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
