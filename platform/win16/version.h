// The version flags: GetWinFlags and GetVersion.
//
// WIN16_CPU names the processor that GetWinFlags reports: 86, 186, 286, 386
// or 486 (default 486). Programs that choose code by processor class are
// tested on both sides of their choice through it.
#pragma once

#include "platform/win16/types.h"

namespace win16 {

constexpr DWORD WF_PMODE = 0x0001;
constexpr DWORD WF_CPU286 = 0x0002;
constexpr DWORD WF_CPU386 = 0x0004;
constexpr DWORD WF_CPU486 = 0x0008;
constexpr DWORD WF_STANDARD = 0x0010;
constexpr DWORD WF_ENHANCED = 0x0020;
constexpr DWORD WF_CPU086 = 0x0040;
constexpr DWORD WF_CPU186 = 0x0080;
constexpr DWORD WF_80x87 = 0x0400;

// The processor flag from WIN16_CPU, protected mode (enhanced mode on a 386
// or later, standard mode on a 286, neither below) and the coprocessor
// (WF_80x87, unless WIN16_80X87 is 0).
DWORD GetWinFlags();

// Windows 3.10: major version 3 in the low byte, minor 10 in the high byte.
DWORD GetVersion();

}  // namespace win16
