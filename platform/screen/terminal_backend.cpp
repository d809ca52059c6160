// The terminal backend, over ncursesw.
//
// The video memory is drawn at the top left of the terminal, one cell per
// character through the screen's character set; only cells that changed
// since the last refresh are sent. A resize drops what is known to be shown
// and draws every cell again; on a terminal smaller than 80 by 25 the last
// row it has says so (the rows and columns beyond it, the status line
// among them, cannot be seen). Colours: the adapter's sixteen
// foreground colours where the terminal has sixteen, else eight with bold
// for the bright half; colour pairs are made as attributes first appear, so
// a terminal with few pairs still serves the usual screens. The monochrome
// mode (and a terminal without colours) shows the adapter's monochrome
// attributes: underline, bright, reverse, blink, invisible.
//
// Keys: terminfo decodes the function and cursor keys, with their Shift,
// Ctrl and Alt forms where the terminal reports them. Esc followed at once
// by a letter or digit is Alt with that key (that is how terminals send
// Alt); a lone Esc arrives after the escape delay (25 ms, or curses'
// ESCDELAY setting where it is set).
//
// The terminal is put in raw mode: Ctrl+C and the other control keys reach
// the program as keys, as they reach a DOS program.

// curses names its terminal structure "screen", which is this layer's
// namespace; the structure is only ever used through pointers, so its tag
// is renamed while the header is read.
#define NCURSES_WIDECHAR 1
#define screen curses_screen
#include <ncursesw/curses.h>
#undef screen

#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/screen/codepage.h"
#include "platform/screen/screen_state.h"

namespace screen::detail {
namespace {

constexpr int kEscapeDelayMs = 25;

// Adapter colour order (blue first) to curses colour numbers (red first).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

bool Utf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// The screen shows graphics and national letters, which need a UTF-8
// character type; a terminal whose locale names none gets C.UTF-8.
void UseUtf8Locale() {
  std::setlocale(LC_CTYPE, "");
  if (!Utf8Locale()) std::setlocale(LC_CTYPE, "C.UTF-8");
}

class TerminalBackend : public Backend {
 public:
  explicit TerminalBackend(SCREEN* terminal) : terminal_(terminal) {
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    if (std::getenv("ESCDELAY") == nullptr) set_escdelay(kEscapeDelayMs);
    if (has_colors() && start_color() == OK) {
      colours_ = COLORS >= 16 ? 16 : 8;
      assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    }
    erase();
  }
  ~TerminalBackend() override {
    endwin();
    delscreen(terminal_);
  }
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  bool Headless() const override { return false; }
  void Beep() override { beep(); }
  void EnableMouse() override {
    mouseinterval(0);
    mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON3_PRESSED | BUTTON3_RELEASED |
                  REPORT_MOUSE_POSITION,
              nullptr);
  }
  void Suspend() override { endwin(); }
  void Resume() override { refresh(); }

  void Render(const uint8_t* cells, uint16_t cursor_address, uint16_t cursor_shape,
              int mode, bool full) override {
    full = full || !shown_once_ || mode != shown_mode_;
    if (!full && cursor_address == shown_cursor_ && cursor_shape == shown_shape_ &&
        std::memcmp(cells, shown_, kVideoBytes) == 0) {
      return;
    }
    if (full) clearok(curscr, TRUE);
    for (int i = 0; i < kVideoBytes; i += 2) {
      if (!full && cells[i] == shown_[i] && cells[i + 1] == shown_[i + 1]) continue;
      DrawCell(i / 2, cells[i], cells[i + 1], mode);
    }
    shown_cursor_ = cursor_address;
    shown_shape_ = cursor_shape;
    std::memcpy(shown_, cells, kVideoBytes);
    std::memcpy(rendered_, cells, kVideoBytes);
    shown_once_ = true;
    shown_mode_ = mode;
    if (LINES < kRows || COLS < kColumns) ShowTooSmall();
    const int start = (cursor_shape >> 8) & 0x1F;
    const int end = cursor_shape & 0x1F;
    const bool hidden = (cursor_shape & 0x2000) != 0 || start > end ||
                        cursor_address >= kColumns * kRows;
    const int cell_height = mode == kMonoMode ? 14 : 8;
    const int visibility = hidden ? 0 : (end - start + 1) * 2 > cell_height ? 2 : 1;
    if (visibility != cursor_visibility_) {
      curs_set(visibility);
      cursor_visibility_ = visibility;
    }
    if (!hidden) move(cursor_address / kColumns, cursor_address % kColumns);
    refresh();
  }

