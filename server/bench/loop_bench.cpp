// One poll pass of the server (ServerPass) with one free sending line over a
// queue of N events:
//   none due   every event lies in the future, so the line's walk reads the
//              whole queue and picks nothing;
//   last due   the event last in key order is due: the walk reads the whole
//              queue, claims that event and hands it to the device. Between
//              two passes (outside the timing) the event is put back as it
//              was and the line freed.
// N runs from 1,000 to 10,000. The device accepts every job and does
// nothing. The tree goes to LOOP_BENCH_DIR (default: TMPDIR or /tmp).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "platform/dos/drives.h"
#include "server/device_dispatch.h"
#include "server/line_slot.h"
#include "server/records/event_queue.h"
#include "server/records/record_manager.h"
#include "server/server_loop.h"
#include "server/server_settings.h"

namespace server {
namespace {

bool Yes() { return true; }
bool Accept(records::EventForm&, int line, int16_t& handle) {
  handle = static_cast<int16_t>(line);
  return true;
}
bool NoStatus(int, DeviceResult&, records::EventKey&) { return false; }
bool NoReceive(ReceivedFax&, int) { return false; }
void NoPrint(std::string_view) {}
int16_t OnePage(const records::EventForm&) { return 1; }
void Idle(int line) { Line(line).line_state = 0; }
const DeviceTable kDevice = {&Yes, &Accept, &NoStatus, &NoReceive, &NoPrint, &OnePage, &Idle};

std::string BaseDirectory() {
  if (const char* dir = std::getenv("LOOP_BENCH_DIR")) return dir;
  if (const char* dir = std::getenv("TMPDIR")) return dir;
  return "/tmp";
}

// A queue of n events in a tree of its own; the last in key order is the
// one that may be made due.
struct Tree {
  std::string root;  // DOS path
  std::string last_entry;
};

std::string Drives() {
  static std::string host = [] {
    std::string pattern = BaseDirectory() + "/loop-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return host;
}

void UseTree(const std::string& root) {
  ServerSettings& s = Settings();
  records::CloseEventFile(false);
  s.root = root;
  s.drive_list = "F";
  s.server_number = 1;
  s.FaxLines = 1;
  s.Retries = 3;
  s.panel_rows = 1;
  ClearLines();
  Line(1).ready = 1;
  Line(1).lx_type = kLineSends;
}

const Tree& TreeOf(int n) {
  static std::map<int, Tree> trees;
  if (auto found = trees.find(n); found != trees.end()) return found->second;
  const std::string name = "Q" + std::to_string(n);
  for (const char* folder : {"INI", "Docs", "Folders"})
    std::filesystem::create_directories(Drives() + "/" + name + "/" + folder);
  Tree tree{"F:\\" + name + "\\", ""};
  UseTree(tree.root);
  if (!records::OpenEventFile()) std::abort();
  for (int i = 0; i < n; ++i) {
    records::EventForm form;
    const bool last = i == n - 1;
    // The future: 2079 (a two-digit 79 is 2079). The last one sorts after
    // all others by its order and is held until a benchmark frees it.
    form.queue_order = last ? 9 : 2;
    form.date = last ? "01/01/24" : "01/01/79";
    form.time = std::to_string(10 + i / 6000 % 10) + ":" + std::to_string(10 + i / 100 % 50);
    form.owner = "U" + std::to_string(i % 50);
    form.user_number = static_cast<int16_t>(i % 50);
    form.kind = 1;
    form.fax_number = "5551234";
    form.document = "I0001001.001";
    form.status = "Waiting";
    form.folder_id = "00102000";
    form.entry_id = "E" + std::to_string(100000 + i);
    form.state = last ? 110 : 1;
    form.ready = 1;
    if (!records::AppendEvent(form)) std::abort();
    if (last) tree.last_entry = form.entry_id;
  }
  return trees[n] = tree;
}

// The last event waiting (state 1) or held (state 110), unclaimed, in its
// place at the end of the queue.
void SetLast(const Tree& tree, int16_t state) {
  records::PositionBlock block{};
  const std::string path = tree.root + "INI\\event.dat";
  std::vector<uint8_t> key(255, 0);
  std::copy(path.begin(), path.end(), key.begin());
  std::vector<uint8_t> data(records::kEventRecordLength, 0);
  uint16_t size = records::kEventRecordLength;
  if (records::RecordManagerCall(records::kOpOpen, block, data.data(), size, key.data(), 0) != 0) std::abort();
  size = records::kEventRecordLength;
  uint16_t status = records::RecordManagerCall(records::kOpGetFirst, block, data.data(), size, key.data(), 0);
  // Claimed by a pass, it stands first (order 0); else it is the last.
  while (status == 0 && records::GetText(data, records::kEventEntryId) != tree.last_entry) {
    size = records::kEventRecordLength;
    status = records::RecordManagerCall(records::kOpGetLast, block, data.data(), size, key.data(), 0);
    if (status == 0 && records::GetText(data, records::kEventEntryId) != tree.last_entry) status = 4;
  }
  std::vector<uint8_t> record = data;
  records::PutInt(record, records::kEventQueueOrder, 9);
  records::PutInt(record, records::kEventSlaveNumber, 0);
  records::PutInt(record, records::kEventState, state);
  records::PutText(record, records::kEventStatus, "Waiting");
  size = records::kEventRecordLength;
  if (status != 0 ||
      records::RecordManagerCall(records::kOpUpdate, block, record.data(), size, key.data(), 0) != 0)
    std::abort();
  uint16_t none = 0;
  records::RecordManagerCall(records::kOpClose, block, data.data(), none, key.data(), 0);
  Line(1).ready = 1;
}

void Prepare(int n) {
  setenv("DOS_DRIVES", ("F=" + Drives()).c_str(), 1);
  setenv("DOS_SCREEN", "headless", 1);
  unsetenv("DOS_SCREEN_DUMP");
  dos::ReloadDrives();
  SetDeviceTable(&kDevice);
  TreeOf(n);
}

void NoneDue(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Prepare(n);
  const Tree& tree = TreeOf(n);
  UseTree(tree.root);
  records::OpenEventFile();
  SetLast(tree, 110);
  for (auto _ : state) {
    ServerPass();
    if (Line(1).ready != 1) {
      state.SkipWithError("an event was picked");
      break;
    }
  }
  state.counters["events"] = n;
}

void LastDue(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Prepare(n);
  const Tree& tree = TreeOf(n);
  UseTree(tree.root);
  records::OpenEventFile();
  for (auto _ : state) {
    state.PauseTiming();
    SetLast(tree, 1);
    state.ResumeTiming();
    ServerPass();
    if (Line(1).ready != 0) {
      state.SkipWithError("the due event was not picked");
      break;
    }
  }
  SetLast(tree, 110);
  state.counters["events"] = n;
}

BENCHMARK(NoneDue)->Arg(1000)->Arg(2000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(LastDue)->Arg(1000)->Arg(2000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace server

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  records::CloseEventFile(false);
  std::error_code ignored;
  std::filesystem::remove_all(server::Drives(), ignored);
}
