// The cabinet's move of a whole folder, which can be ended at any moment
// (a reset, a killed client) without losing or doubling an entry: the move
// is written down in Cabinets\<user>.MOV before it starts and the note is
// removed once it has ended; a note left behind is a move not finished,
// and the user's next cabinet finishes it.
#pragma once

#include <string>
#include <string_view>

namespace dosclient {

// True when a folder record of the target id is still there. A folder
// another client deleted while this cabinet was open has none: the warning
// "The target folder has been deleted" is shown, and the caller moves or
// copies nothing (no folder file is made for it).
bool TargetFolderThere(std::string_view root, std::string_view user_id, std::string_view target);

// root + "Cabinets\" + the first 8 characters of user_id + ".MOV".
std::string MoveNotePath(std::string_view root, std::string_view user_id);

// Moves every entry of the source folder into the target, under the note.
// False when the target folder is gone or the note could not be written
// (nothing moved), or a folder file did not open.
bool MoveAllEntries(std::string_view root, std::string_view user_id, std::string_view source,
                    std::string_view target);

// root + "Cabinets\" + the first 8 characters of user_id + ".MV1".
std::string EntryMoveNotePath(std::string_view root, std::string_view user_id);

// The folder window's move of one entry (its list line), under a note of
// its own in the same manner. The answer is MoveFolderEntry's; false also
// when the target folder is gone or the note could not be written (nothing
// moved).
bool MoveOneEntry(std::string_view root, std::string_view user_id, std::string_view source, std::string_view target,
                  std::string_view line);

// Finishes the moves the notes name, if any (one entry first, then a
// whole folder); a note that names no plain
// folder ids is removed, and so is one whose target folder is gone (the
// entries stay in the source). True when no move is left unfinished.
bool FinishLeftMove(std::string_view root, std::string_view user_id);

}  // namespace dosclient
