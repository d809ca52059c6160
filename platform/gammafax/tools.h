// The board's conversion and printing programs.
//
// PGCONV.EXE -q1 TEXTFILE TARGET: a text body set on fax pages, as a TIFF fax
// file. PGCONV.EXE -q0 SOURCE TARGET: received pages (SOURCE names page 001;
// pages 002, 003 ... of the same name follow) into one Group 4 TIFF file of
// all of them. Exit 0 done, 1 a bad command line, 2 the source cannot be read, 3
// the target cannot be written.
//
// PGPRINT.EXE MODE FILE PORT: prints a TIFF or DCX fax file on a DOS printer
// port ("LPT1" to "LPT3") through the print unit: "-m3 -s1 -x1" PCL raster
// at 150 dots per inch, "-m17" PostScript at 200. Exit 0 done, 1 a bad command line, 2 the file cannot be
// read, 3 the port cannot be written.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/faxnet/bitmap.h"

namespace gammafax {

int PgconvMain(const std::vector<std::string>& args, std::FILE* out);
int PgprintMain(const std::vector<std::string>& args, std::FILE* out);

}  // namespace gammafax
