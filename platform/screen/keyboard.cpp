#include "platform/screen/keyboard.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/screen/screen_state.h"

namespace screen {

using detail::KeyEvent;
using detail::PollResult;
using detail::Screen;
using detail::State;

namespace detail {

bool PumpKeys(int timeout_ms) {
  State& s = Screen();
  KeyEvent key;
  bool any = false;
  for (;;) {
    const PollResult result = s.backend->Poll(any ? 0 : timeout_ms, key);
    if (result == PollResult::kEnd) return any;
    if (result == PollResult::kNone) return true;
    any = true;
    if (key.mouse) {
      s.buffer.push_back(key);
      continue;
    }
    if (key.key == 0x5200) s.insert_on = !s.insert_on;
    const uint8_t flags = key.shift | (s.insert_on ? kInsertOn : 0);
    if (s.hook != nullptr && s.hook(key.key, flags)) continue;
    s.buffer.push_back(key);
  }
}

}  // namespace detail

namespace {

// A key read that can never be answered ends the program rather than hang:
// this happens only headless, when the key script is used up.
[[noreturn]] void NoMoreKeys() {
  std::fputs("screen: no more keys to read\n", stderr);
  std::exit(3);
}

// Mouse reports are for NextInput only: the key functions drop them.
void DropMouseReports(State& s) {
  while (!s.buffer.empty() && s.buffer.front().mouse) s.buffer.pop_front();
}

KeyEvent TakeKey() {
  State& s = Screen();
  DropMouseReports(s);
  while (s.buffer.empty()) {
    if (!detail::PumpKeys(-1)) NoMoreKeys();
    DropMouseReports(s);
  }
  const KeyEvent key = s.buffer.front();
  s.buffer.pop_front();
  s.shift = key.shift;
  return key;
}

}  // namespace

bool KeyPressed() {
  State& s = Screen();
  if (s.pending_scan >= 0) return true;
  detail::RefreshNow(false);
  DropMouseReports(s);
  if (s.buffer.empty()) detail::PumpKeys(0);
  DropMouseReports(s);
  return !s.buffer.empty();
}

bool NextInput(InputEvent& input, int timeout_ms) {
  State& s = Screen();
  detail::RefreshNow(false);
  if (s.buffer.empty()) {
    if (!detail::PumpKeys(timeout_ms)) NoMoreKeys();
    if (s.buffer.empty() && s.backend->InputEnded()) NoMoreKeys();
  }
  if (s.buffer.empty()) return false;
  const KeyEvent key = s.buffer.front();
  s.buffer.pop_front();
  input = InputEvent{};
  input.is_mouse = key.mouse;
  if (key.mouse) {
    input.mouse = key.pointer;
  } else {
    input.key = key.key;
    s.shift = key.shift;
    input.shift = static_cast<uint8_t>(key.shift | (s.insert_on ? kInsertOn : 0));
  }
  return true;
}

void EnableMouse() {
  State& s = Screen();
  if (s.mouse_enabled) return;
  s.mouse_enabled = true;
  s.backend->EnableMouse();
}

uint8_t ReadKey() {
  State& s = Screen();
  if (s.pending_scan >= 0) {
    const auto scan = static_cast<uint8_t>(s.pending_scan);
    s.pending_scan = -1;
    return scan;
  }
  detail::RefreshNow(false);
  const KeyEvent key = TakeKey();
  const auto ascii = static_cast<uint8_t>(key.key & 0xFF);
  if (ascii == 0) s.pending_scan = key.key >> 8;
  return ascii;
}

void Delay(int ms) {
  detail::RefreshNow(false);
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return;
    detail::PumpKeys(static_cast<int>(left));
  }
}

uint16_t BiosReadKey() {
  detail::RefreshNow(false);
  return TakeKey().key;
}

bool BiosPeekKey(uint16_t& key) {
  State& s = Screen();
  detail::RefreshNow(false);
  DropMouseReports(s);
  if (s.buffer.empty()) detail::PumpKeys(0);
  DropMouseReports(s);
  if (s.buffer.empty()) return false;
  key = s.buffer.front().key;
  return true;
}

void WaitForKey() {
  State& s = Screen();
  if (s.pending_scan >= 0) return;
  detail::RefreshNow(false);
  while (s.buffer.empty()) {
    if (!detail::PumpKeys(-1)) NoMoreKeys();
  }
}

uint8_t ShiftFlags() {
  const State& s = Screen();
  return s.shift | (s.insert_on ? kInsertOn : 0);
}

void SetKeyHook(KeyHook hook) { Screen().hook = hook; }

}  // namespace screen
