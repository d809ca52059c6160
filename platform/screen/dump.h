// The screen dump: what a headless program shows, in a file a test reads.
//
//   lines 1-25   the rows' characters: 80 per line, each cell's byte through
//                the screen's character set (codepage.h) in UTF-8; a zero
//                byte is a blank; trailing blanks are kept
//   lines 26-50  the rows' attributes: 80 pairs of upper-case hexadecimal
//                digits per line, one pair per cell
//   line 51      "cursor C,R shape SSSS mode M": the cursor's column and row
//                from 0, its shape in four hexadecimal digits, the video mode
//
// Every line ends with a line feed. The file is replaced whole (written
// beside it and renamed), so a reader never sees half a dump.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace screen {

// The dump of 4000 bytes of video memory with the cursor and mode.
std::string FormatDump(const uint8_t* cells, uint16_t cursor_address,
                       uint16_t cursor_shape, int mode);

// Writes text to path through a file beside it and a rename; false when the
// file cannot be written.
bool ReplaceFile(const std::string& path, const std::string& text);

// The lines of a dump (or any text), without their line feeds.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace screen
