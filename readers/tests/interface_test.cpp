// The IMDL interface every plug-in shares: identity, string tables, the
// fixed results, handles, pauses, progress and the exported names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/imgx/page_reader.h"
#include "platform/win16/files.h"
#include "platform/win16/global_memory.h"
#include "platform/win16/strings.h"
#include "platform/imgx/dib_header.h"
#include "readers/tests/test_support.h"

namespace readers_test {
namespace {

using namespace win16;

struct ReaderFacts {
  const char* reader;
  const char* version;
  const char* filter;
  std::vector<std::string> texts;  // string table 1 to 15 ("" where there is none)
  bool pages;
  int16_t print_result;
  const char* sample;  // shell: makes "in" (50 rows or more)
};

const std::vector<std::string> kTiffTexts = {
    "Cannot open file.", "Error reading from file.", "Unable to allocate memory for image.", "Invalid image handle.",
    "Unexpected End of File reached.", "Image Manager Internal Error: Tried to print TIFF file from DLL.",
    "Invalid TIFF header information.", "Invalid TIFF Header Info (Byte Order).", "Error processing TIFF Image Lines.",
    "Unsupported TIFF Option (Bits/Sample).", "Unsupported TIFF Option (Compression).",
    "Unsupported TIFF Option (Photometric Interpretation).", "Unsupported TIFF Option (Planar Configuration).",
    "Unsupported TIFF Option (LZW Predictor).", "Seek to non-existent page."};
const std::vector<std::string> kPcxTexts = {
    "Cannot open file.", "Error reading from file.", "Unable to allocate memory for image.", "Invalid image handle.",
    "Unexpected End of PCX File reached.", "Image Manager Internal Error: Tried to print PCX file from DLL.",
    "Invalid PCX header information.", "Unsupported PCX version in file.", "", "", "", "", "", "",
    "Seek to non-existent page."};
const std::vector<std::string> kBmpTexts = {
    "Cannot open file.", "Error reading from file.", "Unable to allocate memory for image.", "Invalid image handle.",
    "Unexpected End of BMP File reached.", "Image Manager Internal Error: Tried to print BMP file from DLL.",
    "Invalid BMP header information.", "Unsupported BMP version.", "24 bit color bitmaps are not currently supported.",
    "Compressed BMP images are not currently supported.", "", "", "", "", ""};

const ReaderFacts kReaders[] = {
    {"irdtiff", "TIFF File Reader V1.2", "TIFF 5.0 Images~*.tif~", kTiffTexts, true, 5,
     "convert rose: -resize 1728x60! -monochrome p.pbm && pamtotiff -miniswhite p.pbm > p.tif"
     " && tiffcp -r 16 -c g3:1d p.tif in"},
    {"irdpcx", "PCX/DCX File Reader V2.0", "Zsoft PCX/DCX~*.pcx;*.dcx~", kPcxTexts, true, 5,
     "convert rose: -resize 1728x60! -monochrome p.pbm && ppmtopcx p.pbm > in"},
    {"irdbmp", "Bitmap File Reader V1.0", "Windows Bitmap~*.bmp;*.dib;*.rle~", kBmpTexts, false, 0,
     "convert rose: -resize 1728x60! -monochrome p.pbm && ppmtobmp -bpp 1 p.pbm > in"},
};

void PrintTo(const ReaderFacts& r, std::ostream* os) { *os << r.reader; }

// `count` bytes of junk, then `b`.
std::vector<uint8_t> AfterJunk(size_t count, const std::vector<uint8_t>& b) {
  std::vector<uint8_t> out(count + b.size(), 0xA5);
  std::copy(b.begin(), b.end(), out.begin() + static_cast<std::ptrdiff_t>(count));
  return out;
}

class Interface : public ::testing::TestWithParam<ReaderFacts> {
 protected:
  imgx::ReaderPlugin& reader() { return Plugin(GetParam().reader); }

  // Opens `path` as the host does; 0 on failure.
  HGLOBAL Open(const std::string& path) {
    const HFILE file = _lopen(path.c_str(), OF_READ);
    if (file == HFILE_ERROR) return 0;
    HGLOBAL image = 0;
    if (reader().init_image(path.c_str(), &image, file, 0, 0) != kImdlOk) return 0;
    return image;
  }

