#include "dosclient/folders.h"

#include "dosclient/cabinet_counter.h"
#include "dosclient/record_calls.h"
#include "dosclient/record_status.h"
#include "server/charset.h"
#include "server/hex_text.h"
#include "server/records/folder_entry.h"

namespace dosclient {

records::FileSpec FolderListSpec() {
  records::FileSpec spec;
  spec.record_length = kFolderRecordLength;
  spec.page_size = 2048;
  records::Key id;
  id.segments = {{1, 9, records::kKeyExtendedType, records::kTypeZString}};
  records::Key name;
  name.modifiable = true;
  name.segments = {{10, 31, records::kKeyExtendedType | records::kKeyModifiable, records::kTypeZString}};
  spec.keys = {id, name};
  return spec;
}

std::string PrivateFolderPath(std::string_view root, std::string_view user_id) {
  return std::string(root) + "Cabinets\\" + std::string(user_id.substr(0, 8)) + ".DAT";
}

std::string FolderId(int user_number, int slot) {
  return server::Hex3(static_cast<uint16_t>(user_number)) + server::Hex4(static_cast<uint16_t>(slot)).substr(2) + "000";
}

namespace {

bool OpenPrivateFolders(records::PositionBlock& block, std::string_view root, std::string_view user_id) {
  return OpenOrCreate(block, PrivateFolderPath(root, user_id), 0, records::EncodeCreateSpec(FolderListSpec()),
                      "Cabinet 1", "Cabinet 2", "Cabinet 3");
}

bool InsertPrivateFolder(std::string_view root, std::string_view user_id, std::string_view id,
                         std::string_view name) {
  records::PositionBlock block{};
  if (!OpenPrivateFolders(block, root, user_id)) return false;
  std::vector<uint8_t> record(kFolderRecordLength, 0);
  std::string iso(name.substr(0, 30));
  server::ToIsoText(iso);
  records::PutText(record, kFolderId, id);
  records::PutText(record, kFolderName, iso);
  records::PutInt(record, kFolderAttributes, kNewFolderAttributes);
  KeyBytes key;
  const uint16_t status = RecordCall(records::kOpInsert, block, record.data(), kFolderRecordLength, key);
  const bool inserted = !ShowRecordStatus("Insert Folder", status);
  CloseRecordFile(block, "Close Cabinet");
  return inserted;
}

}  // namespace

std::string AddFolder(std::string_view root, std::string_view user_id, int user_number, std::string_view name) {
  const std::optional<int> slot = AllocateFolderSlot(root, user_id);
  if (!slot) return {};
  const std::string id = FolderId(user_number, *slot);
  InsertPrivateFolder(root, user_id, id, name);
  return id;
}

void MakeFolderFile(std::string_view root, std::string_view folder_id) {
  const std::string path = std::string(root) + "Folders\\" + std::string(folder_id) + ".DAT";
  records::PositionBlock block{};
  if (OpenOrCreate(block, path, 0, records::EncodeCreateSpec(records::FolderFileSpec()), "Folder OPEN 1",
                   "FOLDER Create 2", "FOLDER OPEN 3")) {
    CloseRecordFile(block, "Close Folder");
  }
}

void CreateDefaultFolders(std::string_view root, std::string_view user_id, int user_number) {
  static constexpr const char* kNames[] = {"Error", "Default", "Incoming"};
  for (int i = 0; i < 3; ++i) {
    AddFolder(root, user_id, user_number, kNames[i]);
    MakeFolderFile(root, FolderId(user_number, i));
  }
}

}  // namespace dosclient
