// The CCITT codec against libtiff: pages coded by tiffcp (and Modified
// Huffman by libtiff) decode to the page drawn, and pages our encoder writes
// are read back by libtiff and ImageMagick as drawn.
#include <gtest/gtest.h>
#include <tiffio.h>

#include "platform/ccitt/decoder.h"
#include "platform/ccitt/encoder.h"
#include "platform/ccitt/tests/fax_fixture.h"

namespace {

using fax_fixture::Page;

// GoogleTest builds a new fixture for each test, so `dir_` is set before the test body and its
// tree removed afterwards. Within one test the cases reuse the same file name, each overwriting
// the last.
class Codec : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = fax_fixture::TempDir("ccitt-test"); }
  void TearDown() override { fax_fixture::RemoveTree(dir_); }
  std::string dir_;
};

// Selects the Decoder row method that DecodeStrip calls. The choice must match how the strip was
// coded, since the strip bytes are passed on without their TIFF tags.
enum class Kind { kMh, kG3, kG3TwoD, kG4 };

// Decodes a whole strip into a page (black 1), counting the rows that failed.
Page DecodeStrip(const std::vector<uint8_t>& data, Kind kind, int width, int height, int& failures,
                 bool resync = false) {
  Page p;
  p.width = width;
  p.height = height;
  p.bits.assign(static_cast<size_t>(p.row_bytes()) * height, 0);
  ccitt::MemorySource in(data.data(), data.size());
  // One decoder serves the whole strip: bits left over from a row and the reference row both carry
  // into the next call, so Reset comes once, before the first row.
  ccitt::Decoder d;
  d.Reset(width);
  failures = 0;
  std::vector<uint8_t> row(static_cast<size_t>(p.row_bytes()));
  for (int y = 0; y < height; ++y) {
    ccitt::Result r = ccitt::kOk;
    switch (kind) {
      // Compression 2 rows begin on byte boundaries, hence `align` for each of them; only row 0
      // may have an end-of-line code to skip.
      case Kind::kMh: r = d.MhRow(in, row.data(), p.row_bytes(), width, true, y == 0); break;
      case Kind::kG3: r = d.G3Row(in, row.data(), p.row_bytes(), width); break;
      case Kind::kG3TwoD: r = d.G3Row2D(in, row.data(), p.row_bytes(), width); break;
      case Kind::kG4: r = d.G4Row(in, row.data(), p.row_bytes(), width); break;
    }
    if (r != ccitt::kOk) {
      ++failures;
      // Only of use for Group 3 data, as Group 4 rows have no end-of-line codes to find. The
      // reference is taken from `row` before the next call overwrites it, and matters when the
      // next row is two-dimensional. SkipToEol consumes the code it finds, so the next row starts
      // right behind it, at the tag bit in 2-D data.
      if (resync) {
        d.SetReference(row.data(), width);
        d.SkipToEol(in);
      }
    }
    // The decoder gives white as 1 and a Page holds black as 1, so each byte is inverted. Failed
    // rows are copied too, which keeps row y of the strip at row y of the page.
    for (int i = 0; i < p.row_bytes(); ++i) p.bits[static_cast<size_t>(y) * p.row_bytes() + i] = static_cast<uint8_t>(~row[i]);
    // Clears the bits past the width in the row's last byte, which the inversion may have set. For
    // width 13, 13 % 8 = 5 and 0xFF << 3 keeps the mask 0xF8, the top five dots.
    if (width % 8) p.bits[static_cast<size_t>(y + 1) * p.row_bytes() - 1] &= static_cast<uint8_t>(0xFF << (8 - width % 8));
  }
  return p;
}

std::vector<uint8_t> Reversed(std::vector<uint8_t> data) {
  for (auto& b : data) b = ccitt::ReversalTable()[b];
  return data;
}

// The widths cover rows that fill their last byte (1728, 2048, 5000) and one that does not (13).
// The `lsb` cases store the coded bytes with their bits in the opposite order.
TEST_F(Codec, DecodesWhatTheFieldsToolsCode) {
  struct Case {
    const char* coding;
    Kind kind;
    int width;
    bool lsb;
  } cases[] = {
      {"g3:1d", Kind::kG3, 1728, false},     {"g3:1d:fill", Kind::kG3, 1728, false},
      {"g3:2d", Kind::kG3TwoD, 1728, false}, {"g3:2d:fill", Kind::kG3TwoD, 2048, false},
      {"g4", Kind::kG4, 1728, false},        {"g4", Kind::kG4, 2048, true},
      {"g3:1d", Kind::kG3, 5000, true},      {"mh", Kind::kMh, 1728, false},
      {"mh", Kind::kMh, 2048, true},         {"g4", Kind::kG4, 13, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.coding) + " " + std::to_string(c.width) + (c.lsb ? " lsb" : ""));
    const Page page = fax_fixture::MakePage(c.width, 120);
    const std::string path = dir_ + "/page.tif";
    if (c.kind == Kind::kMh) ASSERT_TRUE(fax_fixture::MakeMhTiff(page, path, c.lsb));
    else ASSERT_TRUE(fax_fixture::MakeTiff(page, dir_, "page.tif", c.coding, c.lsb));
    std::vector<uint8_t> strip = fax_fixture::RawStrip(path);
    ASSERT_FALSE(strip.empty());
    // The decoder takes the first bit of a byte from its high end, so strips stored low bit first
    // are turned round before decoding.
    if (c.lsb) strip = Reversed(strip);
    int failures = 0;
    const Page got = DecodeStrip(strip, c.kind, c.width, page.height, failures);
    // Both checks are needed: a row can decode without a fault and still hold the wrong dots.
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(got == page);
  }
}

