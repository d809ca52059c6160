// Small routines of the DOS client: the console line and the plain file
// copy with which documents enter the shared tree. The character set
// (server/charset.h), hexadecimal texts (server/hex_text.h), stamped names
// and the right trim are shared with the server and live beside it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dosclient {

// A line for the console behind the client's screen. The client's
// framework may take the lines over; by default they go to the standard
// output.
using ConsoleLineHandler = void (*)(std::string_view text);
void SetConsoleLineHandler(ConsoleLineHandler handler);  // nullptr: the default
void ConsoleLine(std::string_view text);

// Copies source to destination, replacing a read-only destination. False
// when the source cannot be opened, the destination cannot be made, or a
// read or write fails on the way (what was copied so far stays).
bool CopyFile(std::string_view source, std::string_view destination);

// Writes size bytes as the whole file path: under temporary first,
// committed, then put in place, so that a reader or a program killed on
// the way never leaves half a file (the old file or the new one).
bool WriteWholeFile(const std::string& path, const std::string& temporary, const void* data, size_t size);

}  // namespace dosclient
