// PAGEPEEK's page decoding and view drawing, headless (not a test: run
// bin/pagepeek_bench by hand). The page is a 1728 x 2200 text page rendered
// by Ghostscript at 200 dpi and written as a one-bit DCX page by ImageMagick.
//
//   pagepeek_bench [--benchmark_...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "dostools/pagepeek/pagepeek.h"
#include "platform/dos/drives.h"
#include "platform/graph/graph.h"
#include "platform/screen/video.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The DCX file, made once in a temporary directory that is also the current
// directory (where the temporary file goes).
const std::string& Page() {
  static const std::string path = [] {
    char pattern[] = "/tmp/pagepeek-bench-XXXXXX";
    const std::string d = mkdtemp(pattern);
    std::ofstream ps(d + "/text.ps");
    ps << "%!PS\n/Courier findfont 10 scalefont setfont\n";
    for (int line = 0; line < 66; ++line) {
      ps << "36 " << 760 - 11 * line << " moveto (" << line
         << " The quick brown fox jumps over the lazy dog. FAX 0123456789) show\n";
    }
    ps << "showpage\n";
    ps.close();
    const std::string script = "cd '" + d +
                               "' && gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pbmraw -r200 -g1728x2200"
                               " -sOutputFile=text.pbm text.ps"
                               " && convert -size 8x8 xc:white text.pbm -monochrome pages.dcx";
    if (std::system(("(" + script + ") 2>/dev/null").c_str()) != 0) {
      std::fprintf(stderr, "pagepeek_bench: the page could not be made\n");
      std::exit(1);
    }
    // Page 2 of ImageMagick's file (its first page is never one bit deep)
    // becomes page 1 of the DCX the viewer reads.
    const std::string bytes = ReadFile(d + "/pages.dcx");
    const uint32_t second = static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8 |
                            static_cast<uint8_t>(bytes[10]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(bytes[11])) << 24;
    std::string dcx = bytes.substr(0, 4) + std::string(4096, '\0');
    dcx[4] = 0x04;
    dcx[5] = 0x10;
    dcx += bytes.substr(second);
    std::ofstream(d + "/page.dcx", std::ios::binary) << dcx;
    std::filesystem::current_path(d);
    static const std::string removed = d;
    std::atexit([] { std::filesystem::remove_all(removed); });
    setenv("GRAPH_SCREEN", "headless", 1);
    unsetenv("GRAPH_DUMP");
    graph::RegisterBGIdriver(graph::EgaVgaDriver);
    int driver = graph::Detect, mode = 0;
    graph::InitGraph(driver, mode, "");
    if (graph::GraphResult() != graph::grOk) std::exit(1);
    return d + "/page.dcx";
  }();
  return path;
}

void BM_DecodeAndFirstView(benchmark::State& state) {
  pagepeek::PagePeek viewer(Page());
  viewer.MakeTemporaryFile();
  for (auto _ : state) {
    viewer.DecodePage(1);
    viewer.DrawView();
    screen::Refresh();  // the frame as the key read shows it
  }
  if (viewer.geometry().ymax != 2199) state.SkipWithError("the page was not decoded");
  std::filesystem::remove(viewer.temporary_path());
}
BENCHMARK(BM_DecodeAndFirstView)->Unit(benchmark::kMillisecond);

void BM_ViewMove(benchmark::State& state) {
  pagepeek::PagePeek viewer(Page());
  viewer.MakeTemporaryFile();
  viewer.DecodePage(1);
  int step = 0;
  for (auto _ : state) {
    viewer.Move(++step % 12 < 6 ? pagepeek::kDown : pagepeek::kUp);
    viewer.DrawView();
    screen::Refresh();
  }
  std::filesystem::remove(viewer.temporary_path());
}
BENCHMARK(BM_ViewMove)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
