#include "server/text_util.h"

#include <algorithm>

namespace server {

std::string UpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

std::string TrimRight(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return std::string(text.substr(0, end));
}

bool DecimalValue(std::string_view text, int16_t& value) {
  value = 0;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  int32_t number = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    number = number * 10 + (text[i] - '0');
    if (number > 32768) return false;
  }
  if (negative) number = -number;
  if (number > 32767) return false;
  value = static_cast<int16_t>(number);
  return true;
}

int16_t DecimalOr(std::string_view text, int16_t fallback) {
  int16_t value = 0;
  return DecimalValue(text, value) ? value : fallback;
}

std::string PostScriptEscape(char ch) {
  const uint8_t code = static_cast<uint8_t>(ch);
  for (const PostScriptLetter& letter : PostScriptLetterTable)
    if (letter.code == code) return letter.escape;
  return std::string(1, ch);
}

std::string PostScriptText(std::string_view text) {
  std::string result;
  for (char ch : text) result += PostScriptEscape(ch);
  return result;
}

void AppendCoverText(std::string& buffer, std::string_view text, size_t& position) {
  if (buffer.size() < position + text.size()) buffer.resize(position + text.size(), ' ');
  std::copy(text.begin(), text.end(), buffer.begin() + static_cast<std::ptrdiff_t>(position));
  position += text.size();
}

std::string CoverNumber(std::string_view buffer, size_t position, int count) {
  int32_t number = 0;
  if (position >= 4 && position - 4 < buffer.size()) {
    const size_t last = position - 4;
    size_t first = last + 1;
    while (first > 0 && buffer[first - 1] != ' ') --first;
    int16_t value = 0;
    if (DecimalValue(buffer.substr(first, last + 1 - first), value)) number = value;
  }
  const int32_t factor = count > 2 ? count - 1 : count;
  int64_t x = static_cast<int64_t>(number / 2) * factor;
  x = std::min<int64_t>(x, 1169);
  return std::to_string(x);
}

}  // namespace server
