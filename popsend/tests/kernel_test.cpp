// The resident kernel on a session PC with a stepped clock: the hot-key
// test, dispatch and the busy byte, the wait for a free DOS, the timer slot,
// and the shared bytes a second copy of the program reads.
#include "popsend/kernel.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace popsend {
namespace {

namespace fs = std::filesystem;
using resident::Machine;

// The scan code and the shift mask travel as one word, scan code in the low byte and mask in the
// high byte, so this pair registers as 061Eh.
constexpr uint8_t kScanA = 0x1E;
// Bits of the BIOS shift state: 04h is Ctrl and 02h is Left Shift.
constexpr uint8_t kCtrlLeftShift = 0x06;

// Each test gets its own session image and a kernel for a program loaded into it. A test installs
// its events, calls GoResident and then drives the machine with KeyStroke, Tick and Interrupt.
// Handlers run inside those calls, so what they recorded can be checked as soon as the call
// returns.
class KernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep test runs that go on at the same time out of each
    // other's image.
    dir_ = fs::temp_directory_path() / ("kernel-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    image_ = (dir_ / "session.pc").string();
    machine_ = Machine::Open(image_, true);
    ASSERT_NE(machine_, nullptr);
    psp_ = machine_->LoadProgram("C:\\HOTSEND.EXE", "", {"USERID=ANNA"}, 0x400);
    ASSERT_NE(psp_, 0);
    kernel_ = std::make_unique<Kernel>(*machine_, psp_);
    kernel_->SetKernelStack(0x100, 1024);
  }
  void TearDown() override {
    // The kernel was built on a reference to the machine, so it goes first. The directory goes
    // last because it holds the machine's image.
    kernel_.reset();
    machine_.reset();
    fs::remove_all(dir_);
  }

  // The hot key with a handler that records its argument, then waits for
  // DOS as the capture's hot key does.
  void InstallHotKey(int wait_ticks = 5) {
    hot_key_ = kernel_->InstallHotKey({static_cast<uint16_t>(kScanA | kCtrlLeftShift << 8), 0},
                                      [this, wait_ticks](uint16_t arg) {
                                        // The busy byte is taken before the wait because a
                                        // suspended handler shows another value, 80h, in it.
                                        seen_busy_.push_back(kernel_->busy());
                                        const int r = kernel_->WaitForDos(wait_ticks);
                                        results_.push_back(r);
                                        // Reached after the wait has returned. While a handler is
                                        // suspended, results_ and hot_keys_ therefore lack its
                                        // entry although seen_busy_ already has it.
                                        hot_keys_.push_back(arg);
                                      },
                                      1024, 0x7F);
  }
  void InstallTimer() {
    // The pair is the tick on which the event fired and the lateness the kernel passed in, so a
    // test can check both the moment and the argument.
    timer_ = kernel_->InstallTimerEvent([this](uint16_t lateness) { fired_.push_back({machine_->ticks(), lateness}); },
                                        1024, 0x7F);
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) machine_->Tick();
  }
  bool BiosKeyWaiting() {
    resident::Regs r;
    // Function 01h of interrupt 16h looks at the next key without taking it out of the buffer, and
    // sets the zero flag when there is none. Asking therefore changes nothing for a later check.
    r.set_ah(0x01);
    machine_->Interrupt(0x16, r);
    return !r.zero;
  }

  fs::path dir_;
  std::string image_;
  std::unique_ptr<Machine> machine_;
  uint16_t psp_ = 0;
  std::unique_ptr<Kernel> kernel_;
  KernelEvent hot_key_, timer_;
  std::vector<uint16_t> hot_keys_;
  std::vector<int> results_;
  std::vector<uint8_t> seen_busy_;
  std::vector<std::pair<uint64_t, uint16_t>> fired_;
};

