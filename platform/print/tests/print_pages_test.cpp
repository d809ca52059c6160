// Raster hard copies: the PCL rows read back by a small reader of our own,
// the PostScript program rendered by Ghostscript, and the printer waits.
#include "platform/print/print_pages.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/drives.h"
#include "platform/dos/dos_file.h"
#include "platform/faxnet/bitmap.h"
#include "platform/faxnet/pcx.h"

namespace {

// A console of lines with a cursor column: text overwrites from the cursor.
std::vector<std::string>& ConsoleLines() {
  // ConsoleText writes to back(), so the list must never be empty: it starts with one empty line.
  static std::vector<std::string> lines{""};
  return lines;
}
size_t g_column = 0;
void ConsoleText(std::string_view text) {
  std::string& line = ConsoleLines().back();
  // The line grows with spaces when the text reaches past its end. Text written inside the line
  // replaces just its own columns, so the tail of a longer earlier text stays.
  if (line.size() < g_column + text.size()) line.resize(g_column + text.size(), ' ');
  line.replace(g_column, text.size(), text);
  g_column += text.size();
}
// Columns count from 1 and g_column from 0. A column of 0 would wrap round to the largest size_t.
void ConsoleColumn(int column) { g_column = static_cast<size_t>(column - 1); }
void ConsoleLine(std::string_view text) {
  ConsoleText(text);
  ConsoleLines().push_back("");
  g_column = 0;
}
// The order is that of Console's members. The first and third functions have the same signature,
// so the compiler would not notice a swap.
const print::Console kConsole{ConsoleText, ConsoleColumn, ConsoleLine};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A page with something on every row band: diagonal strokes, boxes and a
// white band.
faxnet::Bitmap TestPage(int width, int height, int seed) {
  faxnet::Bitmap page(width, height);
  for (int y = 0; y < height; ++y) {
    if (y % 97 < 11) continue;  // white bands
    // Start and step both change with the row, so a lost or shifted row shows. For y = 12 and seed
    // 0 the first dot is 84 % 13 = 6 and the step 13 + 2 = 15: dots 6, 21, 36 and so on.
    for (int x = (y * 7 + seed) % 13; x < width; x += 13 + (y + seed) % 5) page.Set(x, y);
  }
  page.Fill(100 + seed, 200, 300, 40);
  return page;
}

class PrintPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
    char pattern[] = "/tmp/print-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    setenv("DOS_DRIVES", ("F=" + dir_).c_str(), 1);
    setenv("DOS_LPT1", (dir_ + "/lpt1.out").c_str(), 1);
    setenv("DOS_LPT2", (dir_ + "/lpt2.out").c_str(), 1);
    dos::ReloadDrives();
    // The console lines are static and outlive a test; without this reset a check on
    // ConsoleLines()[0] could read a line left by an earlier one.
    ConsoleLines() = {""};
    g_column = 0;
  }
  void TearDown() override {
    unsetenv("DOS_LPT1");
    unsetenv("DOS_LPT2");
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  void WriteDcx(const std::string& name, const std::vector<faxnet::Bitmap>& pages) {
    std::vector<faxnet::Bytes> pcx;
    for (const auto& page : pages) pcx.push_back(faxnet::EncodePcx(page));
    WriteFile(dir_ + "/" + name, faxnet::EncodeDcx(pcx));
  }
  std::string dir_;
};

