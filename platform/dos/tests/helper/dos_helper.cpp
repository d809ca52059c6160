// Child program of the tests. What it does depends on the name it was started
// under (the tests link it as "prog", "marker", "appender", "selfkill"):
//   marker FILE      creates FILE
//   appender FILE    appends its standard input to FILE
//   selfkill         ends by SIGKILL
//   any other name   appends its arguments, one per line, to $HELPER_OUT and
//                    ends with the exit code $HELPER_EXIT (default 0)
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  std::string self = argv[0];
  size_t slash = self.rfind('/');
  if (slash != std::string::npos) self = self.substr(slash + 1);
  if (self == "marker") {
    if (argc < 2) return 2;
    std::FILE* f = std::fopen(argv[1], "w");
    if (f == nullptr) return 2;
    std::fclose(f);
    return 0;
  }
  if (self == "appender") {
    if (argc < 2) return 2;
    std::FILE* f = std::fopen(argv[1], "ab");
    if (f == nullptr) return 2;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) std::fwrite(buf, 1, n, f);
    std::fclose(f);
    return 0;
  }
  if (self == "selfkill") {
    raise(SIGKILL);
    return 0;
  }
  if (const char* out = std::getenv("HELPER_OUT")) {
    std::FILE* f = std::fopen(out, "a");
    if (f == nullptr) return 2;
    for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
    std::fclose(f);
  }
  const char* code = std::getenv("HELPER_EXIT");
  return code != nullptr ? std::atoi(code) : 0;
}
