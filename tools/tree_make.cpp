#include "tools/tree_make.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "dosclient/cabinet_counter.h"
#include "dosclient/user_record.h"
#include "dosclient/user_settings.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/drives.h"
#include "server/hex_text.h"
#include "server/records/create_spec.h"
#include "server/records/record_manager.h"
#include "server/records/record_walk.h"
#include "server/records/routing_records.h"
#include "tools/record_table.h"

namespace tools {
namespace {

using records::PositionBlock;

// The files a make may write (the folders of users, settings, books,
// cabinets, folder files and routing tables), copied aside before the
// first write and put back when a later write fails: a make that fails on
// its way changes nothing.
class TreeUndo {
 public:
  explicit TreeUndo(const std::string& root) {
    for (const char* folder : {"INI", "Folders", "Cabinets", "Addrbks", "FaxIn\\Inbound"}) {
      const std::string host = dos::HostPathOf(root + folder);
      if (!host.empty()) folders_.push_back(host);
    }
  }
  ~TreeUndo() {
    std::error_code ignored;
    if (!copy_.empty()) std::filesystem::remove_all(copy_, ignored);
  }
  bool Keep(std::string& error) {
    char pattern[] = "/tmp/velmira-tree-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      error = "no room for the copy that undoes a failed make";
      return false;
    }
    copy_ = pattern;
    std::error_code failed;
    for (size_t i = 0; i < folders_.size() && !failed; ++i) {
      const std::filesystem::path aside = copy_ / std::to_string(i);
      std::filesystem::create_directory(aside, failed);
      for (const auto& entry : std::filesystem::directory_iterator(folders_[i], failed)) {
        if (failed || !entry.is_regular_file()) continue;
        std::filesystem::copy_file(entry.path(), aside / entry.path().filename(), failed);
        if (failed) break;
      }
    }
    if (failed) error = "the tree's files could not be copied aside: " + failed.message();
    return !failed;
  }
  void Restore() {
    std::error_code ignored;
    for (size_t i = 0; i < folders_.size(); ++i) {
      const std::filesystem::path aside = copy_ / std::to_string(i);
      std::vector<std::filesystem::path> made;
      for (const auto& entry : std::filesystem::directory_iterator(folders_[i], ignored))
        if (entry.is_regular_file() && !std::filesystem::exists(aside / entry.path().filename()))
          made.push_back(entry.path());
      for (const auto& path : made) std::filesystem::remove(path, ignored);
      for (const auto& entry : std::filesystem::directory_iterator(aside, ignored))
        std::filesystem::copy_file(entry.path(), std::filesystem::path(folders_[i]) / entry.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing, ignored);
    }
  }

