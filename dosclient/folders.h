// A user's private folder list Cabinets\<user>.DAT (FolderRecord, 57 bytes)
// and the folder files Folders\<folder id>.DAT: what a new user's sign-up
// needs, the three standard folders.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fields/record_layout.h"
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
// answers the id, empty when no slot was free. A failed insert has been
// shown and the id is answered all the same (the slot stays taken).
std::string AddFolder(std::string_view root, std::string_view user_id, int user_number,
                      std::string_view name);

// Opens (and so creates) Folders\<folder id>.DAT and closes it.
void MakeFolderFile(std::string_view root, std::string_view folder_id);

// The standard folders of a new user: "Error", "Default", "Incoming" (slots
// 0, 1, 2 on a fresh counter file), each with its folder file.
void CreateDefaultFolders(std::string_view root, std::string_view user_id, int user_number);

}  // namespace dosclient