  // Builds the DIB header (and frees it); the stride of the page's rows.
  uint16_t Header(HGLOBAL image, ImdlDibInfo& info) {
    info = ImdlDibInfo{};
    if (reader().build_dib_head(image, &info) != kImdlOk) return 0;
    const uint8_t* header = static_cast<const uint8_t*>(info.bitmap_info);
    const uint32_t bits = imdl::Get(header, imdl::kBiBitCount);
    const HGLOBAL block = GlobalHandle(header);
    GlobalUnlock(block);
    GlobalFree(block);
    return static_cast<uint16_t>(imdl::DibStride(static_cast<uint32_t>(info.width), bits));
  }

  std::string Sample(const TempDir& dir) {
    EXPECT_EQ(Shell(std::string("(") + GetParam().sample + ") 2>/dev/null", dir.path()), 0);
    return dir.File("in");
  }
};

TEST_P(Interface, NamesItselfAndHoldsItsStrings) {
  const ReaderFacts& r = GetParam();
  EXPECT_STREQ(reader().get_ver(), r.version);
  char text[200];
  LoadString(reader().instance(), kImdlFilterString, text, sizeof text);
  EXPECT_STREQ(text, r.filter);
  for (size_t n = 1; n <= r.texts.size(); ++n) {
    LoadString(reader().instance(), static_cast<UINT>(n), text, sizeof text);
    EXPECT_EQ(text, r.texts[n - 1]) << "string " << n;
  }
}

TEST_P(Interface, ErrorStringBeforeAnyFailureIsEmpty) {
  // A copy of the library is a module of its own, with no failure yet.
  TempDir dir;
  const std::string copy = dir.File("fresh.so");
  std::filesystem::copy_file(PluginPath(GetParam().reader), copy);
  imgx::ReaderPlugin fresh;
  std::string error;
  ASSERT_TRUE(fresh.Load(copy, error)) << error;
  char text[32] = "unchanged";
  EXPECT_EQ(fresh.error_string(text, sizeof text), kImdlOk);
  EXPECT_STREQ(text, "");
}

TEST_P(Interface, FixedResults) {
  imgx::ReaderPlugin& r = reader();
  EXPECT_EQ(r.set_ext(7, "whatever"), kImdlOk);
  EXPECT_EQ(r.escape(1, 2, 3, 4, 5, 6), kImdlUnsupported);
  EXPECT_EQ(r.render(1, 2, 3, 4, 5, 6), 0);
  // IRDBMP's print leaves the last error alone; the others set error 6.
  const HGLOBAL none = 0;
  r.close_keep(none);  // error 4 first, so that a change shows
  EXPECT_EQ(r.print(0, 0, 0, 0, 0, 0), GetParam().print_result);
  EXPECT_EQ(LastErrorOf(r, GetParam().texts), GetParam().print_result == 5 ? 6 : 4);
}

TEST_P(Interface, StaleHandleFailsEveryCall) {
  TempDir dir;
  const std::string path = Sample(dir);
  imgx::ReaderPlugin& r = reader();
  const HGLOBAL image = Open(path);
  ASSERT_NE(image, 0);
  ASSERT_EQ(r.close_image(image), kImdlOk);
  uint8_t row[256];
  ImdlDibInfo info{};
  HGLOBAL name = 0;
  int16_t page = 0;
  std::vector<std::pair<const char*, int16_t>> calls = {
      {"IMDLCLOSE_IMAGE", r.close_image(image)},
      {"IMDLOPEN", r.open(image, 0)},
      {"IMDLCLOSE_KEEP", r.close_keep(image)},
      {"IMDLREAD_ROWS", r.read_rows(image, row, 1, sizeof row, 0, nullptr)},
      {"IMDLSET_ROW", r.set_row(image, 0)},
      {"IMDLBUILDDIBHEAD", r.build_dib_head(image, &info)},
      {"IMDLIMG_NAME", r.img_name(image, &name)},
  };
  if (r.set_page != nullptr) {
    calls.push_back({"IMDLSET_PAGE", r.set_page(image, 0)});
    calls.push_back({"IMDLGET_PAGE", r.get_page(image, &page)});
  }
  for (const auto& [entry, result] : calls) {
    EXPECT_EQ(result, kImdlBadHandle) << entry;
  }
  EXPECT_EQ(LastErrorOf(r, GetParam().texts), 4);
}

TEST_P(Interface, PauseAndResumeGoesOnWithTheNextRow) {
  TempDir dir;
  const std::string path = Sample(dir);
  imgx::ReaderPlugin& r = reader();
  imgx::PageImage whole;
  imgx::ReadFailure failure;
  ASSERT_TRUE(imgx::ReadPage(r, path, {}, whole, failure)) << failure.text;

  const HGLOBAL image = Open(path);
  ASSERT_NE(image, 0);
  ImdlDibInfo info;
  const uint16_t stride = Header(image, info);
  ASSERT_EQ(stride, whole.stride);
  HGLOBAL name_block = 0;
  ASSERT_EQ(r.img_name(image, &name_block), kImdlOk);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(name_block)), path.c_str());
  GlobalUnlock(name_block);
  ASSERT_EQ(r.set_row(image, 0), kImdlOk);
  std::vector<uint8_t> band(static_cast<size_t>(stride) * info.height);
  ASSERT_EQ(r.read_rows(image, band.data() + stride * (info.height - 20), 20, stride, 0, nullptr), kImdlOk);
  EXPECT_EQ(r.close_keep(image), kImdlOk);
  EXPECT_EQ(r.close_keep(image), kImdlOk);  // already closed: nothing to do
  ASSERT_EQ(r.open(image, 0), kImdlOk);     // reopened by name
  ASSERT_EQ(r.read_rows(image, band.data(), static_cast<uint16_t>(info.height - 20), stride, 0, nullptr), kImdlOk);
  EXPECT_EQ(r.close_image(image), kImdlOk);
  // The buffer is bottom-up: its last slot holds the page's top row.
  for (int32_t y = 0; y < info.height; ++y) {
    ASSERT_EQ(0, std::memcmp(band.data() + static_cast<size_t>(info.height - 1 - y) * stride,
                             whole.Row(y), stride))
        << "row " << y;
  }
}

