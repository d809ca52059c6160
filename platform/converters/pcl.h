// The PCL 5 subset that office programs of the time print: reset (ESC E),
// page size (ESC &l#A: 1 executive, 2 letter, 3 legal, 26 A4) and
// orientation (ESC &l#O), top margin, text length and line spacing
// (ESC &l#E, #F, #D, #C), cursor moves in columns and rows, decipoints and
// dots (ESC &a#C, #R, #H, #V; ESC *p#X, #Y; signed values move relative),
// fixed-pitch text in the built-in font (ESC (s#H and ESC &k#H set the
// pitch; CR, LF, BS, HT, FF), raster graphics (ESC *t#R resolution 75-300,
// ESC *r#A start, ESC *rB / *rC end, ESC *b#M compression 0 unencoded, 1
// run-length, 2 TIFF PackBits, 3 delta row; ESC *b#Y offset; ESC *b#W data).
// Other escape sequences are read and ignored, their data skipped.
//
// Pages come out as fax pages: 1728 dots wide at 200 dpi, as high as the
// page size; a landscape page is drawn turned to fit the fax width.
#pragma once

#include <string_view>
#include <vector>

#include "platform/faxnet/bitmap.h"

namespace converters {

std::vector<faxnet::Bitmap> InterpretPcl(std::string_view data);

}  // namespace converters
