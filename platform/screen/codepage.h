// The character set of the text screen: code page 437's graphics (box
// drawing, blocks, the glyphs of the control codes) with code page 861's
// national letters in the twelve places where 861 differs from 437.
//
// Every byte of video memory is a glyph, so DosToUnicode maps all 256
// codes: 00h is a blank, 01h-1Fh and 7Fh are their display glyphs.
// UnicodeToDos is its inverse and is used for typed keys and for text that
// tests and scripts give in UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace screen {

// Unicode code point of a screen character.
char32_t DosToUnicode(uint8_t code);

// Screen character for a code point, or -1 when the character set has none.
// Control characters U+0001-U+001F map to their own codes.
int UnicodeToDos(char32_t ch);

// Screen bytes as UTF-8 text.
std::string DosToUtf8(std::string_view dos);

// UTF-8 text as screen bytes; characters the set lacks and malformed bytes
// become "?".
std::string Utf8ToDos(std::string_view utf8);

// Decodes one UTF-8 character from text at pos and advances pos; a
// malformed sequence yields U+FFFD and skips one byte.
char32_t NextUtf8(std::string_view text, size_t& pos);

// Appends ch to out as UTF-8.
void AppendUtf8(std::string& out, char32_t ch);

}  // namespace screen
