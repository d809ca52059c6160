// KXHOOK's hook module: the keyboard hook that turns Enter and Tab into text
// for the client's compose field, and the message hook that forwards messages
// to a client window. All state is module-wide: one client at a time.
#include "clientlibs/kxhook/kxhook.h"

#include <algorithm>
#include <vector>

#include "clientlibs/kxhook/supercls.h"

#include "platform/win16/controls.h"
#include "platform/win16/modules.h"
#include "platform/win16/resources.h"

WIN16_RESOURCE_SCRIPT(kxhook);

using namespace win16;

namespace {

constexpr uint8_t kScanEnter = 0x1C;
constexpr uint8_t kScanTab = 0x0F;

HHOOK hHookKeyb = 0;
HWND hwndSfax = 0;
HWND hwndCp = 0;
HOOKPROC lpfnOldKXHook = nullptr;
HWND hWndCallBackKX = 0;
UINT wMsgKX = 0;
BOOL bKXHookActive = 0;
BOOL bKXHookInstalled = 0;
HINSTANCE hDLL = 0;

const char szTab[2] = {'\t', '\0'};

HHOOK SetHookInfo(HWND hSfax, HWND hCp, HHOOK hHook) {
  hwndSfax = hSfax;
  hwndCp = hCp;
  hHookKeyb = hHook;
  return hHook;
}

LRESULT KeybHook(int16_t iCode, WPARAM wParam, LPARAM lParam) {
  if (iCode < 0) {
    MessageBeep(-1);
    return CallNextHookEx(hHookKeyb, iCode, wParam, lParam);
  }
  // Only a key that is being taken from the queue is acted on: a key that is
  // only looked at (HC_NOREMOVE) comes back as HC_ACTION later, and acting on
  // both would insert it twice.
  if (iCode != HC_ACTION) return CallNextHookEx(hHookKeyb, iCode, wParam, lParam);
  const auto bits = static_cast<DWORD>(lParam);
  const uint8_t scan = static_cast<uint8_t>((bits >> 16) & 0xFF);
  const bool released = (bits & 0x80000000u) != 0;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  if (scan == kScanEnter) {
    if (released) return 1;
    if (ctrl) {
      PostMessage(hwndCp, WM_COMMAND, kxhook::kCommandSend, 0);
    } else {
      SendMessage(GetDlgItem(hwndCp, kxhook::kComposeEdit), WM_CHAR, 13, lParam);
    }
    return 1;
  }
  if (scan == kScanTab) {
    if (released) return 1;
    if (ctrl) {
      const BOOL previous = GetKeyState(VK_SHIFT) < 0;
      if (const HWND next = GetNextDlgTabItem(hwndCp, GetFocus(), previous)) SetFocus(next);
    } else {
      SendMessage(GetDlgItem(hwndCp, kxhook::kComposeEdit), EM_REPLACESEL, 0,
                  reinterpret_cast<LPARAM>(szTab));
    }
    return 1;
  }
  return 0;
}

LRESULT whGetMessageHook(int16_t iCode, WPARAM wParam, LPARAM lParam) {
  if (iCode < 0) return DefHookProc(iCode, wParam, lParam, &lpfnOldKXHook);
  const auto* msg = reinterpret_cast<const MSG*>(lParam);
  // The forwarded messages themselves are not forwarded again: one whose
  // message number is 0x0206 would carry 0x0206 in its own low word and go
  // round for ever.
  if (bKXHookActive && msg != nullptr && LOWORD(msg->lParam) == kxhook::kForwardedLow &&
      !(msg->hwnd == hWndCallBackKX && msg->message == wMsgKX)) {
    PostMessage(hWndCallBackKX, wMsgKX, msg->wParam,
                MAKELPARAM(static_cast<WORD>(msg->message), msg->hwnd));
  }
  return 0;
}

void whInstallKXHook(HWND hWnd, UINT wMsg) {
  // A second install only takes the new window and message: installing the
  // hook again would make it its own predecessor, so that negative codes
  // would call it for ever, and every message would be forwarded twice.
  if (!bKXHookInstalled) {
    lpfnOldKXHook = SetWindowsHook(WH_GETMESSAGE, whGetMessageHook);
    bKXHookInstalled = 1;
  }
  hWndCallBackKX = hWnd;
  wMsgKX = wMsg;
}

BOOL whRemoveKXHook() {
  const BOOL result = UnhookWindowsHook(WH_GETMESSAGE, whGetMessageHook);
  if (result) {
    bKXHookInstalled = 0;
    lpfnOldKXHook = nullptr;
  }
  return result;
}

BOOL whEnableKXHook(BOOL bEnable) {
  bKXHookActive = bEnable;
  return bEnable;
}

int16_t LibMain(HINSTANCE hInstance, WORD /*wDataSeg*/, WORD /*cbHeapSize*/,
                const char* /*lpszCmdLine*/) {
  hDLL = hInstance;
  return 1;
}

int16_t Wep(int16_t) { return 1; }

const ExportOrdinal kOrdinals[] = {
    {1, "WEP"},           {2, "WHGETMESSAGEHOOK"}, {3, "WHINSTALLKXHOOK"},
    {4, "WHREMOVEKXHOOK"}, {5, "WHENABLEKXHOOK"},  {27, "SETHOOKINFO"},
    {28, "KEYBHOOK"},     {6, "REGISTERSUPERCLASS"}, {7, "SETSUPERCLASSINFO"},
    {8, "GETBCWNDPROC"},  {9, "SETSCCLASSWORD"},   {10, "GETSCCLASSWORD"},
    {11, "SETSCCLASSLONG"}, {12, "GETSCCLASSLONG"}, {13, "SETSCWINDOWWORD"},
    {14, "GETSCWINDOWWORD"}, {15, "GETSCWINDOWLONG"}, {16, "SETSCWINDOWLONG"},
    {24, "SUPERCLASSMYMENU"}, {17, "SUPERCLASSBUTTON"}, {26, "SUPERCLASSSTATIC"},
    {25, "SUPERCLASSEDIT"}, {23, "SUPERMENUPROC"},   {20, "SUPERBUTTONPROC"},
    {21, "SUPERSTATICPROC"}, {22, "SUPEREDITPROC"},  {18, "SHOWAREA"},
    {19, "ENABLECHILDRENINOPTIONAREA"},
};

// The library entry, run while the library loads.
__attribute__((constructor)) void LoadKxHook() {
  // Bitmap 88 and cursor 50 come from kxhook.rc.
  const HINSTANCE instance = RegisterModule("KXHOOK", win16_resources_kxhook);
  RegisterExportOrdinals(instance, kOrdinals, sizeof kOrdinals / sizeof kOrdinals[0]);
  if (!LibMain(instance, 0, 0, "")) RefuseModule(instance);
}

}  // namespace

namespace kxhook {
HINSTANCE LibraryInstance() { return hDLL; }
}  // namespace kxhook

extern "C" {

HHOOK SETHOOKINFO(HWND hSfax, HWND hCp, HHOOK hHook) { return SetHookInfo(hSfax, hCp, hHook); }
LRESULT KEYBHOOK(int16_t iCode, WPARAM wParam, LPARAM lParam) {
  return KeybHook(iCode, wParam, lParam);
}
LRESULT WHGETMESSAGEHOOK(int16_t iCode, WPARAM wParam, LPARAM lParam) {
  return whGetMessageHook(iCode, wParam, lParam);
}
void WHINSTALLKXHOOK(HWND hWnd, UINT wMsg) { whInstallKXHook(hWnd, wMsg); }
BOOL WHREMOVEKXHOOK() { return whRemoveKXHook(); }
BOOL WHENABLEKXHOOK(BOOL bEnable) { return whEnableKXHook(bEnable); }
int16_t WEP(int16_t n) { return Wep(n); }

}  // extern "C"
