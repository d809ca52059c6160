// vcpmake: makes a cover page file with static texts and address-book
// fields, for tests and the demo tree.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "coverpages/editor/cover_page_maker.h"

namespace {

const char kUsage[] =
    "usage: vcpmake FILE.VCP [-t X,Y,TEXT]... [-f X,Y,@FIELD]...\n"
    "  -t X,Y,TEXT   a static text with its top left corner X, Y (0.01 inch from the\n"
    "                page's top left corner); \\n in TEXT breaks the line\n"
    "  -f X,Y,@NAME  an address-book field: @From @To @Company @FaxNumber @PhoneNumber\n"
    "                @Street @City @State @Country @Zip @Comment @Salutation @Text\n"
    "                @Pages @Date @Subject\n";

}  // namespace

// Exits with 0 after help or success, 1 when the file could not be made and 2 for a bad command
// line. Nothing is made until every piece has been parsed.
int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
                    std::strcmp(argv[1], "/?") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // The file name must come first, so an option in its place is refused.
  if (argc < 2 || argv[1][0] == '-') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::vector<cover::CoverPagePiece> pieces;
  for (int i = 2; i < argc; ++i) {
    bool field = std::strcmp(argv[i], "-f") == 0;
    cover::CoverPagePiece piece;
    // The test for a following argument stands before the parse that reads it, so a closing "-t"
    // without a value is reported as bad. The message names the option, not its value.
    if ((!field && std::strcmp(argv[i], "-t") != 0) || i + 1 >= argc || !cover::ParsePiece(argv[i + 1], field, piece)) {
      std::fprintf(stderr, "vcpmake: bad argument %s\n%s", argv[i], kUsage);
      return 2;
    }
    pieces.push_back(piece);
    // Steps over the value just parsed; the loop's own step then reaches the next option.
    ++i;
  }
  std::string error;
  if (!cover::MakeCoverPage(argv[1], pieces, error)) {
    std::fprintf(stderr, "vcpmake: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