  PollResult Poll(int timeout_ms, KeyEvent& key) override {
    if (has_pushback_) {
      has_pushback_ = false;
      key = pushback_;
      return PollResult::kKey;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
    int failures = 0;
    for (;;) {
      int wait = -1;
      if (timeout_ms >= 0) {
        wait = static_cast<int>(std::max<int64_t>(
            0, std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count()));
      }
      timeout(wait);
      wint_t ch = 0;
      const int got = get_wch(&ch);
      if (got == ERR) {
        if (timeout_ms >= 0) return PollResult::kNone;
        // A wait without limit fails for an interrupted read, which is
        // retried, and for a terminal that has gone, which ends the input.
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, 0) < 0 || (input.revents & (POLLHUP | POLLERR | POLLNVAL)) ||
            ++failures > 100) {
          return PollResult::kEnd;
        }
        continue;
      }
      if (got == KEY_CODE_YES) {
        if (ch == KEY_RESIZE) {
          Redraw();
          continue;
        }
        if (ch == KEY_MOUSE) {
          if (MouseReport(key)) return PollResult::kKey;
          continue;
        }
        if (FunctionKey(static_cast<int>(ch), key)) return PollResult::kKey;
        continue;
      }
      if (ch == 0x1B) {
        EscapeKey(key);
        return PollResult::kKey;
      }
      if (CharacterKey(ch, key)) return PollResult::kKey;
    }
  }

 private:
  // A press within 400 ms of a press on the same cell is a double click,
  // as a mouse driver's double-click test counts it.
  bool MouseReport(KeyEvent& key) {
    MEVENT event{};
    if (getmouse(&event) != OK) return false;
    key = KeyEvent{};
    key.mouse = true;
    MouseInput& pointer = key.pointer;
    pointer.column = event.x;
    pointer.row = event.y;
    const auto now = std::chrono::steady_clock::now();
    if (event.bstate & (BUTTON1_PRESSED | BUTTON3_PRESSED)) {
      pointer.kind = MouseInput::kPress;
      buttons_ |= (event.bstate & BUTTON1_PRESSED) ? 1 : 2;
      pointer.double_click = last_press_ && event.x == last_x_ && event.y == last_y_ &&
                             now - *last_press_ < std::chrono::milliseconds(400);
      last_press_ = pointer.double_click ? std::nullopt : std::optional(now);
      last_x_ = event.x;
      last_y_ = event.y;
    } else if (event.bstate & (BUTTON1_RELEASED | BUTTON3_RELEASED)) {
      pointer.kind = MouseInput::kRelease;
      buttons_ &= (event.bstate & BUTTON1_RELEASED) ? ~1 : ~2;
    } else {
      pointer.kind = MouseInput::kMove;
    }
    pointer.buttons = static_cast<uint8_t>(buttons_);
    return true;
  }

  // After a resize curses has lost the cells that were cut off: everything
  // is drawn again from the screen last rendered.
  void Redraw() {
    erase();
    clearok(curscr, TRUE);
    if (shown_once_) {
      std::memcpy(shown_, rendered_, kVideoBytes);
      for (int i = 0; i < kVideoBytes; i += 2) DrawCell(i / 2, shown_[i], shown_[i + 1], shown_mode_);
    }
    if (LINES < kRows || COLS < kColumns) ShowTooSmall();
    if (shown_once_ && shown_cursor_ < kColumns * kRows) move(shown_cursor_ / kColumns, shown_cursor_ % kColumns);
    refresh();
  }

  // The terminal's last row, in reverse: its size and the size needed.
  void ShowTooSmall() {
    const std::string text = "Terminal " + std::to_string(COLS) + "x" + std::to_string(LINES) +
                             ": 80x25 needed, the status line is hidden";
    const std::string row = text.substr(0, static_cast<size_t>(std::max(COLS, 0)));
    attr_set(A_REVERSE, 0, nullptr);
    mvaddnstr(LINES - 1, 0, row.c_str(), COLS);
    clrtoeol();
    attr_set(A_NORMAL, 0, nullptr);
    // The row shows the notice, not the cells below it: they are drawn
    // again once the terminal is large enough.
    const int covered = (LINES - 1) * kColumns;
    if (covered >= 0 && covered < kColumns * kRows)
      std::memset(shown_ + covered * 2, 0xFF, static_cast<size_t>(kColumns) * 2);
  }

