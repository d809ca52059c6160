// Inside the screen layer: the one screen of the process and the backend
// that shows it and gives its keys. Not for callers of the layer.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/screen/keyboard.h"
#include "platform/screen/video.h"

namespace screen::detail {

struct KeyEvent {
  uint16_t key = 0;
  uint8_t shift = 0;  // modifier bits of the shift flags
  // A mouse report instead of a key (key 0): see MouseInput in keyboard.h.
  bool mouse = false;
  MouseInput pointer;
};

enum class PollResult {
  kKey,   // key filled in
  kNone,  // nothing within the timeout
  kEnd,   // nothing can ever come (only for an unbounded wait)
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Shows cells, cursor and shape; the backend keeps what it showed last
  // and sends only what changed. full: everything, as after a resume.
  virtual void Render(const uint8_t* cells, uint16_t cursor_address,
                      uint16_t cursor_shape, int mode, bool full) = 0;
  // Waits up to timeout_ms (-1: without limit, 0: not at all) for a key.
  virtual PollResult Poll(int timeout_ms, KeyEvent& key) = 0;
  virtual void Beep() {}
  virtual void Suspend() {}
  virtual void Resume() {}
  virtual bool Headless() const = 0;
  // True when no input can ever come again (a used-up key script).
  virtual bool InputEnded() const { return false; }
  // Starts the mouse reports of the terminal.
  virtual void EnableMouse() {}
};

// The terminal backend, or nullptr when the terminal cannot be used.
std::unique_ptr<Backend> MakeTerminalBackend();
// The headless backend over the key script and the FIFO of the settings.
std::unique_ptr<Backend> MakeHeadlessBackend();

struct State {
  uint8_t cells[kVideoBytes];
  int mode = kColourMode;
  uint16_t cursor_address = 0;
  uint16_t cursor_shape = kColourCursor;

  // Text window, from 0, inclusive; text attribute.
  int window_left = 0, window_top = 0;
  int window_right = kColumns - 1, window_bottom = kRows - 1;
  uint8_t text_attr = 0x07;

  // Keyboard.
  std::deque<KeyEvent> buffer;
  int pending_scan = -1;  // second half of an extended key for ReadKey
  uint8_t shift = 0;      // modifiers of the last key that arrived
  bool insert_on = false;
  KeyHook hook = nullptr;

  std::unique_ptr<Backend> backend;
  std::string dump_path;
  ScreenSnapshot dumped;  // what the dump file holds
  bool dumped_once = false;
  int suspended = 0;
  bool mouse_enabled = false;
};

// Starts the screen with backend in place of the one the settings choose,
// or puts backend in the running screen's place; answers the backend it
// replaced (nullptr when the screen started now).
std::unique_ptr<Backend> ReplaceBackend(std::unique_ptr<Backend> backend);

// The screen, started on first use.
State& Screen();

// Shows the screen (everything when full) and writes the dump if it changed.
void RefreshNow(bool full);

// Moves what the backend has into the buffer, waiting up to timeout_ms for
// the first key; false when nothing can ever come.
bool PumpKeys(int timeout_ms);

}  // namespace screen::detail
