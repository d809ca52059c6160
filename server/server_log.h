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
bool LogRecordStatus(std::string_view context, uint16_t status);

// Assigns root + "INI\KXGATE.LOG" and tries an append, creating the file when
// it is missing; false when it exists and cannot be appended to.
bool OpenServerLog();

// The log's DOS path, once OpenServerLog has assigned it.
const std::string& ServerLogPath();

// Appends the server's configuration block (switch /LOG) and answers the
// I/O result; nothing is written when the append fails.
uint16_t LogServerConfig();

}  // namespace server
