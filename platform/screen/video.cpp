#include "platform/screen/video.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/screen/dump.h"
#include "platform/screen/screen_state.h"

namespace screen {
namespace detail {
namespace {

std::unique_ptr<State> g_state;

void FillBlank(State& s) {
  for (int i = 0; i < kVideoBytes; i += 2) {
    s.cells[i] = ' ';
    s.cells[i + 1] = 0x07;
  }
}

std::unique_ptr<Backend> ChooseBackend() {
  const char* choice = std::getenv("DOS_SCREEN");
  const std::string_view setting = choice != nullptr ? choice : "";
  if (setting != "headless") {
    if (auto terminal = MakeTerminalBackend()) return terminal;
  }
  return MakeHeadlessBackend();
}

void Start(std::unique_ptr<Backend> backend = nullptr) {
  static bool exit_hook = false;
  if (!exit_hook) {
    std::atexit([] { Shutdown(); });
    exit_hook = true;
  }
  g_state = std::make_unique<State>();
  State& s = *g_state;
  const char* mode = std::getenv("DOS_VIDEO_MODE");
  s.mode = mode != nullptr && std::string_view(mode) == "7" ? kMonoMode : kColourMode;
  s.cursor_shape = s.mode == kMonoMode ? kMonoCursor : kColourCursor;
  FillBlank(s);
  if (const char* dump = std::getenv("DOS_SCREEN_DUMP")) s.dump_path = dump;
  s.backend = backend ? std::move(backend) : ChooseBackend();
}

// Refresh points come often (every KeyPressed), so the dump is made only
// when the screen differs from what was dumped last.
void WriteDump(State& s, bool always) {
  if (s.dump_path.empty()) return;
  ScreenSnapshot& last = s.dumped;
  const bool same = s.dumped_once && std::memcmp(last.cells.data(), s.cells, kVideoBytes) == 0 &&
                    last.cursor_address == s.cursor_address &&
                    last.cursor_shape == s.cursor_shape && last.mode == s.mode;
  if (same && !always) return;
  ReplaceFile(s.dump_path, FormatDump(s.cells, s.cursor_address, s.cursor_shape, s.mode));
  std::memcpy(last.cells.data(), s.cells, kVideoBytes);
  last.cursor_address = s.cursor_address;
  last.cursor_shape = s.cursor_shape;
  last.mode = s.mode;
  s.dumped_once = true;
}

}  // namespace

State& Screen() {
  if (!g_state) Start();
  return *g_state;
}

void RefreshNow(bool full) {
  State& s = Screen();
  if (s.suspended == 0) {
    s.backend->Render(s.cells, s.cursor_address, s.cursor_shape, s.mode, full);
  }
  WriteDump(s, false);
}

std::unique_ptr<Backend> ReplaceBackend(std::unique_ptr<Backend> backend) {
  if (!g_state) {
    Start(std::move(backend));
    return nullptr;
  }
  std::swap(g_state->backend, backend);
  return backend;
}

}  // namespace detail

using detail::Screen;

uint8_t* VideoMemory() { return Screen().cells; }

uint16_t VideoSegment() { return Screen().mode == kMonoMode ? 0xB000 : 0xB800; }

int VideoMode() { return Screen().mode; }

void SetVideoMode(int mode) {
  detail::State& s = Screen();
  s.mode = mode == kMonoMode ? kMonoMode : kColourMode;
  detail::FillBlank(s);
  s.cursor_address = 0;
  s.cursor_shape = s.mode == kMonoMode ? kMonoCursor : kColourCursor;
}

void SetCursorPosition(int column, int row) {
  column = std::clamp(column, 0, 255);
  row = std::clamp(row, 0, 255);
  Screen().cursor_address = static_cast<uint16_t>(row * kColumns + column);
}

int CursorColumn() { return Screen().cursor_address % kColumns; }
int CursorRow() { return Screen().cursor_address / kColumns; }
uint16_t CursorAddress() { return Screen().cursor_address; }
void SetCursorAddress(uint16_t address) { Screen().cursor_address = address; }
uint16_t CursorShape() { return Screen().cursor_shape; }
void SetCursorShape(uint16_t shape) { Screen().cursor_shape = shape; }

namespace {

// Moves rows of the clipped rectangle by lines (up when positive) and
// blanks the rows left free.
void Scroll(int left, int top, int right, int bottom, int lines, uint8_t attr) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, kColumns - 1);
  bottom = std::min(bottom, kRows - 1);
  if (left > right || top > bottom) return;
  uint8_t* cells = Screen().cells;
  const int height = bottom - top + 1;
  const int width = (right - left + 1) * 2;
  if (lines == 0 || std::abs(lines) >= height) lines = height;
  const auto row_at = [&](int row) { return cells + (row * kColumns + left) * 2; };
  if (lines > 0) {
    for (int row = top; row + lines <= bottom; ++row) {
      std::memcpy(row_at(row), row_at(row + lines), width);
    }
  } else {
    for (int row = bottom; row + lines >= top; --row) {
      std::memcpy(row_at(row), row_at(row + lines), width);
    }
  }
  const int first_free = lines > 0 ? bottom - lines + 1 : top;
  for (int row = first_free; row < first_free + std::abs(lines); ++row) {
    uint8_t* cell = row_at(row);
    for (int i = 0; i < width; i += 2) {
      cell[i] = ' ';
      cell[i + 1] = attr;
    }
  }
}

}  // namespace

void ScrollUp(int left, int top, int right, int bottom, int lines, uint8_t attr) {
  if (lines < 0) return;
  Scroll(left, top, right, bottom, lines, attr);
}

void ScrollDown(int left, int top, int right, int bottom, int lines, uint8_t attr) {
  if (lines < 0) return;
  const int height = std::min(bottom, kRows - 1) - std::max(top, 0) + 1;
  if (lines == 0) lines = height;
  Scroll(left, top, right, bottom, -lines, attr);
}

ScreenSnapshot SaveScreen() {
  const detail::State& s = Screen();
  ScreenSnapshot snapshot;
  std::memcpy(snapshot.cells.data(), s.cells, kVideoBytes);
  snapshot.mode = s.mode;
  snapshot.cursor_address = s.cursor_address;
  snapshot.cursor_shape = s.cursor_shape;
  return snapshot;
}

void RestoreScreen(const ScreenSnapshot& snapshot) {
  detail::State& s = Screen();
  s.mode = snapshot.mode == kMonoMode ? kMonoMode : kColourMode;
  std::memcpy(s.cells, snapshot.cells.data(), kVideoBytes);
  s.cursor_address = snapshot.cursor_address;
  s.cursor_shape = snapshot.cursor_shape;
}

void Refresh() { detail::RefreshNow(false); }

void DumpScreen() { detail::WriteDump(Screen(), true); }

void Beep() { Screen().backend->Beep(); }

bool IsHeadless() { return Screen().backend->Headless(); }

void SuspendForChild() {
  detail::State& s = Screen();
  if (s.suspended == 0) {
    detail::RefreshNow(false);
    s.backend->Suspend();
  }
  ++s.suspended;
}

void ResumeAfterChild() {
  detail::State& s = Screen();
  if (s.suspended == 0) return;
  if (--s.suspended == 0) {
    s.backend->Resume();
    detail::RefreshNow(true);
  }
}

void Shutdown() {
  if (!detail::g_state) return;
  detail::State& s = *detail::g_state;
  s.suspended = 0;
  detail::RefreshNow(false);
  detail::WriteDump(s, true);
  detail::g_state.reset();
}

}  // namespace screen
