// The display: composing a 640 x 480 top-level window with 30 painted
// children, and (with WIN16_DISPLAY=x11 and an X server) putting a changed
// window on the screen and waiting for the server to have it.
//
//   display_bench [--benchmark_...]                       composing only
//   WIN16_DISPLAY=x11 DISPLAY=:n display_bench            also the screen
//   WIN16_DISPLAY=x11 WIN16_X11_SHM=0 ... display_bench   the screen by PutImage
#include <benchmark/benchmark.h>

#include "platform/win16/display.h"
#include "platform/win16/gdi.h"

namespace {

using namespace win16;

LRESULT Plain(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProc(hwnd, message, wparam, lparam);
}

HWND Scene() {
  static const HWND top = [] {
    WNDCLASS wc;
    wc.lpfnWndProc = Plain;
    wc.hInstance = 0x0200;
    wc.lpszClassName = "Scene";
    RegisterClass(&wc);
    const HWND t = CreateWindow("Scene", "Scene", WS_VISIBLE, 0, 0, 640, 480, 0, 0, 0x0200, nullptr);
    for (int i = 0; i < 30; ++i) {
      const HWND c = CreateWindow("Scene", "", WS_CHILD | WS_VISIBLE, static_cast<int16_t>(10 + (i % 6) * 100),
                                  static_cast<int16_t>(10 + (i / 6) * 90), 90, 80, t, 0, 0x0200, nullptr);
      const HDC dc = GetDC(c);
      PatBlt(dc, 0, 0, 90, 40, BLACKNESS);
      ReleaseDC(c, dc);
    }
    return t;
  }();
  return top;
}

void Compose(benchmark::State& state) {
  const HWND top = Scene();
  DisplayFrame frame;
  for (auto _ : state) {
    ComposeWindow(top, &frame);
    benchmark::DoNotOptimize(frame.bits.data());
  }
}
BENCHMARK(Compose)->Unit(benchmark::kMicrosecond);

void PresentChanged(benchmark::State& state) {
  const HWND top = Scene();
  if (ActiveDisplay() == nullptr) {
    state.SkipWithError("no screen (WIN16_DISPLAY=x11 and DISPLAY)");
    return;
  }
  const HDC dc = GetDC(top);
  for (auto _ : state) {
    PatBlt(dc, 0, 0, 1, 1, DSTINVERT);
    DisplayFlush();
  }
  ReleaseDC(top, dc);
}
BENCHMARK(PresentChanged)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
