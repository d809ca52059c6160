// Takes every message queued, as the application's message loop would
// (accelerators and the frames' keys first), without waiting for more.
#pragma once

#include "platform/winfw/winfw.h"

namespace winfw_test {

inline void PumpQueued(winfw::CWinApp& app) {
  win16::MSG msg;
  while (win16::PeekMessage(&msg, 0, 0, 0, win16::PM_REMOVE)) {
    if (!app.PreTranslateMessage(&msg)) {
      win16::TranslateMessage(&msg);
      win16::DispatchMessage(&msg);
    }
  }
}

}  // namespace winfw_test