struct Call {
  uint16_t word;
  uint16_t percent;
  uint32_t value;
};
std::vector<Call> g_calls;
void Record(uint16_t word, uint16_t percent, uint32_t value) { g_calls.push_back({word, percent, value}); }

TEST_P(Interface, ProgressCallsBackAfterEachStep) {
  TempDir dir;
  const std::string path = Sample(dir);
  imgx::ReaderPlugin& r = reader();
  const HGLOBAL image = Open(path);
  ASSERT_NE(image, 0);
  ImdlDibInfo info;
  ASSERT_EQ(Header(image, info), 216);  // 1728 dots
  std::vector<uint8_t> band(216 * 12);

  // Step 1000 of 10000 with rows of 216 bytes: the 5th row (1080 bytes)
  // calls back with 10 percent and carries 80 bytes over.
  g_calls.clear();
  ImdlProgress progress{Record, 1000, 10000, 0, 0, 0xCAFEF00D, 0x1234};
  ASSERT_EQ(r.set_row(image, 0), kImdlOk);
  ASSERT_EQ(r.read_rows(image, band.data(), 5, 216, 0, &progress), kImdlOk);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].word, 0x1234);
  EXPECT_EQ(g_calls[0].percent, 10);
  EXPECT_EQ(g_calls[0].value, 0xCAFEF00Du);
  EXPECT_EQ(progress.done, 1080);
  EXPECT_EQ(progress.since_last, 80);

  // A step of 0 calls back after every row; a total of 0 gives 0 percent.
  g_calls.clear();
  ImdlProgress every{Record, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(r.read_rows(image, band.data(), 3, 216, 0, &every), kImdlOk);
  ASSERT_EQ(g_calls.size(), 3u);
  EXPECT_EQ(g_calls[2].percent, 0);
  EXPECT_EQ(every.since_last, 0);
  EXPECT_EQ(r.close_image(image), kImdlOk);
}

