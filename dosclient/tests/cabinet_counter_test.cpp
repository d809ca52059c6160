// The cabinet counter file: layout, the four operations, processes taking
// numbers at once, and the fatal ends.

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "dosclient/cabinet_counter.h"
#include "dosclient/tests/client_fixture.h"
#include "platform/dos/dos_file.h"

namespace dosclient::test {
namespace {

constexpr char kPath[] = "F:\\Cabinets\\Anna.$NR";

// 1032 bytes with words put at byte offsets, independent of the field table.
std::string RawCounter(std::initializer_list<std::pair<size_t, uint16_t>> words) {
  std::string r(1032, '\0');
  for (auto [offset, value] : words) {
    r[offset] = static_cast<char>(value & 0xFF);
    r[offset + 1] = static_cast<char>(value >> 8);
  }
  return r;
}

TEST(CabinetCounterLayout, ByteExactRoundTrip) {
  CabinetCounterFile mixed;
  mixed.slots[0] = {1, 0x1234};
  mixed.slots[2] = {1, 0};
  mixed.slots[255] = {1, 0xFFFF};
  mixed.slots[256] = {0x0102, 0xABCD};  // in_use of slot 256 is nobody's, and kept
  mixed.slots[257] = {0xFFFF, 0xEEEE};
  CabinetCounterFile all;
  for (int k = 0; k < kCabinetSlots; ++k) all.slots[k] = {static_cast<uint16_t>(k), static_cast<uint16_t>(~k)};
  std::string all_raw(1032, '\0');
  for (int k = 0; k < kCabinetSlots; ++k) {
    all_raw[4 * k] = static_cast<char>(k & 0xFF);
    all_raw[4 * k + 1] = static_cast<char>(k >> 8);
    all_raw[4 * k + 2] = static_cast<char>(~k & 0xFF);
    all_raw[4 * k + 3] = static_cast<char>((~k >> 8) & 0xFF);
  }
  struct Case {
    CabinetCounterFile file;
    std::string raw;
  } cases[] = {
      {CabinetCounterFile{}, std::string(1032, '\0')},
      {mixed, RawCounter({{0, 1}, {2, 0x1234}, {8, 1}, {1020, 1}, {1022, 0xFFFF}, {1024, 0x0102},
                          {1026, 0xABCD}, {1028, 0xFFFF}, {1030, 0xEEEE}})},
      {all, all_raw},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> raw(c.raw.begin(), c.raw.end());
    EXPECT_EQ(EncodeCabinetCounter(c.file), raw);
    EXPECT_EQ(DecodeCabinetCounter(raw), c.file);
  }
  EXPECT_EQ(kDocumentNumber.offset, 1026u);
}

class CabinetCounterTest : public ClientTree {
 protected:
  std::string Stored() const { return ReadHost("Cabinets/Anna.$NR"); }
  void Store(const std::string& raw) const { WriteHost("Cabinets/Anna.$NR", raw); }
};

TEST_F(CabinetCounterTest, ANewUserGetsTheFileAndTheStandardSlots) {
  EXPECT_EQ(AllocateFolderSlot(root_, "Anna"), 0);
  EXPECT_EQ(Stored(), RawCounter({{0, 1}}));
  EXPECT_EQ(AllocateFolderSlot(root_, "Anna"), 1);
  EXPECT_EQ(AllocateFolderSlot(root_, "Anna"), 2);
  EXPECT_EQ(Stored(), RawCounter({{0, 1}, {4, 1}, {8, 1}}));
}

TEST_F(CabinetCounterTest, AFreedSlotIsTheNextGivenOut) {
  for (int k = 0; k < 10; ++k) ASSERT_EQ(AllocateFolderSlot(root_, "Anna"), k);
  ASSERT_EQ(TakeFilingNumber(root_, "Anna", 5), "000");
  FreeFolderSlot(root_, "Anna", 5);
  FreeFolderSlot(root_, "Anna", 256);  // not a folder slot: nothing happens
  EXPECT_EQ(AllocateFolderSlot(root_, "Anna"), 5);
  EXPECT_EQ(TakeFilingNumber(root_, "Anna", 5), "000");  // the counter starts again
  EXPECT_EQ(AllocateFolderSlot(root_, "Anna"), 10);
}

TEST_F(CabinetCounterTest, NoSlotWhenAllFolderSlotsAreTaken) {
  std::string full(1032, '\0');
  for (int k = 0; k < 256; ++k) full[4 * k] = 1;
  Store(full);
  EXPECT_EQ(AllocateFolderSlot(root_, "Anna"), std::nullopt);
  EXPECT_EQ(Stored(), full);
}

TEST_F(CabinetCounterTest, FilingNumbers) {
  struct Case {
    uint16_t counter;
    const char* text;
    uint16_t after;
  };
  for (const Case& c : {Case{0, "000", 1}, Case{0x0ABC, "ABC", 0x0ABD}, Case{4096, "000", 4097},
                        Case{65535, "FFF", 0}}) {
    Store(RawCounter({{28, 1}, {30, c.counter}, {1026, 9}}));
    EXPECT_EQ(TakeFilingNumber(root_, "Anna", 7), c.text) << c.counter;
    EXPECT_EQ(Stored(), RawCounter({{28, 1}, {30, c.after}, {1026, 9}})) << c.counter;
  }
}

TEST_F(CabinetCounterTest, DocumentNumbers) {
  struct Case {
    uint16_t last;
    const char* text;
    uint16_t after;
  };
  for (const Case& c : {Case{0, "0001", 1}, Case{0x00FF, "0100", 0x100}, Case{0xFFFF, "0000", 0}}) {
    Store(RawCounter({{1024, 0x4321}, {1026, c.last}}));
    EXPECT_EQ(NextDocumentNumber(root_, "Anna"), c.text) << c.last;
    EXPECT_EQ(Stored(), RawCounter({{1024, 0x4321}, {1026, c.after}})) << c.last;
  }
}

TEST_F(CabinetCounterTest, TwoProcessesNeverShareANumberOrASlot) {
  auto take = [&](const std::string& out) {
    return [this, out]() {
      std::ofstream lines(out);
      for (int i = 0; i < 100; ++i) {
        lines << "D" << NextDocumentNumber(root_, "Anna") << "\n";
        lines << "S" << *AllocateFolderSlot(root_, "Anna") << "\n";
        lines << "F" << TakeFilingNumber(root_, "Anna", 0) << "\n";
      }
      return 0;
    };
  };
  ASSERT_EQ(AllocateFolderSlot(root_, "Anna"), 0);
  pid_t a = Fork(take(Host("a.txt")));
  pid_t b = Fork(take(Host("b.txt")));
  ASSERT_EQ(ExitCode(a), 0);
  ASSERT_EQ(ExitCode(b), 0);
  std::set<std::string> seen;
  for (const char* file : {"a.txt", "b.txt"}) {
    std::ifstream in(Host(file));
    for (std::string line; std::getline(in, line);) EXPECT_TRUE(seen.insert(line).second) << line;
  }
  EXPECT_EQ(seen.size(), 600u);
  const std::string stored = Stored();
  CabinetCounterFile file = DecodeCabinetCounter(std::vector<uint8_t>(stored.begin(), stored.end()));
  EXPECT_EQ(file.slots[kDocumentSlot].counter, 200);
  EXPECT_EQ(file.slots[0].counter, 200);
  EXPECT_EQ(file.slots[200], (CabinetSlot{1, 0}));
  EXPECT_EQ(file.slots[201], (CabinetSlot{0, 0}));
}

TEST_F(CabinetCounterTest, AHolderIsWaitedFor) {
  Store(RawCounter({{1026, 41}}));
  dos::Handle held = 0;
  ASSERT_EQ(dos::Open(kPath, server::kCounterOpenMode, held), 0);
  pid_t holder = Fork([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string raised = RawCounter({{1026, 42}});
    uint32_t position = 0;
    uint16_t written = 0;
    dos::Seek(held, 0, dos::kSeekSet, position);
    dos::Write(held, raised.data(), 1032, written);
    return dos::Close(held);
  });
  dos::Close(held);  // the child's copy still holds the file
  EXPECT_EQ(NextDocumentNumber(root_, "Anna"), "002B");
  EXPECT_EQ(ExitCode(holder), 0);
}

TEST_F(CabinetCounterTest, FailuresWriteNothing) {
  server::CounterStep step;
  auto raise = [](CabinetCounterFile& file) {
    ++file.slots[kDocumentSlot].counter;
    return true;
  };
  const std::string stored = RawCounter({{1026, 5}});
  Store(stored);

  dos::Handle held = 0;
  ASSERT_EQ(dos::Open(kPath, server::kCounterOpenMode, held), 0);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(UpdateCabinetCounter(kPath, false, raise, step, 1), dos::kAccessDenied);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  EXPECT_EQ(step, server::CounterStep::kOpen);
  dos::Close(held);

  ASSERT_EQ(dos::SetAttributes(kPath, dos::kAttrReadOnly), 0);
  EXPECT_EQ(UpdateCabinetCounter(kPath, false, raise, step, 0), dos::kAccessDenied);
  ASSERT_EQ(dos::SetAttributes(kPath, dos::kAttrArchive), 0);
  EXPECT_EQ(Stored(), stored);

  Store(stored.substr(0, 1031));
  EXPECT_EQ(UpdateCabinetCounter(kPath, true, raise, step, 0), dos::kReadPastEnd);
  EXPECT_EQ(step, server::CounterStep::kRead);
  EXPECT_EQ(Stored(), stored.substr(0, 1031));

  EXPECT_EQ(UpdateCabinetCounter("F:\\Cabinets\\Nobody.$NR", false, raise, step, 0), dos::kFileNotFound);
  EXPECT_FALSE(std::filesystem::exists(Host("Cabinets/Nobody.$NR")));
  EXPECT_EQ(UpdateCabinetCounter("F:\\Cabinets\\A*b.$NR", true, raise, step, 0), dos::kInvalidName);
}

// The fatal lines go to the standard output; the death tests read stderr.
#define EXPECT_FATAL_LINE(statement, line) \
  EXPECT_EXIT({ dup2(2, 1); statement; }, ::testing::ExitedWithCode(1), line)

TEST_F(CabinetCounterTest, FatalEnds) {
  EXPECT_FATAL_LINE(NextDocumentNumber(root_, "Anna"), "^Fatal Error Opening F:\\\\Cabinets\\\\Anna\\.\\$NR\n$");
  EXPECT_FATAL_LINE(TakeFilingNumber(root_, "Anna", 0), "^Fatal Error Opening F:\\\\Cabinets\\\\Anna\\.\\$NR\n$");
  EXPECT_FATAL_LINE(FreeFolderSlot(root_, "Anna", 0), "^Fatal Error Opening F:\\\\Cabinets\\\\Anna\\.\\$NR\n$");
  EXPECT_FALSE(std::filesystem::exists(Host("Cabinets/Anna.$NR")));
  EXPECT_FATAL_LINE(AllocateFolderSlot(root_, "..\\Anna"), "^Fatal Error Opening F:\\\\Cabinets\\\\\\.\\.\\\\Anna\\.\\$NR\n$");
  EXPECT_FATAL_LINE(AllocateFolderSlot(root_, "A:b"), "^Fatal Error Opening F:\\\\Cabinets\\\\A:b\\.\\$NR\n$");
  EXPECT_FALSE(std::filesystem::exists(Host("Anna.$NR")));

  Store(std::string(100, '\0'));
  EXPECT_FATAL_LINE(NextDocumentNumber(root_, "Anna"), "^Fatal Error in Name\\.\\$NR file:=>100\n$");
  EXPECT_FATAL_LINE(NextDocumentNumber(root_, "Anna", CounterReporter::kServer),
                    "^Fatal Error in Name\\.\\$NR file 100\n$");
  EXPECT_FATAL_LINE(AllocateFolderSlot(root_, "Anna"), "^Fatal Error in Name\\.\\$NR file:=>100\n$");

  setenv("VELMIRA_COUNTER_WAIT", "0", 1);
  Store(std::string(1032, '\0'));
  ASSERT_EQ(dos::SetAttributes(kPath, dos::kAttrReadOnly), 0);
  EXPECT_FATAL_LINE(AllocateFolderSlot(root_, "Anna"), "^Fatal Error in Name\\.\\$NR file:=>5\n$");
  dos::SetAttributes(kPath, dos::kAttrArchive);
}

}  // namespace
}  // namespace dosclient::test
