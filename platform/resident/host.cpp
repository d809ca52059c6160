#include "platform/resident/host.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cstdlib>
#include <cstring>

#include "platform/screen/codepage.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/video.h"

namespace resident {
namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr uint8_t kScanF12 = 0x86;  // the BIOS code of F12 (enhanced keyboard)
// ANSI colour numbers to the PC's attribute colours.
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

uint8_t ColourOf(const VTermColor& c, uint8_t fallback, bool bright) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return fallback;
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    const uint8_t i = c.indexed.idx;
    if (i < 8) return static_cast<uint8_t>(kAnsiToPc[i] | (bright ? 8 : 0));
    if (i < 16) return static_cast<uint8_t>(kAnsiToPc[i - 8] | 8);
    return fallback;
  }
  // A true colour: the nearest of the eight, bright when light.
  const int r = c.rgb.red > 127, g = c.rgb.green > 127, b = c.rgb.blue > 127;
  return static_cast<uint8_t>(kAnsiToPc[r | g << 1 | b << 2] | (c.rgb.red + c.rgb.green + c.rgb.blue > 600 ? 8 : 0));
}

// The shell's screen as PC text cells.
void ShellCells(VTermScreen* vts, uint8_t* cells) {
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      VTermScreenCell cell{};
      VTermPos pos{row, col};
      uint8_t ch = ' ', attr = 0x07;
      if (vterm_screen_get_cell(vts, pos, &cell)) {
        if (cell.chars[0]) {
          const int dos = screen::UnicodeToDos(static_cast<char32_t>(cell.chars[0]));
          ch = dos >= 0 ? static_cast<uint8_t>(dos) : '?';
        }
        uint8_t fg = ColourOf(cell.fg, 7, cell.attrs.bold);
        uint8_t bg = ColourOf(cell.bg, 0, false) & 7;
        if (cell.attrs.reverse) std::swap(fg, bg);
        attr = static_cast<uint8_t>(bg << 4 | (fg & 0x0F));
      }
      cells[(row * kColumns + col) * 2] = ch;
      cells[(row * kColumns + col) * 2 + 1] = attr;
    }
  }
}

std::string TerminalBytes(uint16_t key, uint8_t shift) {
  const uint8_t ascii = key & 0xFF, scan = key >> 8;
  if (ascii != 0 && ascii != 0xE0) {
    std::string out;
    if (ascii < 0x80) {
      out.push_back(static_cast<char>(ascii));
    } else {
      screen::AppendUtf8(out, screen::DosToUnicode(ascii));
    }
    return out;
  }
  switch (scan) {
    case screen::kScanUp: return "\x1b[A";
    case screen::kScanDown: return "\x1b[B";
    case screen::kScanRight: return "\x1b[C";
    case screen::kScanLeft: return "\x1b[D";
    case screen::kScanHome: return "\x1b[H";
    case screen::kScanEnd: return "\x1b[F";
    case screen::kScanPgUp: return "\x1b[5~";
    case screen::kScanPgDn: return "\x1b[6~";
    case screen::kScanIns: return "\x1b[2~";
    case screen::kScanDel: return "\x1b[3~";
    case 0x3B: return "\x1bOP";
    case 0x3C: return "\x1bOQ";
    case 0x3D: return "\x1bOR";
    case 0x3E: return "\x1bOS";
    case 0x3F: return "\x1b[15~";
    case 0x40: return "\x1b[17~";
    case 0x41: return "\x1b[18~";
    case 0x42: return "\x1b[19~";
    case 0x43: return "\x1b[20~";
    case 0x44: return "\x1b[21~";
    case 0x57: return "\x1b[23~";
    default: break;
  }
  // Alt with a letter: the scan codes of the letter rows.
  static const char kLetters[] = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";
  if ((shift & screen::kAlt) && scan >= 0x10 && scan <= 0x32 && kLetters[scan - 0x10])
    return std::string("\x1b") + kLetters[scan - 0x10];
  return {};
}

}  // namespace

