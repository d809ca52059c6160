#include "tools/client_description.h"

#include "dosclient/address_book.h"
#include "dosclient/address_groups.h"
#include "dosclient/folder_files.h"
#include "dosclient/folders.h"
#include "dosclient/record_status.h"
#include "dosclient/user_record.h"
#include "platform/dos/dos_file.h"
#include "server/text_util.h"

namespace tools {
namespace {

std::vector<std::string>& Warnings() {
  static std::vector<std::string> warnings;
  return warnings;
}

bool BookWord(const std::string& word, bool& private_book, std::string& problem) {
  const std::string upper = server::UpperCase(word);
  if (upper == "PUBLIC" || upper == "PRIVATE") {
    private_book = upper == "PRIVATE";
    return true;
  }
  problem = "\"" + word + "\" is not public or private";
  return false;
}

}  // namespace

bool ClientUserLine(const std::vector<std::string>& words, ClientParts& parts, bool& handled, std::string& problem) {
  const std::string key = server::UpperCase(words[0]);
  handled = key == "FOLDER" || key == "SHARED_FOLDER" || key == "ADDRESS" || key == "GROUP";
  if (!handled) return false;
  if (key == "FOLDER" || key == "SHARED_FOLDER") {
    if (words.size() < 2 || (key == "FOLDER" && words.size() != 2)) {
      problem = "\"" + words[0] + "\" needs a folder name" + (key == "FOLDER" ? " only" : " and its members");
      return false;
    }
    parts.folders.push_back({words[1], key == "SHARED_FOLDER", {words.begin() + 2, words.end()}});
    if (parts.folders.back().members.size() > dosclient::kSharedMembers) {
      problem = "a shared folder has at most 20 members";
      return false;
    }
    return true;
  }
  if (key == "ADDRESS") {
    ClientAddress address;
    if (words.size() != 5) {
      problem = "\"address\" needs public or private, a name, a company and a fax number";
      return false;
    }
    if (!BookWord(words[1], address.private_book, problem)) return false;
    address.name = words[2];
    address.company = words[3];
    address.fax_number = words[4];
    parts.addresses.push_back(address);
    return true;
  }
  ClientGroup group;
  if (words.size() < 3) {
    problem = "\"group\" needs public or private and a name";
    return false;
  }
  if (!BookWord(words[1], group.private_group, problem)) return false;
  group.name = words[2];
  group.members.assign(words.begin() + 3, words.end());
  parts.groups.push_back(group);
  return true;
}

bool WriteClientParts(const std::string& root, const std::string& user_id, const ClientParts& parts,
                      std::string& error) {
  dosclient::UserRecord user;
  user.user_id = user_id;
  if (!dosclient::LoadUserRecord(root, user)) {
    error = "no user " + user_id + " in " + root + "INI\\USERS.DAT";
    return false;
  }
  Warnings().clear();
  dosclient::SetWarningBoxHandler([](std::string_view text) { Warnings().emplace_back(text); });
  auto failed = [&](const std::string& what) {
    error = user_id + ": " + what + (Warnings().empty() ? "" : " (" + Warnings().front() + ")");
    dosclient::SetWarningBoxHandler(nullptr);
    return false;
  };
  // The private folder list with the three standard folders, whose slots
  // and files the user's record came with.
  if (!dos::Exists(dosclient::PrivateFolderPath(root, user_id))) {
    static constexpr const char* kStandard[] = {"Error", "Default", "Incoming"};
    for (int slot = 0; slot < 3; ++slot)
      if (!dosclient::InsertPrivateFolder(root, user_id, dosclient::FolderId(user.user_number, slot), kStandard[slot]))
        return failed("standard folders");
  }
  for (const ClientFolder& folder : parts.folders) {
    const std::string id = dosclient::AddFolder(root, user_id, user.user_number, folder.name);
    if (id.empty() || !Warnings().empty()) return failed("folder \"" + folder.name + "\"");
    dosclient::MakeFolderFile(root, id);
    if (!folder.shared) continue;
    if (!dosclient::ShareFolder(root, user_id, id)) return failed("shared folder \"" + folder.name + "\"");
    std::optional<dosclient::SharedFolder> shared = dosclient::FindSharedFolder(root, id);
    if (!shared) return failed("shared folder \"" + folder.name + "\"");
    for (size_t i = 0; i < folder.members.size(); ++i) shared->members[i] = folder.members[i];
    if (!dosclient::ChangeSharedFolder(root, *shared)) return failed("members of \"" + folder.name + "\"");
  }
  const std::string private_book = user_id + ".Dat";
  for (const ClientAddress& address : parts.addresses) {
    dosclient::AddressEntry entry;
    entry.name = address.name;
    entry.company = address.company;
    entry.fax_number = address.fax_number;
    if (!dosclient::InsertAddress(root, address.private_book ? private_book : "Phone.dat", user.user_number, entry))
      return failed("address \"" + address.name + "\"");
  }
  for (const ClientGroup& group : parts.groups) {
    std::string line = group.name;
    if (!dosclient::InsertGroup(root, user.user_number, line, group.private_group))
      return failed("group \"" + group.name + "\"");
    const std::string file = dosclient::FindGroupFile(root, dosclient::StampOfLine(line, 40));
    tui::TStringCollection book;
    dosclient::ListAddresses(root, group.private_group ? private_book : "Phone.dat", book);
    records::PositionBlock block{};
    if (file.empty() || !dosclient::OpenGroupMembers(block, root, file)) return failed("group \"" + group.name + "\"");
    for (const std::string& name : group.members) {
      bool found = false;
      for (int i = 0; i < book.Count() && !found; ++i) {
        std::string listed = book.Text(i).substr(0, 32);
        while (!listed.empty() && listed.back() == ' ') listed.pop_back();
        if (listed != name) continue;
        std::vector<uint8_t> member = dosclient::MemberFromLine(book.Text(i));
        found = dosclient::InsertGroupMember(block, user.user_number, member);
      }
      if (!found) {
        dosclient::CloseGroupMembers(block);
        return failed("member \"" + name + "\" of group \"" + group.name + "\"");
      }
    }
    dosclient::CloseGroupMembers(block);
  }
  dosclient::SetWarningBoxHandler(nullptr);
  return true;
}

}  // namespace tools
