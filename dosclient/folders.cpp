#include "dosclient/folders.h"

#include <algorithm>
#include <cstring>

#include "dosclient/cabinet_counter.h"
#include "dosclient/client_events.h"
#include "dosclient/folder_files.h"
#include "dosclient/record_calls.h"
#include "dosclient/record_status.h"
#include "platform/dos/dos_file.h"
#include "server/charset.h"
#include "server/hex_text.h"
#include "server/records/folder_entry.h"

namespace dosclient {

namespace {

using records::ConstBytes;
using records::GetInt;
using records::GetText;
using records::PositionBlock;
using records::PutInt;
using records::PutText;

std::string Iso(std::string_view text, size_t limit) {
  std::string iso(text.substr(0, limit));
  server::ToIsoText(iso);
  return iso;
}

bool OpenPrivateFolders(PositionBlock& block, std::string_view root, std::string_view user_id) {
  return OpenOrCreate(block, PrivateFolderPath(root, user_id), 0, records::EncodeCreateSpec(FolderListSpec()),
                      "Cabinet 1", "Cabinet 2", "Cabinet 3");
}

bool OpenSharedFolders(PositionBlock& block, std::string_view root) {
  records::FileSpec file_spec = FolderListSpec();
  file_spec.record_length = kSharedFolderRecordLength;
  return OpenOrCreate(block, SharedFolderPath(root), 0, records::EncodeCreateSpec(file_spec), "Cabinet 1", "Cabinet 2",
                      "Cabinet 3");
}

uint16_t Call(uint16_t operation, PositionBlock& block, std::vector<uint8_t>& record, KeyBytes& key,
              int16_t key_number = 0) {
  return RecordCall(operation, block, record.data(), static_cast<uint16_t>(record.size()), key, key_number);
}

// Shows the status; true for a failure (the end of the list is none).
bool Failed(std::string_view label, uint16_t status) {
  ShowRecordStatus(label, status);
  return status != records::kSuccess && status != records::kEndOfFile;
}

void CloseQuietly(PositionBlock& block) {
  KeyBytes key;
  uint8_t none = 0;
  RecordCall(records::kOpClose, block, &none, 0, key);
}

PrivateFolder PrivateOf(ConstBytes r) {
  PrivateFolder f;
  f.id = GetText(r, kFolderId);
  f.name = server::ToDosText(GetText(r, kFolderName));
  f.password = GetText(r, kFolderPassword);
  f.attributes = static_cast<uint32_t>(GetInt(r, kFolderAttributes));
  return f;
}

SharedFolder SharedOf(ConstBytes r) {
  SharedFolder f;
  f.id = GetText(r, kSharedId);
  f.name = server::ToDosText(GetText(r, kSharedName)).substr(0, 25);
  f.password = GetText(r, kSharedPassword);
  f.attributes = static_cast<uint32_t>(GetInt(r, kSharedAttributes));
  f.owner = GetText(r, kSharedOwner);
  for (int i = 0; i < kSharedMembers; ++i) f.members[i] = server::ToDosText(GetText(r, SharedMemberField(i)));
  return f;
}

bool IsReservedSlot(std::string_view folder_id) {
  const std::optional<int> slot = FolderSlot(folder_id);
  return slot && *slot <= 2;
}

std::string PutLine(std::string_view lead, size_t id_column, std::string_view id, std::string_view password) {
  std::string line(id_column + 14 + password.size() + 1, ' ');
  line.replace(0, lead.size(), lead);
  line.replace(id_column - 1, std::min<size_t>(id.size(), 8), id.substr(0, 8));
  line.replace(id_column + 14, password.size(), password);
  return line;
}

}  // namespace

records::FileSpec FolderListSpec() {
  records::FileSpec file_spec;
  file_spec.record_length = kFolderRecordLength;
  file_spec.page_size = 2048;
  records::Key id;
  id.segments = {{1, 9, records::kKeyExtendedType, records::kTypeZString}};
  records::Key name;
  name.modifiable = true;
  name.segments = {{10, 31, records::kKeyExtendedType | records::kKeyModifiable, records::kTypeZString}};
  file_spec.keys = {id, name};
  return file_spec;
}

std::string PrivateFolderPath(std::string_view root, std::string_view user_id) {
  return std::string(root) + "Cabinets\\" + std::string(user_id.substr(0, 8)) + ".DAT";
}

std::string SharedFolderPath(std::string_view root) { return std::string(root) + "Cabinets\\" + "GCabinet.DAT"; }

std::string FolderId(int user_number, int slot) {
  return server::Hex3(static_cast<uint16_t>(user_number)) + server::Hex4(static_cast<uint16_t>(slot)).substr(2) + "000";
}

std::optional<int> FolderSlot(std::string_view folder_id) {
  if (folder_id.size() < 5) return std::nullopt;
  int slot = 0;
  for (char c : folder_id.substr(3, 2)) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return std::nullopt;
    slot = slot * 16 + digit;
  }
  return slot;
}