SessionHost::SessionHost(Machine& machine, std::string dir, uint8_t pop_up_scan)
    : m_(machine), dir_(std::move(dir)), pop_up_scan_(pop_up_scan) {
  vt_ = vterm_new(kRows, kColumns);
  vterm_set_utf8(vt_, 1);
  vts_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(vts_, 1);
  m_.SetKeyWait([this] { return WaitKeyForPc(); });
}

SessionHost::~SessionHost() {
  m_.SetKeyWait(nullptr);
  if (child_ > 0 && !shell_done_) {
    ::kill(child_, SIGHUP);
    ::waitpid(child_, nullptr, 0);
  }
  if (pty_fd_ >= 0) ::close(pty_fd_);
  if (lpt1_fd_ >= 0) ::close(lpt1_fd_);
  if (!lpt1_path_.empty()) ::unlink(lpt1_path_.c_str());
  if (vt_) vterm_free(vt_);
}

bool SessionHost::StartShell(std::vector<std::string> argv, const std::string& image_path) {
  lpt1_path_ = dir_ + "/lpt1";
  ::unlink(lpt1_path_.c_str());
  if (::mkfifo(lpt1_path_.c_str(), 0600) != 0) return false;
  lpt1_fd_ = ::open(lpt1_path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);  // our own writer keeps it open
  if (lpt1_fd_ < 0) return false;
  if (argv.empty()) {
    const char* shell = std::getenv("SHELL");
    argv.push_back(shell && *shell ? shell : "/bin/sh");
  }
  winsize ws{};
  ws.ws_row = kRows;
  ws.ws_col = kColumns;
  const pid_t pid = ::forkpty(&pty_fd_, nullptr, nullptr, &ws);
  if (pid < 0) return false;
  if (pid == 0) {
    ::setenv("RESIDENT_SESSION", image_path.c_str(), 1);
    ::setenv("RESIDENT_LPT1", lpt1_path_.c_str(), 1);
    // Where the host's printer BIOS prints, for the programs that join.
    const char* printer = std::getenv("DOS_LPT1");
    ::setenv("RESIDENT_PRINTER", printer ? printer : "", 1);
    ::setenv("DOS_LPT1", lpt1_path_.c_str(), 1);
    ::setenv("TERM", "xterm", 1);
    ::unsetenv("DOS_SCREEN_KEYS");
    ::unsetenv("DOS_SCREEN_FIFO");
    ::unsetenv("DOS_SCREEN_DUMP");
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  child_ = pid;
  ::fcntl(pty_fd_, F_SETFD, FD_CLOEXEC);
  return true;
}

void SessionHost::Write(const std::string& text) {
  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf.push_back('\r');
    crlf.push_back(c);
  }
  vterm_input_write(vt_, crlf.data(), crlf.size());
}

void SessionHost::PumpShell(int timeout_ms) {
  if (pty_fd_ < 0 || shell_done_) return;
  pollfd p{pty_fd_, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) > 0) {
    char buf[4096];
    const ssize_t n = ::read(pty_fd_, buf, sizeof buf);
    if (n > 0) {
      vterm_input_write(vt_, buf, static_cast<size_t>(n));
      // Answers the terminal owes the shell (cursor reports and the like).
      char out[256];
      size_t k;
      while ((k = vterm_output_read(vt_, out, sizeof out)) > 0) {
        if (::write(pty_fd_, out, k) < 0) break;
      }
    }
  }
  int status = 0;
  if (::waitpid(child_, &status, WNOHANG) == child_) {
    shell_done_ = true;
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // What the shell wrote last.
    char buf[4096];
    ssize_t n;
    while ((n = ::read(pty_fd_, buf, sizeof buf)) > 0) vterm_input_write(vt_, buf, static_cast<size_t>(n));
  }
}

void SessionHost::PumpPrinter() {
  uint8_t buf[4096];
  for (;;) {
    const ssize_t n = ::read(lpt1_fd_, buf, sizeof buf);
    if (n <= 0) return;
    CopyShellToPc();
    for (ssize_t i = 0; i < n; ++i) {
      Regs r;
      r.set_ah(0x00);
      r.set_al(buf[i]);
      r.dx = 0;
      m_.Interrupt(0x17, r);
    }
    DeliverTicks();
  }
}