  void DrawCell(int index, uint8_t ch, uint8_t attr, int mode) {
    attr_t attrs = A_NORMAL;
    short pair = 0;
    bool blank = ch == 0;
    if (attr & 0x80) attrs |= A_BLINK;
    if (mode == kMonoMode || colours_ == 0) {
      const int fg = attr & 0x07, bg = (attr >> 4) & 0x07;
      if (fg == 0 && bg == 0) {
        blank = true;
      } else if (bg == 7 && fg == 0) {
        attrs |= A_REVERSE;
      } else if (mode != kMonoMode && bg != 0) {
        attrs |= A_REVERSE;
      } else if (mode == kMonoMode && fg == 1) {
        attrs |= A_UNDERLINE;
      }
      if (attr & 0x08) attrs |= A_BOLD;
    } else {
      const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
      if (colours_ == 8 && (fg & 8)) attrs |= A_BOLD;
      pair = PairFor(colours_ == 16 ? fg : fg & 7, bg);
    }
    wchar_t text[2] = {blank ? L' ' : static_cast<wchar_t>(DosToUnicode(ch)), 0};
    cchar_t cell;
    setcchar(&cell, text, attrs, pair, nullptr);
    mvadd_wch(index / kColumns, index % kColumns, &cell);
  }

  short PairFor(int fg, int bg) {
    const int index = bg * 16 + fg;
    if (pairs_[index] != 0 || (fg == 7 && bg == 0)) return pairs_[index];
    if (next_pair_ >= COLOR_PAIRS) return 0;
    const short fore = static_cast<short>(kCursesColour[fg & 7] + (fg & 8));
    init_pair(static_cast<short>(next_pair_), fore, kCursesColour[bg]);
    pairs_[index] = static_cast<short>(next_pair_++);
    return pairs_[index];
  }

  // Terminfo's keys, and the xterm-style modified keys that ncurses names
  // (kLFT5 is Ctrl+Left: the digit less one is the sum of Shift 1, Alt 2,
  // Ctrl 4).
  static bool FunctionKey(int code, KeyEvent& key) {
    struct Plain {
      int code;
      const char* name;
      uint8_t modifiers;
    };
    static constexpr Plain kPlain[] = {
        {KEY_UP, "up", 0},        {KEY_DOWN, "down", 0},      {KEY_LEFT, "left", 0},
        {KEY_RIGHT, "right", 0},  {KEY_HOME, "home", 0},      {KEY_END, "end", 0},
        {KEY_PPAGE, "pgup", 0},   {KEY_NPAGE, "pgdn", 0},     {KEY_IC, "ins", 0},
        {KEY_DC, "del", 0},       {KEY_BTAB, "tab", kLeftShift},
        {KEY_ENTER, "enter", 0},  {KEY_BACKSPACE, "backspace", 0},
        {KEY_A1, "home", 0},      {KEY_A3, "pgup", 0},        {KEY_C1, "end", 0},
        {KEY_C3, "pgdn", 0},      {KEY_SR, "up", kLeftShift}, {KEY_SF, "down", kLeftShift},
        {KEY_SLEFT, "left", kLeftShift},   {KEY_SRIGHT, "right", kLeftShift},
        {KEY_SHOME, "home", kLeftShift},   {KEY_SEND, "end", kLeftShift},
        {KEY_SPREVIOUS, "pgup", kLeftShift}, {KEY_SNEXT, "pgdn", kLeftShift},
        {KEY_SIC, "ins", kLeftShift},      {KEY_SDC, "del", kLeftShift},
    };
    std::string name;
    uint8_t modifiers = 0;
    if (code >= KEY_F(1) && code <= KEY_F(60)) {
      // F13-F24 are Shift+F1-F12, then Ctrl, Ctrl+Shift, Alt.
      const int n = code - KEY_F(0) - 1;
      static constexpr uint8_t kGroup[5] = {0, kLeftShift, kCtrl, kCtrl | kLeftShift, kAlt};
      name = "f" + std::to_string(n % 12 + 1);
      modifiers = kGroup[n / 12];
    } else {
      for (const Plain& plain : kPlain) {
        if (plain.code == code) {
          name = plain.name;
          modifiers = plain.modifiers;
        }
      }
    }
    if (name.empty()) {
      static constexpr const char* kModified[][2] = {
          {"kUP", "up"},     {"kDN", "down"}, {"kLFT", "left"}, {"kRIT", "right"},
          {"kHOM", "home"},  {"kEND", "end"}, {"kPRV", "pgup"}, {"kNXT", "pgdn"},
          {"kIC", "ins"},    {"kDC", "del"},
      };
      const char* text = keyname(code);
      const std::string_view full = text != nullptr ? text : "";
      if (full.size() < 2) return false;
      const char digit = full.back();
      if (digit < '2' || digit > '8') return false;
      const std::string_view stem = full.substr(0, full.size() - 1);
      for (const auto& modified : kModified) {
        if (stem == modified[0]) name = modified[1];
      }
      if (name.empty()) return false;
      const int bits = digit - '1';
      if (bits & 1) modifiers |= kLeftShift;
      if (bits & 2) modifiers |= kAlt;
      if (bits & 4) modifiers |= kCtrl;
    }
    key.key = BiosKeyFor(name, modifiers);
    key.shift = modifiers;
    return key.key != 0;
  }