TEST_P(Interface, OffsetsCountFromTheImagesStart) {
  TempDir dir;
  const std::string path = Sample(dir);
  imgx::ReaderPlugin& r = reader();
  imgx::PageImage whole;
  imgx::ReadFailure failure;
  ASSERT_TRUE(imgx::ReadPage(r, path, {}, whole, failure)) << failure.text;
  // The same image 100 bytes into a larger file.
  const std::string embedded = dir.File("embedded");
  WriteFile(embedded, AfterJunk(100, ReadFile(path)));
  const HFILE file = _lopen(embedded.c_str(), OF_READ);
  HGLOBAL image = 0;
  ASSERT_EQ(r.init_image(embedded.c_str(), &image, file, 100, 0), kImdlOk) << r.ErrorText();
  ImdlDibInfo info;
  const uint16_t stride = Header(image, info);
  ASSERT_EQ(stride, whole.stride);
  std::vector<uint8_t> rows(static_cast<size_t>(stride) * info.height);
  ASSERT_EQ(r.set_row(image, 0), kImdlOk);
  ASSERT_EQ(r.read_rows(image, rows.data(), static_cast<uint16_t>(info.height), stride, 0, nullptr), kImdlOk);
  EXPECT_EQ(r.close_image(image), kImdlOk);
  for (int32_t y = 0; y < info.height; ++y) {
    ASSERT_EQ(0, std::memcmp(rows.data() + static_cast<size_t>(info.height - 1 - y) * stride,
                             whole.Row(y), stride))
        << "row " << y;
  }
}

TEST_P(Interface, ExportsExactlyItsNames) {
  std::set<std::string> expected = {
      "IMDLSET_EXT", "IMDLINIT_IMAGE", "IMDLCLOSE_IMAGE", "IMDLOPEN", "IMDLCLOSE_KEEP", "IMDLREAD_ROWS",
      "IMDLSET_ROW", "IMDLBUILDDIBHEAD", "IMDLPRINT", "IMDLRENDER", "IMDLERROR_STRING", "IMDLGET_VER",
      "IMDLIMG_NAME", "IMDLESCAPE", "IMDLVERIFY_IMG", "WEP"};
  if (GetParam().pages) {
    expected.insert("IMDLSET_PAGE");
    expected.insert("IMDLGET_PAGE");
  }
  if (std::string(GetParam().reader) == "irdtiff") expected.insert("WGETC");
  TempDir dir;
  ASSERT_EQ(Shell("nm -D --defined-only '" + PluginPath(GetParam().reader) + "' | awk '{print $3}' > names",
                  dir.path()),
            0);
  std::set<std::string> got;
  std::ifstream in(dir.File("names"));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) got.insert(line);
  }
  EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(Readers, Interface, ::testing::ValuesIn(kReaders),
                         [](const auto& info) { return std::string(info.param.reader); });

TEST(Irdtiff, WgetcReadsTheBufferedReaderAtTheStrip) {
  TempDir dir;
  // One uncompressed row of 16 dots: bytes 0x0F, 0xF0.
  WriteFile(dir.File("in"), MakeTiff({{256, 3, 1, 16}, {257, 3, 1, 1}, {262, 3, 1, 1}}, {0x0F, 0xF0}));
  imgx::ReaderPlugin& r = Plugin("irdtiff");
  const HFILE file = _lopen(dir.File("in").c_str(), OF_READ);
  HGLOBAL image = 0;
  ASSERT_EQ(r.init_image(dir.File("in").c_str(), &image, file, 0, 0), kImdlOk);
  ASSERT_EQ(r.set_row(image, 0), kImdlOk);
  EXPECT_EQ(r.wgetc(file), 0x0F);
  EXPECT_EQ(r.wgetc(file), 0xF0);
  EXPECT_EQ(r.close_image(image), kImdlOk);
}

