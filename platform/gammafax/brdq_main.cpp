// BRDQ.EXE: see platform/gammafax/brdq.h.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/gammafax/brdq.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return gammafax::BrdqMain(args, stdout);
}
