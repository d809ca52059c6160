// PGPRINT.EXE: see platform/gammafax/tools.h.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/gammafax/tools.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return gammafax::PgprintMain(args, stdout);
}
