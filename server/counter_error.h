// Counter files: the exclusive open that every writer of a counter file
// makes, the fatal counter error, and the one way the DOS programs end on a
// fatal condition.
//
// A counter file (Master.nr, Cabinets\<user>.$NR) is opened with DOS mode
// 92h (read/write, deny all, not inherited) for one read-modify-write of the
// whole file and closed at once. A refused open means another program holds
// the file for a moment, so it is tried again; but a refusal no waiting
// cures (a read-only file, a missing folder, a dead share) must not hang a
// server, so the retries stop after VELMIRA_COUNTER_WAIT seconds (default
// 180) and the caller reports the last refusal as a fatal counter error.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos/dos_file.h"

namespace server {

inline constexpr uint8_t kCounterOpenMode = dos::kReadWrite | dos::kDenyAll | dos::kNoInherit;  // 92h
inline constexpr int kDefaultCounterWaitSeconds = 180;

// VELMIRA_COUNTER_WAIT: whole seconds (0 = one attempt); unset or not a
// number gives the default.
int CounterWaitSeconds();

// Opens path with mode 92h, trying again while the open is refused, for at
// most wait_seconds. A missing file answers kFileNotFound at once, unless
// create_missing: then the file is made with an exclusive create (so two
// programs that both find it missing never truncate each other's count),
// created is set, and the handle is open on the new, empty file; while it is
// open no other program's mode-92h open gets through. A name DOS refuses
// answers kInvalidName at once. Otherwise 0, or the last refusal when the
// wait ran out.
uint16_t OpenCounterFile(std::string_view path, bool create_missing, dos::Handle& handle,
                         bool& created, int wait_seconds = CounterWaitSeconds());

// Runs before a DOS program ends on a fatal condition; by default it gives
// the terminal back (screen::Shutdown) so that the last line stays readable.
using ExitHook = void (*)();
void SetExitHook(ExitHook hook);

// Ends the program with exit_code after the exit hook. Every fatal end of
// the programs goes through here.
[[noreturn]] void EndProgram(int exit_code);

// The exit hook, then text and a line end on the standard output, then the
// end with exit_code.
[[noreturn]] void FatalLine(std::string_view text, int exit_code);

// Nothing for 0; otherwise "Fatal Error in Name.$NR file " + the result, and
// the program ends with exit code 1. The text is fixed; it names no file.
void CounterError(uint16_t io_result);

}  // namespace server
