// The process-wide state of one client run: the environment as read, the
// signed-in user, the configuration record of the settings dialog and the
// current address book.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "dosclient/user_record.h"

namespace dosclient {

struct ClientState {
  std::string user_id;        // USERID: first letter upper case, the rest lower (A-Z only)
  std::string print_options;  // PRNP, may be empty
  std::string root;           // VELMIRA, ending in "\"
  UserRecord current_user;    // CurrentUser
  std::array<uint8_t, 67> config_data{};  // UserConfigData, the settings dialog's record
  uint8_t hotkey_scan = 0;    // the pop-up hot key's scan code
  std::string address_book;   // "Phone.dat" or user_id + ".Dat"
  uint8_t cursor_low = 0;     // the CRT cursor address saved at start (registers 15, 14)
  uint8_t cursor_high = 0;
};

// The one state of the process.
ClientState& Client();

}  // namespace dosclient
