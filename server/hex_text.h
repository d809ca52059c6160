// Hexadecimal number texts: user numbers (three digits), document numbers
// and filing numbers (four or three digits), folder slots (two digits).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace server {

// "0"-"9", "A"-"F" for 0-15. Any other value is written as a console line
// and gives a zero byte.
char HexDigit(int value);

// Four upper-case digits, most significant first: Hex4(1) == "0001".
std::string Hex4(uint16_t value);
// The last three of them (the low 12 bits): Hex3(4096) == "000".
std::string Hex3(uint16_t value);

// The value of a text of one or two hexadecimal digits, either case. Read
// from the last character back: the last counts once, the one before it
// sixteen times; a character that is no digit counts as the digit read
// before it (0 when it is the last). Longer texts go on in the same way.
int HexToInt(std::string_view text);

}  // namespace server
