// Tests of the X11 display: an Xvfb of their own on a free display number,
// the picture of a window as the null display composes it (drawn in a child
// process that never opens the X display), a screenshot of the X window
// through xwd and ImageMagick, and xdotool.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win16/display.h"

namespace xvfb {

inline bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path == nullptr ? "/usr/bin:/bin" : path;
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// An Xvfb server on a display number of its own, told when it is ready
// (-displayfd). The number is drawn at random from a wide range rather than
// left to Xvfb, which takes the lowest free one: with many tests starting and
// ending at once, a new server could take the number of one that was just
// ending, whose clean-up then removed the new server's socket. A number in
// use makes Xvfb end at once, and another is tried.
class Server {
 public:
  Server() {
    if (!OnPath("Xvfb")) {
      error_ = "Xvfb is not installed";
      return;
    }
    installed_ = true;
    unsigned seed = static_cast<unsigned>(getpid()) * 2654435761u ^
                    static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 10 && display_.empty(); ++attempt) {
      seed = seed * 1103515245u + 12345u;
      Start(100 + static_cast<int>((seed >> 8) % 30000));
    }
    if (display_.empty() && error_.empty()) error_ = "Xvfb did not start";
  }
  ~Server() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool ok() const { return !display_.empty(); }
  bool installed() const { return installed_; }
  const std::string& display() const { return display_; }
  const std::string& error() const { return error_; }

 private:
  // Xvfb on :number; display_ is set once it says it is ready.
  void Start(int number) {
    int fds[2];
    if (pipe(fds) != 0) {
      error_ = "no pipe";
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      if (std::freopen("/dev/null", "w", stderr) == nullptr) _exit(127);
      const std::string name = ":" + std::to_string(number);
      execlp("Xvfb", "Xvfb", name.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "800x600x24",
             "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string said;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 20000) > 0) {
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      said += c;
    }
    close(fds[0]);
    if (said != std::to_string(number)) {  // the number was taken: Xvfb ended
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return;
    }
    display_ = ":" + said;
  }

  pid_t pid_ = -1;
  bool installed_ = false;
  std::string display_;
  std::string error_;
};

// A picture: each pixel 0xRRGGBB.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> rgb;
  // By GDI's rule for one bit: brightness above 128 is white.
  bool Black(size_t i) const {
    const uint32_t p = rgb[i];
    return (((p >> 16) & 0xFF) * 30 + ((p >> 8) & 0xFF) * 59 + (p & 0xFF) * 11) / 100 <= 128;
  }
};

inline Picture FromFrame(const win16::DisplayFrame& f) {
  Picture p{f.width, f.height, {}};
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) p.rgb.push_back(f.Pixel(x, y));
  return p;
}

// A PPM (P6, 8 bits a channel) or PBM (P1 or P4) as ImageMagick writes them.
inline Picture ParsePicture(const std::string& s) {
  Picture p;
  size_t i = 0;
  auto token = [&] {
    while (i < s.size() && (isspace(static_cast<unsigned char>(s[i])) || s[i] == '#')) {
      if (s[i] == '#') {
        while (i < s.size() && s[i] != '\n') ++i;
      } else {
        ++i;
      }
    }
    std::string t;
    while (i < s.size() && !isspace(static_cast<unsigned char>(s[i]))) t += s[i++];
    return t;
  };
  const std::string magic = token();
  if (magic != "P1" && magic != "P4" && magic != "P6") return p;
  p.width = std::atoi(token().c_str());
  p.height = std::atoi(token().c_str());
  const size_t n = static_cast<size_t>(p.width) * p.height;
  if (magic == "P6") {
    if (std::atoi(token().c_str()) != 255) return Picture{};
    ++i;
    for (size_t k = 0; k < n && i + 3 <= s.size(); ++k, i += 3) {
      const auto byte = [&](size_t at) { return static_cast<uint32_t>(static_cast<unsigned char>(s[at])); };
      p.rgb.push_back((byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2));
    }
  } else if (magic == "P1") {
    while (i < s.size() && p.rgb.size() < n) {
      if (s[i] == '0' || s[i] == '1') p.rgb.push_back(s[i] == '1' ? 0u : 0xFFFFFFu);
      ++i;
    }
  } else {
    ++i;  // the one white-space byte after the height
    const size_t row = (p.width + 7) / 8;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const size_t at = i + y * row + x / 8;
        const bool black = at < s.size() && ((static_cast<unsigned char>(s[at]) >> (7 - x % 8)) & 1);
        p.rgb.push_back(black ? 0u : 0xFFFFFFu);
      }
  }
  if (p.rgb.size() != n) p = Picture{};
  return p;
}

