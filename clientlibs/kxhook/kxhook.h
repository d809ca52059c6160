// KXHOOK's exports as its host calls them (through GetProcAddress): the
// keyboard hook for the client's compose window, the message hook that
// forwards messages to a client window, and their set-up functions.
#pragma once

#include "platform/win16/user.h"

namespace kxhook {

constexpr win16::UINT kCommandSend = 9999;   // Ctrl+Enter posts it to the compose window
constexpr win16::WORD kComposeEdit = 853;    // the compose window's edit control
constexpr win16::WORD kForwardedLow = 0x0206;  // messages with this low word of lParam are forwarded

using SetHookInfoProc = win16::HHOOK (*)(win16::HWND, win16::HWND, win16::HHOOK);
using HookProc = win16::LRESULT (*)(int16_t, win16::WPARAM, win16::LPARAM);
using InstallProc = void (*)(win16::HWND, win16::UINT);
using RemoveProc = win16::BOOL (*)();
using EnableProc = win16::BOOL (*)(win16::BOOL);
using WepProc = int16_t (*)(int16_t);

}  // namespace kxhook