TEST(Irdtiff, PagesAreCountedAndChosen) {
  TempDir dir;
  ASSERT_EQ(Shell("(convert rose: -monochrome a.pbm && pamtotiff -miniswhite a.pbm > a.tif"
                  " && tiffcp -c g4 a.tif a.tif a.tif in) 2>/dev/null",
                  dir.path()),
            0);
  imgx::ReaderPlugin& r = Plugin("irdtiff");
  int pages = 0;
  imgx::ReadFailure failure;
  ASSERT_TRUE(imgx::CountPages(r, dir.File("in"), pages, failure));
  EXPECT_EQ(pages, 3);
  const HFILE file = _lopen(dir.File("in").c_str(), OF_READ);
  HGLOBAL image = 0;
  ASSERT_EQ(r.init_image(dir.File("in").c_str(), &image, file, 0, 0), kImdlOk);
  int16_t page = -1;
  ASSERT_EQ(r.set_page(image, 2), kImdlOk);
  ASSERT_EQ(r.get_page(image, &page), kImdlOk);
  EXPECT_EQ(page, 2);
  EXPECT_EQ(r.set_page(image, 3), kImdlNoPage);
  EXPECT_EQ(LastErrorOf(r, kTiffTexts), 15);
  EXPECT_EQ(r.close_image(image), kImdlOk);
}

}  // namespace
}  // namespace readers_test

