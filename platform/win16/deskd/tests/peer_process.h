// The other process of the desk's tests: desk_peer, driven through its
// standard input, one command a line, one answer a line.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/win16/user.h"

namespace desk_test {

using namespace win16;

// Runs this process's message loop until nothing is waiting.
inline void Pump() {
  MSG msg;
  while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
}

class Peer {
 public:
  // Starts desk_peer (or another program of the build that answers the
  // same way) with its window titled `title`; a `socket` other than empty
  // is its WIN16_DESK.
  explicit Peer(const std::string& title = "peer", const std::string& socket = "",
                const std::string& name = "desk_peer") {
    int in[2], out[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    const std::string program = std::string(VELMIRA_BIN) + "/" + name;
    pid_ = fork();
    if (pid_ == 0) {
      if (!socket.empty()) setenv("WIN16_DESK", socket.c_str(), 1);
      dup2(in[0], 0);
      dup2(out[1], 1);
      execl(program.c_str(), program.c_str(), title.c_str(), nullptr);
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
    const std::string ready = Line();
    EXPECT_EQ(ready.rfind("ready ", 0), 0u) << ready;
    if (ready.rfind("ready ", 0) == 0) hwnd_ = static_cast<HWND>(std::stoi(ready.substr(6)));
  }
  ~Peer() {
    if (pid_ > 0) {
      close(to_);  // end of input: the peer ends
      int status = 0;
      for (int i = 0; i < 500 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
    }
    close(from_);
  }

  // Sends a command and waits for its answer, serving this process's
  // messages meanwhile (the peer may send to us while it works).
  std::string Ask(const std::string& command) {
    const std::string line = command + "\n";
    EXPECT_EQ(write(to_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    return Line(true);
  }

  // Asks until the answer is not `nothing` (input reaches the peer a
  // moment after it was given), or five seconds pass; the last answer.
  std::string AskUntil(const std::string& command, const std::string& nothing) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::string answer = Ask(command);
    while (answer == nothing && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      answer = Ask(command);
    }
    return answer;
  }

  // The next line of the peer's output ("<eof>" when it ended, "<timeout>"
  // after 20 seconds).
  std::string Line(bool pump = false) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      const size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      if (std::chrono::steady_clock::now() > deadline) return "<timeout>";
      if (pump) Pump();
      pollfd p{from_, POLLIN, 0};
      if (poll(&p, 1, pump ? 2 : 100) <= 0) continue;
      char chunk[512];
      const ssize_t n = read(from_, chunk, sizeof chunk);
      if (n <= 0) return "<eof>";
      buffer_.append(chunk, n);
    }
  }

  void Kill() {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  HWND hwnd() const { return hwnd_; }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string buffer_;
  HWND hwnd_ = 0;
};

}  // namespace desk_test
