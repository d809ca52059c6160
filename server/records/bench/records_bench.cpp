// The event-queue workload through RecordManagerCall and with bare SQLite
// calls on the same schema, in one run:
//   insert   10,000 events, one committed insert each (the queue's writers
//            commit every event on its own);
//   walk     key 0 from first to last, one keyed step per record (a get next
//            is one call; other programs may write between two of them);
//   lock     105 on a random event, then update it (1,000 times).
// The bare side runs the statements the engine needs at the least (a keyed
// LIMIT 1 query per step, one transaction per write) without the engine's
// work around them: key forms, positions, record locks, the conflict check.
// "walk, one cursor" is one statement stepped over the whole key, for
// comparison only: the engine cannot hold a read transaction between calls.
// The engine walks twice: as it runs (reading ahead while the file is
// unchanged) and with RECORDS_READ_AHEAD=off (one read per record).
//
// The walks and locks run on files filled in one transaction each (fast);
// the insert workloads, which commit every record on its own and take a
// minute, run last and replace those files.
//
// Files go to RECORDS_BENCH_DIR (default: TMPDIR or /tmp). At the end the
// rates and the engine/bare ratios are printed.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/dos/drives.h"
#include "server/records/create_spec.h"
#include "server/records/key_codec.h"
#include "platform/fields/record_layout.h"
#include "server/records/record_manager.h"