namespace readers_test {
namespace {

struct PositionCase {
  const char* name;
  const char* reader;
  const char* make;  // shell: makes "in", 50 rows or more
  bool from_bottom;  // run-length bitmaps count rows in the file's order
};

void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }

const PositionCase kPositionCases[] = {
    {"tiff_g4_strips_of_8", "irdtiff", "tiffcp -r 8 -c g4 p.tif in", false},
    {"tiff_g3_2d_strips_of_8", "irdtiff", "tiffcp -r 8 -c g3:2d p.tif in", false},
    {"tiff_mh_like_g3_strips_of_8", "irdtiff", "tiffcp -r 8 -c g3:1d p.tif in", false},
    {"tiff_lzw_strips_of_8", "irdtiff", "tiffcp -r 8 -c lzw g.tif in", false},
    {"tiff_none_strips_of_8", "irdtiff", "tiffcp -r 8 -c none g.tif in", false},
    {"tiff_packbits_one_strip", "irdtiff", "tiffcp -c packbits g.tif in", false},
    {"pcx", "irdpcx", "ppmtopcx -8bit g.pgm > in", false},
    {"bmp_uncompressed", "irdbmp", "ppmtobmp -bpp 8 g.pgm > in", false},
    {"bmp_rle8", "irdbmp", "convert g.pgm -type Palette -compress RLE bmp3:in", true},
};

class Positioning : public ::testing::TestWithParam<PositionCase> {};

TEST_P(Positioning, SetRowReachesAnyRowInAnyOrder) {
  const PositionCase& c = GetParam();
  TempDir dir;
  ASSERT_EQ(Shell("(convert rose: -resize 96x60! -monochrome p.pbm && pamtotiff -miniswhite p.pbm > p.tif"
                  " && convert rose: -resize 96x60! -colorspace gray -depth 8 g.pgm && pamtotiff g.pgm > g.tif && " +
                      std::string(c.make) + ") 2>/dev/null",
                  dir.path()),
            0);
  imgx::ReaderPlugin& r = Plugin(c.reader);
  imgx::PageImage whole;
  imgx::ReadFailure failure;
  ASSERT_TRUE(imgx::ReadPage(r, dir.File("in"), {}, whole, failure)) << failure.text;
  const HFILE file = _lopen(dir.File("in").c_str(), OF_READ);
  HGLOBAL image = 0;
  ASSERT_EQ(r.init_image(dir.File("in").c_str(), &image, file, 0, 0), kImdlOk);
  ImdlDibInfo info{};
  ASSERT_EQ(r.build_dib_head(image, &info), kImdlOk);
  GlobalUnlock(GlobalHandle(info.bitmap_info));
  GlobalFree(GlobalHandle(info.bitmap_info));
  std::vector<uint8_t> row(whole.stride);
  for (int target : {15, 16, 3, 40, 0, 59, 8, 7}) {
    ASSERT_EQ(r.set_row(image, static_cast<uint16_t>(target)), kImdlOk) << target;
    ASSERT_EQ(r.read_rows(image, row.data(), 1, static_cast<uint16_t>(whole.stride), 0, nullptr), kImdlOk) << target;
    const int y = c.from_bottom ? whole.height - 1 - target : target;
    EXPECT_EQ(0, std::memcmp(row.data(), whole.Row(y), whole.stride))
        << "row " << target;
  }
  EXPECT_EQ(r.close_image(image), kImdlOk);
}

INSTANTIATE_TEST_SUITE_P(Readers, Positioning, ::testing::ValuesIn(kPositionCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace readers_test

namespace readers_test {
namespace {

TEST(ImgxRead, ReportsTheReadersFailureAndItsText) {
  TempDir dir;
  ASSERT_EQ(Shell("(convert rose: -monochrome p.pbm && pamtotiff -miniswhite p.pbm > in) 2>/dev/null", dir.path()), 0);
  const std::string read = ImgxRead() + " ";
  EXPECT_EQ(Shell(read + "-page 1 " + PluginPath("irdtiff") + " in out.pnm 2> err.txt", dir.path()), 2);
  std::ifstream err(dir.File("err.txt"));
  std::string text((std::istreambuf_iterator<char>(err)), {});
  EXPECT_NE(text.find("IMDLSET_PAGE failed (result 16): Seek to non-existent page."), std::string::npos) << text;
  EXPECT_EQ(Shell(read + PluginPath("irdpcx") + " in out.pnm 2>/dev/null", dir.path()), 2);  // not a PCX file
  EXPECT_EQ(Shell(read + "/nonexistent.so in out.pnm 2>/dev/null", dir.path()), 2);
  EXPECT_EQ(Shell(read + "-page x " + PluginPath("irdtiff") + " in 2>/dev/null", dir.path()), 1);
  EXPECT_EQ(Shell(read + "-info " + PluginPath("irdtiff") + " in info.txt", dir.path()), 0);
  std::ifstream info(dir.File("info.txt"));
  std::string line;
  std::getline(info, line);
  EXPECT_EQ(line, "pages 1 width 70 height 46 bits 1");
}

// The image library and its readers take DOS paths: a drive of DOS_DRIVES,
// names found without regard to case.
TEST(ImgxRead, OpensFilesByDosPaths) {
  TempDir dir;
  ASSERT_EQ(Shell("(convert rose: -monochrome p.pbm && mkdir Pages && ppmtopcx p.pbm > Pages/Rose.pcx) 2>/dev/null",
                  dir.path()),
            0);
  const std::string env = "DOS_DRIVES='G=" + dir.path() + "' ";
  EXPECT_EQ(Shell(env + ImgxRead() + " -info IRDPCX 'g:\\PAGES\\ROSE.PCX' info.txt", dir.path()), 0);
  std::ifstream info(dir.File("info.txt"));
  std::string line;
  std::getline(info, line);
  EXPECT_EQ(line, "pages 1 width 70 height 46 bits 1");
  EXPECT_EQ(Shell(env + ImgxRead() + " -info IRDPCX 'Q:\\ROSE.PCX' info.txt 2>/dev/null", dir.path()), 2);
}

// A directory that claims 65535 x 65535 dots costs only what its rows
// bring: the page's memory is taken as rows arrive, and the read fails at
// the first rows that are not there.
TEST(ImgxRead, MemoryFollowsTheRowsThatArrive) {
  TempDir dir;
  ASSERT_EQ(Shell("(convert rose: -monochrome p.pbm && pamtotiff -none p.pbm > in.tif && "
                  "tiffset -s 257 65535 in.tif && tiffset -s 256 65535 in.tif) 2>/dev/null",
                  dir.path()),
            0);
  EXPECT_EQ(Shell("/usr/bin/time -o rss.txt -f %M " + ImgxRead() + " IRDTIFF in.tif out.pnm 2>/dev/null", dir.path()),
            2);
  std::ifstream rss(dir.File("rss.txt"));
  std::string last, line;
  while (std::getline(rss, line)) last = line;  // after "Command exited with non-zero status 2"
  EXPECT_LT(std::stol(last), 200000) << "kilobytes at the peak";
}

// A reader named as the image library names it is found beside the program
// (the build's lib folder), in either case, or in IMGX_READERS.
TEST(ImgxRead, FindsReadersByName) {
  TempDir dir;
  ASSERT_EQ(Shell("convert rose: -monochrome p.pbm 2>/dev/null && ppmtopcx p.pbm > in.pcx 2>/dev/null", dir.path()), 0);
  const std::string read = ImgxRead() + " -info ";
  for (const char* name : {"IRDPCX", "irdpcx"}) {
    EXPECT_EQ(Shell(read + name + " in.pcx info.txt", dir.path()), 0) << name;
    std::ifstream info(dir.File("info.txt"));
    std::string line;
    std::getline(info, line);
    EXPECT_EQ(line, "pages 1 width 70 height 46 bits 1") << name;
  }
  EXPECT_EQ(Shell("IMGX_READERS=" + dir.path() + " " + read + "IRDNONE in.pcx 2> err.txt", dir.path()), 2);
  std::ifstream err(dir.File("err.txt"));
  const std::string text((std::istreambuf_iterator<char>(err)), {});
  EXPECT_NE(text.find("imgx-read: no reader IRDNONE (looked for " + dir.path() + "/irdnone.so, "), std::string::npos)
      << text;
}

}  // namespace
}  // namespace readers_test

namespace readers_test {
namespace {

struct SliceCase {
  const char* name;
  const char* reader;
  const char* make;  // shell: makes "in" from p.pgm (grey), c.ppm (colour), s.ppm (16 colours)
  uint16_t offset;   // DIB byte offset
  uint16_t bytes;    // bytes per row asked for
};

void PrintTo(const SliceCase& c, std::ostream* os) { *os << c.name; }

const SliceCase kSliceCases[] = {
    {"tiff_lzw_grey", "irdtiff", "pamtotiff -lzw p.pgm > in", 10, 40},
    {"tiff_g4", "irdtiff", "pamtotiff -g4 -miniswhite b.pbm > in", 2, 6},
    {"pcx_24_bits", "irdpcx", "ppmtopcx -24bit c.ppm > in", 30, 60},
    {"pcx_4_planes", "irdpcx", "ppmtopcx s.ppm > in", 8, 8},
    {"pcx_8_bits", "irdpcx", "ppmtopcx -8bit s.ppm > in", 10, 40},
    {"bmp_8_bits", "irdbmp", "ppmtobmp -bpp 8 s.ppm > in", 10, 40},
    {"bmp_rle8", "irdbmp", "convert s.ppm -type Palette -compress RLE bmp3:in", 10, 40},
};

class PartialRows : public ::testing::TestWithParam<SliceCase> {};

TEST_P(PartialRows, CopyTheBytesAskedForFromTheOffset) {
  const SliceCase& c = GetParam();
  TempDir dir;
  ASSERT_EQ(Shell("(convert rose: -resize 96x40! -colorspace gray -depth 8 p.pgm && convert rose: -resize 96x40! c.ppm"
                  " && convert rose: -resize 96x40! -colors 16 s.ppm && convert rose: -resize 96x40! -monochrome b.pbm && " +
                      std::string(c.make) + ") 2>/dev/null",
                  dir.path()),
            0);
  imgx::ReaderPlugin& r = Plugin(c.reader);
  imgx::PageImage whole;
  imgx::ReadFailure failure;
  ASSERT_TRUE(imgx::ReadPage(r, dir.File("in"), {}, whole, failure)) << failure.text;
  const HFILE file = _lopen(dir.File("in").c_str(), OF_READ);
  HGLOBAL image = 0;
  ASSERT_EQ(r.init_image(dir.File("in").c_str(), &image, file, 0, 0), kImdlOk);
  ImdlDibInfo info{};
  ASSERT_EQ(r.build_dib_head(image, &info), kImdlOk);
  GlobalUnlock(GlobalHandle(info.bitmap_info));
  GlobalFree(GlobalHandle(info.bitmap_info));
  ASSERT_EQ(r.set_row(image, 0), kImdlOk);
  const uint16_t rows = static_cast<uint16_t>(whole.height);
  std::vector<uint8_t> band(static_cast<size_t>(c.bytes) * rows);
  ASSERT_EQ(r.read_rows(image, band.data(), rows, c.bytes, c.offset, nullptr), kImdlOk);
  EXPECT_EQ(r.close_image(image), kImdlOk);
  // The whole page in one band: its last slot holds the top row.
  for (int32_t y = 0; y < whole.height; ++y) {
    const size_t slot = static_cast<size_t>(rows - 1 - y);
    ASSERT_EQ(0, std::memcmp(band.data() + slot * c.bytes, whole.Row(y) + c.offset, c.bytes)) << "row " << y;
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, PartialRows, ::testing::ValuesIn(kSliceCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace readers_test
