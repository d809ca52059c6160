// The kernel's smaller services: a program started with its show command,
// module handles by name, the tick count, memory and disk answers, the
// coprocessor flag, help that opens nothing, and the idle loop's wait for a
// timer.
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/win16/global_memory.h"
#include "platform/win16/kernel_odds.h"
#include "platform/win16/user.h"
#include "platform/win16/modules.h"
#include "platform/win16/tests/win_tree.h"
#include "platform/win16/version.h"

namespace {

using namespace win16;

class KernelOdds : public win16_test::WinTree {};

TEST_F(KernelOdds, WinExecStartsAProgramOfTheSessionWithItsShowCommand) {
  std::filesystem::create_directories(Host("BIN"));
  MakeFile("BIN/showme", "#!/bin/sh\necho \"$WIN16_CMDSHOW $*\" > \"$OUT.tmp\" && mv \"$OUT.tmp\" \"$OUT\"\n");
  std::filesystem::permissions(Host("BIN/showme"), std::filesystem::perms::owner_all);
  SetVar("DOS_PATH", Host("BIN"));
  SetVar("OUT", Host("out.txt"));
  EXPECT_GE(WinExec("SHOWME.EXE /HIDE second", SW_SHOWNOACTIVATE), 33u);
  // Wait for the child's file (bounded), not for a time.
  for (int i = 0; i < 1000 && !HostExists("out.txt"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Slurp("out.txt"), "4 /HIDE second\n");
  EXPECT_EQ(WinExec("NOSUCH.EXE", SW_SHOW), 2u);
  EXPECT_EQ(WinExec("", SW_SHOW), 2u);

  SetVar("WIN16_CMDSHOW", "7");
  EXPECT_EQ(StartupShowCommand(), 7);
  SetVar("WIN16_CMDSHOW", "big");
  EXPECT_EQ(StartupShowCommand(), SW_SHOWNORMAL);
  SetVar("WIN16_CMDSHOW", "");
  EXPECT_EQ(StartupShowCommand(), SW_SHOWNORMAL);
}

TEST_F(KernelOdds, ModulesAreFoundByNameWithoutPathExtensionOrCase) {
  const HINSTANCE module = RegisterModule("KXODDS", nullptr, 0);
  EXPECT_EQ(GetModuleHandle("kxodds"), module);
  EXPECT_EQ(GetModuleHandle("C:\\WINDOWS\\SYSTEM\\KxOdds.DLL"), module);
  EXPECT_EQ(GetModuleHandle("KXODD"), 0);
  EXPECT_NE(GetModuleHandle(nullptr), 0);
}

TEST_F(KernelOdds, TickCountMemoryDiskAndCoprocessorAnswer) {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  const DWORD host = static_cast<DWORD>(static_cast<uint64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000);
  const DWORD ticks = GetTickCount();
  EXPECT_LT(ticks - host, 1000u);
  EXPECT_GE(GetCurrentTime(), ticks);

  EXPECT_GT(GetFreeSpace(0), 1024u * 1024u);

  diskfree_t d;
  ASSERT_EQ(_dos_getdiskfree(6, &d), 0u);  // F:, the tree
  struct statvfs s {};
  ASSERT_EQ(statvfs(root_.c_str(), &s), 0);
  const double host_free = static_cast<double>(s.f_bavail) * s.f_frsize;
  const double dos_free = static_cast<double>(d.avail_clusters) * d.sectors_per_cluster * d.bytes_per_sector;
  EXPECT_EQ(d.bytes_per_sector, 512u);
  EXPECT_LE(d.total_clusters, 0xFFFFu);
  EXPECT_LE(d.avail_clusters, d.total_clusters);
  EXPECT_EQ(d.sectors_per_cluster & (d.sectors_per_cluster - 1), 0u);
  // The free space in full unless the 16-bit counts cut it.
  if (d.avail_clusters < 0xFFFF) {
    EXPECT_NEAR(dos_free, host_free, host_free * 0.01 + 64.0 * 1024 * 1024);
  }
  EXPECT_EQ(_dos_getdiskfree(25, &d), 15u);  // Y: is not mapped
  EXPECT_EQ(_dos_getdiskfree(40, &d), 15u);

  EXPECT_TRUE(GetWinFlags() & WF_80x87);
  SetVar("WIN16_80X87", "0");
  EXPECT_FALSE(GetWinFlags() & WF_80x87);
  EXPECT_TRUE(GetWinFlags() & WF_CPU486);
}

TEST_F(KernelOdds, HelpOpensNothingAndSaysSo) {
  SetVar("WIN16_LOG", Host("win16.log"));
  EXPECT_TRUE(WinHelp(0, "kxii.hlp", HELP_INDEX, 0));
  EXPECT_TRUE(WinHelp(0, "kxii.hlp", 0x77, 5));
  EXPECT_EQ(Slurp("win16.log"),
            "WinHelp kxii.hlp HELP_INDEX 0: no help viewer\nWinHelp kxii.hlp 119 5: no help viewer\n");
}

LRESULT Plain(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProc(hwnd, message, wparam, lparam);
}

TEST(IdleLoop, IdlesWhileNothingIsQueuedAndWakesForTheTimer) {
  WNDCLASS wc;
  wc.lpfnWndProc = Plain;
  wc.lpszClassName = "IDLELOOP";
  RegisterClass(&wc);
  const HWND w = CreateWindow("IDLELOOP", "", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
  ASSERT_EQ(SetTimer(w, 3, 30, nullptr), 1u);
  // The class library's loop: idle work while nothing is queued, then wait.
  MSG m;
  int idle = 0;
  while (!PeekMessage(&m, 0, 0, 0, PM_NOREMOVE)) {
    if (++idle < 5) continue;  // idle work asked for more time four times
    WaitMessage();
  }
  EXPECT_GE(idle, 5);
  ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(m.wParam, 3);
  KillTimer(w, 3);
  DestroyWindow(w);
}

}  // namespace