namespace records {
namespace {

constexpr int kEvents = 10000;
constexpr int kLockUpdates = 1000;

constexpr Field kQueueOrder{"queue_order", 0, 2, kInt16};
constexpr Field kDateField{"date", 2, 4, kDate};
constexpr Field kSendTime{"send_time", 6, 9, kText};
constexpr Field kOwner{"owner", 15, 21, kText};
constexpr Field kDocument{"document", 173, 13, kText};
constexpr Field kRetryCount{"retry_count", 417, 1, kUInt8};

std::vector<uint8_t> EventSpecBytes() {
  FileSpec file_spec;
  file_spec.record_length = 504;
  file_spec.keys.push_back({false, true, {{1, 2, 0x112, kTypeInteger}, {3, 4, 0x112, kTypeDate},
                                     {7, 9, 0x112, kTypeZString}, {16, 21, 0x102, kTypeZString}}});
  file_spec.keys.push_back({true, true, {{174, 13, 0x103, kTypeZString}}});
  return EncodeCreateSpec(file_spec);
}

struct Workload {
  std::vector<std::vector<uint8_t>> events;  // in insertion order
  std::vector<std::string> key0, key1;       // ordered keys, for the bare side
  std::vector<int> lock_order;               // events to lock and update
};

const Workload& TheWorkload() {
  static Workload w = [] {
    Workload w;
    FileSpec file_spec;
    DecodeCreateSpec(EventSpecBytes(), file_spec);
    std::mt19937 random(1999);
    for (int i = 0; i < kEvents; ++i) {
      std::vector<uint8_t> r(504, 0);
      PutInt(r, kQueueOrder, static_cast<int>(random() % 7) - 1);
      PutDate(r, kDateField, {static_cast<int>(1 + random() % 28), static_cast<int>(1 + random() % 12),
                              static_cast<int>(1999 + random() % 3)});
      char time[9];
      std::snprintf(time, sizeof time, "%02d:%02d:%02d", i / 3600, (i / 60) % 60, i % 60);
      PutText(r, kSendTime, time);
      PutText(r, kOwner, "User" + std::to_string(random() % 40));
      PutText(r, kDocument, "D" + std::to_string(random() % 3000) + ".001");
      w.key0.push_back(OrderedRecordKey(file_spec, 0, r));
      w.key1.push_back(OrderedRecordKey(file_spec, 1, r));
      w.events.push_back(std::move(r));
    }
    for (int i = 0; i < kLockUpdates; ++i) w.lock_order.push_back(static_cast<int>(random() % kEvents));
    return w;
  }();
  return w;
}

std::string BenchDir() {
  const char* dir = std::getenv("RECORDS_BENCH_DIR");
  if (dir == nullptr) dir = std::getenv("TMPDIR");
  std::string base = dir ? dir : "/tmp";
  static std::string made = [&] {
    std::string pattern = base + "/records-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return made;
}

// Measured rates (records per second) by workload and side.
std::map<std::string, std::map<std::string, double>>& Rates() {
  static std::map<std::string, std::map<std::string, double>> rates;
  return rates;
}

// The rate over every iteration of a workload so far (the first walks read
// a cold cache).
void Record(benchmark::State& state, const std::string& workload, const std::string& side, int64_t items,
            double seconds) {
  static std::map<std::string, std::pair<double, double>> totals;
  auto& [all_items, all_seconds] = totals[workload + "/" + side];
  all_items += static_cast<double>(items);
  all_seconds += seconds;
  double rate = all_items / all_seconds;
  state.counters["records/s"] = rate;
  Rates()[workload][side] = rate;
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// --- through RecordManagerCall ---------------------------------------------

const char* const kEnginePath = "F:\\event.dat";

void OpenEngine(PositionBlock& pb) {
  std::string path = kEnginePath;
  std::vector<uint8_t> key(path.begin(), path.end());
  key.resize(255, 0);
  uint8_t none = 0;
  uint16_t length = 1;
  if (RecordManagerCall(kOpOpen, pb, &none, length, key.data(), 0) != 0) std::abort();
}

std::string BarePath();
sqlite3* OpenBare();

// Both files with the workload's records, each filled in one transaction:
// the engine's file made by the engine, its rows added through SQLite.
void EnsureFiles() {
  static bool done = false;
  if (done) return;
  done = true;
  const Workload& w = TheWorkload();
  setenv("DOS_DRIVES", ("F=" + BenchDir()).c_str(), 1);
  dos::ReloadDrives();
  std::filesystem::remove(BenchDir() + "/event.dat");
  std::filesystem::remove(BarePath());
  std::vector<uint8_t> file_spec = EventSpecBytes();
  std::string path = kEnginePath;
  std::vector<uint8_t> key(path.begin(), path.end());
  key.resize(255, 0);
  PositionBlock pb{};
  uint16_t length = static_cast<uint16_t>(file_spec.size());
  if (RecordManagerCall(kOpCreate, pb, file_spec.data(), length, key.data(), 0) != 0) std::abort();
  sqlite3* bare = OpenBare();
  sqlite3_exec(bare,
               "PRAGMA page_size = 2048;"
               "CREATE TABLE records(id INTEGER PRIMARY KEY, data BLOB NOT NULL, key0 BLOB NOT NULL,"
               " key1 BLOB NOT NULL);"
               "CREATE UNIQUE INDEX records_key0 ON records(key0);"
               "CREATE INDEX records_key1 ON records(key1);",
               nullptr, nullptr, nullptr);
  sqlite3* engine = nullptr;
  if (sqlite3_open_v2((BenchDir() + "/event.dat").c_str(), &engine, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
    std::abort();
  for (sqlite3* db : {bare, engine}) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO records(data, key0, key1) VALUES(?1, ?2, ?3)", -1, &insert, nullptr) !=
        SQLITE_OK)
      std::abort();
    for (size_t i = 0; i < w.events.size(); ++i) {
      sqlite3_bind_blob(insert, 1, w.events[i].data(), 504, SQLITE_STATIC);
      sqlite3_bind_blob(insert, 2, w.key0[i].data(), static_cast<int>(w.key0[i].size()), SQLITE_STATIC);
      sqlite3_bind_blob(insert, 3, w.key1[i].data(), static_cast<int>(w.key1[i].size()), SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    sqlite3_close(db);
  }
}

void EngineInsert(benchmark::State& state) {
  const Workload& w = TheWorkload();
  setenv("DOS_DRIVES", ("F=" + BenchDir()).c_str(), 1);
  dos::ReloadDrives();
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(BenchDir() + "/event.dat");
    std::vector<uint8_t> file_spec = EventSpecBytes();
    std::string path = kEnginePath;
    std::vector<uint8_t> key(path.begin(), path.end());
    key.resize(255, 0);
    PositionBlock pb{};
    uint16_t length = static_cast<uint16_t>(file_spec.size());
    if (RecordManagerCall(kOpCreate, pb, file_spec.data(), length, key.data(), 0) != 0) std::abort();
    OpenEngine(pb);
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    for (const auto& event : w.events) {
      length = 504;
      if (RecordManagerCall(kOpInsert, pb, const_cast<uint8_t*>(event.data()), length, key.data(), 0) != 0)
        std::abort();
    }
    Record(state, "insert", "engine", kEvents, Seconds(start));
    state.PauseTiming();
    RecordManagerCall(kOpClose, pb, nullptr, length, nullptr, 0);
    state.ResumeTiming();
  }
}

// One walk of key 0 through the engine: its seconds.
double EngineWalkOnce(PositionBlock& pb) {
  auto start = std::chrono::steady_clock::now();
  std::vector<uint8_t> r(504), key(255);
  uint16_t length = 504;
  int seen = 0;
  for (uint16_t s = RecordManagerCall(kOpGetFirst, pb, r.data(), length, key.data(), 0); s == 0;
       s = RecordManagerCall(kOpGetNext, pb, r.data(), length, key.data(), 0))
    ++seen;
  if (seen != kEvents) std::abort();
  return Seconds(start);
}

void Walk(benchmark::State& state, const char* read_ahead, const char* workload) {
  EnsureFiles();
  setenv("RECORDS_READ_AHEAD", read_ahead, 1);
  PositionBlock pb{};
  OpenEngine(pb);
  for (auto _ : state) Record(state, workload, "engine", kEvents, EngineWalkOnce(pb));
  uint16_t length = 0;
  RecordManagerCall(kOpClose, pb, nullptr, length, nullptr, 0);
  unsetenv("RECORDS_READ_AHEAD");
}

void EngineWalk(benchmark::State& state) { Walk(state, "on", "walk"); }
void EngineWalkOneByOne(benchmark::State& state) { Walk(state, "off", "walk, read-ahead off"); }

void EngineLockUpdate(benchmark::State& state) {
  EnsureFiles();
  const Workload& w = TheWorkload();
  PositionBlock pb{};
  OpenEngine(pb);
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int i : w.lock_order) {
      std::vector<uint8_t> r(504), key(w.events[i].begin(), w.events[i].begin() + 36);
      key.resize(255, 0);
      uint16_t length = 504;
      if (RecordManagerCall(kOpGetEqual + kWaitLock, pb, r.data(), length, key.data(), 0) != 0) std::abort();
      PutInt(r, kRetryCount, GetInt(r, kRetryCount) + 1);
      if (RecordManagerCall(kOpUpdate, pb, r.data(), length, key.data(), 0) != 0) std::abort();
    }
    Record(state, "105 + update", "engine", kLockUpdates, Seconds(start));
  }
  uint16_t length = 0;
  RecordManagerCall(kOpClose, pb, nullptr, length, nullptr, 0);
}

// --- bare SQLite ------------------------------------------------------------

std::string BarePath() { return BenchDir() + "/bare.db"; }

sqlite3* OpenBare() {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(BarePath().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK)
    std::abort();
  sqlite3_busy_timeout(db, 30000);
  sqlite3_exec(db, "PRAGMA cache_size = -16384", nullptr, nullptr, nullptr);  // as the engine's files
  return db;
}

sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) std::abort();
  return s;
}

void Step(sqlite3_stmt* s, int want) {
  if (sqlite3_step(s) != want) std::abort();
  sqlite3_reset(s);
}

void BareInsert(benchmark::State& state) {
  const Workload& w = TheWorkload();
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(BarePath());
    sqlite3* db = OpenBare();
    sqlite3_exec(db,
                 "PRAGMA page_size = 2048;"
                 "CREATE TABLE records(id INTEGER PRIMARY KEY, data BLOB NOT NULL, key0 BLOB NOT NULL,"
                 " key1 BLOB NOT NULL);"
                 "CREATE UNIQUE INDEX records_key0 ON records(key0);"
                 "CREATE INDEX records_key1 ON records(key1);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* begin = Prepare(db, "BEGIN IMMEDIATE");
    sqlite3_stmt* commit = Prepare(db, "COMMIT");
    sqlite3_stmt* insert = Prepare(db, "INSERT INTO records(data, key0, key1) VALUES(?1, ?2, ?3)");
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < w.events.size(); ++i) {
      Step(begin, SQLITE_DONE);
      sqlite3_bind_blob(insert, 1, w.events[i].data(), 504, SQLITE_STATIC);
      sqlite3_bind_blob(insert, 2, w.key0[i].data(), static_cast<int>(w.key0[i].size()), SQLITE_STATIC);
      sqlite3_bind_blob(insert, 3, w.key1[i].data(), static_cast<int>(w.key1[i].size()), SQLITE_STATIC);
      Step(insert, SQLITE_DONE);
      Step(commit, SQLITE_DONE);
    }
    Record(state, "insert", "bare", kEvents, Seconds(start));
    state.PauseTiming();
    for (sqlite3_stmt* s : {begin, commit, insert}) sqlite3_finalize(s);
    sqlite3_close(db);
    state.ResumeTiming();
  }
}

