// The client's lists over large files: ListEvents over a queue of N events
// and ListFolderEntries over a folder of N entries (N 1,000 to 100,000),
// rows per second, and at the end how much longer each list takes at
// 100,000 than at 10,000 (linear growth: 10). The tree goes to
// CLIENT_BENCH_DIR (default: TMPDIR or /tmp). Not a test: run
// build/.../bin/client_records_bench by hand.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "dosclient/client_events.h"
#include "dosclient/folder_files.h"
#include "dosclient/record_calls.h"
#include "dosclient/record_status.h"
#include "platform/dos/dos_clock.h"
#include "platform/dos/drives.h"
#include "platform/fields/record_layout.h"
#include "server/records/folder_entry.h"

namespace dosclient {
namespace {

const std::string kRoot = "B:\\";

std::string Tree(int n) {
  const char* base = getenv("CLIENT_BENCH_DIR");
  if (base == nullptr) base = getenv("TMPDIR");
  const std::string dir = std::string(base ? base : "/tmp") + "/client-bench-" + std::to_string(getpid());
  std::filesystem::remove_all(dir);
  for (const char* sub : {"INI", "Docs", "Folders"}) std::filesystem::create_directories(dir + "/" + sub);
  setenv("DOS_DRIVES", ("B=" + dir).c_str(), 1);
  dos::ReloadDrives();
  SetWarningBoxHandler([](std::string_view) {});
  // The queue: n events of ten owners, in one open.
  records::PositionBlock events{};
  OpenClientEventFile(events, kRoot);
  for (int k = 0; k < n; ++k) {
    records::EventForm form;
    form.queue_order = static_cast<int16_t>(1 + k % 5);
    form.date = dos::TwoDigits(1 + k % 28) + "/12/26";
    form.time = dos::TwoDigits(k / 6000 % 24) + ":" + dos::TwoDigits(k / 100 % 60) + ":" + dos::TwoDigits(k % 100);
    form.owner = "User" + std::to_string(k % 10);
    form.fax_number = "555" + std::to_string(100000 + k);
    form.status = std::string(kWaitingWord);
    form.document = "I" + std::to_string(10000 + k).substr(1) + "001.001";
    EventBytes record{};
    StoreClientEvent(form, record, 0);
    KeyBytes key;
    RecordCall(records::kOpInsert, events, record.data(), records::kEventRecordLength, key);
  }
  CloseRecordFile(events, "close");
  // The folder: n entries.
  records::PositionBlock folder{};
  OpenFolderFile(folder, kRoot, "00101000");
  for (int k = 0; k < n; ++k) {
    std::vector<uint8_t> entry(records::kFolderEntryLength, 0);
    records::PutDate(entry, records::kEntryDate, records::Date{1 + k % 28, 1 + k / 28 % 12, 2000 + k / 336});
    records::PutText(entry, records::kEntryTime, "10:00:00");
    records::PutText(entry, records::kEntryRecipient, "Recipient " + std::to_string(k));
    records::PutText(entry, records::kEntrySubject, "Subject");
    records::PutText(entry, records::kEntryDocument, "I" + std::to_string(10000 + k).substr(1) + "001.001");
    KeyBytes key;
    RecordCall(records::kOpInsert, folder, entry.data(), records::kFolderEntryLength, key);
  }
  CloseRecordFile(folder, "close");
  return dir;
}

// Milliseconds of one list by list and size, the last measured.
std::map<std::string, std::map<int64_t, double>>& Times() {
  static std::map<std::string, std::map<int64_t, double>> times;
  return times;
}

double Ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

void ListQueue(benchmark::State& state) {
  const std::string dir = Tree(static_cast<int>(state.range(0)));
  int64_t rows = 0;
  double ms = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    tui::TStringCollection collection;
    ListEvents(kRoot, collection);
    rows += collection.Count();
    ms += Ms(start);
  }
  Times()["ListEvents"][state.range(0)] = ms / static_cast<double>(state.iterations());
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
  std::filesystem::remove_all(dir);
}
BENCHMARK(ListQueue)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void ListFolder(benchmark::State& state) {
  const std::string dir = Tree(static_cast<int>(state.range(0)));
  int64_t rows = 0;
  double ms = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    tui::TStringCollection collection;
    ListFolderEntries(kRoot, "00101000", collection);
    rows += collection.Count();
    ms += Ms(start);
  }
  Times()["ListFolderEntries"][state.range(0)] = ms / static_cast<double>(state.iterations());
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
  std::filesystem::remove_all(dir);
}
BENCHMARK(ListFolder)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dosclient

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& [list, by_size] : dosclient::Times()) {
    if (!by_size.count(10000) || !by_size.count(100000)) continue;
    const double small = by_size.at(10000), large = by_size.at(100000);
    std::printf("row\t1 list growth\t%s, 100,000 records\t%.1f ms\tthe same, 10,000\t%.1f ms\t%.1f\t<= 12\n",
                list.c_str(), large, small, small > 0 ? large / small : 0.0);
  }
  return 0;
}
