// PGSHOW: the TIFF viewer the DOS client starts for TIFF documents
// ("-r0 -i1 " and the file). Pages are read through the image library's
// reader host with the TIFF reader plug-in (which decodes Group 3 and
// Group 4), made one bit deep (a set bit white, as the DCX viewer's rows
// are), and shown with the same view, panel, help and keys as PAGEPEEK.
//
//   PGSHOW [-rN] [-iN] file
//
// -r gives the rotation in quarter turns; only 0 (as stored) is shown. -i
// gives the page to show first, from 1 (default 1). Without a file the
// program ends at once with 0. Exit codes: 0 after Esc, 1 when graphics
// cannot start, 2 when the file cannot be read as a TIFF file (a line says
// why), 3 for a bad command line. The reader plug-in is PGSHOW_READER, else
// irdtiff.so in the build's library folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dostools/pagepeek/page_view.h"

namespace imgx {
struct PageImage;
}

namespace pagepeek {

// A page ready for the view: rows of RowBytes() bytes, a set bit white.
struct OneBitPage {
  PageGeometry geometry;
  std::vector<uint8_t> rows;
};

// Makes a page read by the reader host one bit deep: a dot is white when its
// colour is at least half bright.
OneBitPage MakeOneBit(const imgx::PageImage& image);

int PgShowMain(int argc, char** argv);

}  // namespace pagepeek
