// Upper case, trim, decimal texts, PostScript letters and the cover helpers.
#include "server/text_util.h"

#include <gtest/gtest.h>

namespace server {
namespace {

TEST(TextUtil, UpperCaseAndTrimRight) {
  EXPECT_EQ(UpperCase("/api/Hcopy \x94z"), "/API/HCOPY \x94Z");
  EXPECT_EQ(TrimRight("   "), "");
  EXPECT_EQ(TrimRight("ab  "), "ab");
  EXPECT_EQ(TrimRight(" a b"), " a b");
  EXPECT_EQ(TrimRight(""), "");
}

TEST(TextUtil, DecimalValuesOfRecordTexts) {
  const struct {
    const char* text;
    bool valid;
    int16_t value;
  } cases[] = {
      {"3", true, 3},     {"  12", true, 12},       {"-4", true, -4},     {"+7", true, 7},
      {"32767", true, 32767}, {"-32768", true, -32768}, {"32768", false, 0}, {"1234567", false, 0},
      {"", false, 0},     {"-", false, 0},          {"5x", false, 0},     {"5 ", false, 0},
  };
  for (const auto& c : cases) {
    int16_t value = 99;
    EXPECT_EQ(DecimalValue(c.text, value), c.valid) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  EXPECT_EQ(DecimalOr("", 5), 5);
  EXPECT_EQ(DecimalOr("0", 5), 0);
}

TEST(TextUtil, PostScriptEscapesTheTwentyLetters) {
  // Þór Ægir Ýrr in code page 861, an ASCII parenthesis and a letter outside
  // the table (Ä, 8Eh) that stays as it is.
  EXPECT_EQ(PostScriptText("\x8D\xA2r \x92gir \x97rr (\x8E)"), "\\336\\363r \\306gir \\335rr (\x8E)");
  EXPECT_EQ(PostScriptEscape('\x95'), "\\376");
  EXPECT_EQ(PostScriptEscape('a'), "a");
  for (const PostScriptLetter& letter : PostScriptLetterTable) EXPECT_EQ(std::string(letter.escape).size(), 4u);
}

TEST(TextUtil, CoverNumberIsTheHalvedPositionTimesTheLength) {
  const std::string buffer = "x 200 (@R";
  const size_t field = buffer.size() - 1;
  EXPECT_EQ(CoverNumber(buffer, field, 11), "1000");
  EXPECT_EQ(CoverNumber(buffer, field, 30), "1169");
  EXPECT_EQ(CoverNumber(buffer, field, 2), "200");
  EXPECT_EQ(CoverNumber("200 (@R", 6, 1), "100");  // the number starts the buffer
  EXPECT_EQ(CoverNumber("ab (@R", 5, 5), "0");     // no number there
  EXPECT_EQ(CoverNumber("(@R", 2, 5), "0");        // the position is too near the start
}

TEST(TextUtil, AppendCoverTextAdvancesThePosition) {
  std::string buffer = "1000 (";
  size_t position = 6;
  AppendCoverText(buffer, "Anna", position);
  AppendCoverText(buffer, ")", position);
  EXPECT_EQ(buffer, "1000 (Anna)");
  EXPECT_EQ(position, 11u);
  position = 2;
  AppendCoverText(buffer, "XX", position);
  EXPECT_EQ(buffer, "10XX (Anna)");
}

}  // namespace
}  // namespace server
