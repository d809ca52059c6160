// TextOut of a 60-character line at 12 points: on a one-bit bitmap at 96
// dpi, on a colour bitmap, and on a 200 dpi page of the DIB driver mapped in
// hundredths of an inch; and a whole page filled through the one-bit spans.
//
//   gdi_bench [--benchmark_...]     time per call
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/win16/fonts.h"
#include "platform/win16/gdi.h"

namespace {

using namespace win16;

const char kLine[] = "Fax to the Quenlor office, 12 pages, urgent; call back today";
static_assert(sizeof kLine - 1 == 60);

void TextLoop(benchmark::State& state, HDC dc, int16_t height) {
  const HFONT font = CreateFont(height, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  SelectObject(dc, font);
  TextOut(dc, 10, 10, kLine, 60);  // the glyphs cached
  for (auto _ : state) benchmark::DoNotOptimize(TextOut(dc, 10, 10, kLine, 60));
  SelectObject(dc, 0);
  DeleteObject(font);
}

void BM_TextOut12ptOneBit(benchmark::State& state) {
  const HDC dc = CreateCompatibleDC(0);
  const HBITMAP b = CreateCompatibleBitmap(dc, 800, 60);
  const HGDIOBJ old = SelectObject(dc, b);
  TextLoop(state, dc, -16);  // 12 points at 96 dpi
  SelectObject(dc, old);
  DeleteObject(b);
  DeleteDC(dc);
}
BENCHMARK(BM_TextOut12ptOneBit);

void BM_TextOut12ptColour(benchmark::State& state) {
  const HDC dc = CreateCompatibleDC(0);
  const HBITMAP b = CreateBitmap(800, 60, 1, 32, nullptr);
  const HGDIOBJ old = SelectObject(dc, b);
  SetTextColor(dc, RGB(0, 0, 128));
  TextLoop(state, dc, -16);
  SelectObject(dc, old);
  DeleteObject(b);
  DeleteDC(dc);
}
BENCHMARK(BM_TextOut12ptColour);

std::vector<uint8_t> Page() {
  std::vector<uint8_t> dib(48 + 216 * 2200, 0xFF);
  std::memset(dib.data(), 0, 48);
  const uint32_t fields[] = {40, 1728, 2200};
  std::memcpy(dib.data(), fields, sizeof fields);
  dib[12] = 1;
  dib[14] = 1;
  const uint32_t ppm = 7874;
  std::memcpy(dib.data() + 24, &ppm, 4);
  std::memcpy(dib.data() + 28, &ppm, 4);
  std::memset(dib.data() + 44, 0xFF, 3);
  return dib;
}

void BM_TextOut12ptPage200Dpi(benchmark::State& state) {
  std::vector<uint8_t> page = Page();
  const HDC dc = CreateDC("DIB", nullptr, nullptr, page.data());
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExt(dc, 100, -100);
  SetViewportExt(dc, 200, 200);
  TextLoop(state, dc, -17);  // 12 points is 1/6 inch: 17 hundredths, 34 dots
  DeleteDC(dc);
}
BENCHMARK(BM_TextOut12ptPage200Dpi);

void BM_FillPage200Dpi(benchmark::State& state) {
  std::vector<uint8_t> page = Page();
  const HDC dc = CreateDC("DIB", nullptr, nullptr, page.data());
  const RECT all{0, 0, 1728, 2200};
  for (auto _ : state) benchmark::DoNotOptimize(FillRect(dc, &all, GetStockObject(BLACK_BRUSH)));
  DeleteDC(dc);
}
BENCHMARK(BM_FillPage200Dpi);

}  // namespace

BENCHMARK_MAIN();
