#include "dosclient/cabinet_moves.h"

#include "dosclient/folder_files.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"

namespace dosclient {
namespace {

// The note is "<source> <target>\r\n", written under a temporary name and
// put in place, so that it is whole or not there.
bool WriteNote(const std::string& path, std::string_view source, std::string_view target) {
  const std::string text = std::string(source) + " " + std::string(target) + "\r\n";
  const std::string temporary = path.substr(0, path.size() - 1) + "$";
  dos::Handle handle = 0;
  if (dos::Create(temporary, 0, handle) != dos::kOk) return false;
  uint32_t written = 0;
  bool sound = dos::WriteAll(handle, text.data(), static_cast<uint32_t>(text.size()), written) == dos::kOk &&
               written == text.size();
  sound = dos::Commit(handle) == dos::kOk && sound;
  sound = dos::Close(handle) == dos::kOk && sound;
  if (sound && dos::Exists(path)) sound = dos::Delete(path) == dos::kOk;
  if (sound) sound = dos::Rename(temporary, path) == dos::kOk;
  if (!sound) dos::Delete(temporary);
  return sound;
}

bool ReadNote(const std::string& path, std::string& source, std::string& target) {
  dos::Handle handle = 0;
  if (dos::Open(path, 0, handle) != dos::kOk) return false;
  char buffer[64] = {};
  uint16_t read = 0;
  const bool sound = dos::Read(handle, buffer, sizeof buffer, read) == dos::kOk;
  dos::Close(handle);
  if (!sound) return false;
  const std::string text(buffer, read);
  const size_t blank = text.find(' ');
  const size_t end = text.find("\r\n");
  if (blank == std::string::npos || end == std::string::npos || end < blank) return false;
  source = text.substr(0, blank);
  target = text.substr(blank + 1, end - blank - 1);
  return !FolderFilePath("", source).empty() && !FolderFilePath("", target).empty() && source != target;
}

}  // namespace

std::string MoveNotePath(std::string_view root, std::string_view user_id) {
  return std::string(root) + "Cabinets\\" + std::string(user_id.substr(0, 8)) + ".MOV";
}

bool MoveAllEntries(std::string_view root, std::string_view user_id, std::string_view source,
                    std::string_view target) {
  const std::string note = MoveNotePath(root, user_id);
  if (!WriteNote(note, source, target)) return false;
  const bool moved = MoveFolderContents(root, source, target);
  dos::Delete(note);
  return moved;
}

bool FinishLeftMove(std::string_view root, std::string_view user_id) {
  const std::string note = MoveNotePath(root, user_id);
  if (!dos::Exists(note)) return true;
  std::string source, target;
  if (!ReadNote(note, source, target)) {
    dos::Delete(note);
    return true;
  }
  if (!MoveFolderContents(root, source, target)) return false;
  dos::Delete(note);
  return true;
}

}  // namespace dosclient
