// Drives and paths.
//
// The drive map comes from DOS_DRIVES ("F=/srv/fax;G=/mnt/fax2"); C: is "/"
// unless the map names it. Lookup is one component at a time: the exact name
// first (one stat, the common case), then a directory scan that compares
// upper-cased names, so "FaxOut", "FAXOUT" and "faxout" reach one folder while
// the host keeps the case it was created with. When several host names differ
// only in case, the first in byte order wins, so every program picks the same
// one. ".." stops at the drive's root: no DOS path leaves its drive.
//
// Host directory names of the tree above the system's own folders may be long
// ("/tmp/velmira-test-1234"), so ResolvePath accepts any component DOS could
// not misread; names that come from records, job files or command lines go
// through IsPlainName, which holds them to plain 8.3 names.

#include "platform/dos/drives.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "platform/dos/dos_error.h"

namespace dos {
namespace {

struct DriveState {
  bool loaded = false;
  std::map<char, std::string> roots;        // drive -> host root without final "/" ("" for "/")
  std::map<char, std::string> current_dir;  // drive -> "\A\B" or "\"
  char current_drive = 'C';
};

DriveState& State() {
  static DriveState state;
  return state;
}

std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

std::string TrimSlashes(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  if (s == "/") return "";
  return s;
}

std::vector<std::string> SplitHost(std::string_view p) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : p) {
    if (c == '/') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

void Load() {
  DriveState& s = State();
  if (s.loaded) return;
  s.loaded = true;
  s.roots.clear();
  s.current_dir.clear();
  s.roots['C'] = "";
  if (const char* env = std::getenv("DOS_DRIVES")) {
    std::string_view v(env);
    while (!v.empty()) {
      size_t end = v.find(';');
      std::string_view item = v.substr(0, end);
      if (item.size() >= 3 && item[1] == '=' && std::isalpha(static_cast<unsigned char>(item[0]))) {
        std::string root(item.substr(2));
        if (!root.empty() && root[0] == '/') {
          char* real = realpath(root.c_str(), nullptr);
          if (real != nullptr) {
            root = real;
            free(real);
          }
          s.roots[static_cast<char>(std::toupper(static_cast<unsigned char>(item[0])))] = TrimSlashes(root);
        }
      }
      if (end == std::string_view::npos) break;
      v.remove_prefix(end + 1);
    }
  }
  for (auto& [drive, root] : s.roots) s.current_dir[drive] = "\\";
  // The current drive and directory follow the host's working directory.
  char buf[4096];
  if (getcwd(buf, sizeof buf) != nullptr) {
    std::string dos = DosPathOfHost(buf);
    if (dos.size() >= 3) {
      s.current_drive = dos[0];
      std::string dir = dos.substr(2);
      if (dir.size() > 1 && dir.back() == '\\') dir.pop_back();
      s.current_dir[dos[0]] = dir;
      return;
    }
  }
  s.current_drive = s.roots.begin()->first;
}

// ASCII case folding, as Upper does, without making a string per entry.
bool SameWithoutCase(const char* name, const std::string& want) {
  size_t i = 0;
  for (; name[i] != 0; ++i) {
    if (i >= want.size() || std::toupper(static_cast<unsigned char>(name[i])) !=
                                std::toupper(static_cast<unsigned char>(want[i])))
      return false;
  }
  return i == want.size();
}

bool BadComponentChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u < 32) return true;
  switch (c) {
    case '"': case '<': case '>': case '|': case '*': case '?': case ':':
      return true;
    default:
      return false;
  }
}

