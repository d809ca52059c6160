// The graphics library over the adapter model. Drawing calls set dots in the
// planes directly, as the driver does behind its register settings, and
// leave the registers as the mode set left them, so a program's own writes
// to video memory keep reaching all four planes.
//
// While graphics run, the text screen's keyboard has the backend below: it
// is asked for keys (the window's, or the headless key script and FIFO) and
// is called at each refresh point, where it shows the frame when it changed
// and writes the dump. The backend the text screen had before comes back at
// CloseGraph; when the text screen was not started before, it is ended, so
// its next use starts afresh from its settings.

#include "platform/graph/graph.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/graph/font8x8.h"
#include "platform/graph/frame_image.h"
#include "platform/graph/sdl_window.h"
#include "platform/screen/backend.h"
#include "platform/screen/dump.h"
#include "platform/screen/video.h"

namespace graph {

// The driver's identification: a header as driver files begin.
const uint8_t EgaVgaDriver[] = {'p', 'k', 8, 8, 'B', 'G', 'I', ' ', 'E', 'G', 'A', 'V', 'G', 'A', 0};

namespace {

struct Viewport {
  int x1 = 0, y1 = 0, x2 = 639, y2 = 479;
  bool clip = true;
};

struct State {
  Vga vga;
  bool registered = false;
  bool active = false;
  int result = grOk;
  int width = 640, height = 480;
  Viewport view;
  int colour = 15, background = 0;

  std::string dump_path;
  bool dump_pbm = false;
  std::vector<uint8_t> shown;  // the frame shown and dumped last
  bool shown_once = false;
  std::unique_ptr<SdlWindow> window;
  std::unique_ptr<screen::Backend> previous;  // the text screen's backend
  bool screen_started = false;                // graphics started the text screen
};

// Never destroyed: the text screen's exit handler may still refresh through
// the graphics backend while the program ends.
State& G() {
  static State* state = new State;
  return *state;
}

void WriteDumpFile(const std::vector<uint8_t>& colours) {
  State& g = G();
  if (g.dump_path.empty()) return;
  const std::string image = g.dump_pbm ? EncodePbm(colours, g.width, g.height)
                                       : EncodePng(colours, g.width, g.height);
  if (!screen::ReplaceFile(g.dump_path, image)) {
    std::fprintf(stderr, "graph: GRAPH_DUMP: cannot write %s\n", g.dump_path.c_str());
  }
}

// Shows and dumps the frame when it changed since it was shown last.
void ShowFrame(bool always) {
  State& g = G();
  if (!g.active) return;
  std::vector<uint8_t> colours = FrameColours(g.vga, g.width, g.height);
  if (!always && g.shown_once && colours == g.shown) return;
  if (g.window) g.window->Show(colours);
  WriteDumpFile(colours);
  g.shown = std::move(colours);
  g.shown_once = true;
}

class GraphBackend : public screen::Backend {
 public:
  explicit GraphBackend(std::unique_ptr<screen::Backend> keys) : keys_(std::move(keys)) {}
  void Render(const uint8_t*, uint16_t, uint16_t, int, bool full) override { ShowFrame(full); }
  screen::PollResult Poll(int timeout_ms, screen::KeyEvent& key) override {
    State& g = G();
    if (g.window) return g.window->Poll(timeout_ms, key);
    if (keys_) return keys_->Poll(timeout_ms, key);
    return timeout_ms < 0 ? screen::PollResult::kEnd : screen::PollResult::kNone;
  }
  bool Headless() const override { return !G().window; }

