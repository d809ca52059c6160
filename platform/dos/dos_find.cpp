// Find first / find next.
//
// Matching is DOS's: the pattern and each name are spread into the 11
// positions of a name and an extension (8 + 3, blank-filled); "*" fills the
// rest of its part with "?", and "?" matches any character, a blank included,
// so "JOB?.CTL" also finds "JOB.CTL" and "*" alone finds only names without
// an extension. Only host names that are plain 8.3 names take part: DOS
// could not see the others, and the record engine's journals ("event.dat-
// journal") and lock files (names beginning with ".") must never turn up in
// a walk. "." and ".." are listed, as DOS lists them, for directories below a
// drive's root when the mask asks for directories.
//
// FindFirst reads the directory once, keeps the matching entries with their
// attributes, sizes and times, and sorts them; FindNext walks that list.

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "platform/dos/dos_attrib.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/drives.h"

namespace dos {
namespace {

struct Found {
  std::string name;
  std::string key;  // upper case, for the order
  uint8_t attributes = 0;
  uint16_t date = 0;
  uint16_t time = 0;
  uint32_t size = 0;
};

std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

// The 11 positions of a name or pattern. Pattern: "*" fills with "?".
std::string Spread(std::string_view name, bool pattern) {
  std::string out(11, ' ');
  if (name == "." || name == "..") {
    for (size_t i = 0; i < name.size(); ++i) out[i] = '.';
    return out;
  }
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  auto fill = [&](std::string_view part, size_t at, size_t width) {
    for (size_t i = 0; i < part.size() && i < width; ++i) {
      if (pattern && part[i] == '*') {
        for (size_t j = i; j < width; ++j) out[at + j] = '?';
        return;
      }
      out[at + i] = static_cast<char>(std::toupper(static_cast<unsigned char>(part[i])));
    }
  };
  fill(base, 0, 8);
  fill(ext, 8, 3);
  return out;
}

bool Matches(const std::string& spread_pattern, std::string_view name) {
  std::string spread_name = Spread(name, false);
  for (size_t i = 0; i < 11; ++i) {
    if (spread_pattern[i] != '?' && spread_pattern[i] != spread_name[i]) return false;
  }
  return true;
}

// Whether an entry of these attributes is found under the mask: normal,
// read-only and archive entries always; hidden, system and directories when
// asked for.
bool Wanted(uint8_t attributes, uint8_t mask) {
  uint8_t special = attributes & (kAttrHidden | kAttrSystem | kAttrDirectory);
  return (special & ~mask) == 0;
}

Found Describe(const std::string& name, const std::string& host, const struct stat& st) {
  Found f;
  f.name = name;
  f.key = Upper(name);
  f.attributes = HostAttributes(host, st);
  tm local{};
  time_t seconds = st.st_mtime;
  localtime_r(&seconds, &local);
  DateTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  f.date = PackDate(t);
  f.time = PackTime(t);
  if (!S_ISDIR(st.st_mode))
    f.size = st.st_size > static_cast<off_t>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(st.st_size);
  return f;
}

void Fill(FindData& data) {
  auto& list = *static_cast<std::vector<Found>*>(data.entries_.get());
  const Found& f = list[data.next_++];
  data.name = f.name;
  data.attributes = f.attributes;
  data.date = f.date;
  data.time = f.time;
  data.size = f.size;
}

}  // namespace

uint16_t FindFirst(std::string_view pattern, uint8_t attributes, FindData& data) {
  data = FindData{};
  std::string text(pattern);
  size_t cut = text.find_last_of("\\/:");
  std::string directory = cut == std::string::npos ? "" : text.substr(0, cut + 1);
  std::string last = cut == std::string::npos ? text : text.substr(cut + 1);
  if (last.empty()) return kNoMoreFiles;
  bool wildcard = last.find_first_of("*?") != std::string::npos;

  ResolvedPath dir;
  std::string to_resolve = directory.empty() ? "." : directory;
  if (directory.size() == 2 && directory[1] == ':') to_resolve = directory + ".";
  if (uint16_t e = ResolvePath(to_resolve, dir)) {
    return e == kFileNotFound || e == kInvalidName ? uint16_t{kPathNotFound} : e;  // wildcards before the name
  }
  struct stat dir_stat{};
  if (dir.device || stat(dir.host.c_str(), &dir_stat) != 0 || !S_ISDIR(dir_stat.st_mode)) return kPathNotFound;

  data.directory_ = directory;
  data.pattern_ = last;
  data.mask_ = attributes;
  auto list = std::make_shared<std::vector<Found>>();
  data.entries_ = list;
  if (attributes == kAttrVolume) return kNoMoreFiles;  // no volume labels here

  std::string spread_pattern = Spread(last, true);
  std::string base = dir.host == "/" ? "" : dir.host;
  bool root = dir.dos.size() <= 3;
  std::vector<Found> dots;
  DIR* d = opendir(dir.host.c_str());
  if (d == nullptr) return kPathNotFound;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    bool dot_entry = name == "." || name == "..";
    if (dot_entry ? root : !IsPlainName(name)) continue;
    if (!Matches(spread_pattern, name)) continue;
    std::string host = base + "/" + name;
    struct stat st{};
    if (stat(host.c_str(), &st) != 0) continue;  // gone meanwhile, or a dangling link
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
    Found f = Describe(name, host, st);
    if (!Wanted(f.attributes, attributes)) continue;
    (dot_entry ? dots : *list).push_back(std::move(f));
  }
  closedir(d);
  std::sort(list->begin(), list->end(),
            [](const Found& a, const Found& b) { return a.key != b.key ? a.key < b.key : a.name < b.name; });
  std::sort(dots.begin(), dots.end(), [](const Found& a, const Found& b) { return a.name < b.name; });
  list->insert(list->begin(), dots.begin(), dots.end());
  if (list->empty()) return wildcard ? kNoMoreFiles : kFileNotFound;
  Fill(data);
  return kOk;
}

