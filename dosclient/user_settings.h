// The per-user settings file INI\<user_id>.CFG: one 256-byte
// UserSettingsRecord, written by the DOS client, read by the client and the
// pop-up sender.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fields/record_layout.h"

namespace dosclient {

inline constexpr uint16_t kUserSettingsLength = 256;

inline constexpr records::Field kCoverDefault{"cover_default", 0, 2, records::kInt16};
inline constexpr records::Field kHardCopyDefault{"hard_copy_default", 2, 2, records::kInt16};
inline constexpr records::Field kPriorityDefault{"priority_default", 4, 2, records::kInt16};
inline constexpr records::Field kHotkeyChar{"hotkey_char", 6, 2, records::kInt16};
inline constexpr records::Field kHotkeyScan{"hotkey_scan", 8, 2, records::kInt16};
inline constexpr records::Field kFaxType{"fax_type", 10, 2, records::kInt16};
inline constexpr records::Field kSettingsUserId{"user_id", 12, 9, records::kText};
inline constexpr records::Field kRootDir{"root_dir", 21, 81, records::kText};
inline constexpr records::Field kPrinterType{"printer_type", 102, 2, records::kInt16};
inline constexpr records::Field kPrinterPort{"printer_port", 104, 2, records::kInt16};
inline constexpr records::Field kSettingsRest{"rest", 106, 150, records::kBytes};

inline constexpr records::Field kUserSettingsFields[] = {
    kCoverDefault, kHardCopyDefault, kPriorityDefault, kHotkeyChar, kHotkeyScan, kFaxType,
    kSettingsUserId, kRootDir, kPrinterType, kPrinterPort, kSettingsRest};

inline constexpr int kDefaultHotkeyChar = 70;  // "F"
inline constexpr int kDefaultHotkeyScan = 33;

// The in-memory form of the record.
struct UserSettingsRecord {
  int16_t cover_default = 0;      // 1: the send dialog starts with a cover page
  int16_t hard_copy_default = 0;  // 1: hard copy by default
  int16_t priority_default = 0;   // 1: priority by default
  int16_t hotkey_char = 0;        // the pop-up sender's hot key
  int16_t hotkey_scan = 0;
  int16_t fax_type = 0;           // 0 ASCII, 1 PCL5, 2 PostScript
  std::string user_id;            // at most 8 characters
  std::string root_dir;           // ends in "\", at most 80 characters
  int16_t printer_type = 0;       // 0 PCL, 1 PostScript
  int16_t printer_port = 0;       // 0-3: LPT1-LPT4
  std::array<uint8_t, 150> rest{};
  bool operator==(const UserSettingsRecord&) const = default;
};

std::vector<uint8_t> EncodeUserSettings(const UserSettingsRecord& settings);
UserSettingsRecord DecodeUserSettings(records::ConstBytes record);

// root + "INI\" + user_id + ".CFG"; empty when user_id + ".CFG" is not a
// plain DOS file name.
std::string UserSettingsPath(std::string_view root, std::string_view user_id);

// Reads the record; false (and settings all zero) when the file is missing,
// cannot be read or is shorter than one record.
bool ReadUserSettingsRecord(std::string_view root, std::string_view user_id, UserSettingsRecord& settings);

// Rewrites the file whole with settings; answers 0 or the DOS error.
uint16_t WriteUserSettingsRecord(std::string_view root, std::string_view user_id,
                                 const UserSettingsRecord& settings);

// The client's configuration as the settings dialog and the send dialog
// use it.
struct UserConfigData {
  uint16_t menu_defaults = 0;  // bit 0 cover page, bit 1 priority, bit 2 hard copy
  uint8_t hotkey_scan = 0;     // the hot key's scan code
  std::string hotkey_text;     // the hot key's character
  int16_t fax_type = 0;
  int16_t printer_type = 0;
  int16_t printer_port = 0;
};

inline constexpr uint16_t kMenuCover = 0x01;
inline constexpr uint16_t kMenuPriority = 0x02;
inline constexpr uint16_t kMenuHardCopy = 0x04;

// Fills config from the user's settings file (a missing one reads as all
// zero): defaults add their menu bits, a hot-key scan code of 0 means "F"
// with scan code 33.
void ReadUserSettings(std::string_view root, std::string_view user_id, UserConfigData& config);

// Rewrites the user's settings file from config, with user_id and the root
// path. A file that cannot be created, or a root path longer than the 80
// characters of root_dir, is reported on the console as "ERROR:" and the
// DOS error number, and nothing is written; false then.
bool WriteUserSettings(std::string_view root, std::string_view user_id, const UserConfigData& config);

}  // namespace dosclient
