// Drives and paths: DOS paths on the host's file tree.
//
// DOS_DRIVES="F=/srv/fax;G=/mnt/fax2" maps drive letters to host directories;
// C: maps to "/" unless DOS_DRIVES names it. A DOS path is looked up one
// component at a time without regard to case; a component that does not exist
// yet keeps the case the caller gave, so new files and folders take it. ".."
// never climbs above a drive's root. A host absolute path ("/srv/fax/INI")
// where a DOS path is expected is read as the DOS path on the drive whose host
// directory holds it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dos {

// A DOS path after resolution.
struct ResolvedPath {
  char drive = 'C';        // upper-case drive letter
  std::string dos;         // canonical DOS form, "F:\VELMIRA\INI\EVENT.DAT" as found/given
  std::string host;        // host path; existing components carry their host case
  bool device = false;     // NUL, PRN, LPT1..LPT3 (device_name holds which)
  std::string device_name; // "NUL", "LPT1", "LPT2", "LPT3" (PRN is LPT1)
};

// Resolves a DOS path (absolute, drive-relative, or relative to the current
// drive and directory) or a host absolute path. Fails with kInvalidDrive for
// an unmapped drive, kInvalidName for a component DOS would refuse (wildcards,
// control characters, any of " < > |), kPathNotFound when a
// directory on the way does not exist. The last component need not exist.
uint16_t ResolvePath(std::string_view path, ResolvedPath& out);

// Host path of a DOS path, or empty when it does not resolve.
std::string HostPathOf(std::string_view path);

// True for a plain 8.3 file name as a record, job file or command line may
// supply it: 1-8 name characters, optionally a dot and 1-3 extension
// characters, no drive, no separator, no "." or "..", no wildcard, no control
// character and none of  " * + , / : ; < = > ? [ \ ] |  .
bool IsPlainName(std::string_view name);

// Joins a directory ("F:\VELMIRA\DOCS\" with or without the final "\") and a
// name that must pass IsPlainName. Returns empty when the name is refused.
std::string JoinPlainName(std::string_view directory, std::string_view name);

// Host directory of a drive letter, or empty when it is not mapped.
std::string DriveRoot(char drive);

// Current drive (upper-case letter) and the current directory on it, as DOS
// keeps them: "\" or "\VELMIRA\GATE1" (no drive, no final "\").
char CurrentDrive();
uint16_t SetCurrentDrive(char drive);
std::string CurrentDirectory(char drive = 0);
// Changes the current directory (DOS function 3Bh): the path may name a
// drive, which changes that drive's current directory, not the current drive.
uint16_t ChangeDirectory(std::string_view path);

// Free space of a drive (DOS function 36h), 0 for the current drive: free
// and total clusters, sectors per cluster and bytes per sector of the file
// system that holds the drive's host directory. Fails with kInvalidDrive
// for an unmapped drive or one whose file system cannot be asked.
struct DiskFree {
  uint32_t avail_clusters = 0;
  uint32_t total_clusters = 0;
  uint32_t sectors_per_cluster = 0;
  uint32_t bytes_per_sector = 0;
};
uint16_t GetDiskFree(char drive, DiskFree& out);

// DOS form of a host path under a mapped drive ("C:\srv\fax\INI"), or empty.
std::string DosPathOfHost(std::string_view host_path);

// Rereads DOS_DRIVES and resets the current drives and directories; for
// tests that change the environment.
void ReloadDrives();

}  // namespace dos
