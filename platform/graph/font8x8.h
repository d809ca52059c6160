// The default bitmap font of the graphics layer: 8 x 8 dots a character.
#pragma once

#include <cstdint>

namespace graph {

inline constexpr int kFontWidth = 8;
inline constexpr int kFontHeight = 8;

// The glyph of a character: eight rows from the top, the leftmost dot in
// bit 0 of each row. Codes without a glyph give a small hollow box.
const uint8_t* Glyph8x8(uint8_t code);

}  // namespace graph
