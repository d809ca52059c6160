// The words with which a user asks a program for its usage.
#pragma once

#include <string_view>

namespace dos {

// "--help", "-h" and the DOS form "/?".
inline bool AsksForHelp(std::string_view word) { return word == "--help" || word == "-h" || word == "/?"; }

}  // namespace dos
