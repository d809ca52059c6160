// The server's main loop. A tick waits 1000 ms (VELMIRA_TICK_MS), or handles
// a waiting key at once; every PTIME ticks a pass serves each drive of the
// drive list in turn: each fax line (a ready sending line picks an event, a
// ready receiving line takes received faxes, a busy line asks the device
// whether its task has finished), then, under the root's own drive letter,
// the job-file intake (/API) and one conversion step (with a converter).
// Esc or F10 ends the loop; with a task out on a line the operator is asked
// first, and a yes finishes each active event as "Aborted".
#pragma once

#include <cstdint>

namespace server {

// Runs until the operator quits; then closes event.dat and history.dat,
// clears the screen and changes to the parent directory. A working
// directory that cannot be entered ends the server with exit code 1.
void ServerLoop();

// One pass over the drive list and the lines (step 4 of a tick).
void ServerPass();

// The turn of line (1 to FaxLines) in a pass.
void SendOnLine(int line);
void ReceiveOnLine(int line);
void CheckLineTask(int line);

// key: the last key read, 0 when none. True ends the loop. key is 0 after.
bool QuitServer(uint8_t& key);

// Completes an extended key (key 0): F2 shows the configuration panel, F10
// becomes Esc (27); other keys stay as they are.
void HandleFunctionKey(uint8_t& key);

// Milliseconds a tick waits: VELMIRA_TICK_MS (0 to 60000), else 1000.
int TickMilliseconds();

}  // namespace server
