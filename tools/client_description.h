// The DOS client's part of a tree description: under a user section,
//
//   folder "Name"                                 a private folder
//   shared_folder "Name" [member ...]             a folder the user shares
//   address public|private "Name" "Company" "Fax number"
//   group public|private "Name" ["Member name" ...]
//
// A group's members are copies of the entries of that name in the same
// book (public: Phone.dat; private: the user's own). Texts are written in
// code page 861 as the client's user types them, and stored as it stores
// them.
#pragma once

#include <string>
#include <vector>

namespace tools {

struct ClientFolder {
  std::string name;
  bool shared = false;
  std::vector<std::string> members;
};

struct ClientAddress {
  bool private_book = false;
  std::string name, company, fax_number;
};

struct ClientGroup {
  bool private_group = false;
  std::string name;
  std::vector<std::string> members;  // address names
};

struct ClientParts {
  std::vector<ClientFolder> folders;
  std::vector<ClientAddress> addresses;
  std::vector<ClientGroup> groups;
  bool empty() const { return folders.empty() && addresses.empty() && groups.empty(); }
};

// One line of a user section (its words, the key first). handled is false
// when the key is none of the client's; problem says what is wrong with a
// line that is.
bool ClientUserLine(const std::vector<std::string>& words, ClientParts& parts, bool& handled, std::string& problem);

// Writes the parts of the user (already stored in INI\USERS.DAT) through
// the client's own routines.
bool WriteClientParts(const std::string& root, const std::string& user_id, const ClientParts& parts,
                      std::string& error);

}  // namespace tools
