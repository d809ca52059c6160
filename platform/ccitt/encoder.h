// Group 3 one-dimensional encoding (ITU-T T.4 Modified Huffman rows), each
// row begun by an end-of-line code: the coding of the fax TIFF files the
// system writes (TIFF Compression 3, Group3Options 0, or 4 with fill bits).
#pragma once

#include <cstdint>
#include <vector>

namespace ccitt {

// The bit writer both encoders code through: code words appended first bit
// first, and Modified Huffman runs (make-up and terminating codes).
class RunCoder {
 public:
  explicit RunCoder(std::vector<uint8_t>& out) : out_(out) {}
  void Put(uint32_t code, int length);
  void PutRun(int run, bool black);
  // Zero bits up to the next byte boundary.
  void Pad() {
    if (bits_ > 0) Put(0, 8 - bits_);
  }
  int bits() const { return bits_; }  // held, not yet written

 private:
  std::vector<uint8_t>& out_;
  uint64_t acc_ = 0;  // bits not yet written, at the bottom
  int bits_ = 0;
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
