// The lines of a text file for the ASCII viewer: at most 100, each cut to
// 255 characters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dosclient {

inline constexpr size_t kMaxTextLines = 100;

// The lines held now.
const std::vector<std::string>& TextLines();

// Loads the file's first lines in place of those held. An empty path gives
// "Error No FileName", a file that cannot be opened "Error Reading >" and
// the path (warning boxes); nothing is loaded then.
void LoadTextLines(std::string_view path);
void FreeTextLines();

}  // namespace dosclient
