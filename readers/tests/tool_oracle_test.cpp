// Every page read through a plug-in equals the field tool's own decoding of
// the same file, dot for dot. The files are made by the field's tools
// (libtiff's tiffcp, netpbm, ImageMagick) from a few base images.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "readers/tests/test_support.h"

namespace readers_test {
namespace {

struct OracleCase {
  const char* name;
  const char* reader;  // plug-in
  const char* make;    // shell: makes "in" from the base images
  const char* decode;  // shell: the tool's decoding of "in" as ref.pnm
  int page = 0;
  int levels = 0;      // compare cut to this many levels (0: exactly)
};

// Base images, made once for all cases. (ImageMagick's run-length bitmaps
// of widths that are not a multiple of 4 overrun their last row, so the
// run-length cases use such widths.)
class Bases {
 public:
  static const std::string& Dir() {
    static Bases bases;  // removed with its folder when the test program ends
    return bases.dir_.path();
  }

 private:
  Bases() {
    const char* script =
        "convert rose: -resize 403x301! -monochrome halftone.pbm"
        " && convert rose: -resize 1728x120! -monochrome wide.pbm"
        " && pbmtext -builtin fixed 'Fax test page: THE QUICK BROWN FOX 0123456789' > text.pbm"
        " && convert granite: -resize 97x61! -colorspace gray -depth 8 grey.pgm"
        " && pnmdepth 15 grey.pgm > grey15.pgm"
        " && convert granite: -resize 96x61! -colorspace gray -depth 8 grey96.pgm"
        " && convert rose: -resize 97x61! rgb.ppm"
        " && convert rose: -resize 1100x12! rgbwide.ppm"
        " && convert rose: -colors 16 pal16.ppm && convert rose: -colors 8 pal8.ppm"
        " && convert rose: -colors 200 pal200.ppm && convert rose: -resize 72x46! -colors 200 pal200w72.ppm"
        " && pamtotiff -miniswhite halftone.pbm > hw.tif && pamtotiff -miniswhite text.pbm > tw.tif"
        " && pamtotiff -miniswhite wide.pbm > ww.tif"
        " && pamtotiff grey.pgm > grey.tif && pamtotiff -truecolor rgb.ppm > rgb.tif"
        " && pamtotiff -truecolor rgbwide.ppm > rgbwide.tif";
    if (Shell(std::string("(") + script + ") 2>/dev/null", dir_.path()) != 0) {
      ADD_FAILURE() << "the base images could not be made";
    }
  }
  TempDir dir_;
};

const OracleCase kCases[] = {
    // TIFF: CCITT
    {"g3_1d", "irdtiff", "tiffcp -c g3:1d B/hw.tif in", "tifftopnm in > ref.pnm"},
    {"g3_1d_fill", "irdtiff", "tiffcp -c g3:1d:fill B/tw.tif in", "tifftopnm in > ref.pnm"},
    {"g3_fax_width_lsb2msb", "irdtiff", "tiffcp -f lsb2msb -c g3:1d:fill B/ww.tif in", "tifftopnm in > ref.pnm"},
    {"g3_2d", "irdtiff", "tiffcp -c g3:2d B/hw.tif in", "tifftopnm in > ref.pnm"},
    {"g3_2d_fill_lsb2msb_strips", "irdtiff", "tiffcp -r 9 -f lsb2msb -c g3:2d:fill B/ww.tif in", "tifftopnm in > ref.pnm"},
    {"g3_strips", "irdtiff", "tiffcp -r 16 -c g3:1d B/hw.tif in", "tifftopnm in > ref.pnm"},
    {"g4_fax_width", "irdtiff", "tiffcp -c g4 B/ww.tif in", "tifftopnm in > ref.pnm"},
    {"g4_big_endian_strips", "irdtiff", "tiffcp -B -r 9 -c g4 B/hw.tif in", "tifftopnm in > ref.pnm"},
    {"g4_pamtotiff", "irdtiff", "pamtotiff -g4 -miniswhite B/text.pbm > in", "tifftopnm in > ref.pnm"},
    {"g3_pamtotiff", "irdtiff", "pamtotiff -g3 -miniswhite B/halftone.pbm > in", "tifftopnm in > ref.pnm"},
    // TIFF: uncompressed, PackBits, LZW
    {"none_lsb2msb", "irdtiff", "tiffcp -f lsb2msb -c none B/hw.tif in", "tifftopnm in > ref.pnm"},
    {"packbits_bilevel", "irdtiff", "tiffcp -c packbits B/hw.tif in", "tifftopnm in > ref.pnm"},
    {"packbits_rgb", "irdtiff", "tiffcp -c packbits B/rgb.tif in", "tifftopnm in > ref.pnm"},
    {"lzw_grey_strips", "irdtiff", "tiffcp -r 5 -c lzw B/grey.tif in", "tifftopnm in > ref.pnm"},
    {"lzw_predictor_grey", "irdtiff", "tiffcp -c lzw:2 B/grey.tif in", "tifftopnm in > ref.pnm"},
    {"lzw_predictor_rgb", "irdtiff", "tiffcp -c lzw:2 B/rgb.tif in", "tifftopnm in > ref.pnm"},
    {"lzw_big_endian_rgb", "irdtiff", "tiffcp -B -c lzw B/rgb.tif in", "tifftopnm in > ref.pnm"},
    {"lzw_predictor_pamtotiff", "irdtiff", "pamtotiff -lzw -predictor=2 -truecolor B/rgb.ppm > in", "tifftopnm in > ref.pnm"},
    {"none_big_endian_rgb", "irdtiff", "tiffcp -B -c none B/rgb.tif in", "tifftopnm in > ref.pnm"},
    {"planar_rgb_strips", "irdtiff", "tiffcp -p separate -r 8 -c none B/rgb.tif in", "tifftopnm in > ref.pnm"},
    {"planar_rgb_1100_wide", "irdtiff", "tiffcp -p separate -c none B/rgbwide.tif in", "tifftopnm in > ref.pnm"},
    {"grey_miniswhite", "irdtiff", "pamtotiff -miniswhite B/grey.pgm > in", "tifftopnm in > ref.pnm"},
    {"grey_4_bits", "irdtiff", "pamtotiff B/grey15.pgm > in", "tifftopnm in > ref.pnm", 0, 16},
    {"palette_16", "irdtiff", "pamtotiff B/pal16.ppm > in", "tifftopnm in > ref.pnm"},
    {"palette_200", "irdtiff", "pamtotiff B/pal200.ppm > in", "tifftopnm in > ref.pnm"},
    {"two_pages_first", "irdtiff", "tiffcp -c g4 B/hw.tif B/tw.tif in", "tiffcp in,0 p.tif && tifftopnm p.tif > ref.pnm", 0},
    {"two_pages_second", "irdtiff", "tiffcp -c g4 B/hw.tif B/tw.tif in", "tiffcp in,1 p.tif && tifftopnm p.tif > ref.pnm", 1},
    {"two_pages_mixed_second", "irdtiff", "tiffcp -c lzw B/grey.tif B/rgb.tif in", "tiffcp in,1 p.tif && tifftopnm p.tif > ref.pnm", 1},
    // PCX and DCX
    {"pcx_1_bit", "irdpcx", "ppmtopcx B/halftone.pbm > in", "pcxtoppm in > ref.pnm"},
    {"pcx_4_planes", "irdpcx", "ppmtopcx B/pal16.ppm > in", "pcxtoppm in > ref.pnm"},
    {"pcx_3_planes", "irdpcx", "ppmtopcx -planes 3 B/pal8.ppm > in", "pcxtoppm in > ref.pnm"},
    {"pcx_4_bits_packed", "irdpcx", "ppmtopcx -packed B/pal16.ppm > in", "pcxtoppm in > ref.pnm"},
    {"pcx_8_bits_palette", "irdpcx", "ppmtopcx -8bit B/pal200.ppm > in", "pcxtoppm in > ref.pnm"},
    {"pcx_24_bits", "irdpcx", "ppmtopcx -24bit B/rgb.ppm > in", "pcxtoppm in > ref.pnm"},
    {"dcx_page_0", "irdpcx", "convert B/halftone.pbm B/pal16.ppm B/rgb.ppm dcx:in", "convert 'in[0]' ref.pnm", 0},
    {"dcx_page_1", "irdpcx", "convert B/halftone.pbm B/pal16.ppm B/rgb.ppm dcx:in", "convert 'in[1]' ref.pnm", 1},
    {"dcx_page_2", "irdpcx", "convert B/halftone.pbm B/pal16.ppm B/rgb.ppm dcx:in", "convert 'in[2]' ref.pnm", 2},
    // BMP
    {"bmp_windows_1", "irdbmp", "ppmtobmp -windows -bpp 1 B/halftone.pbm > in", "bmptopnm in > ref.pnm"},
    {"bmp_windows_4", "irdbmp", "ppmtobmp -windows -bpp 4 B/pal16.ppm > in", "bmptopnm in > ref.pnm"},
    {"bmp_windows_8", "irdbmp", "ppmtobmp -windows -bpp 8 B/pal200.ppm > in", "bmptopnm in > ref.pnm"},
    {"bmp_windows_24", "irdbmp", "ppmtobmp -windows -bpp 24 B/rgb.ppm > in", "bmptopnm in > ref.pnm"},
    {"bmp_os2_1", "irdbmp", "ppmtobmp -os2 -bpp 1 B/halftone.pbm > in", "bmptopnm in > ref.pnm"},
    {"bmp_os2_4", "irdbmp", "ppmtobmp -os2 -bpp 4 B/pal16.ppm > in", "bmptopnm in > ref.pnm"},
    {"bmp_os2_8", "irdbmp", "ppmtobmp -os2 -bpp 8 B/pal200.ppm > in", "bmptopnm in > ref.pnm"},
    {"bmp_os2_24", "irdbmp", "ppmtobmp -os2 -bpp 24 B/rgb.ppm > in", "bmptopnm in > ref.pnm"},
    {"bmp_rle8_colour", "irdbmp", "convert B/pal200w72.ppm -type Palette -compress RLE bmp3:in", "bmptopnm in > ref.pnm"},
    {"bmp_rle8_grey", "irdbmp", "convert B/grey96.pgm -type Palette -compress RLE bmp3:in", "bmptopnm in > ref.pnm"},
};

void PrintTo(const OracleCase& c, std::ostream* os) { *os << c.name; }

class ToolOracle : public ::testing::TestWithParam<OracleCase> {};

// "B/" names the base images' folder (whose own name may hold "B/" too).
std::string WithBases(std::string command) {
  const std::string dir = Bases::Dir() + "/";
  for (size_t at = command.find("B/"); at != std::string::npos; at = command.find("B/", at + dir.size())) {
    command.replace(at, 2, dir);
  }
  return command;
}

TEST_P(ToolOracle, PageEqualsTheToolsDecoding) {
  const OracleCase& c = GetParam();
  TempDir dir;
  ASSERT_EQ(Shell(WithBases(c.make) + " 2>/dev/null", dir.path()), 0) << c.make;
  ASSERT_EQ(Shell(std::string(c.decode) + " 2>/dev/null", dir.path()), 0) << c.decode;
  Rgb expected;
  ASSERT_TRUE(ReadPnm(dir.File("ref.pnm"), expected));
  // The whole page in one call, and in bands of 7 rows.
  for (const char* band : {"", "-band 7 "}) {
    const std::string command = ImgxRead() + " " + band + "-page " + std::to_string(c.page) + " " +
                                PluginPath(c.reader) + " in out.pnm";
    ASSERT_EQ(Shell(command, dir.path()), 0) << command;
    Rgb got;
    ASSERT_TRUE(ReadPnm(dir.File("out.pnm"), got));
    EXPECT_EQ(Compare(got, expected, c.levels), "") << c.name << " " << band;
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, ToolOracle, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace readers_test