void BareWalk(benchmark::State& state) {
  EnsureFiles();
  sqlite3* db = OpenBare();
  sqlite3_stmt* first = Prepare(db, "SELECT id, data, key0 FROM records ORDER BY key0, id LIMIT 1");
  sqlite3_stmt* next = Prepare(db, "SELECT id, data, key0 FROM records WHERE key0 > ?1 ORDER BY key0, id LIMIT 1");
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    std::vector<uint8_t> r(504);
    std::string key;
    int seen = 0;
    sqlite3_stmt* s = first;
    for (;;) {
      if (sqlite3_step(s) != SQLITE_ROW) break;
      std::memcpy(r.data(), sqlite3_column_blob(s, 1), 504);
      key.assign(static_cast<const char*>(sqlite3_column_blob(s, 2)), sqlite3_column_bytes(s, 2));
      sqlite3_reset(s);
      ++seen;
      s = next;
      sqlite3_bind_blob(next, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    }
    sqlite3_reset(s);
    if (seen != kEvents) std::abort();
    Record(state, "walk", "bare", seen, Seconds(start));
  }
  sqlite3_finalize(first);
  sqlite3_finalize(next);
  sqlite3_close(db);
}

// One walk of one statement over the whole key: its seconds.
double CursorWalkOnce(sqlite3_stmt* all) {
  auto start = std::chrono::steady_clock::now();
  std::vector<uint8_t> r(504);
  int seen = 0;
  while (sqlite3_step(all) == SQLITE_ROW) {
    std::memcpy(r.data(), sqlite3_column_blob(all, 1), 504);
    ++seen;
  }
  sqlite3_reset(all);
  if (seen != kEvents) std::abort();
  return Seconds(start);
}

