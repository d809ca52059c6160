// The kernel's smaller services on Linux: the monotonic clock, sysinfo for
// memory, statvfs for the drives' free space.
#include "platform/win16/kernel_odds.h"

#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/dos/drives.h"
#include "platform/win16/global_memory.h"
#include "platform/win16/user_internal.h"

namespace win16 {

namespace {

// HELP_CONTENTS has the same value as HELP_INDEX, so it is reported under that name and cannot
// have a case of its own. For an unknown command the null result makes WinHelp log the number
// instead.
const char* HelpCommandName(UINT command) {
  switch (command) {
    case HELP_CONTEXT: return "HELP_CONTEXT";
    case HELP_QUIT: return "HELP_QUIT";
    case HELP_INDEX: return "HELP_INDEX";
    case HELP_HELPONHELP: return "HELP_HELPONHELP";
    case HELP_SETINDEX: return "HELP_SETINDEX";
    case HELP_CONTEXTPOPUP: return "HELP_CONTEXTPOPUP";
    case HELP_KEY: return "HELP_KEY";
    case HELP_PARTIALKEY: return "HELP_PARTIALKEY";
    case HELP_MULTIKEY: return "HELP_MULTIKEY";
    default: return nullptr;
  }
}

}  // namespace

int16_t StartupShowCommand() {
  const char* show = std::getenv("WIN16_CMDSHOW");
  if (show == nullptr || *show == '\0') return SW_SHOWNORMAL;
  char* end = nullptr;
  const long n = std::strtol(show, &end, 10);
  // The whole string must be a number from 0 to 10. "3x" stops at the x and falls back to
  // SW_SHOWNORMAL, as does a number too large for long, which strtol turns into its limit.
  return *end == '\0' && n >= 0 && n <= 10 ? static_cast<int16_t>(n) : SW_SHOWNORMAL;
}

DWORD GetTickCount() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  // The sum is made in 64 bits and only then cut to 32, so the count wraps evenly: at 4294968
  // seconds it reads 704.
  return static_cast<DWORD>(static_cast<uint64_t>(t.tv_sec) * 1000u + static_cast<uint64_t>(t.tv_nsec) / 1000000u);
}

DWORD GetCurrentTime() { return GetTickCount(); }

namespace {

// The counts from sysinfo are in units of mem_unit bytes, so they are multiplied in 64 bits. A
// failed call counts as no free memory.
uint64_t AvailableMemory() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  return (static_cast<uint64_t>(info.freeram) + info.bufferram) * info.mem_unit;
}

}  // namespace

// Capped before the cast, since 8 GiB cut to 32 bits would read as 0.
DWORD GetFreeSpace(UINT) { return static_cast<DWORD>(std::min<uint64_t>(AvailableMemory(), 0xFFFFFFFFu)); }

unsigned _dos_getdiskfree(unsigned drive, diskfree_t* out) {
  constexpr unsigned kInvalidDrive = 15;
  if (out == nullptr || drive > 26) return kInvalidDrive;
  const char letter = drive == 0 ? dos::CurrentDrive() : static_cast<char>('A' + drive - 1);
  const std::string root = dos::DriveRoot(letter);
  struct statvfs s {};
  if (root.empty() || statvfs(root.c_str(), &s) != 0) return kInvalidDrive;
  // The block counts of statvfs are in units of f_frsize; f_bsize stands in where that is 0.
  const uint64_t block = s.f_frsize != 0 ? s.f_frsize : s.f_bsize;
  const uint64_t free_sectors = static_cast<uint64_t>(s.f_bavail) * block / 512;
  const uint64_t total_sectors = static_cast<uint64_t>(s.f_blocks) * block / 512;
  // A 1 GiB disk has 2097152 sectors: 32 per cluster still gives 65536 clusters, one too many, so
  // it gets 64 and 32768 clusters. Above 128 sectors per cluster the counts are capped at 0xFFFF,
  // so a larger disk shows just under 4 GiB.
  unsigned per_cluster = 1;
  while (per_cluster < 128 && total_sectors / per_cluster > 0xFFFF) per_cluster *= 2;
  out->bytes_per_sector = 512;
  out->sectors_per_cluster = per_cluster;
  out->total_clusters = static_cast<unsigned>(std::min<uint64_t>(total_sectors / per_cluster, 0xFFFF));
  out->avail_clusters = static_cast<unsigned>(std::min<uint64_t>(free_sectors / per_cluster, 0xFFFF));
  return 0;
}

BOOL WinHelp(HWND, const char* file, UINT command, DWORD data) {
  const char* name = HelpCommandName(command);
  WriteLog("WinHelp " + std::string(file != nullptr ? file : "") + " " +
      (name != nullptr ? std::string(name) : std::to_string(command)) + " " + std::to_string(data) +
      ": no help viewer");
  return 1;
}

}  // namespace win16
