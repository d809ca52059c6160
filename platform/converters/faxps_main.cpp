// FAXPS.EXE: PostScript to the named fax file.
#include "platform/converters/converters.h"

int main(int argc, char** argv) { return converters::FaxPsMain({argv + 1, argv + argc}); }