 private:
  std::vector<std::string> folders_;
  std::filesystem::path copy_;
};

std::vector<uint8_t> PathKey(const std::string& path) {
  std::vector<uint8_t> key(std::max<size_t>(path.size() + 1, 255), 0);
  std::copy(path.begin(), path.end(), key.begin());
  return key;
}

uint16_t Call(uint16_t operation, PositionBlock& block, std::vector<uint8_t>& data,
              std::vector<uint8_t>& key, int16_t key_number = 0) {
  uint16_t length = static_cast<uint16_t>(data.size());
  return records::RecordManagerCall(operation, block, data.data(), length, key.data(), key_number,
                                    static_cast<uint16_t>(key.size()));
}

bool Failed(uint16_t status, const std::string& what, std::string& error) {
  if (status == 0) return false;
  error = what + ": status " + std::to_string(status);
  return true;
}

std::vector<uint8_t> OwnerData() {
  const std::string owner = records::OwnerName();
  std::vector<uint8_t> name(owner.begin(), owner.end());
  name.push_back(0);
  return name;
}

bool MakeFolder(const std::string& path, std::string& error) {
  uint8_t attributes = 0;
  if (dos::GetAttributes(path, attributes) == 0 && (attributes & dos::kAttrDirectory)) return true;
  if (uint16_t result = dos::MakeDirectory(path)) {
    error = path + ": DOS error " + std::to_string(result);
    return false;
  }
  return true;
}

// Gives the file the owner name, as the Windows client leaves USERS.DAT and
// FSERV30.DAT: the name is needed for every access. A file that has it
// already is left as it is.
bool SetOwner(const std::string& path, std::string& error) {
  std::vector<uint8_t> key = PathKey(path);
  PositionBlock block{};
  std::vector<uint8_t> data = OwnerData();
  if (Failed(Call(records::kOpOpen, block, data, key), path + ": open", error)) return false;
  data = OwnerData();
  std::vector<uint8_t> owner_key = OwnerData();
  owner_key.resize(255, 0);
  const uint16_t status = Call(records::kOpSetOwner, block, data, owner_key, records::kOwnerRequiredAlways);
  std::vector<uint8_t> nothing(1, 0);
  Call(records::kOpClose, block, nothing, key);
  return status == 0 || status == records::kOwnerAlreadySet || !Failed(status, path + ": owner", error);
}

// Writes the user's record over the stored one of the same user id.
bool UpdateUser(const std::string& root, const dosclient::UserRecord& user, std::string& error) {
  const std::string path = dosclient::UserFilePath(root);
  std::vector<uint8_t> key = PathKey(path);
  PositionBlock block{};
  std::vector<uint8_t> data = OwnerData();
  if (Failed(Call(records::kOpOpen, block, data, key), path + ": open", error)) return false;
  std::vector<uint8_t> found(dosclient::kUserRecordLength, 0);
  std::vector<uint8_t> id_key(255, 0);
  std::copy(user.user_id.begin(), user.user_id.end(), id_key.begin());
  std::vector<uint8_t> record = dosclient::EncodeUserRecord(user);
  const std::string what = path + ": user " + user.user_id;
  bool ok = !Failed(Call(records::kOpGetEqual, block, found, id_key), what + " read", error) &&
            !Failed(Call(records::kOpUpdate, block, record, id_key), what + " update", error);
  std::vector<uint8_t> nothing(1, 0);
  Call(records::kOpClose, block, nothing, key);
  return ok;
}

bool WriteUser(const std::string& root, const UserDescription& described, int16_t number, bool stored,
               std::string& error) {
  dosclient::UserRecord user;
  user.user_id = described.user_id;
  user.user_name = described.name;
  user.password = described.password;
  user.cover_page = described.cover_page;
  user.routing_id = described.routing_id;
  user.server_text = described.server_text;
  user.barred_prefix = described.barred_prefix;
  user.default_phonebook = described.default_phonebook;
  user.queue_level = described.queue_level;
  user.inbound_mail = described.inbound_mail;
  user.user_number = number;
  if (stored) {
    if (!UpdateUser(root, user, error)) return false;
  } else if (Failed(dosclient::InsertUserRecord(root, user), dosclient::UserFilePath(root) + ": user " + user.user_id,
                    error)) {
    return false;
  }

  dosclient::UserSettingsRecord settings;
  settings.cover_default = described.cover_default;
  settings.hard_copy_default = described.hard_copy_default;
  settings.priority_default = described.priority_default;
  settings.hotkey_char = dosclient::kDefaultHotkeyChar;
  settings.hotkey_scan = dosclient::kDefaultHotkeyScan;
  settings.fax_type = described.fax_type;
  settings.user_id = user.user_id;
  settings.root_dir = root;
  settings.printer_type = described.printer_type;
  settings.printer_port = described.printer_port;
  if (uint16_t result = dosclient::WriteUserSettingsRecord(root, user.user_id, settings)) {
    error = dosclient::UserSettingsPath(root, user.user_id) + ": DOS error " + std::to_string(result);
    return false;
  }

  // The three standard folders, slots 00 "Error", 01 "Default", 02 "Incoming",
  // taken in the cabinet counter file as the DOS client takes them. A folder
  // file that exists keeps its entries (a create never replaces a file).
  for (int slot = 0; slot < 3; ++slot) {
    const std::string folder = root + "Folders\\" + FolderId(number, slot) + ".DAT";
    std::vector<uint8_t> key = PathKey(folder);
    std::vector<uint8_t> file_spec = FolderFileSpec();
    PositionBlock none{};
    if (Failed(Call(records::kOpCreate, none, file_spec, key), folder + ": create", error)) return false;
  }
  // A counter file that exists keeps its folders and filing counters, and
  // its document number never goes back, so that no document name is given
  // out twice.
  const std::string counter_path = dosclient::CabinetCounterPath(root, user.user_id);
  server::CounterStep step = server::CounterStep::kNone;
  const uint16_t result = dosclient::UpdateCabinetCounter(
      counter_path, true,
      [&described](dosclient::CabinetCounterFile& counter) {
        for (int slot = 0; slot < 3; ++slot) counter.slots[slot].in_use = 1;
        uint16_t& document = counter.slots[dosclient::kDocumentSlot].counter;
        document = std::max(document, described.last_document);
        return true;
      },
      step, 5);
  if (result != 0) {
    error = counter_path + ": DOS error " + std::to_string(result);
    return false;
  }
  return true;
}

// Makes the record file (kept when it exists with the same description) and
// inserts the records; a record whose key is stored already replaces it.
bool WriteRecordFile(const std::string& path, const records::FileSpec& layout,
                     const std::vector<std::vector<uint8_t>>& stored, std::string& error) {
  std::vector<uint8_t> key = PathKey(path);
  PositionBlock none{};
  std::vector<uint8_t> file_spec = records::EncodeCreateSpec(layout);
  if (Failed(Call(records::kOpCreate, none, file_spec, key), path + ": create", error)) return false;
  PositionBlock block{};
  std::vector<uint8_t> data(layout.record_length, 0);
  if (Failed(Call(records::kOpOpen, block, data, key), path + ": open", error)) return false;
  bool ok = true;
  for (size_t i = 0; ok && i < stored.size(); ++i) {
    std::vector<uint8_t> record = stored[i];
    std::vector<uint8_t> record_key(256, 0);
    const records::KeySegment& segment = layout.keys[0].segments[0];
    std::copy_n(record.begin() + segment.position - 1, segment.length, record_key.begin());
    std::vector<uint8_t> found(layout.record_length, 0);
    const bool unique = !layout.keys[0].duplicates;
    if (unique && Call(records::kOpGetEqual, block, found, record_key) == 0)
      ok = !Failed(Call(records::kOpUpdate, block, record, record_key), path + ": update", error);
    else
      ok = !Failed(Call(records::kOpInsert, block, record, record_key), path + ": insert", error);
  }
  std::vector<uint8_t> nothing(1, 0);
  Call(records::kOpClose, block, nothing, key);
  return ok;
}

bool WriteRouting(const std::string& root, const TreeDescription& description, std::string& error) {
  const std::string inbound = root + "FaxIn\\Inbound\\";
  if (!description.groups.empty()) {
    std::vector<std::vector<uint8_t>> groups;
    for (const GroupDescription& group : description.groups) {
      if (!dos::IsPlainName(group.group_file)) {
        error = "group " + group.routing_code + ": \"" + group.group_file + "\" is no plain 8.3 file name";
        return false;
      }
      std::vector<uint8_t> record(records::kRoutingGroupLength, 0);
      records::PutText(record, records::kGroupRoutingCode, group.routing_code);
      records::PutText(record, records::kGroupFile, group.group_file);
      groups.push_back(record);
      std::vector<std::vector<uint8_t>> members;
      for (const std::string& member : group.members) {
        std::vector<uint8_t> entry(records::kRoutingMemberLength, 0);
        records::PutText(entry, records::kMemberUserId, member.substr(0, 20));
        members.push_back(entry);
      }
      if (!WriteRecordFile(inbound + group.group_file, records::RoutingMemberFileSpec(), members, error))
        return false;
    }
    if (!WriteRecordFile(inbound + "Groups.dat", records::RoutingGroupFileSpec(), groups, error)) return false;
  }
  if (!description.csi_routes.empty()) {
    std::vector<std::vector<uint8_t>> routes;
    for (const CsiRouteDescription& route : description.csi_routes) {
      std::vector<uint8_t> record(records::kCsiRouteLength, 0);
      records::PutText(record, records::kCsiRemoteId, route.remote_id);
      records::PutInt(record, records::kCsiPrintPort, route.print_port);
      records::PutInt(record, records::kCsiPrintType, route.print_type);
      records::PutText(record, records::kCsiGroup, route.group);
      records::PutText(record, records::kCsiGroupFile, route.group_file);
      records::PutText(record, records::kCsiUser, route.user);
      routes.push_back(record);
    }
    if (!WriteRecordFile(inbound + "CSIGROUP.dat", records::CsiRouteFileSpec(), routes, error)) return false;
  }
  if (!description.mail_users.empty()) {
    std::vector<std::vector<uint8_t>> users;
    const records::Field lines[] = {records::kMailLineM, records::kMailLineP, records::kMailLineD,
                                    records::kMailLineL};
    for (const MailUserDescription& mail : description.mail_users) {
      std::vector<uint8_t> record(records::kMailUserLength, 0);
      records::PutText(record, records::kMailUserName, mail.user_name);
      std::string address;
      for (size_t k = 0; k < 4; ++k) {
        records::PutText(record, lines[k], mail.lines[k]);
        address += mail.lines[k];
      }
      records::PutText(record, records::kMailAddress, address);
      records::PutText(record, records::kMailCoverPage, mail.cover_page);
      records::PutInt(record, records::kMailKind, mail.mail_kind);
      users.push_back(record);
    }
    // VMMail.dat's key 0 holds duplicates: each mail user is inserted.
    if (!WriteRecordFile(root + "INI\\VMMail.dat", records::MailUserFileSpec(), users, error)) return false;
  }
  return true;
}

// The users stored in USERS.DAT: user id, user number.
std::map<std::string, int> StoredUsers(const std::string& root) {
  std::map<std::string, int> users;
  for (const std::vector<uint8_t>& bytes :
       records::ReadAllRecords(dosclient::UserFilePath(root), dosclient::kUserRecordLength, 0, records::OwnerName())) {
    const dosclient::UserRecord user = dosclient::DecodeUserRecord(bytes);
    users[user.user_id] = user.user_number;
  }
  return users;
}

}  // namespace

