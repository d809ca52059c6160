// The kernel's and the system's smaller services: the show command a
// program was started with (WinExec itself is in modules.h), the tick count, the memory and disk answers the about
// boxes show, and help, which opens nothing here.
#pragma once

#include <cstdint>

#include "platform/win16/types.h"
#include "platform/win16/user.h"

namespace win16 {

// The show command this program was started with: WIN16_CMDSHOW (what
// WinExec, modules.h, passes on), else SW_SHOWNORMAL.
int16_t StartupShowCommand();

// Milliseconds since the machine started (the host's monotonic clock), in 32
// bits, wrapping as Windows' count does after 49.7 days.
DWORD GetTickCount();
DWORD GetCurrentTime();

// The free global memory (GlobalCompact is in global_memory.h): the host's
// available memory, at most 4 GiB less one byte.
DWORD GetFreeSpace(UINT flags);

// The free space of a drive (0 the current one, 1 A:, 2 B: ...) in DOS
// terms: 512-byte sectors, clusters of the fewest sectors (a power of two up
// to 128) that keep the counts within 16 bits, as DOS reports a large disk.
// Answers 0, or 15 (invalid drive) when the drive is not mapped or its host
// directory cannot be asked.
struct diskfree_t {
  unsigned total_clusters = 0;
  unsigned avail_clusters = 0;
  unsigned sectors_per_cluster = 0;
  unsigned bytes_per_sector = 0;
};
unsigned _dos_getdiskfree(unsigned drive, diskfree_t* out);

// Help: no help viewer here. The call is written to WIN16_LOG
// ("WinHelp kxii.hlp HELP_INDEX 0: no help viewer") and answers TRUE, as a
// viewer that started would.
constexpr UINT HELP_CONTEXT = 0x0001, HELP_QUIT = 0x0002, HELP_INDEX = 0x0003, HELP_CONTENTS = 0x0003,
               HELP_HELPONHELP = 0x0004, HELP_SETINDEX = 0x0005, HELP_CONTEXTPOPUP = 0x0008,
               HELP_KEY = 0x0101, HELP_PARTIALKEY = 0x0105, HELP_MULTIKEY = 0x0201;
BOOL WinHelp(HWND owner, const char* file, UINT command, DWORD data);

}  // namespace win16
