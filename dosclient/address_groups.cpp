#include "dosclient/address_groups.h"

#include <cstring>

#include "dosclient/collating_table.h"
#include "dosclient/record_calls.h"
#include "dosclient/record_status.h"
#include "platform/dos/dos_clock.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/drives.h"
#include "server/charset.h"
#include "server/records/create_spec.h"
#include "server/records/record_manager.h"
#include "server/stamp_names.h"

namespace dosclient {
namespace {

using records::ConstBytes;
using records::GetInt;
using records::GetText;
using records::PutInt;
using records::PutText;

// Clock-made member file names: one try per hundredth of a second.
constexpr int kNameTries = 100;

std::string CutBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}
std::string Iso(std::string text) {
  server::ToIsoText(text);
  return text;
}

std::vector<uint8_t> WithTable(const records::FileSpec& file_spec) {
  std::vector<uint8_t> bytes = records::EncodeCreateSpec(file_spec);
  const CollatingTable& table = SortTable();
  bytes.insert(bytes.end(), table.begin(), table.end());
  return bytes;
}

records::Key StampKeySpec() {
  records::Key key;
  key.modifiable = true;
  key.segments = {{1, 8, records::kKeyExtendedType | records::kKeyModifiable, records::kTypeInteger}};
  return key;
}

records::Key CollatingZString(uint16_t position, uint16_t length) {
  records::Key key;
  key.duplicates = true;
  key.modifiable = true;
  key.segments = {{position, length,
                   records::kKeyExtendedType | records::kKeyModifiable | records::kKeyDuplicates |
                       records::kKeyCollating,
                   records::kTypeZString}};
  return key;
}

std::string MemberPath(std::string_view root, std::string_view file) {
  if (!dos::IsPlainName(file)) return {};
  return std::string(root) + "Addrbks\\" + std::string(file);
}

KeyBytes StampKey(const RecordStamp& stamp) {
  KeyBytes key;
  std::memcpy(key.bytes.data(), stamp.data(), stamp.size());
  return key;
}

uint16_t Call(uint16_t operation, records::PositionBlock& block, std::vector<uint8_t>& record, KeyBytes& key) {
  return RecordCall(operation, block, record.data(), static_cast<uint16_t>(record.size()), key, 0);
}

// Inserts with fresh stamps while the stamp is what clashes.
bool InsertStamped(records::PositionBlock& block, int user_number, std::vector<uint8_t>& record) {
  // A clash of stamps takes a later stamp without a word; a clash on
  // another key is not cured by a new stamp and is shown.
  const uint16_t status = InsertUnderFreshStamp(
      user_number,
      [&](const RecordStamp& stamp) {
        std::memcpy(record.data(), stamp.data(), stamp.size());
        KeyBytes key;
        return Call(records::kOpInsert, block, record, key);
      },
      [&](const RecordStamp& stamp) {
        std::vector<uint8_t> found(record.size(), 0);
        KeyBytes stamp_key = StampKey(stamp);
        return Call(records::kOpGetEqual, block, found, stamp_key) == records::kSuccess;
      });
  if (status == records::kSuccess) return true;
  ShowRecordStatus("Add", status);
  return false;
}

}  // namespace

std::vector<uint8_t> GroupFileSpec() {
  records::FileSpec file_spec;
  file_spec.record_length = kGroupRecordLength;
  file_spec.page_size = 2048;
  records::Key file;
  file.modifiable = true;
  file.segments = {{9, 13, records::kKeyExtendedType | records::kKeyModifiable, records::kTypeZString}};
  records::Key owner_name;
  owner_name.duplicates = true;
  owner_name.modifiable = true;
  const uint16_t flags = records::kKeyExtendedType | records::kKeyModifiable | records::kKeyDuplicates;
  owner_name.segments = {{55, 4, static_cast<uint16_t>(flags | records::kKeySegmented), records::kTypeInteger},
                         {22, 33, static_cast<uint16_t>(flags | records::kKeyCollating), records::kTypeZString}};
  file_spec.keys = {StampKeySpec(), file, CollatingZString(22, 33), owner_name};
  return WithTable(file_spec);
}

std::vector<uint8_t> MemberFileSpec() {
  records::FileSpec file_spec;
  file_spec.record_length = kMemberRecordLength;
  file_spec.page_size = 2048;
  records::Key name;
  name.modifiable = true;
  name.segments = {{9, 66, records::kKeyExtendedType | records::kKeyModifiable | records::kKeyCollating,
                    records::kTypeString}};
  file_spec.keys = {StampKeySpec(), name, CollatingZString(42, 33)};
  return WithTable(file_spec);
}

std::string GroupListLine(std::string_view name, const RecordStamp& stamp) {
  std::string line(48, ' ');
  name = name.substr(0, 32);
  line.replace(0, name.size(), name);
  std::memcpy(line.data() + 39, stamp.data(), stamp.size());
  return line;
}

