#include "clientlibs/kx/kx.h"

#include <cstdio>

#include "clientlibs/kx/cover_partner.h"
#include "clientlibs/kx/print_client.h"
#include "clientlibs/kx/rowbox_host.h"
#include "platform/dos/help_words.h"
#include "platform/win16/controls.h"
#include "platform/win16/dialogs.h"
#include "platform/win16/display.h"
#include "platform/win16/modules.h"

using namespace win16;

namespace kx {
namespace {

constexpr HINSTANCE kClientInstance = 0x0300;
constexpr WORD kSendButton = 1;
constexpr WORD kCancelButton = 2;

Client* g_client = nullptr;  // the window procedures' client: one at a time

LRESULT MainProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (g_client != nullptr && message == g_client->forward_message() && message != 0) {
    g_client->events().push_back(Event{"forwarded", message, wparam, lparam});
    return 0;
  }
  return DefWindowProc(hwnd, message, wparam, lparam);
}

LRESULT ComposeProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (g_client != nullptr && message == WM_COMMAND && wparam == kxhook::kCommandSend) {
    g_client->events().push_back(Event{"command", message, wparam, lparam});
    return 0;
  }
  if (message == WM_CLOSE) {  // closed on a screen: the field stays readable
    ShowWindow(hwnd, SW_HIDE);
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProc(hwnd, message, wparam, lparam);
}

bool RegisterOnce(const char* name, WNDPROC proc) {
  WNDCLASS wc;
  if (GetClassInfo(kClientInstance, name, &wc) && wc.hInstance == kClientInstance) return true;
  wc = WNDCLASS{};
  wc.lpfnWndProc = proc;
  wc.hInstance = kClientInstance;
  wc.lpszClassName = name;
  return RegisterClass(&wc) != 0;
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}

}  // namespace

