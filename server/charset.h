// The character set of the shared files and of the DOS screens.
//
// Text in the shared files is ISO 8859-1; the DOS programs show and type
// code page 861. Twenty-eight national letters are converted; every other
// byte is kept as it is, so ASCII passes unchanged and a byte the table does
// not name is never lost. The table is built once, at compile time.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace server {

// Entry c is the code page 861 letter for the ISO 8859-1 byte c, or 0 where
// c stays as it is (28 non-zero entries).
const std::array<uint8_t, 256>& DosTable();

// ISO 8859-1 to code page 861: each byte up to the first zero byte (which
// ends the text), at most 255 of them, through the table.
std::string ToDosText(std::string_view text);

// Code page 861 to ISO 8859-1 for one character: the smallest ISO code whose
// table entry is ch, else ch itself.
uint8_t ToIsoChar(uint8_t ch);
char ToIsoChar(char ch);

// Code page 861 to ISO 8859-1, in place, every character of the text.
void ToIsoText(std::string& text);

}  // namespace server