inline std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* f = popen(command.c_str(), "r")) {
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    pclose(f);
  }
  return out;
}

// The X window as the server shows it: xwd's dump through ImageMagick, in
// its colours.
inline Picture Screenshot(uint32_t window) {
  return ParsePicture(Capture("xwd -silent -id " + std::to_string(window) + " | convert xwd:- -depth 8 ppm:-"));
}

// A screenshot scaled three times for OCR (dark text on light made black on
// white, in a white margin), written to `path` as PNG; with a size, only
// that part of the window (x, y, w, h).
inline bool ScaledScreenshot(uint32_t window, const std::string& path, int x = 0, int y = 0, int w = 0,
                             int h = 0) {
  const std::string crop = w > 0 ? " -crop " + std::to_string(w) + "x" + std::to_string(h) + "+" +
                                       std::to_string(x) + "+" + std::to_string(y) + " +repage"
                                 : "";
  return std::system(("xwd -silent -id " + std::to_string(window) + " | convert xwd:-" + crop +
                      " -colorspace gray -threshold 60% -filter Lanczos -resize 300% -bordercolor white"
                      " -border 20 " + path).c_str()) == 0;
}

// The text tesseract reads in an image file; `line` reads it as one line
// of text (a control's label) rather than a page.
inline std::string Ocr(const std::string& path, bool line = false) {
  return Capture("tesseract " + path + " - " + (line ? "--psm 7 " : "") + "2>/dev/null");
}

// What `scene` returns when drawn in a child process on the null display
// (WIN16_DISPLAY=null), in its colours.
inline Picture OnTheNullDisplay(const std::function<win16::DisplayFrame()> &scene) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    setenv("WIN16_DISPLAY", "null", 1);
    const std::string pbm = win16::FrameToPpm(scene());
    size_t done = 0;
    while (done < pbm.size()) {
      const ssize_t n = write(fds[1], pbm.data() + done, pbm.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string pbm;
  char buffer[65536];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) pbm.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return ParsePicture(pbm);
}

// Where two pictures differ, for a failure's message ("" when equal).
inline std::string Difference(const Picture& a, const Picture& b) {
  if (a.width != b.width || a.height != b.height)
    return "sizes " + std::to_string(a.width) + "x" + std::to_string(a.height) + " and " +
           std::to_string(b.width) + "x" + std::to_string(b.height);
  size_t count = 0;
  std::string first;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const size_t i = static_cast<size_t>(y) * a.width + x;
      if (a.rgb[i] == b.rgb[i]) continue;
      if (count++ == 0) {
        char at[80];
        std::snprintf(at, sizeof at, "first at %d,%d (%06x and %06x)", x, y, a.rgb[i], b.rgb[i]);
        first = at;
      }
    }
  return count == 0 ? "" : std::to_string(count) + " pixels differ, " + first;
}

inline size_t BlackPixels(const Picture& p) {
  size_t n = 0;
  for (size_t i = 0; i < p.rgb.size(); ++i) n += p.Black(i);
  return n;
}

// Runs `step` (which pumps the program's queue) until `done` holds or five
// seconds pass; whether it held.
inline bool PumpUntil(const std::function<void()>& step, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    step();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Points this process's display at the server. The test is skipped when
// Xvfb is not installed, and fails when it is but does not start.
#define XVFB_START_OR_SKIP(server)                                                  \
  do {                                                                              \
    if (!(server).installed()) GTEST_SKIP() << "Xvfb is not installed (package xvfb)"; \
    ASSERT_TRUE((server).ok()) << (server).error();                                 \
    setenv("DISPLAY", (server).display().c_str(), 1);                               \
    setenv("WIN16_DISPLAY", "x11", 1);                                              \
  } while (0)

}  // namespace xvfb