// An independent reader of the PCL we print: the raster pages, each a list
// of rows as dots.
struct PclPage {
  std::vector<std::vector<uint8_t>> rows;
  std::vector<bool> blank_command;  // the row came as ESC*b1W and one zero byte
};
// Walks the data in two states: outside a page just the full page start is accepted, inside one a
// row command or the page end. The first mismatch fills error and stops the walk, so the pages
// answered may be incomplete and callers check error first.
std::vector<PclPage> ReadPcl(const std::string& data, std::string& error) {
  std::vector<PclPage> pages;
  size_t i = 0;
  bool in_raster = false;
  auto expect = [&](const std::string& text) {
    if (data.compare(i, text.size(), text) != 0) {
      error = "expected " + text.substr(1) + " at " + std::to_string(i);
      return false;
    }
    i += text.size();
    return true;
  };
  while (i < data.size() && error.empty()) {
    if (!in_raster) {
      // The literal is split before E because E is a hexadecimal digit and would otherwise be read
      // as part of the \x1b escape.
      if (!expect("\x1b" "E" "\x1b&l1E\x1b*t150R\x1b*r0A")) break;
      pages.emplace_back();
      in_raster = true;
      continue;
    }
    if (data.compare(i, 3, "\x1b*b") == 0) {
      i += 3;
      size_t count = 0;
      while (i < data.size() && data[i] >= '0' && data[i] <= '9') count = count * 10 + (data[i++] - '0');
      if (i >= data.size() || data[i] != 'W') {
        error = "bad row command";
        break;
      }
      ++i;
      // Checked before the row is copied, since the iterators below would otherwise run past the
      // end of the data.
      if (i + count > data.size()) {
        error = "short row";
        break;
      }
      std::vector<uint8_t> row(data.begin() + static_cast<long>(i), data.begin() + static_cast<long>(i + count));
      pages.back().blank_command.push_back(count == 1 && row[0] == 0);
      pages.back().rows.push_back(row);
      i += count;
      continue;
    }
    if (!expect("\x1b*rB\f\x1b" "E")) break;
    in_raster = false;
  }
  if (in_raster && error.empty()) error = "page not ended";
  return pages;
}

// The leftmost dot is the top bit: x = 10 is bit 5 of byte 1. Dots beyond the end of the row read
// as white.
bool Dot(const std::vector<uint8_t>& row, int x) {
  return static_cast<size_t>(x / 8) < row.size() && (row[x / 8] >> (7 - x % 8) & 1) != 0;
}

