// Text helpers of the server (and of the DOS client): upper case, the
// right trim, decimal values of record texts, the PostScript escapes of the
// national letters, and the text cover buffer helpers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace server {

// "a"-"z" become "A"-"Z"; every other byte stays.
std::string UpperCase(std::string_view text);

// Trailing blanks removed; an empty or all-blank text gives an empty text.
std::string TrimRight(std::string_view text);

// The value of a decimal text as the record and environment texts hold it:
// leading blanks, an optional sign, digits, nothing after them, within
// 16 bits. Answers false (value 0) for anything else, an empty text too.
bool DecimalValue(std::string_view text, int16_t& value);
// The value, or fallback when the text is not a valid decimal number.
int16_t DecimalOr(std::string_view text, int16_t fallback);

// A code page 861 letter and the PostScript string escape written for it
// (a backslash and its ISO 8859-1 code in three octal digits).
struct PostScriptLetter {
  uint8_t code;
  const char* escape;
};
inline constexpr std::array<PostScriptLetter, 20> PostScriptLetterTable = {{
    {0x95, "\\376"}, {0x91, "\\346"}, {0x94, "\\366"}, {0x8C, "\\360"}, {0xA0, "\\341"},
    {0x82, "\\351"}, {0x98, "\\375"}, {0xA3, "\\372"}, {0xA1, "\\355"}, {0xA2, "\\363"},
    {0x8D, "\\336"}, {0x92, "\\306"}, {0x99, "\\326"}, {0x8B, "\\320"}, {0xA4, "\\301"},
    {0x90, "\\311"}, {0x97, "\\335"}, {0xA7, "\\332"}, {0xA5, "\\315"}, {0xA6, "\\323"},
}};

// A table letter becomes its escape; any other character stays.
std::string PostScriptEscape(char ch);
std::string PostScriptText(std::string_view text);

// The text cover buffer: the cover template's text as it is being filled.
// AppendCoverText writes text into the buffer from position on (the buffer
// grows as needed) and advances position by the text's length.
void AppendCoverText(std::string& buffer, std::string_view text, size_t& position);

// The position number of a cover field: position is the index of the
// field's letter in the buffer ("200 (@R" holds it at 6). The decimal
// number whose last digit lies four characters before it, read back to the
// preceding blank, is halved, multiplied by count (count - 1 when count is
// above 2) and capped at 1169. A missing or malformed number counts as 0.
std::string CoverNumber(std::string_view buffer, size_t position, int count);

}  // namespace server
