#include "dosclient/user_record.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>

#include "dosclient/record_status.h"
#include "server/records/create_spec.h"

namespace dosclient {
namespace {

using records::PositionBlock;

constexpr uint16_t kUserSpecLength = 64;
constexpr int kLargestUserNumber = 4095;

std::optional<std::string> g_owner_name;

// A key buffer: the bytes of text, zero-filled to the record manager's 255.
struct KeyBuffer {
  std::array<uint8_t, 255> bytes{};
  KeyBuffer() = default;
  KeyBuffer(std::string_view text, size_t width = 254) {
    std::memcpy(bytes.data(), text.data(), std::min({text.size(), width, bytes.size() - 1}));
  }
};

uint16_t Call(uint16_t operation, PositionBlock& block, void* data, uint16_t length, KeyBuffer& key,
              int16_t key_number = 0) {
  return records::RecordManagerCall(operation, block, data, length, key.bytes.data(), key_number);
}

const std::string& Owner() {
  if (!g_owner_name) g_owner_name = records::OwnerName();
  return *g_owner_name;
}

uint16_t OpenWithOwner(PositionBlock& block, const std::string& path) {
  KeyBuffer key(path);
  std::vector<uint8_t> data(kUserRecordLength, 0);
  std::memcpy(data.data(), Owner().data(), std::min<size_t>(Owner().size(), data.size() - 1));
  return Call(records::kOpOpen, block, data.data(), kUserRecordLength, key, records::kOpenNormal);
}

uint16_t CreateUserFile(PositionBlock& block, const std::string& path) {
  KeyBuffer key(path);
  std::vector<uint8_t> file_spec = UserFileSpec();
  return Call(records::kOpCreate, block, file_spec.data(), static_cast<uint16_t>(file_spec.size()), key, 0);
}

uint16_t Close(PositionBlock& block) {
  KeyBuffer key;
  uint8_t none = 0;
  return Call(records::kOpClose, block, &none, 0, key);
}

// A number for a new user: one above the highest stored, so that the
// documents and folders of a user who has left are never taken over; once
// 4095 is used, the lowest free number. False when every number is taken.
bool FreshUserNumber(PositionBlock& block, int16_t& number) {
  std::set<int> used;
  std::vector<uint8_t> record(kUserRecordLength);
  KeyBuffer key;
  uint16_t status = Call(records::kOpGetFirst, block, record.data(), kUserRecordLength, key);
  while (status == records::kSuccess) {
    used.insert(static_cast<uint16_t>(records::GetInt(record, kUserNumber)));
    status = Call(records::kOpGetNext, block, record.data(), kUserRecordLength, key);
  }
  int highest = 0;
  for (int n : used)
    if (n <= kLargestUserNumber) highest = std::max(highest, n);
  int candidate = highest + 1;
  if (candidate > kLargestUserNumber) {
    candidate = 1;
    while (candidate <= kLargestUserNumber && used.count(candidate)) ++candidate;
    if (candidate > kLargestUserNumber) return false;
  }
  number = static_cast<int16_t>(candidate);
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeUserRecord(const UserRecord& user) {
  std::vector<uint8_t> r(kUserRecordLength, 0);
  records::PutText(r, kUserId, user.user_id);
  records::PutText(r, kServerText, user.server_text);
  records::PutText(r, kUserName, user.user_name);
  records::PutText(r, kPassword, user.password);
  records::PutText(r, kCoverPage, user.cover_page);
  records::PutInt(r, kDefaultPhonebook, user.default_phonebook);
  for (int i = 0; i < 5; ++i) records::PutInt(r, kUserWords[i], user.words[i]);
  records::PutInt(r, kQueueLevel, user.queue_level);
  records::PutText(r, kBarredPrefix, user.barred_prefix);
  records::PutInt(r, kUserNumber, user.user_number);
  records::PutText(r, kRoutingId, user.routing_id);
  records::PutInt(r, kInboundMail, user.inbound_mail);
  std::copy(user.rest.begin(), user.rest.end(), r.begin() + kUserRest.offset);
  return r;
}

UserRecord DecodeUserRecord(records::ConstBytes r) {
  UserRecord user;
  user.user_id = records::GetText(r, kUserId);
  user.server_text = records::GetText(r, kServerText);
  user.user_name = records::GetText(r, kUserName);
  user.password = records::GetText(r, kPassword);
  user.cover_page = records::GetText(r, kCoverPage);
  user.default_phonebook = static_cast<int16_t>(records::GetInt(r, kDefaultPhonebook));
  for (int i = 0; i < 5; ++i) user.words[i] = static_cast<int16_t>(records::GetInt(r, kUserWords[i]));
  user.queue_level = static_cast<int16_t>(records::GetInt(r, kQueueLevel));
  user.barred_prefix = records::GetText(r, kBarredPrefix);
  user.user_number = static_cast<int16_t>(records::GetInt(r, kUserNumber));
  user.routing_id = records::GetText(r, kRoutingId);
  user.inbound_mail = static_cast<uint8_t>(records::GetInt(r, kInboundMail));
  for (size_t i = 0; i < user.rest.size() && kUserRest.offset + i < r.size(); ++i)
    user.rest[i] = r[kUserRest.offset + i];
  return user;
}

std::vector<uint8_t> UserFileSpec() {
  records::FileSpec file_spec;
  file_spec.record_length = kUserRecordLength;
  file_spec.page_size = 2048;
  records::Key user_id;
  user_id.segments.push_back({1, 21, records::kKeyExtendedType, records::kTypeZString});
  records::Key routing_id;
  routing_id.duplicates = true;
  routing_id.modifiable = true;
  routing_id.segments.push_back(
      {182, 21, records::kKeyExtendedType | records::kKeyDuplicates | records::kKeyModifiable,
       records::kTypeZString});
  file_spec.keys = {user_id, routing_id};
  std::vector<uint8_t> bytes = records::EncodeCreateSpec(file_spec);
  bytes.resize(kUserSpecLength, 0);
  return bytes;
}

std::string UserFilePath(std::string_view root) {
  std::string path(root);
  path += "INI\\";
  path += "USERS.DAT";
  return path;
}

void SetOwnerName() { g_owner_name = records::OwnerName(); }

bool OpenUserFile(PositionBlock& block, std::string_view root) {
  const std::string path = UserFilePath(root);
  uint16_t status = OpenWithOwner(block, path);
  ShowRecordStatus("Open Users.dat", status);
  if (status == records::kSuccess) return true;
  if (status == records::kFileNotFound) {
    if (ShowRecordStatus("User 2", CreateUserFile(block, path))) return false;
    return !ShowRecordStatus("User 3", OpenWithOwner(block, path));
  }
  ShowRecordStatus("Open Users.dat", status);
  return false;
}

bool CheckRecordLength(PositionBlock& block, uint16_t expected, std::string_view label) {
  std::array<uint8_t, 64> stat{};
  KeyBuffer key;
  uint16_t status = Call(records::kOpStat, block, stat.data(), stat.size(), key);
  if (ShowRecordStatus(label, status)) return false;
  return records::Le16(stat, 0) == expected;
}

bool CheckUserFile(std::string_view root) {
  PositionBlock block{};
  if (!OpenUserFile(block, root)) return false;
  bool fits = CheckRecordLength(block, kUserRecordLength, "Check Status");
  ShowRecordStatus("User Check Close", Close(block));
  return fits;
}

bool LoadUserRecord(std::string_view root, UserRecord& user, std::string* address_book) {
  PositionBlock block{};
  if (!OpenUserFile(block, root)) return false;
  std::vector<uint8_t> record(kUserRecordLength, 0);
  KeyBuffer key(user.user_id, kUserId.width - 1);
  uint16_t status = Call(records::kOpGetEqual + records::kWaitLock, block, record.data(),
                         kUserRecordLength, key);
  const bool found = status == records::kSuccess;
  if (found) {
    user = DecodeUserRecord(record);
    if (address_book != nullptr) {
      if (user.default_phonebook == 1) *address_book = "Phone.dat";
      else if (user.default_phonebook == 0) *address_book = user.user_id + ".Dat";
    }
  }
  ShowRecordStatus("User close 1", Close(block));
  return found;
}

bool SaveUserRecord(std::string_view root, UserRecord& user, bool is_new) {
  PositionBlock block{};
  if (!OpenUserFile(block, root)) return false;
  std::vector<uint8_t> record(kUserRecordLength, 0);
  if (!is_new) {
    KeyBuffer key(user.user_id, kUserId.width - 1);
    uint16_t status = Call(records::kOpGetEqual + records::kWaitLock, block, record.data(),
                           kUserRecordLength, key);
    ShowRecordStatus("Get EQ User", status);
    if (status == records::kSuccess)
      user.user_number = static_cast<int16_t>(records::GetInt(record, kUserNumber));
  }
  records::PutText(record, kUserId, user.user_id);
  records::PutText(record, kUserName, user.user_name);
  records::PutText(record, kPassword, user.password);
  records::PutText(record, kCoverPage, user.cover_page);
  records::PutInt(record, kDefaultPhonebook, user.default_phonebook);
  for (int i = 0; i < 5; ++i) records::PutInt(record, kUserWords[i], user.words[i]);

  uint16_t status = records::kSuccess;
  KeyBuffer key;
  if (is_new) {
    int16_t number = 0;
    if (!FreshUserNumber(block, number)) {
      WarningBox("Insert Users: no free user number");
      ShowRecordStatus("Close userlist", Close(block));
      return false;
    }
    user.user_number = number;
    user.queue_level = 2;
    records::PutInt(record, kUserNumber, number);
    records::PutInt(record, kQueueLevel, 2);
    status = Call(records::kOpInsert, block, record.data(), kUserRecordLength, key);
    ShowRecordStatus("Insert Users", status);
  } else {
    status = Call(records::kOpUpdate, block, record.data(), kUserRecordLength, key);
    ShowRecordStatus("Update", status);
  }
  ShowRecordStatus("Close userlist", Close(block));
  return status == records::kSuccess;
}

bool ListUsers(std::string_view root, std::vector<std::string>& users) {
  PositionBlock block{};
  if (!OpenUserFile(block, root)) return true;
  std::vector<uint8_t> record(kUserRecordLength, 0);
  KeyBuffer key;
  uint16_t status = Call(records::kOpGetFirst, block, record.data(), kUserRecordLength, key);
  if (!ShowRecordStatus("User list", status)) {
    while (status != records::kEndOfFile) {
      users.push_back(records::GetText(record, kUserId));
      status = Call(records::kOpGetNext, block, record.data(), kUserRecordLength, key);
      if (ShowRecordStatus("PBook getNext", status) && status != records::kEndOfFile) break;
    }
  }
  return ShowRecordStatus("Close UserList", Close(block));
}

uint16_t InsertUserRecord(std::string_view root, const UserRecord& user) {
  const std::string path = UserFilePath(root);
  PositionBlock block{};
  uint16_t status = OpenWithOwner(block, path);
  if (status == records::kFileNotFound) {
    status = CreateUserFile(block, path);
    if (status == records::kSuccess) status = OpenWithOwner(block, path);
  }
  if (status != records::kSuccess) return status;
  std::vector<uint8_t> record = EncodeUserRecord(user);
  KeyBuffer key;
  status = Call(records::kOpInsert, block, record.data(), kUserRecordLength, key);
  uint16_t closed = Close(block);
  return status != records::kSuccess ? status : closed;
}

}  // namespace dosclient
