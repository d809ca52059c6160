// Child processes for tests that need more than one program at once.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace test_support {

// Runs body in a child process and returns its pid. The child ends with
// body's result as its exit code and never returns into the test.
template <typename Body>
pid_t Fork(Body body) {
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  return pid;
}

// The child's exit code; 128 + the signal for a child a signal ended; -1
// when pid is not a child of this process.
inline int ExitCode(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace test_support