 private:
  std::unique_ptr<screen::Backend> keys_;
};

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string WindowTitle() {
  std::string title = program_invocation_short_name;
  for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return title;
}

// Starts a backend; false when none can start.
bool StartBackend() {
  State& g = G();
  const std::string choice = Setting("GRAPH_SCREEN");
  if (choice == "none") return false;
  if (choice != "headless") {
    const bool display = !Setting("DISPLAY").empty() || !Setting("WAYLAND_DISPLAY").empty();
    if (display) {
      std::string error;
      g.window = SdlWindow::Open(g.width, g.height, std::atoi(Setting("GRAPH_SCALE").c_str()), WindowTitle(),
                                 error);
      if (!g.window && choice == "window") std::fprintf(stderr, "graph: %s\n", error.c_str());
    }
    if (!g.window && choice == "window") return false;
  }
  auto keys = g.window ? nullptr : screen::MakeHeadlessKeySource();
  g.previous = screen::ReplaceBackend(std::make_unique<GraphBackend>(std::move(keys)));
  g.screen_started = g.previous == nullptr;
  return true;
}

bool InView(int x, int y) {
  const State& g = G();
  const int sx = g.view.x1 + x, sy = g.view.y1 + y;
  if (sx < 0 || sy < 0 || sx >= g.width || sy >= g.height) return false;
  return !g.view.clip || (sx >= g.view.x1 && sy >= g.view.y1 && sx <= g.view.x2 && sy <= g.view.y2);
}

void Dot(int x, int y, int colour) {
  State& g = G();
  if (InView(x, y)) g.vga.SetPixel(g.view.x1 + x, g.view.y1 + y, static_cast<uint8_t>(colour & 15));
}

int Result(int code) {
  G().result = code;
  return code;
}

}  // namespace

int RegisterBGIdriver(const void* driver) {
  if (driver != EgaVgaDriver) return Result(grInvalidDriver);
  G().registered = true;
  return VGA;
}

void InitGraph(int& driver, int& mode, std::string_view) {
  State& g = G();
  if (!g.registered) {
    driver = Result(grFileNotFound);
    return;
  }
  if (driver == Detect) {
    const bool ega = Setting("GRAPH_ADAPTER") == "ega";
    driver = ega ? EGA : VGA;
    mode = ega ? EGAHi : VGAHi;
  }
  int height = 0;
  if (driver == EGA && (mode == EGALo || mode == EGAHi)) height = mode == EGALo ? 200 : 350;
  if (driver == VGA && mode >= VGALo && mode <= VGAHi) height = mode == VGALo ? 200 : mode == VGAMed ? 350 : 480;
  if (driver != EGA && driver != VGA) {
    driver = Result(grInvalidDriver);
    return;
  }
  if (height == 0) {
    driver = Result(grInvalidMode);
    return;
  }
  if (g.active) CloseGraph();
  g.width = 640;
  g.height = height;
  g.vga.Reset();
  g.view = Viewport{0, 0, g.width - 1, g.height - 1, true};
  g.colour = 15;
  g.background = 0;
  g.shown.clear();
  g.shown_once = false;
  g.dump_path = Setting("GRAPH_DUMP");
  g.dump_pbm = g.dump_path.size() >= 4 && strcasecmp(g.dump_path.c_str() + g.dump_path.size() - 4, ".pbm") == 0;
  if (!StartBackend()) {
    driver = Result(grNotDetected);
    return;
  }
  g.active = true;
  Result(grOk);
}

int GraphResult() {
  const int result = G().result;
  G().result = grOk;
  return result;
}

std::string GraphErrorMsg(int code) {
  switch (code) {
    case grOk: return "No error";
    case grNoInitGraph: return "(BGI) graphics not installed (use InitGraph)";
    case grNotDetected: return "Graphics hardware not detected";
    case grFileNotFound: return "Device driver file not found (EGAVGA.BGI)";
    case grInvalidDriver: return "Invalid device driver file (EGAVGA.BGI)";
    case grNoLoadMem: return "Not enough memory to load driver";
    case grInvalidMode: return "Invalid graphics mode for selected driver";
    case grError: return "Graphics error";
    default: return "Graphics error (" + std::to_string(code) + ")";
  }
}

void CloseGraph() {
  State& g = G();
  if (!g.active) return;
  ShowFrame(true);
  g.active = false;
  g.window.reset();
  if (g.screen_started) {
    screen::Shutdown();
  } else if (g.previous) {
    screen::ReplaceBackend(std::move(g.previous));
  }
  g.previous.reset();
}

bool GraphActive() { return G().active; }

int GetMaxX() { return G().width - 1; }
int GetMaxY() { return G().height - 1; }
int GetMaxColor() { return 15; }

void SetViewPort(int x1, int y1, int x2, int y2, bool clip) {
  State& g = G();
  if (x1 < 0 || y1 < 0 || x2 >= g.width || y2 >= g.height || x1 > x2 || y1 > y2) {
    Result(grError);
    return;
  }
  g.view = Viewport{x1, y1, x2, y2, clip};
}

void ClearViewPort() {
  State& g = G();
  for (int y = g.view.y1; y <= g.view.y2; ++y) {
    for (int x = g.view.x1; x <= g.view.x2; ++x) g.vga.SetPixel(x, y, static_cast<uint8_t>(g.background));
  }
}

void SetColor(int colour) { G().colour = colour & 15; }
void SetBkColor(int colour) { G().background = colour & 15; }
void PutPixel(int x, int y, int colour) { Dot(x, y, colour); }

int GetPixel(int x, int y) {
  const State& g = G();
  const int sx = g.view.x1 + x, sy = g.view.y1 + y;
  if (sx < 0 || sy < 0 || sx >= g.width || sy >= g.height) return 0;
  return g.vga.Pixel(sx, sy);
}

void Line(int x1, int y1, int x2, int y2) {
  const int colour = G().colour;
  const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    Dot(x1, y1, colour);
    if (x1 == x2 && y1 == y2) return;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
}

void Rectangle(int x1, int y1, int x2, int y2) {
  Line(x1, y1, x2, y1);
  Line(x2, y1, x2, y2);
  Line(x2, y2, x1, y2);
  Line(x1, y2, x1, y1);
}

// As with the library's bitmap font, a character that does not fit wholly
// inside a clipping viewport is left out.
void OutTextXY(int x, int y, std::string_view text) {
  const State& g = G();
  const int colour = g.colour;
  for (const char ch : text) {
    if (g.view.clip && !(InView(x, y) && InView(x + kFontWidth - 1, y + kFontHeight - 1))) {
      x += kFontWidth;
      continue;
    }
    const uint8_t* glyph = Glyph8x8(static_cast<uint8_t>(ch));
    for (int row = 0; row < kFontHeight; ++row) {
      for (int col = 0; col < kFontWidth; ++col) {
        if (glyph[row] & (1 << col)) Dot(x + col, y + row, colour);
      }
    }
    x += kFontWidth;
  }
}

int TextWidth(std::string_view text) { return static_cast<int>(text.size()) * kFontWidth; }
int TextHeight(std::string_view) { return kFontHeight; }

// An image block: the width - 1 and height - 1 as 16-bit little-endian
// words, then the rows, two dots a byte (the left one in the high nibble).
unsigned ImageSize(int x1, int y1, int x2, int y2) {
  const long width = std::abs(x2 - x1) + 1L, height = std::abs(y2 - y1) + 1L;
  const long size = 4 + (width + 1) / 2 * height;
  if (size > 0xFFFF) {
    Result(grError);
    return 0;
  }
  return static_cast<unsigned>(size);
}

void GetImage(int x1, int y1, int x2, int y2, void* bitmap) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (ImageSize(x1, y1, x2, y2) == 0) return;
  auto* out = static_cast<uint8_t*>(bitmap);
  const int width = x2 - x1 + 1, height = y2 - y1 + 1;
  out[0] = static_cast<uint8_t>(width - 1);
  out[1] = static_cast<uint8_t>((width - 1) >> 8);
  out[2] = static_cast<uint8_t>(height - 1);
  out[3] = static_cast<uint8_t>((height - 1) >> 8);
  const int stride = (width + 1) / 2;
  std::memset(out + 4, 0, static_cast<size_t>(stride) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto c = static_cast<uint8_t>(GetPixel(x1 + x, y1 + y));
      out[4 + y * stride + x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? c << 4 : c);
    }
  }
}

