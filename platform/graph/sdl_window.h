// The graphics screen in a real window: an SDL2 window showing the frame
// scaled by a whole factor (nearest dots, so the window's dots are the
// frame's), whose keys become BIOS keys as the text screen's terminal gives
// them: named keys with their modifiers through screen::BiosKeyFor, typed
// characters through their code page byte.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/screen/backend.h"

namespace graph {

class SdlWindow {
 public:
  // Opens the window; nullptr, with the reason in error, when there is no
  // display or SDL cannot start. scale 0 picks the largest factor up to 2
  // that fits the display.
  static std::unique_ptr<SdlWindow> Open(int width, int height, int scale, const std::string& title,
                                         std::string& error);
  virtual ~SdlWindow() = default;

  // Shows the frame: width x height colour indexes.
  virtual void Show(const std::vector<uint8_t>& colours) = 0;
  // Waits up to timeout_ms (-1: without limit) for a key; kEnd once the
  // window is closed.
  virtual screen::PollResult Poll(int timeout_ms, screen::KeyEvent& key) = 0;
};

}  // namespace graph
