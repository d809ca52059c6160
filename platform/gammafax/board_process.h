// The board itself, as the resident process gammad runs it: each line (up to
// eight) registered on the telephone network under its number, sending the
// jobs of the board's send queue addressed to it ("GFAX1." + the line in the
// modem id) and taking the faxes that arrive for it into received page files
// and the receive queue.
//
// Configuration: one line of the file per fax line,
//   ; line  number   station id      [speed]
//   1       5552001  "+1 555 2001"   9600
#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace gammafax {

struct BoardLine {
  int line = 1;  // 1 to 8
  std::string number;
  std::string station_id;
  int speed = 9600;
};

bool LoadBoardConfig(const std::string& path, std::vector<BoardLine>& lines, std::string* error);

// A job that a killed board left half sent goes to the finished jobs as
// failed (it is not sent twice).
void RecoverInterruptedJobs(const std::string& board);

// Faxes the server took off the queue: forgotten once their first page file
// is gone (the server copied them), put back on the queue when it is still
// there requeue_seconds after (GAMMA_REQUEUE_SECONDS, default 600: the
// server ended before it had them).
void SweepTakenFaxes(const std::string& board, int requeue_seconds);
int RequeueSeconds();

// Finished jobs whose results no server has let go of (/DELSTAT) for hours
// (GAMMA_DONE_HOURS, default 24: the server stopped between filing a result
// and letting it go) are dropped.
void SweepDoneJobs(const std::string& board, int hours);
int DoneHours();

// One pass of a line: takes one send job for it and sends it, or takes the
// faxes that have arrived. True when it did something.
bool ServeLine(const std::string& board, const BoardLine& line);

// Serves the lines until stop becomes true (one thread per line).
bool RunBoard(const std::string& board, const std::vector<BoardLine>& lines, std::atomic<bool>& stop,
              std::string* error);

}  // namespace gammafax