void SessionHost::DeliverTicks() {
  const int due = m_.TicksDueByClock();
  if (due <= 0) return;
  CopyShellToPc();
  for (int i = 0; i < due && i < 100; ++i) m_.Tick();
}

void SessionHost::CopyShellToPc() {
  if (in_pop_up_) return;
  ShellCells(vts_, m_.VideoMemory());
  VTermPos cursor{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &cursor);
  m_.Poke16(kBiosDataSegment, kCursorWords, static_cast<uint16_t>(cursor.row << 8 | cursor.col));
}

void SessionHost::ShowShell() {
  ShellCells(vts_, screen::VideoMemory());
  VTermPos cursor{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &cursor);
  screen::SetCursorPosition(cursor.col, cursor.row);
  screen::Refresh();
}

void SessionHost::ShowPc() {
  std::memcpy(screen::VideoMemory(), m_.VideoMemory(), kRows * kColumns * 2);
  const uint16_t cursor = m_.Peek16(kBiosDataSegment, kCursorWords);
  screen::SetCursorPosition(cursor & 0xFF, cursor >> 8);
  screen::Refresh();
}

bool IsPopUpKey(uint16_t key, uint8_t shift, uint8_t pop_up_scan) {
  const uint8_t scan = key >> 8;
  if (scan == kScanF12 && (key & 0xFF) == 0) return true;
  // The resident's own test: exactly Ctrl and Left Shift, or all four of
  // Right Shift, Left Shift, Ctrl and Alt.
  const uint8_t held = shift & (screen::kRightShift | screen::kLeftShift | screen::kCtrl | screen::kAlt);
  return scan == pop_up_scan && (held == (screen::kCtrl | screen::kLeftShift) || held == 0x0F);
}

void SessionHost::KeyToPc(uint16_t key, uint8_t shift) {
  m_.KeyStroke(static_cast<uint8_t>(key >> 8), shift, false, static_cast<uint8_t>(key & 0xFF));
}

bool SessionHost::WaitKeyForPc() {
  // A pop-up waits for a key: the PC's screen is shown, every key goes to it.
  in_pop_up_ = true;
  ShowPc();
  for (;;) {
    PumpShell(0);
    uint16_t key = 0;
    if (screen::BiosPeekKey(key)) {
      screen::BiosReadKey();
      const uint8_t shift = screen::ShiftFlags();  // of the key just read
      KeyToPc(key, shift);
      in_pop_up_ = false;
      return true;
    }
    if (shell_done_) {
      in_pop_up_ = false;
      return false;
    }
    screen::Delay(10);
    ShowPc();
  }
}

void SessionHost::SendToShell(uint16_t key, uint8_t shift) {
  const std::string bytes = TerminalBytes(key, shift);
  if (!bytes.empty() && pty_fd_ >= 0) {
    if (::write(pty_fd_, bytes.data(), bytes.size()) < 0) {
    }
  }
}

int SessionHost::Run(const std::function<bool()>& keep_running) {
  ShowShell();
  while (!shell_done_ && keep_running()) {
    PumpShell(10);
    uint16_t key = 0;
    while (screen::BiosPeekKey(key)) {
      screen::BiosReadKey();
      const uint8_t shift = screen::ShiftFlags();  // of the key just read
      if (pop_up_scan_ >= 0 && IsPopUpKey(key, shift, static_cast<uint8_t>(pop_up_scan_))) {
        CopyShellToPc();
        const bool f12 = (key >> 8) != pop_up_scan_;
        m_.KeyStroke(static_cast<uint8_t>(pop_up_scan_), f12 ? screen::kCtrl | screen::kLeftShift : shift, false, 0);
      } else {
        SendToShell(key, shift);
      }
    }
    PumpPrinter();
    DeliverTicks();
    m_.PollSession(0);
    ShowShell();
  }
  return exit_code_;
}

}  // namespace resident
