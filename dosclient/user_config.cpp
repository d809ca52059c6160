#include "dosclient/user_config.h"

#include <algorithm>
#include <cstring>

#include "dosclient/client_state.h"
#include "dosclient/folders.h"
#include "dosclient/notify_views.h"
#include "dosclient/pickers.h"
#include "dosclient/user_settings.h"
#include "platform/tui/controls.h"
#include "server/charset.h"
#include "server/text_util.h"

namespace dosclient {

using tui::TRect;

std::string GetShortString(const ConfigData& data, const records::Field& field) {
  const size_t length = std::min<size_t>(data[field.offset], field.width - 1);
  return std::string(reinterpret_cast<const char*>(data.data() + field.offset + 1), length);
}

void PutShortString(ConfigData& data, const records::Field& field, std::string_view text) {
  const size_t length = std::min<size_t>(text.size(), field.width - 1);
  std::memset(data.data() + field.offset, 0, field.width);
  data[field.offset] = static_cast<uint8_t>(length);
  std::memcpy(data.data() + field.offset + 1, text.data(), length);
}

void ReadConfigSettings(std::string_view root, std::string_view user_id, ConfigData& data) {
  UserConfigData config;
  config.menu_defaults = static_cast<uint16_t>(records::GetInt(data, kConfigMenuDefaults));
  ReadUserSettings(root, user_id, config);
  records::PutInt(data, kConfigMenuDefaults, config.menu_defaults);
  records::PutInt(data, kConfigFaxType, config.fax_type);
  records::PutInt(data, kConfigPrinterType, config.printer_type);
  records::PutInt(data, kConfigPrinterPort, config.printer_port);
  PutShortString(data, kConfigHotKey, config.hotkey_text);
  Client().hotkey_scan = config.hotkey_scan;
}

bool WriteConfigSettings(std::string_view root, std::string_view user_id, const ConfigData& data) {
  UserConfigData config;
  config.menu_defaults = static_cast<uint16_t>(records::GetInt(data, kConfigMenuDefaults));
  config.fax_type = static_cast<int16_t>(records::GetInt(data, kConfigFaxType));
  config.printer_type = static_cast<int16_t>(records::GetInt(data, kConfigPrinterType));
  config.printer_port = static_cast<int16_t>(records::GetInt(data, kConfigPrinterPort));
  config.hotkey_text = GetShortString(data, kConfigHotKey);
  config.hotkey_scan = Client().hotkey_scan;
  return WriteUserSettings(root, user_id, config);
}

TUserConfigDialog::TUserConfigDialog() : TDialog(TRect(0, 0, 70, 20), "User Configuration") {
  options |= tui::ofCentered;
  using tui::TLabel;
  passwordLine = new TNotifyLine1047(TRect(15, 4, 23, 5), 8);
  passwordLine->maskChar = '*';
  Insert(passwordLine);
  Insert(new TLabel(TRect(1, 4, 12, 5), "Pass~w~ord", passwordLine));
  Insert(new tui::TButton(TRect(27, 6, 31, 8), "\x19", cmCoverButton, tui::bfNormal));
  coverLine = new TNotifyLine1069(TRect(15, 6, 27, 7), 12);
  Insert(coverLine);
  Insert(new TLabel(TRect(1, 6, 14, 7), "~C~over page", coverLine));
  auto* hot_key = new THotKeyLine(TRect(28, 8, 31, 9), 1);
  Insert(hot_key);
  Insert(new TLabel(TRect(1, 8, 27, 9), "TSR ~H~ot key (Ctrl-Shift+)", hot_key));
  auto* printer_type = new tui::TRadioButtons(TRect(2, 11, 25, 13), {"HP laser", "Post-script"});
  Insert(printer_type);
  Insert(new TLabel(TRect(1, 10, 20, 11), "Printer ~t~ype", printer_type));
  auto* port = new tui::TRadioButtons(TRect(2, 15, 42, 16), {"Lpt1", "Lpt2", "Lpt3", "Lpt4"});
  Insert(port);
  Insert(new TLabel(TRect(1, 14, 20, 15), "~P~rinter port", port));
  auto* defaults = new tui::TCheckBoxes(TRect(43, 3, 63, 6), {"Cover page", "Priority", "Hard Copy"});
  Insert(defaults);
  Insert(new TLabel(TRect(43, 2, 63, 3), "~M~enu defaults", defaults));
  auto* fax_type = new tui::TRadioButtons(TRect(43, 8, 63, 11), {"ASCII", "PCL5", "PostScript"});
  Insert(fax_type);
  Insert(new TLabel(TRect(43, 7, 63, 8), "~F~ax type", fax_type));
  auto* book = new tui::TRadioButtons(TRect(43, 13, 63, 15), {"Private", "Public"});
  Insert(book);
  Insert(new TLabel(TRect(43, 12, 63, 13), "~D~efault phonebook", book));
  Insert(new tui::TButton(TRect(5, 17, 20, 19), "~O~K", tui::cmOK, tui::bfDefault));
  Insert(new tui::TButton(TRect(54, 17, 67, 19), "Cance~l~", tui::cmCancel, tui::bfNormal));
  nameLine = new TNotifyLine1047(TRect(15, 2, 33, 3), 32);
  Insert(nameLine);
  Insert(new TLabel(TRect(1, 2, 12, 3), "~N~ame", nameLine));
}

void TUserConfigDialog::HandleEvent(tui::TEvent& event) {
  TDialog::HandleEvent(event);
  if (!(event.what & (tui::evCommand | tui::evBroadcast))) return;
  const uint16_t command = event.message.command;
  if (command == cmCoverButton || command == cmCoverDown) {
    ClearEvent(event);
    PickCoverPage(Client().root);
  } else if (command == cmCoverPicked && event.what == tui::evBroadcast) {
    coverLine->SetText(server::TrimRight(SharedListFocus().focused_text.substr(0, 12)));
    coverLine->Focus();
  }
}

bool RunUserConfig(UserRecord& user, bool is_new) {
  ClientState& client = Client();
  auto* dialog = new TUserConfigDialog();
  ConfigData data{};
  PutShortString(data, kConfigPassword, user.password);
  PutShortString(data, kConfigCoverPage, user.cover_page);
  records::PutInt(data, kConfigPhoneBook, user.default_phonebook);
  PutShortString(data, kConfigUserName, server::ToDosText(user.user_name));
  ReadConfigSettings(client.root, client.user_id, data);
  dialog->SetData(data.data());
  const uint16_t result = tui::TProgram::deskTop->ExecView(dialog);
  bool stored = false;
  if (result != tui::cmCancel) {
    dialog->GetData(data.data());
    user.cover_page = GetShortString(data, kConfigCoverPage).substr(0, 12);
    user.password = GetShortString(data, kConfigPassword).substr(0, 8);
    std::string name = GetShortString(data, kConfigUserName);
    server::ToIsoText(name);
    user.user_name = name.substr(0, 32);
    user.default_phonebook = static_cast<int16_t>(records::GetInt(data, kConfigPhoneBook));
    WriteConfigSettings(client.root, client.user_id, data);
    client.address_book = user.default_phonebook == 1 ? "Phone.dat" : client.user_id + ".Dat";
    if (SaveUserRecord(client.root, user, is_new)) {
      if (is_new) CreateDefaultFolders(client.root, user.user_id, user.user_number);
      stored = true;
    }
  }
  client.config_data = data;
  delete dialog;
  return stored;
}

}  // namespace dosclient
