#include "platform/gammafax/tools.h"

#include <cstring>

#include "platform/dos/dos_file.h"
#include "platform/gammafax/board.h"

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
    return 1;
  }
  const std::string source = HostPath(args[1]);
  const std::string target = HostPath(args[2]);
  if (source.empty() || target.empty()) return source.empty() ? 2 : 3;
  std::vector<faxnet::Bitmap> pages;
  std::string error;
  if (Lower(args[0]) == "-q1") {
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

std::string PclPages(const std::vector<faxnet::Bitmap>& pages) {
  std::string s = "\x1B" "E";
  for (const faxnet::Bitmap& p : pages) {
    s += "\x1B*t200R\x1B*r1A";
    const int repeat = p.dpi_y < 150 ? 2 : 1;  // normal resolution rows printed twice
    for (int y = 0; y < p.height; ++y) {
      for (int r = 0; r < repeat; ++r) {
        s += "\x1B*b" + std::to_string(p.stride) + "W";
        s.append(reinterpret_cast<const char*>(p.Row(y)), static_cast<size_t>(p.stride));
      }
    }
    s += "\x1B*rB\f";
  }
  s += "\x1B" "E";
  return s;
}

std::string PostScriptPages(const std::vector<faxnet::Bitmap>& pages) {
  static const char* hex = "0123456789ABCDEF";
  std::string s = "%!PS-Adobe-3.0\n%%Pages: " + std::to_string(pages.size()) + "\n%%EndComments\n";
  int number = 0;
  for (const faxnet::Bitmap& p : pages) {
    ++number;
    const double w = p.width * 72.0 / p.dpi_x;
    const double h = p.height * 72.0 / p.dpi_y;
    s += "%%Page: " + std::to_string(number) + " " + std::to_string(number) + "\ngsave\n";
    s += "0 " + std::to_string(792.0 - h) + " translate " + std::to_string(w) + " " + std::to_string(h) +
         " scale\n";
    s += std::to_string(p.width) + " " + std::to_string(p.height) + " 1 [" + std::to_string(p.width) + " 0 0 -" +
         std::to_string(p.height) + " 0 " + std::to_string(p.height) + "]\n{currentfile " +
         std::to_string(p.stride) + " string readhexstring pop} image\n";
    for (int y = 0; y < p.height; ++y) {
      const uint8_t* row = p.Row(y);
      for (int i = 0; i < p.stride; ++i) {
        const uint8_t b = static_cast<uint8_t>(~row[i]);  // PostScript: 1 is white
        s += hex[b >> 4];
        s += hex[b & 15];
      }
      s += '\n';
    }
    s += "grestore\nshowpage\n";
  }
  s += "%%EOF\n";
  return s;
}

int PgprintMain(const std::vector<std::string>& args, std::FILE* out) {
  // MODE is one word or several ("-m3 -s1 -x1"); the file and the port are
  // the last two words.
  if (args.size() < 3) {
    std::fprintf(out, "PGPRINT -m3 -s1 -x1 | -m17  file  LPT1 | LPT2 | LPT3\n");
    return 1;
  }
  bool postscript = false;
  for (size_t i = 0; i + 2 < args.size(); ++i) postscript |= Lower(args[i]) == "-m17";
  std::vector<faxnet::Bitmap> pages;
  const std::string file = HostPath(args[args.size() - 2]);
  if (file.empty() || !LoadPages(file, pages, nullptr)) return 2;
  const std::string data = postscript ? PostScriptPages(pages) : PclPages(pages);
  dos::Handle h = 0;
  if (dos::Open(args.back(), dos::kWrite, h) != 0) return 3;
  uint32_t written = 0;
  const uint16_t r = dos::WriteAll(h, data.data(), static_cast<uint32_t>(data.size()), written);
  dos::Close(h);
  return r == 0 && written == data.size() ? 0 : 3;
}

}  // namespace gammafax
