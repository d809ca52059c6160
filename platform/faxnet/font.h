// The built-in fixed font of the text pages.
//
// Every character is drawn in a cell of 21 x 33 dots (ten characters to the
// inch, six lines to the inch at 200 dots per inch), so 80 columns by 66
// lines fill an 11-inch page. Characters are code page 861 bytes: ASCII, the
// national letters, the line-drawing and shade characters, and the common
// Greek and mathematical signs; a code without a glyph is drawn as a small
// hollow box so that nothing vanishes silently.
#pragma once

#include <cstdint>

#include "platform/faxnet/bitmap.h"

namespace faxnet {

constexpr int kCellWidth = 21;
constexpr int kCellHeight = 33;

// Draws one character with its cell's top left corner at (x, y).
void DrawChar(Bitmap& page, int x, int y, uint8_t code);

// True when the code has a glyph of its own (not the hollow box).
bool HasGlyph(uint8_t code);

}  // namespace faxnet