std::string FolderListLine(const PrivateFolder& folder, bool reserved_mark) {
  if (reserved_mark) {
    const std::string lead = (std::string(kReservedMark) + folder.name).substr(0, 30);
    return PutLine(lead, 45, folder.id, folder.password);
  }
  return PutLine(std::string_view(folder.name).substr(0, 30), 40, folder.id, folder.password);
}

std::string FolderListLine(const SharedFolder& folder) {
  const std::string lead = (std::string(kSharedMark) + folder.name).substr(0, 25);
  return PutLine(lead, 45, folder.id, folder.password);
}

namespace {
std::string_view Unmarked(std::string_view line) {
  if (line.find(kSharedMark) != std::string_view::npos || line.find(kReservedMark) != std::string_view::npos)
    return line.size() > 5 ? line.substr(5) : std::string_view();
  return line;
}
std::string TrimmedAt(std::string_view line, size_t column, size_t width) {
  if (line.size() < column) return {};
  std::string text(line.substr(column - 1, width));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}
}  // namespace

std::string FolderIdOfLine(std::string_view line) { return TrimmedAt(Unmarked(line), 40, 8); }
std::string PasswordOfLine(std::string_view line) { return TrimmedAt(Unmarked(line), 55, 6); }

bool ListFolders(std::string_view root, std::string_view user_id, tui::TStringCollection& lines, bool marks) {
  bool sound = true;
  PositionBlock block{};
  std::vector<uint8_t> record(kFolderRecordLength, 0);
  KeyBytes key;
  if (OpenPrivateFolders(block, root, user_id)) {
    uint16_t status = Call(records::kOpGetFirst, block, record, key);
    if (status != records::kSuccess) {
      sound = !Failed("Cabinet getfirst", status);
      CloseRecordFile(block, "Close Cabinet");
      return sound;
    }
    while (status == records::kSuccess) {
      if (tui::LowMemory()) {
        WarningBox("Low Memory ");
        break;
      }
      const PrivateFolder folder = PrivateOf(ConstBytes(record));
      const std::optional<int> slot = FolderSlot(folder.id);
      const bool reserved = slot && *slot <= 2;
      if (marks || !(slot && (*slot == 0 || *slot == 2))) lines.InsertText(FolderListLine(folder, marks && reserved));
      status = Call(records::kOpGetNext, block, record, key);
      if (status != records::kSuccess && Failed("Cabinet getNext", status)) sound = false;
    }
    CloseRecordFile(block, "Close Cabinet");
  } else {
    sound = false;
  }
  PositionBlock shared{};
  if (!OpenSharedFolders(shared, root)) return false;
  std::vector<uint8_t> srecord(kSharedFolderRecordLength, 0);
  KeyBytes skey;
  uint16_t status = Call(records::kOpGetFirst, shared, srecord, skey);
  if (status != records::kSuccess) {
    if (Failed("Global Cabinet getfirst", status)) sound = false;
    CloseRecordFile(shared, "Close Global Cabinet");
    return sound;
  }
  while (status == records::kSuccess) {
    if (tui::LowMemory()) {
      WarningBox("Low Memory ");
      break;
    }
    ConstBytes r(srecord);
    bool sees = GetText(r, kSharedOwner) == user_id;
    for (int i = 0; i < kSharedMembers && !sees; ++i) sees = GetText(r, SharedMemberField(i)) == user_id;
    if (sees) lines.InsertText(FolderListLine(SharedOf(r)));
    status = Call(records::kOpGetNext, shared, srecord, skey);
    if (status != records::kSuccess && Failed("Cabinet getNext", status)) sound = false;
  }
  CloseRecordFile(shared, "Close Global Cabinet");
  return sound;
}

bool ChangePrivateFolder(std::string_view root, std::string_view user_id, const PrivateFolder& folder) {
  PositionBlock block{};
  if (!OpenPrivateFolders(block, root, user_id)) return false;
  std::vector<uint8_t> record(kFolderRecordLength, 0);
  KeyBytes key(folder.id.substr(0, 8));
  bool changed = false;
  if (!ShowRecordStatus("Find Folder", Call(records::kOpGetEqual + records::kWaitLock, block, record, key))) {
    PutText(record, kFolderName, Iso(folder.name, 30));
    PutText(record, kFolderPassword, folder.password.substr(0, 6));
    KeyBytes update_key(folder.id.substr(0, 8));
    changed = !ShowRecordStatus("Change Folder", Call(records::kOpUpdate, block, record, update_key));
  }
  CloseQuietly(block);
  return changed;
}

