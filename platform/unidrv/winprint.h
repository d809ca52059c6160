// winprint, the print front end: prints a file to the default printer
// WIN.INI names, as a Windows program would. PostScript and PDF pages are
// rendered by Ghostscript (-dSAFER) at the printer's resolution and page
// size and put on the page unscaled; any other file is printed as text in
// the printer's fixed font ("Roman 10cpi", 10 characters an inch, 6 lines
// an inch), half-inch margins, tabs every 8 columns, a form feed starting a
// new page.
//
//   winprint [/LANDSCAPE] [/PAPER=A4|LETTER|LEGAL] FILE
#pragma once

#include <string>
#include <vector>

namespace winprint {

// Runs the command; what it has to say goes to `out`. 0 when every page was
// printed, 1 when the job failed, 2 for a wrong command line.
int Run(const std::vector<std::string>& args, std::string* out);

}  // namespace winprint
