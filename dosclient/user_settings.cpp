#include "dosclient/user_settings.h"

#include <algorithm>

#include "dosclient/client_util.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/drives.h"

namespace dosclient {
namespace {

constexpr size_t kLongestRoot = kRootDir.width - 1;

}  // namespace

std::vector<uint8_t> EncodeUserSettings(const UserSettingsRecord& s) {
  std::vector<uint8_t> r(kUserSettingsLength, 0);
  records::PutInt(r, kCoverDefault, s.cover_default);
  records::PutInt(r, kHardCopyDefault, s.hard_copy_default);
  records::PutInt(r, kPriorityDefault, s.priority_default);
  records::PutInt(r, kHotkeyChar, s.hotkey_char);
  records::PutInt(r, kHotkeyScan, s.hotkey_scan);
  records::PutInt(r, kFaxType, s.fax_type);
  records::PutText(r, kSettingsUserId, s.user_id);
  records::PutText(r, kRootDir, s.root_dir);
  records::PutInt(r, kPrinterType, s.printer_type);
  records::PutInt(r, kPrinterPort, s.printer_port);
  std::copy(s.rest.begin(), s.rest.end(), r.begin() + kSettingsRest.offset);
  return r;
}

UserSettingsRecord DecodeUserSettings(records::ConstBytes r) {
  UserSettingsRecord s;
  s.cover_default = static_cast<int16_t>(records::GetInt(r, kCoverDefault));
  s.hard_copy_default = static_cast<int16_t>(records::GetInt(r, kHardCopyDefault));
  s.priority_default = static_cast<int16_t>(records::GetInt(r, kPriorityDefault));
  s.hotkey_char = static_cast<int16_t>(records::GetInt(r, kHotkeyChar));
  s.hotkey_scan = static_cast<int16_t>(records::GetInt(r, kHotkeyScan));
  s.fax_type = static_cast<int16_t>(records::GetInt(r, kFaxType));
  s.user_id = records::GetText(r, kSettingsUserId);
  s.root_dir = records::GetText(r, kRootDir);
  s.printer_type = static_cast<int16_t>(records::GetInt(r, kPrinterType));
  s.printer_port = static_cast<int16_t>(records::GetInt(r, kPrinterPort));
  for (size_t i = 0; i < s.rest.size() && kSettingsRest.offset + i < r.size(); ++i)
    s.rest[i] = r[kSettingsRest.offset + i];
  return s;
}

std::string UserSettingsPath(std::string_view root, std::string_view user_id) {
  return dos::JoinPlainName(std::string(root) + "INI\\", std::string(user_id) + ".CFG");
}

bool ReadUserSettingsRecord(std::string_view root, std::string_view user_id, UserSettingsRecord& settings) {
  settings = UserSettingsRecord{};
  const std::string path = UserSettingsPath(root, user_id);
  if (path.empty()) return false;
  dos::Handle handle = 0;
  if (dos::Open(path, dos::kRead, handle) != dos::kOk) return false;
  std::vector<uint8_t> record(kUserSettingsLength, 0);
  uint16_t read = 0;
  uint16_t result = dos::Read(handle, record.data(), kUserSettingsLength, read);
  dos::Close(handle);
  if (result != dos::kOk || read < kUserSettingsLength) return false;
  settings = DecodeUserSettings(record);
  return true;
}

uint16_t WriteUserSettingsRecord(std::string_view root, std::string_view user_id,
                                 const UserSettingsRecord& settings) {
  const std::string path = UserSettingsPath(root, user_id);
  if (path.empty()) return dos::kInvalidName;
  dos::Handle handle = 0;
  uint16_t result = dos::Create(path, 0, handle);
  if (result != dos::kOk) return result;
  std::vector<uint8_t> record = EncodeUserSettings(settings);
  uint16_t written = 0;
  result = dos::Write(handle, record.data(), kUserSettingsLength, written);
  if (result == dos::kOk && written < kUserSettingsLength) result = dos::kDiskWriteError;
  uint16_t closed = dos::Close(handle);
  return result != dos::kOk ? result : closed;
}

void ReadUserSettings(std::string_view root, std::string_view user_id, UserConfigData& config) {
  UserSettingsRecord s;
  ReadUserSettingsRecord(root, user_id, s);  // a file that cannot be read leaves the defaults
  if (s.cover_default == 1) config.menu_defaults |= kMenuCover;
  if (s.priority_default == 1) config.menu_defaults |= kMenuPriority;
  if (s.hard_copy_default == 1) config.menu_defaults |= kMenuHardCopy;
  if (s.hotkey_scan == 0) {
    s.hotkey_scan = kDefaultHotkeyScan;
    s.hotkey_char = kDefaultHotkeyChar;
  }
  config.hotkey_scan = static_cast<uint8_t>(s.hotkey_scan & 0xFF);
  config.hotkey_text = std::string(1, static_cast<char>(s.hotkey_char & 0xFF));
  config.fax_type = s.fax_type;
  config.printer_type = s.printer_type;
  config.printer_port = s.printer_port;
}

bool WriteUserSettings(std::string_view root, std::string_view user_id, const UserConfigData& config) {
  // A cut root would send the pop-up sender to another folder.
  if (root.size() > kLongestRoot) {
    ConsoleLine("ERROR:" + std::to_string(dos::kPathNotFound));
    return false;
  }
  UserSettingsRecord s;
  s.user_id = std::string(user_id);
  s.root_dir = std::string(root);
  s.cover_default = (config.menu_defaults & kMenuCover) ? 1 : 0;
  s.priority_default = (config.menu_defaults & kMenuPriority) ? 1 : 0;
  s.hard_copy_default = (config.menu_defaults & kMenuHardCopy) ? 1 : 0;
  s.hotkey_char = config.hotkey_text.empty() ? 0 : static_cast<uint8_t>(config.hotkey_text[0]);
  s.hotkey_scan = config.hotkey_scan;
  s.fax_type = config.fax_type;
  s.printer_type = config.printer_type;
  s.printer_port = config.printer_port;
  uint16_t result = WriteUserSettingsRecord(root, user_id, s);
  if (result != dos::kOk) {
    ConsoleLine("ERROR:" + std::to_string(result));
    return false;
  }
  return true;
}

}  // namespace dosclient