std::optional<SharedFolder> FindSharedFolder(std::string_view root, std::string_view folder_id) {
  PositionBlock block{};
  if (!OpenSharedFolders(block, root)) return std::nullopt;
  std::vector<uint8_t> record(kSharedFolderRecordLength, 0);
  KeyBytes key(folder_id.substr(0, 8));
  std::optional<SharedFolder> found;
  if (!ShowRecordStatus("Find Folder", Call(records::kOpGetEqual + records::kWaitLock, block, record, key)))
    found = SharedOf(ConstBytes(record));
  CloseRecordFile(block, "Close Shared folder");
  return found;
}

bool ChangeSharedFolder(std::string_view root, const SharedFolder& folder) {
  PositionBlock block{};
  if (!OpenSharedFolders(block, root)) return false;
  std::vector<uint8_t> record(kSharedFolderRecordLength, 0);
  KeyBytes key(folder.id.substr(0, 8));
  bool changed = false;
  if (!ShowRecordStatus("Find Folder", Call(records::kOpGetEqual + records::kWaitLock, block, record, key))) {
    PutText(record, kSharedId, folder.id.substr(0, 8));
    PutText(record, kSharedName, Iso(folder.name, 25));
    PutText(record, kSharedPassword, folder.password.substr(0, 6));
    PutInt(record, kSharedAttributes, folder.attributes);
    PutText(record, kSharedOwner, folder.owner.substr(0, 8));
    for (int i = 0; i < kSharedMembers; ++i) PutText(record, SharedMemberField(i), Iso(folder.members[i], 8));
    KeyBytes update_key(folder.id.substr(0, 8));
    changed = !ShowRecordStatus("Change Folder", Call(records::kOpUpdate, block, record, update_key));
  }
  CloseQuietly(block);
  return changed;
}

bool ShareFolder(std::string_view root, std::string_view user_id, std::string_view folder_id) {
  PositionBlock block{};
  if (!OpenPrivateFolders(block, root, user_id)) return false;
  std::vector<uint8_t> record(kFolderRecordLength, 0);
  KeyBytes key(folder_id.substr(0, 8));
  if (ShowRecordStatus("Find Folder", Call(records::kOpGetEqual + records::kWaitLock, block, record, key))) {
    CloseRecordFile(block, "Close Cabinet");
    return false;
  }
  bool inserted = false;
  PositionBlock shared{};
  if (OpenSharedFolders(shared, root)) {
    std::vector<uint8_t> srecord(kSharedFolderRecordLength, 0);
    ConstBytes r(record);
    PutText(srecord, kSharedId, GetText(r, kFolderId));
    PutText(srecord, kSharedName, GetText(r, kFolderName));
    PutText(srecord, kSharedPassword, GetText(r, kFolderPassword));
    PutInt(srecord, kSharedAttributes, GetInt(r, kFolderAttributes));
    PutText(srecord, kSharedOwner, user_id.substr(0, 8));
    KeyBytes skey;
    inserted = !ShowRecordStatus("Insert Global Folder", Call(records::kOpInsert, shared, srecord, skey));
    CloseRecordFile(shared, "Close Global Cabinet");
  }
  bool deleted = false;
  if (inserted) {
    KeyBytes delete_key;
    deleted = !ShowRecordStatus("Delete Folder", Call(records::kOpDelete, block, record, delete_key));
  }
  CloseRecordFile(block, "Close Cabinet");
  return inserted && deleted;
}

void ClearFolderFile(std::string_view root, std::string_view user_id, std::string_view folder_id) {
  PositionBlock block{};
  if (!OpenFolderFile(block, root, folder_id)) return;
  std::vector<uint8_t> entry(records::kFolderEntryLength, 0);
  std::vector<std::string> documents;
  KeyBytes key;
  uint16_t status = Call(records::kOpGetFirst, block, entry, key);
  ShowRecordStatus("Folder getfirst", status);
  while (status == records::kSuccess) {
    documents.push_back(GetText(ConstBytes(entry), records::kEntryDocument));
    status = Call(records::kOpGetNext, block, entry, key);
    if (status != records::kSuccess) ShowRecordStatus("Folder getNext", status);
  }
  CloseRecordFile(block, "Close Folder");
  for (const std::string& document : documents) ReleaseDocument(root, document);
  dos::Delete(FolderFilePath(root, folder_id));
  if (const std::optional<int> slot = FolderSlot(folder_id)) FreeFolderSlot(root, user_id, *slot);
}

