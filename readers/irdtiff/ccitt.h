// CCITT fax row decoding: Modified Huffman (TIFF Compression 2), Group 3
// with its end-of-line codes (Compression 3, one- and two-dimensional) and
// Group 4 (Compression 4), one row at a time, from IRDTIFF's buffered reader into a
// row of a 1-bit DIB: white dots 1, black dots 0.
//
// Each code is found with one table look-up of 12 (white) or 13 (black)
// bits in a 64-bit accumulator that carries over from row to row within a
// strip; runs are painted by clearing whole bytes. The Modified Huffman row
// decoder comes in two builds, chosen at load by the processor GetWinFlags
// reports: one that refills its accumulator 16 bits at a time (8086 to
// 80286) and one that refills it a byte at a time up to 64 bits; both decode
// alike.
//
// Bits that begin no code, runs past the row's end and data that ends inside
// a row are errors (result 10 with last error 9 for Modified Huffman and
// Group 3, result 10 alone for Group 4; result 3 with last error 5 when the
// strip's data ends), so a damaged row is reported, never returned as a row.
#pragma once

#include <cstdint>
#include <vector>

#include "readers/irdtiff/ccitt_codes.h"
#include "readers/irdtiff/tiff_buffer.h"

namespace irdtiff {

class CcittDecoder {
 public:
  // Builds the code tables and chooses the Modified Huffman build; false when
  // the tables cannot be built.
  bool Load();

  // Start of a strip: no bits held, an all-white reference row.
  void Reset(int width);

  // One Modified Huffman row. `align` drops the bits up to the next byte
  // boundary first (Compression 2); `first_row` skips an end-of-line code
  // that begins the strip.
  int16_t MhRow(TiffBuffer& in, uint8_t* row, int row_bytes, int width, bool align, bool first_row);

  // One Group 3 row: the end-of-line codes (and fill bits) before it are
  // passed over, then one Modified Huffman row.
  int16_t G3Row(TiffBuffer& in, uint8_t* row, int row_bytes, int width);

  // One two-dimensional Group 3 row (Group3Options bit 0): the end-of-line
  // codes before it, its tag bit, then a Modified Huffman row or a row coded
  // against the one before.
  int16_t G3Row2D(TiffBuffer& in, uint8_t* row, int row_bytes, int width);

  // One Group 4 row against the previous row of the strip.
  int16_t G4Row(TiffBuffer& in, uint8_t* row, int row_bytes, int width);

  bool sixteen_bit_build() const { return sixteen_bit_; }
  void set_sixteen_bit_build(bool on) { sixteen_bit_ = on; }

 private:
  template <bool kWide, bool kRecord>
  int16_t MhRowT(TiffBuffer& in, uint8_t* row, int row_bytes, int width);
  void SkipEols(TiffBuffer& in);

  const RunEntry* white_ = nullptr;
  const RunEntry* black_ = nullptr;
  bool sixteen_bit_ = false;

  uint64_t acc_ = 0;  // next bits at the top
  int bits_ = 0;      // bits held
  int pad_ = 0;       // zero bits past the end of the data among them (at the bottom)

  // Changing elements: positions where the colour changes, first to black,
  // then to white and so on, ended by the width three times.
  std::vector<int32_t> lists_[2];
  int reference_ = 0;  // which list holds the reference row
};

// The decoder of the library.
CcittDecoder& Ccitt();

}  // namespace irdtiff