std::vector<std::string> UnlistedFiles(std::string_view directory, std::string_view extension) {
  std::vector<std::string> names;
  ResolvedPath dir;
  if (ResolvePath(directory.empty() ? std::string_view(".") : directory, dir) != kOk || dir.device) return names;
  DIR* d = opendir(dir.host.c_str());
  if (d == nullptr) return names;
  std::string wanted(extension);
  for (char& c : wanted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.empty() || name[0] == '.' || IsPlainName(name) || name.size() < wanted.size()) continue;
    std::string ending = name.substr(name.size() - wanted.size());
    for (char& c : ending) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct stat st{};
    if (ending == wanted && lstat((dir.host + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
      names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

uint16_t MoveUnlistedFile(std::string_view directory, const std::string& host_name, std::string_view target) {
  ResolvedPath dir, to;
  if (host_name.find('/') != std::string::npos || host_name == "." || host_name == "..") return kInvalidName;
  if (uint16_t e = ResolvePath(directory.empty() ? std::string_view(".") : directory, dir)) return e;
  if (uint16_t e = ResolvePath(target, to)) return e;
  if (dir.device || to.device) return kAccessDenied;
  struct stat st{};
  if (stat(to.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kPathNotFound;
  const std::string from = dir.host + "/" + host_name, into = to.host + "/" + host_name;
  if (lstat(into.c_str(), &st) == 0) return kAccessDenied;  // never over another file
  return rename(from.c_str(), into.c_str()) == 0 ? uint16_t{kOk} : uint16_t{kAccessDenied};
}

uint16_t FindNext(FindData& data) {
  auto* list = static_cast<std::vector<Found>*>(data.entries_.get());
  if (list == nullptr || data.next_ >= list->size()) return kNoMoreFiles;
  Fill(data);
  return kOk;
}

}  // namespace dos
