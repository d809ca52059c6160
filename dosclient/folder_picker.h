// The folder picker of the send dialog: the user's folders as plain folder
// lines (only shared folders keep their "-<s>-" mark).
#pragma once

#include <string>
#include <string_view>

namespace dosclient {

// "Folders" (48, 8, 75, 18) filled by ListFolders without marks; unless it
// is cancelled, 1072 is broadcast to the desktop (the focus state holds the
// picked line).
void PickFolder(std::string_view root, std::string_view user_id);

// The folder text a picked line gives: the mark "-<s>-" or "-<R>-" (its
// first five characters) removed, then characters 1-50 without trailing
// blanks.
std::string PickedFolderText(std::string_view line);

}  // namespace dosclient