void BareCursorWalk(benchmark::State& state) {
  EnsureFiles();
  sqlite3* db = OpenBare();
  sqlite3_stmt* all = Prepare(db, "SELECT id, data FROM records ORDER BY key0, id");
  for (auto _ : state) Record(state, "walk, one cursor", "bare", kEvents, CursorWalkOnce(all));
  sqlite3_finalize(all);
  sqlite3_close(db);
}

void BareLockUpdate(benchmark::State& state) {
  EnsureFiles();
  const Workload& w = TheWorkload();
  sqlite3* db = OpenBare();
  sqlite3_stmt* find = Prepare(db, "SELECT id, data FROM records WHERE key0 = ?1 ORDER BY key0, id LIMIT 1");
  sqlite3_stmt* begin = Prepare(db, "BEGIN IMMEDIATE");
  sqlite3_stmt* commit = Prepare(db, "COMMIT");
  sqlite3_stmt* update = Prepare(db, "UPDATE records SET data = ?1 WHERE id = ?2");
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int i : w.lock_order) {
      sqlite3_bind_blob(find, 1, w.key0[i].data(), static_cast<int>(w.key0[i].size()), SQLITE_STATIC);
      if (sqlite3_step(find) != SQLITE_ROW) std::abort();
      int64_t id = sqlite3_column_int64(find, 0);
      std::vector<uint8_t> r(static_cast<const uint8_t*>(sqlite3_column_blob(find, 1)),
                             static_cast<const uint8_t*>(sqlite3_column_blob(find, 1)) + 504);
      sqlite3_reset(find);
      PutInt(r, kRetryCount, GetInt(r, kRetryCount) + 1);
      Step(begin, SQLITE_DONE);
      sqlite3_bind_blob(update, 1, r.data(), 504, SQLITE_STATIC);
      sqlite3_bind_int64(update, 2, id);
      Step(update, SQLITE_DONE);
      Step(commit, SQLITE_DONE);
    }
    Record(state, "105 + update", "bare", kLockUpdates, Seconds(start));
  }
  for (sqlite3_stmt* s : {find, begin, commit, update}) sqlite3_finalize(s);
  sqlite3_close(db);
}

