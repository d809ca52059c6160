#include "platform/screen/codepage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace screen {
namespace {

// iconv's code page 861 is the oracle for the printable codes: it has the
// national letters where 861 puts them and the graphics that 861 shares
// with 437 (box drawing, blocks, Greek, mathematics).
TEST(CodePage, PrintableCodesAgreeWithIconv) {
  std::string bytes;
  for (int code = 0x20; code <= 0xFF; ++code) {
    if (code != 0x7F) bytes += static_cast<char>(code);
  }
  const auto path = std::filesystem::temp_directory_path() /
                    ("codepage_" + std::to_string(getpid()) + ".bin");
  std::ofstream(path, std::ios::binary) << bytes;
  const std::string command = "iconv -f IBM861 -t UTF-8 " + path.string();
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string expected;
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) expected.append(chunk, got);
  ASSERT_EQ(pclose(pipe), 0);
  std::filesystem::remove(path);

  EXPECT_EQ(DosToUtf8(bytes), expected);
  EXPECT_EQ(Utf8ToDos(expected), bytes);
}

// The 28 national letters that the system converts between ISO 8859-1 and
// code page 861; an ISO 8859-1 code is the letter's code point.
TEST(CodePage, NationalLettersBothWays) {
  const std::pair<char32_t, uint8_t> letters[] = {
      {0xC1, 0xA4}, {0xC4, 0x8E}, {0xC5, 0x8F}, {0xC6, 0x92}, {0xC9, 0x90}, {0xCD, 0xA5},
      {0xD0, 0x8B}, {0xD3, 0xA6}, {0xD6, 0x99}, {0xD8, 0x9D}, {0xDA, 0xA7}, {0xDC, 0x9A},
      {0xDD, 0x97}, {0xDE, 0x8D}, {0xE1, 0xA0}, {0xE4, 0x84}, {0xE5, 0x86}, {0xE6, 0x91},
      {0xE9, 0x82}, {0xED, 0xA1}, {0xF0, 0x8C}, {0xF3, 0xA2}, {0xF6, 0x94}, {0xF8, 0x9B},
      {0xFA, 0xA3}, {0xFC, 0x81}, {0xFD, 0x98}, {0xFE, 0x95},
  };
  for (const auto& [letter, code] : letters) {
    EXPECT_EQ(UnicodeToDos(letter), code) << std::hex << uint32_t(letter);
    EXPECT_EQ(uint32_t(DosToUnicode(code)), uint32_t(letter)) << std::hex << int(code);
  }
}

TEST(CodePage, EveryCodeHasItsOwnGlyph) {
  EXPECT_EQ(uint32_t(DosToUnicode(0x00)), 0x20u);
  EXPECT_EQ(uint32_t(DosToUnicode(0x01)), 0x263Au);
  EXPECT_EQ(uint32_t(DosToUnicode(0x7F)), 0x2302u);
  for (int code = 1; code < 256; ++code) {
    EXPECT_EQ(UnicodeToDos(DosToUnicode(static_cast<uint8_t>(code))), code) << code;
  }
}

TEST(CodePage, TextWithoutAMappingBecomesQuestionMarks) {
  EXPECT_EQ(Utf8ToDos("ñ€x"), "??x");           // 437's ñ gave way to Á
  EXPECT_EQ(Utf8ToDos("a\xC3"), "a?");           // cut sequence
  EXPECT_EQ(Utf8ToDos("\xE2\x95\x94\xFF"), "\xC9?");
  EXPECT_EQ(Utf8ToDos("\xC0\xAF"), "??");        // overlong
}

}  // namespace
}  // namespace screen
