// Rows of small hand-made files for the cases no tool writes: run-length
// bitmaps of 4 bits, escapes and overruns, single Modified Huffman, Group 3
// and Group 4 code sequences, PCX planes and palettes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/imgx/page_reader.h"
#include "platform/win16/files.h"
#include "platform/win16/global_memory.h"
#include "readers/tests/test_support.h"

namespace readers_test {
namespace {

using namespace win16;
using Bytes = std::vector<uint8_t>;

void Put32(Bytes& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A Windows bitmap of `colours` grey colours.
Bytes Bmp(int32_t width, int32_t height, int bits, uint32_t compression, const Bytes& pixels) {
  const int colours = 1 << bits;
  Bytes out(14 + 40 + 4 * colours, 0);
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, static_cast<uint32_t>(out.size() + pixels.size()));
  Put32(out, 10, static_cast<uint32_t>(out.size()));
  Put32(out, 14, 40);
  Put32(out, 18, static_cast<uint32_t>(width));
  Put32(out, 22, static_cast<uint32_t>(height));
  out[26] = 1;
  out[28] = static_cast<uint8_t>(bits);
  Put32(out, 30, compression);
  for (int k = 0; k < colours; ++k) out[54 + 4 * k] = out[55 + 4 * k] = out[56 + 4 * k] = static_cast<uint8_t>(k);
  return Concat(out, pixels);
}

Bytes PcxHeader(int width, int height, int bits, int planes, int bytes_per_line, int version = 5) {
  Bytes h(128, 0);
  h[0] = 10;
  h[1] = static_cast<uint8_t>(version);
  h[2] = 1;
  h[3] = static_cast<uint8_t>(bits);
  h[8] = static_cast<uint8_t>(width - 1);
  h[10] = static_cast<uint8_t>(height - 1);
  h[65] = static_cast<uint8_t>(planes);
  h[66] = static_cast<uint8_t>(bytes_per_line);
  for (int k = 0; k < 16; ++k) h[16 + 3 * k] = h[17 + 3 * k] = h[18 + 3 * k] = static_cast<uint8_t>(16 * k);
  return h;
}

// Reads page 0 of the file through the reader: rows top first.
imgx::PageImage ReadBytes(const std::string& reader, const Bytes& bytes, uint16_t band = 0) {
  TempDir dir;
  WriteFile(dir.File("in"), bytes);
  imgx::PageImage page;
  imgx::ReadFailure failure;
  imgx::ReadOptions options;
  options.band_rows = band;
  EXPECT_TRUE(imgx::ReadPage(Plugin(reader), dir.File("in"), options, page, failure))
      << failure.step << ": " << failure.text;
  return page;
}

// The first `n` bytes of each row, top row first.
std::vector<Bytes> RowBytes(const imgx::PageImage& page, size_t n) {
  std::vector<Bytes> rows;
  for (int32_t y = 0; y < page.height; ++y) {
    const uint8_t* p = page.Row(y);
    rows.emplace_back(p, p + n);
  }
  return rows;
}

struct RowsCase {
  const char* name;
  const char* reader;
  Bytes file;
  size_t row_bytes;           // bytes of each row compared
  std::vector<Bytes> rows;    // expected, top row first
};

void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.name; }

std::vector<TiffEntry> Bilevel(uint32_t width, uint32_t height, uint16_t compression) {
  return {{256, 3, 1, width}, {257, 3, 1, height}, {259, 3, 1, compression}, {262, 3, 1, 0}};
}

const RowsCase kCases[] = {
    // Run-length bitmaps: rows are in the file bottom row first.
    {"rle8_runs_and_end_of_line", "irdbmp", Bmp(8, 2, 8, 1, {0x05, 0x07, 0x00, 0x00, 0x08, 0x01, 0x00, 0x01}), 8,
     {{1, 1, 1, 1, 1, 1, 1, 1}, {7, 7, 7, 7, 7, 0, 0, 0}}},
    {"rle8_odd_literal_has_a_filler", "irdbmp",
     Bmp(8, 2, 8, 1, {0x00, 0x03, 1, 2, 3, 0x00, 0x00, 0x00, 0x00, 0x04, 9, 8, 7, 6, 0x00, 0x01}), 8,
     {{9, 8, 7, 6, 0, 0, 0, 0}, {1, 2, 3, 0, 0, 0, 0, 0}}},
    {"rle8_end_of_bitmap_leaves_colour_0", "irdbmp", Bmp(8, 2, 8, 1, {0x02, 0x05, 0x00, 0x01}), 8,
     {{0, 0, 0, 0, 0, 0, 0, 0}, {5, 5, 0, 0, 0, 0, 0, 0}}},
    {"rle8_run_past_the_row_is_dropped", "irdbmp", Bmp(8, 2, 8, 1, {0x14, 0x03, 0x00, 0x00, 0x02, 0x04, 0x00, 0x01}), 8,
     {{4, 4, 0, 0, 0, 0, 0, 0}, {3, 3, 3, 3, 3, 3, 3, 3}}},
    {"rle4_runs_alternate_nibbles", "irdbmp", Bmp(8, 2, 4, 2, {0x05, 0x12, 0x00, 0x00, 0x08, 0x3F, 0x00, 0x01}), 4,
     {{0x3F, 0x3F, 0x3F, 0x3F}, {0x12, 0x12, 0x10, 0x00}}},
    {"rle4_literal_of_3_takes_2_bytes", "irdbmp",
     Bmp(8, 2, 4, 2, {0x00, 0x03, 0x12, 0x30, 0x00, 0x00, 0x02, 0x44, 0x00, 0x01}), 4,
     {{0x44, 0x00, 0x00, 0x00}, {0x12, 0x30, 0x00, 0x00}}},
    {"rle4_literal_of_5_has_a_filler", "irdbmp",
     Bmp(8, 2, 4, 2, {0x00, 0x05, 0x12, 0x34, 0x50, 0x00, 0x00, 0x00, 0x01, 0x70, 0x00, 0x01}), 4,
     {{0x70, 0x00, 0x00, 0x00}, {0x12, 0x34, 0x50, 0x00}}},
    {"rle4_run_past_the_row_is_dropped", "irdbmp", Bmp(8, 1, 4, 2, {0x0C, 0x56, 0x00, 0x01}), 4, {{0x56, 0x56, 0x56, 0x56}}},
    // Modified Huffman (white dots are 1 bits)
    {"mh_white_1728_make_up_and_terminating", "irdtiff",
     MakeTiff(Bilevel(1728, 1, 2), PackBits("010011011 00110101")), 216, {Bytes(216, 0xFF)}},
    {"mh_black_2560_extended_make_up", "irdtiff",
     MakeTiff(Bilevel(2560, 1, 2), PackBits("00110101 000000011111 0000110111")), 320, {Bytes(320, 0x00)}},
    {"mh_white_2560_extended_make_up", "irdtiff",
     MakeTiff(Bilevel(2560, 1, 2), PackBits("000000011111 00110101")), 320, {Bytes(320, 0xFF)}},
    {"mh_rows_start_on_byte_boundaries", "irdtiff",
     // white 1, black 7 (11 bits, 5 bits of fill); white 8
     MakeTiff(Bilevel(8, 2, 2), PackBits("000111 00011 00000 10011")), 1, {{0x80}, {0xFF}}},
    {"g3_page_starting_with_an_end_of_line", "irdtiff",
     MakeTiff(Bilevel(8, 2, 3), PackBits("000000000001 000111 00011 000000000001 10011")), 1, {{0x80}, {0xFF}}},
    {"g3_with_fill_bits", "irdtiff",
     [] {
       auto entries = Bilevel(8, 2, 3);
       entries.push_back({292, 4, 1, 4});
       return MakeTiff(entries, PackBits("0000 000000000001 000111 00011 0 000000000001 10011"));
     }(),
     1, {{0x80}, {0xFF}}},
    // Group 4
    {"g4_first_row_against_white", "irdtiff",
     // horizontal: white 3, black 5; then vertical 0 twice against that row
     MakeTiff(Bilevel(8, 2, 4), PackBits("001 1000 0011 1 1")), 1, {{0xE0}, {0xE0}}},
    {"g4_vertical_0_closes_at_the_width", "irdtiff", MakeTiff(Bilevel(8, 1, 4), PackBits("1")), 1, {{0xFF}}},
    {"g4_pass_mode", "irdtiff",
     // horizontal: white 2, black 3; vertical 0 (white to the end); then pass over 2..5 and vertical 0
     MakeTiff(Bilevel(8, 2, 4), PackBits("001 0111 10 1 0001 1")), 1, {{0xC7}, {0xFF}}},
    // PCX
    {"pcx_ega_planes_1010_give_10", "irdpcx", Concat(PcxHeader(8, 1, 1, 4, 1), {0x00, 0x80, 0x00, 0x80}), 1, {{0xA0}}},
    {"pcx_run_of_63_crossing_the_line_end", "irdpcx", Concat(PcxHeader(16, 2, 1, 1, 2), {0xFF, 0x00, 0xC2, 0xAA}), 2,
     {{0x00, 0x00}, {0xAA, 0xAA}}},
};

class HandMadeRows : public ::testing::TestWithParam<RowsCase> {};

TEST_P(HandMadeRows, DecodeAsWritten) {
  const RowsCase& c = GetParam();
  const imgx::PageImage page = ReadBytes(c.reader, c.file);
  EXPECT_EQ(RowBytes(page, c.row_bytes), c.rows);
}

INSTANTIATE_TEST_SUITE_P(Readers, HandMadeRows, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Irdbmp, DeltaEndsTheRowAndTellsTheDebuggerEachTime) {
  TempDir dir;
  const std::string debug = dir.File("debug.txt");
  setenv("WIN16_DEBUG", debug.c_str(), 1);
  // Bottom row: two 6s, a delta; middle: a delta; top: three 2s.
  const imgx::PageImage page = ReadBytes(
      "irdbmp", Bmp(8, 3, 8, 1, {0x02, 0x06, 0x00, 0x02, 0x05, 0x01, 0x00, 0x02, 0x00, 0x00, 0x03, 0x02, 0x00, 0x01}));
  unsetenv("WIN16_DEBUG");
  EXPECT_EQ(RowBytes(page, 8), (std::vector<Bytes>{{2, 2, 2, 0, 0, 0, 0, 0}, Bytes(8, 0), {6, 6, 0, 0, 0, 0, 0, 0}}));
  std::ifstream in(debug, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "\r\nDelta encountered in RLE Bitmap\r\nDelta encountered in RLE Bitmap");
}

TEST(Irdbmp, RunLengthBandsComeInTheFilesOrder) {
  TempDir dir;
  WriteFile(dir.File("in"), Bmp(8, 2, 8, 1, {0x08, 0x07, 0x00, 0x00, 0x08, 0x01, 0x00, 0x01}));
  imgx::ReaderPlugin& r = Plugin("irdbmp");
  const HFILE file = _lopen(dir.File("in").c_str(), OF_READ);
  HGLOBAL image = 0;
  ASSERT_EQ(r.init_image(dir.File("in").c_str(), &image, file, 0, 0), kImdlOk);
  uint8_t row[8];
  ASSERT_EQ(r.set_row(image, 0), kImdlOk);
  ASSERT_EQ(r.read_rows(image, row, 1, 8, 0, nullptr), kImdlOk);
  EXPECT_EQ(row[0], 7);  // the bottom row first
  ASSERT_EQ(r.set_row(image, 1), kImdlOk);
  ASSERT_EQ(r.read_rows(image, row, 1, 8, 0, nullptr), kImdlOk);
  EXPECT_EQ(row[0], 1);
  EXPECT_EQ(r.close_image(image), kImdlOk);
}

TEST(Irdbmp, Os2HeaderReachesTheHostAsAWindowsHeader) {
  TempDir dir;
  ASSERT_EQ(Shell("(convert rose: -colors 256 r.ppm && ppmtobmp -os2 -bpp 8 r.ppm > in) 2>/dev/null", dir.path()), 0);
  imgx::ReaderPlugin& r = Plugin("irdbmp");
  const HFILE file = _lopen(dir.File("in").c_str(), OF_READ);
  HGLOBAL image = 0;
  ASSERT_EQ(r.init_image(dir.File("in").c_str(), &image, file, 0, 0), kImdlOk);
  ImdlDibInfo info{};
  ASSERT_EQ(r.build_dib_head(image, &info), kImdlOk);
  const uint8_t* h = static_cast<const uint8_t*>(info.bitmap_info);
  auto le32 = [&](int at) { return uint32_t{h[at]} | h[at + 1] << 8 | h[at + 2] << 16 | uint32_t{h[at + 3]} << 24; };
  EXPECT_EQ(le32(0), 40u);
  EXPECT_EQ(le32(4), 70u);
  EXPECT_EQ(le32(8), 46u);
  EXPECT_EQ(h[14], 8);
  EXPECT_EQ(le32(16), 0u);  // compression
  EXPECT_EQ(le32(20), 0u);  // image size
  // The first colour triple of the file, widened to blue, green, red, 0.
  const Bytes bmp = ReadFile(dir.File("in"));
  EXPECT_EQ(Bytes(h + 40, h + 44), (Bytes{bmp[26], bmp[27], bmp[28], 0}));
  EXPECT_EQ(Bytes(h + 40 + 4 * 255, h + 44 + 4 * 255), (Bytes{bmp[26 + 765], bmp[27 + 765], bmp[28 + 765], 0}));
  GlobalUnlock(GlobalHandle(info.bitmap_info));
  GlobalFree(GlobalHandle(info.bitmap_info));
  EXPECT_EQ(r.close_image(image), kImdlOk);
}

// PCX colour tables by version.
TEST(Irdpcx, PalettesFollowTheVersion) {
  // Version 3, 16 colours: the fixed palette.
  imgx::PageImage v3 = ReadBytes("irdpcx", Concat(PcxHeader(8, 1, 1, 4, 1, 3), {0, 0, 0, 0}));
  ASSERT_EQ(v3.colours.size(), 16u);
  EXPECT_EQ(v3.colours[1], 0x5454FFu);
  EXPECT_EQ(v3.colours[9], 0x0000A8u);
  // Version 3, 2 colours: black and white, not the fixed palette.
  imgx::PageImage mono = ReadBytes("irdpcx", Concat(PcxHeader(8, 1, 1, 1, 1, 3), {0x0F}));
  EXPECT_EQ(mono.colours, (std::vector<uint32_t>{0x000000, 0xFFFFFF}));
  // Version 5, 8 bits, ending with the 256-colour palette after 12.
  Bytes palette(769, 0);
  palette[0] = 12;
  for (int k = 0; k < 256; ++k) palette[1 + 3 * k] = static_cast<uint8_t>(255 - k);
  imgx::PageImage v5 = ReadBytes("irdpcx", Concat(Concat(PcxHeader(8, 1, 8, 1, 8), {0xC8, 0x03}), palette));
  ASSERT_EQ(v5.colours.size(), 256u);
  EXPECT_EQ(v5.colours[0], 0xFF0000u);
  EXPECT_EQ(v5.colours[255], 0x000000u);
  // Without the marker: the 16 header colours, the rest black.
  Bytes no_marker = palette;
  no_marker[0] = 0;
  imgx::PageImage plain = ReadBytes("irdpcx", Concat(Concat(PcxHeader(8, 1, 8, 1, 8), {0xC8, 0x03}), no_marker));
  ASSERT_EQ(plain.colours.size(), 256u);
  EXPECT_EQ(plain.colours[15], 0xF0F0F0u);
  EXPECT_EQ(plain.colours[16], 0u);
}

TEST(Irdtiff, SixteenBitBuildDecodesAsTheOther) {
  TempDir dir;
  ASSERT_EQ(Shell("(convert rose: -resize 1728x80! -monochrome p.pbm && pamtotiff -miniswhite p.pbm > p.tif"
                  " && tiffcp -c g3:1d:fill p.tif in.tif && tiffcp -c g3:1d p.tif nofill.tif) 2>/dev/null",
                  dir.path()),
            0);
  for (const char* file : {"in.tif", "nofill.tif"}) {
    const std::string read = ImgxRead() + " " + PluginPath("irdtiff") + " " + file;
    ASSERT_EQ(Shell(read + " wide.pnm", dir.path()), 0);
    ASSERT_EQ(Shell("WIN16_CPU=286 " + read + " narrow.pnm", dir.path()), 0);
    EXPECT_EQ(ReadFile(dir.File("wide.pnm")), ReadFile(dir.File("narrow.pnm"))) << file;
  }
}

}  // namespace
}  // namespace readers_test
