// TIFFMEND <input file> <output file>
#include <cstdio>
#include <string>
#include <vector>

#include "dostools/tiffmend/tiffmend.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return tiffmend::Main(args, stdout);
}
