// The kernel's and the system's smaller services: starting a program of the
// session (WinExec), the tick count, the memory and disk answers the about
// boxes show, the show command a program was started with, and help, which
// opens nothing here.
#pragma once

#include <cstdint>

#include "platform/win16/types.h"
#include "platform/win16/user.h"

namespace win16 {

// Starts the program the command line names (the first word, found as a
// DOS program name is: platform/dos) with the rest as its arguments, without
// waiting for it. The child is a program of this session (it inherits the
// desk and the settings) and finds `show` through StartupShowCommand.
// Answers 33 or more when it started, 2 when the program was not found, 11
// when it could not be run.
UINT WinExec(const char* command_line, UINT show);
// The show command this program was started with: WIN16_SHOW (what WinExec
// passes on), else SW_SHOWNORMAL.
int16_t StartupShowCommand();

// Milliseconds since the machine started (the host's monotonic clock), in 32
// bits, wrapping as Windows' count does after 49.7 days.
DWORD GetTickCount();
DWORD GetCurrentTime();

// Global memory: the largest block that can be had (GlobalCompact, which has
// nothing to move here) and the free memory (GetFreeSpace), both from the
// host's available memory, at most the largest block the layer allocates
// (GlobalCompact) or 4 GiB less one byte (GetFreeSpace).
DWORD GlobalCompact(DWORD wanted);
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
