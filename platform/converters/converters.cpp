#include "platform/converters/converters.h"

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ccitt/encoder.h"
#include "platform/converters/pcl.h"
#include "platform/dos/dos_env.h"
#include "platform/dos/dos_exec.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/drives.h"
#include "platform/dos/help_words.h"
#include "platform/faxnet/pcx.h"

extern char** environ;

namespace converters {

namespace {

bool ReadDosFile(const std::string& path, std::string& bytes) {
  dos::Handle handle = 0;
  if (dos::Open(path, dos::kRead, handle) != 0) return false;
  uint32_t size = 0, read = 0;
  bool ok = dos::FileSize(handle, size) == 0;
  if (ok) {
    bytes.resize(size);
    ok = dos::ReadAll(handle, bytes.data(), size, read) == 0 && read == size;
  }
  dos::Close(handle);
  return ok;
}

bool WriteDosFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  dos::Handle handle = 0;
  if (dos::Create(path, 0, handle) != 0) return false;
  uint32_t written = 0;
  const bool ok = dos::WriteAll(handle, bytes.data(), static_cast<uint32_t>(bytes.size()), written) == 0 &&
                  written == bytes.size();
  return dos::Close(handle) == 0 && ok;
}

// A PBM (P4) page; comment lines are skipped.
bool ReadPbm(const std::string& path, faxnet::Bitmap& page) {
  std::ifstream in(path, std::ios::binary);
  std::string magic, line;
  if (!std::getline(in, magic) || magic != "P4") return false;
  while (std::getline(in, line) && !line.empty() && line[0] == '#') {
  }
  int width = 0, height = 0;
  std::istringstream(line) >> width >> height;
  if (width <= 0 || height <= 0 || width > 20000 || height > 20000) return false;
  page = faxnet::Bitmap(width, height);
  const int stride = (width + 7) / 8;
  std::vector<char> row(static_cast<size_t>(stride));
  for (int y = 0; y < height; ++y) {
    if (!in.read(row.data(), stride)) return false;
    std::copy(row.begin(), row.end(), reinterpret_cast<char*>(page.Row(y)));
  }
  return true;
}

void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}
void Set32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The base of a DOS file name: up to the dot, at most 8 characters, with
// any directory part kept.
std::string BaseName(const std::string& name) {
  const size_t cut = name.find_last_of("\\/:");
  const size_t start = cut == std::string::npos ? 0 : cut + 1;
  std::string base = name.substr(start);
  base = base.substr(0, std::min(base.find('.'), size_t{8}));
  return name.substr(0, start) + base;
}

int Usage(const char* text) {
  std::fprintf(stderr, "usage: %s\n", text);
  return 2;
}

bool WantsHelp(const std::vector<std::string>& args) {
  return !args.empty() && dos::AsksForHelp(args[0]);
}

}  // namespace

bool TiffOutput() {
  const std::string value = dos::GetEnv("CONVERTERS_OUTPUT");
  return value == "TIF" || value == "tif" || value == "TIFF" || value == "tiff";
}

bool RenderPostScript(const std::string& host_path, std::vector<faxnet::Bitmap>& pages, std::string& error) {
  pages.clear();
  std::string temp = (std::filesystem::temp_directory_path() / "convert-XXXXXX").string();
  if (mkdtemp(temp.data()) == nullptr) {
    error = "no temporary directory";
    return false;
  }
  std::vector<std::string> words = {"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pbmraw",
                                    "-r200", "-g1728x2200", "-dFIXEDMEDIA",
                                    "-sOutputFile=" + temp + "/p%03d.pbm", "-f", host_path};
  // The input follows -f, so a name that begins with "-" is no option.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  dos::ChildAttributes(attributes);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "gs", nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  int status = 0;
  if (spawned == 0)
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  bool ok = spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!ok) error = spawned != 0 ? "Ghostscript (gs) cannot be started" : "Ghostscript could not convert the file";
  for (int k = 1; ok; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "/p%03d.pbm", k);
    const std::string path = temp + name;
    if (!std::filesystem::exists(path)) break;
    faxnet::Bitmap page;
    if (!ReadPbm(path, page)) {
      error = "Ghostscript wrote a bad page";
      ok = false;
      break;
    }
    pages.push_back(faxnet::FitWidth(page));
  }
  std::error_code ignored;
  std::filesystem::remove_all(temp, ignored);
  if (ok && pages.empty()) {
    error = "the document has no pages";
    ok = false;
  }
  return ok;
}

