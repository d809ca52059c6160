// Program execution (DOS function 4B00h and 4Dh).
//
// A DOS program name ("TIFFMEND.EXE", "C:\TOOLS\PCLCNV.COM") resolves to a
// host executable named like it in lower case, with or without the extension
// ("tiffmend"; a name without an extension also finds "name.com" and
// "name.exe"), each found without regard to case: in the directory the name
// gives, or for a name without a directory in the current directory and then
// the DOS search path: DOS_PATH (DOS paths or host directories separated by
// ";"), else the host PATH (host directories separated by ":"). The child is
// started with an argument vector split from the DOS command tail at blanks
// and tabs (a double-quoted part stays one argument), never through a shell,
// and runs synchronously. COMSPEC names the command processor stand-in
// "command" (platform/dos/command), which runs "/C program arguments" the
// same way.
#pragma once

#include <spawn.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// Host path of the executable a DOS program name resolves to, or empty.
// search_path: also look through the DOS search path when the name has no
// directory part.
std::string ResolveProgram(std::string_view program, bool search_path = true);

// Splits a command tail into arguments.
std::vector<std::string> SplitCommandTail(std::string_view tail);

// Runs the program with the command tail and waits for it. Answers the DOS
// error of the start (kFileNotFound when the program does not resolve,
// kAccessDenied when it cannot be executed) or 0; exit_code receives the
// child's exit code (a child ended by a signal gives 255).
uint16_t Execute(std::string_view program, std::string_view tail, int& exit_code);

// Hooks that a screen layer registers so that a child program gets the
// terminal: suspend before the child starts, resume after it ends.
void SetChildHooks(void (*suspend)(), void (*resume)());

// Attributes for starting a child as a fresh program: no blocked signals and
// SIGPIPE at its default, whatever this program does with them. For layers
// that start programs of their own (posix_spawn).
void ChildAttributes(posix_spawnattr_t& attributes);

}  // namespace dos