TEST_F(KernelTest, HotKeyNeedsExactlyCtrlAndLeftShiftOrAllFourAndNeverTheGreyKeyAlone) {
  struct Case {
    const char* what;
    uint8_t shift;
    bool grey;
    bool pops_up;
  };
  // The cases pin which shift states count. Caps Lock, bit 40h, is left out of the comparison: 46h
  // behaves as 06h. Of the states tried without the grey prefix, 06h and 0Fh pop up, while 0Eh,
  // which adds Alt alone, does not. With the grey prefix 0Ch pops up and 06h does not.
  const Case cases[] = {
      {"Ctrl+Left Shift", 0x06, false, true},
      {"Ctrl+Left Shift with Caps Lock on", 0x46, false, true},
      {"Ctrl+Right Shift", 0x05, false, false},
      {"Ctrl+Left Shift+Alt", 0x0E, false, false},
      {"Ctrl+both Shifts+Alt", 0x0F, false, true},
      {"Left Shift alone", 0x02, false, false},
      {"grey key with Ctrl+Left Shift", 0x06, true, false},
      {"grey key with Ctrl+Alt", 0x0C, true, true},
  };
  InstallHotKey();
  kernel_->GoResident();
  for (const Case& c : cases) {
    // Emptied for each case, so that the expected size is 1 or 0 and not a running total.
    hot_keys_.clear();
    machine_->KeyStroke(kScanA, c.shift, c.grey, 'a');
    EXPECT_EQ(hot_keys_.size(), c.pops_up ? 1u : 0u) << c.what;
    // A hot key never reaches the BIOS; any other key does.
    EXPECT_EQ(BiosKeyWaiting(), !c.pops_up) << c.what;
    // A case that does not pop up leaves its key in the BIOS buffer. Reading with cleared
    // registers, AH 0, removes it, or the next case would find a key that is not its own.
    resident::Regs r;
    while (BiosKeyWaiting()) machine_->Interrupt(0x16, r = {});
  }
}

TEST_F(KernelTest, TheHandlerRunsWithTheEventsFlagsAndGetsTheCodeAndMask) {
  InstallHotKey();
  kernel_->GoResident();
  EXPECT_EQ(kernel_->busy(), 0);
  // DOS is free here, so the wait returns 0 at once and the handler has finished before KeyStroke
  // returns.
  machine_->KeyStroke(kScanA, kCtrlLeftShift, false, 'a');
  ASSERT_EQ(hot_keys_.size(), 1u);
  EXPECT_EQ(hot_keys_[0], kScanA | kCtrlLeftShift << 8);
  EXPECT_EQ(seen_busy_[0], kHotKeyFlags);
  EXPECT_EQ(results_[0], 0);
  EXPECT_EQ(kernel_->busy(), 0);
}

TEST_F(KernelTest, DosBusyForMoreThanFiveTicksGivesUpAndTheKeyIsNotPassedOn) {
  InstallHotKey(5);
  InstallTimer();
  kernel_->GoResident();
  // With InDOS set, WaitForDos suspends the handler and KeyStroke returns while it is still
  // pending. The checks that follow look at that half-finished state.
  machine_->SetInDos(1);
  machine_->KeyStroke(kScanA, kCtrlLeftShift, false, 'a');
  // Suspended: the busy byte is its value before the handler with bit 7,
  // the wait flag has bit 7.
  EXPECT_TRUE(results_.empty());
  EXPECT_EQ(kernel_->busy(), 0x80);
  EXPECT_EQ(kernel_->wait_flag(), 0x80);
  Ticks(4);
  EXPECT_TRUE(results_.empty());
  // Four ticks leave the handler waiting and the fifth ends the wait with result 1. The handler
  // still runs to its end, which is why both flags must be back at 0.
  Ticks(1);
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_EQ(results_[0], 1);
  EXPECT_EQ(kernel_->busy(), 0);
  EXPECT_EQ(kernel_->wait_flag(), 0);
  EXPECT_FALSE(BiosKeyWaiting());
}

TEST_F(KernelTest, AWaitingHandlerResumesOnTheTickThatFindsDosFree) {
  InstallHotKey(5);
  InstallTimer();
  kernel_->GoResident();
  machine_->SetInDos(1);
  machine_->KeyStroke(kScanA, kCtrlLeftShift, false, 'a');
  Ticks(2);
  EXPECT_TRUE(results_.empty());
  machine_->SetInDos(0);
  // This is the third tick of the five allowed, so the result 0 means that DOS was found free and
  // not that time ran out.
  Ticks(1);
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_EQ(results_[0], 0);
  EXPECT_EQ(kernel_->busy(), 0);
}

TEST_F(KernelTest, AWaitingHandlerResumesInsideTheIdleInterrupt) {
  InstallHotKey(5);
  InstallTimer();
  kernel_->GoResident();
  machine_->SetInDos(1);
  machine_->KeyStroke(kScanA, kCtrlLeftShift, false, 'a');
  EXPECT_TRUE(results_.empty());
  // DOS raises 28h while it waits for console input, InDOS still set.
  machine_->Interrupt(0x28);
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_EQ(results_[0], 0);
  EXPECT_EQ(kernel_->wait_flag(), 0);
  EXPECT_EQ(kernel_->busy(), 0);
}