void PutImage(int x, int y, const void* bitmap, int op) {
  const auto* in = static_cast<const uint8_t*>(bitmap);
  const int width = (in[0] | in[1] << 8) + 1, height = (in[2] | in[3] << 8) + 1;
  const int stride = (width + 1) / 2;
  const State& g = G();
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      const uint8_t byte = in[4 + row * stride + col / 2];
      const int c = col % 2 == 0 ? byte >> 4 : byte & 15;
      const int sx = g.view.x1 + x + col, sy = g.view.y1 + y + row;
      if (sx < 0 || sy < 0 || sx >= g.width || sy >= g.height) continue;
      const int old = g.vga.Pixel(sx, sy);
      int colour = c;
      switch (op) {
        case XOR_PUT: colour = old ^ c; break;
        case OR_PUT: colour = old | c; break;
        case AND_PUT: colour = old & c; break;
        case NOT_PUT: colour = ~c & 15; break;
        default: break;
      }
      G().vga.SetPixel(sx, sy, static_cast<uint8_t>(colour));
    }
  }
}

void PokeVideo(uint16_t offset, uint8_t value) { G().vga.Write(offset, value); }
uint8_t PeekVideo(uint16_t offset) { return G().vga.Read(offset); }
void PortOut(uint16_t port, uint8_t value) { G().vga.Out(port, value); }
uint8_t PortIn(uint16_t port) { return G().vga.In(port); }

const Vga& Adapter() { return G().vga; }

void DumpFrame() { ShowFrame(true); }

}  // namespace graph
