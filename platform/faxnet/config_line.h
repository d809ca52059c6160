// Lines of the small configuration files of the fax lines (faxnet.cfg, the
// CAS driver's configuration): fields separated by blanks or tabs, a field
// in double quotes may hold blanks, and a line whose first field begins
// with ';' or '#' is a comment.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace faxnet {

// The fields of one line; empty for a blank line or a comment. An
// unterminated quote runs to the end of the line.
std::vector<std::string> SplitConfigLine(std::string_view line);

}  // namespace faxnet
