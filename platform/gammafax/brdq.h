// BRDQ.EXE, the board's queue tool: "BRDQ request-file command", where the
// command is /I (an init record into the request file), /S (the send request
// in the file onto the board's send queue), /GETSTAT (the result of the job
// whose key the file holds, into the file; the result stays on the board),
// /DELSTAT (that result off the board), /FIND (exit 0 when the job of the
// key is queued, running or finished on the board), /CANCEL (the job of the
// key stopped: exit 0 when it will not be sent, 6 when it finished or
// could not be stopped), READFIRST (the oldest received
// fax's reply record into the file; pages 0 when there is none),
// DELETECURRENT (that fax off the queue; its files stay for the server, and
// the fax comes back when they are still there much later), or
// "BRDQ file /CPSTATES" (the lines' states into the file). Exit code 0 on
// success; 1 a bad command line, 2 no board (GFAX), 3 the request file
// cannot be read or written, 4 a send request without a send list or dial
// text, 5 no result for the job yet.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace gammafax {

int BrdqMain(const std::vector<std::string>& args, std::FILE* out);

}  // namespace gammafax
