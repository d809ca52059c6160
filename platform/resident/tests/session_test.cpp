// Processes of one session: a resident program in one process hooks the
// printer BIOS and DOS; a program of the session, in another, prints and
// writes through the DOS layer, and its calls reach the resident's handlers
// and come back to its own DOS.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/dos/dos_file.h"
#include "platform/dos/printer.h"
#include "platform/resident/machine.h"
#include "platform/resident/session_program.h"

namespace resident {
namespace {

namespace fs = std::filesystem;

// Where the resident keeps what it saw, in its own data in the image.
constexpr uint16_t kResidentSegment = 0x3000;
constexpr uint16_t kBytesSeen = 0x0000;  // 16-bit count, then the bytes at 0x0010
constexpr uint16_t kDosCalls = 0x0002;
constexpr uint16_t kQuit = 0x0004;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("session-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    image_ = (dir_ / "session.pc").string();
    ASSERT_NE(Machine::Open(image_, true), nullptr);
    ::setenv("RESIDENT_SESSION", image_.c_str(), 1);
    ::setenv("DOS_LPT1", (dir_ / "lpt1.out").c_str(), 1);
  }
  void TearDown() override {
    LeaveSession();
    if (resident_ > 0) {
      auto m = Machine::Open(image_, false);
      m->Poke8(kResidentSegment, kQuit, 1);
      int status = 0;
      ::waitpid(resident_, &status, 0);
    }
    ::unsetenv("RESIDENT_SESSION");
    ::unsetenv("DOS_LPT1");
    fs::remove_all(dir_);
  }

  // A resident program in a process of its own: its 17h handler takes the
  // bytes of LPT1, its 21h handler counts DOS calls and chains on.
  void StartResident(bool hook_printer, bool hook_dos) {
    resident_ = ::fork();
    ASSERT_GE(resident_, 0);
    if (resident_ != 0) {
      auto m = Machine::Open(image_, false);
      for (int i = 0; i < 500 && m->Peek16(kDosDataSegment, 0x0202) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return;
    }
    auto m = Machine::Open(image_, false);
    if (!m) _exit(2);
    Machine& pc = *m;
    const FarPtr old17 = pc.GetVector(0x17), old21 = pc.GetVector(0x21);
    pc.RegisterHandler({0x0100, kResidentSegment}, [&](Regs& r) {
      if (r.ah() != 0 || r.dx != 0) {
        pc.Call(old17, r);
        return;
      }
      const uint16_t n = pc.Peek16(kResidentSegment, kBytesSeen);
      pc.Poke8(kResidentSegment, static_cast<uint16_t>(0x10 + n), r.al());
      pc.Poke16(kResidentSegment, kBytesSeen, static_cast<uint16_t>(n + 1));
      r.set_ah(0x90);
    });
    pc.RegisterHandler({0x0200, kResidentSegment}, [&](Regs& r) {
      pc.Poke16(kResidentSegment, kDosCalls, static_cast<uint16_t>(pc.Peek16(kResidentSegment, kDosCalls) + 1));
      pc.Call(old21, r);  // DOS runs in the caller's process
    });
    if (hook_printer) pc.SetVector(0x17, {0x0100, kResidentSegment});
    if (hook_dos) pc.SetVector(0x21, {0x0200, kResidentSegment});
    if (!pc.ServeSession("/tmp/vr-" + std::to_string(::getpid()) + ".sock", kResidentSegment, 0x100)) _exit(3);
    while (!pc.Peek8(kResidentSegment, kQuit)) pc.PollSession(20);
    pc.StopServing();
    _exit(0);
  }

  uint16_t Print(const std::string& text) {
    dos::Handle h = 0;
    EXPECT_EQ(dos::Open("LPT1", dos::kWrite, h), 0);
    uint16_t written = 0;
    const uint16_t e = dos::Write(h, text.data(), static_cast<uint16_t>(text.size()), written);
    EXPECT_EQ(written, text.size());
    dos::Close(h);
    return e;
  }

  fs::path dir_;
  std::string image_;
  pid_t resident_ = -1;
};

TEST_F(SessionTest, WithNothingHookedPrintingGoesStraightToThePrinter) {
  ASSERT_NE(JoinSession(), nullptr);
  EXPECT_EQ(Print("plain job"), 0);
  EXPECT_EQ(Slurp(dir_ / "lpt1.out"), "plain job");
}

TEST_F(SessionTest, PrinterOutputReachesTheResidentsHandlerInItsProcess) {
  StartResident(true, false);
  Machine* pc = JoinSession();
  ASSERT_NE(pc, nullptr);
  EXPECT_EQ(Print("captured"), 0);
  const uint16_t n = pc->Peek16(kResidentSegment, kBytesSeen);
  ASSERT_EQ(n, 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pc->At(kResidentSegment, 0x10)), n), "captured");
  EXPECT_FALSE(fs::exists(dir_ / "lpt1.out")) << "nothing reached the printer";
}

TEST_F(SessionTest, DosCallsPassTheResidentsHookAndRunInTheCallersDos) {
  StartResident(true, true);
  Machine* pc = JoinSession();
  ASSERT_NE(pc, nullptr);
  dos::Handle h = 0;
  ASSERT_EQ(dos::Create((dir_ / "FILE.TXT").string(), 0, h), 0);
  uint16_t written = 0;
  EXPECT_EQ(dos::Write(h, "abc", 3, written), 0);
  EXPECT_EQ(written, 3);
  dos::Close(h);
  EXPECT_EQ(Slurp(dir_ / "FILE.TXT"), "abc") << "the handle is this process's";
  EXPECT_EQ(pc->Peek16(kResidentSegment, kDosCalls), 1);
  // A print job: 21h first, then DOS's printer device byte by byte through
  // 17h, both the resident's.
  EXPECT_EQ(Print("xy"), 0);
  EXPECT_EQ(pc->Peek16(kResidentSegment, kDosCalls), 2);
  EXPECT_EQ(pc->Peek16(kResidentSegment, kBytesSeen), 2);
}

}  // namespace
}  // namespace resident
