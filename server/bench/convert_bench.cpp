// Conversion of a PostScript document through MakeConvert, timed; not a
// test. Usage (the environment names the tree's drive and the converters):
//   DOS_DRIVES="F=DIR;X=BIN" USPC=X: [CONVERTERS_OUTPUT=TIF]
//     convert_bench F:\TREE\ FILE.PS cas|gamma ROUNDS
// The tree is one velmira-tree made (user Anna, GATE1\). Each round copies
// FILE.PS into "FaxOut\", converts it and removes the pages again; the
// pages per second are reported.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos/dos_file.h"
#include "server/conversion.h"
#include "server/records/document_record.h"
#include "server/server_settings.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: convert_bench ROOT FILE.PS cas|gamma ROUNDS\n");
    return 2;
  }
  server::ServerSettings& s = server::Settings();
  s.root = argv[1];
  s.server_id = "GATE1\\";
  s.server_number = 1;
  s.ServerLetter = 'S';
  s.converter_type = server::kConverterUltraScript;
  s.converter_program = "USPRINT.EXE";
  s.converter_directory = std::getenv("USPC") != nullptr ? std::getenv("USPC") : "X:";
  s.device_kind = std::string(argv[3]) == "gamma" ? server::kDeviceGammaFax : server::kDeviceCas;
  s.job_directory = s.root + "FaxOut\\";
  const int rounds = std::atoi(argv[4]);
  double seconds = 0;
  long pages_made = 0;
  for (int r = 0; r < rounds; ++r) {
    const std::string name = "BENCH" + std::to_string(r % 100) + ".P00";
    if (dos::CopyWholeFile(argv[2], s.root + "FaxOut\\" + name) != 0) {
      std::fprintf(stderr, "cannot copy %s\n", argv[2]);
      return 1;
    }
    int16_t pages = 0;
    std::string document = name;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = server::MakeConvert("Anna", 1, false, pages, document);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) {
      std::fprintf(stderr, "conversion failed\n");
      return 1;
    }
    pages_made += pages;
    for (int k = 1; k <= pages; ++k) dos::Delete(s.root + "Docs\\" + records::DocumentName(document, k));
  }
  std::printf("%s: %ld pages in %.3f s, %.2f pages/s\n", argv[3], pages_made, seconds,
              static_cast<double>(pages_made) / seconds);
  return 0;
}
