// The keyboard as the BIOS presents it: a buffer of 16-bit keys (scan code
// << 8 | ASCII code, ASCII 0 for extended keys such as F2 = 3C00h) and the
// shift flags.
//
// Terminal: keys come through terminfo; a lone Esc is told from the start of
// an escape sequence by a short timeout, and Esc followed at once by a
// letter or digit is Alt with that key. Characters typed as Unicode become
// their screen bytes (an Icelandic thorn gives 95h) with scan code 0.
//
// Headless: keys come from DOS_SCREEN_KEYS (a key script, or "@" and the
// name of a file holding one), then from the FIFO DOS_SCREEN_FIFO (created
// when missing; each complete line written to it is a key script), so a
// test can type while the program runs. A key read that must wait when the
// script is used up and no FIFO is set cannot ever be answered: the program
// writes its dump and ends with exit code 3. A child program started while
// the screen is suspended for it (SuspendForChild) finds DOS_SCREEN_KEYS
// empty: the script is this program's, and a child's keys come through the
// FIFO, which this program does not read while it waits.
//
// Key script: items separated by blanks.
//   "text"       each character typed (UTF-8; \" and \\ inside)
//   F1 ... F12, Esc, Enter, Tab, Backspace, Space, Up, Down, Left, Right,
//   Home, End, PgUp, PgDn, Ins, Del    the named key (case does not matter)
//   x            a single character: that key
//   Shift+K, Ctrl+K, Alt+K (combinable, e.g. Ctrl+Shift+F, Alt+X)
//   Wait:500     the keys after it arrive 500 ms after it is reached
//   Click:C,R    a left-button press and release on column C, row R (from 0)
//   DblClick:C,R two clicks there, the second press marked as a double click
//   Press:C,R, Move:C,R, Release:C,R   the single mouse reports (dragging)
//
// Mouse reports reach only the readers of NextInput (once EnableMouse was
// called for the terminal); the key functions pass over them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace screen {

// BIOS shift flags (0040:0017h).
inline constexpr uint8_t kRightShift = 0x01;
inline constexpr uint8_t kLeftShift = 0x02;
inline constexpr uint8_t kCtrl = 0x04;
inline constexpr uint8_t kAlt = 0x08;
inline constexpr uint8_t kInsertOn = 0x80;

// Scan codes of the extended keys that callers test.
inline constexpr uint8_t kScanF1 = 0x3B;
inline constexpr uint8_t kScanF2 = 0x3C;
inline constexpr uint8_t kScanF10 = 0x44;
inline constexpr uint8_t kScanHome = 0x47;
inline constexpr uint8_t kScanUp = 0x48;
inline constexpr uint8_t kScanPgUp = 0x49;
inline constexpr uint8_t kScanLeft = 0x4B;
inline constexpr uint8_t kScanRight = 0x4D;
inline constexpr uint8_t kScanEnd = 0x4F;
inline constexpr uint8_t kScanDown = 0x50;
inline constexpr uint8_t kScanPgDn = 0x51;
inline constexpr uint8_t kScanIns = 0x52;
inline constexpr uint8_t kScanDel = 0x53;
inline constexpr uint8_t kScanShiftTab = 0x0F;
inline constexpr uint8_t kScanAltX = 0x2D;

// One mouse report: where, which buttons are down afterwards (bit 0 left,
// bit 1 right), and what happened.
struct MouseInput {
  enum Kind : uint8_t { kPress, kRelease, kMove };
  Kind kind = kPress;
  int column = 0;
  int row = 0;
  uint8_t buttons = 0;
  bool double_click = false;  // a press soon after a press on the same cell
};

// A key or a mouse report, in the order they arrived.
struct InputEvent {
  bool is_mouse = false;
  uint16_t key = 0;    // BIOS key when !is_mouse
  uint8_t shift = 0;   // shift flags with it
  MouseInput mouse;
};

// Waits up to timeout_ms (-1: without limit) for a key or mouse report and
// takes it; false when none came in time. Shows the screen first. Like a
// key read, a wait that can never be answered ends the program (exit 3).
bool NextInput(InputEvent& input, int timeout_ms);

// Asks the terminal for mouse reports (press, release, moves with a button
// down). Headless scripts give them always.
void EnableMouse();

// True when a key is waiting (or the second half of an extended key).
bool KeyPressed();
// The next key's ASCII code, waiting for one; for an extended key 0, and
// the scan code on the next call.
uint8_t ReadKey();
// Waits ms milliseconds; keys typed meanwhile enter the buffer.
void Delay(int ms);

// Waits until a key is there, without taking it: the next ReadKey gets it.
void WaitForKey();

// Interrupt 16h function 00h: the next key (scan << 8 | ASCII), waiting.
uint16_t BiosReadKey();
// Function 01h: true and the next key, left in the buffer, when one waits.
bool BiosPeekKey(uint16_t& key);
// The shift flags, as far as a terminal tells them: the modifiers held with
// the key read last, and the insert state, which Ins toggles.
uint8_t ShiftFlags();

// Sees every key as it arrives, before it enters the buffer, with the
// shift flags of that moment; answering true consumes the key. nullptr
// removes the hook.
using KeyHook = bool (*)(uint16_t key, uint8_t shift_flags);
void SetKeyHook(KeyHook hook);

// One item of a key script.
struct ScriptKey {
  uint16_t key = 0;       // BIOS key
  uint8_t shift = 0;      // shift flags held with it
  int wait_ms = -1;       // >= 0: a pause, not a key
  bool mouse = false;     // a mouse report, not a key
  MouseInput pointer;
};
// Parses a key script into keys (appended). Bad items are left out; the
// answer is false then, with error naming the first of them.
bool ParseKeyScript(std::string_view script, std::vector<ScriptKey>& keys,
                    std::string& error);

// The BIOS key of a named key or character with modifiers (kLeftShift,
// kCtrl, kAlt), or 0 when the combination gives no key. Names as in a key
// script ("F2", "PgDn", "x").
uint16_t BiosKeyFor(std::string_view name, uint8_t modifiers);
// The BIOS key for a typed screen character (ASCII with its US-layout scan
// code, others scan 0) and the shift it implies.
uint16_t BiosKeyForChar(uint8_t ch, uint8_t& shift);

}  // namespace screen