std::string TreeRoot(std::string_view given) {
  std::string root(given);
  if (!root.empty() && root[0] == '/') {
    const std::string dos_root = dos::DosPathOfHost(root);
    if (!dos_root.empty()) root = dos_root;
  } else {
    dos::ResolvedPath resolved;
    if (dos::ResolvePath(root, resolved) == 0) root = resolved.dos;
  }
  if (root.empty() || root.back() != '\\') root += '\\';
  return root;
}

bool MakeFolders(const std::string& root, const std::vector<int>& gates, std::string& error) {
  std::vector<std::string> folders = {"INI",     "Docs",     "FaxOut",  "FaxIn",  "FaxIn\\Inbound",
                                      "Folders", "Cabinets", "Addrbks", "Attach", "Coverpgs"};
  for (int gate : gates) folders.push_back("GATE" + std::to_string(gate));
  std::string base = root;
  if (base.size() > 3 && base.back() == '\\') base.pop_back();
  if (!MakeFolder(base, error)) return false;
  for (const std::string& folder : folders)
    if (!MakeFolder(root + folder, error)) return false;
  return true;
}

std::vector<uint8_t> ServerFileSpec() {
  records::FileSpec file_spec;
  file_spec.record_length = server::kServerConfigLength;
  records::Key number;
  number.segments.push_back({1, 2, records::kKeyExtendedType, records::kTypeInteger});
  file_spec.keys.push_back(number);
  return records::EncodeCreateSpec(file_spec);
}

