// Poll passes of the server (ServerPass) over a queue of N waiting events
// (scheduled for 2079, so none is due), with 1, 4 or 8 free sending lines,
// on one drive or four (the same tree under four letters), with the lines'
// walks shared (as the server runs) and, side by side, each line walking
// the whole file (SetSharedQueueWalk(false), as before); with a converter
// configured ("converter" in the label) each drive's conversion step walks
// the queue as well, over the same shared view (or the whole file):
//   NoneDueChanged   another program changed the queue before each pass
//                    (an update of the last event), so the pass reads the
//                    queue from the file once;
//   LastDue          the event last in key order is made due by another
//                    program before each pass: the pass reads the queue,
//                    claims that event on the first line and hands it to the
//                    device (put back and the line freed outside the timing);
//   Unchanged        nothing changed since the last pass and nothing became
//                    due: the pass reads nothing from the file;
//   SendingAllTheTime  8 lines, a device that finishes every task at its
//                    next status poll ("Complete", as CAS with time model 0),
//                    N waiting events ahead of 4,000 due ones in key order:
//                    every pass finishes and files up to 8 faxes and claims
//                    up to 8. Its counter cpu_share is the process CPU time
//                    of one pass over one second, the share of a core at one
//                    pass per second (PTIME 1).
//   ClientQueuesEachPass  a client queues a fax for later before each pass,
//                    over N waiting events (100,000, and 10 for reference):
//                    cpu_share of the pass that takes the change in.
// The device is a stand-in inside this process (no casd). Queues are
// written straight into event.dat in one transaction. The trees go to
// LOOP_BENCH_DIR (default: TMPDIR or /tmp).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "platform/dos/drives.h"
#include "server/device_dispatch.h"
#include "server/line_slot.h"
#include "server/outgoing.h"
#include "server/records/doc_tracking.h"
#include "server/records/document_record.h"
#include "server/records/event_queue.h"
#include "server/records/filing.h"
#include "server/records/key_codec.h"
#include "server/records/record_manager.h"
#include "server/server_loop.h"
#include "server/server_settings.h"

