// Hard copies of a 10-page DCX file, in PCL at 150 dpi and in PostScript,
// timed; not a test. Usage: print_bench DIR (a scratch host directory): it
// writes DIR/bench.dcx, then prints it to DIR/pcl.out and DIR/ps.out and
// reports the pages per second of each. Render DIR/ps.out with Ghostscript
// by hand to set the print unit beside it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/dos/drives.h"
#include "platform/faxnet/pcx.h"
#include "platform/faxnet/text_pages.h"
#include "platform/print/print_pages.h"

namespace {
void Quiet(std::string_view) {}
void QuietColumn(int) {}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: print_bench DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::string text;
  for (int line = 0; line < 66 * 10; ++line)
    text += "Line " + std::to_string(line) + " of the benchmark letter, the quick brown fox jumps over the lazy dog\r\n";
  std::vector<faxnet::Bytes> pcx;
  for (const faxnet::Bitmap& page : faxnet::RenderText(text, true)) pcx.push_back(faxnet::EncodePcx(page));
  const faxnet::Bytes dcx = faxnet::EncodeDcx(pcx);
  setenv("DOS_DRIVES", ("F=" + dir).c_str(), 1);
  dos::ReloadDrives();
  const print::Console console{Quiet, QuietColumn, Quiet};
  for (int language = 0; language < 2; ++language) {
    const std::string sink = dir + (language == 0 ? "/pcl.out" : "/ps.out");
    std::remove(sink.c_str());
    setenv(language == 0 ? "DOS_LPT1" : "DOS_LPT2", sink.c_str(), 1);
    std::remove((dir + "/bench.dcx").c_str());
    std::ofstream(dir + "/bench.dcx", std::ios::binary).write(reinterpret_cast<const char*>(dcx.data()),
                                                              static_cast<std::streamsize>(dcx.size()));
    const auto start = std::chrono::steady_clock::now();
    const bool ok = print::PrintPages("F:\\BENCH.DCX", language == 0 ? print::Language::kPcl : print::Language::kPostScript,
                                      language == 0 ? 150 : 200, language, true, console, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %zu pages in %.3f s, %.1f pages/s%s\n", language == 0 ? "PCL 150 dpi" : "PostScript",
                pcx.size(), seconds, static_cast<double>(pcx.size()) / seconds, ok ? "" : " (failed)");
    std::system(("chmod u+w '" + dir + "/bench.dcx'").c_str());
  }
  return 0;
}
