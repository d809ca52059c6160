#include "server/conversion.h"

#include <algorithm>
#include <vector>

#include "dosclient/cabinet_counter.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/drives.h"
#include "platform/faxnet/pcx.h"
#include "server/child_programs.h"
#include "server/console.h"
#include "server/hex_text.h"
#include "server/master_counter.h"
#include "server/server_settings.h"

namespace server {

namespace {

constexpr int kMaxPrefixTries = 100;

std::string ThreeDigits(int k) {
  std::string text = std::to_string(k % 1000);
  text.insert(0, 3 - text.size(), '0');
  return text;
}

std::string DocsDirectory() { return Settings().root + "Docs\\"; }

std::string PageName(std::string_view prefix, int k, std::string_view user_hex) {
  return std::string(prefix) + ThreeDigits(k) + "." + std::string(user_hex);
}

// The files of the working directory matching a pattern, with the page
// number of "US<nnn>" names.
std::vector<std::string> FindAll(const std::string& pattern) {
  std::vector<std::string> names;
  dos::FindData found;
  for (uint16_t r = dos::FindFirst(WorkingDirectory() + pattern, dos::kAttrArchive, found); r == 0;
       r = dos::FindNext(found))
    names.push_back(found.name);
  return names;
}

// US<nnn>.<ext> pages: the count and the smallest number (999 for none).
void FindPages(const std::string& extension, int& count, int& smallest) {
  count = 0;
  smallest = 999;
  for (const std::string& name : FindAll("US???." + extension)) {
    int number = 0;
    bool digits = name.size() >= 5;
    for (size_t i = 2; digits && i < 5; ++i) {
      digits = name[i] >= '0' && name[i] <= '9';
      number = number * 10 + (name[i] - '0');
    }
    if (!digits) continue;
    ++count;
    smallest = std::min(smallest, number);
  }
}

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Page files a converter leaves in the working directory: none may stay
// from an earlier run. base: the input's base name (its own DCX and
// numbered pages).
void ClearWorkingDirectory(const std::string& base, const std::string& input) {
  std::vector<std::string> patterns = {"US???.PCX", "US???.TIF", "US.DCX"};
  if (!base.empty()) {
    patterns.push_back(base + ".DCX");
    patterns.push_back(base + ".???");
  }
  for (const std::string& pattern : patterns)
    for (const std::string& name : FindAll(pattern))
      if (Upper(name) != Upper(input)) dos::Delete(WorkingDirectory() + name);
}

// Counts the pages of a fax file in "Docs\": a DCX file's pages, one for a
// PCX or TIFF page; 0 when it is missing or holds no page.
int16_t FilePages(const std::string& path) {
  dos::Handle handle = 0;
  if (dos::Open(path, dos::kRead, handle) != 0) return 0;
  uint32_t size = 0, read = 0;
  std::vector<uint8_t> bytes;
  if (dos::FileSize(handle, size) == 0) {
    bytes.resize(size);
    if (dos::ReadAll(handle, bytes.data(), size, read) != 0) bytes.clear();
    bytes.resize(read);
  }
  dos::Close(handle);
  if (bytes.empty()) return 0;
  if (faxnet::IsDcx(bytes)) {
    std::vector<faxnet::ByteView> pages;
    return faxnet::SplitDcx(bytes, pages) ? static_cast<int16_t>(pages.size()) : 0;
  }
  if (bytes.size() >= 8 && bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == 42 && bytes[3] == 0) {
    // A little-endian TIFF file: one page per directory in its chain.
    auto word32 = [&bytes](size_t at) {
      return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
             static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
    };
    int16_t count = 0;
    for (uint32_t ifd = word32(4); ifd != 0 && count < 999; ++count) {
      if (static_cast<size_t>(ifd) + 2 > bytes.size()) return 0;
      const size_t entries = bytes[ifd] | static_cast<size_t>(bytes[ifd + 1]) << 8;
      const size_t next = static_cast<size_t>(ifd) + 2 + 12 * entries;
      if (next + 4 > bytes.size()) return 0;
      ifd = word32(next);
    }
    return count;
  }
  return 1;
}

// The job prefix whose page 001 does not exist yet in "Docs\".
std::string JobPrefix(std::string_view owner, bool cover, std::string_view user_hex) {
  const ServerSettings& s = Settings();
  std::string prefix;
  for (int tries = 0; tries < kMaxPrefixTries; ++tries) {
    prefix = cover ? "#" + NextReceiveNumber(s.root, s.server_id)
                   : std::string(1, s.ServerLetter) +
                         dosclient::NextDocumentNumber(s.root, owner, dosclient::CounterReporter::kServer);
    if (!dos::Exists(DocsDirectory() + PageName(prefix, 1, user_hex))) break;
  }
  return prefix;
}

// The pages of a document, all removed (after a conversion that failed).
void RemovePages(std::string_view prefix, std::string_view user_hex) {
  for (int k = 1; k < 1000 && dos::Delete(DocsDirectory() + PageName(prefix, k, user_hex)) == 0; ++k) {
  }
}

}  // namespace

std::string WorkingDirectory() { return Settings().root + Settings().server_id; }

int16_t BuildDcx() {
  int count = 0, smallest = 999;
  FindPages("PCX", count, smallest);
  std::vector<faxnet::Bytes> pages;
  std::vector<std::string> files;
  for (int number = smallest; number < smallest + count && number < 1000; ++number) {
    const std::string path = WorkingDirectory() + "US" + ThreeDigits(number) + ".PCX";
    dos::Handle handle = 0;
    if (dos::Open(path, dos::kRead, handle) != 0) continue;
    uint32_t size = 0, read = 0;
    faxnet::Bytes bytes;
    if (dos::FileSize(handle, size) == 0) {
      bytes.resize(size);
      if (dos::ReadAll(handle, bytes.data(), size, read) != 0) read = 0;
      bytes.resize(read);
    }
    dos::Close(handle);
    files.push_back(path);
    // A PCX page begins with its manufacturer byte 0Ah and a 128-byte header.
    if (bytes.size() > faxnet::kPcxHeaderSize && bytes[0] == 0x0A) pages.push_back(std::move(bytes));
  }
  if (pages.empty()) return 0;
  const faxnet::Bytes dcx = faxnet::EncodeDcx(pages);
  dos::Handle out = 0;
  if (dcx.empty() || dos::Create(WorkingDirectory() + "US.DCX", 0, out) != 0) return 0;
  uint32_t written = 0;
  const bool ok = dos::WriteAll(out, dcx.data(), static_cast<uint32_t>(dcx.size()), written) == 0 &&
                  written == dcx.size();
  if (dos::Close(out) != 0 || !ok) {
    dos::Delete(WorkingDirectory() + "US.DCX");
    return 0;
  }
  for (const std::string& path : files) dos::Delete(path);
  return static_cast<int16_t>(pages.size());
}

int16_t RenameConverterPages(std::string_view prefix, std::string_view user_hex) {
  int count = 0, smallest = 999;
  FindPages("TIF", count, smallest);
  for (int i = 0; i < count; ++i)
    dos::Rename(WorkingDirectory() + "US" + ThreeDigits(smallest + i) + ".TIF",
                DocsDirectory() + PageName(prefix, i + 1, user_hex));
  return static_cast<int16_t>(count);
}

std::string LaserFaxBase(std::string_view name) {
  return std::string(name.substr(0, std::min<size_t>({name.find('.'), name.size(), 8})));
}

int16_t RenameLaserFaxPages(std::string_view name, std::string_view prefix, std::string_view user_hex) {
  const std::string base = LaserFaxBase(name) + ".";
  int16_t moved = 0;
  for (int k = 1; k < 1000; ++k) {
    const std::string target = DocsDirectory() + PageName(prefix, k, user_hex);
    const uint16_t result = dos::Rename(WorkingDirectory() + base + ThreeDigits(k), target);
    PrintLine(std::string(name) + ">" + target + "::" + std::to_string(result));
    if (result != 0) break;
    ++moved;
  }
  return moved;
}

bool MakeConvert(std::string_view owner, int16_t user_number, bool cover, int16_t& pages,
                 std::string& document) {
  const ServerSettings& s = Settings();
  const int16_t type = s.converter_type;
  if (type != kConverterUltraScript && type != kConverterGammaScript && type != kConverterLaserFax) return false;
  const bool gamma = s.device_kind == kDeviceGammaFax;
  const std::string entry_name = document;
  std::string name = document;
  const std::string base = type == kConverterLaserFax ? LaserFaxBase(name) : "";
  if (type == kConverterLaserFax) name = base + ".PCL";
  const std::string work_input = WorkingDirectory() + name;

  // Page files of an earlier run never join this document.
  ClearWorkingDirectory(base, name);

  // The input into the working directory; where it came from, to put it
  // back when the conversion fails.
  std::string origin = s.root + "FaxOut\\" + entry_name;
  uint16_t moved = dos::Rename(origin, work_input);
  if (moved != 0) {
    origin = s.job_directory + entry_name;
    moved = dos::Rename(origin, work_input);
  }
  if (moved != 0 && dos::Exists(work_input)) {
    // A run that was cut off (the server stopped while the converter ran)
    // left the input in the working directory: it is converted from there.
    origin = s.root + "FaxOut\\" + entry_name;
    moved = 0;
  }
  if (moved != 0) {
    PrintLine("MakeConvert" + work_input + "::" + std::to_string(moved));
    return false;
  }

  const std::string user_hex = Hex3(static_cast<uint16_t>(user_number));
  const std::string prefix = JobPrefix(owner, cover, user_hex);
  const std::string first_page = PageName(prefix, 1, user_hex);
  std::string arguments;
  switch (type) {
    case kConverterUltraScript: arguments = name; break;
    case kConverterGammaScript: arguments = "-q0 " + name + " " + DocsDirectory() + first_page; break;
    default: arguments = name + (gamma ? " -Otif -Hf" : " -Odcx"); break;
  }

  SaveScreen();
  // The converter runs in the working directory, where it finds its input
  // and leaves its pages.
  const char kept_drive = dos::CurrentDrive();
  const std::string kept_directory = dos::CurrentDirectory(kept_drive);
  const std::string work = WorkingDirectory();
  if (work.size() > 1 && work[1] == ':') dos::SetCurrentDrive(work[0]);
  dos::ChangeDirectory(work.substr(0, work.size() - 1));
  int exit_code = 0;
  bool ok = RunChild(s.converter_directory + "\\" + s.converter_program, arguments, false,
                     type == kConverterLaserFax, exit_code);
  dos::SetCurrentDrive(kept_drive);
  dos::ChangeDirectory(std::string(1, kept_drive) + ":" + kept_directory);

  int16_t made = 0;
  if (ok) {
    switch (type) {
      case kConverterUltraScript:
        if (gamma) {
          made = RenameConverterPages(prefix, user_hex);
        } else {
          made = BuildDcx();
          ok = made > 0 && dos::Rename(WorkingDirectory() + "US.DCX", DocsDirectory() + first_page) == 0;
        }
        break;
      case kConverterGammaScript:
        made = FilePages(DocsDirectory() + first_page);
        break;
      default:
        if (gamma) {
          made = RenameLaserFaxPages(name, prefix, user_hex);
        } else {
          ok = dos::Rename(WorkingDirectory() + base + ".DCX", DocsDirectory() + first_page) == 0;
          if (ok) made = FilePages(DocsDirectory() + first_page);
        }
        break;
    }
  }
  // A converter that made no pages has not converted the document.
  if (made <= 0) ok = false;

  if (ok) {
    const uint16_t erased = dos::Delete(work_input);
    if (erased != 0) PrintLine("Error erase Postscript file " + name + "::" + std::to_string(erased));
    pages = made;
    document = first_page;
  } else {
    // Nothing half-made stays; the input goes back for the next try.
    RemovePages(prefix, user_hex);
    ClearWorkingDirectory(base, name);
    if (const uint16_t back = dos::Rename(work_input, origin); back != 0)
      PrintLine("MakeConvert" + origin + "::" + std::to_string(back));
  }
  RestoreScreen();
  return ok;
}

}  // namespace server
