// Status reporting of record-manager calls and the server log KXGATE.LOG in
// the root's INI\ folder: a text file with CR LF lines, never held open
// between writes (each writer appends, writes and closes), holding the
// error lines of LogRecordStatus and the configuration block of
// LogServerConfig.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace server {

// Decides whether a record-manager status is a failure and reports it:
// 0 gives false; 9, 12 and 85 give true silently; 2, 14, 15, 18, 19, 25 and
// 78 are shown with their fixed text and not logged; every other status is
// shown and appended to the log as
//   DateTimeStamp ":" context ":B-ERROR=" status
// A log that cannot be written ends the server with exit code 1.
//
// A failure that repeats (the same status from the same context again) is
// shown and logged once; the repeats are counted, and the count is shown
// and logged as "<context>:B-ERROR=<status> repeated <n> times, cleared"
// when the context answers 0 again, or "..., now <status>" when it fails
// otherwise. A status 0 passed here is what clears it.
bool LogRecordStatus(std::string_view context, uint16_t status);

// Forgets the repeated failures (start-up; OpenServerLog does it).
void ForgetRepeatedFailures();

// A line on the screen and, stamped, in the log (a change of the server's
// hold on a file that the operator should know of).
void ShowAndLog(const std::string& text);

// Assigns root + "INI\KXGATE.LOG" and tries an append, creating the file when
// it is missing; false when it exists and cannot be appended to.
bool OpenServerLog();

// The log's DOS path, once OpenServerLog has assigned it.
const std::string& ServerLogPath();

// Appends the server's configuration block (switch /LOG) and answers the
// I/O result; nothing is written when the append fails.
uint16_t LogServerConfig();

}  // namespace server
