#include "server/counter_error.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/dos/dos_env.h"
#include "platform/screen/video.h"

namespace server {
namespace {

ExitHook g_exit_hook = &screen::Shutdown;

// A holder keeps the file for a few system calls; a short pause between
// attempts spares the file server without slowing the queue behind it.
constexpr auto kRetryPause = std::chrono::milliseconds(2);

}  // namespace

int CounterWaitSeconds() {
  std::string text = dos::GetEnv("VELMIRA_COUNTER_WAIT");
  if (text.empty() || text.size() > 9) return kDefaultCounterWaitSeconds;
  int seconds = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return kDefaultCounterWaitSeconds;
    seconds = seconds * 10 + (c - '0');
  }
  return seconds;
}

uint16_t OpenCounterFile(std::string_view path, bool create_missing, dos::Handle& handle,
                         bool& created, int wait_seconds) {
  created = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wait_seconds);
  for (;;) {
    uint16_t result = dos::Open(path, kCounterOpenMode, handle);
    if (result == dos::kOk) {
      // An empty counter file is one that another program has just made and
      // not yet written: open it again once its maker has let go. (The
      // maker's exclusive hold starts a moment after its create.) One that
      // stays empty is reported as the short file it is.
      uint32_t size = 0;
      if (dos::FileSize(handle, size) != dos::kOk || size > 0) return dos::kOk;
      dos::Close(handle);
      result = dos::kReadPastEnd;
      if (std::chrono::steady_clock::now() >= deadline) return result;
      std::this_thread::sleep_for(kRetryPause);
      continue;
    }
    if (result == dos::kInvalidName) return result;
    if (result == dos::kFileNotFound) {
      if (!create_missing) return result;
      result = dos::CreateNew(path, 0, handle);
      if (result == dos::kOk) {
        created = true;
        return result;
      }
      if (result == dos::kInvalidName) return result;
      // kFileExists: another program made it first; the next attempt opens
      // it as that program left it.
    }
    if (std::chrono::steady_clock::now() >= deadline) return result;
    std::this_thread::sleep_for(kRetryPause);
  }
}

void SetExitHook(ExitHook hook) { g_exit_hook = hook; }

void EndProgram(int exit_code) {
  if (g_exit_hook != nullptr) g_exit_hook();
  std::fflush(stdout);
  std::exit(exit_code);
}

void FatalLine(std::string_view text, int exit_code) {
  if (g_exit_hook != nullptr) g_exit_hook();
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  std::exit(exit_code);
}

void CounterError(uint16_t io_result) {
  if (io_result == 0) return;
  FatalLine("Fatal Error in Name.$NR file " + std::to_string(io_result), 1);
}

}  // namespace server
