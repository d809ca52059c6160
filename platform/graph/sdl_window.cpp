// SDL is started for video only and ended with the window, so a program that
// closes graphics leaves nothing of it behind. Keys: a key press with Ctrl or
// Alt, or of a key that types nothing, is taken from the key event; typed
// characters come from text input events, so the keyboard layout decides
// them as it does in a terminal.

#include "platform/graph/sdl_window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <deque>

#include "platform/graph/vga.h"
#include "platform/screen/codepage.h"
#include "platform/screen/keyboard.h"

namespace graph {
namespace {

// Gives the name that screen::BiosKeyFor is asked for, with keypad keys sharing the names of the
// cursor keys. nullptr means the key may type a character, which KeyDown then leaves to Text
// unless Ctrl or Alt is held.
const char* NamedKey(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_ESCAPE: return "Esc";
    case SDLK_RETURN: case SDLK_KP_ENTER: return "Enter";
    case SDLK_TAB: return "Tab";
    case SDLK_BACKSPACE: return "Backspace";
    case SDLK_UP: case SDLK_KP_8: return "Up";
    case SDLK_DOWN: case SDLK_KP_2: return "Down";
    case SDLK_LEFT: case SDLK_KP_4: return "Left";
    case SDLK_RIGHT: case SDLK_KP_6: return "Right";
    case SDLK_HOME: case SDLK_KP_7: return "Home";
    case SDLK_END: case SDLK_KP_1: return "End";
    case SDLK_PAGEUP: case SDLK_KP_9: return "PgUp";
    case SDLK_PAGEDOWN: case SDLK_KP_3: return "PgDn";
    case SDLK_INSERT: case SDLK_KP_0: return "Ins";
    case SDLK_DELETE: case SDLK_KP_PERIOD: return "Del";
    case SDLK_F1: return "F1";
    case SDLK_F2: return "F2";
    case SDLK_F3: return "F3";
    case SDLK_F4: return "F4";
    case SDLK_F5: return "F5";
    case SDLK_F6: return "F6";
    case SDLK_F7: return "F7";
    case SDLK_F8: return "F8";
    case SDLK_F9: return "F9";
    case SDLK_F10: return "F10";
    case SDLK_F11: return "F11";
    case SDLK_F12: return "F12";
    default: return nullptr;
  }
}

// SDL's Ctrl and Alt masks each cover the left and the right key, while the two Shift keys stay
// apart: left Shift with right Ctrl gives kLeftShift | kCtrl.
uint8_t Modifiers(Uint16 mod) {
  uint8_t flags = 0;
  if (mod & KMOD_LSHIFT) flags |= screen::kLeftShift;
  if (mod & KMOD_RSHIFT) flags |= screen::kRightShift;
  if (mod & KMOD_CTRL) flags |= screen::kCtrl;
  if (mod & KMOD_ALT) flags |= screen::kAlt;
  return flags;
}

// Owns the SDL window, renderer and texture. Events become entries in keys_ or set closed_, and
// Poll answers from those two.
class Window : public SdlWindow {
 public:
  Window(SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture, int width)
      : window_(window), renderer_(renderer), texture_(texture), width_(width) {}
  // Goes in the reverse order of creation, because the texture belongs to the renderer and the
  // renderer to the window.
  ~Window() override {
    SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    SDL_Quit();
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Keeps the converted frame in pixels_, so that Present can repaint an uncovered window without
  // the caller. The frame must hold width x height entries, since the texture update reads that
  // many.
  void Show(const std::vector<uint8_t>& colours) override {
    pixels_.resize(colours.size());
    // The top byte is opaque alpha: colour 4 becomes 0xFFAA0000.
    std::transform(colours.begin(), colours.end(), pixels_.begin(),
                   [](uint8_t c) { return 0xFF000000u | PaletteColour(c); });
    Present();
  }

  // Queued keys go out before closed_ is looked at, so keys pressed before the window was closed
  // still reach the caller ahead of kEnd.
  screen::PollResult Poll(int timeout_ms, screen::KeyEvent& key) override {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
    for (;;) {
      if (!keys_.empty()) {
        key = keys_.front();
        keys_.pop_front();
        return screen::PollResult::kKey;
      }
      if (closed_) return screen::PollResult::kEnd;
      // Each wait is at most 100 ms, and a negative timeout just repeats it. With no events, a
      // timeout of 250 waits about 100, 100 and 50.
      int wait = 100;
      if (timeout_ms >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // Pending events are collected once more before giving up, so a timeout of 0 still sees a
        // key that has already arrived.
        if (left <= 0) {
          Drain();
          if (keys_.empty()) return closed_ ? screen::PollResult::kEnd : screen::PollResult::kNone;
          continue;
        }
        wait = static_cast<int>(std::min<long long>(left, 100));
      }
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, wait)) Handle(event);
      // Takes whatever else is pending before the queue is tested again.
      Drain();
    }
  }

