// TIFF LZW rows: codes of 9 to 12 bits, most significant bit first, with
// the early change of code width, Clear (256) and end of information (257).
//
// A string that runs past the end of a row is cut there, and its rest begins
// the next row. A code beyond the table, a first code after Clear that is no
// byte, or a strip whose data ends (end of information or end of the strip)
// before the row is full is a damaged row: result 10 with last error 9, or 3
// with last error 5 when the strip's bytes run out.
#pragma once

#include <cstdint>

#include "platform/win16/types.h"
#include "readers/irdtiff/tiff_buffer.h"

namespace irdtiff {

// A new decoder state block (width 9, early change 1); 0 when it cannot be
// allocated.
win16::HGLOBAL NewLzwState();
void FreeLzwState(win16::HGLOBAL state);

// Back to the start of a strip: code width 9, no bits, no pending bytes.
void ResetLzwState(win16::HGLOBAL state);

// Decodes one row of `length` bytes. Result 6 with last error 3 when there is
// no state block.
int16_t LzwRow(win16::HGLOBAL state, TiffBuffer& in, uint8_t* row, uint32_t length);

}  // namespace irdtiff
