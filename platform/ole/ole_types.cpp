/*
 * Converts class ids between their sixteen file-order bytes and braced text, with both directions
 * going through one order table so that they stay inverses.
 */
#include "platform/ole/ole_types.h"

#include <cstdio>

namespace ole {
namespace {

// Text order of the bytes: Data1, Data2 and Data3 are shown most significant
// byte first, Data4 in storage order.
constexpr int kTextOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string CLSID::ToString() const {
  std::string text = "{";
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", bytes[kTextOrder[i]]);
    text += hex;
  }
  return text + "}";
}

// Accepts exactly 38 characters: two braces, four dashes and 32 digits of either case. The text
// "{00000315-..." puts 00, 00, 03, 15 into bytes 3, 2, 1, 0, so the stored id begins 15 03 00 00.
std::optional<CLSID> CLSID::FromString(std::string_view text) {
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return std::nullopt;
  CLSID id;
  size_t at = 1;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      if (text[at] != '-') return std::nullopt;
      ++at;
    }
    int high = HexDigit(text[at]), low = HexDigit(text[at + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    id.bytes[kTextOrder[i]] = static_cast<uint8_t>(high * 16 + low);
    at += 2;
  }
  return id;
}

}  // namespace ole
