// The fax cabinet's folder lists: a user's private list Cabinets\<user>.DAT
// (FolderRecord, 57 bytes) and the one list of shared folders
// Cabinets\GCabinet.DAT (SharedFolderRecord, 240 bytes), both read in the
// order of their folder ids; the standard folders of a new user; the text
// line through which the windows see a folder; and the operations on the
// lists, with the making and emptying of folder files.
//
// Names and member ids are stored in ISO 8859-1 and held in code page 861;
// passwords are stored and held as typed (the other programs of the tree
// read them in place).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fields/record_layout.h"
#include "platform/tui/objects.h"
#include "server/records/create_spec.h"

namespace dosclient {

inline constexpr uint16_t kFolderRecordLength = 57;
inline constexpr records::Field kFolderId{"folder_id", 0, 9, records::kText};        // key 0
inline constexpr records::Field kFolderName{"folder_name", 9, 31, records::kText};   // key 1
inline constexpr records::Field kFolderReserved40{"reserved_40", 40, 2, records::kInt16};
inline constexpr records::Field kFolderPassword{"password", 42, 7, records::kText};
inline constexpr records::Field kFolderAttributes{"attributes", 49, 4, records::kUInt32};
inline constexpr records::Field kFolderReserved53{"reserved_53", 53, 2, records::kInt16};
inline constexpr records::Field kFolderReserved55{"reserved_55", 55, 2, records::kInt16};
inline constexpr records::Field kFolderRecordFields[] = {
    kFolderId, kFolderName, kFolderReserved40, kFolderPassword,
    kFolderAttributes, kFolderReserved53, kFolderReserved55};

inline constexpr uint32_t kNewFolderAttributes = 61695;  // F0FFh

inline constexpr uint16_t kSharedFolderRecordLength = 240;
inline constexpr int kSharedMembers = 20;
inline constexpr records::Field kSharedId{"folder_id", 0, 9, records::kText};       // key 0
inline constexpr records::Field kSharedName{"folder_name", 9, 31, records::kText};  // key 1
inline constexpr records::Field kSharedPassword{"password", 40, 7, records::kText};
inline constexpr records::Field kSharedAttributes{"attributes", 47, 4, records::kUInt32};
inline constexpr records::Field kSharedOwner{"owner", 51, 9, records::kText};
constexpr records::Field SharedMemberField(int index) {
  return {"member", static_cast<uint32_t>(60 + 9 * index), 9, records::kText};
}
inline constexpr records::Field kSharedFolderFields[] = {
    kSharedId, kSharedName, kSharedPassword, kSharedAttributes, kSharedOwner,
    SharedMemberField(0), SharedMemberField(1), SharedMemberField(2), SharedMemberField(3),
    SharedMemberField(4), SharedMemberField(5), SharedMemberField(6), SharedMemberField(7),
    SharedMemberField(8), SharedMemberField(9), SharedMemberField(10), SharedMemberField(11),
    SharedMemberField(12), SharedMemberField(13), SharedMemberField(14), SharedMemberField(15),
    SharedMemberField(16), SharedMemberField(17), SharedMemberField(18), SharedMemberField(19)};

// A private folder in memory (name in code page 861).
struct PrivateFolder {
  std::string id;        // 8
  std::string name;      // 30
  std::string password;  // 6
  uint32_t attributes = kNewFolderAttributes;
  bool operator==(const PrivateFolder&) const = default;
};

// A shared folder in memory (name and members in code page 861).
struct SharedFolder {
  std::string id;
  std::string name;      // 25 shown and edited
  std::string password;
  uint32_t attributes = 0;
  std::string owner;
  std::array<std::string, kSharedMembers> members;
  bool operator==(const SharedFolder&) const = default;
};

// The marks in front of a shared or reserved folder's line.
inline constexpr std::string_view kSharedMark = "-<s>-";
inline constexpr std::string_view kReservedMark = "-<R>-";

// The list's description: record 57, page 2048; key 0 folder_id (1, 9,
// zero-terminated, unique, not modifiable), key 1 folder_name (10, 31,
// zero-terminated, unique, modifiable).
records::FileSpec FolderListSpec();

// root + "Cabinets\" + the first 8 characters of user_id + ".DAT".
std::string PrivateFolderPath(std::string_view root, std::string_view user_id);

// The id of a folder: user number (three hexadecimal digits), slot (two)
// and "000".
std::string FolderId(int user_number, int slot);

// Takes a slot of the user's cabinet counter and inserts the folder
// (name in code page 861, stored as ISO 8859-1) into the private list;
// answers the id, empty when no slot was free or the insert failed (that
// failure has been shown; the slot stays taken).
std::string AddFolder(std::string_view root, std::string_view user_id, int user_number,
                      std::string_view name);

// True when the user's private list or the shared list holds a folder of
// that id (a folder another client deleted is in neither).
bool FolderRecordHeld(std::string_view root, std::string_view user_id, std::string_view folder_id);

// Cabinets\GCabinet.DAT.
std::string SharedFolderPath(std::string_view root);

// The slot of a folder id (its characters 4-5, hexadecimal); nullopt when
// they are no hexadecimal digits.
std::optional<int> FolderSlot(std::string_view folder_id);

// The line of a folder: plain (name at 1, id at 40, password at 55) or
// marked (mark and name cut to 25 for shared, 30 for private, id at 45,
// password at 60).
std::string FolderListLine(const PrivateFolder& folder, bool reserved_mark);
std::string FolderListLine(const SharedFolder& folder);
// The id and password of a line, plain or marked.
std::string FolderIdOfLine(std::string_view line);
std::string PasswordOfLine(std::string_view line);

// Lines of the user's private folders (with marks: all of them, the standard
// ones marked reserved; without: all but "Error" and "Incoming"), then of
// every shared folder the user owns or is a member of. An empty private
// list ends the listing. True when nothing failed.
bool ListFolders(std::string_view root, std::string_view user_id, tui::TStringCollection& lines, bool marks);

// A new name and password for a private folder (found by its id).
bool ChangePrivateFolder(std::string_view root, std::string_view user_id, const PrivateFolder& folder);
std::optional<SharedFolder> FindSharedFolder(std::string_view root, std::string_view folder_id);
bool ChangeSharedFolder(std::string_view root, const SharedFolder& folder);
// Moves a private folder into the shared list (owner: user_id, no members);
// the private record goes only once the shared one is in.
bool ShareFolder(std::string_view root, std::string_view user_id, std::string_view folder_id);
// Deletes the folder record, then empties (each entry's document one use
// less) and erases its folder file and frees its slot in the user's
// counter file. Reserved folders (slots 0-2) are refused with a message;
// a shared folder only goes for its owner.
bool DeletePrivateFolder(std::string_view root, std::string_view user_id, std::string_view folder_id);
bool DeleteSharedFolder(std::string_view root, std::string_view user_id, std::string_view folder_id);
void ClearFolderFile(std::string_view root, std::string_view user_id, std::string_view folder_id);

// Inserts a private folder record with the id and name (code page 861),
// the attributes of a new folder; the failure is shown.
bool InsertPrivateFolder(std::string_view root, std::string_view user_id, std::string_view id,
                         std::string_view name);

// Opens (and so creates) Folders\<folder id>.DAT and closes it.
void MakeFolderFile(std::string_view root, std::string_view folder_id);

// The standard folders of a new user: "Error", "Default", "Incoming" (slots
// 0, 1, 2 on a fresh counter file), each with its folder file.
void CreateDefaultFolders(std::string_view root, std::string_view user_id, int user_number);

}  // namespace dosclient
