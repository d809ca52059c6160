// TIFFMEND: copies a received TIFF fax page, scan line by scan line, into a
// new TIFF file coded Group 3 one-dimensional, going on over lines that do
// not decode; an input name ending in a two-digit page number before its dot
// goes on with the following numbered files.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tiffmend {

// Exit codes.
enum Exit : int {
  kDone = 0,
  kUsage = 1,          // also: the input image structure could not be made
  kOutputStructure = 2,
  kNoInput = 3,
  kNoInputPage = 4,
  kNoOutput = 5,
  kNoOutputPage = 6,
  kNoOutputType = 7,
  kPagesLeft = 8,      // a series stopped at 99 with numbered pages left
  kWriteFailed = 9,
  kOutOfMemory = 100,
};

// The position of the two-digit page number in a name (two characters
// before its last "."), or -1 when it has fewer than three characters there.
int NumberPosition(const std::string& name);

// One file: the copy's exit code.
int CopyOne(const std::string& input, const std::string& output, void* in_structure, void* in_work,
            void* out_structure, void* out_work, void* line);

// The program: args are the command line's arguments; messages go to out.
int Main(const std::vector<std::string>& args, std::FILE* out);

}  // namespace tiffmend
