// The ISO 8859-1 <-> code page 861 conversion, checked against iconv.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "server/charset.h"

namespace server {
namespace {

// The 28 national letters in ISO 8859-1.
const std::string kIsoLetters =
    "\xC1\xC4\xC5\xC6\xC9\xCD\xD0\xD3\xD6\xD8\xDA\xDC\xDD\xDE"
    "\xE1\xE4\xE5\xE6\xE9\xED\xF0\xF3\xF6\xF8\xFA\xFC\xFD\xFE";

// Runs iconv on bytes through a temporary file; the test tool, not ours.
std::string Iconv(const std::string& from, const std::string& to, const std::string& bytes) {
  std::string dir = std::filesystem::temp_directory_path() / "charset-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) return "mkdtemp failed";
  std::string in = dir + "/in";
  std::ofstream(in, std::ios::binary) << bytes;
  std::string command = "iconv -f " + from + " -t " + to + " " + in;
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    if (pclose(pipe) != 0) out = "iconv failed";
  }
  std::filesystem::remove_all(dir);
  return out;
}

TEST(Charset, AgreesWithIconvOnTheTwentyEightLetters) {
  std::string dos = ToDosText(kIsoLetters);
  ASSERT_EQ(dos.size(), 28u);
  EXPECT_EQ(dos, Iconv("ISO-8859-1", "CP861", kIsoLetters));

  std::string iso = dos;
  ToIsoText(iso);
  EXPECT_EQ(iso, kIsoLetters);
  EXPECT_EQ(iso, Iconv("CP861", "ISO-8859-1", dos));
}

TEST(Charset, EveryOtherByteIsKept) {
  const std::string dos_letters = ToDosText(kIsoLetters);
  for (int c = 1; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    if (kIsoLetters.find(ch) == std::string::npos) {
      EXPECT_EQ(ToDosText(std::string(1, ch)), std::string(1, ch)) << c;
    }
    if (dos_letters.find(ch) == std::string::npos) {
      EXPECT_EQ(ToIsoChar(ch), ch) << c;
    }
  }
}

TEST(Charset, DosTextStopsAtZeroAndHoldsAtMost255) {
  EXPECT_EQ(ToDosText(std::string("\xDE\xF3ra\0\xE1", 6)), "\x8D\xA2ra");
  EXPECT_EQ(ToDosText(""), "");
  EXPECT_EQ(ToDosText(std::string(300, '\xFE')), std::string(255, '\x95'));
}

TEST(Charset, RoundTripOfAsciiAndLetters) {
  std::string text;
  for (int c = 1; c < 128; ++c) text.push_back(static_cast<char>(c));
  text += kIsoLetters;
  std::string back = ToDosText(text);
  ToIsoText(back);
  EXPECT_EQ(back, text);
}

}  // namespace
}  // namespace server