 private:
  void Present() {
    // An expose event can come before the first Show, when there is no frame to paint.
    if (pixels_.empty()) return;
    // The pitch is in bytes, four to a dot: 2560 for a width of 640.
    SDL_UpdateTexture(texture_, nullptr, pixels_.data(), width_ * 4);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }

  void Drain() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) Handle(event);
  }

  void Handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT: closed_ = true; break;
      case SDL_WINDOWEVENT:
        // The window's contents may be gone, so the last frame is painted again.
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SHOWN) Present();
        break;
      case SDL_KEYDOWN: KeyDown(event.key.keysym); break;
      case SDL_TEXTINPUT: Text(event.text.text); break;
      default: break;
    }
  }

  void KeyDown(const SDL_Keysym& sym) {
    const uint8_t mods = Modifiers(sym.mod);
    const char* name = NamedKey(sym.sym);
    // Must live as long as name, which may point into its buffer.
    std::string single;
    // With Ctrl or Alt held, a printable key is named by its own character, so Ctrl and C ask for
    // "c" with kCtrl.
    if (name == nullptr && (mods & (screen::kCtrl | screen::kAlt)) && sym.sym >= 0x20 && sym.sym < 0x7F) {
      single = static_cast<char>(sym.sym);
      name = single.c_str();
    }
    if (name == nullptr) return;  // typed text arrives as a text event
    const uint16_t bios = screen::BiosKeyFor(name, mods);
    // A combination for which BiosKeyFor answers 0 queues nothing.
    if (bios != 0) keys_.push_back(Key(bios, mods));
  }

  // One event may carry several characters, and each queues its own key. A character without a
  // code page byte is skipped, and the loop relies on NextUtf8 having moved pos past it.
  void Text(const char* utf8) {
    const std::string_view text(utf8);
    size_t pos = 0;
    while (pos < text.size()) {
      const int code = screen::UnicodeToDos(screen::NextUtf8(text, pos));
      if (code < 0) continue;
      uint8_t shift = 0;
      const uint16_t bios = screen::BiosKeyForChar(static_cast<uint8_t>(code), shift);
      keys_.push_back(Key(bios, shift));
    }
  }

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* texture_;
  int width_;
  std::vector<uint32_t> pixels_;
  std::deque<screen::KeyEvent> keys_;

  static screen::KeyEvent Key(uint16_t bios, uint8_t shift) {
    screen::KeyEvent k;
    k.key = bios;
    k.shift = shift;
    return k;
  }
  bool closed_ = false;
};

}  // namespace

// The window takes over the three SDL objects on success; on failure everything made so far is
// undone here.
std::unique_ptr<SdlWindow> SdlWindow::Open(int width, int height, int scale, const std::string& title,
                                           std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  // Starts at 2 and steps down while the window exceeds the first display's usable area: 640 x 480
  // on 1366 x 768 gets 1, as 960 lines do not fit. If the area is unknown, 2 stays.
  if (scale <= 0) {
    scale = 2;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
      while (scale > 1 && (width * scale > usable.w || height * scale > usable.h)) --scale;
    }
  }
  // Has to precede the texture, which takes its scaling quality when it is created.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        width * scale, height * scale, SDL_WINDOW_SHOWN);
  // A failed step passes null on, so the one test of texture below covers all three.
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                      SDL_TEXTUREACCESS_STREAMING, width, height)
                                  : nullptr;
  if (texture == nullptr) {
    // Copied before the clean-up calls, which could replace SDL's message.
    error = SDL_GetError();
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  // Turns on the text events that Text depends on.
  SDL_StartTextInput();
  return std::make_unique<Window>(window, renderer, texture, width);
}

}  // namespace graph
