// The printer ports. LPT1-LPT3 (PRN is LPT1) go where DOS_LPT1 ... DOS_LPT3
// say: a host file, appended to, or "|command": each open-to-close of the
// port is one job whose bytes are piped to the command (for example
// "|lp -d office"). Unset: the file LPTn.PRN in the program's current host
// directory. NUL discards everything. Opening "LPT1" through dos::Open or
// dos::Create reaches the same sink (in any folder, any case, with any
// extension; "PRN" and standard handle 4 are LPT1). A job is kept in memory
// and handed to the sink whole when it ends (dos::Close, PrinterEndJob, or
// the end of the program), so jobs of several programs never interleave; an
// empty job prints nothing. The command is split into words like a command
// tail and started without a shell, its output going to /dev/null; a command
// that cannot be started, does not take the whole job or fails makes the
// close answer kWriteFault.
#pragma once

#include <cstdint>

namespace dos {

// BIOS printer status (interrupt 17h function 2) of port 0-2: 90h (selected,
// not busy) when the port's sink accepts data, else 08h (I/O error) | 20h.
uint8_t PrinterStatus(int port);

// BIOS printer output of one character (interrupt 17h function 0): appends to
// the port's current job, which ends at PrinterEndJob (or when the process
// ends). While the program has the port open as a file, the character joins
// that file's job in the order it is sent. Answers the status byte.
uint8_t PrinterWriteChar(int port, uint8_t ch);
void PrinterEndJob(int port);

}  // namespace dos