std::vector<uint8_t> FolderFileSpec() {
  records::FileSpec file_spec;
  file_spec.record_length = kFolderEntryLength;
  records::Key moment;
  moment.segments.push_back({1, 4, records::kKeyExtendedType | records::kKeySegmented, records::kTypeDate});
  moment.segments.push_back({5, 9, records::kKeyExtendedType, records::kTypeZString});
  records::Key entry;
  entry.duplicates = true;
  entry.modifiable = true;
  const uint16_t flags = records::kKeyExtendedType | records::kKeyDuplicates | records::kKeyModifiable;
  entry.segments.push_back({307, 9, flags, records::kTypeZString});
  file_spec.keys = {moment, entry};
  return records::EncodeCreateSpec(file_spec);
}

std::string FolderId(int user_number, int slot) {
  return server::Hex3(static_cast<uint16_t>(user_number)) +
         server::Hex4(static_cast<uint16_t>(slot)).substr(2) + "000";
}

bool WriteServers(const std::string& root, const std::vector<server::ServerConfigRecord>& servers,
                  std::string& error) {
  const std::string path = root + "INI\\" + "FSERV30.DAT";
  std::vector<uint8_t> key = PathKey(path);
  PositionBlock none{};
  std::vector<uint8_t> file_spec = ServerFileSpec();
  if (Failed(Call(records::kOpCreate, none, file_spec, key), path + ": create", error)) return false;
  if (!SetOwner(path, error)) return false;

  PositionBlock block{};
  std::vector<uint8_t> data = OwnerData();
  if (Failed(Call(records::kOpOpen, block, data, key), path + ": open", error)) return false;
  bool ok = true;
  for (size_t i = 0; ok && i < servers.size(); ++i) {
    std::vector<uint8_t> record = server::EncodeServerConfig(servers[i]);
    std::vector<uint8_t> found(server::kServerConfigLength, 0);
    std::vector<uint8_t> number_key(255, 0);
    records::PutInt(number_key, server::kCfgServerNumber, servers[i].server_number);
    const std::string what = path + ": server " + std::to_string(servers[i].server_number);
    const uint16_t status = Call(records::kOpGetEqual, block, found, number_key);
    if (status == 0)
      ok = !Failed(Call(records::kOpUpdate, block, record, number_key), what + " update", error);
    else if (status == records::kKeyNotFound)
      ok = !Failed(Call(records::kOpInsert, block, record, number_key), what + " insert", error);
    else
      ok = !Failed(status, what + " read", error);
  }
  std::vector<uint8_t> nothing(1, 0);
  Call(records::kOpClose, block, nothing, key);
  return ok;
}

