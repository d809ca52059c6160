// The tree tool's writers: the folders of a shared tree, FSERV30.DAT and the
// users with their files, as the Windows client's administration would
// leave them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/server_config.h"
#include "tools/tree_description.h"

namespace tools {

// The tree's root as a DOS path ending in "\": a host directory (absolute or
// relative to the current one) becomes the DOS path of the drive holding it.
std::string TreeRoot(std::string_view given);

// The folders of the shared tree under root (a DOS path ending in "\"),
// with GATE<n>\ for each server number; existing folders are kept.
bool MakeFolders(const std::string& root, const std::vector<int>& gates, std::string& error);

// INI\FSERV30.DAT's file description: record length 1891, one key, the
// server_number (integer, unique).
std::vector<uint8_t> ServerFileSpec();

// Writes each server's record into root + "INI\FSERV30.DAT", which is made
// with its key and owner name when missing; a server already stored is
// replaced.
bool WriteServers(const std::string& root, const std::vector<server::ServerConfigRecord>& servers,
                  std::string& error);

// Folder files and their entries (FolderEntryRecord, 317 bytes): key 0 date
// and time, unique; key 1 entry_id, duplicates, modifiable.
inline constexpr uint16_t kFolderEntryLength = 317;
std::vector<uint8_t> FolderFileSpec();

// FolderId: three hexadecimal digits of the user number, the slot in two, "000".
std::string FolderId(int user_number, int slot);

// A described user with the number it gets and whether it is stored.
struct PlannedUser {
  const UserDescription* description;
  int16_t number;
  bool stored;
};

// Checks the users against root + "INI\USERS.DAT" before anything is
// written: a user already stored keeps its number unless the description
// gives one; users without a number take the numbers after the highest one
// given or stored. False with error for a user described twice, a number
// that belongs to another user, or no number left.
bool PlanUsers(const std::string& root, const std::vector<UserDescription>& users, std::vector<PlannedUser>& plan,
               std::string& error);

// Each user into USERS.DAT (made when missing; a stored user's record is
// written over), with the user's INI\<user>.CFG, Cabinets\<user>.$NR holding
// the three standard folder slots and the last document number (a stored
// file keeps its slots, and its document number never goes back), and the
// three standard folder files Folders\<FolderId>.DAT (kept when they exist).
bool WritePlannedUsers(const std::string& root, const std::vector<PlannedUser>& plan, std::string& error);
bool WriteUsers(const std::string& root, const std::vector<UserDescription>& users, std::string& error);

// The folders (MakeFolders, GATE1\ when no server is described), then
// everything the description names; all checks are made before the first
// write, so a mistake changes nothing.
bool WriteDescription(const std::string& root, const TreeDescription& description, std::string& error);

// Links the built outside programs of program_folder into the tree's root
// under the names the DOS programs start them by (PAGEPEEK.EXE, PGSHOW.EXE,
// PGPRINT.EXE, tiffmend, BRDQ.EXE, PGCONV.EXE, PCLCNV.COM, kx.exe). A
// program not built is left out; a plain file of that name is kept.
bool LinkPrograms(const std::string& root, const std::string& program_folder, std::string& error);

}  // namespace tools
