// The folder files Folders\<folder id>.DAT: one FolderEntryRecord per filed
// fax (the server's field table). The client lists the entries as text
// lines and deletes, copies and moves one entry or a whole folder; every
// copy and deletion is counted in the document tracking.
#pragma once

#include <string>
#include <string_view>

#include "platform/tui/objects.h"
#include "server/records/folder_entry.h"
#include "server/records/record_manager.h"

namespace dosclient {

// root + "Folders\" + folder_id + ".DAT"; empty when the id would not make a
// plain 8.3 name (an id read from a shared record is never trusted).
std::string FolderFilePath(std::string_view root, std::string_view folder_id);

// Opens the folder file on block, creating it when missing; the second
// block's open is labelled apart so that two files can be open at once.
bool OpenFolderFile(records::PositionBlock& block, std::string_view root, std::string_view folder_id,
                    bool second = false);

// The line of one entry: date dd/mm/yy at 1-8, time at 10-17, recipient
// from 19, subject from 48, document from 80 (texts in code page 861). A
// failed fax (a negative result code) has its result in words after the
// fixed part and past the document's columns, where no command reads.
std::string FolderEntryLine(records::ConstBytes entry);
// The result in words that FolderEntryLine put after the fixed part, or
// empty.
std::string FolderEntryResult(std::string_view line);

// One line per entry, in date and time order. True when the walk ended
// normally and the file was closed.
bool ListFolderEntries(std::string_view root, std::string_view folder_id, tui::TStringCollection& lines);

// Single entries, found from their line (the two-digit year by the year
// rule) and read under the lock. The answer is whether the entry was found
// (for a move: and the target opened).
bool DeleteFolderEntry(std::string_view root, std::string_view folder_id, std::string_view line);
bool CopyFolderEntry(std::string_view root, std::string_view source, std::string_view target, std::string_view line);
// Inserts into the target before deleting from the source: an entry whose
// insert fails stays where it was, and the answer is false; true only when
// the entry left the source.
bool MoveFolderEntry(std::string_view root, std::string_view source, std::string_view target, std::string_view line);

// Every entry of the source into the target; an entry whose insert fails is
// skipped (a move leaves it in the source) and the walk goes on. True when
// both files opened.
bool CopyFolderContents(std::string_view root, std::string_view source, std::string_view target);
bool MoveFolderContents(std::string_view root, std::string_view source, std::string_view target);

}  // namespace dosclient