TEST_F(Codec, SixteenBitBuildDecodesAlike) {
  const Page page = fax_fixture::MakePage(1728, 60, 3);
  ASSERT_TRUE(fax_fixture::MakeTiff(page, dir_, "page.tif", "g3:1d"));
  const std::vector<uint8_t> strip = fax_fixture::RawStrip(dir_ + "/page.tif");
  ccitt::MemorySource in(strip.data(), strip.size());
  ccitt::Decoder d;
  // The only switch between the two builds; the rest runs through the same G3Row call. At 1728
  // dots a row is exactly 216 bytes, so whole bytes compare without masking.
  d.set_sixteen_bit_build(true);
  d.Reset(1728);
  std::vector<uint8_t> row(216);
  for (int y = 0; y < page.height; ++y) {
    ASSERT_EQ(d.G3Row(in, row.data(), 216, 1728), ccitt::kOk) << y;
    for (int i = 0; i < 216; ++i) ASSERT_EQ(static_cast<uint8_t>(~row[i]), page.row(y)[i]) << y;
  }
}

TEST_F(Codec, DamagedRowsAreReportedAndResyncAtTheNextEol) {
  const Page page = fax_fixture::MakePage(1728, 200, 11);
  for (const char* coding : {"g3:1d", "g3:2d"}) {
    SCOPED_TRACE(coding);
    ASSERT_TRUE(fax_fixture::MakeTiff(page, dir_, "page.tif", coding));
    std::vector<uint8_t> strip = fax_fixture::RawStrip(dir_ + "/page.tif");
    // Damage bytes in the middle of the coded data.
    for (size_t i = strip.size() / 2; i < strip.size() / 2 + 6; ++i) strip[i] ^= 0x5A;
    const Kind kind = std::string(coding) == "g3:1d" ? Kind::kG3 : Kind::kG3TwoD;
    int failures = 0;
    const Page got = DecodeStrip(strip, kind, 1728, page.height, failures, true);
    // Only a lower bound, because the number of rows that report a fault depends on which codes
    // the flipped bits hit.
    EXPECT_GE(failures, 1);
    // Rows before the damage and most rows after it come back as drawn.
    int equal = 0;
    // Each comparison adds 0 or 1. Rows are compared by index, not by the decoder's result, so a
    // row that decodes without a fault against a damaged reference still counts as different.
    for (int y = 0; y < page.height; ++y) equal += std::equal(got.row(y), got.row(y) + 216, page.row(y));
    EXPECT_GE(equal, page.height - 30);
    EXPECT_TRUE(std::equal(got.row(0), got.row(0) + 216, page.row(0)));
    // Shows that the row count has not slipped: a row lost or gained at the damage would shift the
    // rows after it against the page.
    EXPECT_TRUE(std::equal(got.row(page.height - 1), got.row(page.height - 1) + 216, page.row(page.height - 1)));
  }
}

TEST_F(Codec, DataEndingInsideARowIsTheEnd) {
  const Page page = fax_fixture::MakePage(1728, 10, 5);
  ASSERT_TRUE(fax_fixture::MakeTiff(page, dir_, "page.tif", "g4"));
  std::vector<uint8_t> strip = fax_fixture::RawStrip(dir_ + "/page.tif");
  strip.resize(strip.size() / 2);
  int failures = 0;
  // The returned page is ignored; with half the data gone, only the reported failures matter.
  DecodeStrip(strip, Kind::kG4, 1728, page.height, failures);
  EXPECT_GT(failures, 0);
  // An empty source must give kEndOfData rather than kBadRow, and SkipToEol must return false
  // instead of searching on.
  ccitt::MemorySource empty(nullptr, 0);
  ccitt::Decoder d;
  d.Reset(1728);
  std::vector<uint8_t> row(216);
  EXPECT_EQ(d.G3Row(empty, row.data(), 216, 1728), ccitt::kEndOfData);
  EXPECT_FALSE(d.SkipToEol(empty));
}

