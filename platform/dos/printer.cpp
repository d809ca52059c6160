// The printer ports.
//
// A job is collected in memory from the open (or first character) to the
// close and delivered whole, so that jobs of several programs printing to one
// sink never interleave: a file sink is appended to under an exclusive lock
// of its own, a command sink gets one run of the command per job, its input
// being the job. The command is split into words like a DOS command tail and
// started without a shell; its output and messages go to /dev/null, since a
// full-screen program may own the terminal while it prints.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_exec.h"
#include "platform/dos/drives.h"
#include "platform/dos/printer.h"
#include "platform/dos/printer_sink.h"
#include "platform/dos/share_modes.h"

extern char** environ;

namespace dos {
namespace {

constexpr uint8_t kReady = 0x90;      // selected, not busy
constexpr uint8_t kNotReady = 0x28;   // I/O error, out of paper

struct Sink {
  bool command = false;
  std::string target;  // host file, or the command text
};

Sink SinkOf(int port) {
  Sink sink;
  std::string name = "DOS_LPT" + std::to_string(port + 1);
  const char* value = std::getenv(name.c_str());
  std::string v = value != nullptr ? value : "";
  if (v.empty()) {
    char buf[4096];
    std::string cwd = getcwd(buf, sizeof buf) != nullptr ? buf : ".";
    sink.target = cwd + "/LPT" + std::to_string(port + 1) + ".PRN";
  } else if (v[0] == '|') {
    sink.command = true;
    sink.target = v.substr(1);
  } else if (v[0] == '/') {
    sink.target = v;
  } else {
    std::string host = HostPathOf(v);
    sink.target = host.empty() ? v : host;
  }
  return sink;
}

bool CommandStartable(const std::string& program) {
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string p = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    std::string dir = p.substr(start, end - start);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + program;
    struct stat st{};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return true;
    start = end + 1;
  }
  return false;
}

bool WriteWhole(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

uint16_t DeliverToFile(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return kWriteFault;
  LockForAppend(fd);
  bool ok = WriteWhole(fd, bytes);
  if (close(fd) != 0) ok = false;
  return ok ? kOk : kWriteFault;
}

uint16_t DeliverToCommand(const std::string& command, const std::string& bytes) {
  std::vector<std::string> words = SplitCommandTail(command);
  if (words.empty()) return kWriteFault;
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return kWriteFault;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  ChildAttributes(attributes);
  pid_t pid = 0;
  int spawn_error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[0]);
  if (spawn_error != 0) {
    close(pipe_fds[1]);
    return kWriteFault;
  }

  // A command that ends without reading its input must not end this program
  // through SIGPIPE: block it while writing and take away what the write raised.
  sigset_t pipe_set, old_set, pending;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
  sigpending(&pending);
  bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  bool ok = WriteWhole(pipe_fds[1], bytes);
  close(pipe_fds[1]);
  if (!ok && !was_pending) {
    timespec zero{0, 0};
    sigtimedwait(&pipe_set, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old_set, nullptr);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return kWriteFault;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
  return ok ? kOk : kWriteFault;
}

struct BiosJobs {
  std::array<std::string, 3> bytes;
  std::array<int, 3> status{0, 0, 0};  // status taken at the job's first character
  // The drive state is made first so that it outlives the jobs delivered at exit.
  BiosJobs() { CurrentDrive(); }
  ~BiosJobs() {
    for (int port = 0; port < 3; ++port) DeliverPrintJob(port, bytes[port]);
  }
};

BiosJobs& Jobs() {
  static BiosJobs jobs;
  return jobs;
}

}  // namespace

int PortOfDevice(const std::string& device_name) {
  if (device_name == "LPT1") return 0;
  if (device_name == "LPT2") return 1;
  if (device_name == "LPT3") return 2;
  return -1;
}

uint16_t DeliverPrintJob(int port, const std::string& bytes) {
  if (port < 0 || port > 2) return kWriteFault;
  if (bytes.empty()) return kOk;
  Sink sink = SinkOf(port);
  return sink.command ? DeliverToCommand(sink.target, bytes) : DeliverToFile(sink.target, bytes);
}

uint8_t PrinterStatus(int port) {
  if (port < 0 || port > 2) return kNotReady;
  Sink sink = SinkOf(port);
  if (sink.command) {
    std::vector<std::string> words = SplitCommandTail(sink.target);
    return !words.empty() && CommandStartable(words[0]) ? kReady : kNotReady;
  }
  struct stat st{};
  if (stat(sink.target.c_str(), &st) == 0) {
    bool kind_ok = S_ISREG(st.st_mode) || S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode);
    return kind_ok && access(sink.target.c_str(), W_OK) == 0 ? kReady : kNotReady;
  }
  size_t slash = sink.target.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : sink.target.substr(0, slash));
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(dir.c_str(), W_OK | X_OK) == 0
             ? kReady
             : kNotReady;
}

uint8_t PrinterWriteChar(int port, uint8_t ch) {
  if (port < 0 || port > 2) return kNotReady;
  BiosJobs& jobs = Jobs();
  if (jobs.bytes[port].empty() && AppendToOpenPrinterFile(port, static_cast<char>(ch))) return kReady;
  if (jobs.bytes[port].empty()) jobs.status[port] = PrinterStatus(port);
  if (jobs.status[port] != kReady) return static_cast<uint8_t>(jobs.status[port]);
  jobs.bytes[port].push_back(static_cast<char>(ch));
  return kReady;
}

void PrinterEndJob(int port) {
  if (port < 0 || port > 2) return;
  BiosJobs& jobs = Jobs();
  DeliverPrintJob(port, jobs.bytes[port]);
  jobs.bytes[port].clear();
}

}  // namespace dos
