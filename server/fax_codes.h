// Codes that a fax number may carry besides the number to dial:
//   "%C" and two characters  the line that must send the fax (line code)
//   "%S" and two characters  the server that must send it (server code)
//   "#" and digits           a routing code or sub-address for the device
// The codes are never dialled: ParseFaxCodes overwrites what it takes with
// "A", which DialNumber then drops like every other character that is not
// a dial character.
#pragma once

#include <string>
#include <string_view>

namespace server {

inline constexpr size_t kFaxNumberLength = 47;
inline constexpr size_t kRoutingCodeLength = 21;

// The results of the last parse, process-wide: the device side reads them
// after a submission's DialNumber.
struct FaxCodes {
  std::string line_code;     // one or two characters, or empty
  std::string server_code;   // two characters, or empty
  std::string routing_code;  // up to 21 digits, or empty
};
FaxCodes& CurrentFaxCodes();

// The routing code of a working copy: when the first "#" is followed by a
// digit, the digits from there up to the next "%" or the end (other
// characters are skipped), at most 21 of them; every digit of that stretch
// becomes "A" in the copy. Sets CurrentFaxCodes().routing_code.
void ExtractRoutingCode(std::string& number);

// Clears the results, then takes the line code (the two characters after
// "%C", or only the first when the second is not a digit), the server code
// (the two characters after "%S") and the routing code out of the working
// copy, which is cut to 47 characters first.
void ParseFaxCodes(std::string& number);

// The dial string: the number cut to 47 characters and parsed, then only
// digits and "!", "*", ",", ";", "P", "T", "W", and a "#" directly followed
// by another "#".
std::string DialNumber(std::string_view number);

}  // namespace server