  static bool CharacterKey(wint_t ch, KeyEvent& key) {
    if (ch == 0x7F || ch == 0x08) {
      key.key = 0x0E08;
      key.shift = 0;
      return true;
    }
    if (ch < 0x80) {
      key.key = BiosKeyForChar(static_cast<uint8_t>(ch), key.shift);
      return true;
    }
    const int code = UnicodeToDos(static_cast<char32_t>(ch));
    if (code < 0) return false;
    key.key = static_cast<uint16_t>(code);
    key.shift = 0;
    return true;
  }

  // Esc, or Alt with the key that follows it at once.
  void EscapeKey(KeyEvent& key) {
    key.key = 0x011B;
    key.shift = 0;
    timeout(0);
    wint_t next = 0;
    const int got = get_wch(&next);
    if (got == ERR) return;
    KeyEvent following;
    bool usable = false;
    if (got == OK && next < 0x80 && next > 0x20 && next != 0x7F) {
      const char c = static_cast<char>(next);
      const uint16_t alt = BiosKeyFor(std::string_view(&c, 1), kAlt);
      if (alt != 0) {
        key.key = alt;
        key.shift = kAlt;
        return;
      }
      usable = CharacterKey(next, following);
    } else if (got == KEY_CODE_YES) {
      usable = FunctionKey(static_cast<int>(next), following);
    } else if (next == 0x1B) {
      following.key = 0x011B;
      following.shift = 0;
      usable = true;
    } else {
      usable = CharacterKey(next, following);
    }
    if (usable) {
      pushback_ = following;
      has_pushback_ = true;
    }
  }

  SCREEN* terminal_;
  uint8_t shown_[kVideoBytes] = {};     // what the terminal shows, as far as known
  uint8_t rendered_[kVideoBytes] = {};  // the screen last rendered
  bool shown_once_ = false;
  int shown_mode_ = kColourMode;
  uint16_t shown_cursor_ = 0;
  uint16_t shown_shape_ = 0;
  int cursor_visibility_ = -1;
  int colours_ = 0;
  short pairs_[128] = {};
  int next_pair_ = 1;
  KeyEvent pushback_;
  bool has_pushback_ = false;
  int buttons_ = 0;
  std::optional<std::chrono::steady_clock::time_point> last_press_;
  int last_x_ = -1, last_y_ = -1;
};

}  // namespace

std::unique_ptr<Backend> MakeTerminalBackend() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return nullptr;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == 0 || std::strcmp(term, "dumb") == 0) return nullptr;
  UseUtf8Locale();
  SCREEN* terminal = newterm(nullptr, stdout, stdin);
  if (terminal == nullptr) {
    std::fprintf(stderr, "screen: cannot use the terminal %s; running headless\n", term);
    return nullptr;
  }
  set_term(terminal);
  return std::make_unique<TerminalBackend>(terminal);
}

}  // namespace screen::detail
