#include "dosclient/cabinet_moves.h"

#include "dosclient/client_util.h"
#include "dosclient/folder_files.h"
#include "dosclient/folders.h"
#include "dosclient/record_status.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"

namespace dosclient {
namespace {

// A note is "<source> <target>\r\n" (a whole folder) or "<source> <target>
// <entry line>\r\n" (one entry of the folder window), written under a
// temporary name and put in place, so that it is whole or not there.
bool WriteNote(const std::string& path, std::string_view source, std::string_view target,
               std::string_view line = {}) {
  std::string text = std::string(source) + " " + std::string(target);
  if (!line.empty()) text += " " + std::string(line);
  text += "\r\n";
  return WriteWholeFile(path, path.substr(0, path.size() - 1) + "$", text.data(), text.size());
}

bool ReadNote(const std::string& path, std::string& source, std::string& target, std::string* line = nullptr) {
  dos::Handle handle = 0;
  if (dos::Open(path, 0, handle) != dos::kOk) return false;
  char buffer[512] = {};
  uint16_t read = 0;
  const bool sound = dos::Read(handle, buffer, sizeof buffer, read) == dos::kOk;
  dos::Close(handle);
  if (!sound) return false;
  const std::string text(buffer, read);
  const size_t end = text.find("\r\n");
  const size_t blank = text.find(' ');
  if (blank == std::string::npos || end == std::string::npos || end < blank) return false;
  source = text.substr(0, blank);
  size_t second = text.find(' ', blank + 1);
  if (second == std::string::npos || second > end) second = end;
  target = text.substr(blank + 1, second - blank - 1);
  if (line != nullptr) {
    if (second == end) return false;
    *line = text.substr(second + 1, end - second - 1);
  } else if (second != end) {
    return false;
  }
  return !FolderFilePath("", source).empty() && !FolderFilePath("", target).empty() && source != target;
}

}  // namespace

bool TargetFolderThere(std::string_view root, std::string_view user_id, std::string_view target) {
  if (FolderRecordHeld(root, user_id, target)) return true;
  WarningBox("The target folder has been deleted");
  return false;
}

std::string MoveNotePath(std::string_view root, std::string_view user_id) {
  return std::string(root) + "Cabinets\\" + std::string(user_id.substr(0, 8)) + ".MOV";
}

std::string EntryMoveNotePath(std::string_view root, std::string_view user_id) {
  return std::string(root) + "Cabinets\\" + std::string(user_id.substr(0, 8)) + ".MV1";
}

bool MoveOneEntry(std::string_view root, std::string_view user_id, std::string_view source, std::string_view target,
                  std::string_view line) {
  if (!TargetFolderThere(root, user_id, target)) return false;
  const std::string note = EntryMoveNotePath(root, user_id);
  if (!WriteNote(note, source, target, line)) return false;
  const bool moved = MoveFolderEntry(root, source, target, line);
  dos::Delete(note);
  return moved;
}

bool MoveAllEntries(std::string_view root, std::string_view user_id, std::string_view source,
                    std::string_view target) {
  if (!TargetFolderThere(root, user_id, target)) return false;
  const std::string note = MoveNotePath(root, user_id);
  if (!WriteNote(note, source, target)) return false;
  const bool moved = MoveFolderContents(root, source, target);
  dos::Delete(note);
  return moved;
}

bool FinishLeftMove(std::string_view root, std::string_view user_id) {
  std::string source, target, line;
  // One entry of the folder window: moved again, which deletes it from the
  // source when the target already holds it.
  const std::string entry_note = EntryMoveNotePath(root, user_id);
  if (dos::Exists(entry_note)) {
    if (ReadNote(entry_note, source, target, &line) && TargetFolderThere(root, user_id, target))
      MoveFolderEntry(root, source, target, line);
    dos::Delete(entry_note);
  }
  const std::string note = MoveNotePath(root, user_id);
  if (!dos::Exists(note)) return true;
  if (!ReadNote(note, source, target) || !TargetFolderThere(root, user_id, target)) {
    dos::Delete(note);
    return true;
  }
  if (!MoveFolderContents(root, source, target)) return false;
  dos::Delete(note);
  return true;
}

}  // namespace dosclient
