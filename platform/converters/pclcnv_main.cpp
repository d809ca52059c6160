// PCLCNV.COM: the printer utility run around text reports.
#include "platform/converters/converters.h"

int main(int argc, char** argv) { return converters::PclCnvMain({argv + 1, argv + argc}); }
