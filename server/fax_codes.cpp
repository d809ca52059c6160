#include "server/fax_codes.h"

namespace server {
namespace {

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

// The two characters from position at: both become "A"; both go into the
// code, except that a line code keeps its second only when it is a digit.
std::string TakeCode(std::string& number, size_t at, bool line_code) {
  std::string code;
  for (size_t i = at; i < at + 2 && i < number.size(); ++i) {
    if (i == at || !line_code || IsDigit(number[i])) code += number[i];
    number[i] = 'A';
  }
  return code;
}

}  // namespace

FaxCodes& CurrentFaxCodes() {
  static FaxCodes codes;
  return codes;
}

void ExtractRoutingCode(std::string& number) {
  std::string& code = CurrentFaxCodes().routing_code;
  code.clear();
  // Only the first "#" can start the code: "##" is how a "#" is dialled.
  const size_t hash = number.find('#');
  if (hash == std::string::npos || hash + 1 >= number.size() || !IsDigit(number[hash + 1])) return;
  const size_t start = hash + 1;
  // Every digit of the stretch leaves the dial string, also those past the
  // 21 that the code holds: a sub-address must never be dialled.
  for (size_t i = start; i < number.size() && number[i] != '%'; ++i) {
    if (!IsDigit(number[i])) continue;
    if (code.size() < kRoutingCodeLength) code += number[i];
    number[i] = 'A';
  }
}

void ParseFaxCodes(std::string& number) {
  FaxCodes& codes = CurrentFaxCodes();
  codes = FaxCodes{};
  if (number.size() > kFaxNumberLength) number.resize(kFaxNumberLength);
  for (size_t i = 0; i + 1 < number.size(); ++i) {
    if (number[i] != '%') continue;
    if (number[i + 1] == 'C' && codes.line_code.empty()) {
      codes.line_code = TakeCode(number, i + 2, true);
    } else if (number[i + 1] == 'S' && codes.server_code.empty()) {
      codes.server_code = TakeCode(number, i + 2, false);
    }
  }
  ExtractRoutingCode(number);
}

std::string DialNumber(std::string_view number) {
  std::string copy(number.substr(0, kFaxNumberLength));
  ParseFaxCodes(copy);
  std::string dial;
  for (size_t i = 0; i < copy.size(); ++i) {
    const char ch = copy[i];
    switch (ch) {
      case '!': case '*': case ',': case ';': case 'P': case 'T': case 'W':
        dial += ch;
        break;
      case '#':
        if (i + 1 < copy.size() && copy[i + 1] == '#') dial += ch;
        break;
      default:
        if (IsDigit(ch)) dial += ch;
        break;
    }
  }
  return dial;
}

}  // namespace server