// A record file that exists must open with the owner name before the tree
// tool writes anything; a missing one is made later.
bool OpensOrIsMissing(const std::string& path, std::string& error) {
  std::vector<uint8_t> key = PathKey(path);
  PositionBlock block{};
  std::vector<uint8_t> data = OwnerData();
  uint16_t length = static_cast<uint16_t>(data.size());
  const uint16_t status = records::RecordManagerCall(records::kOpOpen, block, data.data(), length, key.data(),
                                                     records::kOpenReadOnly, static_cast<uint16_t>(key.size()));
  if (status == 0) {
    std::vector<uint8_t> nothing(1, 0);
    Call(records::kOpClose, block, nothing, key);
    return true;
  }
  if (status == records::kFileNotFound) return true;
  error = path + ": " + OpenFailure(status);
  return false;
}

bool PlanUsers(const std::string& root, const std::vector<UserDescription>& users, std::vector<PlannedUser>& plan,
               std::string& error) {
  if (!users.empty() && !OpensOrIsMissing(dosclient::UserFilePath(root), error)) return false;
  const std::map<std::string, int> stored = StoredUsers(root);
  std::map<int, std::string> owner_of;  // user number: the user id that has it
  for (const auto& [id, number] : stored) owner_of[number] = id;
  // Users without a number keep the one stored, else take the numbers after
  // the highest one given or stored.
  int next_number = 1;
  for (const auto& [id, number] : stored) next_number = std::max(next_number, number + 1);
  for (const UserDescription& user : users) next_number = std::max(next_number, user.number + 1);
  std::set<std::string> described;
  plan.clear();
  for (const UserDescription& user : users) {
    if (!described.insert(user.user_id).second) {
      error = "user " + user.user_id + " is described twice";
      return false;
    }
    const auto found = stored.find(user.user_id);
    const bool is_stored = found != stored.end();
    int number = user.number;
    if (number < 0) number = is_stored ? found->second : next_number++;
    if (number > 4095) {
      error = "user " + user.user_id + ": no user number is left";
      return false;
    }
    const auto taken = owner_of.find(number);
    if (taken != owner_of.end() && taken->second != user.user_id) {
      error = "user " + user.user_id + ": user number " + std::to_string(number) + " belongs to user " + taken->second;
      return false;
    }
    if (is_stored) owner_of.erase(found->second);
    owner_of[number] = user.user_id;
    plan.push_back({&user, static_cast<int16_t>(number), is_stored});
  }
  return true;
}

