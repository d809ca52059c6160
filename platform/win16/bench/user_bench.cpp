// SendMessage to a window of the same process, and a posted message's round
// trip through the queue (PostMessage, GetMessage, DispatchMessage).
//
//   user_bench [--benchmark_...]     time per call
#include <benchmark/benchmark.h>

#include "platform/win16/user.h"

namespace {

using namespace win16;

LRESULT EchoProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_USER) return lparam + wparam;
  return DefWindowProc(hwnd, message, wparam, lparam);
}

HWND Window() {
  static const HWND hwnd = [] {
    WNDCLASS wc;
    wc.lpfnWndProc = EchoProc;
    wc.hInstance = 0x0200;
    wc.lpszClassName = "Echo";
    RegisterClass(&wc);
    return CreateWindow("Echo", "", 0, 0, 0, 10, 10, 0, 0, 0x0200, nullptr);
  }();
  return hwnd;
}

void BM_SendMessage(benchmark::State& state) {
  const HWND hwnd = Window();
  LPARAM sum = 0;
  for (auto _ : state) {
    sum = SendMessage(hwnd, WM_USER, 1, sum);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_SendMessage);

void BM_PostGetDispatch(benchmark::State& state) {
  const HWND hwnd = Window();
  MSG m;
  for (auto _ : state) {
    PostMessage(hwnd, WM_USER, 1, 2);
    GetMessage(&m, 0, 0, 0);
    benchmark::DoNotOptimize(DispatchMessage(&m));
  }
}
BENCHMARK(BM_PostGetDispatch);

}  // namespace

BENCHMARK_MAIN();