std::vector<uint8_t> EncodeTiff(const std::vector<faxnet::Bitmap>& pages) {
  std::vector<uint8_t> out = {'I', 'I', 42, 0, 0, 0, 0, 0};
  size_t next_link = 4;  // where the offset of the next IFD goes
  for (size_t p = 0; p < pages.size(); ++p) {
    const faxnet::Bitmap& page = pages[p];
    std::vector<uint8_t> strip;
    ccitt::G3Encoder encoder(strip);
    for (int y = 0; y < page.height; ++y) encoder.Row(page.Row(y), page.width, true);
    encoder.Finish();
    const uint32_t strip_offset = static_cast<uint32_t>(out.size());
    out.insert(out.end(), strip.begin(), strip.end());
    if (out.size() % 2) out.push_back(0);
    const uint32_t ifd = static_cast<uint32_t>(out.size());
    Set32(out, next_link, ifd);
    struct Entry {
      uint16_t tag, type;
      uint32_t count, value;
    };
    const uint32_t rationals = ifd + 2 + 16 * 12 + 4;
    const Entry entries[] = {
        {254, 4, 1, 2},                                 // NewSubfileType: a page
        {256, 4, 1, static_cast<uint32_t>(page.width)}, // ImageWidth
        {257, 4, 1, static_cast<uint32_t>(page.height)},
        {258, 3, 1, 1},                                 // BitsPerSample
        {259, 3, 1, 3},                                 // Compression: CCITT Group 3
        {262, 3, 1, 0},                                 // min-is-white
        {266, 3, 1, 1},                                 // FillOrder
        {273, 4, 1, strip_offset},
        {277, 3, 1, 1},
        {278, 4, 1, static_cast<uint32_t>(page.height)},
        {279, 4, 1, static_cast<uint32_t>(strip.size())},
        {282, 5, 1, rationals},
        {283, 5, 1, rationals + 8},
        {292, 4, 1, 0},                                 // T4Options: one-dimensional
        {296, 3, 1, 2},                                 // inches
        {297, 3, 2, static_cast<uint32_t>(p) | static_cast<uint32_t>(pages.size()) << 16},
    };
    Put16(out, 16);
    for (const Entry& e : entries) {
      Put16(out, e.tag);
      Put16(out, e.type);
      Put32(out, e.count);
      Put32(out, e.value);
    }
    next_link = out.size();
    Put32(out, 0);
    Put32(out, 200);
    Put32(out, 1);
    Put32(out, static_cast<uint32_t>(page.dpi_y));
    Put32(out, 1);
  }
  return out;
}

int UsPrintMain(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    std::printf("usage: USPRINT name\nPostScript to US001.PCX ... (US001.TIF ... with CONVERTERS_OUTPUT=TIF)\n");
    return 0;
  }
  if (args.size() != 1) return Usage("USPRINT name");
  std::vector<faxnet::Bitmap> pages;
  std::string error;
  const std::string host = dos::Exists(args[0]) ? dos::HostPathOf(args[0]) : "";
  if (host.empty() || !RenderPostScript(host, pages, error)) {
    std::fprintf(stderr, "USPRINT: %s: %s\n", args[0].c_str(), host.empty() ? "not found" : error.c_str());
    return 1;
  }
  const bool tiff = TiffOutput();
  for (size_t k = 0; k < pages.size(); ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "US%03zu.%s", k + 1, tiff ? "TIF" : "PCX");
    if (!WriteDosFile(name, tiff ? EncodeTiff({pages[k]}) : faxnet::EncodePcx(pages[k]))) {
      std::fprintf(stderr, "USPRINT: cannot write %s\n", name);
      return 1;
    }
  }
  return 0;
}

