// LASERFAX.EXE: PCL to a DCX file or to numbered TIFF pages.
#include "platform/converters/converters.h"

int main(int argc, char** argv) { return converters::LaserFaxMain({argv + 1, argv + argc}); }
