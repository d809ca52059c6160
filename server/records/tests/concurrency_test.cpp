// Programs sharing one file: the wait lock, counting under it, a writer
// killed mid-stream, and a file another program keeps locked.

#include <poll.h>
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "server/records/tests/records_fixture.h"

namespace records::test {
namespace {

constexpr char kEvents[] = "F:\\INI\\event.dat";
const Event kTheEvent{2, 24, 12, 1999, "23:55:07", "Anna"};

struct Pipe {
  Pipe() {
    int fds[2];
    if (pipe(fds) == 0) {
      read_end = fds[0];
      write_end = fds[1];
    }
  }
  ~Pipe() {
    if (read_end >= 0) close(read_end);
    if (write_end >= 0) close(write_end);
  }
  void CloseWrite() {
    close(write_end);
    write_end = -1;
  }
  bool Send(int32_t value) { return write(write_end, &value, sizeof value) == sizeof value; }
  // Reads one value within timeout_ms; false on timeout or end.
  bool Receive(int32_t& value, int timeout_ms) {
    pollfd p{read_end, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) != 1) return false;
    return read(read_end, &value, sizeof value) == sizeof value;
  }
  int read_end = -1;
  int write_end = -1;
};

class SharedFileTest : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    ASSERT_EQ(CreateFile(kEvents, EventSpec()), 0);
    PositionBlock pb{};
    ASSERT_EQ(OpenFile(pb, kEvents), 0);
    std::vector<uint8_t> r = EventBytes(kTheEvent), key(255);
    ASSERT_EQ(Call(kOpInsert, pb, r, key), 0);
    CloseFile(pb);
  }
  static uint16_t Lock(PositionBlock& pb, std::vector<uint8_t>& r, uint16_t bias = kWaitLock) {
    std::vector<uint8_t> key = EventKey(kTheEvent);
    r.assign(504, 0);
    return Call(kOpGetEqual + bias, pb, r, key);
  }
};

enum class Release { kUpdate, kUnlock, kReadOn, kClose };

void PrintTo(Release release, std::ostream* out) {
  static const char* const kNames[] = {"Update", "Unlock", "ReadOn", "Close"};
  *out << kNames[static_cast<int>(release)];
}

std::string ReleaseName(const ::testing::TestParamInfo<Release>& info) {
  static const char* const kNames[] = {"Update", "Unlock", "ReadOn", "Close"};
  return kNames[static_cast<int>(info.param)];
}

class WaitLockTest : public SharedFileTest, public ::testing::WithParamInterface<Release> {};

