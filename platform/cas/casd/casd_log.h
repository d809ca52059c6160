// The driver process's log. A resident program never writes to the terminal
// it was started from (the fax server's screen may be there): its lines go
// to the file CAS_LOG names, by default "casd.log" beside the socket, and to
// standard error only when CAS_LOG is "-". Each line is stamped with the
// local time and written whole, so the lines of several drivers in one file
// never mix.
#pragma once

#include <string>
#include <string_view>

namespace casd {

// Where the log goes for the given socket path: CAS_LOG, else casd.log in
// the socket's directory; "-" is standard error.
std::string LogPath(const std::string& socket_path);

// Opens the log (appending); false with *error when it cannot be opened,
// and then lines go to standard error.
bool OpenLog(const std::string& path, std::string* error);

// "casd: " + text, with the time in front, as one line of the log.
void LogLine(std::string_view text);

}  // namespace casd
