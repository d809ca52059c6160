// The small run time: formatted output against the C library, teletype
// output and scrolling, the escape-coded writer, the window heap, display
// detection.
#include "popsend/runtime.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace popsend {
namespace {

namespace fs = std::filesystem;

// Each test has a machine image of its own with a Runtime on it. Output goes through the Runtime
// into the machine's video memory and is read back from there with ReadCell, so the tests check
// what would stand on the screen.
class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = fs::temp_directory_path() / ("runtime-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".pc");
    machine_ = resident::Machine::Open(path_.string(), true);
    ASSERT_NE(machine_, nullptr);
    rt_ = std::make_unique<Runtime>(*machine_, 0x5000);
    // Called before any output so that the display's segment and row count are set from the
    // machine.
    rt_->DetectDisplay();
  }
  void TearDown() override {
    rt_.reset();
    machine_.reset();
    fs::remove(path_);
  }
  // Row r of the screen as text.
  std::string Row(int r) {
    std::string s;
    // A cell is a word with the character in the low byte and the attribute in the high byte. Row
    // keeps the character alone, so colours do not enter into text comparisons.
    for (int c = 0; c < 80; ++c) s.push_back(static_cast<char>(rt_->ReadCell(c, r) & 0xFF));
    return s;
  }

  fs::path path_;
  std::unique_ptr<resident::Machine> machine_;
  std::unique_ptr<Runtime> rt_;
};

TEST_F(RuntimeTest, FormattedOutputGivesWhatTheCLibraryGives) {
  const std::string forty(40, 'x');
  struct Case {
    const char* format;
    long value;
    const char* text;
    bool is_text;
  };
  // The C library's snprintf supplies the expected text for each format. The bar at the end makes
  // trailing blanks visible and shows that formatting went on after the conversion.
  const Case cases[] = {
      {"%-30.30s|", 0, forty.c_str(), true}, {"%-30.30s|", 0, "ten chars!", true},
      {"%5d|", -42, nullptr, false},         {"%#x|", 255, nullptr, false},
      {"%#X|", 255, nullptr, false},         {"%#o|", 8, nullptr, false},
      {"%+d|", 7, nullptr, false},           {"% d|", 7, nullptr, false},
      {"%05d|", -42, nullptr, false},        {"%-6u|", 65535, nullptr, false},
      {"%.4d|", 12, nullptr, false},         {"%.0d|", 0, nullptr, false},
      {"%8.3s|", 0, "abcdef", true},         {"%c%c|", 'o', nullptr, false},
      {"%ld|", 70000, nullptr, false},       {"%lx|", 0x12345678, nullptr, false},
      {"100%%|", 0, nullptr, false},         {"%hd|", 12, nullptr, false},
  };
  for (const Case& c : cases) {
    char want[128];
    std::string got;
    if (c.is_text) {
      std::snprintf(want, sizeof want, c.format, c.text);
      EXPECT_EQ(rt_->FormatText(got, c.format, {c.text}), static_cast<int>(std::strlen(want))) << c.format;
    } else if (std::string(c.format).find('l') != std::string::npos) {
      // The argument must have the type the format names, as snprintf reads it from a variable
      // argument list. That is why long, int and text take separate branches.
      std::snprintf(want, sizeof want, c.format, c.value);
      EXPECT_EQ(rt_->FormatText(got, c.format, {c.value}), static_cast<int>(std::strlen(want))) << c.format;
    } else if (std::string(c.format) == "%c%c|") {
      // Two conversions need two arguments, which the single value of a table row cannot give.
      std::snprintf(want, sizeof want, c.format, 'o', 'k');
      rt_->FormatText(got, c.format, {'o', 'k'});
    } else {
      // The values of this branch fit in 16 bits, so the narrower integers of the Runtime and the
      // library's int give the same digits.
      std::snprintf(want, sizeof want, c.format, static_cast<int>(c.value));
      EXPECT_EQ(rt_->FormatText(got, c.format, {static_cast<int>(c.value)}), static_cast<int>(std::strlen(want)))
          << c.format;
    }
    EXPECT_EQ(got, want) << c.format;
  }
}

TEST_F(RuntimeTest, IntegersWithoutLongAreSixteenBitAndNStoresTheCount) {
  std::string got;
  rt_->FormatText(got, "%u %d", {70000, 40000});
  // Without the l modifier a value is cut to 16 bits: 70000 - 65536 = 4464, and 40000 read as
  // signed is 40000 - 65536 = -25536.
  EXPECT_EQ(got, "4464 -25536");
  int count = -1;
  rt_->FormatText(got, "abc%nde", {&count});
  // Three characters stand before %n, and the conversion itself prints nothing. The text from the
  // first call is gone from got, so each call starts the string afresh.
  EXPECT_EQ(count, 3);
  EXPECT_EQ(got, "abcde");
}