std::string MemberListLine(ConstBytes member) {
  const std::string fax = GetText(member, kMemberFaxNumber);
  std::string line(70 + fax.size(), ' ');
  const std::string name = server::ToDosText(GetText(member, kMemberName)).substr(0, 32);
  const std::string company = server::ToDosText(GetText(member, kMemberCompany)).substr(0, 32);
  line.replace(0, name.size(), name);
  line.replace(32, company.size(), company);
  line.replace(69, fax.size(), fax);
  return line;
}

std::vector<uint8_t> MemberFromLine(std::string_view line) {
  std::vector<uint8_t> member(kMemberRecordLength, 0);
  auto columns = [line](size_t first, size_t width) {
    return line.size() < first ? std::string() : CutBlanks(std::string(line.substr(first - 1, width)));
  };
  PutText(member, kMemberName, Iso(columns(1, 32)));
  PutText(member, kMemberCompany, Iso(columns(33, 32)));
  std::string fax = columns(70, 47);
  // An address line's stamp bytes begin at 120, past the fax number.
  PutText(member, kMemberFaxNumber, fax);
  return member;
}

bool OpenGroups(records::PositionBlock& block, std::string_view root) {
  return OpenOrCreate(block, std::string(root) + "Addrbks\\" + "Groups.Dat", 0, GroupFileSpec(), "Address Group Master",
                      "Create Address Group Master", "Address Group Master 2");
}

bool ListGroups(std::string_view root, int user_number, bool private_groups, tui::TStringCollection& lines) {
  records::PositionBlock block{};
  if (!OpenGroups(block, root)) return false;
  std::vector<uint8_t> record(kGroupRecordLength, 0);
  KeyBytes key;
  uint16_t status = Call(records::kOpGetFirst, block, record, key);
  ShowRecordStatus("AGM getfirst", status);
  bool sound = status == records::kSuccess || status == records::kEndOfFile;
  while (status == records::kSuccess) {
    if (tui::LowMemory()) {
      WarningBox("Low Memory ");
      break;
    }
    ConstBytes r(record);
    const bool is_private = GetInt(r, kGroupPrivate) == 1;
    if (private_groups ? is_private && GetInt(r, kGroupOwnerNumber) == user_number : GetInt(r, kGroupPrivate) == 0) {
      RecordStamp stamp{};
      std::memcpy(stamp.data(), record.data(), stamp.size());
      lines.InsertText(GroupListLine(server::ToDosText(GetText(r, kGroupName)), stamp));
    }
    status = Call(records::kOpGetNext, block, record, key);
    if (status != records::kSuccess && status != records::kEndOfFile) sound = !ShowRecordStatus("AGM getNext", status);
  }
  CloseRecordFile(block, "Close AGM");
  return sound;
}

bool InsertGroup(std::string_view root, int user_number, std::string& name, bool private_group) {
  // The member file first, under a clock-made name created exclusively.
  std::string file;
  bool made = false;
  dos::DateTime moment = dos::Now();
  for (int attempt = 0; attempt < kNameTries && !made; ++attempt) {
    file = server::StampName(moment, ".P");
    records::PositionBlock block{};
    std::vector<uint8_t> file_spec = MemberFileSpec();
    KeyBytes path(MemberPath(root, file));
    const uint16_t status = RecordCall(records::kOpCreate, block, file_spec.data(), static_cast<uint16_t>(file_spec.size()), path, -1);
    if (status == records::kSuccess) {
      made = true;
    } else if (status != records::kFileExists) {
      ShowRecordStatus("Address Group ", status);
      return false;
    }
    moment.hundredths = (moment.hundredths + 1) % 100;
  }
  if (!made) {
    WarningBox("No free name for the group's member file; try again");
    return false;
  }
  records::PositionBlock block{};
  if (!OpenGroups(block, root)) {
    dos::Delete(MemberPath(root, file));
    return false;
  }
  std::vector<uint8_t> record(kGroupRecordLength, 0);
  PutText(record, kGroupFile, file);
  PutText(record, kGroupName, Iso(CutBlanks(name)).substr(0, 32));
  PutInt(record, kGroupOwnerNumber, private_group ? user_number : 0);
  PutInt(record, kGroupPrivate, private_group ? 1 : 0);
  const bool inserted = InsertStamped(block, user_number, record);
  CloseRecordFile(block, "Close AGM");
  if (!inserted) {
    dos::Delete(MemberPath(root, file));
    return false;
  }
  RecordStamp stamp{};
  std::memcpy(stamp.data(), record.data(), stamp.size());
  name = GroupListLine(name, stamp);
  return true;
}

