// The server-wide settings: written once during start-up (switches,
// environment, the server's ServerConfigRecord) and read by every part of
// the server afterwards. The one exception is the root's first character,
// the drive letter, which the main loop swaps while it serves the drives of
// the drive list.
#pragma once

#include <cstdint>
#include <string>

#include "server/server_config.h"

namespace server {

// Internal device kinds, from the record's device_type word.
enum DeviceKind : int16_t {
  kDeviceNone = 0,
  kDeviceCas = 1,
  kDeviceGammaFax = 2,
  kDeviceFaxination = 3,
  kDeviceBrooktrout = 4,
};

enum ConverterType : int16_t {
  kConverterNone = 0,
  kConverterUltraScript = 1,
  kConverterGammaScript = 2,
  kConverterLaserFax = 3,
};

inline constexpr char kMasterLetter = '#';
inline constexpr int16_t kDefaultPollPeriod = 5;
inline constexpr int16_t kDefaultDetectValue = 60;

struct ServerSettings {
  std::string root;               // VELMIRA as a DOS path, ending in "\" (up to 255)
  std::string server_id_value;    // SERVERID as given, up to 7 characters
  std::string server_id;          // "GATE" + SERVERID + "\", cut to 7 characters
  int16_t server_number = 0;
  char ServerLetter = 0;          // server number + 82: "S" for server 1
  char ReceiveLetter = 0;         // server number + 64: "A" for server 1
  std::string command_processor;  // COMSPEC
  std::string job_directory;      // APIPATH, or root + "FaxOut\"; ends in "\"
  std::string run_directory;      // RUNPATH; ends in "\" when not empty
  std::string drive_list;         // the root's drive letter + FAXDRIVES

  int16_t FaxLines = 0;
  int16_t Retries = 0;
  int16_t Delay = 0;              // minutes between tries
  int16_t device_kind = kDeviceNone;
  int16_t converter_type = kConverterNone;
  std::string converter_program = "Not found";
  std::string converter_directory;
  bool csi_routing = false;
  bool did_routing = false;

  int16_t poll_period = kDefaultPollPeriod;     // PTIME: loop ticks between passes
  int16_t detect_value = kDefaultDetectValue;   // CDETECT
  bool report_framing = false;                  // QUARNE

  // Command-line switches.
  bool local = false;      // /LOCAL
  bool api = false;        // /API
  bool hard_copy = false;  // /HCOPY
  bool swap = false;       // /SWAP
  bool log = false;        // /LOG
  bool tiff4 = false;      // /TIFF4
  bool debug = false;      // /DEBUG or VMDEBUG

  int date_order = 0;               // 0 month first, 1 day first, 2 year first
  uint16_t screen_segment = 0xB800;
  std::string version_text;         // the record manager's version
  std::string receive_file;         // root + "FaxIn\m_receiv.dat"
  std::string history_file;         // root + "Folders\history.dat"
  std::string docs_file;            // root + "Docs\docs.dat"
  int panel_rows = 0;               // rows of line panels: FaxLines / 2 rounded up

  ServerConfigRecord config;        // the server's record as it was read
};

// The settings of this process.
ServerSettings& Settings();

}  // namespace server
