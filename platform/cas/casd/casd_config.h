// The CAS driver's configuration: one fax line per line of the file.
//
//   ; multiplex  CAS directory  number   station id     sender name     speed  [channel]
//   CBh          C:\CAS1\       5551001  "+1 555 1001"  "Velmira Fax"   9600
//
// The multiplex number is decimal (203), hexadecimal with an h (CBh) or
// with 0x (0xCB), 1 to 255. The CAS directory is a DOS path (or a host
// path under a mapped drive), at most 66 characters; it is created when
// missing. The station id (at most 20 characters) is what the other end of
// a call sees; the sender name (at most 31) is what the external data block
// offers. The speed is in bits per second. The channel (default: the line's
// place in the file, from 0) is the line's number for function E3h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace casd {

struct LineConfig {
  uint8_t multiplex = 0xCB;
  std::string cas_directory;   // DOS path, ends in "\"
  std::string host_directory;  // host path of the CAS directory
  std::string number;
  std::string station_id;
  std::string sender_name;
  int speed = 9600;
  int channel = 0;
};

// Parses the text of a configuration; *error names the first bad line.
bool ParseConfig(std::string_view text, std::vector<LineConfig>& lines, std::string* error);
// Reads the file, parses it, and resolves (creating) each CAS directory.
bool LoadConfig(const std::string& path, std::vector<LineConfig>& lines, std::string* error);
// Resolves the CAS directory of one line through the DOS drives, creating
// it when missing; fills cas_directory (canonical, with the final "\") and
// host_directory.
bool ResolveCasDirectory(LineConfig& line, std::string* error);

}  // namespace casd
