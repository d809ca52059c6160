// Painting a full dialog: every standard control kind (the tests' dialog of
// every control in every state) painted anew, frame included, and composed
// for the screen; with WIN16_DISPLAY=x11 and an X server also put on it and
// waited for.
//
//   paint_bench                               the null display
//   WIN16_DISPLAY=x11 DISPLAY=:n paint_bench  the X display
#include <benchmark/benchmark.h>

#include <string>

#include "platform/win16/nonclient.h"
#include "platform/win16/tests/all_controls.h"

namespace {

using namespace win16;

void PaintAll(HWND hwnd) {
  SendMessage(hwnd, WM_NCPAINT, 1, 0);
  InvalidateRect(hwnd, nullptr, 1);
  UpdateWindow(hwnd);
  for (HWND c = GetWindow(hwnd, GW_CHILD); c != 0; c = GetWindow(c, GW_HWNDNEXT))
    if (GetWindowLong(c, GWL_STYLE) & WS_CHILD) PaintAll(c);
}

void BM_PaintDialog(benchmark::State& state) {
  const HWND dialog = all_controls::Make(state.range(0) != 0);
  const bool screen = std::string(DisplayName()) != "null";
  WPARAM check = 0;
  for (auto _ : state) {
    // One box changes each time, so that every frame is new to the screen.
    SendMessage(all_controls::Item(dialog, all_controls::kCheckOff), BM_SETCHECK, check ^= 1, 0);
    PaintAll(dialog);
    if (screen) {
      DisplayFlush();
    } else {
      DisplayFrame f;
      ComposeWindow(dialog, &f);
      benchmark::DoNotOptimize(f.bits.data());
    }
  }
  state.SetLabel(std::string(screen ? "x11" : "null") + (state.range(0) ? ", three-dimensional" : ", plain"));
  DestroyWindow(dialog);
}
BENCHMARK(BM_PaintDialog)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
