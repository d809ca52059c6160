// The command loop of a test's other process: a thread reads one command a
// line from standard input, and `run` answers each with one line on
// standard output in the thread of the message loop, which runs meanwhile
// (so messages sent from other processes are served while it waits).
// Returns when the input ends.
#pragma once

#include <deque>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "platform/win16/user.h"

namespace desk_test {

inline void ServeCommands(const std::function<std::string(const std::string&)>& run) {
  using namespace win16;
  constexpr UINT kCommand = WM_USER + 100, kEnd = WM_USER + 101;
  static std::mutex mutex;
  static std::deque<std::string> commands;
  static const std::function<std::string(const std::string&)>* answer = nullptr;
  answer = &run;
  WNDCLASS wc;
  wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
    if (message != kCommand) return DefWindowProc(hwnd, message, wparam, lparam);
    for (;;) {
      std::string line;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (commands.empty()) break;
        line = commands.front();
        commands.pop_front();
      }
      std::cout << (*answer)(line) << std::endl;
    }
    return 0;
  };
  wc.lpszClassName = "PeerCommands";
  RegisterClass(&wc);
  const HWND listener = CreateWindow("PeerCommands", "", 0, 0, 0, 1, 1, 0, 0, 0, nullptr);
  std::thread([listener] {
    std::string line;
    while (std::getline(std::cin, line)) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        commands.push_back(line);
      }
      PostMessage(listener, kCommand, 0, 0);
    }
    PostMessage(listener, kEnd, 0, 0);
  }).detach();
  MSG msg;
  while (GetMessage(&msg, 0, 0, 0)) {
    if (msg.message == kEnd) break;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  std::cout.flush();
}

}  // namespace desk_test