bool WriteUsers(const std::string& root, const std::vector<UserDescription>& users, std::string& error) {
  std::vector<PlannedUser> plan;
  if (!PlanUsers(root, users, plan, error)) return false;
  return WritePlannedUsers(root, plan, error);
}

bool WritePlannedUsers(const std::string& root, const std::vector<PlannedUser>& plan, std::string& error) {
  for (const PlannedUser& user : plan)
    if (!WriteUser(root, *user.description, user.number, user.stored, error)) return false;
  return SetOwner(dosclient::UserFilePath(root), error);
}

bool WriteDescription(const std::string& root, const TreeDescription& description, std::string& error) {
  // Every check comes before the first write, so that a description with a
  // mistake changes nothing.
  std::vector<PlannedUser> plan;
  if (!PlanUsers(root, description.users, plan, error)) return false;
  if (!description.servers.empty() && !OpensOrIsMissing(root + "INI\\FSERV30.DAT", error)) return false;
  std::vector<int> gates;
  for (const auto& server : description.servers) gates.push_back(server.server_number);
  if (gates.empty()) gates.push_back(1);
  if (!MakeFolders(root, gates, error)) return false;
  // A write that fails on the way (a record refused) puts back what the
  // make had written before it.
  TreeUndo undo(root);
  if (!undo.Keep(error)) return false;
  const bool written = (description.servers.empty() || WriteServers(root, description.servers, error)) &&
                       (plan.empty() || WritePlannedUsers(root, plan, error)) &&
                       std::all_of(description.users.begin(), description.users.end(),
                                   [&](const UserDescription& user) {
                                     return WriteClientParts(root, user.user_id, user.client, error);
                                   }) &&
                       WriteRouting(root, description, error);
  if (!written) undo.Restore();
  return written;
}

bool LinkPrograms(const std::string& root, const std::string& program_folder, std::string& error) {
  // The outside programs the DOS programs start from the tree's root, by
  // the names they use; each a link to the built program beside the tool.
  static constexpr std::pair<const char*, const char*> kPrograms[] = {
      {"pagepeek", "PAGEPEEK.EXE"}, {"pgshow", "PGSHOW.EXE"}, {"pgprint", "PGPRINT.EXE"},
      {"tiffmend", "tiffmend"},     {"brdq", "BRDQ.EXE"},     {"pgconv", "PGCONV.EXE"},
      {"pclcnv", "PCLCNV.COM"},     {"kx", "kx.exe"},
  };
  const std::string host_root = dos::HostPathOf(root);
  if (host_root.empty()) {
    error = root + ": not found";
    return false;
  }
  for (const auto& [program, name] : kPrograms) {
    const std::filesystem::path built = std::filesystem::path(program_folder) / program;
    const std::filesystem::path link = std::filesystem::path(host_root) / name;
    std::error_code failed;
    if (!std::filesystem::exists(built, failed)) continue;  // not built: left out
    // A program of the operator's own (a plain file) stays; a link is
    // renewed.
    const auto status = std::filesystem::symlink_status(link, failed);
    if (std::filesystem::exists(status) && !std::filesystem::is_symlink(status)) continue;
    std::filesystem::remove(link, failed);
    std::filesystem::create_symlink(std::filesystem::absolute(built), link, failed);
    if (failed) {
      error = link.string() + ": " + failed.message();
      return false;
    }
  }
  return true;
}

}  // namespace tools
