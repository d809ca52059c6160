// The debugger output: OutputDebugString.
//
// WIN16_DEBUG says where the texts go: a host file (appended to), or "-" for
// the standard error. Unset, they are dropped, as on a Windows without a
// debugger.
#pragma once

namespace win16 {

void OutputDebugString(const char* text);

}  // namespace win16
