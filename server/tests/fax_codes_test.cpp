// Codes in a fax number and the dial string.
#include "server/fax_codes.h"

#include <gtest/gtest.h>

namespace server {
namespace {

TEST(FaxCodes, CodesAreTakenOutAndNeverDialled) {
  const struct {
    const char* number;
    const char* line_code;
    const char* server_code;
    const char* routing_code;
    const char* dial;
  } cases[] = {
      {"0,5551234", "", "", "", "0,5551234"},
      {"555 1234%C02", "02", "", "", "5551234"},
      {"555-1234%S01", "", "01", "", "5551234"},
      {"%C5,5551234", "5", "", "", "5551234"},  // the second character is no digit: only the first
      {"5551234#12", "", "", "12", "5551234"},
      {"5551234#1-2%C03", "03", "", "12", "5551234"},
      {"%S02%C01 555#77 8", "01", "02", "778", "555"},
      {"##5551234", "", "", "", "#5551234"},   // "##" dials one "#" and starts no code
      {"5#12##3", "", "", "123", "5#"},
      {"*70,P123T456W7;!", "", "", "", "*70,P123T456W7;!"},
      {"(040) 55 12-34 ext", "", "", "", "040551234"},
      {"", "", "", "", ""},
      {"%C", "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(DialNumber(c.number), c.dial);
    const FaxCodes& codes = CurrentFaxCodes();
    EXPECT_EQ(codes.line_code, c.line_code);
    EXPECT_EQ(codes.server_code, c.server_code);
    EXPECT_EQ(codes.routing_code, c.routing_code);
  }
}

TEST(FaxCodes, LongNumbersAreCutAndTheRoutingCodeHoldsTwentyOneDigits) {
  // A number past 47 characters loses its tail, codes included.
  const std::string long_number = std::string(45, '1') + "%C02";
  EXPECT_EQ(DialNumber(long_number), std::string(45, '1'));
  EXPECT_EQ(CurrentFaxCodes().line_code, "");

  // Digits of the routing stretch past the 21 the code holds are not
  // dialled either.
  std::string number = "12#" + std::string(25, '9');
  ParseFaxCodes(number);
  EXPECT_EQ(CurrentFaxCodes().routing_code, std::string(21, '9'));
  EXPECT_EQ(number, "12#" + std::string(25, 'A'));
}

TEST(FaxCodes, EachParseStartsFromNothing) {
  std::string first = "1%C02%S01#5";
  ParseFaxCodes(first);
  EXPECT_EQ(CurrentFaxCodes().line_code, "02");
  std::string second = "12345";
  ParseFaxCodes(second);
  EXPECT_EQ(CurrentFaxCodes().line_code, "");
  EXPECT_EQ(CurrentFaxCodes().server_code, "");
  EXPECT_EQ(CurrentFaxCodes().routing_code, "");
  EXPECT_EQ(second, "12345");
}

}  // namespace
}  // namespace server
