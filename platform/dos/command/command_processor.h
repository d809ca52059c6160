// The command processor stand-in that COMSPEC names: "command /C program
// arguments" starts the program as dos::Execute does (DOS program name
// resolution, an argument vector, no shell) and ends with its exit code.
// A command line holding a redirection or pipe character (< > |) or a
// command separator (; &) starts nothing: it prints an error and ends with 1,
// as does a program that cannot be found or started. "command /C" alone
// prints nothing and ends with 0.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace dos {

// args: the command line's words after the program name. Messages go to out.
int CommandProcessorMain(const std::vector<std::string>& args, std::FILE* out);

}  // namespace dos
