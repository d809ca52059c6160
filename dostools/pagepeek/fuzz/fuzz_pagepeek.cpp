// libFuzzer target for PAGEPEEK's decoding: the input is written to a file
// and read as a DCX file; page 1 and page 2 are decoded and drawn at the
// window's corners, headless. Inputs whose first two pages lie beyond 2 GB
// are left out: the viewer ends those through the run time's error exit.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "dostools/pagepeek/pagepeek.h"
#include "platform/graph/graph.h"

namespace {

struct Session {
  std::string dir;
  std::string input;
  pagepeek::PagePeek* viewer = nullptr;
};

Session& Start() {
  static Session session = [] {
    Session s;
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base ? base : "/tmp") + "/pagepeek-fuzz-XXXXXX";
    s.dir = mkdtemp(pattern.data());
    s.input = s.dir + "/input.dcx";
    // The temporary file goes to the current directory: made there, after
    // which the fuzzer's own directory is current again.
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr || chdir(s.dir.c_str()) != 0) std::abort();
    setenv("GRAPH_SCREEN", "headless", 1);
    unsetenv("GRAPH_DUMP");
    graph::RegisterBGIdriver(graph::EgaVgaDriver);
    int driver = graph::Detect, mode = 0;
    graph::InitGraph(driver, mode, "");
    if (graph::GraphResult() != graph::grOk) std::abort();
    s.viewer = new pagepeek::PagePeek(s.input);
    if (!s.viewer->MakeTemporaryFile() || chdir(cwd) != 0) std::abort();
    std::free(cwd);
    return s;
  }();
  return session;
}

uint32_t Offset(const uint8_t* data, size_t size, int page) {
  const size_t at = 4 * static_cast<size_t>(page);
  if (at + 4 > size) return 0;
  return static_cast<uint32_t>(data[at]) | data[at + 1] << 8 | data[at + 2] << 16 |
         static_cast<uint32_t>(data[at + 3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (Offset(data, size, 1) > 0x7FFFFFFF || Offset(data, size, 2) > 0x7FFFFFFF) return 0;
  Session& s = Start();
  std::ofstream(s.input, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                     static_cast<std::streamsize>(size));
  for (int page = 1; page <= 2; ++page) {
    s.viewer->DecodePage(page);
    s.viewer->Move(pagepeek::kHome);
    s.viewer->DrawView();
    s.viewer->Move(pagepeek::kEnd);
    s.viewer->DrawView();
    s.viewer->Move(pagepeek::kUp);
    s.viewer->DrawView();
  }
  return 0;
}
