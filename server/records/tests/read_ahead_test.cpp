// Walks read ahead: what another program or position block wrote before a
// call is seen by that call, locks answer as without the read-ahead, and
// every answer is the one the engine gives reading each record on its own
// (RECORDS_READ_AHEAD=off). The change list a block reports of itself.

#include <poll.h>
#include <sqlite3.h>

#include <cstdio>
#include <random>

#include "server/records/create_spec.h"
#include "server/records/key_codec.h"
#include "server/records/tests/records_fixture.h"

namespace records::test {
namespace {

constexpr char kEvents[] = "F:\\INI\\event.dat";

// Event i of a filled queue: order 2, 1 January 2024, time from i, owner "U".
Event Nth(int i) {
  static std::vector<std::string> times;
  while (static_cast<int>(times.size()) <= i) {
    const unsigned n = static_cast<unsigned>(times.size());
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", n / 3600 % 100, n / 60 % 60, n % 60);
    times.push_back(text);
  }
  return Event{2, 1, 1, 2024, times[i].c_str(), "U"};
}

int CounterOf(const std::vector<uint8_t>& r) { return static_cast<int>(GetInt(r, kCounter)); }

// A blocking one-value channel between this process and a child.
struct Channel {
  Channel() {
    int fds[2];
    if (pipe(fds) == 0) read_end = fds[0], write_end = fds[1];
  }
  ~Channel() {
    close(read_end);
    close(write_end);
  }
  void Send(int32_t value) { (void)!write(write_end, &value, sizeof value); }
  bool Receive(int32_t& value) {
    pollfd p{read_end, POLLIN, 0};
    return poll(&p, 1, 20000) == 1 && read(read_end, &value, sizeof value) == sizeof value;
  }
  int read_end = -1, write_end = -1;
};

// The read-ahead settings: as it runs, checked with a read transaction at
// every call, and off (one read per record, the reference).
const char* const kModes[] = {"on", "locked", "off"};

class ReadAheadTest : public TreeTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    setenv("RECORDS_READ_AHEAD", GetParam(), 1);
    ASSERT_EQ(CreateFile(kEvents, EventSpec()), 0);
  }
  void TearDown() override {
    unsetenv("RECORDS_READ_AHEAD");
    TreeTest::TearDown();
  }

