#include "server/server_loop.h"

#include <set>
#include <string>

#include "platform/dos/dos_env.h"
#include "platform/dos/drives.h"
#include "platform/screen/crt.h"
#include "server/cas_queues.h"
#include "server/console.h"
#include "server/counter_error.h"
#include "server/device_dispatch.h"
#include "server/inbound_routing.h"
#include "server/job_control.h"
#include "server/job_files.h"
#include "server/kill_points.h"
#include "server/line_slot.h"
#include "server/outgoing.h"
#include "server/conversion_step.h"
#include "server/records/event_queue.h"
#include "server/records/filing.h"
#include "server/server_log.h"
#include "server/server_settings.h"
#include "server/status_screen.h"
#include "server/text_util.h"

namespace server {
namespace {

constexpr uint8_t kEsc = 27;
constexpr const char* kQuitQuestion =
    "There is an active event. Terminate the event and quit the faxserver ? (Y/N)";
constexpr int kDefaultTickMilliseconds = 1000;
constexpr int kLongestTick = 60000;

void PutDrive(char drive) {
  std::string& root = Settings().root;
  if (!root.empty()) root[0] = drive;
}

char OwnDrive() {
  const std::string& drives = Settings().drive_list;
  return drives.empty() ? Settings().root[0] : drives[0];
}

bool AnyTaskOut() {
  for (int k = 1; k <= Settings().FaxLines; ++k)
    if (Line(k).ready != 1) return true;
  return false;
}

// Y or N from the keyboard; the second half of an extended key is no answer.
bool AskYesNo() {
  for (;;) {
    const uint8_t key = screen::ReadKey();
    if (key == 0) {
      screen::ReadKey();
      continue;
    }
    if (key == 'Y' || key == 'y') return true;
    if (key == 'N' || key == 'n') return false;
  }
}

// The active event of each busy line is finished as "Aborted" when the
// device cancels its task. A task that has finished meanwhile is filed by
// its result; one the device could not stop stays "Sending" under the
// line's claim, and the next start takes it back and files it by its real
// result.
void AbortActiveEvents() {
  if (!records::OpenEventFile()) return;
  for (int k = 1; k <= Settings().FaxLines; ++k) {
    LineSlot& slot = Line(k);
    if (slot.ready == 1) continue;
    SetLineContext(k);
    CheckLineTask(k);
    if (slot.ready == 1) continue;
    if (!DeviceCancel(k)) {
      // The claim stays: the next start asks the device what became of
      // the task before it sends anything.
      PrintLine("Line " + std::to_string(k) + ": the device could not stop the task; it is filed at the next start");
      NoteAbortUnconfirmed(slot.entry_id, slot.date, slot.time, slot.owner);
      continue;
    }
    const records::EventKey key{0, slot.date, slot.time, slot.owner};
    if (records::FindEvent("Abort Status", key)) {
      records::EventForm form;
      records::LoadEvent(form);
      DeviceResult result;
      result.status = records::StatusWords[records::kStatusAborted];
      result.result_code = -1;
      result.entry_id = slot.entry_id;
      result.time = ResultTimeText();
      RetryEvent(form, result, k);
    }
    RemoveJobFiles(slot.list_file, k);
  }
}

// Says once per fax that it could not be filed and stays with the device,
// and once that it was filed after all.
void ReportReceiveKept(const ReceivedFax& received, bool filed) {
  static std::set<std::string> kept;
  if (filed) {
    if (kept.erase(received.path) != 0) PrintLine("Received fax " + received.path + " filed");
    return;
  }
  if (kept.size() > 1000) kept.clear();
  if (kept.insert(received.path).second)
    PrintLine("Not possible to file received fax " + received.path + ": kept by the device");
}

}  // namespace

int TickMilliseconds() {
  int16_t value = 0;
  if (DecimalValue(dos::GetEnv("VELMIRA_TICK_MS"), value) && value >= 0 && value <= kLongestTick) return value;
  return kDefaultTickMilliseconds;
}

void ServerLoop() {
  ServerSettings& s = Settings();
  SetPanelRows();
  DrawHeader();
  ResetMessageCursor();
  int ticks = 0;
  if (s.log) LogServerConfig();

  std::string directory = s.root + s.server_id;
  if (!directory.empty() && directory.back() == '\\') directory.pop_back();
  // The working directory is the current directory of the root's drive,
  // and that drive the current one, as the change of directory of the
  // run-time library makes it.
  uint16_t result = dos::SetCurrentDrive(s.root[0]);
  if (result == 0) result = dos::ChangeDirectory(directory);
  if (result != 0) {
    PrintLine("Error:" + std::to_string(result) + ":Changing Directory :" + directory);
    EndProgram(1);
  }

  const int tick_ms = TickMilliseconds();
  ticks = s.poll_period;
  for (;;) {
    OpenClockArea();
    ++ticks;
    uint8_t key = 0;
    if (screen::KeyPressed()) {
      key = screen::ReadKey();
      if (key == 0) HandleFunctionKey(key);
    } else {
      screen::Delay(tick_ms);
      if (ticks >= s.poll_period) {
        WriteClock();
        ServerPass();
        ticks = 0;
      }
    }
    if (QuitServer(key)) break;
  }

  records::CloseEventFile(false);
  records::CloseHistoryFile(false);
  ClearScreen();
  dos::ChangeDirectory("..");
}

void ServerPass() {
  const ServerSettings& s = Settings();
  SetLeftOutCheck(EventLeftOut);
  const char own = OwnDrive();
  for (const char drive : std::string(s.drive_list)) {
    PutDrive(drive);
    OpenMessageArea();
    for (int k = 1; k <= s.FaxLines; ++k) {
      PutDrive(drive);
      SetLineContext(k);
      if (Line(k).ready) {
        SendOnLine(k);
        PutDrive(own);
        ReceiveOnLine(k);
      } else {
        CheckLineTask(k);
      }
      UpdateLineState(k);
      // A new call (out or in) replaces the last call's result on the panel.
      if (Line(k).line_state != 0) Line(k).last_status.clear();
    }
    PutDrive(own);
    if (s.api) ReadJobFiles();
    if (s.converter_type != kConverterNone) ConvertEvents();
    SaveMessageCursor();
    DrawLinePanels();
    OpenMessageArea();
  }
}

void SendOnLine(int line) {
  LineSlot& slot = Line(line);
  if (!(slot.lx_type & kLineSends) || !DeviceLineReady(line) || !records::OpenEventFile()) return;
  records::EventForm form;
  if (!PickEvent(form, line)) return;
  slot.ready = 0;
  slot.last_status.clear();
  slot.entry_id = form.entry_id;
  slot.date = form.date;
  slot.time = form.time;
  slot.owner = form.owner;
  slot.drive = Settings().root[0];
}

void ReceiveOnLine(int line) {
  if (!(Line(line).lx_type & kLineReceives)) return;
  ReceivedFax received;
  if (!DeviceReceive(received, line)) return;
  // The device keeps the fax until it is filed: a server stopped before
  // then is handed it again after its restart.
  KillPoint("receive-taken");
  const bool filed = RouteReceived(received, line);
  if (filed) KillPoint("receive-filed");
  ReportReceiveKept(received, filed);
  DeviceReceiveDone(received, filed, line);
}

void CheckLineTask(int line) {
  if (Line(line).line_state != 0) return;
  DeviceResult result;
  records::EventKey key;
  if (!DeviceStatus(line, result, key)) return;
  bool matched = false;
  for (int i = 1; i <= Settings().FaxLines; ++i) {
    LineSlot& slot = Line(i);
    if (slot.time != key.time || slot.date != key.date || slot.entry_id != result.entry_id) continue;
    PutDrive(slot.drive);
    matched = true;
    records::EventForm form;
    bool finished = true;
    bool found = false;
    if (records::OpenEventFile() && records::FindEvent("Status", key)) {
      records::LoadEvent(form);
      RetryEvent(form, result, i);
      slot.last_status = result.status.empty() ? std::string("Error") : result.status;
      slot.last_code = result.result_code;
      finished = form.status != records::StatusWords[records::kStatusRetry];
      found = true;
    }
    slot.ready = 1;
    // A try that will be retried keeps the body its next try sends.
    if (finished)
      RemoveJobFiles(slot.list_file, i);
    else
      RemoveTryFiles(slot.list_file, form);
    // An event not found under this slot's drive may be another line's,
    // picked under another drive with the same key: the walk goes on.
    if (found) break;
  }
  if (matched) DeviceTaskEnded(line);
}

bool QuitServer(uint8_t& key) {
  bool quit = false;
  if (key == kEsc) {
    if (!AnyTaskOut()) {
      quit = true;
    } else {
      OpenMessageArea();
      if (screen::WhereX() != 1) screen::WriteLn();
      // The question fills the row, so the cursor waits at the start of the
      // next one; the question's own row is the one cleared.
      screen::Write(kQuitQuestion);
      const bool yes = AskYesNo();
      screen::GotoXY(1, screen::WhereY() - 1);
      screen::ClrEol();
      if (yes) AbortActiveEvents();
      quit = yes;
    }
  }
  key = 0;
  return quit;
}

void HandleFunctionKey(uint8_t& key) {
  if (key != 0) return;
  switch (screen::ReadKey()) {
    case screen::kScanF2: ShowConfigPanel(); break;
    case screen::kScanF10: key = kEsc; break;
    default: break;
  }
}

}  // namespace server
