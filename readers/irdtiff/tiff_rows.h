// Rows of the current page: positioning at strips and rows, and decoding one
// row by the page's Compression.
#pragma once

#include <cstdint>

#include "readers/irdtiff/tiff_image.h"

namespace irdtiff {

// Positions the buffered reader at the start of strip `strip` (bounded by its
// byte count) and resets the CCITT and LZW decoding states.
int16_t StartStrip(TiffImage& image, uint32_t strip);

// Positions at `row` of the current page: its strip's start, then the rows of
// the strip before it skipped. Rows past the page are refused (result 3, last
// error 5).
int16_t SetRow(TiffImage& image, uint32_t row);

// Decodes the current row into `row` (the decoded row length), advances the
// current row and moves to the next strip at a strip boundary.
int16_t ReadRow(TiffImage& image, uint8_t* row);

}  // namespace irdtiff
