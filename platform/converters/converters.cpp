/*
 * Turns PostScript and PCL documents into fax pages, and sends one text line to a printer port, as
 * DOS-style commands that return 0 on success, 1 on a failed conversion or write and 2 on wrong
 * usage. The two PostScript commands check that the input exists, have RenderPostScript run
 * Ghostscript on its host path and receive page bitmaps; the PCL command reads the whole file and
 * interprets it in memory. The bitmaps are then encoded as PCX, DCX or TIFF and written through
 * the DOS file layer. The commands share no state, but TiffOutput reads the DOS environment at
 * each call.
 */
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

#include "platform/converters/pcl.h"
#include "platform/dos/dos_env.h"
#include "platform/dos/dos_exec.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/drives.h"
#include "platform/dos/help_words.h"
#include "platform/faxnet/fax_tiff.h"
#include "platform/faxnet/pcx.h"

// POSIX leaves this declaration to the program; it hands Ghostscript the environment of this
// process.
extern char** environ;

namespace converters {

namespace {

// True only when the whole file arrived: a read shorter than the size asked for counts as failure.
// Once opened, the handle is closed on either outcome. After a failure `bytes` may already be
// resized, so its content means nothing.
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

// Close stands first in the return expression so that it runs even when the write failed; a
// failing close also makes the result false. A file created before the failure stays behind.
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
  // When the loop ends, `line` holds the first line that is no comment, which must carry both
  // width and height.
  while (std::getline(in, line) && !line.empty() && line[0] == '#') {
  }
  int width = 0, height = 0;
  std::istringstream(line) >> width >> height;
  // A size that does not parse leaves a zero and is refused here; the upper bound keeps a damaged
  // header from asking for a huge bitmap.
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

// The base of a DOS file name: up to the dot, at most 8 characters, with
// any directory part kept.
std::string BaseName(const std::string& name) {
  // "C:\DOCS\LONGREPORT.PCL" gives "C:\DOCS\LONGREPO". Without a dot, find returns npos and the
  // minimum is 8.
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

// Only the first argument can ask for help; the empty test guards args[0].
bool WantsHelp(const std::vector<std::string>& args) {
  return !args.empty() && dos::AsksForHelp(args[0]);
}

}  // namespace

// Just these four spellings count; any other value, "Tif" included, keeps the PCX or DCX output.
// LaserFaxMain chooses by its own options instead.
bool TiffOutput() {
  const std::string value = dos::GetEnv("CONVERTERS_OUTPUT");
  return value == "TIF" || value == "tif" || value == "TIFF" || value == "tiff";
}

// On failure `pages` may still hold the pages read before the bad one, so callers must go by the
// result and not by the list.
bool RenderPostScript(const std::string& host_path, std::vector<faxnet::Bitmap>& pages, std::string& error) {
  pages.clear();
  // mkdtemp replaces the six X in place, so `temp` must be a writable string and holds the real
  // directory name afterwards.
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
  // argv borrows the characters of `words`, so `words` must not change before the spawn call
  // returns.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  dos::ChildAttributes(attributes);
  pid_t pid = 0;
  // posix_spawnp returns the error number itself, and 0 when the child was started; a `pid` to
  // wait for exists only then.
  const int spawned = posix_spawnp(&pid, "gs", nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  int status = 0;
  // A signal can interrupt the wait; it is repeated so that the pages are not looked for while
  // Ghostscript is still writing them.
  if (spawned == 0)
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  bool ok = spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!ok) error = spawned != 0 ? "Ghostscript (gs) cannot be started" : "Ghostscript could not convert the file";
  // Page files are numbered from 1 with the same %03d pattern as in the output option; the first
  // number without a file ends the document.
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
  // The error_code form does not throw on a file system error, so a failed clean-up does not
  // change the result. Failed conversions pass here too.
  std::error_code ignored;
  std::filesystem::remove_all(temp, ignored);
  if (ok && pages.empty()) {
    error = "the document has no pages";
    ok = false;
  }
  return ok;
}

std::vector<uint8_t> EncodeTiff(const std::vector<faxnet::Bitmap>& pages) {
  faxnet::FaxTiffOptions options;
  options.page_numbers = true;
  return faxnet::EncodeFaxTiff(pages, options);
}

int UsPrintMain(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    std::printf("usage: USPRINT name\nPostScript to US001.PCX ... (US001.TIF ... with CONVERTERS_OUTPUT=TIF)\n");
    return 0;
  }
  if (args.size() != 1) return Usage("USPRINT name");
  std::vector<faxnet::Bitmap> pages;
  std::string error;
  // An empty host path stands for "not found": it stops the condition below before Ghostscript is
  // run and selects the message.
  const std::string host = dos::Exists(args[0]) ? dos::HostPathOf(args[0]) : "";
  if (host.empty() || !RenderPostScript(host, pages, error)) {
    std::fprintf(stderr, "USPRINT: %s: %s\n", args[0].c_str(), host.empty() ? "not found" : error.c_str());
    return 1;
  }
  const bool tiff = TiffOutput();
  for (size_t k = 0; k < pages.size(); ++k) {
    char name[32];
    // Page 12 becomes US012.PCX or US012.TIF. Each page is a file of its own, and those written
    // before a failure remain.
    std::snprintf(name, sizeof name, "US%03zu.%s", k + 1, tiff ? "TIF" : "PCX");
    if (!WriteDosFile(name, tiff ? EncodeTiff({pages[k]}) : faxnet::EncodePcx(pages[k]))) {
      std::fprintf(stderr, "USPRINT: cannot write %s\n", name);
      return 1;
    }
  }
  return 0;
}

// Arguments that begin with "-" are dropped wherever they stand, so -q0 has no effect; exactly two
// names must remain, the input first.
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
  // Empty data is caught before WriteDosFile creates the output.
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
  // `tiff == dcx` refuses both formats together as well as neither.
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
  // The limit of 999 keeps the page number within a three-character extension.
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
  // toupper is undefined for negative values, hence the cast through unsigned char.
  for (char& c : port) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (port != "LPT1" && port != "LPT2" && port != "LPT3" && port != "PRN") {
    std::fprintf(stderr, "PCLCNV: %s is not a printer port (LPT1, LPT2, LPT3 or PRN)\n", args[0].c_str());
    return Usage("PCLCNV port -e|-d");
  }
  // The line repeats the arguments as typed, while the cleaned name is the one opened: "lpt1: -e"
  // sends "PCLCNV lpt1: -e" to LPT1. Options are not checked, only passed on.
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
