// PGCONV.EXE: see platform/gammafax/tools.h.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/gammafax/tools.h"
#include "platform/resident/session_program.h"

int main(int argc, char** argv) {
  resident::JoinSession();  // a program of a pop-up session prints through its chains
  std::vector<std::string> args(argv + 1, argv + argc);
  return gammafax::PgconvMain(args, stdout);
}
