// INI files: WIN.INI and the programs' own files in the Windows directory.
//
// A name without a folder lives in the Windows directory (WIN16_WINDIR); a
// name with one is a DOS path. Sections and keys are found without regard to
// case; a key's value is the text after "=", without the blanks around it.
// Every write reads the file, changes it and writes it whole under a
// temporary name that is then renamed over it, so a program killed while
// writing leaves the old file or the new one. The file is read afresh on
// every call (nothing is cached), so what one program writes the next read
// of another sees.
#pragma once

#include "platform/win16/types.h"

namespace win16 {

// Copies the value of `key` in `section` into buffer (at most size - 1
// characters and a terminating 0) and returns the number copied. A missing
// key or file gives `deflt` (null as "", its trailing blanks removed). A null
// key lists the section's keys, and a null section the file's sections, each
// ended by a 0 and the list by one more; a list that does not fit is cut at
// a whole name where it can be, ends with two 0s, and the call returns
// size - 2.
int GetPrivateProfileString(const char* section, const char* key, const char* deflt, char* buffer,
                            int size, const char* file);

// The value of `key` read as a decimal number: its leading digits (0 when
// it does not begin with one); `deflt` when the key or the file is missing.
UINT GetPrivateProfileInt(const char* section, const char* key, int deflt, const char* file);

// Sets `key` in `section` to `value` (the section is added at the end of the
// file and the key at the end of the section when missing). A null value
// removes the key, a null key the whole section. A null section with a null
// key and value only answers TRUE (nothing is held to flush). FALSE when the
// file cannot be written; it is then unchanged.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file);

// The same calls on WIN.INI.
int GetProfileString(const char* section, const char* key, const char* deflt, char* buffer, int size);
UINT GetProfileInt(const char* section, const char* key, int deflt);
BOOL WriteProfileString(const char* section, const char* key, const char* value);

}  // namespace win16