namespace server {
namespace {

// --- the device stand-in ------------------------------------------------------

bool g_finish = false;  // SendingAllTheTime: tasks end at the next status poll
struct Task {
  bool out = false;
  records::EventKey key;
  std::string entry_id;
};
Task g_tasks[33];

bool Yes() { return true; }
bool Accept(records::EventForm& form, int line, int16_t& handle) {
  handle = static_cast<int16_t>(line);
  g_tasks[line] = {true, records::KeyOf(form), form.entry_id};
  return true;
}
bool Status(int line, DeviceResult& result, records::EventKey& key) {
  if (!g_finish || !g_tasks[line].out) return false;
  g_tasks[line].out = false;
  key = g_tasks[line].key;
  result.status = "Complete";
  result.entry_id = g_tasks[line].entry_id;
  result.time = "10:00:00";
  result.pages = 1;
  return true;
}
bool NoReceive(ReceivedFax&, int) { return false; }
void NoPrint(std::string_view) {}
int16_t OnePage(const records::EventForm&) { return 1; }
void Idle(int line) { Line(line).line_state = 0; }
const DeviceTable kDevice = {&Yes, &Accept, &Status, &NoReceive, &NoPrint, &OnePage, &Idle};

// --- trees --------------------------------------------------------------------

std::string BaseDirectory() {
  if (const char* dir = std::getenv("LOOP_BENCH_DIR")) return dir;
  if (const char* dir = std::getenv("TMPDIR")) return dir;
  return "/tmp";
}

std::string Drives() {
  static std::string host = [] {
    std::string pattern = BaseDirectory() + "/loop-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return host;
}

struct Tree {
  std::string name;
  std::string root;  // DOS path on F:
  std::string last_entry;
};

void UseTree(const Tree& tree, int lines, int drives, bool converter = false) {
  ServerSettings& s = Settings();
  s.converter_type = converter ? kConverterUltraScript : kConverterNone;
  records::CloseEventFile(false);
  records::CloseHistoryFile(false);
  s.root = tree.root;
  s.drive_list = std::string("FGHI").substr(0, drives);
  s.server_number = 1;
  s.FaxLines = lines;
  s.Retries = 3;
  s.panel_rows = static_cast<int16_t>((lines + 1) / 2);
  ClearLines();
  for (int k = 1; k <= lines; ++k) {
    Line(k).ready = 1;
    Line(k).lx_type = kLineSends;
    g_tasks[k] = Task{};
  }
}

// The record in Docs\docs.dat of the document every event uses, counted
// once for each of `uses` events, as the programs that queued them count
// it: a fax filed when it is sent updates that record.
void CountDocument(const std::string& name, int uses) {
  records::EventForm form;
  form.document = name;
  form.owner = "U0";
  records::DocTrackInsert(form);
  records::PositionBlock block{};
  const std::string path = Settings().root + "Docs\\docs.dat";
  std::vector<uint8_t> key(255, 0), data(records::kDocumentRecordLength, 0);
  std::copy(path.begin(), path.end(), key.begin());
  uint16_t size = records::kDocumentRecordLength;
  if (records::RecordManagerCall(records::kOpOpen, block, data.data(), size, key.data(), 0) != 0) std::abort();
  std::vector<uint8_t> sought(255, 0);
  std::copy(name.begin(), name.end(), sought.begin());
  size = records::kDocumentRecordLength;
  if (records::RecordManagerCall(records::kOpGetEqual, block, data.data(), size, sought.data(), 0) != 0) std::abort();
  records::PutInt(data, records::kDocUseCount, std::min(uses, 32767));
  if (records::RecordManagerCall(records::kOpUpdate, block, data.data(), size, sought.data(), 0) != 0) std::abort();
  records::RecordManagerCall(records::kOpClose, block, data.data(), size, key.data(), 0);
}

// n waiting events (2079, order 2); the last in key order (order 9) is held
// until a benchmark frees it; then `due` events of order 10, due since 2024.
const Tree& TreeOf(int n, int due = 0) {
  static std::map<std::pair<int, int>, Tree> trees;
  if (auto found = trees.find({n, due}); found != trees.end()) return found->second;
  Tree tree;
  tree.name = "Q" + std::to_string(n) + "_" + std::to_string(due);
  tree.root = "F:\\" + tree.name + "\\";
  for (const char* folder : {"INI", "Docs", "Folders"})
    std::filesystem::create_directories(Drives() + "/" + tree.name + "/" + folder);
  UseTree(tree, 1, 1);
  if (!records::OpenEventFile()) std::abort();
  const records::FileSpec file_layout = records::EventFileSpec();
  sqlite3* db = nullptr;
  if (sqlite3_open((Drives() + "/" + tree.name + "/INI/event.dat").c_str(), &db) != SQLITE_OK) std::abort();
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO records(data, key0, key1) VALUES(?1, ?2, ?3)", -1, &insert, nullptr);
  auto add = [&](const records::EventForm& form) {
    records::StoreEvent(form, records::kEventInsert);
    const records::ConstBytes r = records::EventBuffer();
    const std::string k0 = records::OrderedRecordKey(file_layout, 0, r), k1 = records::OrderedRecordKey(file_layout, 1, r);
    sqlite3_bind_blob(insert, 1, r.data(), static_cast<int>(r.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(insert, 2, k0.data(), static_cast<int>(k0.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(insert, 3, k1.data(), static_cast<int>(k1.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
    sqlite3_reset(insert);
  };
  for (int i = 0; i < n + due; ++i) {
    records::EventForm form;
    const bool last = i == n - 1, sending = i >= n;
    form.queue_order = sending ? 10 : last ? 9 : 2;
    form.date = sending || last ? "01/01/24" : "01/01/79";
    char time[16];
    std::snprintf(time, sizeof time, "%02u:%02u:%02u", (i / 3600) % 24u, (i / 60) % 60u, i % 60u);
    form.time = time;
    form.owner = "U" + std::to_string(i / 86400);
    form.user_number = 1;
    form.kind = 1;
    form.fax_number = "5551234";
    form.document = "I0001001.001";
    form.status = "Waiting";
    form.folder_id = "00102000";
    form.entry_id = "E" + std::to_string(100000 + i);
    form.state = last ? 110 : 1;
    form.ready = 1;
    add(form);
    if (last) tree.last_entry = form.entry_id;
  }
  sqlite3_finalize(insert);
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  sqlite3_close(db);
  if (due > 0) CountDocument("I0001001.001", due);
  return trees[{n, due}] = tree;
}

// The last waiting event waiting (state 1) or held (state 110), unclaimed,
// in its place at the end of the waiting ones, written through a position
// block of its own, as another program writes.
void SetLast(const Tree& tree, int16_t state) {
  records::PositionBlock block{};
  const std::string path = tree.root + "INI\\event.dat";
  std::vector<uint8_t> key(255, 0);
  std::copy(path.begin(), path.end(), key.begin());
  std::vector<uint8_t> data(records::kEventRecordLength, 0);
  uint16_t size = records::kEventRecordLength;
  if (records::RecordManagerCall(records::kOpOpen, block, data.data(), size, key.data(), 0) != 0) std::abort();
  // Claimed by a pass it stands first (order 0); else it is the last of order 9.
  std::vector<uint8_t> sought(255, 0);
  records::PutInt(sought, records::kEventQueueOrder, 9);
  size = records::kEventRecordLength;
  uint16_t status = records::RecordManagerCall(records::kOpGetGreaterOrEqual, block, data.data(), size,
                                               sought.data(), 0);
  if (status != 0 || records::GetText(data, records::kEventEntryId) != tree.last_entry) {
    size = records::kEventRecordLength;
    status = records::RecordManagerCall(records::kOpGetFirst, block, data.data(), size, key.data(), 0);
  }
  if (status != 0 || records::GetText(data, records::kEventEntryId) != tree.last_entry) std::abort();
  std::vector<uint8_t> record = data;
  records::PutInt(record, records::kEventQueueOrder, 9);
  records::PutInt(record, records::kEventSlaveNumber, 0);
  records::PutInt(record, records::kEventState, state);
  records::PutText(record, records::kEventStatus, "Waiting");
  size = records::kEventRecordLength;
  if (records::RecordManagerCall(records::kOpUpdate, block, record.data(), size, key.data(), 0) != 0) std::abort();
  uint16_t none = 0;
  records::RecordManagerCall(records::kOpClose, block, data.data(), none, key.data(), 0);
}

void Prepare() {
  const std::string host = Drives();
  setenv("DOS_DRIVES", ("F=" + host + ";G=" + host + ";H=" + host + ";I=" + host).c_str(), 1);
  setenv("DOS_SCREEN", "headless", 1);
  unsetenv("DOS_SCREEN_DUMP");
  dos::ReloadDrives();
  SetDeviceTable(&kDevice);
}

// Arguments: events, free lines, drives, shared (1) or per line (0), and a
// converter configured (1) or none (0).
struct Args {
  int events, lines, drives;
  bool shared, converter;
};
Args ArgsOf(const benchmark::State& state) {
  return {static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)),
          state.range(3) != 0, state.range(4) != 0};
}

void Label(benchmark::State& state, const Args& a) {
  state.SetLabel(std::to_string(a.events) + " events, " + std::to_string(a.lines) + " lines, " +
                 std::to_string(a.drives) + (a.drives == 1 ? " drive, " : " drives, ") +
                 (a.shared ? "shared walk" : "walk per line") + (a.converter ? ", converter" : ""));
}

void NoneDueChanged(benchmark::State& state) {
  const Args a = ArgsOf(state);
  Prepare();
  g_finish = false;
  const Tree& tree = TreeOf(a.events);
  UseTree(tree, a.lines, a.drives, a.converter);
  SetSharedQueueWalk(a.shared);
  for (auto _ : state) {
    state.PauseTiming();
    SetLast(tree, 110);
    state.ResumeTiming();
    ServerPass();
    if (Line(1).ready != 1) {
      state.SkipWithError("an event was picked");
      break;
    }
  }
  SetSharedQueueWalk(true);
  Label(state, a);
}

void LastDue(benchmark::State& state) {
  const Args a = ArgsOf(state);
  Prepare();
  g_finish = false;
  const Tree& tree = TreeOf(a.events);
  UseTree(tree, a.lines, a.drives, a.converter);
  SetSharedQueueWalk(a.shared);
  for (auto _ : state) {
    state.PauseTiming();
    SetLast(tree, 1);
    for (int k = 1; k <= a.lines; ++k) Line(k).ready = 1;
    state.ResumeTiming();
    ServerPass();
    if (Line(1).ready != 0) {
      state.SkipWithError("the due event was not picked");
      break;
    }
  }
  SetLast(tree, 110);
  SetSharedQueueWalk(true);
  Label(state, a);
}

// The tree of a.events waiting events, the last one held, read by a pass.
const Tree& QueueRead(const Args& a) {
  Prepare();
  g_finish = false;
  const Tree& tree = TreeOf(a.events);
  UseTree(tree, a.lines, a.drives, a.converter);
  SetSharedQueueWalk(a.shared);
  SetLast(tree, 110);
  ServerPass();  // the pass that reads the queue
  return tree;
}

void Unchanged(benchmark::State& state) {
  const Args a = ArgsOf(state);
  QueueRead(a);
  for (auto _ : state) {
    ServerPass();
    if (Line(1).ready != 1) {
      state.SkipWithError("an event was picked");
      break;
    }
  }
  SetSharedQueueWalk(true);
  Label(state, a);
}

// The CPU share of a core (at one pass a second) by figure, for the table
// at the end.
std::map<std::string, double>& Shares() {
  static std::map<std::string, double> shares;
  return shares;
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void SendingAllTheTime(benchmark::State& state) {
  const Args a = ArgsOf(state);
  Prepare();
  const Tree& tree = TreeOf(a.events, 4000);
  UseTree(tree, a.lines, a.drives, a.converter);
  SetSharedQueueWalk(a.shared);
  g_finish = true;
  for (int warm = 0; warm < 3; ++warm) ServerPass();
  double cpu = 0;
  int passes = 0;
  for (auto _ : state) {
    const double start = CpuSeconds();
    ServerPass();
    cpu += CpuSeconds() - start;
    ++passes;
  }
  g_finish = false;
  SetSharedQueueWalk(true);
  state.counters["cpu_share"] = passes > 0 ? cpu / passes : 0;  // of one core at one pass per second
  Shares()["sending"] = passes > 0 ? cpu / passes : 0;
  Label(state, a);
}

// A client queues a fax (an event for later, through a position block of
// its own) before each pass, over a backlog of N waiting events, 8 free
// lines: the pass brings its view of the queue up to the file. cpu_share as
// in SendingAllTheTime. The events queued go again at the end.
void ClientQueuesEachPass(benchmark::State& state) {
  const Args a = ArgsOf(state);
  const Tree& tree = QueueRead(a);
  records::PositionBlock client{};
  const std::string path = tree.root + "INI\\event.dat";
  std::vector<uint8_t> key(255, 0), data(records::kEventRecordLength, 0);
  std::copy(path.begin(), path.end(), key.begin());
  uint16_t size = records::kEventRecordLength;
  if (records::RecordManagerCall(records::kOpOpen, client, data.data(), size, key.data(), 0) != 0) std::abort();
  std::vector<std::vector<uint8_t>> queued;
  double cpu = 0;
  int passes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    records::EventForm form;
    form.queue_order = 2;
    form.date = "01/01/79";
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", passes / 3600 % 24, passes / 60 % 60, passes % 60);
    form.time = time;
    form.owner = "Client";
    form.user_number = 1;
    form.kind = 1;
    form.fax_number = "5554321";
    form.document = "I0001001.001";
    form.status = "Waiting";
    form.state = 1;
    form.ready = 1;
    records::StoreEvent(form, records::kEventInsert);
    const records::ConstBytes r = records::EventBuffer();
    data.assign(r.begin(), r.end());
    size = records::kEventRecordLength;
    if (records::RecordManagerCall(records::kOpInsert, client, data.data(), size, key.data(), 0) != 0) std::abort();
    queued.push_back(data);
    state.ResumeTiming();
    const double start = CpuSeconds();
    ServerPass();
    cpu += CpuSeconds() - start;
    ++passes;
    if (Line(1).ready != 1) {
      state.SkipWithError("an event was picked");
      break;
    }
  }
  for (const std::vector<uint8_t>& event : queued) {
    std::vector<uint8_t> sought(event.begin(), event.begin() + records::kEventKeyLength);
    sought.resize(255, 0);
    size = records::kEventRecordLength;
    if (records::RecordManagerCall(records::kOpGetEqual, client, data.data(), size, sought.data(), 0) == 0)
      records::RecordManagerCall(records::kOpDelete, client, data.data(), size, sought.data(), 0);
  }
  size = 0;
  records::RecordManagerCall(records::kOpClose, client, data.data(), size, key.data(), 0);
  const double share = passes > 0 ? cpu / passes : 0;
  state.counters["cpu_share"] = share;
  Shares()["client " + std::to_string(a.events)] = share;
  Label(state, a);
}

void Matrix(benchmark::internal::Benchmark* b) {
  for (int shared : {1, 0})
    for (int drives : {1, 4})
      for (int lines : {1, 4, 8}) b->Args({10000, lines, drives, shared, 0});
  for (int events : {1000, 100000}) b->Args({events, 1, 1, 1, 0})->Args({events, 8, 1, 1, 0});
  b->Args({1000, 8, 1, 0, 0});
  for (int shared : {1, 0})
    for (int drives : {1, 4}) b->Args({10000, 8, drives, shared, 1});
}

BENCHMARK(NoneDueChanged)->Apply(Matrix)->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(LastDue)->Apply(Matrix)->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(Unchanged)
    ->Args({10000, 8, 1, 1, 0})
    ->Args({10000, 8, 4, 1, 0})
    ->Args({100000, 8, 1, 1, 0})
    ->Args({10000, 8, 4, 1, 1})
    ->Args({10000, 8, 4, 0, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SendingAllTheTime)
    ->Args({100000, 8, 1, 1, 0})
    ->Args({100000, 8, 1, 1, 1})
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ClientQueuesEachPass)
    ->Args({100000, 8, 1, 1, 0})
    ->Args({10, 8, 1, 1, 0})
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace server

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const auto& shares = server::Shares();
  if (shares.count("client 100000") && shares.count("client 10"))
    std::printf("row\t4 queue view\tpass after a client's write, 100,000 waiting\t%.2f %% of a core\t"
                "the same, 10 waiting\t%.2f %% of a core\t%.1f\t< 1.5 %%\n",
                100 * shares.at("client 100000"), 100 * shares.at("client 10"),
                shares.at("client 10") > 0 ? shares.at("client 100000") / shares.at("client 10") : 0.0);
  if (shares.count("sending"))
    std::printf("row\t6 benches\tSendingAllTheTime, 100,000 waiting + 4,000 due, 8 lines\t%.2f %% of a core\t-\t-\t-\truns to its end\n",
                100 * shares.at("sending"));
  records::CloseEventFile(false);
  records::CloseHistoryFile(false);
  std::error_code ignored;
  std::filesystem::remove_all(server::Drives(), ignored);
}