int FaxPsMain(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    std::printf("usage: FAXPS -q0 input output\nPostScript to a DCX fax file (TIFF with CONVERTERS_OUTPUT=TIF)\n");
    return 0;
  }
  std::vector<std::string> names;
  for (const std::string& arg : args)
    if (arg.empty() || arg[0] != '-') names.push_back(arg);
  if (names.size() != 2) return Usage("FAXPS -q0 input output");
  std::vector<faxnet::Bitmap> pages;
  std::string error;
  const std::string host = dos::Exists(names[0]) ? dos::HostPathOf(names[0]) : "";
  if (host.empty() || !RenderPostScript(host, pages, error)) {
    std::fprintf(stderr, "FAXPS: %s: %s\n", names[0].c_str(), host.empty() ? "not found" : error.c_str());
    return 1;
  }
  std::vector<uint8_t> bytes;
  if (TiffOutput()) {
    bytes = EncodeTiff(pages);
  } else {
    std::vector<faxnet::Bytes> pcx;
    for (const auto& page : pages) pcx.push_back(faxnet::EncodePcx(page));
    bytes = faxnet::EncodeDcx(pcx);
  }
  if (bytes.empty() || !WriteDosFile(names[1], bytes)) {
    std::fprintf(stderr, "FAXPS: cannot write %s\n", names[1].c_str());
    return 1;
  }
  return 0;
}

int LaserFaxMain(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    std::printf("usage: LASERFAX name -Odcx | LASERFAX name -Otif -Hf\n"
                "PCL to name.DCX, or to one TIFF page each in name.001, name.002 ...\n");
    return 0;
  }
  std::string name;
  bool tiff = false, dcx = false;
  for (const std::string& arg : args) {
    if (arg == "-Odcx" || arg == "-ODCX") dcx = true;
    else if (arg == "-Otif" || arg == "-OTIF") tiff = true;
    else if (arg == "-Hf" || arg == "-HF") continue;
    else if (name.empty() && !arg.empty() && arg[0] != '-') name = arg;
    else return Usage("LASERFAX name -Odcx | LASERFAX name -Otif -Hf");
  }
  if (name.empty() || tiff == dcx) return Usage("LASERFAX name -Odcx | LASERFAX name -Otif -Hf");
  std::string data;
  if (!ReadDosFile(name, data)) {
    std::fprintf(stderr, "LASERFAX: cannot read %s\n", name.c_str());
    return 1;
  }
  const std::vector<faxnet::Bitmap> pages = InterpretPcl(data);
  if (pages.empty()) {
    std::fprintf(stderr, "LASERFAX: %s: the document has no pages\n", name.c_str());
    return 1;
  }
  const std::string base = BaseName(name);
  if (dcx) {
    std::vector<faxnet::Bytes> pcx;
    for (const auto& page : pages) pcx.push_back(faxnet::EncodePcx(page));
    const std::vector<uint8_t> bytes = faxnet::EncodeDcx(pcx);
    if (bytes.empty() || !WriteDosFile(base + ".DCX", bytes)) {
      std::fprintf(stderr, "LASERFAX: cannot write %s.DCX\n", base.c_str());
      return 1;
    }
    return 0;
  }
  for (size_t k = 0; k < pages.size() && k < 999; ++k) {
    char extension[32];
    std::snprintf(extension, sizeof extension, ".%03zu", k + 1);
    if (!WriteDosFile(base + extension, EncodeTiff({pages[k]}))) {
      std::fprintf(stderr, "LASERFAX: cannot write %s%s\n", base.c_str(), extension);
      return 1;
    }
  }
  return 0;
}

int PclCnvMain(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    std::printf("usage: PCLCNV port -e|-d\nwrites its arguments as a line to the port\n");
    return 0;
  }
  if (args.empty()) return Usage("PCLCNV port -e|-d");
  // The port is a printer port: any other name would be a file made (or
  // emptied) where the utility happens to run.
  std::string port = args[0];
  if (!port.empty() && port.back() == ':') port.pop_back();
  for (char& c : port) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (port != "LPT1" && port != "LPT2" && port != "LPT3" && port != "PRN") {
    std::fprintf(stderr, "PCLCNV: %s is not a printer port (LPT1, LPT2, LPT3 or PRN)\n", args[0].c_str());
    return Usage("PCLCNV port -e|-d");
  }
  std::string line = "PCLCNV";
  for (const std::string& arg : args) line += " " + arg;
  line += "\r\n";
  if (!WriteDosFile(port, std::vector<uint8_t>(line.begin(), line.end()))) {
    std::fprintf(stderr, "PCLCNV: cannot write to %s\n", args[0].c_str());
    return 1;
  }
  return 0;
}

}  // namespace converters
