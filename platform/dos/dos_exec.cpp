// Program execution.
//
// A DOS program name resolves to a host executable in a directory: the
// lower-case name first ("tiffmend.exe", then "tiffmend"; a name without an
// extension also tries ".com" and ".exe" as DOS does), each found without
// regard to case like any DOS path. A name with a directory part is looked
// for there only; a bare name in the current directory and then along the
// search path. The child gets an argument vector, never a shell command
// line, so nothing in a tail (a file name from a job file, say) can become a
// second command or a redirection.

#include "platform/dos/dos_exec.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

#include "platform/dos/dos_env.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/drives.h"

extern char** environ;

namespace dos {
namespace {

void (*g_suspend)() = nullptr;
void (*g_resume)() = nullptr;

std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

std::vector<std::string> Candidates(const std::string& name) {
  std::vector<std::string> out;
  auto add = [&](const std::string& c) {
    if (!c.empty() && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  };
  std::string lower = Lower(name);
  size_t dot = lower.rfind('.');
  if (dot != std::string::npos && dot > 0) {
    add(lower);
    add(lower.substr(0, dot));
  } else {
    add(lower);
    add(lower + ".com");
    add(lower + ".exe");
  }
  return out;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  char last = dir.back();
  if (last == '\\' || last == '/' || last == ':') return dir + name;
  return dir + (dir[0] == '/' ? "/" : "\\") + name;
}

struct Lookup {
  std::string executable;  // host path of a startable program
  bool not_executable = false;  // a file of the name exists but cannot run
  bool directory_missing = false;
};

void LookIn(const std::string& dir, const std::vector<std::string>& names, Lookup& result) {
  for (const auto& name : names) {
    std::string path = Join(dir, name);
    std::string host = HostPathOf(path);
    if (host.empty() && !path.empty() && path[0] == '/') host = path;  // outside every drive
    if (host.empty()) continue;
    struct stat st{};
    if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (access(host.c_str(), X_OK) == 0 && (st.st_mode & 0111) != 0) {
      result.executable = host;
      return;
    }
    result.not_executable = true;
  }
}

std::vector<std::string> SearchPath() {
  std::vector<std::string> dirs;
  std::string dos_path = GetEnv("DOS_PATH");
  char separator = ';';
  if (dos_path.empty()) {
    dos_path = GetEnv("PATH");
    separator = ':';
  }
  size_t start = 0;
  while (start <= dos_path.size()) {
    size_t end = dos_path.find(separator, start);
    if (end == std::string::npos) end = dos_path.size();
    std::string dir = dos_path.substr(start, end - start);
    if (!dir.empty()) dirs.push_back(dir);
    start = end + 1;
  }
  return dirs;
}

Lookup Resolve(std::string_view program, bool search_path) {
  Lookup result;
  std::string text(program);
  size_t cut = text.find_last_of("\\/:");
  std::string dir = cut == std::string::npos ? "" : text.substr(0, cut + 1);
  std::string name = cut == std::string::npos ? text : text.substr(cut + 1);
  if (name.empty()) return result;
  std::vector<std::string> names = Candidates(name);
  if (!dir.empty()) {
    LookIn(dir, names, result);
    if (result.executable.empty() && !result.not_executable) {
      std::string host = HostPathOf(dir + ".");
      if (host.empty() && dir[0] == '/') host = dir;
      struct stat st{};
      result.directory_missing = host.empty() || stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
    }
    return result;
  }
  LookIn("", names, result);
  if (!result.executable.empty() || !search_path) return result;
  for (const auto& d : SearchPath()) {
    LookIn(d, names, result);
    if (!result.executable.empty()) break;
  }
  return result;
}

}  // namespace

void ChildAttributes(posix_spawnattr_t& attributes) {
  posix_spawnattr_init(&attributes);
  sigset_t none, pipe_only;
  sigemptyset(&none);
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &pipe_only);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

std::string ResolveProgram(std::string_view program, bool search_path) {
  return Resolve(program, search_path).executable;
}

std::vector<std::string> SplitCommandTail(std::string_view tail) {
  std::vector<std::string> args;
  std::string current;
  bool in_word = false;
  bool quoted = false;
  for (char c : tail) {
    if (c == '\r' || c == '\n' || c == '\0') break;  // a DOS tail ends at its carriage return
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (in_word) args.push_back(current);
      current.clear();
      in_word = false;
    } else {
      current += c;
      in_word = true;
    }
  }
  if (in_word) args.push_back(current);
  return args;
}

uint16_t Execute(std::string_view program, std::string_view tail, int& exit_code) {
  exit_code = 0;
  Lookup found = Resolve(program, true);
  if (found.executable.empty()) {
    if (found.not_executable) return kAccessDenied;
    return found.directory_missing ? kPathNotFound : kFileNotFound;
  }
  std::vector<std::string> words = SplitCommandTail(tail);
  std::vector<char*> argv;
  argv.push_back(found.executable.data());
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  std::fflush(stdout);
  std::fflush(stderr);
  if (g_suspend != nullptr) g_suspend();
  pid_t pid = 0;
  posix_spawnattr_t attributes;
  ChildAttributes(attributes);
  int error = posix_spawn(&pid, found.executable.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  int status = 0;
  if (error == 0) {
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (g_resume != nullptr) g_resume();
  if (error != 0) {
    return error == ENOENT ? kFileNotFound : (error == EACCES || error == ENOEXEC || error == EPERM) ? kAccessDenied
                                                                                                  : kGeneralFailure;
  }
  exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 255;
  return kOk;
}

void SetChildHooks(void (*suspend)(), void (*resume)()) {
  g_suspend = suspend;
  g_resume = resume;
}

}  // namespace dos
