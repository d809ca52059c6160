// The Windows 3.1 kernel types that the layer's calls take and return.
//
// Handles are 16-bit values from the layer's own tables, as they were on
// Windows 3.1; pointers stay native pointers (the programs' "far" pointers).
#pragma once

#include <cstdint>

namespace win16 {

using BOOL = int16_t;
using UINT = uint16_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;

using HANDLE = uint16_t;
using HGLOBAL = uint16_t;
using HINSTANCE = uint16_t;
using HMODULE = uint16_t;
using HFILE = int16_t;  // a DOS file handle; HFILE_ERROR on failure

constexpr HFILE HFILE_ERROR = -1;

}  // namespace win16