bool DeletePrivateFolder(std::string_view root, std::string_view user_id, std::string_view folder_id) {
  if (IsReservedSlot(folder_id)) {
    WarningBox("This folder is reserved");
    return false;
  }
  PositionBlock block{};
  if (!OpenPrivateFolders(block, root, user_id)) return false;
  std::vector<uint8_t> record(kFolderRecordLength, 0);
  KeyBytes key(folder_id.substr(0, 8));
  bool deleted = false;
  if (!ShowRecordStatus("Find Folder", Call(records::kOpGetEqual + records::kWaitLock, block, record, key))) {
    KeyBytes delete_key;
    deleted = !ShowRecordStatus("Delete Folder", Call(records::kOpDelete, block, record, delete_key));
  }
  CloseRecordFile(block, "Close Cabinet");
  if (deleted) ClearFolderFile(root, user_id, folder_id);
  return deleted;
}

bool DeleteSharedFolder(std::string_view root, std::string_view user_id, std::string_view folder_id) {
  if (IsReservedSlot(folder_id)) {
    WarningBox("This shared folder is reserved");
    return false;
  }
  PositionBlock block{};
  if (!OpenSharedFolders(block, root)) return false;
  std::vector<uint8_t> record(kSharedFolderRecordLength, 0);
  KeyBytes key(folder_id.substr(0, 8));
  bool found = !ShowRecordStatus("Find Folder", Call(records::kOpGetEqual + records::kWaitLock, block, record, key));
  bool deleted = false;
  std::string owner;
  if (found) {
    owner = GetText(ConstBytes(record), kSharedOwner);
    if (owner == user_id) {
      KeyBytes delete_key;
      deleted = !ShowRecordStatus("Delete Folder", Call(records::kOpDelete, block, record, delete_key));
    } else {
      KeyBytes unlock;
      Call(records::kOpUnlock, block, record, unlock, -1);
    }
  }
  CloseRecordFile(block, "Close Cabinet");
  if (deleted) ClearFolderFile(root, user_id, folder_id);
  else if (found && owner != user_id)
    WarningBox("\x03" + owner + " is the owner of this folder\n\x03you can not delete it");
  return deleted;
}

bool InsertPrivateFolder(std::string_view root, std::string_view user_id, std::string_view id,
                         std::string_view name) {
  PositionBlock block{};
  if (!OpenPrivateFolders(block, root, user_id)) return false;
  std::vector<uint8_t> record(kFolderRecordLength, 0);
  PutText(record, kFolderId, id);
  PutText(record, kFolderName, Iso(name, 30));
  PutInt(record, kFolderAttributes, kNewFolderAttributes);
  KeyBytes key;
  const uint16_t status = Call(records::kOpInsert, block, record, key);
  const bool inserted = !ShowRecordStatus("Insert Folder", status);
  CloseRecordFile(block, "Close Cabinet");
  return inserted;
}

std::string AddFolder(std::string_view root, std::string_view user_id, int user_number, std::string_view name) {
  const std::optional<int> slot = AllocateFolderSlot(root, user_id);
  if (!slot) return {};
  const std::string id = FolderId(user_number, *slot);
  if (!InsertPrivateFolder(root, user_id, id, name)) return {};
  return id;
}

bool FolderRecordHeld(std::string_view root, std::string_view user_id, std::string_view folder_id) {
  const auto held = [&](bool shared) {
    PositionBlock block{};
    if (!(shared ? OpenSharedFolders(block, root) : OpenPrivateFolders(block, root, user_id))) return false;
    std::vector<uint8_t> record(shared ? kSharedFolderRecordLength : kFolderRecordLength, 0);
    KeyBytes key(folder_id.substr(0, 8));
    const uint16_t status = Call(records::kOpGetEqual, block, record, key);
    if (status != records::kKeyNotFound) ShowRecordStatus("Find Folder", status);
    CloseRecordFile(block, "Close Cabinet");
    return status == records::kSuccess;
  };
  return !folder_id.empty() && (held(false) || held(true));
}

void MakeFolderFile(std::string_view root, std::string_view folder_id) {
  PositionBlock block{};
  if (OpenFolderFile(block, root, folder_id)) CloseRecordFile(block, "Close Folder");
}

void CreateDefaultFolders(std::string_view root, std::string_view user_id, int user_number) {
  static constexpr const char* kNames[] = {"Error", "Default", "Incoming"};
  for (int i = 0; i < 3; ++i) {
    AddFolder(root, user_id, user_number, kNames[i]);
    MakeFolderFile(root, FolderId(user_number, i));
  }
}

}  // namespace dosclient
