#include "platform/gammafax/tools.h"

#include <cstring>

#include "platform/dos/dos_file.h"
#include "platform/dos/help_words.h"
#include "platform/gammafax/board.h"
#include "platform/print/print_pages.h"

namespace gammafax {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

int PgconvMain(const std::vector<std::string>& args, std::FILE* out) {
  if (args.size() != 3 || (Lower(args[0]) != "-q0" && Lower(args[0]) != "-q1")) {
    std::fprintf(out, "PGCONV -q0 received-page target | -q1 text-file target\n");
    return args.size() == 1 && dos::AsksForHelp(args[0]) ? 0 : 1;
  }
  const std::string source = HostPath(args[1]);
  const std::string target = HostPath(args[2]);
  if (source.empty() || target.empty()) return source.empty() ? 2 : 3;
  std::vector<faxnet::Bitmap> pages;
  std::string error;
  if (Lower(args[0]) == "-q1") {
    // A TIFF file's pages are coded as they are read, one at a time.
    if (IsTiffFile(source)) {
      FaxTiffWriter writer(3);
      if (!EachTiffPage(source, [&](faxnet::Bitmap& page) { writer.AddPage(page); })) return 2;
      return writer.Save(target) ? 0 : 3;
    }
    if (!LoadPages(source, pages, &error)) return 2;
  } else {
    if (!LoadPages(source, pages, &error)) return 2;
    // The pages after the first: the same name with 002, 003 ...
    if (source.size() > 7 && source.compare(source.size() - 7, 3, "001") == 0) {
      for (int k = 2; k < 1000; ++k) {
        char number[8];
        std::snprintf(number, sizeof number, "%03d", k);
        const std::string next = source.substr(0, source.size() - 7) + number + source.substr(source.size() - 4);
        std::vector<faxnet::Bitmap> more;
        if (!dos::Exists(next) || !LoadPages(next, more, nullptr)) break;
        for (auto& p : more) pages.push_back(p);
      }
    }
  }
  return WriteFaxTiff(target, pages, Lower(args[0]) == "-q0" ? 4 : 3) ? 0 : 3;
}

int PgprintMain(const std::vector<std::string>& args, std::FILE* out) {
  // MODE is one word or several ("-m3 -s1 -x1"); the file and the port are
  // the last two words.
  if (args.size() < 3) {
    std::fprintf(out, "PGPRINT -m3 -s1 -x1 | -m17  file  LPT1 | LPT2 | LPT3\n");
    return args.size() == 1 && dos::AsksForHelp(args[0]) ? 0 : 1;
  }
  bool postscript = false;
  for (size_t i = 0; i + 2 < args.size(); ++i) postscript |= Lower(args[i]) == "-m17";
  const std::string port = args.back();
  const std::string upper_port = Lower(port);
  const int printer = upper_port == "lpt2" ? 1 : upper_port == "lpt3" ? 2 : 0;
  std::vector<faxnet::Bitmap> pages;
  const std::string file = HostPath(args[args.size() - 2]);
  if (file.empty() || !LoadPages(file, pages, nullptr)) return 2;
  dos::Handle device = 0;
  if (dos::Create(port, 0, device) != 0) return 3;
  // The pages through the print unit: PCL at 150 dots per inch, PostScript
  // at 200; pages of 100 rows per inch with each row twice.
  const print::Console console{};
  print::RasterPrinter printer_state(postscript ? print::Language::kPostScript : print::Language::kPcl,
                                     postscript ? 200 : 150, printer, device, false, console, print::PrintWaitSeconds());
  for (size_t p = 0; p < pages.size() && !printer_state.given_up(); ++p) {
    faxnet::Bitmap page = pages[p];
    if (page.dpi_y < 150) {
      faxnet::Bitmap doubled(page.width, 2 * page.height);
      for (int y = 0; y < page.height; ++y) {
        std::memcpy(doubled.Row(2 * y), page.Row(y), static_cast<size_t>(page.stride));
        std::memcpy(doubled.Row(2 * y + 1), page.Row(y), static_cast<size_t>(page.stride));
      }
      page = std::move(doubled);
    }
    printer_state.StartPage(page.width, page.height, p == 0);
    printer_state.DecodeBlock(page.bits.data(), page.stride, page.height);
    printer_state.EndPage(p + 1 == pages.size());
  }
  const uint16_t closed = dos::Close(device);
  return printer_state.given_up() || closed != 0 ? 3 : 0;
}

}  // namespace gammafax
