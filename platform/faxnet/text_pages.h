// Text files put on fax pages with the built-in font.
//
// 80 columns by 66 lines to the page. Lines end at CR LF, LF or CR LF's
// lone parts: LF ends a line, a CR alone returns to the first column of the
// same line (overstriking, as a printer does). A form feed starts a new
// page; a tab moves to the next multiple of eight columns; a backspace moves
// back one column; a Ctrl-Z ends the file; other control codes are ignored.
// A line longer than 80 columns goes on at the start of the next line.
// An empty file gives one blank page; a form feed at the very end adds none.
#pragma once

#include <string_view>
#include <vector>

#include "platform/faxnet/bitmap.h"

namespace faxnet {

constexpr int kTextColumns = 80;
constexpr int kTextLines = 66;

// Pages at 200 x 200 dots per inch (fine) or 200 x 100 (fine false).
// A logo, when given, is drawn at the top of the first page (at most 800
// rows of it) and the text starts on the first line below it.
std::vector<Bitmap> RenderText(std::string_view text, bool fine, const Bitmap* logo = nullptr);

}  // namespace faxnet