bool IsDirectory(const std::string& host) {
  struct stat st{};
  return stat(host.empty() ? "/" : host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Finds the host entry of dir whose name equals want without regard to case.
// Empty when there is none.
std::string FindEntry(const std::string& dir, const std::string& want) {
  std::string base = dir.empty() ? "" : dir;
  struct stat st{};
  if (lstat((base + "/" + want).c_str(), &st) == 0) return want;
  DIR* d = opendir(dir.empty() ? "/" : dir.c_str());
  if (d == nullptr) return "";
  std::string best;
  while (dirent* e = readdir(d)) {
    const char* name = e->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (SameWithoutCase(name, want) && (best.empty() || best > name)) best = name;
  }
  closedir(d);
  return best;
}

const char* DeviceOf(std::string_view component) {
  std::string up = Upper(component.substr(0, component.find('.')));
  if (up == "NUL") return "NUL";
  if (up == "PRN" || up == "LPT1") return "LPT1";
  if (up == "LPT2") return "LPT2";
  if (up == "LPT3") return "LPT3";
  return nullptr;
}

}  // namespace

void ReloadDrives() {
  State().loaded = false;
  Load();
}

std::string DriveRoot(char drive) {
  Load();
  auto it = State().roots.find(static_cast<char>(std::toupper(static_cast<unsigned char>(drive))));
  if (it == State().roots.end()) return "";
  return it->second.empty() ? "/" : it->second;
}

std::string DosPathOfHost(std::string_view host_path) {
  Load();
  std::string host(host_path);
  if (host.empty() || host[0] != '/') return "";
  // Collapse "." and ".." lexically before matching a drive root.
  std::vector<std::string> parts;
  for (auto& p : SplitHost(host)) {
    if (p == ".") continue;
    if (p == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(p);
  }
  // The drive whose root holds the path; the longest root wins, so an
  // explicitly mapped drive is preferred over C: = "/".
  char best = 0;
  size_t best_len = 0;
  bool found = false;
  for (auto& [drive, root] : State().roots) {
    std::vector<std::string> rparts = SplitHost(root);
    if (rparts.size() > parts.size()) continue;
    if (!std::equal(rparts.begin(), rparts.end(), parts.begin())) continue;
    if (!found || rparts.size() > best_len) {
      best = drive;
      best_len = rparts.size();
      found = true;
    }
  }
  if (!found) return "";
  std::string dos;
  dos += best;
  dos += ":\\";
  for (size_t i = best_len; i < parts.size(); ++i) {
    dos += parts[i];
    if (i + 1 < parts.size()) dos += '\\';
  }
  return dos;
}

uint16_t ResolvePath(std::string_view path, ResolvedPath& out) {
  Load();
  DriveState& s = State();
  out = ResolvedPath{};
  std::string given(path);
  if (given.empty()) return kPathNotFound;
  if (given[0] == '/') {
    given = DosPathOfHost(given);
    if (given.empty()) return kPathNotFound;
  }
  char drive = s.current_drive;
  std::string_view rest = given;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (!std::isalpha(static_cast<unsigned char>(rest[0]))) return kInvalidDrive;
    drive = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
    rest.remove_prefix(2);
  }
  auto root_it = s.roots.find(drive);
  if (root_it == s.roots.end()) return kInvalidDrive;

  std::vector<std::string> parts;
  auto push_components = [&](std::string_view text) -> uint16_t {
    std::string cur;
    auto flush = [&]() -> uint16_t {
      if (cur.empty() || cur == ".") {
        cur.clear();
        return kOk;
      }
      if (cur == "..") {
        if (!parts.empty()) parts.pop_back();
        cur.clear();
        return kOk;
      }
      // DOS drops trailing dots and blanks of a component.
      while (!cur.empty() && (cur.back() == ' ' || cur.back() == '.')) cur.pop_back();
      if (cur.empty()) return kInvalidName;
      for (char c : cur)
        if (BadComponentChar(c)) return kInvalidName;
      parts.push_back(cur);
      cur.clear();
      return kOk;
    };
    for (char c : text) {
      if (c == '\\' || c == '/') {
        if (uint16_t e = flush()) return e;
      } else {
        cur += c;
      }
    }
    return flush();
  };
  bool absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
  if (!absolute) {
    if (uint16_t e = push_components(s.current_dir[drive])) return e;
  }
  if (uint16_t e = push_components(rest)) return e;

  out.drive = drive;
  if (!parts.empty()) {
    if (const char* dev = DeviceOf(parts.back())) {
      out.device = true;
      out.device_name = dev;
      out.dos = dev;
      out.host = "";
      return kOk;
    }
  }
  std::string host = root_it->second;
  std::string dos;
  dos += drive;
  dos += ":\\";
  for (size_t i = 0; i < parts.size(); ++i) {
    bool last = i + 1 == parts.size();
    std::string found = FindEntry(host, parts[i]);
    if (found.empty()) {
      if (!last) return kPathNotFound;
      found = parts[i];
    } else if (!last && !IsDirectory(host + "/" + found)) {
      return kPathNotFound;
    }
    host += "/" + found;
    dos += found;
    if (!last) dos += '\\';
  }
  out.host = host.empty() ? "/" : host;
  out.dos = dos;
  return kOk;
}

std::string HostPathOf(std::string_view path) {
  ResolvedPath r;
  if (ResolvePath(path, r) != kOk || r.device) return "";
  return r.host;
}

bool IsPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8) return false;
  if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3)) return false;
  if (ext.find('.') != std::string_view::npos) return false;
  static const std::string_view kBad = "\"*+,/:;<=>?[\\]|";
  for (char c : name) {
    if (c == '.') continue;
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 33 || kBad.find(c) != std::string_view::npos) return false;
  }
  if (DeviceOf(name) != nullptr) return false;
  return true;
}

