// Makes a cover page file from texts and fields placed on the page, through
// the cover page document and the objects' own document classes.
#pragma once

#include <string>
#include <vector>

namespace cover {

struct CoverPagePiece {
  bool is_field = false;
  int x = 0;          // left edge, 0.01 inch from the page's left
  int y = 0;          // top edge, 0.01 inch down from the page's top
  std::string text;   // the static text, or the field's name ("@To")
};

// Writes the cover page; false with a reason when it cannot.
bool MakeCoverPage(const std::string& dos_path, const std::vector<CoverPagePiece>& pieces, std::string& error);

// Reads "X,Y,TEXT" (TEXT may hold commas; "\n" in it stands for a line break).
bool ParsePiece(const std::string& argument, bool is_field, CoverPagePiece& piece);

}  // namespace cover
