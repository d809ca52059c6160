// The Linux host of a session: the user's shell runs in a pseudo-terminal
// under the resident program's process, whose screen model (libvterm) is
// what the PC shows; the text screen (platform/screen: a terminal or
// headless) shows it, and a pop-up of the resident program draws over it.
//
// - Keys from the text screen go to the shell as terminal input, except the
//   pop-up key while a resident program waits for it: the configured key
//   with the shift state the resident tests for (where the terminal or a key
//   script tells modifiers), or F12 for terminals that cannot, which arrives
//   at the PC's keyboard controller as the configured make code with Ctrl
//   and Left Shift held. While a pop-up waits for a key (a BIOS key
//   read inside a handler), every key goes to the PC.
// - Before any tick or key reaches the PC, the shell's screen is copied into
//   the PC's text video memory, so a pop-up saves and restores what the
//   shell shows; while a pop-up waits the PC's video memory is shown.
// - The programs of the shell find the session in RESIDENT_SESSION. The
//   programs of the tree join it and print through the PC's 21h and 17h
//   chains, their LPT1 being the host's printer (RESIDENT_PRINTER); for
//   anything else LPT1 (DOS_LPT1) is a FIFO whose path is also in
//   RESIDENT_LPT1, so whatever writes there prints on the PC's LPT1 through
//   the printer BIOS, into whatever the resident captures.
// - Ticks come from the host clock at 18.2 a second.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/resident/machine.h"

struct VTerm;
struct VTermScreen;

namespace resident {

// Whether a key read from the text screen is the pop-up key: F12, or the
// pop-up make code with the shift state the resident tests for (exactly Ctrl
// and Left Shift, or Right Shift, Left Shift, Ctrl and Alt together). A
// terminal that reports only "Shift" reports Left Shift.
bool IsPopUpKey(uint16_t key, uint8_t shift, uint8_t pop_up_scan);

class SessionHost {
 public:
  // dir: a private directory of the session (its FIFO lives there).
  SessionHost(Machine& machine, std::string dir, uint8_t pop_up_scan);
  ~SessionHost();
  SessionHost(const SessionHost&) = delete;
  SessionHost& operator=(const SessionHost&) = delete;

  // Starts argv (the user's shell when empty) in the pseudo-terminal with
  // the session's variables set. False when it cannot be started.
  bool StartShell(std::vector<std::string> argv, const std::string& image_path);

  // Runs the session until the shell ends or keep_running answers false;
  // answers the shell's exit code (or 0).
  int Run(const std::function<bool()>& keep_running);

  const std::string& lpt1_path() const { return lpt1_path_; }
  // The make code the pop-up key arrives as; -1 while no resident program
  // waits for it (the key then goes to the shell).
  void set_pop_up_scan(int scan) { pop_up_scan_ = scan; }
  // Text shown in the shell's screen before the shell's own output (the
  // resident program's banner).
  void Write(const std::string& text);

 private:
  void PumpShell(int timeout_ms);
  void PumpPrinter();
  void DeliverTicks();
  void ShowShell();
  void CopyShellToPc();
  void ShowPc();
  void SendToShell(uint16_t key, uint8_t shift);
  bool WaitKeyForPc();
  void KeyToPc(uint16_t key, uint8_t shift);

  Machine& m_;
  std::string dir_;
  int pop_up_scan_;
  std::string lpt1_path_;
  int lpt1_fd_ = -1;
  int pty_fd_ = -1;
  int child_ = -1;
  int exit_code_ = 0;
  bool shell_done_ = false;
  VTerm* vt_ = nullptr;
  VTermScreen* vts_ = nullptr;
  bool in_pop_up_ = false;
};

}  // namespace resident