TEST_F(PrintPagesTest, PclAt150DpiSqueezesDotsAndSkipsEveryFourthRow) {
  const faxnet::Bitmap first = TestPage(1728, 2200, 0), second = TestPage(1728, 1100, 5);
  WriteDcx("FAX00001.DCX", {first, second});
  ASSERT_TRUE(print::PrintPages("F:\\FAX00001.DCX", print::Language::kPcl, 150, 0, true, kConsole, 0));
  std::string error;
  const std::vector<PclPage> pages = ReadPcl(ReadFile(dir_ + "/lpt1.out"), error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(pages.size(), 2u);
  const faxnet::Bitmap* sources[] = {&first, &second};
  for (int p = 0; p < 2; ++p) {
    const faxnet::Bitmap& source = *sources[p];
    const PclPage& printed = pages[p];
    // 2200 rows give 2200 - 550 = 1650 printed rows, 1100 rows give 825.
    ASSERT_EQ(printed.rows.size(), static_cast<size_t>(source.height - source.height / 4));
    size_t r = 0;
    for (int y = 0; y < source.height; ++y) {
      if ((y + 1) % 4 == 0) continue;  // rows 4, 8, 12 ... are left out
      const std::vector<uint8_t>& row = printed.rows[r++];
      bool white = true;
      for (int x = 0; x < source.width; ++x) white = white && !source.Get(x, y);
      ASSERT_EQ(printed.blank_command[r - 1], white) << "row " << y;
      // A white row was sent as one byte and has no dots to compare. r has already moved on, so
      // source and printed rows stay in step.
      if (white) continue;
      // Three quarters of 1728 dots are 1296 dots, or 162 bytes.
      ASSERT_EQ(row.size(), 162u);
      // Dot k of the printed row is the source dot that remains after the
      // first of every four is dropped.
      int k = 0;
      for (int x = 0; x < source.width; ++x) {
        // Source dots 1, 2, 3 become printed dots 0, 1, 2; dot 4 is dropped and dot 5 becomes dot
        // 3.
        if (x % 4 == 0) continue;
        ASSERT_EQ(Dot(row, k), source.Get(x, y)) << "page " << p << " row " << y << " dot " << x;
        ++k;
      }
    }
  }
  // Progress: the file, the page count columns, the rows done.
  EXPECT_EQ(ConsoleLines()[0].substr(0, 26), "HP-Printing=>F:\\FAX00001.D");
  EXPECT_NE(ConsoleLines()[0].find("  Page #  2"), std::string::npos) << ConsoleLines()[0];
  // The fax file is read-only afterwards.
  struct stat st{};
  ASSERT_EQ(stat((dir_ + "/FAX00001.DCX").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
}

TEST_F(PrintPagesTest, PostScriptPageRenderedByGhostscriptIsTheFaxPage) {
  const faxnet::Bitmap page = TestPage(1728, 2000, 3);
  WriteDcx("FAX00002.DCX", {page});
  ASSERT_TRUE(print::PrintPages("F:\\FAX00002.DCX", print::Language::kPostScript, 200, 1, false, kConsole, 0));
  const std::string ps = ReadFile(dir_ + "/lpt2.out");
  ASSERT_NE(ps.find("16 778 580 778 1632 2000 S_IMAGEMASK\r\n"), std::string::npos);
  // 2000 rows of 408 hexadecimal digits and no white rows added.
  size_t rows = 0;
  // 13 is the length of the operator name with its line end. A row is 204 bytes, so 408 digits.
  // The check inside the loop keeps the position within the string, where compare would otherwise
  // throw if "showpage" never came at a row boundary.
  for (size_t at = ps.find("S_IMAGEMASK\r\n") + 13; ps.compare(at, 8, "showpage") != 0; at += 408) {
    ASSERT_LE(at + 408, ps.size());
    ++rows;
  }
  EXPECT_EQ(rows, 2000u);
  EXPECT_EQ(ps.substr(ps.size() - 11), "showpage\r\n\x04");

  // Rendered so that one image dot is one device dot.
  char resolution[64];
  // The image covers 580 x 778 points, so 1632 x 2000 dots need about 202.59 x 185.09 dots an
  // inch.
  std::snprintf(resolution, sizeof resolution, "-r%.6fx%.6f", 1632.0 * 72 / 580, 2000.0 * 72 / 778);
  const std::string pbm = dir_ + "/page.pbm";
  const std::string command = "gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pbmraw -sPAPERSIZE=letter " + std::string(resolution) +
                              " -dGraphicsAlphaBits=1 -sOutputFile=" + pbm + " " + dir_ + "/lpt2.out";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(pbm, std::ios::binary);
  std::string magic;
  int width = 0, height = 0;
  std::getline(in, magic);
  std::string line;
  // Skips the comment lines of the PBM header. The loop ends with the size line still in line,
  // which is parsed next.
  while (std::getline(in, line) && line.rfind("#", 0) == 0) {
  }
  std::istringstream(line) >> width >> height;
  ASSERT_EQ(magic, "P4");
  const int stride = (width + 7) / 8;
  std::vector<uint8_t> bits(static_cast<size_t>(stride) * height);
  in.read(reinterpret_cast<char*>(bits.data()), static_cast<std::streamsize>(bits.size()));
  auto rendered = [&](int x, int y) {
    // Dots outside the rendered page read as white, so a trial offset may reach over the edge. A 1
    // bit is black in PBM, as in the fax page here.
    return x >= 0 && y >= 0 && x < width && y < height && (bits[y * stride + x / 8] >> (7 - x % 8) & 1) != 0;
  };
  // The image's corner lies near (16 pt, 14 pt from the top): find its
  // exact dot, then every dot of the 1632-dot crop must match.
  const int x0 = static_cast<int>(16.0 * 1632 / 580), y0 = static_cast<int>(14.0 * 2000 / 778);
  // The estimate is cut down to whole dots, 45 and 35, although 14 * 2000 / 778 is nearly 36. So
  // 49 offsets up to 3 dots away are tried, and best, -1 until the first count, keeps the smallest
  // number of differing dots.
  long best = -1;
  for (int dy = -3; dy <= 3; ++dy) {
    for (int dx = -3; dx <= 3; ++dx) {
      long differ = 0;
      for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < 1632; ++x) differ += rendered(x0 + dx + x, y0 + dy + y) != page.Get(x, y);
      if (best < 0 || differ < best) best = differ;
    }
  }
  EXPECT_EQ(best, 0) << width << "x" << height;
}

TEST_F(PrintPagesTest, WhiteRowsNumberedSeriesAndTheCases) {
  // Two single-page files of a numbered series; the first page white.
  WriteDcx("R0001001.001", {faxnet::Bitmap(1728, 8)});
  // In R0001001.001 the two characters before the last become 02, which gives R0001001.021. No
  // file ends in 031, so the series stops after two pages.
  WriteDcx("R0001001.021", {TestPage(1728, 8, 1)});
  ASSERT_TRUE(print::PrintPages("F:\\R0001001.001", print::Language::kPcl, 150, 0, false, kConsole, 0));
  std::string error;
  const std::vector<PclPage> pages = ReadPcl(ReadFile(dir_ + "/lpt1.out"), error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(pages.size(), 2u);
  // Of eight rows the fourth and the eighth are left out.
  ASSERT_EQ(pages[0].rows.size(), 6u);
  for (size_t r = 0; r < 6; ++r) EXPECT_EQ(pages[0].rows[r], std::vector<uint8_t>{0});

  EXPECT_FALSE(print::PrintPages("", print::Language::kPcl, 150, 0, true, kConsole, 0));
  EXPECT_FALSE(print::PrintPages("F:\\NONE.DCX", print::Language::kPcl, 150, 0, true, kConsole, 0));
  WriteFile(dir_ + "/BAD.DCX", {0xB1, 0x68, 0xDE, 0x3A, 0xFF, 0xFF, 0xFF, 0x7F});
  EXPECT_FALSE(print::PrintPages("F:\\BAD.DCX", print::Language::kPcl, 150, 0, true, kConsole, 0));
  // Neither the series above, printed without progress, nor the missing NONE.DCX finishes a
  // console line, so these two messages are the first two lines.
  EXPECT_EQ(ConsoleLines()[0], "No FileName for printing");
  EXPECT_EQ(ConsoleLines()[1], "Error reading fax file F:\\BAD.DCX: not printed");
}

TEST_F(PrintPagesTest, ABrokenPageEndsTheJobAfterThePagesBeforeIt) {
  const faxnet::Bytes good = faxnet::EncodePcx(TestPage(1728, 30, 2));
  const faxnet::Bytes broken(good.begin(), good.begin() + 60);  // half a header
  WriteFile(dir_ + "/FAX00004.DCX", faxnet::EncodeDcx({good, broken, good}));
  // True although page 2 is broken, because page 1 was printed. The good third page shows that the
  // job ends at the broken one instead of stepping over it.
  EXPECT_TRUE(print::PrintPages("F:\\FAX00004.DCX", print::Language::kPostScript, 200, 0, false, kConsole, 0));
  const std::string ps = ReadFile(dir_ + "/lpt1.out");
  size_t images = 0;
  for (size_t at = ps.find("S_IMAGEMASK\r\n"); at != std::string::npos; at = ps.find("S_IMAGEMASK\r\n", at + 1)) ++images;
  EXPECT_EQ(images, 1u);
  EXPECT_EQ(ps.substr(ps.size() - 11), "showpage\r\n\x04");
  EXPECT_EQ(ConsoleLines()[0], "Error reading fax file F:\\FAX00004.DCX: page 2 and those after it not printed");
}

TEST_F(PrintPagesTest, APrinterThatIsOffIsGivenUpAfterTheWait) {
  // The directory does not exist, so the printer file cannot be opened however often it is tried.
  setenv("DOS_LPT1", (dir_ + "/no/such/dir/lpt1.out").c_str(), 1);
  WriteDcx("FAX00003.DCX", {TestPage(1728, 40, 0)});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(print::PrintPages("F:\\FAX00003.DCX", print::Language::kPcl, 150, 0, true, kConsole, 1));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The wait is one second: the lower bound shows that the printer was tried again for about that
  // long, the upper one that the wait ended.
  EXPECT_GE(seconds, 0.9);
  EXPECT_LT(seconds, 5);
  EXPECT_EQ(ConsoleLines()[0], "Printer LPT1 not ready: F:\\FAX00003.DCX not printed");
}

}  // namespace