std::string FindGroupFile(std::string_view root, const RecordStamp& stamp) {
  records::PositionBlock block{};
  if (!OpenGroups(block, root)) return {};
  std::vector<uint8_t> record(kGroupRecordLength, 0);
  KeyBytes key = StampKey(stamp);
  std::string file;
  if (!ShowRecordStatus("Find AGMRec", Call(records::kOpGetEqual + records::kWaitLock, block, record, key)))
    file = GetText(ConstBytes(record), kGroupFile);
  CloseRecordFile(block, "Close AGM");
  return dos::IsPlainName(file) ? file : std::string();
}

bool DeleteGroup(std::string_view root, const RecordStamp& stamp) {
  records::PositionBlock block{};
  if (!OpenGroups(block, root)) return false;
  std::vector<uint8_t> record(kGroupRecordLength, 0);
  KeyBytes key = StampKey(stamp);
  bool deleted = false;
  if (!ShowRecordStatus("Find AGMRec", Call(records::kOpGetEqual + records::kWaitLock, block, record, key))) {
    const std::string path = MemberPath(root, GetText(ConstBytes(record), kGroupFile));
    if (!path.empty()) dos::Delete(path);
    KeyBytes delete_key = StampKey(stamp);
    deleted = !ShowRecordStatus("Delete from the master group", Call(records::kOpDelete, block, record, delete_key));
  }
  CloseRecordFile(block, "Close AGM");
  return deleted;
}

bool OpenGroupMembers(records::PositionBlock& block, std::string_view root, std::string_view file) {
  const std::string path = MemberPath(root, file);
  if (path.empty()) {
    WarningBox("Invalid group file " + std::string(file.substr(0, 12)));
    return false;
  }
  return OpenOrCreate(block, path, 0, MemberFileSpec(), "Address Group OPEN", "Address Group ", "Address Group 2");
}

bool CheckGroupMembers(std::string_view root, std::string_view file) {
  records::PositionBlock block{};
  if (!OpenGroupMembers(block, root, file)) return false;
  return CloseGroupMembers(block);
}

bool ResetGroupMembers(std::string_view root, std::string_view file) {
  const std::string path = MemberPath(root, file);
  if (path.empty()) return false;
  dos::Delete(path);
  return CheckGroupMembers(root, file);
}

namespace {

std::string NewMemberPath(std::string_view root, std::string_view file) {
  std::string path = MemberPath(root, file);
  if (!path.empty()) path.back() = '$';
  return path;
}

}  // namespace

bool OpenNewGroupMembers(records::PositionBlock& block, std::string_view root, std::string_view file) {
  const std::string path = NewMemberPath(root, file);
  if (path.empty()) {
    WarningBox("Invalid group file " + std::string(file.substr(0, 12)));
    return false;
  }
  dos::Delete(path);
  records::ForgetDeletedFile(path);
  return OpenOrCreate(block, path, 0, MemberFileSpec(), "Address Group OPEN", "Address Group ", "Address Group 2");
}

bool PutNewGroupMembers(std::string_view root, std::string_view file) {
  // The new file takes the old one's place at once: a reader opens the old
  // members or the new, never neither.
  std::string why;
  if (dos::ReplaceFile(NewMemberPath(root, file), MemberPath(root, file), &why) == 0) return true;
  WarningBox("The group file could not be replaced: " + why);
  return false;
}

bool ListGroupMembers(std::string_view root, std::string_view file, tui::TStringCollection& lines) {
  records::PositionBlock block{};
  if (!OpenGroupMembers(block, root, file)) return false;
  const bool sound = ListRecordLines(
      block, kMemberRecordLength, "Agr getfirst", "Agr getNext",
      [](const std::vector<uint8_t>& member) { return MemberListLine(ConstBytes(member)); }, lines);
  CloseGroupMembers(block);
  return sound;
}

bool InsertGroupMember(records::PositionBlock& block, int user_number, std::vector<uint8_t>& member) {
  member.resize(kMemberRecordLength, 0);
  return InsertStamped(block, user_number, member);
}

bool FirstGroupMember(records::PositionBlock& block, std::vector<uint8_t>& member) {
  member.assign(kMemberRecordLength, 0);
  KeyBytes key;
  return !ShowRecordStatus("Agr getfirst", Call(records::kOpGetFirst, block, member, key));
}

bool NextGroupMember(records::PositionBlock& block, std::vector<uint8_t>& member) {
  member.resize(kMemberRecordLength, 0);
  KeyBytes key;
  return !ShowRecordStatus("GetNext Agr", Call(records::kOpGetNext, block, member, key));
}

bool CloseGroupMembers(records::PositionBlock& block) {
  KeyBytes key;
  uint8_t none = 0;
  return !ShowRecordStatus("Close Agr ", RecordCall(records::kOpClose, block, &none, 0, key));
}

}  // namespace dosclient
