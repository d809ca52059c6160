#include "server/startup.h"

#include <algorithm>

#include "platform/dos/dos_env.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/drives.h"
#include "platform/screen/video.h"
#include "server/cas_submit.h"
#include "server/child_programs.h"
#include "server/console.h"
#include "server/counter_error.h"
#include "server/device_dispatch.h"
#include "server/line_slot.h"
#include "platform/fields/record_layout.h"
#include "server/records/record_manager.h"
#include "server/server_log.h"
#include "server/server_settings.h"
#include "server/text_util.h"

namespace server {
namespace {

constexpr uint16_t kUserRecordLength = 457;
// The statistics of a file: the file description with its counts. The record
// length is its first word; the buffer holds the file description of any file, so that
// a user file with more key segments than the client makes still passes.
constexpr uint16_t kStatBufferLength = 1024;

ServerLoopEntry g_server_loop = nullptr;

// A key buffer holding a DOS path, zero-terminated.
std::vector<uint8_t> PathKey(const std::string& path) {
  std::vector<uint8_t> key(std::max<size_t>(path.size() + 1, 255), 0);
  std::copy(path.begin(), path.end(), key.begin());
  return key;
}

uint16_t Call(uint16_t operation, records::PositionBlock& block, std::vector<uint8_t>& data,
              uint16_t& length, std::vector<uint8_t>& key, int16_t key_number = 0) {
  return records::RecordManagerCall(operation, block, data.data(), length, key.data(), key_number,
                                    static_cast<uint16_t>(key.size()));
}

// A text ending in "\" (an empty text stays empty).
std::string WithBackslash(std::string text) {
  if (!text.empty() && text.back() != '\\') text += '\\';
  return text;
}

// The decimal value of a record text, read as a text of up to 10 characters.
int16_t RecordNumber(const std::string& text) { return DecimalOr(text.substr(0, 10), 0); }

void PrintLines(std::initializer_list<const char*> lines) {
  for (const char* line : lines) PrintLine(line);
}

}  // namespace

void SetServerLoop(ServerLoopEntry loop) { g_server_loop = loop; }

std::vector<std::string> MissingTreeLines(const std::string& root) {
  if (root.size() < 3 || root[1] != ':') return {};
  const std::string users = root + "INI\\" + "USERS.DAT";
  std::vector<std::string> lines;
  if (!dos::Exists(root + "INI"))
    lines.push_back("The tree was looked for at " + root + " (VELMIRA): it has no INI folder");
  else if (!dos::Exists(users))
    lines.push_back("The user file " + users + " (VELMIRA) does not exist");
  else
    return {};
  lines.push_back("Drive " + root.substr(0, 2) + " is " + dos::DriveRoot(root[0]) + " (DOS_DRIVES)");
  return lines;
}

void ParseCommandLine(const std::vector<std::string>& params) {
  if (params.empty()) return;
  const bool help = params[0] == "--help" || params[0] == "-h";
  if (help || params[0].find('?') != std::string::npos) {
    PrintLines({
        "USAGE: use upper case letters",
        "      Velmirag /LOCAL  =====>Transmission done local",
        "      Velmirag /API    =====>API is activated",
        "      Velmirag /HCOPY  =====>Print hard copy for all outgoing faxes",
        "      Velmirag /SWAP   =====>Swap program when printing",
        "      Velmirag /LOG    =====>Write the faxserver config in kxgate.log",
        "      Velmirag /TIFF4  =====>Compress incoming TIFF 3 faxes to TIFF 4",
        "                            this option is only for GammaFAX cards",
    });
    if (help) {
      PrintLines({
          "",
          "Settings: VELMIRA   the Velmira directory (F:\\ or a host path under DOS_DRIVES)",
          "          SERVERID  this server's number in INI\\FSERV30.DAT",
          "          COMSPEC   the command processor that runs child programs",
          "          APIPATH   the job file directory (default FaxOut\\)",
          "Esc or F10 ends the server (it asks first while a fax is out).",
      });
    }
    EndProgram(0);
  }
  ServerSettings& s = Settings();
  for (const std::string& param : params) {
    const std::string upper = UpperCase(param);
    const auto has = [&upper](const char* name) { return upper.find(name) != std::string::npos; };
    if (has("/LOCAL")) s.local = true;
    if (has("/API")) s.api = true;
    if (has("/HCOPY")) s.hard_copy = true;
    if (has("/SWAP")) s.swap = true;
    if (has("/LOG")) s.log = true;
    if (has("/TIFF4")) s.tiff4 = true;
    if (has("/DEBUG")) s.debug = true;
  }
}

void ReadEnvironment() {
  ServerSettings& s = Settings();
  if (!dos::GetEnv("VMDEBUG").empty()) s.debug = true;

  const std::string id = dos::GetEnv("SERVERID").substr(0, 7);
  if (id.empty()) {
    PrintLine("Please set the SERVERID environment variable for the fax server");
    EndProgram(1);
  }
  s.server_id_value = id;
  s.server_number = DecimalOr(id, 0);
  s.server_id = ("GATE" + id + "\\").substr(0, 7);
  s.ServerLetter = static_cast<char>(s.server_number + 82);
  s.ReceiveLetter = static_cast<char>(s.server_number + 64);

  s.command_processor = dos::GetEnv("COMSPEC").substr(0, 255);
  std::string root = dos::GetEnv("VELMIRA");
  if (s.command_processor.empty() || root.empty()) {
    PrintLines({
        "I can not find the needed configuration files.",
        "",
        "This program must be run from the Velmira directory,",
        "or you must set an environment variable to point to the",
        "Velmira directory",
        "",
        "              SET VELMIRA=F:\\VELMIRA                      ",
        "ALSO          SET COMSPEC=<path>COMMAND.COM",
        "",
    });
    EndProgram(1);
  }
  // A host directory given for the root is the DOS path on the drive that
  // holds it, so that the root's first character is its drive letter.
  if (root[0] == '/') {
    const std::string dos_root = dos::DosPathOfHost(root);
    if (!dos_root.empty()) root = dos_root;
  }
  if (root.back() != '\\') root = root.substr(0, 254) + "\\";
  s.root = root.substr(0, 255);

  const std::string api = dos::GetEnv("APIPATH");
  s.job_directory = api.empty() ? s.root + "FaxOut\\" : WithBackslash(api);
  s.run_directory = WithBackslash(dos::GetEnv("RUNPATH"));
  s.drive_list = s.root.substr(0, 1) + dos::GetEnv("FAXDRIVES");

  CountryDateFormat();
  SetScreenSegment();
  OpenServerLog();
}

// The record manager's status of the last failed look at a file of the
// start-up, for the line that names the file.
uint16_t g_check_status = 0;

// One line that names a file the record manager could not read and its
// status, so that the operator knows what to restore. Nothing when the
// record manager itself is missing (status 20: the other lines say so).
void NameUnreadableFile(const std::string& path, uint16_t status) {
  if (status == 0 || status == 12 || status == 20) return;
  PrintLine("The record manager cannot read " + path + " (status " + std::to_string(status) +
            "): restore the file from a backup");
}

bool CheckUserFile() {
  const ServerSettings& s = Settings();
  g_check_status = 0;
  records::PositionBlock block{};
  std::vector<uint8_t> key = PathKey(s.root + "INI\\" + "USERS.DAT");
  std::vector<uint8_t> data(kUserRecordLength, 0);
  const std::string owner = records::OwnerName();
  std::copy_n(owner.begin(), std::min<size_t>(owner.size(), data.size() - 1), data.begin());
  uint16_t length = kUserRecordLength;
  const uint16_t opened = Call(records::kOpOpen, block, data, length, key);
  if (LogRecordStatus("User 1", opened)) {
    g_check_status = opened;
    return false;
  }

  std::vector<uint8_t> stat(kStatBufferLength, 0);
  length = kStatBufferLength;
  const uint16_t stat_status = Call(records::kOpStat, block, stat, length, key);
  const bool stat_failed = LogRecordStatus("Check Status", stat_status);
  if (stat_failed) g_check_status = stat_status;
  const bool right_length = !stat_failed && records::Le16(stat, 0) == kUserRecordLength;

  std::vector<uint8_t> none(1, 0);
  length = 0;
  LogRecordStatus("User Check close", Call(records::kOpClose, block, none, length, key));
  return right_length;
}

void SetupLines(const ServerConfigRecord& record) {
  ServerSettings& s = Settings();
  s.config = record;
  s.Retries = RecordNumber(record.retry_text);
  s.Delay = RecordNumber(record.delay_text);
  // Lines beyond the table of 32 have no slot to run in.
  s.FaxLines = std::clamp<int16_t>(RecordNumber(record.fax_lines_text), 0, kMaxLines);

  for (int k = 1; k <= kConfigLines; ++k) {
    const LineConfig& config = record.lines[k - 1];
    LineSlot& slot = Line(k);
    slot.ready = 1;
    slot.mplx = RecordNumber(config.mplx);
    slot.lx_type = config.lx_type;
    slot.prefix = config.prefix.substr(0, 80);
    slot.rprnp = config.rprnp.substr(0, 50);
    slot.rgroup = config.rgroup.substr(0, 32);
    slot.ruser = config.ruser.substr(0, 32);
    slot.reserved = config.reserved;
    slot.incoming = config.incoming;
    slot.outgoing = config.outgoing;
    slot.pport = config.pport;
    slot.ptype = config.ptype;
  }

  if (record.converter >= kConverterNone && record.converter <= kConverterLaserFax)
    s.converter_type = record.converter;
  switch (record.options) {
    case 0: s.csi_routing = false; s.did_routing = false; break;
    case 1: s.csi_routing = true; s.did_routing = false; break;
    case 2: s.csi_routing = false; s.did_routing = true; break;
    case 3: s.csi_routing = true; s.did_routing = true; break;
    default: break;
  }
  if (record.device_type >= 0 && record.device_type <= 3)
    s.device_kind = static_cast<int16_t>(record.device_type + 1);

  s.poll_period = DecimalOr(dos::GetEnv("PTIME"), kDefaultPollPeriod);
  s.detect_value = DecimalOr(dos::GetEnv("CDETECT"), kDefaultDetectValue);
  s.report_framing = !dos::GetEnv("QUARNE").empty();

  const char* variable = nullptr;
  switch (s.converter_type) {
    case kConverterUltraScript: s.converter_program = "USPRINT.EXE"; variable = "USPC"; break;
    case kConverterGammaScript: s.converter_program = "FAXPS.EXE"; variable = "USPC"; break;
    case kConverterLaserFax: s.converter_program = "LASERFAX.EXE"; variable = "PCL5"; break;
    default: break;
  }
  if (variable != nullptr) {
    s.converter_directory = dos::GetEnv(variable).substr(0, 255);
    if (s.converter_directory.empty()) {
      PrintLine("Please set the " + std::string(variable) + " environment variable for the converter path");
      EndProgram(1);
    }
  }
}

bool LoadConfiguration() {
  if (!CheckUserFile()) {
    PrintLine("This system is not correctly updated, Please run the Windows Client");
    PrintLine("An automatic update of the user database will then take place");
    NameUnreadableFile(Settings().root + "INI\\" + "USERS.DAT", g_check_status);
    if (g_check_status != 0 && g_check_status != 20)
      for (const std::string& line : MissingTreeLines(Settings().root)) PrintLine(line);
    EndProgram(1);
  }
  ServerSettings& s = Settings();
  s.config = ServerConfigRecord{};
  ClearLines();

  records::PositionBlock block{};
  std::vector<uint8_t> key = PathKey(s.root + "INI\\" + "FSERV30.DAT");
  const std::string owner = records::OwnerName();
  std::vector<uint8_t> data(kServerConfigLength, 0);
  std::copy(owner.begin(), owner.end(), data.begin());
  uint16_t length = static_cast<uint16_t>(owner.size() + 1);
  uint16_t status = Call(records::kOpOpen, block, data, length, key, 0);
  if (status != 0) {
    PrintLine("Error Open FSERV30.DAT:" + std::to_string(status));
    PrintLines({"", "", "Please note that the Btrieve Record Manager is not loaded", ""});
    NameUnreadableFile(s.root + "INI\\" + "FSERV30.DAT", status);
    return false;
  }

  bool found = false;
  std::vector<uint8_t> record(kServerConfigLength, 0);
  std::vector<uint8_t> record_key(255, 0);
  length = kServerConfigLength;
  status = Call(records::kOpGetFirst, block, record, length, record_key, 0);
  if (status != 0) {
    PrintLine("Error Get first:" + std::to_string(status));
    if (status != 9) NameUnreadableFile(s.root + "INI\\" + "FSERV30.DAT", status);
  } else if (s.server_number <= 1) {
    SetupLines(DecodeServerConfig(std::span(record.data(), length)));
    found = true;
  } else {
    // Any status but 0 ends the search: 9 is the end of the file, and no
    // other answer would lead to this server's record either.
    while (status == 0) {
      if (records::GetInt(std::span(record.data(), length), kCfgServerNumber) == s.server_number) {
        SetupLines(DecodeServerConfig(std::span(record.data(), length)));
        found = true;
        break;
      }
      length = kServerConfigLength;
      status = Call(records::kOpGetNext, block, record, length, record_key, 0);
    }
  }
  std::vector<uint8_t> none(1, 0);
  length = 0;
  Call(records::kOpClose, block, none, length, key);

  records::PositionBlock version_block{};
  std::vector<uint8_t> version(5, 0);
  length = 5;
  if (LogRecordStatus("INIT 29", Call(records::kOpVersion, version_block, version, length, key))) EndProgram(1);
  const std::string numbers =
      std::to_string(records::Le16(version, 0)) + "." + std::to_string(records::Le16(version, 2));
  switch (version[4]) {
    case 'N': s.version_text = "Btrieve N/DOS " + numbers; break;
    case 'P': s.version_text = "Btrieve OS/2 " + numbers; break;
    case 'W': s.version_text = "Btrieve MS-Windows " + numbers; break;
    default: s.version_text.clear(); break;
  }

  s.receive_file = s.root + "FaxIn\\" + "m_receiv.dat";
  s.history_file = s.root + "Folders\\" + "history.dat";
  s.docs_file = s.root + "Docs\\" + "docs.dat";
  return found;
}

bool ClaimServerNumber() {
  static dos::Handle held = 0;
  if (held != 0) return true;
  const std::string path = Settings().root + "INI\\" + ("GATE" + Settings().server_id_value).substr(0, 8) + ".RUN";
  dos::Handle handle = 0;
  uint16_t result = dos::Open(path, dos::kReadWrite | dos::kDenyAll, handle);
  if (result == dos::kFileNotFound) {
    result = dos::CreateNew(path, 0, handle);
    if (result == 0) dos::Close(handle);
    result = dos::Open(path, dos::kReadWrite | dos::kDenyAll, handle);
  }
  // Only a refusal by sharing means another server: a tree where the file
  // cannot be made at all does not keep the server from running.
  if (result == dos::kAccessDenied || result == dos::kSharingViolation) return false;
  if (result == 0) held = handle;
  return true;
}

void ServerMain(const std::vector<std::string>& params) {
  // The terminal goes back to the shell with the last messages on every end.
  SetExitHook(&RestoreTerminal);
  // Child programs get the terminal while they run.
  screen::RegisterChildHooks();
  // The CAS queue counts and the installed flag of the default driver.
  CasInstalled();

  ParseCommandLine(params);
  ReadEnvironment();
  if (!LoadConfiguration()) {
    PrintLine("This server number " + Settings().server_id_value + " has not been configured.");
    EndProgram(1);
  }
  if (!ClaimServerNumber()) {
    PrintLine("Server " + Settings().server_id_value +
              " is running already on this system: a second server with this SERVERID is not started");
    EndProgram(1);
  }
  if (!DevicePresent()) EndProgram(1);

  Settings().panel_rows = (Settings().FaxLines + 1) / 2;
  SwapInit();
  if (g_server_loop != nullptr) g_server_loop();
  EndProgram(0);
}

}  // namespace server
