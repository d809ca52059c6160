// USPRINT.EXE: PostScript to fax page files in the working directory.
#include "platform/converters/converters.h"

int main(int argc, char** argv) { return converters::UsPrintMain({argv + 1, argv + argc}); }
