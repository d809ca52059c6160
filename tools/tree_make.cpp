#include "tools/tree_make.h"

#include <algorithm>

#include "dosclient/cabinet_counter.h"
#include "dosclient/user_record.h"
#include "dosclient/user_settings.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/drives.h"
#include "server/hex_text.h"
#include "server/records/create_spec.h"
#include "server/records/record_manager.h"

namespace tools {
namespace {

using records::PositionBlock;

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

uint16_t WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  dos::Handle handle = 0;
  uint16_t result = dos::Create(path, 0, handle);
  if (result != 0) return result;
  uint32_t written = 0;
  result = dos::WriteAll(handle, bytes.data(), static_cast<uint32_t>(bytes.size()), written);
  const uint16_t closed = dos::Close(handle);
  return result != 0 ? result : closed;
}

bool WriteUser(const std::string& root, const UserDescription& described, int16_t number, std::string& error) {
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
  if (Failed(dosclient::InsertUserRecord(root, user), dosclient::UserFilePath(root) + ": user " + user.user_id,
             error))
    return false;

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
  // taken in the cabinet counter file as the DOS client takes them.
  dosclient::CabinetCounterFile counter;
  for (int slot = 0; slot < 3; ++slot) {
    counter.slots[slot].in_use = 1;
    const std::string folder = root + "Folders\\" + FolderId(number, slot) + ".DAT";
    std::vector<uint8_t> key = PathKey(folder);
    std::vector<uint8_t> file_spec = FolderFileSpec();
    PositionBlock none{};
    if (Failed(Call(records::kOpCreate, none, file_spec, key), folder + ": create", error)) return false;
  }
  counter.slots[dosclient::kDocumentSlot].counter = described.last_document;
  const std::string counter_path = dosclient::CabinetCounterPath(root, user.user_id);
  if (uint16_t result = WriteWholeFile(counter_path, dosclient::EncodeCabinetCounter(counter))) {
    error = counter_path + ": DOS error " + std::to_string(result);
    return false;
  }
  return true;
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

bool WriteUsers(const std::string& root, const std::vector<UserDescription>& users, std::string& error) {
  // Users without a number take the numbers after the highest one given.
  int next_number = 1;
  for (const UserDescription& user : users) next_number = std::max(next_number, user.number + 1);
  for (const UserDescription& user : users) {
    const int number = user.number >= 0 ? user.number : next_number++;
    if (number > 4095) {
      error = "user " + user.user_id + ": no user number is left";
      return false;
    }
    if (!WriteUser(root, user, static_cast<int16_t>(number), error)) return false;
  }
  return SetOwner(dosclient::UserFilePath(root), error);
}

bool WriteDescription(const std::string& root, const TreeDescription& description, std::string& error) {
  if (!description.servers.empty() && !WriteServers(root, description.servers, error)) return false;
  if (!description.users.empty() && !WriteUsers(root, description.users, error)) return false;
  for (const UserDescription& user : description.users)
    if (!WriteClientParts(root, user.user_id, user.client, error)) return false;
  return true;
}

}  // namespace tools
