// The headless backend: nothing is shown (the dump, written by the screen
// itself, is what a test reads), and keys come from the key script and the
// FIFO of the settings (keyboard.h).
//
// The FIFO is opened for reading and writing, so that it never reports an
// end when a writer closes it: writers may come and go while the program
// runs. Only complete lines are taken, so a writer's line is never split
// into two scripts.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/screen/screen_state.h"

namespace screen::detail {
namespace {

using Clock = std::chrono::steady_clock;

class HeadlessBackend : public Backend {
 public:
  HeadlessBackend() {
    if (const char* script = std::getenv("DOS_SCREEN_KEYS")) LoadScript(script);
    if (const char* fifo = std::getenv("DOS_SCREEN_FIFO"); fifo != nullptr && *fifo) {
      OpenFifo(fifo);
    }
  }
  ~HeadlessBackend() override {
    if (fifo_ >= 0) close(fifo_);
  }
  HeadlessBackend(const HeadlessBackend&) = delete;
  HeadlessBackend& operator=(const HeadlessBackend&) = delete;

  void Render(const uint8_t*, uint16_t, uint16_t, int, bool) override {}
  // The key script belongs to this program: a child started meanwhile gets
  // none of it (keys for the child come through the FIFO, which this
  // program does not read while it waits for the child).
  void Suspend() override {
    if (const char* script = std::getenv("DOS_SCREEN_KEYS")) {
      saved_script_ = script;
      setenv("DOS_SCREEN_KEYS", "", 1);
    }
  }
  void Resume() override {
    if (saved_script_) setenv("DOS_SCREEN_KEYS", saved_script_->c_str(), 1);
    saved_script_.reset();
  }
  bool Headless() const override { return true; }
  bool InputEnded() const override { return queue_.empty() && fifo_ < 0; }

  PollResult Poll(int timeout_ms, KeyEvent& key) override {
    std::optional<Clock::time_point> deadline;
    if (timeout_ms >= 0) deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      ReadFifo();
      if (TakeReady(key)) return PollResult::kKey;
      if (queue_.empty() && fifo_ < 0 && !deadline) return PollResult::kEnd;
      const auto now = Clock::now();
      std::optional<Clock::time_point> until = deadline;
      if (wait_until_ && (!until || *wait_until_ < *until)) until = wait_until_;
      if (deadline && now >= *deadline) return PollResult::kNone;
      int sleep_ms = -1;
      if (until) {
        sleep_ms = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(*until - now).count()) + 1;
      }
      pollfd watch{fifo_, POLLIN, 0};
      poll(&watch, fifo_ >= 0 ? 1 : 0, sleep_ms);
    }
  }

 private:
  void LoadScript(std::string_view script) {
    std::string text(script);
    if (script.starts_with("@")) {
      std::ifstream file{std::string(script.substr(1))};
      if (!file) {
        std::fprintf(stderr, "screen: DOS_SCREEN_KEYS: cannot read %s\n", text.c_str() + 1);
        return;
      }
      std::ostringstream content;
      content << file.rdbuf();
      text = content.str();
    }
    Append(text, "DOS_SCREEN_KEYS");
  }

  void Append(std::string_view script, const char* source) {
    std::vector<ScriptKey> keys;
    std::string error;
    if (!ParseKeyScript(script, keys, error)) {
      std::fprintf(stderr, "screen: %s: %s\n", source, error.c_str());
    }
    queue_.insert(queue_.end(), keys.begin(), keys.end());
  }

  void OpenFifo(const char* path) {
    struct stat info {};
    if (stat(path, &info) != 0 && errno == ENOENT) mkfifo(path, 0600);
    const int fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) {
      std::fprintf(stderr, "screen: DOS_SCREEN_FIFO: %s is not a FIFO\n", path);
      if (fd >= 0) close(fd);
      return;
    }
    fifo_ = fd;
  }

  void ReadFifo() {
    if (fifo_ < 0) return;
    char chunk[4096];
    for (;;) {
      const ssize_t got = read(fifo_, chunk, sizeof chunk);
      if (got <= 0) break;
      partial_.append(chunk, static_cast<size_t>(got));
    }
    size_t end;
    while ((end = partial_.find('\n')) != std::string::npos) {
      Append(std::string_view(partial_).substr(0, end), "DOS_SCREEN_FIFO");
      partial_.erase(0, end + 1);
    }
  }

  // The next key when the script has one ready; passes pauses that have
  // run out and starts the clock of a pause just reached.
  bool TakeReady(KeyEvent& key) {
    while (!queue_.empty()) {
      const ScriptKey& next = queue_.front();
      if (next.wait_ms >= 0) {
        const auto now = Clock::now();
        if (!wait_until_) wait_until_ = now + std::chrono::milliseconds(next.wait_ms);
        if (now < *wait_until_) return false;
        wait_until_.reset();
        queue_.pop_front();
        continue;
      }
      key = KeyEvent{};
      key.key = next.key;
      key.shift = next.shift;
      key.mouse = next.mouse;
      key.pointer = next.pointer;
      queue_.pop_front();
      return true;
    }
    return false;
  }

  std::deque<ScriptKey> queue_;
  std::optional<Clock::time_point> wait_until_;
  int fifo_ = -1;
  std::optional<std::string> saved_script_;
  std::string partial_;
};

}  // namespace

std::unique_ptr<Backend> MakeHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

}  // namespace screen::detail
