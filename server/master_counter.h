// The server's MasterCounterFile: GATE<n>\Master.nr under the root, one
// 32-bit little-endian count, the last number given out. Each new count
// names a received or converted file as four decimal digits; after 9999
// comes 0000. A missing file starts from 0.
//
// The user's document numbers come from the user's CabinetCounterFile
// through dosclient/cabinet_counter.h (NextDocumentNumber with
// CounterReporter::kServer), the one routine all programs share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "server/counter_error.h"

namespace server {

// root (ending in "\") + the server id text ("GATE1\") + "Master.nr".
std::string MasterCounterFile(std::string_view root, std::string_view id_text);

// Where a counter-file operation failed.
enum class CounterStep : uint8_t { kNone, kOpen, kRead, kSeek, kWrite, kClose };

// One exclusive read-modify-write of the count at path. Answers 0 with the
// new count, or the I/O result of the failing step (kReadPastEnd for a file
// shorter than the count, kDiskWriteError for a short write), in which case
// no number may be given out and the file keeps what it held.
uint16_t RaiseMasterCount(std::string_view path, uint32_t& count, CounterStep& step,
                          int wait_seconds = CounterWaitSeconds());

// The next number of the MasterCounterFile as four decimal digits. A
// failure ends the server as a counter error (exit code 1); a failed seek
// first writes "Error#" + result + "Seek " + path.
std::string NextReceiveNumber(std::string_view root, std::string_view id_text);

// The next number of the MasterCounterFile that names no file yet: a number
// is passed while root + "FaxIn\" or root + "Docs\" holds a file of it
// under letter or "T" (page files, whatever the extension), so that a count
// that ran round never names a received fax that is waiting or delivered.
// Empty when every number is taken.
std::string NextFreeReceiveNumber(std::string_view root, std::string_view id_text, char letter);

}  // namespace server
