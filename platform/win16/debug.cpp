#include "platform/win16/debug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace win16 {

void OutputDebugString(const char* text) {
  const char* sink = std::getenv("WIN16_DEBUG");
  if (text == nullptr || sink == nullptr || *sink == '\0') return;
  if (std::strcmp(sink, "-") == 0) {
    std::fputs(text, stderr);
    return;
  }
  if (std::FILE* f = std::fopen(sink, "ab")) {
    std::fputs(text, f);
    std::fclose(f);
  }
}

}  // namespace win16