uint8_t ScanCode(WORD vk) {
  static const char kRows[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";
  if (vk >= 'A' && vk <= 'Z') {
    for (size_t i = 0; i < sizeof kRows; ++i) {
      if (kRows[i] == static_cast<char>(vk)) return static_cast<uint8_t>(0x10 + i);
    }
  }
  if (vk >= '1' && vk <= '9') return static_cast<uint8_t>(0x02 + (vk - '1'));
  switch (vk) {
    case '0': return 0x0B;
    case VK_RETURN: return 0x1C;
    case VK_TAB: return 0x0F;
    case VK_SPACE: return 0x39;
    case VK_BACK: return 0x0E;
    case VK_ESCAPE: return 0x01;
    case VK_CONTROL: return 0x1D;
    case VK_SHIFT: return 0x2A;
    case VK_F1: return 0x3B;
  }
  return 0;
}

Client::~Client() {
  if (keyboard_ != 0) RemoveKeyboardHook();
  if (options_ != 0) DestroyWindow(options_);
  if (main_ != 0) DestroyWindow(main_);
  if (compose_ != 0) DestroyWindow(compose_);
  if (library_ >= 32) FreeLibrary(library_);
  if (g_client == this) g_client = nullptr;
}

bool Client::Start(const std::string& library_path, std::string* error) {
  library_ = LoadLibrary(library_path.c_str());
  if (library_ < 32) {
    *error = "cannot load " + library_path + " (error " + std::to_string(library_) + ")";
    return false;
  }
  auto get = [&](const char* name) { return GetProcAddress(library_, name); };
  set_hook_info_ = reinterpret_cast<kxhook::SetHookInfoProc>(get("SETHOOKINFO"));
  keyb_hook_ = reinterpret_cast<kxhook::HookProc>(get("KEYBHOOK"));
  message_hook_ = reinterpret_cast<kxhook::HookProc>(get("WHGETMESSAGEHOOK"));
  install_ = reinterpret_cast<kxhook::InstallProc>(get("WHINSTALLKXHOOK"));
  remove_ = reinterpret_cast<kxhook::RemoveProc>(get("WHREMOVEKXHOOK"));
  enable_ = reinterpret_cast<kxhook::EnableProc>(get("WHENABLEKXHOOK"));
  if (!set_hook_info_ || !keyb_hook_ || !message_hook_ || !install_ || !remove_ || !enable_) {
    *error = library_path + " lacks an entry point of KXHOOK";
    return false;
  }
  g_client = this;
  if (!RegisterOnce("KxMain", MainProc) || !RegisterOnce("KxCompose", ComposeProc)) {
    *error = "cannot register the client's classes";
    return false;
  }
  main_ = CreateWindow("KxMain", "Velmira", 0, 0, 0, 320, 200, 0, 0, kClientInstance, nullptr);
  compose_ = CreateWindow("KxCompose", "Compose", WS_VISIBLE, 20, 20, 300, 200, 0, 0,
                          kClientInstance, nullptr);
  const HWND field =
      CreateWindow("edit", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE, 8, 8, 280, 120,
                   compose_, kxhook::kComposeEdit, kClientInstance, nullptr);
  CreateWindow("button", "&Send", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 8, 140,
               80, 24, compose_, kSendButton, kClientInstance, nullptr);
  CreateWindow("button", "Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 100, 140, 80, 24, compose_,
               kCancelButton, kClientInstance, nullptr);
  if (main_ == 0 || compose_ == 0 || field == 0) {
    *error = "cannot make the client's windows";
    return false;
  }
  forward_message_ = RegisterWindowMessage("KXHookForward");
  SetFocus(field);
  Pump();
  return true;
}

HWND Client::edit() const { return GetDlgItem(compose_, kxhook::kComposeEdit); }

std::string Client::EditText() const {
  char buffer[1024];
  GetWindowText(edit(), buffer, sizeof buffer);
  return buffer;
}

void Client::InstallKeyboardHook() {
  keyboard_ = SetWindowsHookEx(WH_KEYBOARD, keyb_hook_, library_, 0);
  set_hook_info_(main_, compose_, keyboard_);
}

void Client::RemoveKeyboardHook() {
  UnhookWindowsHookEx(keyboard_);
  keyboard_ = 0;
}

void Client::InstallMessageHook() { install_(main_, forward_message_); }
bool Client::RemoveMessageHook() { return remove_() != 0; }
void Client::EnableForwarding(bool enable) { enable_(enable ? 1 : 0); }

void Client::Type(WORD vk, bool ctrl, bool shift) {
  if (ctrl) PostKeyInput(VK_CONTROL, ScanCode(VK_CONTROL), true);
  if (shift) PostKeyInput(VK_SHIFT, ScanCode(VK_SHIFT), true);
  PostKeyInput(vk, ScanCode(vk), true);
  PostKeyInput(vk, ScanCode(vk), false);
  if (shift) PostKeyInput(VK_SHIFT, ScanCode(VK_SHIFT), false);
  if (ctrl) PostKeyInput(VK_CONTROL, ScanCode(VK_CONTROL), false);
  Pump();
}

void Client::TypeScript(const std::string& script) {
  bool ctrl = false;
  bool shift = false;
  for (size_t i = 0; i < script.size(); ++i) {
    const char c = script[i];
    if (c == '^') {
      ctrl = true;
      continue;
    }
    if (c == '+') {
      shift = true;
      continue;
    }
    WORD vk = 0;
    if (c == '{') {
      const size_t close = script.find('}', i);
      const std::string name = close == std::string::npos ? "" : script.substr(i + 1, close - i - 1);
      if (name == "ENTER") vk = VK_RETURN;
      else if (name == "TAB") vk = VK_TAB;
      else if (name == "F1") vk = VK_F1;
      i = close == std::string::npos ? script.size() : close;
    } else if (c >= 'a' && c <= 'z') {
      vk = static_cast<WORD>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      vk = static_cast<WORD>(c);
      shift = true;
    } else if ((c >= '0' && c <= '9') || c == ' ') {
      vk = static_cast<WORD>(c);
    }
    if (vk != 0) Type(vk, ctrl, shift);
    ctrl = shift = false;
  }
}

void Client::Pump(bool peek_first) {
  MSG m;
  for (;;) {
    if (peek_first) PeekMessage(&m, 0, 0, 0, PM_NOREMOVE);
    if (!PeekMessage(&m, 0, 0, 0, PM_REMOVE)) break;
    if (m.message == WM_KEYDOWN || m.message == WM_KEYUP)
      events_.push_back(Event{"key", m.message, m.wParam, m.lParam});
    if (options_ != 0 && IsDialogMessage(options_, &m)) continue;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

bool Client::OpenOptions(std::string* error) {
  using ClassFn = BOOL (*)(HINSTANCE);
  for (const char* name : {"SUPERCLASSBUTTON", "SUPERCLASSSTATIC", "SUPERCLASSEDIT"}) {
    auto fn = reinterpret_cast<ClassFn>(GetProcAddress(library_, name));
    WNDCLASS wc;
    const char* cls = name[10] == 'B' ? "KXbutton" : name[10] == 'S' ? "KXstatic" : "KXedit";
    if (fn == nullptr || (!GetClassInfo(kClientInstance, cls, &wc) && !fn(kClientInstance))) {
      *error = std::string("cannot register ") + cls;
      return false;
    }
  }
  if (!RegisterOnce("KxOptions", ComposeProc)) {
    *error = "cannot register the options window's class";
    return false;
  }
  options_ = CreateWindow("KxOptions", "Options", 0, 340, 20, 260, 150, 0, 0, kClientInstance,
                          nullptr);
  struct Control {
    const char* cls;
    const char* text;
    LONG style;
    WORD id;
    int16_t x, y, cx, cy;
  };
  constexpr LONG kStop = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  const Control controls[] = {
      {"KXstatic", "Fax &number", WS_CHILD | WS_VISIBLE, kOptionsLabel, 8, 8, 96, 22},
      {"KXedit", "", kStop, kOptionsNumber, 112, 10, 136, 18},
      {"KXbutton", "&Cover page", kStop | BS_AUTOCHECKBOX, kOptionsCover, 8, 40, 140, 20},
      {"KXbutton", "&Fine", kStop | BS_AUTORADIOBUTTON, kOptionsFine, 8, 66, 140, 20},
      {"KXbutton", "&Urgent", kStop | WS_DISABLED | BS_AUTOCHECKBOX, kOptionsUrgent, 8, 92, 140,
       20}};
  for (const Control& c : controls) {
    if (options_ == 0 || CreateWindow(c.cls, c.text, c.style, c.x, c.y, c.cx, c.cy, options_,
                                      c.id, kClientInstance, nullptr) == 0) {
      *error = "cannot make the options window";
      return false;
    }
  }
  ShowWindow(options_, SW_SHOW);
  SetFocus(GetDlgItem(options_, kOptionsNumber));
  Pump();
  return true;
}

void Client::RunUntilClosed() {
  MSG m;
  while (GetMessage(&m, 0, 0, 0)) {
    if (options_ != 0 && IsDialogMessage(options_, &m)) continue;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

int Run(const std::vector<std::string>& args, std::string* out) {
  if (!args.empty() && args[0] == "/ROWBOX") return RunRowBox(args, out);
  if (!args.empty() && args[0] == "/HIDE") return RunPrintClient(args, out);
  if (!args.empty() && args[0] == "/COVER") return RunCoverPartner(args, out);
  if (args.size() != 3 || args[0] != "/HOOK") {
    *out = "usage: kx /HOOK LIBRARY SCRIPT\n"
           "       kx /ROWBOX LIBRARY [/COUNT=n] [/MULTI] [/ROWS=n] [/DRAG] SCRIPT\n"
           "       kx /HIDE\n"
           "       kx /COVER REQUEST\n";
    // Asked for, the usage is an answer, not a failure.
    return args.size() == 1 && dos::AsksForHelp(args[0]) ? 0 : 2;
  }
  Client client;
  std::string error;
  if (!client.Start(args[1], &error)) {
    *out = "kx: " + error + "\n";
    return 1;
  }
  client.InstallKeyboardHook();
  client.TypeScript(args[2]);
  if (std::string(DisplayName()) != "null") {
    if (!client.OpenOptions(&error)) {
      *out = "kx: " + error + "\n";
      return 1;
    }
    SetFocus(client.edit());
    client.RunUntilClosed();
  }
  *out = "text: " + Escaped(client.EditText()) + "\n";
  for (const Event& e : client.events()) {
    if (e.what == "key") continue;
    char line[80];
    std::snprintf(line, sizeof line, "%s %u %u\n", e.what.c_str(), e.message, e.wparam);
    *out += line;
  }
  char focus[32];
  std::snprintf(focus, sizeof focus, "focus: %d\n", GetDlgCtrlID(GetFocus()));
  *out += focus;
  return 0;
}

}  // namespace kx
