// Files as the Windows kernel offers them: _lopen, _lread, _lwrite, _llseek,
// _lclose and OpenFile over 16-bit DOS file handles.
//
// File names are host paths. A handle is the number of a slot in one
// process-wide table (5 to 254, the lowest free one first, as DOS hands them
// out); behind it is a host file descriptor.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win16/types.h"

namespace win16 {

constexpr int OF_READ = 0x0000;
constexpr int OF_WRITE = 0x0001;
constexpr int OF_READWRITE = 0x0002;
constexpr int OF_CREATE = 0x1000;
constexpr int OF_EXIST = 0x4000;

constexpr int SEEK_SET_ORIGIN = 0;  // from the start of the file
constexpr int SEEK_CUR_ORIGIN = 1;  // from the current position
constexpr int SEEK_END_ORIGIN = 2;  // from the end of the file

constexpr UINT kReadError = 0xFFFF;  // what _lread and _lwrite return on failure

// What OpenFile reports about the file it opened.
struct OFSTRUCT {
  uint16_t error = 0;  // DOS error of a failed open (2 file not found, 5 access denied)
  std::string path;    // the name as opened
};

// Opens an existing file for OF_READ, OF_WRITE or OF_READWRITE.
HFILE _lopen(const char* path, int mode);

// Reads up to `count` bytes; returns the number read (0 at the end of the
// file) or kReadError.
UINT _lread(HFILE file, void* buffer, UINT count);

// Writes `count` bytes; returns the number written or kReadError.
UINT _lwrite(HFILE file, const void* buffer, UINT count);

// Moves the file position; returns the new position from the start of the
// file, or HFILE_ERROR (a bad handle, or a position before the start or past
// what a 32-bit signed offset holds).
LONG _llseek(HFILE file, LONG offset, int origin);

// Closes the handle; returns 0, or HFILE_ERROR for a bad handle.
HFILE _lclose(HFILE file);

// Opens (OF_READ, OF_WRITE, OF_READWRITE), creates (OF_CREATE: truncated
// or new) or only tests (OF_EXIST: opened and closed again) a file.
HFILE OpenFile(const char* path, OFSTRUCT& info, UINT style);

// Handles open in this process (for tests that check nothing leaks).
int OpenFileCount();

}  // namespace win16
