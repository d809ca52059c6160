// CCITT fax row decoding: Modified Huffman (TIFF Compression 2), Group 3
// with its end-of-line codes (Compression 3, one- and two-dimensional) and
// Group 4 (Compression 4), one row at a time, from a byte source into a row
// of one bit per dot, first dot in the high bit: white dots 1, black dots 0
// (the layout of a 1-bit DIB).
//
// Each code is found with one table look-up of 12 (white) or 13 (black)
// bits in a 64-bit accumulator that carries over from row to row within a
// strip; runs are painted by clearing whole bytes. The Modified Huffman row
// decoder comes in two builds: one that refills its accumulator 16 bits at a
// time (for the 8086 to 80286) and one that refills it a byte at a time up to
// 64 bits; both decode alike.
//
// Bits that begin no code and runs past the row's end give kBadRow; data
// that ends inside a row gives kEndOfData. Either way the dots decoded before
// the fault are left in the row, so a caller that keeps damaged rows has
// them; SkipToEol then finds the next end-of-line code of Group 3 data.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ccitt/byte_source.h"
#include "platform/ccitt/ccitt_codes.h"

namespace ccitt {

enum Result : int { kOk = 0, kBadRow = 1, kEndOfData = 2 };

class Decoder {
 public:
  Decoder() { Load(); }

  // Builds the code tables; false when they cannot be built.
  bool Load();

  // Start of a strip: no bits held, an all-white reference row.
  void Reset(int width);

  // One Modified Huffman row. `align` drops the bits up to the next byte
  // boundary first (Compression 2); `first_row` skips an end-of-line code
  // that begins the strip.
  Result MhRow(ByteSource& in, uint8_t* row, int row_bytes, int width, bool align, bool first_row);

  // One Group 3 row: the end-of-line codes (and fill bits) before it are
  // passed over, then one Modified Huffman row.
  Result G3Row(ByteSource& in, uint8_t* row, int row_bytes, int width);

  // One two-dimensional Group 3 row (Group3Options bit 0): the end-of-line
  // codes before it, its tag bit, then a Modified Huffman row or a row coded
  // against the one before.
  Result G3Row2D(ByteSource& in, uint8_t* row, int row_bytes, int width);

  // One Group 4 row against the previous row of the strip.
  Result G4Row(ByteSource& in, uint8_t* row, int row_bytes, int width);

  // Passes over bits up to and with the next end-of-line code (eleven or
  // more zero bits and a one); false when the data ends first.
  bool SkipToEol(ByteSource& in);

  // Makes `row` (as the row decoders lay it out) the reference row of the
  // next two-dimensional row: after a damaged row, the dots that were placed.
  void SetReference(const uint8_t* row, int width);

  // Whether the last two-dimensional Group 3 row was coded on its own (its
  // tag bit 1), so that it does not depend on the rows before it.
  bool last_row_one_dimensional() const { return last_one_dimensional_; }

  // With `strict`, an end-of-line code inside a row makes the row bad instead
  // of being passed over, so that decoding after damaged data finds its place
  // again at the next row.
  void set_strict_eol(bool strict) { strict_eol_ = strict; }

  bool sixteen_bit_build() const { return sixteen_bit_; }
  void set_sixteen_bit_build(bool on) { sixteen_bit_ = on; }

 private:
  template <bool kWide, bool kRecord, bool kStrict>
  Result MhRowT(ByteSource& in, uint8_t* row, int row_bytes, int width);
  template <bool kRecord>
  Result MhRowAny(ByteSource& in, uint8_t* row, int row_bytes, int width);
  template <bool kStrict>
  Result G4RowT(ByteSource& in, uint8_t* row, int row_bytes, int width);
  void SkipEols(ByteSource& in);

  const RunEntry* white_ = nullptr;
  const RunEntry* black_ = nullptr;
  bool sixteen_bit_ = false;
  bool last_one_dimensional_ = false;
  bool strict_eol_ = false;

  uint64_t acc_ = 0;  // next bits at the top
  int bits_ = 0;      // bits held
  int pad_ = 0;       // zero bits past the end of the data among them (at the bottom)

  // Changing elements: positions where the colour changes, first to black,
  // then to white and so on, ended by the width three times.
  std::vector<int32_t> lists_[2];
  int reference_ = 0;  // which list holds the reference row
};

}  // namespace ccitt
