#include "server/hex_text.h"

#include <cctype>

#include "platform/screen/crt.h"

namespace server {

char HexDigit(int value) {
  if (value >= 0 && value <= 9) return static_cast<char>('0' + value);
  if (value >= 10 && value <= 15) return static_cast<char>('A' + value - 10);
  screen::WriteLn(std::to_string(value));
  return 0;
}

std::string Hex4(uint16_t value) {
  std::string text(4, '0');
  for (int i = 3; i >= 0; --i) {
    text[i] = HexDigit(value & 0xF);
    value = static_cast<uint16_t>(value >> 4);
  }
  return text;
}

std::string Hex3(uint16_t value) { return Hex4(value).substr(1); }

int HexToInt(std::string_view text) {
  // Unsigned arithmetic: a long text wraps instead of overflowing.
  uint32_t result = 0;
  uint32_t weight = 1;
  uint32_t digit = 0;
  for (size_t i = text.size(); i-- > 0;) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
    else if (c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
    result += digit * weight;
    weight *= 16;
  }
  return static_cast<int>(result);
}

}  // namespace server
