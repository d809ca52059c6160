#include "platform/win16/profile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win16/profile_file.h"

namespace win16 {
namespace {

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

bool SameName(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

// The file as lines, each without its line end.
struct Ini {
  std::vector<std::string> lines;

  explicit Ini(const std::string& text) {
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      start = end + 1;
    }
  }
  std::string Text() const {
    std::string out;
    for (const std::string& line : lines) out += line + "\r\n";
    return out;
  }

  // A header's name, or false when the line is no header.
  static bool Header(const std::string& line, std::string& name) {
    const std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[') return false;
    const size_t close = t.find(']');
    if (close == std::string::npos) return false;
    name = Trim(t.substr(1, close - 1));
    return true;
  }
  // A key line's key and value; false for comments, blanks and headers.
  static bool Entry(const std::string& line, std::string& key, std::string& value) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '[') return false;
    const size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    return true;
  }

  // The first section of that name: its header line and the line after its
  // last line. False when there is none.
  bool Section(const char* section, size_t& header, size_t& end) const {
    std::string name;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (!Header(lines[i], name) || !SameName(name, section)) continue;
      header = i;
      end = i + 1;
      while (end < lines.size() && !Header(lines[end], name)) ++end;
      return true;
    }
    return false;
  }
  std::vector<std::string> SectionNames() const {
    std::vector<std::string> names;
    std::string name;
    for (const std::string& line : lines) {
      if (Header(line, name)) names.push_back(name);
    }
    return names;
  }
  std::vector<std::string> Keys(size_t header, size_t end) const {
    std::vector<std::string> keys;
    std::string key, value;
    for (size_t i = header + 1; i < end; ++i) {
      if (Entry(lines[i], key, value)) keys.push_back(key);
    }
    return keys;
  }
  // The line of a key in a section, or npos.
  size_t Find(size_t header, size_t end, const char* key) const {
    std::string k, value;
    for (size_t i = header + 1; i < end; ++i) {
      if (Entry(lines[i], k, value) && SameName(k, key)) return i;
    }
    return std::string::npos;
  }
};

int CopyValue(const std::string& value, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  const size_t n = std::min(value.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

int CopyList(const std::vector<std::string>& names, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  if (size == 1) {
    buffer[0] = '\0';
    return 0;
  }
  size_t used = 0;
  const auto room = static_cast<size_t>(size);
  for (const std::string& name : names) {
    if (used + name.size() + 2 > room) {
      // Cut: as much of this name as fits, then the two 0s.
      const size_t part = room - 2 - used;
      std::memcpy(buffer + used, name.data(), part);
      buffer[room - 2] = '\0';
      buffer[room - 1] = '\0';
      return size - 2;
    }
    std::memcpy(buffer + used, name.c_str(), name.size() + 1);
    used += name.size() + 1;
  }
  buffer[used] = '\0';
  if (used == 0) buffer[1] = '\0';  // an empty list is two 0s as well
  return static_cast<int>(used);
}

}  // namespace

int GetPrivateProfileString(const char* section, const char* key, const char* deflt, char* buffer,
                            int size, const char* file) {
  const std::string path = SettingsHostPath(file == nullptr ? "" : file);
  std::optional<std::string> text;
  if (!path.empty()) text = ReadWholeFile(path);
  const Ini ini(text ? *text : std::string());
  if (section == nullptr) return CopyList(ini.SectionNames(), buffer, size);
  size_t header = 0, end = 0;
  const bool found = ini.Section(section, header, end);
  if (key == nullptr) return CopyList(found ? ini.Keys(header, end) : std::vector<std::string>(), buffer, size);
  if (found) {
    const size_t line = ini.Find(header, end, key);
    std::string k, value;
    if (line != std::string::npos && Ini::Entry(ini.lines[line], k, value)) return CopyValue(value, buffer, size);
  }
  std::string fallback = deflt == nullptr ? "" : deflt;
  while (!fallback.empty() && (fallback.back() == ' ' || fallback.back() == '\t')) fallback.pop_back();
  return CopyValue(fallback, buffer, size);
}

UINT GetPrivateProfileInt(const char* section, const char* key, int deflt, const char* file) {
  if (section == nullptr || key == nullptr) return static_cast<UINT>(deflt);
  // A marker no value can hold tells a missing key from an empty one.
  static const char kMissing[] = "\x01missing";
  char value[64];
  GetPrivateProfileString(section, key, kMissing, value, sizeof value, file);
  if (std::strcmp(value, kMissing) == 0) return static_cast<UINT>(deflt);
  unsigned long number = 0;
  for (const char* p = value; *p >= '0' && *p <= '9'; ++p) number = number * 10 + static_cast<unsigned>(*p - '0');
  return static_cast<UINT>(number);
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file) {
  if (section == nullptr) return key == nullptr && value == nullptr ? 1 : 0;
  const std::string path = SettingsHostPath(file == nullptr ? "" : file);
  if (path.empty()) return 0;
  const bool ok = ChangeWholeFile(path, [&](std::string& text) {
    Ini ini(text);
    size_t header = 0, end = 0;
    const bool found = ini.Section(section, header, end);
    if (key == nullptr) {
      if (!found) return false;
      ini.lines.erase(ini.lines.begin() + static_cast<long>(header), ini.lines.begin() + static_cast<long>(end));
    } else if (value == nullptr) {
      if (!found) return false;
      const size_t line = ini.Find(header, end, key);
      if (line == std::string::npos) return false;
      ini.lines.erase(ini.lines.begin() + static_cast<long>(line));
    } else if (!found) {
      if (!ini.lines.empty() && !Trim(ini.lines.back()).empty()) ini.lines.push_back("");
      ini.lines.push_back(std::string("[") + section + "]");
      ini.lines.push_back(std::string(key) + "=" + value);
    } else {
      const size_t line = ini.Find(header, end, key);
      if (line != std::string::npos) {
        std::string k, old;
        Ini::Entry(ini.lines[line], k, old);
        ini.lines[line] = k + "=" + value;
      } else {
        size_t at = end;  // after the section's last line that is not blank
        while (at > header + 1 && Trim(ini.lines[at - 1]).empty()) --at;
        ini.lines.insert(ini.lines.begin() + static_cast<long>(at), std::string(key) + "=" + value);
      }
    }
    text = ini.Text();
    return true;
  });
  return ok ? 1 : 0;
}

int GetProfileString(const char* section, const char* key, const char* deflt, char* buffer, int size) {
  return GetPrivateProfileString(section, key, deflt, buffer, size, "WIN.INI");
}

UINT GetProfileInt(const char* section, const char* key, int deflt) {
  return GetPrivateProfileInt(section, key, deflt, "WIN.INI");
}

BOOL WriteProfileString(const char* section, const char* key, const char* value) {
  return WritePrivateProfileString(section, key, value, "WIN.INI");
}

}  // namespace win16