TEST_F(KernelTest, AHotKeyWhileAHandlerWaitsIsConsumedAndLost) {
  InstallHotKey(5);
  InstallTimer();
  kernel_->GoResident();
  machine_->SetInDos(1);
  machine_->KeyStroke(kScanA, kCtrlLeftShift, false, 'a');
  // The first handler is still suspended. The second stroke must neither start another one nor
  // fall through to the BIOS.
  machine_->KeyStroke(kScanA, kCtrlLeftShift, false, 'a');
  EXPECT_FALSE(BiosKeyWaiting());
  machine_->SetInDos(0);
  Ticks(1);
  // A handler adds its entry after its wait, so a size of 1 after the resuming tick shows that the
  // second key was not kept for later.
  EXPECT_EQ(hot_keys_.size(), 1u);
}

TEST_F(KernelTest, TheTimerFiresThirtyEightTicksAfterArmingAndReArmingMovesIt) {
  InstallTimer();
  kernel_->GoResident();
  kernel_->ArmTimerEvent(38);
  Ticks(37);
  EXPECT_TRUE(fired_.empty());
  Ticks(1);
  ASSERT_EQ(fired_.size(), 1u);
  // The machine is new and nothing ticked before arming, so the absolute tick equals the delay of
  // 38.
  EXPECT_EQ(fired_[0].first, 38u);
  EXPECT_EQ(fired_[0].second, 0);
  Ticks(100);
  EXPECT_EQ(fired_.size(), 1u) << "one slot, fired once";

  fired_.clear();
  // The clock has moved on by now, so the second half measures from here.
  const uint64_t start = machine_->ticks();
  kernel_->ArmTimerEvent(38);
  Ticks(10);
  // Arming again replaces the earlier deadline: 10 ticks gone plus 38 new ones give 48. Had the
  // first deadline survived, the timer would have fired during the next 37 ticks.
  kernel_->ArmTimerEvent(38);
  Ticks(37);
  EXPECT_TRUE(fired_.empty());
  Ticks(1);
  ASSERT_EQ(fired_.size(), 1u);
  EXPECT_EQ(fired_[0].first - start, 48u);
}

TEST_F(KernelTest, WhileAFormIsOpenNeitherTheTimerNorTheHotKeyFires) {
  int forms = 0;
  hot_key_ = kernel_->InstallHotKey({static_cast<uint16_t>(kScanA | kCtrlLeftShift << 8), 0},
                                    [&](uint16_t) {
                                      ++forms;
                                      // The form reads keys through the BIOS; ticks and
                                      // another hot key come while it waits.
                                      resident::Regs r;
                                      // With AH 0 this read waits for a key, which keeps the
                                      // handler running while the key-wait callback below plays
                                      // the outside world.
                                      machine_->Interrupt(0x16, r);
                                    },
                                    1024, 0x7F);
  InstallTimer();
  kernel_->GoResident();
  kernel_->ArmTimerEvent(3);
  int step = 0;
  // The callback runs while the read waits for a key. On its first call it lets 50 ticks pass, far
  // beyond the 3 the timer was armed for, and sends the hot key again. Neither may start a handler
  // inside the open form, so forms stays 1 and fired_ stays empty.
  machine_->SetKeyWait([&] {
    if (step++ == 0) {
      Ticks(50);
      machine_->KeyStroke(kScanA, kCtrlLeftShift, false, 'a');
      machine_->KeyStroke(0x1C, 0, false, 13);  // Enter ends the form
    }
    return true;
  });
  machine_->KeyStroke(kScanA, kCtrlLeftShift, false, 'a');
  EXPECT_EQ(forms, 1);
  EXPECT_TRUE(fired_.empty());
  // Once the form is gone the overdue timer fires on the next tick.
  Ticks(1);
  EXPECT_EQ(fired_.size(), 1u);
}

