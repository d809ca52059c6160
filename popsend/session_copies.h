// HOTSEND in a session of several processes. The process that serves the
// session (the host, which runs the terminal) runs every start of HOTSEND
// made in the session: a start from the session's shell loads the program
// as DOS would (its PSP, command tail and environment in the shared image)
// and hands it to the host through the session's loader entry, so that the
// copy that goes resident is one whose handlers the host serves, with the
// settings of that start; and an unload runs where the resident copy's files
// are open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/resident/machine.h"
#include "popsend/hotsend.h"

namespace popsend {

// The loader entry in the host's own segment (below the arena, never a
// program's memory).
inline constexpr resident::FarPtr kSessionLoader{0x0000, 0x0600};
inline constexpr uint16_t kSessionLoaderParagraphs = 1;

class SessionCopies {
 public:
  explicit SessionCopies(resident::Machine& machine);
  ~SessionCopies();
  SessionCopies(const SessionCopies&) = delete;
  SessionCopies& operator=(const SessionCopies&) = delete;

  // Registers the loader entry; the machine must serve its segment.
  void ServeLoader();
  // Runs the start of the HOTSEND that DOS loaded at psp; console gets the
  // start's text. Answers the exit code (0: the copy is resident here).
  int Start(uint16_t psp, std::string& console);
  // The resident copy, nullptr when none is in memory.
  HotSend* resident();
  // The session ends: a capture the resident copy had armed is dropped.
  void EndSession();

 private:
  void Sweep();

  resident::Machine& m_;
  std::vector<std::unique_ptr<HotSend>> copies_;
};

// From another process of the session: loads HOTSEND with the command tail
// and environment and has the host run its start. False when the host
// cannot be reached (nothing is loaded then); else code and console are the
// start's.
bool StartThroughSession(resident::Machine& machine, const std::string& tail, const std::vector<std::string>& env,
                         int& code, std::string& console);

// The clean-up of a session whose host is gone: a capture its copy had
// armed leaves no body behind.
void CleanUpDeadSession(const std::string& image);

}  // namespace popsend
