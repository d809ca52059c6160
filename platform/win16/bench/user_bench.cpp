// SendMessage to a window of the same process, a posted message's round trip
// through the queue (PostMessage, GetMessage, DispatchMessage), and TextOut of
// a 60-character line at 12 points.
//
//   user_bench [--benchmark_...]     time per call
#include <benchmark/benchmark.h>

#include "platform/win16/fonts.h"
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

// A 60-character line in Arial at 12 points (16 pixels) on a one-bit bitmap.
void BM_TextOut60At12Points(benchmark::State& state) {
  const HDC dc = CreateCompatibleDC(0);
  const HBITMAP page = CreateCompatibleBitmap(dc, 1728, 64);
  SelectObject(dc, page);
  const HFONT font = CreateFont(-16, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  SelectFont(dc, font);
  const char line[] = "Please find attached the signed contract for the new office.";
  static_assert(sizeof line - 1 == 60);
  for (auto _ : state) benchmark::DoNotOptimize(TextOut(dc, 4, 4, line, 60));
  SelectFont(dc, 0);
  DeleteFont(font);
  DeleteDC(dc);
  DeleteObject(page);
}
BENCHMARK(BM_TextOut60At12Points);

}  // namespace

BENCHMARK_MAIN();