// A holds the event; B's wait lock on it returns only when A lets go, and
// then gives what A wrote.
TEST_P(WaitLockTest, SecondProgramWaitsThenSeesTheUpdate) {
  Pipe go, report;
  pid_t b = Fork([&]() {
    int32_t ignored;
    if (!go.Receive(ignored, 10000)) return 1;
    PositionBlock pb{};
    if (OpenFile(pb, kEvents) != 0) return 2;
    report.Send(-1);  // about to wait
    std::vector<uint8_t> r;
    uint16_t status = Lock(pb, r);
    report.Send(status);
    report.Send(static_cast<int32_t>(GetInt(r, kCounter)));
    CloseFile(pb);
    return 0;
  });

  PositionBlock a{};
  ASSERT_EQ(OpenFile(a, kEvents), 0);
  std::vector<uint8_t> r, key(255);
  ASSERT_EQ(Lock(a, r), 0);
  go.Send(1);
  int32_t value = 0;
  ASSERT_TRUE(report.Receive(value, 10000));
  ASSERT_EQ(value, -1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(report.Receive(value, 0)) << "B did not wait for the lock";

  int expected = 0;
  switch (GetParam()) {
    case Release::kUpdate:
      PutInt(r, kCounter, 7);
      ASSERT_EQ(Call(kOpUpdate, a, r, key), 0);
      expected = 7;
      break;
    case Release::kUnlock:
      ASSERT_EQ(Call(kOpUnlock, a, r, key), 0);
      break;
    case Release::kReadOn:
      EXPECT_EQ(Call(kOpGetNext, a, r, key), kEndOfFile);
      break;
    case Release::kClose:
      CloseFile(a);
      break;
  }
  int32_t status = -1;
  ASSERT_TRUE(report.Receive(status, 10000)) << "B still waits";
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(report.Receive(value, 10000));
  EXPECT_EQ(value, expected);
  EXPECT_EQ(ExitCode(b), 0);
  if (GetParam() != Release::kClose) {
    EXPECT_EQ(Call(kOpUnlock, a, r, key), 0) << "an unlock with nothing held";
    CloseFile(a);
  }
}

INSTANTIATE_TEST_SUITE_P(Releases, WaitLockTest,
                         ::testing::Values(Release::kUpdate, Release::kUnlock, Release::kReadOn, Release::kClose),
                         ReleaseName);

// Four programs, 500 locked read-modify-write increments each.
TEST_F(SharedFileTest, LockedIncrementsLoseNothing) {
  constexpr int kPrograms = 4, kIncrements = 500;
  std::vector<pid_t> children;
  for (int p = 0; p < kPrograms; ++p)
    children.push_back(Fork([&]() {
      PositionBlock pb{};
      if (OpenFile(pb, kEvents) != 0) return 2;
      std::vector<uint8_t> r, key(255);
      for (int i = 0; i < kIncrements; ++i) {
        if (Lock(pb, r) != 0) return 3;
        PutInt(r, kCounter, GetInt(r, kCounter) + 1);
        if (Call(kOpUpdate, pb, r, key) != 0) return 4;
      }
      CloseFile(pb);
      return 0;
    }));
  for (pid_t child : children) EXPECT_EQ(ExitCode(child), 0);
  PositionBlock pb{};
  ASSERT_EQ(OpenFile(pb, kEvents), 0);
  std::vector<uint8_t> r;
  ASSERT_EQ(Lock(pb, r, 0), 0);
  EXPECT_EQ(GetInt(r, kCounter), kPrograms * kIncrements);
  CloseFile(pb);
}

// Inside one program: a no-wait lock and an unlocked write answer 84 while
// another position block holds the record; a wait lock would never end and
// answers 78.
TEST_F(SharedFileTest, LockHeldThroughAnotherPositionBlock) {
  PositionBlock a{}, b{};
  ASSERT_EQ(OpenFile(a, kEvents), 0);
  ASSERT_EQ(OpenFile(b, kEvents), 0);
  std::vector<uint8_t> ra, rb, key(255);
  ASSERT_EQ(Lock(a, ra), 0);
  EXPECT_EQ(Lock(b, rb, kNoWaitLock), kRecordInUse);
  EXPECT_EQ(Lock(b, rb, kWaitLock), kDeadlock);
  ASSERT_EQ(Lock(b, rb, 0), 0) << "reading without a lock is free";
  EXPECT_EQ(Call(kOpUpdate, b, rb, key), kRecordInUse);
  EXPECT_EQ(Call(kOpDelete, b, rb, key), kRecordInUse);
  ASSERT_EQ(Call(kOpUnlock, a, ra, key), 0);
  EXPECT_EQ(Lock(b, rb, kNoWaitLock), 0);
  EXPECT_EQ(Lock(a, ra, kNoWaitLock), kRecordInUse);
  CloseFile(a);
  CloseFile(b);
}

// A writer killed at an arbitrary moment of a stream of inserts: the file
// opens, and every insert that had answered 0 is there.
TEST_F(SharedFileTest, KilledWriterLosesNoCommittedRecord) {
  int next_owner = 0;
  for (int kill_after : {40, 133, 257}) {
    Pipe confirmed;
    const int first = next_owner;
    pid_t writer = Fork([&]() {
      PositionBlock pb{};
      if (OpenFile(pb, kEvents) != 0) return 2;
      for (int i = first;; ++i) {
        Event e{3, 1, 1, 2000, "12:00:00", ""};
        std::string owner = "w" + std::to_string(i);
        e.owner = owner.c_str();
        std::vector<uint8_t> r = EventBytes(e), key(255);
        if (Call(kOpInsert, pb, r, key) != 0) return 3;
        confirmed.Send(i);
      }
    });
    confirmed.CloseWrite();
    std::vector<int32_t> done;
    int32_t i = 0;
    while (static_cast<int>(done.size()) < kill_after && confirmed.Receive(i, 10000)) done.push_back(i);
    ASSERT_EQ(static_cast<int>(done.size()), kill_after);
    kill(writer, SIGKILL);
    EXPECT_EQ(ExitCode(writer), 128 + SIGKILL);
    while (confirmed.Receive(i, 1000)) done.push_back(i);
    next_owner = done.back() + 2;  // the one after the last may have been stored

    PositionBlock pb{};
    ASSERT_EQ(OpenFile(pb, kEvents), 0);
    for (int32_t n : done) {
      Event e{3, 1, 1, 2000, "12:00:00", ""};
      std::string owner = "w" + std::to_string(n);
      e.owner = owner.c_str();
      std::vector<uint8_t> r(504), key = EventKey(e);
      ASSERT_EQ(Call(kOpGetEqual, pb, r, key), 0) << "insert " << n << " was confirmed";
    }
    CloseFile(pb);
  }
}

// Another program holds SQLite's file lock past the busy timeout.
TEST_F(SharedFileTest, FileLockedBeyondTheTimeoutAnswers85) {
  setenv("RECORDS_BUSY_TIMEOUT", "200", 1);
  PositionBlock pb{};
  ASSERT_EQ(OpenFile(pb, kEvents), 0);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((root_ + "/INI/event.dat").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::vector<uint8_t> r = EventBytes({9, 1, 1, 2000, "12:00:00", "late"}), key(255);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Call(kOpInsert, pb, r, key), kFileInUse);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(150));
  EXPECT_LT(waited, std::chrono::seconds(5));
  std::vector<uint8_t> found(504);
  EXPECT_EQ(Call(kOpGetFirst, pb, found, key), kFileInUse);
  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  EXPECT_EQ(Call(kOpInsert, pb, r, key), 0);
  CloseFile(pb);
  unsetenv("RECORDS_BUSY_TIMEOUT");
}

}  // namespace
}  // namespace records::test