BENCHMARK(EngineWalk)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineWalkOneByOne)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BareWalk)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BareCursorWalk)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineLockUpdate)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BareLockUpdate)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineInsert)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BareInsert)->Iterations(1)->Unit(benchmark::kMillisecond);

// The engine's walk and the one held cursor in turn, 31 rounds each: the
// medians' ratio (rates), steadier on a shared machine than the totals.
double InterleavedWalkRatio() {
  EnsureFiles();
  unsetenv("RECORDS_READ_AHEAD");
  PositionBlock pb{};
  OpenEngine(pb);
  sqlite3* db = OpenBare();
  sqlite3_stmt* all = Prepare(db, "SELECT id, data FROM records ORDER BY key0, id");
  std::vector<double> engine, cursor;
  for (int round = 0; round < 31; ++round) {
    engine.push_back(EngineWalkOnce(pb));
    cursor.push_back(CursorWalkOnce(all));
  }
  sqlite3_finalize(all);
  sqlite3_close(db);
  uint16_t length = 0;
  RecordManagerCall(kOpClose, pb, nullptr, length, nullptr, 0);
  std::sort(engine.begin(), engine.end());
  std::sort(cursor.begin(), cursor.end());
  const double e = engine[engine.size() / 2], c = cursor[cursor.size() / 2];
  std::printf("\nwalk of %d events, medians of 31 interleaved rounds: engine %.2f ms, one held cursor %.2f ms\n",
              kEvents, 1e3 * e, 1e3 * c);
  std::printf("row\t3 record walk\tengine walk, %d events\t%.2f ms\tone held SQLite cursor\t%.2f ms\t%.2f\t>= 0.7 (rate)\n",
              kEvents, 1e3 * e, 1e3 * c, c / e);
  return c / e;
}

}  // namespace
}  // namespace records

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n%-18s %14s %14s %8s\n", "workload", "engine/s", "bare/s", "bare/engine");
  for (auto& [workload, sides] : records::Rates()) {
    double engine = sides.count("engine") ? sides["engine"] : 0;
    double bare = sides.count("bare") ? sides["bare"] : 0;
    std::printf("%-18s %14.0f %14.0f %8.2f\n", workload.c_str(), engine, bare, engine > 0 ? bare / engine : 0.0);
  }
  auto& rates = records::Rates();
  if (rates.count("walk") && rates.count("walk, one cursor") && rates["walk, one cursor"].count("bare"))
    std::printf("\nengine walk / one held cursor: %.2f\n",
                rates["walk"]["engine"] / rates["walk, one cursor"]["bare"]);
  records::InterleavedWalkRatio();
  std::filesystem::remove_all(records::BenchDir());
  return 0;
}
