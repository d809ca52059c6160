// A program of a session that a resident program lives in.
//
// RESIDENT_SESSION names the session's memory image. A program started in
// the session joins it at start-up: its DOS writes then pass through the
// session's interrupt 21h chain, and printer output reaches the printer
// BIOS through 17h, whenever a resident program has hooked either vector;
// with nothing hooked a write goes straight to the DOS layer, at the cost of
// reading two vectors. Its LPT1 is then the printer the session's host
// prints on (RESIDENT_PRINTER), not the FIFO of programs that do not join.
#pragma once

#include "platform/resident/machine.h"

namespace resident {

// The session's machine, or nullptr when RESIDENT_SESSION is unset or its
// image cannot be mapped (the program then runs as outside any session).
Machine* JoinSession();
void LeaveSession();

}  // namespace resident