// Writes our coding of a page as a one-strip Group 3 TIFF through libtiff's
// raw strip call, so that only the coded bytes are ours.
void WriteG3Tiff(const std::string& path, const Page& p, const std::vector<uint8_t>& coded, bool fill) {
  // A failed ASSERT here returns from this helper only. The caller goes on and stops at its own
  // ASSERT when it reads the file.
  TIFF* t = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
  // Must agree with the `fill` given to the encoder. The 2-D option stays unset in both cases,
  // since G3Encoder writes one-dimensional rows.
  TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, fill ? GROUP3OPT_FILLBITS : 0);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  // One strip holds the whole page, so strip 0 is the only one to write.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, p.height);
  TIFFWriteRawStrip(t, 0, const_cast<uint8_t*>(coded.data()), static_cast<tmsize_t>(coded.size()));
  TIFFClose(t);
}

TEST_F(Codec, EncodedPagesReadBackThroughLibtiffAndImageMagick) {
  // Width 5000 leaves room for runs needing two make-up codes: an all-white row is coded as 2560,
  // then 2432 (38 * 64), then the terminating code for 8.
  for (const auto& [width, fill] : {std::pair{1728, false}, {1728, true}, {2048, false}, {5000, true}, {9, false}}) {
    SCOPED_TRACE(std::to_string(width) + (fill ? " fill" : ""));
    const Page page = fax_fixture::MakePage(width, 90, 13);
    std::vector<uint8_t> coded;
    ccitt::G3Encoder enc(coded, fill);
    for (int y = 0; y < page.height; ++y) enc.Row(page.row(y), width, true);
    // Up to seven bits of the last row are still held in the coder until Finish pads and writes
    // them.
    enc.Finish();
    const std::string path = dir_ + "/ours.tif";
    WriteG3Tiff(path, page, coded, fill);
    Page by_libtiff, by_magick;
    ASSERT_TRUE(fax_fixture::DecodeWithLibtiff(path, by_libtiff));
    EXPECT_TRUE(by_libtiff == page);
    ASSERT_TRUE(fax_fixture::DecodeWithMagick(path, 0, by_magick));
    EXPECT_TRUE(by_magick == page);
    // Standard error is merged in so that libtiff's messages are counted; "0\n" is grep's count of
    // no matching line.
    EXPECT_EQ(fax_fixture::Output("tiffinfo -D '" + path + "' 2>&1 | grep -ci error"), "0\n");
    if (fill) {
      // Every end-of-line code ends on a byte boundary: a 0x01 byte after
      // four zero bits, once per row at least.
      int aligned = 0;
      // With 3 bits held, Eol adds one zero, and 3 + 1 + 12 = 16 ends on a byte boundary. Run
      // codes may form the same pattern by chance, so the count is a minimum.
      for (size_t i = 1; i < coded.size(); ++i) aligned += coded[i] == 0x01 && (coded[i - 1] & 0x0F) == 0;
      EXPECT_GE(aligned, page.height);
    }
  }
}

TEST_F(Codec, Group4PagesReadBackThroughLibtiff) {
  for (const int width : {1728, 2048, 5000, 13}) {
    SCOPED_TRACE(width);
    const Page page = fax_fixture::MakePage(width, 120, 19);
    std::vector<uint8_t> coded;
    ccitt::G4Encoder enc(coded, width);
    // Rows must go in page order through one encoder, as each is coded against the one before it.
    for (int y = 0; y < page.height; ++y) enc.Row(page.row(y), true);
    enc.Finish();
    const std::string path = dir_ + "/g4.tif";
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, page.height);
    TIFFWriteRawStrip(t, 0, coded.data(), static_cast<tmsize_t>(coded.size()));
    TIFFClose(t);
    Page by_libtiff;
    ASSERT_TRUE(fax_fixture::DecodeWithLibtiff(path, by_libtiff));
    EXPECT_TRUE(by_libtiff == page);
    EXPECT_EQ(fax_fixture::Output("tiffinfo -D '" + path + "' 2>&1 | grep -ci error"), "0\n");
  }
}

TEST_F(Codec, DecoderLayoutRowsEncodeAlike) {
  const Page page = fax_fixture::MakePage(1728, 20, 17);
  std::vector<uint8_t> a, b;
  ccitt::G3Encoder ea(a), eb(b);
  std::vector<uint8_t> inverted(216);
  for (int y = 0; y < page.height; ++y) {
    ea.Row(page.row(y), 1728, true);
    for (int i = 0; i < 216; ++i) inverted[i] = static_cast<uint8_t>(~page.row(y)[i]);
    // Leaves `black_is_one` at false, so the encoder flips these inverted rows back and should see
    // the same dots as `ea`.
    eb.Row(inverted.data(), 1728);
  }
  // Six codes of 12 bits make 72 bits, the nine bytes that the size check at the end requires.
  ea.ReturnToControl();
  eb.ReturnToControl();
  ea.Finish();
  eb.Finish();
  EXPECT_EQ(a, b);
  // The return to control is six end-of-line codes after the last row.
  ASSERT_GE(a.size(), 9u);
}

}  // namespace
