// Group 3 one-dimensional encoding (ITU-T T.4 Modified Huffman rows), each
// row begun by an end-of-line code: the coding of the fax TIFF files the
// system writes (TIFF Compression 3, Group3Options 0, or 4 with fill bits).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace ccitt {

struct CodeBook;

// The bit writer both encoders code through: code words appended first bit
// first, gathered 32 bits at a time and appended to `out` at each Commit
// (the encoders commit at the end of every row) and at Pad.
class RunCoder {
 public:
  explicit RunCoder(std::vector<uint8_t>& out);
  // A code word of at most 32 bits.
  [[gnu::always_inline]] void Put(uint32_t code, int length) {
    acc_ = (acc_ << length) | code;
    bits_ += length;
    if (bits_ >= 32) Emit();
  }
  void PutRun(int run, bool black);
  // Appends the whole 32-bit words gathered so far to `out`.
  void Commit() {
    out_.insert(out_.end(), held_.data(), held_.data() + used_);
    used_ = 0;
  }
  // The writer's state taken out for a stretch of code words (a row), so
  // that it lives in registers: room for at most `most_bytes` is made first,
  // and End puts the state back.
  struct Session {
    uint64_t acc;
    int bits;
    uint8_t* at;
  };
  Session Begin(size_t most_bytes) {
    if (held_.size() - used_ < most_bytes) held_.resize(used_ + most_bytes);
    return Session{acc_, bits_, held_.data() + used_};
  }
  void End(const Session& s) {
    acc_ = s.acc;
    bits_ = s.bits;
    used_ = static_cast<size_t>(s.at - held_.data());
  }
  [[gnu::always_inline]] static void Put(Session& s, uint32_t code, int length) {
    s.acc = (s.acc << length) | code;
    s.bits += length;
    if (s.bits >= 32) {
      s.bits -= 32;
      const uint32_t word = __builtin_bswap32(static_cast<uint32_t>(s.acc >> s.bits));
      std::memcpy(s.at, &word, 4);
      s.at += 4;
    }
  }

  // Zero bits up to the next byte boundary, and every bit held written.
  void Pad();
  int bits() const { return bits_; }  // not yet in whole words

 private:
  // Writes the 32 bits above the ones still held; those above them are
  // left in acc_ and never read again.
  [[gnu::always_inline]] void Emit() {
    bits_ -= 32;
    if (used_ + 4 > held_.size()) Grow();
    const uint32_t word = __builtin_bswap32(static_cast<uint32_t>(acc_ >> bits_));
    std::memcpy(held_.data() + used_, &word, 4);
    used_ += 4;
  }

  [[gnu::noinline]] void Grow() { held_.resize(held_.size() * 2 + 256); }

  std::vector<uint8_t>& out_;
  const CodeBook* white_;
  const CodeBook* black_;
  uint64_t acc_ = 0;  // bits not yet written, at the bottom
  int bits_ = 0;
  std::vector<uint8_t> held_;  // words not yet committed
  size_t used_ = 0;
};

class G3Encoder {
 public:
  // Coded bytes are appended to `out`. With `fill_bits`, zero bits before
  // each end-of-line code make it end on a byte boundary.
  explicit G3Encoder(std::vector<uint8_t>& out, bool fill_bits = false);

  // One row of `width` dots, one bit each, first dot in the high bit of the
  // first byte; black dots are 0 (the decoder's layout) unless
  // `black_is_one` (a min-is-white TIFF row).
  void Row(const uint8_t* row, int width, bool black_is_one = false);

  // Six end-of-line codes: the end of a page on the line.
  void ReturnToControl();

  // Writes the bits still held, the last byte padded with zeros.
  void Finish();

 private:
  void Eol();

  RunCoder coder_;
  bool fill_bits_;
};

// Group 4 (ITU-T T.6) encoding: each row coded against the one before it,
// the first against an all-white row; no end-of-line codes. Rows are laid
// out as for G3Encoder.
class G4Encoder {
 public:
  G4Encoder(std::vector<uint8_t>& out, int width);

  void Row(const uint8_t* row, bool black_is_one = false);

  // The end of the page (EOFB: two end-of-line codes), the last byte padded
  // with zeros.
  void Finish();

 private:
  RunCoder coder_;
  int width_;
  std::vector<int> reference_;  // changing elements of the row before, ended by the width
  std::vector<int> current_;
};

}  // namespace ccitt
