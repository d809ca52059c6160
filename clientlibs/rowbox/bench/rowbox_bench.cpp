// Keys through a list of a million items generated on demand: owner calls
// and time per key, with the owner drawing its rows (1) and drawing nothing
// (0, the control alone); at the end a line "row<TAB>..." for scripts/bench
// with Down's time a key.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "clientlibs/rowbox/rowbox.h"
#include "platform/win16/controls.h"
#include "platform/win16/display.h"

namespace {

using namespace win16;
using namespace rowbox;

constexpr uint32_t kCount = 1000000;
uint64_t g_calls = 0;
uint32_t g_finds = 0;
ListKey g_answer;

intptr_t Item(uint32_t n) {
  if (n == 0 || n > kCount) return 0;
  g_answer = MakeKey(n, 0, 0);
  return reinterpret_cast<intptr_t>(&g_answer);
}

intptr_t Data(WORD, uint32_t code, ListKey* key, intptr_t param) {
  ++g_calls;
  const uint32_t n = key ? KeyFirst(*key) : 0;
  switch (code) {
    case RBC_FIRST: return Item(1);
    case RBC_LAST: return Item(kCount);
    case RBC_NEXT: return Item(n + 1);
    case RBC_PREV: return n > 1 ? Item(n - 1) : 0;
    case RBC_ATINDEX: return Item(static_cast<uint32_t>(param) + 1);
    case RBC_EXISTS: return 1;
    case RBC_COUNT: return kCount;
    // Each find lands somewhere else, so the page is filled anew every time.
    case RBC_FIND: return Item(static_cast<uint32_t>((++g_finds * 7919ull) % kCount) + 1);
    default: return 0;
  }
}

bool g_paint = true;  // false: the owner draws nothing, to time the control alone
std::map<bool, double> g_down_ms;  // a Down key's milliseconds, painted and not

bool g_text = false;  // rows drawn as the client draws them: "Item n" in the list's colours

void Draw(WORD, ListKey* key, HDC dc, RECT row, BOOL selected, WORD) {
  if (!g_paint) return;
  if (!g_text) {
    PatBlt(dc, row.left, row.top, static_cast<int16_t>(row.right - row.left),
           static_cast<int16_t>(row.bottom - row.top), selected ? BLACKNESS : WHITENESS);
    return;
  }
  const HBRUSH back = CreateSolidBrush(GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  FillRect(dc, &row, back);
  DeleteObject(back);
  const std::string text = "Item " + std::to_string(KeyFirst(*key));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  RECT at{static_cast<int16_t>(row.left + 4), row.top, row.right, row.bottom};
  DrawText(dc, text.c_str(), -1, &at, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

LRESULT ParentProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == 0x0121) {  // WM_ENTERIDLE: the type-ahead box waits; close it
    PostKeyInput(VK_ESCAPE, 1, true);
    PostKeyInput(VK_ESCAPE, 1, false);
    return 0;
  }
  return DefWindowProc(hwnd, message, wparam, lparam);
}

// One key (vk), or with `ch` a character that opens the type-ahead box, whose
// one find moves the list before Escape closes it.
void Keys(benchmark::State& state, WORD vk, bool shift = false, bool multiple = false,
          char ch = 0) {
  g_paint = state.range(0) != 0;
  WNDCLASS wc;
  wc.lpfnWndProc = ParentProc;
  wc.hInstance = 0x0300;
  wc.lpszClassName = "BenchParent";
  RegisterClass(&wc);
  const HWND parent = CreateWindow("BenchParent", "", WS_VISIBLE, 0, 0, 400, 400, 0, 0, 0x0300,
                                   nullptr);
  const HWND list = CREATEQUENLORLISTBOX(parent, 1, WS_VISIBLE, 16, multiple, Data, Draw);
  MoveWindow(list, 0, 0, 300, 320, TRUE);  // 20 rows
  const HWND pane = GetWindow(GetWindow(list, GW_CHILD), GW_HWNDNEXT);
  RBSELECTFIRST(list);  // the anchor of Shift moves
  uint8_t keys[256] = {};
  keys[VK_SHIFT] = shift ? 0x80 : 0;
  SetKeyboardState(keys);
  SetFocus(list);
  g_calls = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (ch)
      SendMessage(list, WM_CHAR, static_cast<uint8_t>(ch), 0);
    else
      SendMessage(list, WM_KEYDOWN, vk, 0);
    UpdateWindow(pane);  // the rows the key uncovered are painted
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (vk == VK_DOWN && !shift && !ch) g_down_ms[g_paint] = ms / static_cast<double>(state.iterations());
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
  state.counters["owner_calls_per_key"] =
      static_cast<double>(g_calls) / static_cast<double>(state.iterations());
  DestroyWindow(parent);
  WEP(0);
}

// A whole page of 20 rows with their texts painted and composed for the
// screen (and, with WIN16_DISPLAY=x11 and an X server, put on it and
// waited for).
void BM_PaintPage(benchmark::State& state) {
  g_paint = g_text = true;
  WNDCLASS wc;
  wc.lpfnWndProc = ParentProc;
  wc.hInstance = 0x0300;
  wc.lpszClassName = "BenchPage";
  RegisterClass(&wc);
  const HWND parent = CreateWindow("BenchPage", "Page", WS_VISIBLE, 0, 0, 320, 340, 0, 0, 0x0300, nullptr);
  const HWND list = CREATEQUENLORLISTBOX(parent, 1, WS_VISIBLE | WS_BORDER, 16, FALSE, Data, Draw);
  MoveWindow(list, 0, 0, 300, 322, TRUE);  // 20 rows inside the border
  const HWND pane = GetWindow(GetWindow(list, GW_CHILD), GW_HWNDNEXT);
  RBSELECTFIRST(list);
  const bool screen = std::string(DisplayName()) != "null";
  for (auto _ : state) {
    // A line down each time, so that every frame is new to the screen.
    SendMessage(list, WM_VSCROLL, SB_LINEDOWN, 0);
    InvalidateRect(pane, nullptr, TRUE);
    UpdateWindow(pane);
    if (screen) {
      DisplayFlush();
    } else {
      DisplayFrame f;
      ComposeWindow(parent, &f);
      benchmark::DoNotOptimize(f.bits.data());
    }
  }
  state.SetLabel(screen ? "x11" : "null");
  g_text = false;
  DestroyWindow(parent);
  WEP(0);
}
BENCHMARK(BM_PaintPage)->Unit(benchmark::kMillisecond);

void BM_Down(benchmark::State& state) { Keys(state, VK_DOWN); }
void BM_PageDown(benchmark::State& state) { Keys(state, 0x22); }
void BM_ShiftEnd(benchmark::State& state) { Keys(state, 0x23, true, true); }
void BM_TypeAheadFind(benchmark::State& state) { Keys(state, 0, false, false, '5'); }
BENCHMARK(BM_Down)->Arg(1)->Arg(0);
BENCHMARK(BM_PageDown)->Arg(1)->Arg(0);
BENCHMARK(BM_ShiftEnd)->Arg(1)->Arg(0);
BENCHMARK(BM_TypeAheadFind)->Arg(1)->Arg(0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_down_ms.count(true) && g_down_ms.count(false))
    std::printf("row\t5 ROWBOX keys\tDown, a million rows, rows drawn\t%.4f ms\tthe control alone\t%.4f ms\t%.1f\t< 0.3 ms\n",
                g_down_ms[true], g_down_ms[false], g_down_ms[false] > 0 ? g_down_ms[true] / g_down_ms[false] : 0.0);
  return 0;
}
