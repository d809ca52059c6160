#include "platform/dos/command/command_processor.h"

#include <cctype>
#include <string_view>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_exec.h"

namespace dos {
namespace {

bool IsSwitchC(std::string_view word) {
  return word.size() >= 2 && word[0] == '/' && (word[1] == 'C' || word[1] == 'c');
}

// Re-forms a command tail whose SplitCommandTail gives back the words.
std::string JoinTail(const std::vector<std::string>& words, size_t from) {
  std::string tail;
  for (size_t i = from; i < words.size(); ++i) {
    if (i > from) tail += ' ';
    const std::string& w = words[i];
    bool quote = w.empty() || w.find_first_of(" \t") != std::string::npos;
    tail += quote ? "\"" + w + "\"" : w;
  }
  return tail;
}

}  // namespace

const char kCommandUsage[] =
    "usage: command /C program [arguments]\n"
    "  Starts the program as the DOS programs start theirs (a host program named\n"
    "  like it in lower case, found in the current directory, then on DOS_PATH,\n"
    "  else PATH) and ends with its exit code. Redirection, pipes and command separators\n"
    "  (< > | ; &) start nothing and end with 1. COMSPEC names this program for\n"
    "  the fax server's child programs.\n";

int CommandProcessorMain(const std::vector<std::string>& args, std::FILE* out) {
  if (args.size() == 1 && (args[0] == "/?" || args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kCommandUsage, out);
    return 0;
  }
  size_t at = 0;
  while (at < args.size() && !IsSwitchC(args[at])) ++at;  // other switches (/E:, /P) change nothing here
  if (at == args.size()) {
    std::fprintf(out, "Only COMMAND /C program [arguments] is supported\n%s", kCommandUsage);
    return 1;
  }
  std::vector<std::string> words;
  std::string glued = args[at].substr(2);  // "/Cprog" names the program at once
  if (!glued.empty()) words.push_back(glued);
  for (size_t i = at + 1; i < args.size(); ++i) words.push_back(args[i]);

  for (const auto& w : words) {
    if (w.find_first_of("<>|;&") != std::string::npos) {
      std::fprintf(out, "Syntax error: redirection, pipes and command separators are not supported\n");
      return 1;
    }
  }
  while (!words.empty() && words.front().empty()) words.erase(words.begin());
  if (words.empty()) return 0;

  int exit_code = 0;
  uint16_t error = Execute(words[0], JoinTail(words, 1), exit_code);
  if (error == kFileNotFound || error == kPathNotFound) {
    std::fprintf(out, "Bad command or file name\n");
    return 1;
  }
  if (error != kOk) {
    std::fprintf(out, "Access denied\n");
    return 1;
  }
  return exit_code;
}

}  // namespace dos
