// DOS file services on host files.
//
// Handles are 16-bit values from a per-process table, as DOS gives them (5 and
// up; 0-4 stand for the standard devices). Open modes are the DOS open-mode
// byte: bits 0-2 access (0 read, 1 write, 2 read/write), bits 4-6 sharing
// (0 compatibility, 1 deny read/write, 2 deny write, 3 deny read, 4 deny
// none), bit 7 not inherited (no host descriptor is ever inherited: a child
// has a handle table of its own). Sharing follows the DOS sharing table and
// is enforced with open-file-description locks, so it holds between opens of
// one process, between processes and across a network file system with
// locking; a refused open answers kAccessDenied when the new open names a
// sharing mode and kSharingViolation when it is in compatibility mode, and
// the caller retries as its own rules say. A file that some open holds cannot
// be deleted or renamed (kSharingViolation).
//
// Attributes: read-only is a host file without write permission; hidden,
// system and archive live in the extended attribute user.dos.attrib where the
// file system has one. A read-only file cannot be deleted, renamed or opened
// for writing (kAccessDenied) until its attributes are set to archive.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <string_view>

#include "platform/dos/dos_clock.h"
#include "platform/dos/dos_error.h"

namespace dos {

using Handle = uint16_t;

enum OpenMode : uint8_t {
  kRead = 0x00,
  kWrite = 0x01,
  kReadWrite = 0x02,
  kShareCompat = 0x00,
  kDenyAll = 0x10,
  kDenyWrite = 0x20,
  kDenyRead = 0x30,
  kDenyNone = 0x40,
  kNoInherit = 0x80,
};

enum Attribute : uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolume = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

enum SeekOrigin : uint8_t { kSeekSet = 0, kSeekCurrent = 1, kSeekEnd = 2 };

// Function 3Dh: opens an existing file (or a device: NUL, PRN, LPT1-LPT3).
uint16_t Open(std::string_view path, uint8_t mode, Handle& handle);
// Function 3Ch: creates or truncates a file, open for read/write with
// compatibility sharing. attributes: kAttrReadOnly, kAttrHidden, ...
uint16_t Create(std::string_view path, uint8_t attributes, Handle& handle);
// Function 5Bh: creates a file that must not exist yet (kFileExists).
uint16_t CreateNew(std::string_view path, uint8_t attributes, Handle& handle);
// Function 5Ah: creates a file exclusively under a fresh 8-character name
// (digits and upper-case letters) in directory (given with or without the
// final "\"); full_path receives directory as given + "\" + the name.
uint16_t CreateUnique(std::string_view directory, uint8_t attributes, Handle& handle,
                      std::string& full_path);

// Function 3Fh. Reading at the end gives read = 0 and success; a handle
// opened for writing only answers kAccessDenied.
uint16_t Read(Handle handle, void* buffer, uint16_t count, uint16_t& read);
// Function 40h. A count of 0 truncates the file at the current position. A
// write that stores fewer bytes (disk full) answers kDiskFull with written
// set to what was stored; a handle opened for reading only answers
// kAccessDenied.
uint16_t Write(Handle handle, const void* buffer, uint16_t count, uint16_t& written);
// Function 42h.
uint16_t Seek(Handle handle, int32_t offset, SeekOrigin origin, uint32_t& position);
// Function 3Eh.
uint16_t Close(Handle handle);
// Function 68h: flush to disk (commit file).
uint16_t Commit(Handle handle);
// Size of an open file (a seek to the end and back, as DOS programs do).
uint16_t FileSize(Handle handle, uint32_t& size);

// Large reads and writes for callers that move whole files; same rules.
uint16_t ReadAll(Handle handle, void* buffer, uint32_t count, uint32_t& read);
uint16_t WriteAll(Handle handle, const void* buffer, uint32_t count, uint32_t& written);
// A write that lands at the file's end as it is at that moment, in one
// step: writers in several processes that append to one file (a shared
// log) never overwrite or split each other's blocks. Same rules otherwise.
uint16_t AppendAll(Handle handle, const void* buffer, uint32_t count, uint32_t& written);

uint16_t Delete(std::string_view path);                          // 41h
// 56h: also moves between directories of one drive (kNotSameDevice across
// drives); an existing target is never replaced (kAccessDenied).
uint16_t Rename(std::string_view from, std::string_view to);
// Puts `from` in the place of `to` at once (a program that opens `to` finds
// the old file or the new, never neither), on one drive; an existing target
// is replaced. A DOS error on failure; `why` (when given) says it in words.
uint16_t ReplaceFile(std::string_view from, std::string_view to, std::string* why = nullptr);
uint16_t GetAttributes(std::string_view path, uint8_t& attributes);  // 4300h
uint16_t SetAttributes(std::string_view path, uint8_t attributes);   // 4301h
uint16_t MakeDirectory(std::string_view path);                   // 39h
uint16_t RemoveDirectory(std::string_view path);                 // 3Ah
// File time of an open file as packed DOS date and time (5700h).
uint16_t GetFileTime(Handle handle, uint16_t& date, uint16_t& time);
bool Exists(std::string_view path);
// True when the last component of path is a symbolic link of the host's file
// system (DOS has none: a link may lead anywhere, out of the tree too).
bool IsLink(std::string_view path);

// Find first / find next (4Eh / 4Fh): the DOS wildcards "*" and "?" in the
// last component of the pattern, matched without regard to case against the
// 8.3 names of the directory. Normal files are always found; hidden, system
// and directory entries only when their bit is in the attribute mask.
// Entries come in a stable order (host names sorted by their upper case), so
// two walks of an unchanged directory agree; FindFirst reads the directory
// once and the walk does not see later changes. Host names that are not
// plain 8.3 names (IsPlainName) are never listed, names beginning with "."
// among them; "." and ".." are listed below a drive's root when the mask
// asks for directories. No match answers kNoMoreFiles for a pattern with
// wildcards and kFileNotFound for a plain name; a missing directory
// kPathNotFound.
struct FindData {
  uint8_t attributes = 0;
  uint16_t time = 0;     // packed DOS time
  uint16_t date = 0;     // packed DOS date
  uint32_t size = 0;
  std::string name;      // the host name as it is stored (case kept)
  // Search state, owned by the layer.
  std::string directory_;
  std::string pattern_;
  uint8_t mask_ = 0;
  size_t next_ = 0;
  std::shared_ptr<void> entries_;
};
uint16_t FindFirst(std::string_view pattern, uint8_t attributes, FindData& data);
uint16_t FindNext(FindData& data);  // kNoMoreFiles at the end

// The host names of regular files in directory, ending in extension (".CTL",
// without regard to case), that FindFirst never lists because they are no
// plain 8.3 names; sorted. A DOS program cannot open them by name.
std::vector<std::string> UnlistedFiles(std::string_view directory, std::string_view extension);
// Moves such a file, by its host name, into the directory target (a DOS
// path), keeping its name; never over a file of that name.
uint16_t MoveUnlistedFile(std::string_view directory, const std::string& host_name, std::string_view target);

// Creates a file exclusively under a name made from the clock. make_name turns
// a moment into a plain name ("26101557.T03"); when that name exists, the
// moment moves on by one hundredth of a second and the next name is tried, so
// two lines or workstations never share a file (a program that makes names
// faster than the clock starts after the last moment it used in that
// directory). directory is a DOS path (with or without the final "\"); name
// receives the name that was created and full_path the DOS path (on a
// failure, the path that was tried, for the caller's report). The file is
// open read/write, compatibility sharing. A name that is not a plain name
// answers kInvalidName; a maker that gives no free name in 10000 tries,
// kCannotMake.
uint16_t CreateStamped(std::string_view directory,
                       const std::function<std::string(const DateTime&)>& make_name,
                       Handle& handle, std::string& name, std::string& full_path);

// Copies a whole file (used where the system copies documents); the
// destination is created or truncated. Answers the first DOS error: a
// read-only destination is refused (kAccessDenied; callers that replace one
// set it to archive first), so is a copy of a file onto itself, and a
// destination that takes fewer bytes answers kDiskFull.
uint16_t CopyWholeFile(std::string_view from, std::string_view to);

// Host file descriptor behind a handle, for layers that need it (-1 when the
// handle is a device or not open). Code of the system never calls this.
int HostDescriptor(Handle handle);

// The printer port (0-2) behind a handle, or -1 when it is no printer.
int PrinterPortOf(Handle handle);

// A layer that stands between programs and DOS (the session PC of a
// resident program) may take writes over: the gate answers true when it
// carried the write out (written and error set), false to let DOS do it.
// Writes the gate itself makes go straight to DOS. Empty: no gate.
using WriteGate = std::function<bool(Handle, const void*, uint16_t, uint16_t& written, uint16_t& error)>;
void SetWriteGate(WriteGate gate);

}  // namespace dos
