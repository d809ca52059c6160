// imgx-read: reads a page (or every page) of an image file through a reader
// plug-in and writes it as PBM or PPM, so that a user or a test can see what
// the image library would get.
//
//   imgx-read [-page N | -all] [-band ROWS] [-info] READER IMAGE [OUTPUT]
//
// READER is the plug-in's name (IRDTIFF, IRDPCX, IRDBMP, in any case: see
// FindReader) or its path (build/test/lib/irdpcx.so). OUTPUT
// defaults to the standard output; -all writes the pages one after the other
// (a netpbm multi-image stream). -info prints "pages P width W height H bits
// B" for the page instead. Exit code 0 when done, 1 for a bad command line,
// 2 when the reader or the file fails.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/imgx/page_reader.h"
#include "platform/imgx/pnm_writer.h"
#include "platform/imgx/reader_plugin.h"

namespace {

constexpr const char* kUsage =
    "usage: imgx-read [-page N | -all] [-band ROWS] [-info] READER IMAGE [OUTPUT]\n"
    "  READER   IRDTIFF, IRDPCX or IRDBMP (found in IMGX_READERS or the program's ../lib),\n"
    "           or the path of a reader's .so\n"
    "  IMAGE    a TIFF, PCX/DCX or BMP file\n"
    "  OUTPUT   the PBM/PPM file to write (default: standard output)\n"
    "  -page N  the page to read, from 0 (default 0); -all reads every page\n"
    "  -band R  reads the page R rows at a time, as the image library does\n"
    "  -info    prints \"pages P width W height H bits B\" instead of the image\n"
    "exit codes: 0 done, 1 bad command line, 2 the reader or the file failed\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 1;
}

bool ParseNumber(const char* text, long low, long high, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && value >= low && value <= high;
}

}  // namespace

int main(int argc, char** argv) {
  imgx::ReadOptions options;
  bool all = false, info = false;
  int i = 1;
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
                    std::strcmp(argv[1], "/?") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; ++i) {
    long n = 0;
    if (std::strcmp(argv[i], "-all") == 0) {
      all = true;
    } else if (std::strcmp(argv[i], "-info") == 0) {
      info = true;
    } else if (std::strcmp(argv[i], "-page") == 0 && i + 1 < argc && ParseNumber(argv[i + 1], 0, 32767, n)) {
      options.page = static_cast<int>(n);
      ++i;
    } else if (std::strcmp(argv[i], "-band") == 0 && i + 1 < argc && ParseNumber(argv[i + 1], 1, 65535, n)) {
      options.band_rows = static_cast<uint16_t>(n);
      ++i;
    } else {
      return Usage();
    }
  }
  if (argc - i < 2 || argc - i > 3) return Usage();
  const std::string image_path = argv[i + 1];
  std::string tried;
  const std::string reader_path = imgx::FindReader(argv[i], &tried);
  if (reader_path.empty()) {
    std::fprintf(stderr, "imgx-read: no reader %s (looked for %s)\n", argv[i], tried.c_str());
    return 2;
  }
  const char* output = argc - i == 3 ? argv[i + 2] : "-";

  imgx::ReaderPlugin reader;
  std::string error;
  if (!reader.Load(reader_path, error)) {
    std::fprintf(stderr, "imgx-read: %s: %s\n", reader_path.c_str(), error.c_str());
    return 2;
  }
  auto report = [&](const imgx::ReadFailure& f) {
    std::fprintf(stderr, "imgx-read: %s: %s failed (result %d): %s\n", image_path.c_str(), f.step.c_str(),
                 f.result, f.text.c_str());
    return 2;
  };
  imgx::ReadFailure failure;
  int pages = 1;
  if (all && !imgx::CountPages(reader, image_path, pages, failure)) return report(failure);

  std::FILE* out = std::strcmp(output, "-") == 0 ? stdout : std::fopen(output, "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "imgx-read: cannot write %s\n", output);
    return 2;
  }
  int status = 0;
  const int first = all ? 0 : options.page;
  const int last = all ? pages - 1 : options.page;
  for (int p = first; p <= last && status == 0; ++p) {
    options.page = p;
    imgx::PageImage page;
    if (!imgx::ReadPage(reader, image_path, options, page, failure)) {
      status = report(failure);
    } else if (info) {
      std::fprintf(out, "pages %d width %d height %d bits %u\n", page.pages, page.width, page.height,
                   page.bit_count);
    } else if (!imgx::WritePnm(page, out)) {
      std::fprintf(stderr, "imgx-read: %s: cannot write a page of %u bits per dot\n", image_path.c_str(),
                   page.bit_count);
      status = 2;
    }
  }
  if (out != stdout) std::fclose(out);
  return status;
}
