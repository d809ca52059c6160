#include "server/server_log.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/text_file.h"
#include "server/console.h"
#include "server/counter_error.h"
#include "server/date_text.h"
#include "server/line_slot.h"
#include "server/server_settings.h"

namespace server {
namespace {

dos::TextFile& Log() {
  static dos::TextFile log;
  return log;
}

// The fixed texts of the statuses that are shown and not logged.
const char* FatalText(uint16_t status) {
  switch (status) {
    case 2: return "FATAL NETWORK ERROR:Create share I/O Error during disk read:";
    case 14:
    case 15: return "FATAL NETWORK ERROR:Pre-image I/O Error:";
    case 18: return "FATAL NETWORK ERROR:Disk full:";
    case 19: return "FATAL NETWORK ERROR:File integrity cannot be ensured:";
    case 25: return "FATAL NETWORK ERROR:Create I/O Error:Check network disk:";
    case 78: return "Dedlock detected:";
    default: return nullptr;
  }
}

std::string Flag(bool on) { return on ? "TRUE" : "FALSE"; }

}  // namespace

namespace {

// A failure that repeats: the status a context last failed with, and how
// often it came again since it was shown and logged.
struct Repeat {
  uint16_t status = 0;
  uint64_t again = 0;
};

std::map<std::string, Repeat, std::less<>>& Failing() {
  static std::map<std::string, Repeat, std::less<>> failing;
  return failing;
}

// Appends one line to the log, creating the log when it is missing. A log
// that cannot be written ends the server.
void AppendLogLine(const std::string& text) {
  // A program that keeps no log (a tool that shares the record files) only
  // shows its lines.
  if (ServerLogPath().empty()) return;
  dos::TextFile& log = Log();
  uint16_t result = log.Append();
  if (result == dos::kFileNotFound) {
    result = log.Rewrite();
    if (result != 0) PrintLine("Error Open KXGATE.LOG:" + std::string(":") + std::to_string(result));
  } else if (result != 0) {
    ClearScreen();
    PrintLine("KXGATE.LOG->OPEN");
    if (result == dos::kNetworkConnectionLost)
      PrintLine("FATAL NETWORK ERROR:Connection Lost");
    else
      PrintLine("FATAL NETWORK ERROR:Connection Lost:" + std::to_string(result));
    EndProgram(1);
  }
  // A line that could not be written is as fatal as a close that fails:
  // either way the error would be lost. The line goes to the file in one
  // write at the close, at the end the file has then.
  uint16_t write = log.WriteLine(text);
  uint16_t close = log.Close();
  if (write != 0 || close != 0) {
    ClearScreen();
    PrintLine("KXGATE.LOG-> CLOSE");
    PrintLine("FATAL NETWORK ERROR:Connection Lost:" + std::string(":") +
              std::to_string(close != 0 ? close : write));
    EndProgram(1);
  }
}

// The count of a repeated failure that has changed or cleared, on the
// console and, for a logged status, in the log.
void ReportRepeats(std::string_view context, const Repeat& repeat, std::string_view how) {
  if (repeat.again == 0) return;
  const std::string text = std::string(context) + ":B-ERROR=" + std::to_string(repeat.status) + " repeated " +
                           std::to_string(repeat.again) + " times, " + std::string(how);
  PrintLine(text);
  if (FatalText(repeat.status) == nullptr) AppendLogLine(DateTimeStamp() + ":" + text);
}

}  // namespace

bool LogRecordStatus(std::string_view context, uint16_t status) {
  std::map<std::string, Repeat, std::less<>>& failing = Failing();
  const auto known = failing.find(context);
  if (status == 0) {
    if (known != failing.end()) {
      ReportRepeats(context, known->second, "cleared");
      failing.erase(known);
    }
    return false;
  }
  if (status == 9 || status == 12 || status == 85) return true;
  // The same failure of the same call site again is counted, not shown or
  // logged once more: a file that fails on every tick would otherwise fill
  // the screen and the shared disk.
  if (known != failing.end()) {
    if (known->second.status == status) {
      ++known->second.again;
      return true;
    }
    ReportRepeats(context, known->second, "now " + std::to_string(status));
    known->second = Repeat{status, 0};
  } else {
    failing.emplace(std::string(context), Repeat{status, 0});
  }
  const std::string number = std::to_string(status);
  if (const char* text = FatalText(status)) {
    PrintLine(std::string(context) + text + ":" + number);
    return true;
  }
  PrintLine(std::string(context) + ":B-ERROR=" + ":" + number);
  AppendLogLine(DateTimeStamp() + ":" + std::string(context) + ":B-ERROR=" + number);
  return true;
}

void ForgetRepeatedFailures() { Failing().clear(); }

bool OpenServerLog() {
  ForgetRepeatedFailures();
  dos::TextFile& log = Log();
  log.Assign(Settings().root + "INI\\" + "KXGATE.LOG");
  uint16_t result = log.Append();
  if (result == dos::kFileNotFound) result = log.Rewrite();
  log.Close();
  return result == 0;
}

const std::string& ServerLogPath() { return Log().Name(); }

uint16_t LogServerConfig() {
  const ServerSettings& s = Settings();
  dos::TextFile& log = Log();
  uint16_t result = log.Append();
  if (result != 0) return result;

  std::vector<std::string> lines = {
      "Server " + std::to_string(s.server_number) + " activated " + DateTimeStamp(),
      "Converter :" + std::to_string(s.config.converter),
      "Routing   :" + std::to_string(s.config.options),
      "Faxcard   :" + std::to_string(s.config.device_type),
      "PollTime  :" + std::to_string(s.poll_period),
      "Convertor :" + s.converter_directory,
      "Retry     :" + std::to_string(s.Retries),
      "Delay     :" + std::to_string(s.Delay),
      "Faxlines  :" + std::to_string(s.FaxLines),
      "SystemPath:" + s.root,
      "APIPath   :" + s.job_directory,
      "APIInUse  :" + Flag(s.api),
      "Local     :" + Flag(s.local),
      "HardCopy  :" + Flag(s.hard_copy),
      "Swapping  :" + Flag(s.swap),
      "",
  };
  for (int k = 1; k <= s.FaxLines; ++k) {
    const LineSlot& slot = Line(k);
    lines.push_back("Configuration of Line nr:" + std::to_string(k));
    lines.push_back("Mplx    :" + std::to_string(slot.mplx));
    lines.push_back("LXType  :" + std::to_string(slot.lx_type));
    lines.push_back("CASP    :" + slot.cas_directory);
    lines.push_back("Prefix  :" + slot.prefix);
    lines.push_back("RGroup  :" + slot.rgroup);
    lines.push_back("Ruser   :" + slot.ruser);
    lines.push_back("Incoming:" + std::to_string(slot.incoming));
    lines.push_back("OutGoing:" + std::to_string(slot.outgoing));
    lines.push_back("PPort   :" + std::to_string(slot.pport));
    lines.push_back("PType   :" + std::to_string(slot.ptype));
    lines.push_back("RPrnp   :" + slot.rprnp);
  }
  for (const std::string& line : lines) {
    const uint16_t write = log.WriteLine(line);
    if (result == 0) result = write;
  }
  const uint16_t close = log.Close();
  return result != 0 ? result : close;
}

void ShowAndLog(const std::string& text) {
  PrintLine(text);
  AppendLogLine(DateTimeStamp() + ":" + text);
}

}  // namespace server
