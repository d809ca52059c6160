// For a layer that shows a program in place of the text screen (the graphics
// screen) and keeps the keyboard of this layer: it gives the screen a backend
// of its own, which the keyboard asks for keys and which is called at every
// refresh point (each key read, KeyPressed, Delay, Refresh), and it may take
// its keys from the headless key script and FIFO as the text screen does.
#pragma once

#include <memory>

#include "platform/screen/screen_state.h"

namespace screen {

using Backend = detail::Backend;
using KeyEvent = detail::KeyEvent;
using PollResult = detail::PollResult;

// Starts the screen with backend (the settings' choice of backend is not
// made, so no terminal is taken), or puts backend in the running screen's
// place. Answers the backend it replaced, nullptr when the screen started.
inline std::unique_ptr<Backend> ReplaceBackend(std::unique_ptr<Backend> backend) {
  return detail::ReplaceBackend(std::move(backend));
}

// The headless backend: keys from DOS_SCREEN_KEYS and DOS_SCREEN_FIFO.
inline std::unique_ptr<Backend> MakeHeadlessKeySource() { return detail::MakeHeadlessBackend(); }

}  // namespace screen
