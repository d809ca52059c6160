// The "User Configuration" dialog, which also registers a new user, and
// the dialog's data record.
#pragma once

#include <array>
#include <cstdint>

#include "dosclient/user_record.h"
#include "platform/fields/record_layout.h"
#include "platform/tui/controls.h"

namespace dosclient {

// UserConfigData, 67 bytes in the order of the dialog's controls; the
// texts are a length byte and the characters.
inline constexpr size_t kConfigDataSize = 67;
inline constexpr records::Field kConfigPassword{"password", 0, 9, records::kBytes};
inline constexpr records::Field kConfigCoverPage{"cover_page", 9, 13, records::kBytes};
inline constexpr records::Field kConfigHotKey{"hot_key", 22, 2, records::kBytes};
inline constexpr records::Field kConfigPrinterType{"printer_type", 24, 2, records::kInt16};
inline constexpr records::Field kConfigPrinterPort{"printer_port", 26, 2, records::kInt16};
inline constexpr records::Field kConfigMenuDefaults{"menu_defaults", 28, 2, records::kInt16};
inline constexpr records::Field kConfigFaxType{"fax_type", 30, 2, records::kInt16};
inline constexpr records::Field kConfigPhoneBook{"default_phonebook", 32, 2, records::kInt16};
inline constexpr records::Field kConfigUserName{"user_name", 34, 33, records::kBytes};
inline constexpr records::Field kConfigDataFields[] = {
    kConfigPassword, kConfigCoverPage, kConfigHotKey, kConfigPrinterType, kConfigPrinterPort,
    kConfigMenuDefaults, kConfigFaxType, kConfigPhoneBook, kConfigUserName};

using ConfigData = std::array<uint8_t, kConfigDataSize>;

// A length-prefixed text field: its characters, or the text put in (cut to
// the field).
std::string GetShortString(const ConfigData& data, const records::Field& field);
void PutShortString(ConfigData& data, const records::Field& field, std::string_view text);

// Adds the user's settings file to data (menu defaults, hot key, printer,
// fax type) and sets the client's hot-key scan code.
void ReadConfigSettings(std::string_view root, std::string_view user_id, ConfigData& data);
// Writes the settings file from data and the client's hot-key scan code.
bool WriteConfigSettings(std::string_view root, std::string_view user_id, const ConfigData& data);

// Commands of the dialog.
inline constexpr uint16_t cmCoverButton = 1043;
inline constexpr uint16_t cmCoverDown = 1069;
inline constexpr uint16_t cmCoverPicked = 1073;


class TUserConfigDialog : public tui::TDialog {
 public:
  TUserConfigDialog();
  void HandleEvent(tui::TEvent& event) override;
  tui::TInputLine* coverLine = nullptr;
  tui::TInputLine* passwordLine = nullptr;
  tui::TInputLine* nameLine = nullptr;
};

// The dialog over user (in memory); true when the user record was stored.
// A new user is inserted, and gets the standard folders.
bool RunUserConfig(UserRecord& user, bool is_new);

}  // namespace dosclient