std::string JoinPlainName(std::string_view directory, std::string_view name) {
  if (!IsPlainName(name)) return "";
  std::string r(directory);
  if (!r.empty() && r.back() != '\\' && r.back() != '/' && r.back() != ':') r += '\\';
  r += name;
  return r;
}

char CurrentDrive() {
  Load();
  return State().current_drive;
}

uint16_t GetDiskFree(char drive, DiskFree& out) {
  Load();
  if (drive == 0) drive = State().current_drive;
  const std::string root = DriveRoot(drive);
  struct statvfs fs {};
  if (root.empty() || statvfs(root.c_str(), &fs) != 0 || fs.f_frsize == 0) return kInvalidDrive;
  // Sectors of 512 bytes; the cluster is the file system's block.
  constexpr uint32_t kSector = 512;
  out.bytes_per_sector = kSector;
  out.sectors_per_cluster = static_cast<uint32_t>(std::max<unsigned long>(fs.f_frsize / kSector, 1));
  const uint64_t cluster = uint64_t{out.sectors_per_cluster} * kSector;
  const auto clusters = [&](uint64_t blocks) {
    return static_cast<uint32_t>(std::min<uint64_t>(blocks * fs.f_frsize / cluster, UINT32_MAX));
  };
  out.avail_clusters = clusters(fs.f_bavail);
  out.total_clusters = clusters(fs.f_blocks);
  return 0;
}

uint16_t SetCurrentDrive(char drive) {
  Load();
  drive = static_cast<char>(std::toupper(static_cast<unsigned char>(drive)));
  DriveState& s = State();
  if (s.roots.find(drive) == s.roots.end()) return kInvalidDrive;
  s.current_drive = drive;
  std::string host = HostPathOf(std::string(1, drive) + ":" + s.current_dir[drive]);
  if (!host.empty() && chdir(host.c_str()) != 0) return kPathNotFound;
  return kOk;
}

std::string CurrentDirectory(char drive) {
  Load();
  DriveState& s = State();
  if (drive == 0) drive = s.current_drive;
  drive = static_cast<char>(std::toupper(static_cast<unsigned char>(drive)));
  auto it = s.current_dir.find(drive);
  return it == s.current_dir.end() ? std::string("\\") : it->second;
}

uint16_t ChangeDirectory(std::string_view path) {
  Load();
  ResolvedPath r;
  if (uint16_t e = ResolvePath(path, r)) return e;
  if (r.device || !IsDirectory(r.host)) return kPathNotFound;
  DriveState& s = State();
  std::string dir = r.dos.substr(2);  // "\A\B" or "\"
  if (dir.empty()) dir = "\\";
  s.current_dir[r.drive] = dir;
  if (r.drive == s.current_drive && chdir(r.host.c_str()) != 0) return kPathNotFound;
  return kOk;
}

}  // namespace dos
