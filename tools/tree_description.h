// The tree tool's description of a shared tree: a small text file naming
// servers with their lines, and users. Format (tools/README.md):
//
//   server 1
//     retries 3
//     line 1
//       mplx 203
//   user Anna
//     number 1
//
// A section word ("server", "line", "user") opens a section; every other
// line is a key and a value for the section open at that point. Blank lines
// and text from a "#" that starts a word to the end of the line are
// ignored; a value in double quotes keeps blanks and "#".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/server_config.h"
#include "tools/client_description.h"

namespace tools {

struct UserDescription {
  std::string user_id;
  std::string name;
  std::string password;
  std::string cover_page;
  std::string routing_id;
  std::string server_text;
  std::string barred_prefix;
  int16_t number = -1;         // -1: the next free number
  int16_t queue_level = 2;
  int16_t default_phonebook = 0;
  uint8_t inbound_mail = 0;
  // The settings file INI\<user>.CFG.
  int16_t fax_type = 0;
  int16_t printer_type = 0;
  int16_t printer_port = 0;
  int16_t cover_default = 0;
  int16_t hard_copy_default = 0;
  int16_t priority_default = 0;
  // The last document number of the cabinet counter file.
  uint16_t last_document = 0;
  // Folders, address entries and groups, written by the client's routines.
  ClientParts client;
};

struct TreeDescription {
  std::vector<server::ServerConfigRecord> servers;
  std::vector<UserDescription> users;
};

// Parses a description. False with error "line N: ..." for the first line
// that is not understood.
bool ParseDescription(std::string_view text, TreeDescription& out, std::string& error);

}  // namespace tools
