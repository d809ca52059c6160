#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos/command/command_processor.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return dos::CommandProcessorMain(args, stdout);
}
