// A DOS write, a printer byte and a 4 KB printer write of a program of the
// session, with nothing hooked and with a resident program in another
// process hooked on 21h and 17h that takes LPT1's bytes as a capture does
// (hooked:1) or passes them on to the printer (hooked:2, 4 KB writes only);
// and the resident kernel's timer handler per tick.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/dos/dos_file.h"
#include "platform/resident/machine.h"
#include "platform/resident/session_program.h"
#include "popsend/kernel.h"

namespace {

namespace fs = std::filesystem;
using resident::FarPtr;
using resident::Machine;
using resident::Regs;

constexpr uint16_t kSeg = 0x3000;

struct Session {
  fs::path dir;
  std::string image;
  pid_t resident = -1;

  // hooked: 0 nothing, 1 a resident that takes LPT1's bytes, 2 one that
  // passes them on to the printer.
  explicit Session(int hooked) {
    dir = fs::temp_directory_path() / ("resident-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    image = (dir / "pc").string();
    Machine::Open(image, true);
    ::setenv("RESIDENT_SESSION", image.c_str(), 1);
    ::setenv("DOS_LPT1", "/dev/null", 1);
    if (!hooked) return;
    resident = ::fork();
    if (resident == 0) {
      auto m = Machine::Open(image, false);
      Machine& pc = *m;
      const FarPtr old17 = pc.GetVector(0x17), old21 = pc.GetVector(0x21);
      pc.RegisterHandler({0x100, kSeg}, [&](Regs& r) {
        if (r.ah() != 0 || r.dx != 0 || hooked == 2) {
          pc.Call(old17, r);
          return;
        }
        pc.Poke16(kSeg, 6, static_cast<uint16_t>(pc.Peek16(kSeg, 6) + 1));
        r.set_ah(0x90);
      });
      pc.RegisterHandler({0x200, kSeg}, [&](Regs& r) { pc.Call(old21, r); });
      pc.SetVector(0x17, {0x100, kSeg});
      pc.SetVector(0x21, {0x200, kSeg});
      pc.ServeSession("/tmp/vrb-" + std::to_string(::getpid()) + ".sock", kSeg, 0x100);
      while (!pc.Peek8(kSeg, 4)) pc.PollSession(20);
      _exit(0);
    }
    auto m = Machine::Open(image, false);
    while (m->Peek16(resident::kDosDataSegment, 0x0202) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~Session() {
    resident::LeaveSession();
    if (resident > 0) {
      Machine::Open(image, false)->Poke8(kSeg, 4, 1);
      ::waitpid(resident, nullptr, 0);
    }
    fs::remove_all(dir);
  }
};

void DosWrite(benchmark::State& state) {
  Session session(static_cast<int>(state.range(0)));
  resident::JoinSession();
  dos::Handle h = 0;
  dos::Create((session.dir / "OUT.DAT").string(), 0, h);
  const char byte = 'x';
  for (auto _ : state) {
    uint16_t written = 0;
    dos::Write(h, &byte, 1, written);
  }
  dos::Close(h);
}
BENCHMARK(DosWrite)->Arg(0)->Arg(1)->ArgName("hooked");

void PrinterByte(benchmark::State& state) {
  Session session(static_cast<int>(state.range(0)));
  resident::JoinSession();
  dos::Handle h = 0;
  dos::Open("LPT1", dos::kWrite, h);
  const char byte = 'x';
  for (auto _ : state) {
    uint16_t written = 0;
    dos::Write(h, &byte, 1, written);
  }
  dos::Close(h);
}
BENCHMARK(PrinterByte)->Arg(0)->Arg(1)->ArgName("hooked");

void PrinterWrite4K(benchmark::State& state) {
  Session session(static_cast<int>(state.range(0)));
  resident::JoinSession();
  dos::Handle h = 0;
  dos::Open("LPT1", dos::kWrite, h);
  const std::string block(4096, 'x');
  for (auto _ : state) {
    uint16_t written = 0;
    dos::Write(h, block.data(), 4096, written);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 4096);
  dos::Close(h);
}
BENCHMARK(PrinterWrite4K)->Arg(0)->Arg(1)->Arg(2)->ArgName("hooked");

void KernelTimerTick(benchmark::State& state) {
  const std::string image = (fs::temp_directory_path() / ("resident-bench-tick-" + std::to_string(::getpid()))).string();
  auto m = Machine::Open(image, true);
  const uint16_t psp = m->LoadProgram("C:\\HOTSEND.EXE", "", {}, 0x400);
  popsend::Kernel kernel(*m, psp);
  kernel.SetKernelStack(0x100, 1024);
  kernel.InstallTimerEvent([](uint16_t) {}, 1024, 0x7F);
  kernel.GoResident();
  kernel.ArmTimerEvent(0xFFFFFFF);
  for (auto _ : state) m->Tick();
  fs::remove(image);
}
BENCHMARK(KernelTimerTick);

void BareTick(benchmark::State& state) {
  const std::string image = (fs::temp_directory_path() / ("resident-bench-bare-" + std::to_string(::getpid()))).string();
  auto m = Machine::Open(image, true);
  for (auto _ : state) m->Tick();
  fs::remove(image);
}
BENCHMARK(BareTick);

}  // namespace

BENCHMARK_MAIN();
