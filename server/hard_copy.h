// The server's built-in printer for fax files on the CAS device kinds: the
// current line's print mode text and port text choose the language, the
// resolution and the printer; the pages go out through the print unit with
// progress lines on the console.
#pragma once

#include <string_view>

namespace server {

// Prints the fax file (full path) and the rest of its numbered series.
void HardCopy(std::string_view path);

}  // namespace server
