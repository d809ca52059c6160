#include "platform/cas/casd/casd_config.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/dos/drives.h"
#include "platform/faxnet/config_line.h"
#include "platform/faxnet/network.h"

namespace casd {
namespace {

bool ParseMultiplex(std::string s, int& out) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && s[1] == 'x') {
    s = s.substr(2);
    base = 16;
  } else if (!s.empty() && s.back() == 'h') {
    s.pop_back();
    base = 16;
  }
  if (s.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, base);
  if (*end != '\0' || v < 1 || v > 255) return false;
  out = static_cast<int>(v);
  return true;
}

bool ParseNumber(const std::string& s, int& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (*end != '\0' || v < 0 || v > 1000000) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

bool ParseConfig(std::string_view text, std::vector<LineConfig>& lines, std::string* error) {
  lines.clear();
  std::istringstream in{std::string(text)};
  std::string raw;
  int line_no = 0;
  std::set<int> multiplexes, channels;
  std::set<std::string> numbers;
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(line_no) + ": " + why;
    lines.clear();
    return false;
  };
  while (std::getline(in, raw)) {
    ++line_no;
    const std::vector<std::string> f = faxnet::SplitConfigLine(raw);
    if (f.empty()) continue;
    if (f.size() < 6 || f.size() > 7)
      return fail("want: multiplex, CAS directory, number, station id, sender name, speed [, channel]");
    LineConfig c;
    int mux = 0;
    if (!ParseMultiplex(f[0], mux)) return fail("bad multiplex number \"" + f[0] + "\"");
    c.multiplex = static_cast<uint8_t>(mux);
    c.cas_directory = f[1];
    if (c.cas_directory.empty()) return fail("no CAS directory");
    c.number = faxnet::SplitDialString(f[2]).number;
    if (c.number.empty()) return fail("bad number \"" + f[2] + "\"");
    if (f[3].size() > 20) return fail("station id longer than 20 characters");
    c.station_id = f[3];
    if (f[4].size() > 31) return fail("sender name longer than 31 characters");
    c.sender_name = f[4];
    if (!ParseNumber(f[5], c.speed) || c.speed < 300) return fail("bad speed \"" + f[5] + "\"");
    c.channel = static_cast<int>(lines.size());
    if (f.size() == 7 && !ParseNumber(f[6], c.channel)) return fail("bad channel \"" + f[6] + "\"");
    if (!multiplexes.insert(mux).second) return fail("multiplex number given twice");
    if (!numbers.insert(c.number).second) return fail("number given twice");
    if (!channels.insert(c.channel).second) return fail("channel given twice");
    lines.push_back(c);
  }
  if (lines.empty()) {
    if (error) *error = "no fax line configured";
    return false;
  }
  return true;
}

bool ResolveCasDirectory(LineConfig& line, std::string* error) {
  std::string path = line.cas_directory;
  while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  // Resolve (and create) one component at a time: only the last component
  // of a path may be missing when it is resolved.
  size_t start = 0;
  if (path.size() >= 2 && path[1] == ':') start = 2;
  for (size_t i = start; i <= path.size(); ++i) {
    if (i != path.size() && path[i] != '\\' && path[i] != '/') continue;
    const std::string prefix = path.substr(0, i);
    if (prefix.empty() || prefix.size() == start) continue;
    dos::ResolvedPath r;
    const uint16_t err = dos::ResolvePath(prefix, r);
    if (err != 0 || r.device) {
      if (error) *error = "CAS directory " + line.cas_directory + ": DOS error " + std::to_string(err);
      return false;
    }
    struct stat st;
    if (stat(r.host.c_str(), &st) != 0 && mkdir(r.host.c_str(), 0777) != 0) {
      if (error) *error = "cannot create " + r.host;
      return false;
    }
  }
  dos::ResolvedPath r;
  const uint16_t err = dos::ResolvePath(path, r);
  struct stat st;
  if (err != 0 || stat(r.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (error) *error = "CAS directory " + line.cas_directory + " cannot be used";
    return false;
  }
  std::string dos_form = r.dos;
  if (dos_form.empty() || dos_form.back() != '\\') dos_form += '\\';
  if (dos_form.size() > 66) {
    if (error) *error = "CAS directory " + dos_form + " is longer than 66 characters";
    return false;
  }
  line.cas_directory = dos_form;
  line.host_directory = r.host;
  return true;
}

bool LoadConfig(const std::string& path, std::vector<LineConfig>& lines, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  if (!ParseConfig(ss.str(), lines, error)) {
    if (error) *error = path + ": " + *error;
    return false;
  }
  for (LineConfig& l : lines)
    if (!ResolveCasDirectory(l, error)) return false;
  return true;
}

}  // namespace casd