TEST_F(KernelTest, ASecondProcessReadsTheHeaderHooksAndHotKeyTableFromTheImage) {
  InstallHotKey();
  InstallTimer();
  const resident::FarPtr old09 = kernel_->Previous(0x09);
  kernel_->GoResident();
  const uint16_t code = kernel_->code_segment();
  // A real second process opens the image, so what it reads must have come through the file. The
  // values to compare with, such as code and old09, reach the child as its copy of the parent's
  // memory.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto other = Machine::Open(image_, false);
    // Each kind of mismatch sets its own bit and the sum becomes the exit status. A status of 24,
    // for example, means a wrong saved vector (8) and a wrong hook order (16).
    int bad = 0;
    if (!other) _exit(100);
    const uint8_t* h = other->At(code, 0);
    const std::string sig(reinterpret_cast<const char*>(h), 6);
    if (sig != "RTKXII") bad |= 1;
    if (other->Peek16(code, 6) != 100) bad |= 2;
    // Eight paragraphs are 80h bytes, so the table of 128 entries fills the program's PSP from
    // offset 80h to FFh.
    if (other->Peek16(code, 0x0C) != psp_ + 8) bad |= 4;
    const uint16_t data = other->Peek16(code, 0x0A);
    // The hook list: 28h, 08h, 09h pushed last first, each with the vector it replaced.
    uint16_t record = other->Peek16(data, other->Peek16(code, 0x0E));
    std::vector<int> numbers;
    // A record holds the offset of the next record at 0, the replaced vector at 2 and 4, and the
    // interrupt number at 6. Offset 0 ends the list, and the limit of 8 stops the walk should a
    // damaged list run in a circle.
    while (record && numbers.size() < 8) {
      numbers.push_back(other->Peek16(data, static_cast<uint16_t>(record + 6)));
      if (numbers.back() == 0x09 && (other->Peek16(data, static_cast<uint16_t>(record + 2)) != old09.offset ||
                                     other->Peek16(data, static_cast<uint16_t>(record + 4)) != old09.segment))
        bad |= 8;
      record = other->Peek16(data, record);
    }
    if (numbers != std::vector<int>{0x28, 0x08, 0x09}) bad |= 16;
    // The hot-key table: FFh everywhere but the registered key, F0h | 06h.
    const uint16_t table = other->Peek16(code, 0x0C);
    for (uint16_t i = 0; i < 128; ++i) {
      const uint8_t want = i == kScanA ? 0xF6 : 0xFF;
      if (other->Peek8(table, i) != want) bad |= 32;
    }
    if (other->Peek8(code, 0x12) != 0 || other->Peek8(code, 0x13) != 0 || other->Peek16(code, 0x14) != 0) bad |= 64;
    // Leaving with _exit keeps the child out of the fixture's TearDown, which would delete the
    // directory while the parent still uses it.
    _exit(bad);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(KernelTest, HookingTwiceKeepsOneRecordAndRestoringPutsTheVectorsBack) {
  const resident::FarPtr before08 = machine_->GetVector(0x08), before09 = machine_->GetVector(0x09),
                         before28 = machine_->GetVector(0x28);
  InstallHotKey();
  InstallTimer();
  // A second installation of the timer hooks nothing again.
  kernel_->InstallTimerEvent([](uint16_t) {}, 1024, 0x7F);
  // Proves that the hook was in place, without which the comparisons after RestoreVectors would
  // say nothing.
  EXPECT_NE(machine_->GetVector(0x08), before08);
  kernel_->RestoreVectors();
  EXPECT_EQ(machine_->GetVector(0x08), before08);
  EXPECT_EQ(machine_->GetVector(0x09), before09);
  EXPECT_EQ(machine_->GetVector(0x28), before28);
}

TEST_F(KernelTest, TheVectorSwapIsInForceExactlyWhileAHandlerRuns) {
  resident::FarPtr seen_08{}, seen_24{};
  hot_key_ = kernel_->InstallHotKey({static_cast<uint16_t>(kScanA | kCtrlLeftShift << 8), 0},
                                    [&](uint16_t) {
                                      // Both vectors are read before the wait, while the handler's
                                      // own set is in force. Once WaitForDos suspends it, the
                                      // foreground's set is back.
                                      seen_08 = machine_->GetVector(0x08);
                                      seen_24 = machine_->GetVector(0x24);
                                      kernel_->WaitForDos(5);
                                    },
                                    1024, 0x7F);
  InstallTimer();
  kernel_->GoResident();
  const resident::FarPtr resident_08 = machine_->GetVector(0x08);
  // A later resident program takes the timer over.
  machine_->RegisterHandler({0x0010, 0x9000}, [&](resident::Regs& r) { machine_->Call(resident_08, r); });
  machine_->SetVector(0x08, {0x0010, 0x9000});
  const resident::FarPtr foreground_24 = machine_->GetVector(0x24);

  // A busy DOS holds the handler in its wait, which gives the test a moment to look at the vectors
  // between the two parts of its run.
  machine_->SetInDos(1);
  machine_->KeyStroke(kScanA, kCtrlLeftShift, false, 'a');
  EXPECT_EQ(seen_08, resident_08) << "the vectors of the moment the program went resident";
  EXPECT_EQ(seen_24.segment, psp_) << "the kernel's critical-error handler";
  // Waiting: the foreground's vectors are back.
  EXPECT_EQ(machine_->GetVector(0x08), (resident::FarPtr{0x0010, 0x9000}));
  EXPECT_EQ(machine_->GetVector(0x24), foreground_24);
  machine_->SetInDos(0);
  Ticks(1);
  EXPECT_EQ(machine_->GetVector(0x08), (resident::FarPtr{0x0010, 0x9000}));
  EXPECT_EQ(machine_->GetVector(0x24), foreground_24);
}

}  // namespace
}  // namespace popsend
