// SendMessage round trips: to a window of the same process, and to a window
// of another process (desk_peer) through the desk, with a desk of its own in
// a temporary folder.
//
//   desk_bench [--benchmark_...]     time per round trip
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/win16/desk.h"
#include "platform/win16/user.h"

namespace {

using namespace win16;

constexpr UINT kAdd = WM_USER + 1;  // desk_peer answers wParam + lParam

LRESULT AddProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kAdd) return wparam + lparam;
  return DefWindowProc(hwnd, message, wparam, lparam);
}

// The desk and peer programs are looked for beside this executable. readlink writes no terminator,
// hence the byte kept back for it.
std::string Bin() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return ".";
  self[n] = '\0';
  return std::filesystem::path(self).parent_path().string();
}

struct Session {
  std::string dir;
  pid_t peer = -1;
  int to_peer = -1;
  HWND local = 0;
  HWND remote = 0;

  Session() {
    char tmpl[] = "/tmp/desk_bench.XXXXXX";
    dir = mkdtemp(tmpl);
    // Set before the fork, so that the peer inherits both variables and reaches the same desk.
    setenv("WIN16_DESK", (dir + "/desk.sock").c_str(), 1);
    setenv("WIN16_DESK_PROGRAM", (Bin() + "/win16desk").c_str(), 1);
    WNDCLASS wc;
    wc.lpfnWndProc = AddProc;
    wc.lpszClassName = "BenchAdd";
    RegisterClass(&wc);
    local = CreateWindow("BenchAdd", "", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);

    int in[2], out[2];
    // dup2 copies lose the close-on-exec flag, so the peer keeps just descriptors 0 and 1. If it
    // also held in[1], closing to_peer would not give it end of input.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    const std::string program = Bin() + "/desk_peer";
    peer = fork();
    if (peer == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      execl(program.c_str(), program.c_str(), "bench", nullptr);
      // Reached when execl fails; _exit skips the exit handlers and buffered output copied from
      // the parent.
      _exit(127);
    }
    close(in[0]);
    // With this copy closed, a peer that dies early ends the read loop instead of leaving it
    // blocked.
    close(out[1]);
    to_peer = in[1];
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    // "ready 42" makes remote 42; any other line leaves it 0, and the cross-process benchmark
    // skips itself.
    if (line.rfind("ready ", 0) == 0) remote = static_cast<HWND>(std::stoi(line.substr(6)));
  }

  ~Session() {
    // Closing comes before the blocking wait, because end of input is all the peer is sent.
    if (to_peer >= 0) close(to_peer);
    if (peer > 0) waitpid(peer, nullptr, 0);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Session& S() {
  static Session session;
  return session;
}

void BM_SendMessageSameProcess(benchmark::State& state) {
  const HWND hwnd = S().local;
  LPARAM sum = 0;
  for (auto _ : state) {
    sum = SendMessage(hwnd, kAdd, 1, sum);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_SendMessageSameProcess);

void BM_SendMessageAcrossProcesses(benchmark::State& state) {
  const HWND hwnd = S().remote;
  if (hwnd == 0) {
    state.SkipWithError("desk_peer did not start");
    return;
  }
  LPARAM sum = 0;
  for (auto _ : state) {
    sum = SendMessage(hwnd, kAdd, 1, sum);
    benchmark::DoNotOptimize(sum);
  }
  // Each answer is the previous sum plus 1, so N round trips must end at N; a lost or wrong answer
  // shows here.
  if (sum != static_cast<LPARAM>(state.iterations())) state.SkipWithError("wrong answers");
}
BENCHMARK(BM_SendMessageAcrossProcesses)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
