// Child programs: every outside program the server starts (the Gamma Fax
// queue tool, the converters, the fax printing and conversion programs, the
// TIFF repair utility, the printer utility) goes through RunChild, which
// finds the program, keeps DOS critical-error prompts away from the server
// while the child runs, optionally saves the screen, and reports failures on
// the console.
//
// A swapped run first writes the server's swappable state image to a hidden
// create-unique file in the root, runs the child, and reads the image back
// and checks it before the server goes on; an image that cannot be read back
// ends the server with a framed message and exit code 1. Nothing of the
// server runs while a child runs (the child is waited for).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace server {

// True when the program ran (no DOS error and no swap error); exit_code is
// the child's exit code in every case (0 when it did not run).
bool RunChild(std::string_view program, std::string_view arguments, bool save_screen, bool swap,
              int& exit_code);

// Swap results: 0 success, 1 the memory image was not written (or the
// temporary file not made), else the DOS error of the program start.
inline constexpr uint8_t kSwapOk = 0;
inline constexpr uint8_t kSwapImageNotWritten = 1;

// Splits command into program and arguments (the program name ends at the
// first NUL, tab, blank, "-", "/", "<", ">" or "|"; blanks and tabs after it
// are skipped) and runs SwapExec.
uint8_t SwapRun(std::string_view command);
uint8_t SwapExec(std::string_view program, std::string_view arguments);

// At start-up: computes the swap size from the server's state image.
void SwapInit();
// The swap size SwapInit computed (bytes, a multiple of the 2048-byte block).
uint32_t SwapSize();

// The child's exit code of the last run (DOS function 4Dh).
int ChildExitCode();

}  // namespace server
