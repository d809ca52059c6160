#include "server/tests/scripted_device.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

#include "platform/dos/dos_clock.h"
#include "server/device_dispatch.h"
#include "server/fax_codes.h"
#include "server/line_slot.h"
#include "server/records/event_record.h"
#include "server/server_settings.h"

namespace server::test {
namespace {

struct Task {
  bool active = false;
  int polls_left = 0;
  std::string status;
  records::EventKey key;
  std::string entry_id;
};

std::array<Task, kMaxLines + 1>& Tasks() {
  static std::array<Task, kMaxLines + 1> tasks;
  return tasks;
}

Task& TaskOf(int line) { return Tasks()[std::clamp(line, 0, kMaxLines)]; }

// One line appended in one write, so that lines of several processes never
// mix.
void Log(const std::string& line) {
  const std::string& path = Scripted().log_path;
  if (path.empty()) return;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  const std::string text = line + "\n";
  ssize_t ignored = write(fd, text.data(), text.size());
  (void)ignored;
  close(fd);
}

int16_t ResultCode(const std::string& status) {
  static const std::map<std::string, int16_t> codes = {
      {"Complete", 0}, {"Waiting", 1}, {"Sending", 2}, {"Connect", 3}, {"Received", 4}};
  const auto found = codes.find(status);
  return found != codes.end() ? found->second : 7;
}

std::string Prefix(const char* what, int line, const std::string& entry_id) {
  return std::string(what) + " " + std::to_string(Settings().server_number) + " " + std::to_string(line) + " " +
         entry_id;
}

bool Present() { return Scripted().present; }

bool Submit(records::EventForm& form, int line, int16_t& task_handle) {
  ScriptedDevice& device = Scripted();
  const int attempt = device.tries[form.entry_id]++;
  const auto own = device.results_for.find(form.entry_id);
  const std::vector<std::string>& results = own != device.results_for.end() ? own->second : device.results;
  const std::string status =
      results.empty() ? std::string("Complete") : results[std::min<size_t>(attempt, results.size() - 1)];
  Log(Prefix("submit", line, form.entry_id) + " " + std::to_string(attempt + 1) + " " +
      DialNumber(CurrentLine().prefix + form.fax_number));
  if (status == "refuse") {
    task_handle = -517;
    return false;
  }
  Task& task = TaskOf(line);
  task.active = true;
  task.polls_left = device.polls;
  task.status = status;
  task.key = records::EventKey{0, form.date, form.time, form.owner};
  task.entry_id = form.entry_id;
  task_handle = static_cast<int16_t>(line);
  Line(line).task_handle = task_handle;
  return true;
}

bool Status(int line, DeviceResult& result, records::EventKey& key) {
  Task& task = TaskOf(line);
  if (!task.active || task.polls_left > 0) return false;
  task.active = false;
  const dos::DateTime now = dos::Now();
  result = DeviceResult{};
  result.time = dos::TwoDigits(now.hour) + ":" + dos::TwoDigits(now.minute) + ":" + dos::TwoDigits(now.second);
  result.status = task.status;
  result.result_code = ResultCode(task.status);
  result.pages = Scripted().pages;
  result.duration = Scripted().duration;
  result.remote_id = Scripted().remote_id;
  result.entry_id = task.entry_id;
  key = task.key;
  Log(Prefix("finish", line, task.entry_id) + " " + task.status);
  return true;
}

bool Receive(ReceivedFax&, int line) {
  std::vector<int>& calls = Scripted().receive_calls;
  if (line >= 0 && static_cast<size_t>(line) < calls.size()) ++calls[line];
  return false;
}

void Print(std::string_view path) {
  Scripted().printed.emplace_back(path);
  Scripted().printed_ports.push_back(CurrentLine().printer_port);
}

int16_t PageCount(const records::EventForm& form) {
  return static_cast<int16_t>(Scripted().pages + form.attachment_count);
}

// A running task shows as sending page 1 of the pages, half done; the poll
// that uses up its count leaves the line idle, so its finish is found.
void UpdateState(int line) {
  std::vector<int>& polls = Scripted().state_polls;
  if (line >= 0 && static_cast<size_t>(line) < polls.size()) ++polls[line];
  Task& task = TaskOf(line);
  LineSlot& slot = Line(line);
  if (task.active && task.polls_left > 0) --task.polls_left;
  if (task.active && task.polls_left > 0) {
    slot.line_state = 3;
    slot.pages_done = 0;
    slot.pages_total = Scripted().pages;
    slot.percent = 50;
  } else {
    slot.line_state = 0;
    slot.pages_done = 0;
    slot.pages_total = 0;
    slot.percent = 0;
  }
}

const DeviceTable kTable = {&Present, &Submit, &Status, &Receive, &Print, &PageCount, &UpdateState};

}  // namespace

ScriptedDevice& Scripted() {
  static ScriptedDevice device;
  return device;
}

void InstallScriptedDevice() {
  ScriptedDevice& device = Scripted();
  device.tries.clear();
  device.printed.clear();
  device.printed_ports.clear();
  device.receive_calls.assign(kMaxLines + 1, 0);
  device.state_polls.assign(kMaxLines + 1, 0);
  Tasks().fill(Task{});
  SetDeviceTable(&kTable);
}

void RemoveScriptedDevice() { SetDeviceTable(nullptr); }

bool LoadDeviceScript(const std::string& path) {
  std::ifstream file(path);
  if (!file) return false;
  ScriptedDevice& device = Scripted();
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream words(line);
    std::string key;
    if (!(words >> key)) continue;
    if (key == "log") {
      words >> device.log_path;
    } else if (key == "polls") {
      words >> device.polls;
    } else if (key == "pages") {
      words >> device.pages;
    } else if (key == "results") {
      device.results.clear();
      for (std::string word; words >> word;) device.results.push_back(word);
    }
  }
  return true;
}

std::vector<std::string> DeviceLog(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace server::test
