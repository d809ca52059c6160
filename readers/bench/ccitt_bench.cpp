// Fax page decoding through IRDTIFF against libtiff, on the same files in
// the same run: 1728-dot pages of text (rendered by Ghostscript at 200 dpi)
// and of halftone (ImageMagick's ordered dither), as Group 3 (with and
// without fill bits) and Group 4 files made by tiffcp.
//
//   ccitt_bench [--benchmark_...]     pages/s per decoder and file
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/imgx/page_reader.h"
#include "platform/imgx/reader_plugin.h"

namespace {

const char* kFiles[] = {"text_g3.tif", "text_g3fill.tif", "text_g4.tif",
                        "halftone_g3.tif", "halftone_g3fill.tif", "halftone_g4.tif"};

// The pages, made once by the field's tools in a temporary directory.
const std::string& Pages() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/ccitt-bench-XXXXXX";
    const std::string d = mkdtemp(pattern);
    std::ofstream ps(d + "/text.ps");
    ps << "%!PS\n/Courier findfont 10 scalefont setfont\n";
    for (int line = 0; line < 66; ++line) {
      ps << "36 " << 760 - 11 * line << " moveto (" << line
         << " The quick brown fox jumps over the lazy dog. FAX 0123456789 +-*/ \\(ok\\)) show\n";
    }
    ps << "showpage\n";
    ps.close();
    const std::string script =
        "cd '" + d + "' && gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pbmraw -r200 -g1728x2200"
        " -sOutputFile=text.pbm text.ps"
        " && convert rose: -resize 1728x2200! -colorspace gray -ordered-dither o8x8 halftone.pbm"
        " && for p in text halftone; do pamtotiff -miniswhite $p.pbm > $p.tif"
        " && tiffcp -c g3:1d $p.tif ${p}_g3.tif && tiffcp -c g3:1d:fill $p.tif ${p}_g3fill.tif"
        " && tiffcp -c g4 $p.tif ${p}_g4.tif; done";
    static const std::string removed = d;
    std::atexit([] { std::filesystem::remove_all(removed); });
    if (std::system(("(" + script + ") 2>/dev/null").c_str()) != 0) {
      std::fprintf(stderr, "ccitt_bench: the pages could not be made\n");
      std::exit(1);
    }
    return d;
  }();
  return dir;
}

imgx::ReaderPlugin& Reader() {
  static imgx::ReaderPlugin* reader = [] {
    auto* r = new imgx::ReaderPlugin;
    std::string error;
    if (!r->Load(std::string(VELMIRA_BIN) + "/../lib/irdtiff.so", error)) {
      std::fprintf(stderr, "ccitt_bench: %s\n", error.c_str());
      std::exit(1);
    }
    return r;
  }();
  return *reader;
}

void BM_Irdtiff(benchmark::State& state, const char* file) {
  const std::string path = Pages() + "/" + file;
  imgx::ReaderPlugin& reader = Reader();
  for (auto _ : state) {
    imgx::PageImage page;
    imgx::ReadFailure failure;
    if (!imgx::ReadPage(reader, path, {}, page, failure)) {
      state.SkipWithError(failure.text.c_str());
      break;
    }
    benchmark::DoNotOptimize(page.rows.data());
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Libtiff(benchmark::State& state, const char* file) {
  const std::string path = Pages() + "/" + file;
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  for (auto _ : state) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr) {
      state.SkipWithError("TIFFOpen failed");
      break;
    }
    uint32_t height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    std::vector<uint8_t> rows(static_cast<size_t>(TIFFScanlineSize(tif)) * height);
    for (uint32_t y = 0; y < height; ++y) TIFFReadScanline(tif, rows.data() + y * TIFFScanlineSize(tif), y, 0);
    benchmark::DoNotOptimize(rows.data());
    TIFFClose(tif);
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

int Register() {
  for (const char* file : kFiles) {
    benchmark::RegisterBenchmark((std::string("irdtiff/") + file).c_str(), BM_Irdtiff, file)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("libtiff/") + file).c_str(), BM_Libtiff, file)->Unit(benchmark::kMillisecond);
  }
  return 0;
}
const int registered = Register();

}  // namespace

BENCHMARK_MAIN();
