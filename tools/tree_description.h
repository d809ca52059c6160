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

#include <array>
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

// A routing group of FaxIn\Inbound\Groups.dat and its member file.
struct GroupDescription {
  std::string routing_code;
  std::string group_file;            // default: the code's first 8 characters + ".GRP"
  std::vector<std::string> members;  // user ids
};

// A route of FaxIn\Inbound\CSIGROUP.dat for one remote station id.
struct CsiRouteDescription {
  std::string remote_id;
  int16_t print_port = 0;  // 0 none, 1 LPT1, 2 LPT2, 3 LPT3
  int16_t print_type = 0;  // 0 PCL, 1 PostScript
  std::string group = "None";
  std::string group_file;  // default: the named group's member file
  std::string user = "None";
};

// A mail user of INI\VMMail.dat.
struct MailUserDescription {
  std::string user_name;
  std::array<std::string, 4> lines;  // M:, P:, D:, L:
  std::string cover_page;
  int16_t mail_kind = 0;  // 1 MSM, 2 CCM, 3 WPO, 4 MHS, 5 NOT
};

struct TreeDescription {
  std::vector<server::ServerConfigRecord> servers;
  std::vector<UserDescription> users;
  std::vector<GroupDescription> groups;
  std::vector<CsiRouteDescription> csi_routes;
  std::vector<MailUserDescription> mail_users;
};

// Parses a description. False with error "line N: ..." for the first line
// that is not understood.
bool ParseDescription(std::string_view text, TreeDescription& out, std::string& error);

}  // namespace tools