TEST_F(RuntimeTest, AnUnknownConversionEndsTheFormattingWithMinusOne) {
  std::string got;
  EXPECT_EQ(rt_->FormatText(got, "ab%qcd", {}), -1);
  // What came before the unknown conversion stays in the string, and nothing after it is added.
  EXPECT_EQ(got, "ab");
  EXPECT_EQ(rt_->ScreenPrintf("%z", {}), -1);
}

TEST_F(RuntimeTest, ALineFeedOnTheLastRowScrollsTheScreen) {
  rt_->display().row = 0;
  rt_->display().column = 0;
  rt_->ScreenPrintf("first", {});
  // Rows count from 0, so 24 is the last of 25. The line feed moves the contents up by one, which
  // puts the text on row 23 and leaves the cursor on row 24 at column 0.
  rt_->display().row = 24;
  rt_->display().column = 0;
  rt_->ScreenPrintf("last\n", {});
  EXPECT_EQ(Row(23).substr(0, 4), "last");
  EXPECT_EQ(Row(24), std::string(80, ' '));
  EXPECT_NE(Row(0).substr(0, 5), "first") << "the first row scrolled away";
  EXPECT_EQ(rt_->display().row, 24);
  EXPECT_EQ(rt_->display().column, 0);
}

TEST_F(RuntimeTest, TeletypeControlsAndTheEndOfARow) {
  rt_->display().row = 3;
  rt_->display().column = 0;
  // The a goes to column 0, the tab moves to column 8 and b is written there. The backspace steps
  // back onto it, c replaces it, and after the carriage return d replaces the a. That leaves d,
  // seven blanks and c.
  rt_->ScreenPrintf("a\tb\bc\rd", {});
  EXPECT_EQ(Row(3).substr(0, 9), "d       c");
  rt_->display().column = 79;
  // Writing in column 79 moves the cursor to the start of the next row at once, without waiting
  // for another character.
  rt_->PutChar('z');
  EXPECT_EQ(rt_->display().row, 4);
  EXPECT_EQ(rt_->display().column, 0);
  rt_->PutChar(7);
  EXPECT_EQ(machine_->beeps(), 1);
}

TEST_F(RuntimeTest, FreeingTheMiddleThenTheFirstOfThreeBlocksLeavesOneFreeBlockOverBoth) {
  const uint16_t a = rt_->HeapAlloc(10), b = rt_->HeapAlloc(20), c = rt_->HeapAlloc(30);
  ASSERT_TRUE(a && b && c);
  // Sizes are kept in words with the 2-byte header included: 10 bytes take 6 words, 20 take 11 and
  // 30 take 16.
  EXPECT_EQ(b - a, 12);  // 10 + the header, rounded to words
  rt_->HeapFree(b);
  // The middle block is already free when its left neighbour is freed, so this call has to join a
  // block with the one after it. The result is 17 words, then the used block c, then the free
  // rest, three entries in all.
  rt_->HeapFree(a);
  const auto blocks = rt_->HeapBlocks();
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_FALSE(blocks[0].first);
  EXPECT_EQ(blocks[0].second, 6 + 11);
  EXPECT_TRUE(blocks[1].first);
  EXPECT_EQ(rt_->HeapAlloc(0), 0);
  // The heap has 4096 words, or 8192 bytes, so this request cannot fit. Like the request for 0
  // bytes it yields 0, the value for no block.
  EXPECT_EQ(rt_->HeapAlloc(9000), 0);
  // A freed block is found again first fit, and an address that is no
  // block start is ignored.
  rt_->HeapFree(c + 2);
  // Thirty bytes need 16 words, which fit in the 17 freed ones, and that gap comes before the free
  // rest. Getting a back also shows that freeing c + 2 did no damage.
  EXPECT_EQ(rt_->HeapAlloc(30), a);
  rt_->HeapFree(a);
  rt_->HeapFree(c);
  ASSERT_EQ(rt_->HeapBlocks().size(), 1u);
  EXPECT_EQ(rt_->HeapBlocks()[0].second, 4096);
}

