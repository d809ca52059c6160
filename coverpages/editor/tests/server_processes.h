// The processes of a test's desk: programs of this build (pagedesk, pagenote,
// pageslot) whose WIN16_DESK is the desk's socket.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace cover::test {

inline const std::vector<std::string> kServers{"pagenote", "pageslot"};

inline std::vector<pid_t> DeskProcesses(const std::filesystem::path& desk_socket,
                                        const std::vector<std::string>& programs = kServers) {
  const std::string desk = "WIN16_DESK=" + desk_socket.string();
  std::vector<pid_t> found;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
    std::ifstream in(entry.path() / "cmdline");
    std::string command;
    std::getline(in, command, '\0');
    bool wanted = false;
    for (const std::string& program : programs) wanted = wanted || command == std::string(VELMIRA_BIN) + "/" + program;
    if (!wanted) continue;
    // A process that has ended but is not reaped yet holds no environment.
    std::ifstream environment(entry.path() / "environ");
    std::string variable;
    while (std::getline(environment, variable, '\0')) {
      if (variable == desk) found.push_back(static_cast<pid_t>(std::atoi(entry.path().filename().c_str())));
    }
  }
  return found;
}

// Whether every such process has ended within `seconds` (a server looks
// for its container's window once a second).
inline bool DeskProcessesEnd(const std::filesystem::path& desk_socket, double seconds = 10,
                             const std::vector<std::string>& programs = kServers) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  while (!DeskProcesses(desk_socket, programs).empty()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace cover::test
