// Bad files and bad calls: each gives its result code and last error, never
// a crash, a hang or rows that are not in the file.
#include <gtest/gtest.h>

#include <functional>

#include "platform/win16/files.h"
#include "platform/win16/global_memory.h"
#include "readers/tests/test_support.h"

namespace readers_test {
namespace {

using namespace win16;

// A PCX header (version 5, run-length coded) for `planes` planes of `bits`.
std::vector<uint8_t> PcxHeader(int width, int height, int bits, int planes, int bytes_per_line) {
  std::vector<uint8_t> h(128, 0);
  h[0] = 10;
  h[1] = 5;
  h[2] = 1;
  h[3] = static_cast<uint8_t>(bits);
  h[8] = static_cast<uint8_t>(width - 1);
  h[9] = static_cast<uint8_t>((width - 1) >> 8);
  h[10] = static_cast<uint8_t>(height - 1);
  h[11] = static_cast<uint8_t>((height - 1) >> 8);
  h[65] = static_cast<uint8_t>(planes);
  h[66] = static_cast<uint8_t>(bytes_per_line);
  h[67] = static_cast<uint8_t>(bytes_per_line >> 8);
  return h;
}

void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

// A DCX file of the given PCX pages.
std::vector<uint8_t> Dcx(const std::vector<std::vector<uint8_t>>& pages) {
  std::vector<uint8_t> out(4100, 0);
  Put32(out, 0, 0x3ADE68B1);
  for (size_t i = 0; i < pages.size(); ++i) {
    Put32(out, 4 + 4 * i, static_cast<uint32_t>(out.size()));
    out.insert(out.end(), pages[i].begin(), pages[i].end());
  }
  return out;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A Windows bitmap: headers, `colours` grey colours, pixel data.
std::vector<uint8_t> Bmp(int32_t width, int32_t height, int bits, uint32_t compression, int colours,
                         const std::vector<uint8_t>& pixels, uint32_t header_size = 40) {
  std::vector<uint8_t> out(14 + 40 + 4 * colours, 0);
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, static_cast<uint32_t>(out.size() + pixels.size()));
  Put32(out, 10, static_cast<uint32_t>(out.size()));
  Put32(out, 14, header_size);
  Put32(out, 18, static_cast<uint32_t>(width));
  Put32(out, 22, static_cast<uint32_t>(height));
  out[26] = 1;
  out[28] = static_cast<uint8_t>(bits);
  Put32(out, 30, compression);
  for (int k = 0; k < colours; ++k) {
    const uint8_t v = static_cast<uint8_t>(colours > 1 ? k * 255 / (colours - 1) : 0);
    out[54 + 4 * k] = out[55 + 4 * k] = out[56 + 4 * k] = v;
  }
  return Concat(out, pixels);
}

enum Step { kInit, kSetPage, kSetRow, kRead };

struct BadCase {
  const char* name;
  const char* reader;
  std::function<std::vector<uint8_t>()> bytes;
  Step step;
  int argument;      // the page or row of kSetPage and kSetRow
  int16_t result;
  int last_error;    // -1: unchanged
};

const std::vector<std::string>& TextsOf(const std::string& reader) {
  static const std::vector<std::string> tiff = {
      "Cannot open file.", "Error reading from file.", "Unable to allocate memory for image.", "Invalid image handle.",
      "Unexpected End of File reached.", "", "Invalid TIFF header information.", "Invalid TIFF Header Info (Byte Order).",
      "Error processing TIFF Image Lines.", "Unsupported TIFF Option (Bits/Sample).",
      "Unsupported TIFF Option (Compression).", "Unsupported TIFF Option (Photometric Interpretation).",
      "Unsupported TIFF Option (Planar Configuration).", "Unsupported TIFF Option (LZW Predictor).",
      "Seek to non-existent page."};
  static const std::vector<std::string> pcx = {
      "Cannot open file.", "Error reading from file.", "Unable to allocate memory for image.", "Invalid image handle.",
      "Unexpected End of PCX File reached.", "", "Invalid PCX header information.", "Unsupported PCX version in file.",
      "", "", "", "", "", "", "Seek to non-existent page."};
  static const std::vector<std::string> bmp = {
      "Cannot open file.", "Error reading from file.", "Unable to allocate memory for image.", "Invalid image handle.",
      "Unexpected End of BMP File reached.", "", "Invalid BMP header information.", "Unsupported BMP version.",
      "24 bit color bitmaps are not currently supported.", "Compressed BMP images are not currently supported."};
  return reader == "irdtiff" ? tiff : reader == "irdpcx" ? pcx : bmp;
}

// TIFF entries of a bilevel image of `width` x `height` dots with `compression`.
std::vector<TiffEntry> Bilevel(uint32_t width, uint32_t height, uint16_t compression) {
  return {{256, 3, 1, width}, {257, 3, 1, height}, {259, 3, 1, compression}, {262, 3, 1, 0}};
}

std::vector<TiffEntry> With(std::vector<TiffEntry> entries, std::initializer_list<TiffEntry> more) {
  for (const TiffEntry& m : more) {
    auto it = std::find_if(entries.begin(), entries.end(), [&](const TiffEntry& e) { return e.tag == m.tag; });
    if (it != entries.end()) *it = m;
    else entries.push_back(m);
  }
  return entries;
}

const BadCase kCases[] = {
    // TIFF headers and directories
    {"tiff_short_header", "irdtiff", [] { return std::vector<uint8_t>{'I', 'I', 42, 0}; }, kInit, 0, 3, 2},
    {"tiff_byte_order", "irdtiff", [] { return std::vector<uint8_t>{'I', 'M', 42, 0, 8, 0, 0, 0}; }, kInit, 0, 2, 8},
    {"tiff_directory_past_the_file", "irdtiff", [] { return std::vector<uint8_t>{'I', 'I', 42, 0, 0, 1, 0, 0}; }, kInit, 0, 3, 2},
    {"tiff_directory_chain_loops", "irdtiff",
     [] {
       auto t = MakeTiff(Bilevel(8, 1, 1), {0xFF});
       const uint32_t ifd = t[4] | t[5] << 8;
       Put32(t, t.size() - 4, ifd);  // the link points back at the directory itself
       return t;
     },
     kInit, 0, 3, 7},
    {"tiff_rows_per_strip_0", "irdtiff", [] { return MakeTiff(With(Bilevel(8, 2, 1), {{278, 3, 1, 0}}), {0, 0}); }, kInit, 0, 3, 7},
    {"tiff_huge_width", "irdtiff", [] { return MakeTiff(With(Bilevel(70000, 1, 1), {{256, 4, 1, 70000}}), {0}); }, kInit, 0, 3, 7},
    {"tiff_huge_row", "irdtiff",
     [] { return MakeTiff(With(Bilevel(40000, 1, 1), {{258, 3, 1, 24}, {262, 3, 1, 2}}), {0}); }, kInit, 0, 3, 7},
    {"tiff_huge_strip_count", "irdtiff",
     [] { return MakeTiff(With(Bilevel(8, 1, 1), {{273, 4, 0x10000000, 8}}), {0}); }, kInit, 0, 6, 3},
    {"tiff_too_few_strip_offsets", "irdtiff",
     [] { return MakeTiff(With(Bilevel(8, 4, 1), {{278, 3, 1, 1}}), {0, 0, 0, 0}); }, kInit, 0, 3, 7},
    {"tiff_compression_7", "irdtiff", [] { return MakeTiff(Bilevel(8, 1, 7), {0}); }, kInit, 0, 9, 11},
    {"tiff_photometric_5", "irdtiff", [] { return MakeTiff(With(Bilevel(8, 1, 1), {{262, 3, 1, 5}}), {0}); }, kInit, 0, 9, 12},
    {"tiff_planar_3", "irdtiff",
     [] { return MakeTiff(With(Bilevel(8, 1, 1), {{258, 3, 1, 8}, {284, 3, 1, 3}}), {0}); }, kInit, 0, 9, 12},
    {"tiff_predictor_3", "irdtiff",
     [] { return MakeTiff(With(Bilevel(8, 1, 5), {{258, 3, 1, 8}, {317, 3, 1, 3}}), {0}); }, kInit, 0, 9, 14},
    {"tiff_bits_per_sample_count_2", "irdtiff",
     [] { return MakeTiff(With(Bilevel(8, 1, 1), {{258, 3, 2, 0x00080008}}), {0}); }, kInit, 0, 9, 10},
    {"tiff_2_bits_per_sample", "irdtiff", [] { return MakeTiff(With(Bilevel(8, 1, 1), {{258, 3, 1, 2}}), {0, 0}); }, kInit, 0, 9, 10},
    {"tiff_group4_of_8_bits", "irdtiff", [] { return MakeTiff(With(Bilevel(8, 1, 4), {{258, 3, 1, 8}}), {0}); }, kInit, 0, 9, 10},
    {"g3_two_dimensional_row_past_the_width", "irdtiff",
     // end of line, tag 0 (coded against the white row before), vertical right 1 from b1 = 8
     [] { return MakeTiff(With(Bilevel(8, 1, 3), {{292, 4, 1, 1}}), PackBits("000000000001 0 011")); }, kRead, 0, 10, 9},
    {"tiff_planar_lzw", "irdtiff",
     [] {
       return MakeTiff(With(Bilevel(8, 1, 5), {{258, 3, 1, 24}, {277, 3, 1, 3}, {284, 3, 1, 2}, {273, 4, 1, 8}}), {0});
     },
     kInit, 0, 9, 13},
    {"tiff_page_past_the_table", "irdtiff", [] { return MakeTiff(Bilevel(8, 1, 1), {0}); }, kSetPage, 1, 16, 15},
    {"tiff_page_below_0", "irdtiff", [] { return MakeTiff(Bilevel(8, 1, 1), {0}); }, kSetPage, -1, 16, 15},
    {"tiff_row_past_the_page", "irdtiff", [] { return MakeTiff(Bilevel(8, 2, 1), {0, 0}); }, kSetRow, 2, 3, 5},
    // TIFF rows
    {"tiff_uncompressed_strip_short", "irdtiff", [] { return MakeTiff(Bilevel(80, 1, 1), {1, 2, 3, 4, 5}); }, kRead, 0, 3, 2},
    {"mh_run_past_the_row", "irdtiff",
     // white 64 (make-up) + white 0 in a row of 8 dots
     [] { return MakeTiff(Bilevel(8, 1, 2), PackBits("11011 00110101")); }, kRead, 0, 10, 9},
    {"mh_zero_filled_data", "irdtiff",
     // a row of white 8, then zero bytes where the second row should be
     [] { return MakeTiff(Bilevel(8, 2, 2), Concat(PackBits("10011"), std::vector<uint8_t>(64, 0))); }, kRead, 0, 10, 9},
    {"mh_zero_filled_strip", "irdtiff", [] { return MakeTiff(Bilevel(1728, 4, 2), std::vector<uint8_t>(64, 0)); }, kRead, 0, 3, 5},
    {"mh_strip_ends_inside_the_row", "irdtiff",
     [] { return MakeTiff(Bilevel(1728, 1, 2), PackBits("010011011")); }, kRead, 0, 3, 5},
    {"g3_zero_filled_data", "irdtiff", [] { return MakeTiff(Bilevel(1728, 4, 3), std::vector<uint8_t>(64, 0)); }, kRead, 0, 3, 5},
    {"g4_strip_ends_inside_the_row", "irdtiff",
     // horizontal mode, white 3, then the strip ends
     [] { return MakeTiff(Bilevel(8, 1, 4), PackBits("001 1000")); }, kRead, 0, 3, 5},
    {"g4_extension_code", "irdtiff", [] { return MakeTiff(Bilevel(8, 1, 4), PackBits("0000001 111 00000")); }, kRead, 0, 10, -1},
    {"g4_end_of_data_inside_the_row", "irdtiff",
     // vertical mode 0 to the first change of the white reference (the row's end) is a full row; the second row
     // meets the end-of-facsimile-block code
     [] { return MakeTiff(Bilevel(8, 2, 4), PackBits("1 000000000001 000000000001")); }, kRead, 0, 10, -1},
    {"lzw_code_beyond_the_table", "irdtiff",
     [] { return MakeTiff(With(Bilevel(4, 1, 5), {{258, 3, 1, 8}}), PackBits("100000000 001000001 111111111")); }, kRead, 0, 10, 9},
    {"lzw_end_of_information_inside_the_row", "irdtiff",
     [] { return MakeTiff(With(Bilevel(4, 1, 5), {{258, 3, 1, 8}}), PackBits("100000000 001000001 100000001")); }, kRead, 0, 10, 9},
    {"packbits_run_past_the_row", "irdtiff",
     [] { return MakeTiff(With(Bilevel(8, 1, 32773), {{258, 3, 1, 8}}), {0xF0, 0x55}); }, kRead, 0, 10, -1},
    // PCX and DCX
    {"pcx_short_header", "irdpcx", [] { return std::vector<uint8_t>(60, 10); }, kInit, 0, 3, 2},
    {"pcx_manufacturer", "irdpcx",
     [] {
       auto h = PcxHeader(8, 1, 1, 1, 2);
       h[0] = 11;
       return Concat(h, {0xFF, 0xFF});
     },
     kInit, 0, 3, 7},
    {"pcx_version_1", "irdpcx",
     [] {
       auto h = PcxHeader(8, 1, 1, 1, 2);
       h[1] = 1;
       return Concat(h, {0xFF, 0xFF});
     },
     kInit, 0, 3, 8},
    {"pcx_xmax_below_xmin", "irdpcx",
     [] {
       auto h = PcxHeader(8, 1, 1, 1, 2);
       h[4] = 20;
       return Concat(h, {0xFF, 0xFF});
     },
     kInit, 0, 3, 7},
    {"pcx_two_planes_of_8_bits", "irdpcx", [] { return Concat(PcxHeader(8, 1, 8, 2, 8), std::vector<uint8_t>(16, 1)); }, kInit, 0, 3, 7},
    {"pcx_line_shorter_than_the_width", "irdpcx", [] { return Concat(PcxHeader(64, 1, 1, 1, 2), {0xFF, 0xFF}); }, kInit, 0, 3, 7},
    {"pcx_file_ends_inside_a_line", "irdpcx", [] { return Concat(PcxHeader(64, 2, 1, 1, 8), {0xC8, 0x00, 0xC3}); }, kRead, 0, 3, 5},
    {"pcx_row_past_the_page", "irdpcx", [] { return Concat(PcxHeader(8, 1, 1, 1, 2), {0xC2, 0xFF}); }, kSetRow, 1, 3, 5},
    {"dcx_without_pages", "irdpcx", [] { return Dcx({}); }, kInit, 0, 3, 7},
    {"dcx_page_past_the_file", "irdpcx",
     [] {
       auto d = Dcx({});
       Put32(d, 4, 1u << 20);
       return d;
     },
     kInit, 0, 3, 2},
    {"dcx_page_past_the_table", "irdpcx", [] { return Dcx({Concat(PcxHeader(8, 1, 1, 1, 2), {0xC2, 0xFF})}); }, kSetPage, 1, 16, 15},
    {"dcx_second_page_not_pcx", "irdpcx",
     [] { return Dcx({Concat(PcxHeader(8, 1, 1, 1, 2), {0xC2, 0xFF}), std::vector<uint8_t>(130, 0)}); }, kSetPage, 1, 3, 7},
    // BMP
    {"bmp_short_header", "irdbmp", [] { return std::vector<uint8_t>{'B', 'M', 0, 0}; }, kInit, 0, 3, 2},
    {"bmp_signature", "irdbmp",
     [] {
       auto b = Bmp(8, 1, 1, 0, 2, {0, 0, 0, 0});
       b[1] = 'A';
       return b;
     },
     kInit, 0, 3, 7},
    {"bmp_header_size_108", "irdbmp", [] { return Bmp(8, 1, 1, 0, 2, {0, 0, 0, 0}, 108); }, kInit, 0, 3, 10},
    {"bmp_pixel_data_inside_the_header", "irdbmp",
     [] {
       auto b = Bmp(8, 1, 1, 0, 2, {0, 0, 0, 0});
       Put32(b, 10, 20);
       return b;
     },
     kInit, 0, 3, 7},
    {"bmp_pixel_data_past_the_file", "irdbmp",
     [] {
       auto b = Bmp(8, 1, 1, 0, 2, {0, 0, 0, 0});
       Put32(b, 10, 1u << 30);
       return b;
     },
     kInit, 0, 3, 7},
    {"bmp_bit_fields", "irdbmp", [] { return Bmp(8, 1, 16, 3, 0, std::vector<uint8_t>(16, 0)); }, kInit, 0, 3, 10},
    {"bmp_2_bits", "irdbmp", [] { return Bmp(8, 1, 2, 0, 4, {0, 0, 0, 0}); }, kInit, 0, 3, 8},
    {"bmp_top_down", "irdbmp", [] { return Bmp(8, -1, 8, 0, 2, std::vector<uint8_t>(8, 0)); }, kInit, 0, 3, 8},
    {"bmp_rle8_of_4_bits", "irdbmp", [] { return Bmp(8, 1, 4, 1, 16, {0, 0, 0, 1}); }, kInit, 0, 3, 7},
    {"bmp_huge_width", "irdbmp", [] { return Bmp(100000, 1, 24, 0, 0, {0, 0, 0}); }, kInit, 0, 3, 7},
    {"bmp_too_many_colours", "irdbmp",
     [] {
       auto b = Bmp(8, 1, 1, 0, 2, {0, 0, 0, 0});
       Put32(b, 46, 300);
       return b;
     },
     kInit, 0, 3, 7},
    {"bmp_rle_data_ends", "irdbmp", [] { return Bmp(8, 2, 8, 1, 2, {0x08, 0x01, 0x00, 0x00, 0x04}); }, kRead, 0, 3, 5},
    {"bmp_uncompressed_data_ends", "irdbmp",
     [] {
       auto b = Bmp(8, 4, 8, 0, 2, std::vector<uint8_t>(16, 1));
       Put32(b, 2, 0);
       return b;
     },
     kRead, 0, 3, 5},
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class DamagedFiles : public ::testing::TestWithParam<BadCase> {};

TEST_P(DamagedFiles, GiveTheirResultAndLastError) {
  const BadCase& c = GetParam();
  imgx::ReaderPlugin& r = Plugin(c.reader);
  const auto& texts = TextsOf(c.reader);
  TempDir dir;
  const std::string path = dir.File("in");
  WriteFile(path, c.bytes());
  const size_t blocks = GlobalBlockCount();
  const int files = OpenFileCount();
  r.close_keep(0);  // last error 4, so that an unchanged one shows
  const HFILE file = _lopen(path.c_str(), OF_READ);
  ASSERT_NE(file, HFILE_ERROR);
  HGLOBAL image = 0;
  const int16_t init = r.init_image(path.c_str(), &image, file, 0, 0);
  if (c.step == kInit) {
    EXPECT_EQ(init, c.result);
    EXPECT_EQ(LastErrorOf(r, texts), c.last_error);
    EXPECT_EQ(OpenFileCount(), files) << "the reader closes the file it was given";
    EXPECT_EQ(GlobalBlockCount(), blocks);
    return;
  }
  ASSERT_EQ(init, kImdlOk) << r.ErrorText();
  ImdlDibInfo info{};
  ASSERT_EQ(r.build_dib_head(image, &info), kImdlOk);
  GlobalUnlock(GlobalHandle(info.bitmap_info));
  GlobalFree(GlobalHandle(info.bitmap_info));
  r.close_keep(0);
  int16_t result = 0;
  if (c.step == kSetPage) {
    result = r.set_page(image, static_cast<int16_t>(c.argument));
  } else if (c.step == kSetRow) {
    result = r.set_row(image, static_cast<uint16_t>(c.argument));
  } else {
    ASSERT_EQ(r.set_row(image, 0), kImdlOk);
    r.close_keep(0);
    std::vector<uint8_t> rows(64 * 1024);
    const uint16_t stride = static_cast<uint16_t>(std::min<size_t>(rows.size() / std::max(info.height, 1), 0xFFF0));
    result = r.read_rows(image, rows.data(), static_cast<uint16_t>(info.height), stride, 0, nullptr);
  }
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(LastErrorOf(r, texts), c.last_error == -1 ? 4 : c.last_error);
  EXPECT_EQ(r.close_image(image), kImdlOk);
  EXPECT_EQ(GlobalBlockCount(), blocks);
  EXPECT_EQ(OpenFileCount(), files);
}

INSTANTIATE_TEST_SUITE_P(Readers, DamagedFiles, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace readers_test
