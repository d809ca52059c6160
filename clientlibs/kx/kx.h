// The stand-in of the Windows client that lies outside the system: it loads
// KXHOOK, makes the compose window (a dialog-like window with the compose edit
// and two buttons), installs the library's keyboard hook and message hook as
// the client does, and types keys into it on the null display. Tests and `kx`
// by hand drive it; it records what reaches the client.
#pragma once

#include <string>
#include <vector>

#include "clientlibs/kxhook/kxhook.h"
#include "platform/win16/user.h"

namespace kx {

// What reached the client's windows.
struct Event {
  std::string what;  // "command", "forwarded", "key" (a key message dispatched)
  win16::UINT message = 0;
  win16::WPARAM wparam = 0;
  win16::LPARAM lparam = 0;
};

class Client {
 public:
  Client() = default;
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  ~Client();

  // Loads the library and makes the windows; false (with `error`) when the
  // library or one of its exports is missing.
  bool Start(const std::string& library_path, std::string* error);
  // Installs the keyboard hook (SetWindowsHookEx and SETHOOKINFO).
  void InstallKeyboardHook();
  void RemoveKeyboardHook();
  // The message hook: WHINSTALLKXHOOK with the main window and the client's
  // registered message, WHENABLEKXHOOK, WHREMOVEKXHOOK.
  void InstallMessageHook();
  bool RemoveMessageHook();
  void EnableForwarding(bool enable);

  // Types one key (with Ctrl and Shift held as asked): press and release, then
  // runs the queue. Keys are virtual keys; scan codes come from a PC keyboard.
  void Type(win16::WORD vk, bool ctrl = false, bool shift = false);
  // Types a script: plain characters, and {ENTER}, {TAB}, {F1} with the
  // prefixes ^ (Ctrl) and + (Shift).
  void TypeScript(const std::string& script);
  // Runs the queue until it is empty: every message retrieved, translated and
  // dispatched. With peek_first, each message is looked at (PM_NOREMOVE)
  // before it is taken, as a client's idle loop does.
  void Pump(bool peek_first = false);

  // The options window: KXHOOK's restyled controls (a KXstatic label, a
  // KXedit field, KXbutton check boxes and a radio button, one disabled),
  // which Pump runs as a modeless dialog (Tab and Shift+Tab move the focus).
  // The field has the focus. False (with `error`) when the library's classes
  // cannot be registered or the window made.
  bool OpenOptions(std::string* error);
  win16::HWND options() const { return options_; }
  // Runs the windows with GetMessage until the compose window is closed (by
  // hand, on a screen): the close hides it and ends the loop.
  void RunUntilClosed();

  win16::HWND main_window() const { return main_; }
  win16::HWND compose() const { return compose_; }
  win16::HWND edit() const;
  win16::UINT forward_message() const { return forward_message_; }
  std::string EditText() const;
  std::vector<Event>& events() { return events_; }

  win16::HINSTANCE library() const { return library_; }
  kxhook::HookProc keyboard_hook() const { return keyb_hook_; }
  kxhook::HookProc message_hook() const { return message_hook_; }

 private:
  win16::HINSTANCE library_ = 0;
  win16::HWND main_ = 0;
  win16::HWND compose_ = 0;
  win16::HWND options_ = 0;
  win16::HHOOK keyboard_ = 0;
  win16::UINT forward_message_ = 0;
  std::vector<Event> events_;
  kxhook::SetHookInfoProc set_hook_info_ = nullptr;
  kxhook::HookProc keyb_hook_ = nullptr;
  kxhook::HookProc message_hook_ = nullptr;
  kxhook::InstallProc install_ = nullptr;
  kxhook::RemoveProc remove_ = nullptr;
  kxhook::EnableProc enable_ = nullptr;
};

// The options window's controls.
constexpr win16::WORD kOptionsLabel = 901, kOptionsNumber = 902, kOptionsCover = 903,
                      kOptionsFine = 904, kOptionsUrgent = 905;

// The scan code of a virtual key on a PC keyboard (0 for keys it does not know).
uint8_t ScanCode(win16::WORD vk);

// The command line: `kx /HOOK LIBRARY SCRIPT` types the script into the
// compose field and prints the field's text and the events; `kx /ROWBOX ...`
// drives two ROWBOX lists (rowbox_host.h). Returns the exit code. On a
// screen (WIN16_DISPLAY=x11) the windows, the options window too, stay up
// after the script until the compose window is closed.
int Run(const std::vector<std::string>& args, std::string* out);

}  // namespace kx
