// The MasterCounterFile: numbering, wrap, concurrency between processes, and
// the counter errors of a held, read-only or damaged file.

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "platform/dos/dos_file.h"
#include "server/master_counter.h"
#include "platform/fields/record_layout.h"
#include "server/tests/counter_fixture.h"

namespace server::test {
namespace {

constexpr char kRoot[] = "F:\\";
constexpr char kIdText[] = "GATE1\\";
constexpr char kPath[] = "F:\\GATE1\\Master.nr";

std::string Count(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

class MasterCounterTest : public CounterTree {
 protected:
  void SetUp() override {
    CounterTree::SetUp();
    MakeDir("GATE1");
  }
  std::string Stored() const { return ReadHost("GATE1/Master.nr"); }
};

TEST_F(MasterCounterTest, PathIsRootIdTextAndName) {
  EXPECT_EQ(MasterCounterFile("F:\\VELMIRA\\", "GATE12\\"), "F:\\VELMIRA\\GATE12\\Master.nr");
}

TEST_F(MasterCounterTest, AFreeReceiveNumberPassesNumbersOfWaitingAndDeliveredFaxes) {
  MakeDir("FaxIn");
  MakeDir("Docs");
  // 0001 delivered weeks ago, 0002 waiting in FaxIn\ (the Group 4 copy),
  // 0003 a board fax being taken; another server's letter takes nothing.
  WriteHost("Docs/A0001001.DCX", "delivered");
  WriteHost("FaxIn/T0002001.TIF", "waiting");
  WriteHost("FaxIn/A0003000.BRD", "taking");
  WriteHost("Docs/B0004001.DCX", "server 2");
  WriteHost("GATE1/Master.nr", Count(9999));  // runs round to 0000 first
  EXPECT_EQ(NextFreeReceiveNumber(kRoot, kIdText, 'A'), "0000");
  EXPECT_EQ(NextFreeReceiveNumber(kRoot, kIdText, 'A'), "0004");
  EXPECT_EQ(Stored(), Count(4));
}

TEST_F(MasterCounterTest, NumbersFromStoredCounts) {
  struct Case {
    const char* stored;  // nullptr: no file
    uint32_t count;
    const char* text;
    uint32_t after;
  };
  const std::string counts[] = {Count(0), Count(41), Count(9998), Count(9999), Count(123456), Count(0xFFFFFFFF)};
  const Case cases[] = {{nullptr, 0, "0001", 1},       {counts[0].c_str(), 0, "0001", 1},
                        {counts[1].c_str(), 41, "0042", 42}, {counts[2].c_str(), 9998, "9999", 9999},
                        {counts[3].c_str(), 9999, "0000", 0}, {counts[4].c_str(), 123456, "0000", 0},
                        {counts[5].c_str(), 0xFFFFFFFF, "0000", 0}};
  for (const Case& c : cases) {
    std::filesystem::remove(Host("GATE1/Master.nr"));
    if (c.stored != nullptr) WriteHost("GATE1/Master.nr", Count(c.count));
    EXPECT_EQ(NextReceiveNumber(kRoot, kIdText), c.text) << c.count;
    EXPECT_EQ(Stored(), Count(c.after)) << c.count;
  }
}

TEST_F(MasterCounterTest, TwoProcessesGetDistinctNumbers) {
  auto raise = [&](const std::string& out) {
    return [out]() {
      std::ofstream numbers(out);
      for (int i = 0; i < 500; ++i) numbers << NextReceiveNumber(kRoot, kIdText) << "\n";
      return 0;
    };
  };
  pid_t a = Fork(raise(Host("a.txt")));
  pid_t b = Fork(raise(Host("b.txt")));
  ASSERT_EQ(ExitCode(a), 0);
  ASSERT_EQ(ExitCode(b), 0);
  std::set<std::string> numbers;
  for (const char* file : {"a.txt", "b.txt"}) {
    std::ifstream in(Host(file));
    for (std::string line; std::getline(in, line);) numbers.insert(line);
  }
  EXPECT_EQ(numbers.size(), 1000u);
  EXPECT_EQ(*numbers.begin(), "0001");
  EXPECT_EQ(*numbers.rbegin(), "1000");
  EXPECT_EQ(Stored(), Count(1000));
}

TEST_F(MasterCounterTest, AHolderIsWaitedFor) {
  WriteHost("GATE1/Master.nr", Count(7));
  dos::Handle held = 0;
  ASSERT_EQ(dos::Open(kPath, kCounterOpenMode, held), 0);
  // The holder raises the count and lets go after a moment.
  pid_t holder = Fork([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    uint8_t bytes[4];
    records::PutLe32(bytes, 0, 8);
    uint32_t position = 0;
    uint16_t written = 0;
    dos::Seek(held, 0, dos::kSeekSet, position);
    dos::Write(held, bytes, 4, written);
    return dos::Close(held);
  });
  dos::Close(held);  // the child's copy of the open still holds the file
  EXPECT_EQ(NextReceiveNumber(kRoot, kIdText), "0009");
  EXPECT_EQ(ExitCode(holder), 0);
}

TEST_F(MasterCounterTest, FailuresHandOutNoNumberAndKeepTheFile) {
  setenv("VELMIRA_COUNTER_WAIT", "1", 1);
  uint32_t count = 77;
  CounterStep step = CounterStep::kNone;

  // Held by another open for longer than the wait.
  WriteHost("GATE1/Master.nr", Count(5));
  dos::Handle held = 0;
  ASSERT_EQ(dos::Open(kPath, kCounterOpenMode, held), 0);
  auto start = std::chrono::steady_clock::now();
  EXPECT_NE(RaiseMasterCount(kPath, count, step), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  EXPECT_EQ(step, CounterStep::kOpen);
  dos::Close(held);
  setenv("VELMIRA_COUNTER_WAIT", "0", 1);

  // Read-only.
  ASSERT_EQ(dos::SetAttributes(kPath, dos::kAttrReadOnly), 0);
  EXPECT_EQ(RaiseMasterCount(kPath, count, step), dos::kAccessDenied);
  EXPECT_EQ(step, CounterStep::kOpen);
  ASSERT_EQ(dos::SetAttributes(kPath, dos::kAttrArchive), 0);
  EXPECT_EQ(Stored(), Count(5));

  // Shorter than the count.
  WriteHost("GATE1/Master.nr", std::string("\x05\x00", 2));
  EXPECT_EQ(RaiseMasterCount(kPath, count, step), dos::kReadPastEnd);
  EXPECT_EQ(step, CounterStep::kRead);
  EXPECT_EQ(Stored(), std::string("\x05\x00", 2));

  // A missing folder is not a missing file: it is waited for, then reported.
  EXPECT_EQ(RaiseMasterCount("F:\\GATE9\\Master.nr", count, step), dos::kPathNotFound);
  EXPECT_EQ(count, 77u);
}

TEST_F(MasterCounterTest, FatalCounterErrorEndsWithExitCodeOne) {
  WriteHost("GATE1/Master.nr", "\x05");
  EXPECT_EXIT(
      {
        dup2(2, 1);  // the line goes to the standard output
        NextReceiveNumber(kRoot, kIdText);
      },
      ::testing::ExitedWithCode(1), "^Fatal Error in Name\\.\\$NR file 100\n$");

  setenv("VELMIRA_COUNTER_WAIT", "0", 1);
  WriteHost("GATE1/Master.nr", Count(5));
  ASSERT_EQ(dos::SetAttributes(kPath, dos::kAttrReadOnly), 0);
  EXPECT_EXIT(
      {
        dup2(2, 1);
        NextReceiveNumber(kRoot, kIdText);
      },
      ::testing::ExitedWithCode(1), "^Fatal Error in Name\\.\\$NR file 5\n$");
  dos::SetAttributes(kPath, dos::kAttrArchive);
}

}  // namespace
}  // namespace server::test
