// Files as the Windows kernel offers them: _lopen, _lcreat, _lread, _lwrite,
// _llseek, _lclose and OpenFile, and the Windows and temporary directories.
//
// File names are DOS paths through platform/dos: drives from DOS_DRIVES, each
// component found without regard to case, a host absolute path read as the
// DOS path that holds it. A handle is the DOS handle itself, so share modes
// and exclusive opens meet those of the DOS programs on the same files (an
// open-file-description lock behind each). The Windows directory is the one
// WIN16_WINDIR names (a DOS or host path; C:\WINDOWS when unset), and its
// SYSTEM folder is the system directory.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win16/types.h"

namespace win16 {

// Access (bits 0-1) and sharing (bits 4-6) as the DOS open-mode byte.
constexpr int OF_READ = 0x0000;
constexpr int OF_WRITE = 0x0001;
constexpr int OF_READWRITE = 0x0002;
constexpr int OF_SHARE_COMPAT = 0x0000;
constexpr int OF_SHARE_EXCLUSIVE = 0x0010;
constexpr int OF_SHARE_DENY_WRITE = 0x0020;
constexpr int OF_SHARE_DENY_READ = 0x0030;
constexpr int OF_SHARE_DENY_NONE = 0x0040;
// OpenFile's actions.
constexpr int OF_PARSE = 0x0100;   // only fills the OFSTRUCT with the full name
constexpr int OF_DELETE = 0x0200;  // deletes the file
constexpr int OF_VERIFY = 0x0400;  // with OF_REOPEN: the file's date and time are unchanged
constexpr int OF_CANCEL = 0x0800;  // (a prompt's Cancel button: no prompt here)
constexpr int OF_CREATE = 0x1000;  // creates or truncates
constexpr int OF_PROMPT = 0x2000;  // (no prompt on this layer)
constexpr int OF_EXIST = 0x4000;   // opens and closes again
constexpr int OF_REOPEN = 0x8000;  // opens the name already in the OFSTRUCT

constexpr int SEEK_SET_ORIGIN = 0;  // from the start of the file
constexpr int SEEK_CUR_ORIGIN = 1;  // from the current position
constexpr int SEEK_END_ORIGIN = 2;  // from the end of the file

constexpr UINT kReadError = 0xFFFF;  // what _lread and _lwrite return on failure

// What OpenFile reports about the file it opened.
struct OFSTRUCT {
  uint16_t error = 0;  // DOS error of a failed open (2 file not found, 5 access denied, 32 sharing)
  std::string path;    // the full DOS name, "C:\DATA\FILE.TXT" as found or given
  uint16_t date = 0;   // packed DOS date and time of the file opened (for OF_VERIFY)
  uint16_t time = 0;
};

// Opens an existing file: access and sharing as in the OF_ values above.
HFILE _lopen(const char* path, int mode);

// Creates or truncates a file, open for reading and writing; attribute 0
// normal, 1 read-only, 2 hidden, 3 system.
HFILE _lcreat(const char* path, int attribute);

// Reads up to `count` bytes; returns the number read (0 at the end of the
// file) or kReadError.
UINT _lread(HFILE file, void* buffer, UINT count);

// Writes `count` bytes; returns the number written or kReadError. A count of
// 0 cuts the file at the current position, as DOS does.
UINT _lwrite(HFILE file, const void* buffer, UINT count);

// Moves the file position; returns the new position from the start of the
// file, or HFILE_ERROR (a bad handle, or a position before the start or past
// what a 32-bit signed offset holds).
LONG _llseek(HFILE file, LONG offset, int origin);

// Closes the handle; returns 0, or HFILE_ERROR for a bad handle.
HFILE _lclose(HFILE file);

// Opens (access and sharing in `style`), creates (OF_CREATE), tests
// (OF_EXIST: returns 1 and closes), deletes (OF_DELETE: returns 1), parses
// (OF_PARSE: returns 0) or reopens (OF_REOPEN) a file. A bare name that is
// not in the current directory is looked for in the Windows directory and
// then the system directory. info.path receives the full DOS name.
HFILE OpenFile(const char* path, OFSTRUCT& info, UINT style);

// Makes a temporary file name "~PRE" + four hex digits + ".TMP" in the
// folder TEMP names (else the Windows directory; with TF_FORCEDRIVE in
// `drive`, the root of that drive). A `unique` of 0
// picks a free number and creates the file empty; otherwise the name is made
// from `unique` and nothing is created. Returns the number used, 0 on
// failure.
constexpr uint8_t TF_FORCEDRIVE = 0x80;
UINT GetTempFileName(uint8_t drive, const char* prefix, UINT unique, char* buffer);

// The Windows and system directories as DOS paths without a final "\"
// (unless a root); return the length, or the size needed when `size` is too
// small.
UINT GetWindowsDirectory(char* buffer, UINT size);
UINT GetSystemDirectory(char* buffer, UINT size);

// The Windows directory as a DOS path ("C:\WINDOWS"), for the layer's parts.
std::string WindowsDirectory();

// Rereads DOS_DRIVES behind these calls and resets the current drives and
// directories; for tests that change the environment.
void ReloadFileSettings();

// Handles open through these calls in this process (for tests that check
// nothing leaks).
int OpenFileCount();

}  // namespace win16