  // Events 0 to n-1 with counter = i, written in one transaction straight
  // into the file (a commit per record would take seconds).
  void Fill(int n) {
    FileSpec file_layout;
    ASSERT_EQ(DecodeCreateSpec(EventSpec(), file_layout), 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((root_ + "/INI/event.dat").c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO records(data, key0, key1) VALUES(?1, ?2, ?3)", -1, &insert, nullptr),
              SQLITE_OK);
    for (int i = 0; i < n; ++i) {
      std::vector<uint8_t> r = EventBytes(Nth(i));
      PutInt(r, kCounter, i);
      const std::string k0 = OrderedRecordKey(file_layout, 0, r), k1 = OrderedRecordKey(file_layout, 1, r);
      sqlite3_bind_blob(insert, 1, r.data(), static_cast<int>(r.size()), SQLITE_TRANSIENT);
      sqlite3_bind_blob(insert, 2, k0.data(), static_cast<int>(k0.size()), SQLITE_TRANSIENT);
      sqlite3_bind_blob(insert, 3, k1.data(), static_cast<int>(k1.size()), SQLITE_TRANSIENT);
      ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
};

// Between two get nexts another program inserts an event right after the
// current one, updates the one after that and deletes the next: the walk
// meets each change at its next call.
TEST_P(ReadAheadTest, WalkSeesAnotherProgramsInsertUpdateAndDeleteAtTheNextCall) {
  Fill(200);
  PositionBlock a{};
  ASSERT_EQ(OpenFile(a, kEvents), 0);
  std::vector<uint8_t> r(504), key(255);
  ASSERT_EQ(Call(kOpGetFirst, a, r, key), 0);
  for (int i = 1; i <= 10; ++i) ASSERT_EQ(Call(kOpGetNext, a, r, key), 0);
  ASSERT_EQ(CounterOf(r), 10);

  Channel done;
  pid_t other = Fork([&]() {
    PositionBlock b{};
    if (OpenFile(b, kEvents) != 0) return 1;
    std::vector<uint8_t> rec = EventBytes({2, 1, 1, 2024, Nth(10).time, "V"}), k(255);
    PutInt(rec, kCounter, 1000);
    if (Call(kOpInsert, b, rec, k) != 0) return 2;
    std::vector<uint8_t> found(504), sought = EventKey(Nth(11));
    if (Call(kOpGetEqual, b, found, sought) != 0) return 3;
    PutInt(found, kCounter, 1011);
    if (Call(kOpUpdate, b, found, sought) != 0) return 4;
    sought = EventKey(Nth(12));
    if (Call(kOpGetEqual, b, found, sought) != 0 || Call(kOpDelete, b, found, sought) != 0) return 5;
    CloseFile(b);
    done.Send(0);
    return 0;
  });
  int32_t ignored = 0;
  ASSERT_TRUE(done.Receive(ignored));
  ASSERT_EQ(ExitCode(other), 0);

  ASSERT_EQ(Call(kOpGetNext, a, r, key), 0);
  EXPECT_EQ(CounterOf(r), 1000) << "the inserted event";
  ASSERT_EQ(Call(kOpGetNext, a, r, key), 0);
  EXPECT_EQ(CounterOf(r), 1011) << "the updated event";
  ASSERT_EQ(Call(kOpGetNext, a, r, key), 0);
  EXPECT_EQ(CounterOf(r), 13) << "the deleted one is passed over";
  int seen = 0;
  while (Call(kOpGetNext, a, r, key) == 0) ++seen;
  EXPECT_EQ(seen, 200 - 14);
  CloseFile(a);
}

// Another program holds a wait lock on event 500 of 1,000. A walk taking
// no-wait locks gets 84 there and 0 everywhere else, a plain get next reads
// the held event, and a wait lock would wait: as without the read-ahead.
TEST_P(ReadAheadTest, WalkAcrossAHeldRecordAnswersItsLockStatus) {
  Fill(1000);
  Channel locked, release;
  pid_t holder = Fork([&]() {
    PositionBlock b{};
    if (OpenFile(b, kEvents) != 0) return 1;
    std::vector<uint8_t> r(504), k = EventKey(Nth(500));
    if (Call(kOpGetEqual + kWaitLock, b, r, k) != 0) return 2;
    locked.Send(0);
    int32_t ignored = 0;
    release.Receive(ignored);
    CloseFile(b);
    return 0;
  });
  int32_t ignored = 0;
  ASSERT_TRUE(locked.Receive(ignored));

  PositionBlock a{};
  ASSERT_EQ(OpenFile(a, kEvents), 0);
  std::vector<uint8_t> r(504), key(255);
  std::vector<int> refused;
  int read = 0;
  for (uint16_t status = Call(kOpGetFirst + kNoWaitLock, a, r, key); status != kEndOfFile;
       status = Call(kOpGetNext + kNoWaitLock, a, r, key)) {
    if (status == kRecordInUse) {
      refused.push_back(read);
      ASSERT_EQ(Call(kOpGetNext, a, r, key), 0) << "reading a held event is not refused";
    } else {
      ASSERT_EQ(status, 0);
    }
    EXPECT_EQ(CounterOf(r), read);
    ++read;
  }
  EXPECT_EQ(read, 1000);
  EXPECT_EQ(refused, std::vector<int>{500});

  // A wait lock on it waits (here: the holder lets go while we wait).
  std::vector<uint8_t> sought = EventKey(Nth(500));
  release.Send(0);
  EXPECT_EQ(Call(kOpGetEqual + kWaitLock, a, r, sought), 0);
  EXPECT_EQ(CounterOf(r), 500);
  EXPECT_EQ(ExitCode(holder), 0);
  CloseFile(a);
}

INSTANTIATE_TEST_SUITE_P(Modes, ReadAheadTest, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// One seeded script of gets in every direction and writes, through a
// walking block and another block of this program, gives the same answers
// with and without the read-ahead.
class ReadAheadScript : public TreeTest {
 protected:
  std::vector<std::string> RunScript(const char* mode, unsigned seed) {
    setenv("RECORDS_READ_AHEAD", mode, 1);
    std::filesystem::remove(root_ + "/INI/event.dat");
    EXPECT_EQ(CreateFile(kEvents, EventSpec()), 0);
    PositionBlock walker{}, other{};
    EXPECT_EQ(OpenFile(walker, kEvents), 0);
    EXPECT_EQ(OpenFile(other, kEvents), 0);
    std::vector<std::string> answers;
    std::mt19937 random(seed);
    int next_counter = 1;
    auto event = [&](int i, int key_number) {
      // Key 1 (document, duplicates) takes one of three values.
      Event e = Nth(i);
      static const char* const kDocs[] = {"A", "B", "C"};
      e.document = kDocs[i % 3];
      (void)key_number;
      return e;
    };
    for (int i = 0; i < 60; i += 2) {
      std::vector<uint8_t> r = EventBytes(event(i, 0)), k(255);
      PutInt(r, kCounter, next_counter++);
      EXPECT_EQ(Call(kOpInsert, other, r, k), 0);
    }
    int key_number = 0;
    for (int step = 0; step < 400; ++step) {
      std::vector<uint8_t> r(504), k(255);
      const int what = static_cast<int>(random() % 20);
      uint16_t status = 0;
      std::string label;
      if (what < 5) {
        status = Call(kOpGetNext, walker, r, k, static_cast<int16_t>(key_number)), label = "next";
      } else if (what < 7) {
        status = Call(kOpGetPrevious, walker, r, k, static_cast<int16_t>(key_number)), label = "previous";
      } else if (what < 8) {
        key_number = static_cast<int>(random() % 2);
        status = Call(random() % 2 ? kOpGetFirst : kOpGetLast, walker, r, k, static_cast<int16_t>(key_number));
        label = "first/last";
      } else if (what < 10) {
        static const uint16_t kSeeks[] = {kOpGetEqual, kOpGetGreater, kOpGetGreaterOrEqual, kOpGetLess,
                                          kOpGetLessOrEqual};
        const uint16_t op = kSeeks[random() % 5];
        const Event e = event(static_cast<int>(random() % 62), key_number);
        std::vector<uint8_t> bytes = EventBytes(e);
        k.assign(255, 0);
        if (key_number == 0)
          std::copy(bytes.begin(), bytes.begin() + 36, k.begin());
        else
          std::copy(bytes.begin() + 173, bytes.begin() + 186, k.begin());
        status = Call(op, walker, r, k, static_cast<int16_t>(key_number)), label = "seek " + std::to_string(op);
      } else if (what < 12) {
        PutInt(r, kCounter, 0);
        std::vector<uint8_t> current(504);
        status = Call(kOpGetNext, walker, current, k, static_cast<int16_t>(key_number));
        if (status == 0) {
          PutInt(current, kCounter, next_counter++);
          status = Call(kOpUpdate, walker, current, k);
          r = current;
        }
        label = "own update";
      } else if (what < 13) {
        std::vector<uint8_t> current(504);
        status = Call(kOpGetPrevious, walker, current, k, static_cast<int16_t>(key_number));
        if (status == 0) status = Call(kOpDelete, walker, current, k);
        label = "own delete";
      } else if (what < 16) {
        r = EventBytes(event(static_cast<int>(random() % 62), 0));
        PutInt(r, kCounter, next_counter++);
        status = Call(kOpInsert, other, r, k), label = "other insert";
      } else if (what < 18) {
        std::vector<uint8_t> sought = EventKey(Nth(static_cast<int>(random() % 62)));
        status = Call(kOpGetEqual, other, r, sought);
        if (status == 0) {
          PutInt(r, kCounter, next_counter++);
          status = Call(kOpUpdate, other, r, sought);
        }
        label = "other update";
      } else {
        std::vector<uint8_t> sought = EventKey(Nth(static_cast<int>(random() % 62)));
        status = Call(kOpGetEqual, other, r, sought);
        if (status == 0) status = Call(kOpDelete, other, r, sought);
        label = "other delete";
      }
      answers.push_back(std::to_string(step) + " " + label + ": " + std::to_string(status) + " " +
                        (status == 0 ? std::to_string(CounterOf(r)) : "-"));
    }
    CloseFile(walker);
    CloseFile(other);
    unsetenv("RECORDS_READ_AHEAD");
    return answers;
  }
};

TEST_F(ReadAheadScript, SameAnswersWithAndWithoutReadAhead) {
  for (unsigned seed : {12u, 31u}) {
    const std::vector<std::string> reference = RunScript("off", seed);
    for (const char* mode : {"on", "locked"}) {
      const std::vector<std::string> answers = RunScript(mode, seed);
      ASSERT_EQ(answers.size(), reference.size());
      for (size_t i = 0; i < answers.size(); ++i) ASSERT_EQ(answers[i], reference[i]) << mode << " seed " << seed;
    }
  }
}

// The read-ahead reads the file's header through a mapping: a file cut to
// nothing while it is open gives an error at the next call, not a crash.
TEST_F(TreeTest, FileCutToNothingWhileOpenAnswersAnError) {
  unsetenv("RECORDS_READ_AHEAD");
  ASSERT_EQ(CreateFile(kEvents, EventSpec()), 0);
  PositionBlock a{};
  ASSERT_EQ(OpenFile(a, kEvents), 0);
  std::vector<uint8_t> key(255);
  for (int i = 0; i < 3; ++i) {
    std::vector<uint8_t> r = EventBytes(Nth(i));
    ASSERT_EQ(Call(kOpInsert, a, r, key), 0);
  }
  std::vector<uint8_t> r(504);
  ASSERT_EQ(Call(kOpGetFirst, a, r, key), 0);
  std::filesystem::resize_file(root_ + "/INI/event.dat", 0);
  EXPECT_NE(Call(kOpGetNext, a, r, key), 0);
  EXPECT_NE(Call(kOpGetFirst, a, r, key), 0);
  CloseFile(a);
}

// A block's own writes are counted and listed, another block's only move
// `others` on; an open of its own has another open_id.
TEST_F(TreeTest, FileChangesTellOwnWritesFromOthers) {
  ASSERT_EQ(CreateFile(kEvents, EventSpec()), 0);
  PositionBlock a{}, b{};
  ASSERT_EQ(OpenFile(a, kEvents), 0);
  ASSERT_EQ(OpenFile(b, kEvents), 0);
  FileChanges start, later, of_b;
  ASSERT_EQ(GetFileChanges(a, start), 0);
  ASSERT_EQ(GetFileChanges(b, of_b), 0);
  EXPECT_NE(start.open_id, of_b.open_id);

  std::vector<uint8_t> r = EventBytes(Nth(1)), key(255);
  ASSERT_EQ(Call(kOpInsert, a, r, key), 0);
  PutInt(r, kCounter, 5);
  ASSERT_EQ(Call(kOpUpdate, a, r, key), 0);
  ASSERT_EQ(Call(kOpDelete, a, r, key), 0);
  ASSERT_EQ(GetFileChanges(a, later), 0);
  EXPECT_EQ(later.own, start.own + 3);
  EXPECT_EQ(later.others, start.others) << "own writes only";
  std::vector<RecordWrite> writes;
  ASSERT_TRUE(OwnWritesSince(a, start.own, writes));
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_TRUE(writes[0].before.empty());
  EXPECT_EQ(CounterOf(writes[0].after), 0);
  EXPECT_EQ(CounterOf(writes[1].before), 0);
  EXPECT_EQ(CounterOf(writes[1].after), 5);
  EXPECT_EQ(CounterOf(writes[2].before), 5);
  EXPECT_TRUE(writes[2].after.empty());
  ASSERT_TRUE(OwnWritesSince(a, later.own, writes));
  EXPECT_TRUE(writes.empty());

  std::vector<uint8_t> other = EventBytes(Nth(2));
  ASSERT_EQ(Call(kOpInsert, b, other, key), 0);
  FileChanges after_b;
  ASSERT_EQ(GetFileChanges(a, after_b), 0);
  EXPECT_NE(after_b.others, later.others);
  EXPECT_EQ(after_b.own, later.own);

  // More writes than are kept: the early ones are gone.
  for (int i = 0; i < static_cast<int>(kKeptWrites) + 1; ++i) {
    PutInt(other, kCounter, i + 10);
    ASSERT_EQ(Call(kOpUpdate, b, other, key), 0);
  }
  FileChanges b_now;
  ASSERT_EQ(GetFileChanges(b, b_now), 0);
  EXPECT_FALSE(OwnWritesSince(b, of_b.own, writes));
  EXPECT_TRUE(OwnWritesSince(b, b_now.own - 2, writes));
  EXPECT_EQ(writes.size(), 2u);
  CloseFile(a);
  CloseFile(b);
  EXPECT_EQ(GetFileChanges(a, later), kFileNotOpen);
}

// The file's list of writes holds every program's inserts, updates and
// deletes, also those written straight through SQLite, each with key 0 of
// the record before and the record as it stands; it reaches back
// kLoggedWrites writes, and a file made without a list gets one when it is
// opened for writing.
TEST_F(TreeTest, ListOfWritesHoldsEveryWritersChanges) {
  ASSERT_EQ(CreateFile(kEvents, EventSpec()), 0);
  FileSpec layout;
  ASSERT_EQ(DecodeCreateSpec(EventSpec(), layout), 0);
  PositionBlock reader{}, writer{};
  ASSERT_EQ(OpenFile(reader, kEvents), 0);
  ASSERT_EQ(OpenFile(writer, kEvents), 0);
  int64_t start = -1;
  ASSERT_EQ(LastWrite(reader, start), 0);
  EXPECT_EQ(start, 0);

  std::vector<uint8_t> first = EventBytes(Nth(1)), second = EventBytes(Nth(2)), key(255);
  ASSERT_EQ(Call(kOpInsert, writer, first, key), 0);
  ASSERT_EQ(Call(kOpInsert, writer, second, key), 0);
  // Another program writing the file through SQLite itself.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((root_ + "/INI/event.dat").c_str(), &db), SQLITE_OK);
  std::vector<uint8_t> bare = EventBytes(Nth(4));
  const std::string k0 = OrderedRecordKey(layout, 0, bare), k1 = OrderedRecordKey(layout, 1, bare);
  sqlite3_stmt* insert = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO records(data, key0, key1) VALUES(?1, ?2, ?3)", -1, &insert, nullptr),
            SQLITE_OK);
  sqlite3_bind_blob(insert, 1, bare.data(), 504, SQLITE_STATIC);
  sqlite3_bind_blob(insert, 2, k0.data(), static_cast<int>(k0.size()), SQLITE_STATIC);
  sqlite3_bind_blob(insert, 3, k1.data(), static_cast<int>(k1.size()), SQLITE_STATIC);
  ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
  sqlite3_finalize(insert);
  sqlite3_close(db);
  std::vector<uint8_t> moved = EventBytes(Nth(3));
  PutInt(moved, kCounter, 7);
  std::vector<uint8_t> sought = EventKey(Nth(1));
  std::vector<uint8_t> r(504);
  ASSERT_EQ(Call(kOpGetEqual, writer, r, sought), 0);
  ASSERT_EQ(Call(kOpUpdate, writer, moved, key), 0);  // event 1 moves to event 3's key
  sought = EventKey(Nth(2));
  ASSERT_EQ(Call(kOpGetEqual, writer, r, sought), 0);
  ASSERT_EQ(Call(kOpDelete, writer, r, key), 0);

  std::vector<CommittedWrite> writes;
  FileChanges changes, now;
  int64_t logged = 0;
  ASSERT_TRUE(WritesSince(reader, start, writes, changes, logged));
  ASSERT_EQ(GetFileChanges(reader, now), 0);
  EXPECT_EQ(changes.others, now.others);
  EXPECT_EQ(logged, 5);
  ASSERT_EQ(writes.size(), 5u);
  const std::string key1 = OrderedRecordKey(layout, 0, first), key2 = OrderedRecordKey(layout, 0, second);
  EXPECT_TRUE(writes[0].before_key.empty());
  EXPECT_EQ(writes[0].now, moved) << "the record as it stands, after its update";
  EXPECT_TRUE(writes[1].before_key.empty());
  EXPECT_TRUE(writes[1].now.empty()) << "deleted since";
  EXPECT_TRUE(writes[2].before_key.empty());
  EXPECT_EQ(writes[2].now, bare);
  EXPECT_EQ(writes[3].before_key, key1);
  EXPECT_EQ(writes[3].now, moved);
  EXPECT_EQ(writes[4].before_key, key2);
  EXPECT_TRUE(writes[4].now.empty());
  ASSERT_TRUE(WritesSince(reader, logged, writes, changes, logged));
  EXPECT_TRUE(writes.empty());
  EXPECT_FALSE(WritesSince(reader, logged + 1, writes, changes, logged)) << "a list from another file";

  // Beyond the writes the list keeps, the early ones are gone.
  PutInt(bare, kCounter, 0);
  sought = EventKey(Nth(4));
  ASSERT_EQ(Call(kOpGetEqual, writer, r, sought), 0);
  for (int i = 0; i < kLoggedWrites + 300; ++i) {
    PutInt(r, kCounter, i);
    ASSERT_EQ(Call(kOpUpdate, writer, r, key), 0);
  }
  EXPECT_FALSE(WritesSince(reader, 0, writes, changes, logged));
  ASSERT_EQ(LastWrite(reader, logged), 0);
  ASSERT_TRUE(WritesSince(reader, logged - kLoggedWrites + 1, writes, changes, logged));
  EXPECT_EQ(writes.size(), static_cast<size_t>(kLoggedWrites - 1));
  CloseFile(reader);
  CloseFile(writer);

  // A file made before files kept the list: opened read-only it has none;
  // opened for writing it is given one.
  ASSERT_EQ(sqlite3_open((root_ + "/INI/event.dat").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "DROP TRIGGER writes_insert; DROP TRIGGER writes_update; DROP TRIGGER writes_delete;"
                         " DROP TABLE writes",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  PositionBlock old{};
  ASSERT_EQ(OpenFile(old, kEvents, "", kOpenReadOnly), 0);
  ASSERT_EQ(LastWrite(old, logged), 0);
  EXPECT_EQ(logged, -1);
  EXPECT_FALSE(WritesSince(old, 0, writes, changes, logged));
  CloseFile(old);
  ASSERT_EQ(OpenFile(old, kEvents), 0);
  ASSERT_EQ(LastWrite(old, logged), 0);
  EXPECT_EQ(logged, 0);
  ASSERT_EQ(Call(kOpGetEqual, old, r, sought), 0);
  ASSERT_EQ(Call(kOpDelete, old, r, key), 0);
  ASSERT_TRUE(WritesSince(old, 0, writes, changes, logged));
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].before_key, OrderedRecordKey(layout, 0, r));
  CloseFile(old);
}

}  // namespace
}  // namespace records::test