TEST_F(RuntimeTest, DisplayDetection) {
  // A 25-row screen whose row byte is 0 is 25 rows.
  machine_->Poke8(resident::kBiosDataSegment, resident::kRowsByte, 0);
  // Detection reads the BIOS data area anew on each call, so every change poked there is followed
  // by another call.
  rt_->DetectDisplay();
  EXPECT_EQ(rt_->display().rows, 25);
  EXPECT_EQ(rt_->display().segment, 0xB800);
  EXPECT_FALSE(rt_->display().retrace);
  // Monochrome.
  machine_->Poke8(resident::kBiosDataSegment, resident::kVideoModeByte, 7);
  rt_->DetectDisplay();
  EXPECT_EQ(rt_->display().segment, 0xB000);
  // A bad cursor shape is mended.
  machine_->Poke8(resident::kBiosDataSegment, resident::kVideoModeByte, 3);
  machine_->Poke16(resident::kBiosDataSegment, resident::kCursorShapeWord, 0);
  rt_->DetectDisplay();
  EXPECT_EQ(machine_->Peek16(resident::kBiosDataSegment, resident::kCursorShapeWord), 0x0607);
}

TEST_F(RuntimeTest, EscapeCodedText) {
  const uint8_t attrs[16] = {0x07, 0x1F, 0x4E};
  uint8_t positions[8] = {};
  struct Case {
    std::string text;
    std::string row0;
    std::string row1;
  };
  // The backquote starts a code. 03h skips three columns, which puts b in column 4. The text
  // between `@ and `B appears three times in all, and 84h adds four more of the character before
  // it. `[ marks the column to which `m returns on the next row, `] marks the column up to which
  // `r repeats, and `c keeps the position to which `g goes back, so Z replaces the 1.
  const Case cases[] = {
      {"a``b", "a`b", ""},
      {"a`\\`b", "a`b", ""},
      {std::string("a`") + '\x03' + "b", "a   b", ""},
      {"x`@ab`B", "xababab", ""},
      {std::string("-`") + '\x84', "-----", ""},
      {"ab`ncd", "ab", "cd"},
      {"  `[ab`mcd", "  ab", "  cd"},
      {"ab`]`n=`r", "ab", "=="},
      {"ab`c12`gZ", "abZ2", ""},
  };
  for (const Case& c : cases) {
    // Some codes leave text on the second row or move the cursor, so each case starts on an empty
    // screen at the top left.
    rt_->ClearScreen();
    rt_->display().row = 0;
    rt_->display().column = 0;
    rt_->ShowCoded(c.text, attrs, positions);
    auto trim = [](std::string s) {
      while (!s.empty() && s.back() == ' ') s.pop_back();
      return s;
    };
    EXPECT_EQ(trim(Row(0)), c.row0) << c.text;
    EXPECT_EQ(trim(Row(1)), c.row1) << c.text;
  }
  rt_->ClearScreen();
  rt_->display().row = 2;
  rt_->display().column = 0;
  rt_->ShowCoded("`1A`2B`p", attrs, positions);
  // `1 and `2 choose entries 1 and 2 of attrs for the text after them. `p then stores the cursor
  // position, column 2 and row 2 after two characters, so both bytes are 2.
  EXPECT_EQ(rt_->ReadCell(0, 2) >> 8, 0x1F);
  EXPECT_EQ(rt_->ReadCell(1, 2) >> 8, 0x4E);
  EXPECT_EQ(positions[0], 2);
  EXPECT_EQ(positions[1], 2);
}

TEST_F(RuntimeTest, DosWrappersRecordTheDosError) {
  // This directory stands beside the image, and TearDown deletes the image alone, so the test
  // removes the directory itself.
  const fs::path dir = path_.string() + ".d";
  fs::create_directories(dir);
  const uint16_t h = rt_->DosCreate((dir / "BODY.TXT").string(), 0);
  ASSERT_EQ(rt_->dos_error(), 0);
  machine_->Poke8(0x6000, 0, 'h');
  machine_->Poke8(0x6000, 1, 'i');
  EXPECT_EQ(rt_->DosWrite(h, 0x6000, 0, 2), 2);
  uint32_t pos = 0;
  // Writing left the file position at the end. Without going back to the start, the read would
  // find nothing.
  rt_->DosSeek(h, 0, 0, pos);
  // Ten bytes are asked for and the two in the file are counted. They go to offset 10h, clear of
  // the bytes written from offset 0, so a match there must come from the file.
  EXPECT_EQ(rt_->DosRead(h, 0x6000, 0x10, 10), 2);
  EXPECT_EQ(machine_->Peek8(0x6000, 0x11), 'i');
  rt_->DosClose(h);
  rt_->DosOpenReadWrite((dir / "MISSING.TXT").string());
  EXPECT_EQ(rt_->dos_error(), 2);
  rt_->DosDelete((dir / "BODY.TXT").string());
  // A call that succeeds sets the error back to 0, so the 2 for a file not found does not linger.
  EXPECT_EQ(rt_->dos_error(), 0);
  EXPECT_FALSE(fs::exists(dir / "BODY.TXT"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace popsend
