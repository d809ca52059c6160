#include "dosclient/folder_files.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "dosclient/client_events.h"
#include "dosclient/record_calls.h"
#include "dosclient/record_status.h"
#include "platform/dos/dos_clock.h"
#include "platform/dos/drives.h"
#include "server/charset.h"
#include "server/device_dispatch.h"
#include "server/records/event_record.h"

namespace dosclient {
namespace {

using namespace records;

using EntryBytes = std::array<uint8_t, kFolderEntryLength>;

// A failed fax's result in words starts after this column of its line.
constexpr size_t kResultColumn = 94;

uint16_t Call(uint16_t operation, PositionBlock& block, EntryBytes& entry, KeyBytes& key) {
  return RecordCall(operation, block, entry.data(), kFolderEntryLength, key, 0);
}

void Close(PositionBlock& block) { CloseRecordFile(block, "Close Folder"); }

// Key 0 (date, then time) of the entry a line names.
KeyBytes LineKey(std::string_view line) {
  KeyBytes key;
  if (line.size() < 17) return key;
  const Date date = EventDateOf(line.substr(0, 8));
  EntryBytes scratch{};
  PutDate(Bytes(scratch), kEntryDate, date);
  PutText(Bytes(scratch), kEntryTime, line.substr(9, 8));
  std::memcpy(key.bytes.data(), scratch.data(), 13);
  return key;
}

// Finds the line's entry under the lock on an open folder file.
bool FindEntry(PositionBlock& block, std::string_view line, EntryBytes& entry, std::string_view label) {
  KeyBytes key = LineKey(line);
  uint16_t status = Call(kOpGetEqual + kWaitLock, block, entry, key);
  if (status == kKeyNotFound) {
    // The line shows two digits: an entry of the other century is the
    // one stored with them.
    OtherCentury(key, kEntryDate.offset + 2);
    status = Call(kOpGetEqual + kWaitLock, block, entry, key);
  }
  return !ShowRecordStatus(label, status);
}

std::string DocumentOf(const EntryBytes& entry) { return GetText(ConstBytes(entry), kEntryDocument); }
std::string OwnerOf(const EntryBytes& entry) { return GetText(ConstBytes(entry), kEntryOwner); }

bool Insert(PositionBlock& block, EntryBytes& entry) {
  KeyBytes key;
  return Call(kOpInsert, block, entry, key) == kSuccess;
}

// Inserts a copy of the entry into the open target, its document counted
// first: a program that ends at any step leaves the count at least at the
// number of entries that name the document (at worst one more), never
// below, so no page file goes while an entry still holds it.
bool CountedInsert(std::string_view root, PositionBlock& target, const EntryBytes& entry) {
  if (!AddDocumentUse(root, DocumentOf(entry), OwnerOf(entry))) return false;
  EntryBytes copy = entry;
  if (Insert(target, copy)) return true;
  ReleaseDocument(root, DocumentOf(entry));
  return false;
}

// True when the open target holds an entry equal to entry in every byte.
bool TargetHolds(PositionBlock& target, const EntryBytes& entry) {
  KeyBytes key;
  std::memcpy(key.bytes.data(), entry.data(), 13);
  EntryBytes held{};
  return Call(kOpGetEqual, target, held, key) == kSuccess && held == entry;
}

bool CopyOrMoveContents(std::string_view root, std::string_view source, std::string_view target, bool move) {
  PositionBlock from{};
  if (!OpenFolderFile(from, root, source)) return false;
  PositionBlock to{};
  if (!OpenFolderFile(to, root, target, true)) {
    Close(from);
    return false;
  }
  EntryBytes entry{};
  KeyBytes key;
  uint16_t status = Call(kOpGetFirst, from, entry, key);
  ShowRecordStatus("Folder getfirst", status);
  while (status == kSuccess) {
    // An entry the target already holds byte for byte (left there by a
    // copy, or by a move that ended between its insert and its delete)
    // leaves the source all the same: the target's entry has its own use.
    if ((CountedInsert(root, to, entry) || (move && TargetHolds(to, entry))) && move) {
      KeyBytes delete_key;
      if (!ShowRecordStatus("Delete 1 Fax   ", Call(kOpDelete, from, entry, delete_key)))
        ReleaseDocument(root, DocumentOf(entry));
    }
    status = Call(kOpGetNext, from, entry, key);
    if (status != kSuccess) ShowRecordStatus("Folder getNext", status);
  }
  Close(to);
  Close(from);
  return true;
}

}  // namespace

std::string FolderFilePath(std::string_view root, std::string_view folder_id) {
  const std::string name = std::string(folder_id) + ".DAT";
  if (folder_id.empty() || !dos::IsPlainName(name)) return {};
  return std::string(root) + "Folders\\" + name;
}

bool OpenFolderFile(PositionBlock& block, std::string_view root, std::string_view folder_id, bool second) {
  const std::string path = FolderFilePath(root, folder_id);
  if (path.empty()) {
    WarningBox("Invalid folder " + std::string(folder_id.substr(0, 12)));
    return false;
  }
  return OpenOrCreate(block, path, kFolderEntryLength, EncodeCreateSpec(FolderFileSpec()),
                      second ? "Folder2 OPEN 1" : "Folder OPEN 1", "FOLDER Create 2", "FOLDER OPEN 3");
}

std::string FolderEntryLine(ConstBytes entry) {
  std::string line(256, ' ');
  auto put = [&line](size_t column, std::string_view text) {
    line.replace(column - 1, std::min(text.size(), line.size() - column + 1), text.substr(0, line.size() - column + 1));
  };
  put(1, EventDateText(GetDate(entry, kEntryDate)));
  put(10, GetText(entry, kEntryTime).substr(0, 8));
  put(19, server::ToDosText(GetText(entry, kEntryRecipient)));
  put(48, server::ToDosText(GetText(entry, kEntrySubject)));
  const std::string document = server::ToDosText(GetText(entry, kEntryDocument));
  put(80, document);
  line.resize(85 + document.size());
  const int16_t code = static_cast<int16_t>(records::GetInt(entry, kEntryResultCode));
  // Past the document's twelve columns (80-91) whatever its length.
  if (code < 0) {
    line.resize(std::max<size_t>(line.size(), kResultColumn - 2), ' ');
    line += " " + server::ResultCodeWords(code);
  }
  return line;
}

std::string FolderEntryResult(std::string_view line) {
  if (line.size() < kResultColumn - 1) return {};
  std::string_view words = line.substr(kResultColumn - 2);
  while (!words.empty() && words.front() == ' ') words.remove_prefix(1);
  return std::string(words);
}

bool ListFolderEntries(std::string_view root, std::string_view folder_id, tui::TStringCollection& lines) {
  PositionBlock block{};
  if (!OpenFolderFile(block, root, folder_id)) return false;
  EntryBytes entry{};
  KeyBytes key;
  uint16_t status = Call(kOpGetFirst, block, entry, key);
  ShowRecordStatus("Folder getfirst", status);
  // The lines go into the list together, sorted once.
  std::vector<void*> read;
  while (status == kSuccess) {
    if (tui::LowMemory()) {
      WarningBox("Low Memory ");
      break;
    }
    read.push_back(new std::string(FolderEntryLine(ConstBytes(entry))));
    status = Call(kOpGetNext, block, entry, key);
    if (status != kSuccess) ShowRecordStatus("Folder getNext", status);
  }
  lines.InsertAll(std::move(read));
  KeyBytes close_key;
  uint8_t none = 0;
  return !ShowRecordStatus("Close Folder", RecordCall(kOpClose, block, &none, 0, close_key));
}

bool DeleteFolderEntry(std::string_view root, std::string_view folder_id, std::string_view line) {
  PositionBlock block{};
  if (!OpenFolderFile(block, root, folder_id)) return false;
  EntryBytes entry{};
  const bool found = FindEntry(block, line, entry, "Folder getfirst");
  std::string released;
  if (found) {
    KeyBytes key;
    if (!ShowRecordStatus("Delete fax from folder", Call(kOpDelete, block, entry, key))) released = DocumentOf(entry);
  }
  Close(block);
  if (!released.empty()) ReleaseDocument(root, released);
  return found;
}

bool CopyFolderEntry(std::string_view root, std::string_view source, std::string_view target, std::string_view line) {
  PositionBlock from{};
  if (!OpenFolderFile(from, root, source)) return false;
  EntryBytes entry{};
  const bool found = FindEntry(from, line, entry, "Folder get EQ");
  Close(from);
  if (!found) return false;
  PositionBlock to{};
  if (!OpenFolderFile(to, root, target)) return true;
  CountedInsert(root, to, entry);
  Close(to);
  return true;
}

bool MoveFolderEntry(std::string_view root, std::string_view source, std::string_view target, std::string_view line) {
  PositionBlock from{};
  if (!OpenFolderFile(from, root, source)) return false;
  EntryBytes entry{};
  if (!FindEntry(from, line, entry, "Folder get EQ")) {
    Close(from);
    return false;
  }
  PositionBlock to{};
  if (!OpenFolderFile(to, root, target, true)) {
    Close(from);
    return false;
  }
  // Counted and inserted in the target first; the source's use goes with
  // its entry.
  // An entry the target holds byte for byte already (a move that ended
  // between its insert and its delete, done again) leaves the source all
  // the same: the target's entry has its own use.
  const bool inserted = CountedInsert(root, to, entry) || TargetHolds(to, entry);
  Close(to);
  bool deleted = false;
  if (inserted) {
    KeyBytes key;
    deleted = Call(kOpDelete, from, entry, key) == kSuccess;
  } else {
    WarningBox("The target folder already holds a fax of this date and time");
  }
  Close(from);
  if (deleted) ReleaseDocument(root, DocumentOf(entry));
  // A refused insert (or a failed delete) leaves the entry in the source:
  // not moved.
  return deleted;
}

bool CopyFolderContents(std::string_view root, std::string_view source, std::string_view target) {
  return CopyOrMoveContents(root, source, target, false);
}

bool MoveFolderContents(std::string_view root, std::string_view source, std::string_view target) {
  return CopyOrMoveContents(root, source, target, true);
}

}  // namespace dosclient
