// IRDTIFF's CCITT row decoding: the shared decoder fed by IRDTIFF's buffered
// reader, with the library's results. Bits that begin no code, runs past the
// row's end and data that ends inside a row are errors (result 10 with last
// error 9 for Modified Huffman and Group 3, result 10 alone for Group 4;
// result 3 with last error 5 when the strip's data ends), so a damaged row is
// reported, never returned as a row. The Modified Huffman build is chosen at
// load by the processor GetWinFlags reports.
#pragma once

#include <cstdint>

#include "platform/ccitt/decoder.h"
#include "readers/irdtiff/tiff_buffer.h"

namespace irdtiff {

class CcittDecoder {
 public:
  // Builds the code tables and chooses the Modified Huffman build; false when
  // the tables cannot be built.
  bool Load();

  void Reset(int width) { decoder_.Reset(width); }

  int16_t MhRow(TiffBuffer& in, uint8_t* row, int row_bytes, int width, bool align, bool first_row) {
    return OneDimensional(decoder_.MhRow(in, row, row_bytes, width, align, first_row));
  }
  int16_t G3Row(TiffBuffer& in, uint8_t* row, int row_bytes, int width) {
    return OneDimensional(decoder_.G3Row(in, row, row_bytes, width));
  }
  int16_t G3Row2D(TiffBuffer& in, uint8_t* row, int row_bytes, int width) {
    return OneDimensional(decoder_.G3Row2D(in, row, row_bytes, width));
  }
  int16_t G4Row(TiffBuffer& in, uint8_t* row, int row_bytes, int width);

  bool sixteen_bit_build() const { return decoder_.sixteen_bit_build(); }

 private:
  static int16_t OneDimensional(ccitt::Result r);

  ccitt::Decoder decoder_;
};

// The decoder of the library.
CcittDecoder& Ccitt();

}  // namespace irdtiff
