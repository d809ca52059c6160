/*
 * Hands the arguments to Run, prints its message to stdout or, on failure, stderr, and returns its
 * code.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "platform/unidrv/winprint.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string out;
  const int code = winprint::Run(args, &out);
  std::fputs(out.c_str(), code == 0 ? stdout : stderr);
  return code;
}
