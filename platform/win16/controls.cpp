// The standard control classes' registration and what their files share.
// Each class lives in its own file with its painting next to its messages
// (button.cpp, edit.cpp, static.cpp, listbox.cpp, combobox.cpp,
// scrollbar.cpp); each keeps its state and font in its own window bytes, as
// Windows 3.1's did, or beside the window where it needs more.
#include "platform/win16/controls.h"

#include "platform/win16/controls_internal.h"
#include "platform/win16/modules.h"
#include "platform/win16/user_internal.h"

namespace win16 {

void NotifyParent(HWND control, WORD code) {
  SendMessage(GetParent(control), WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(control)),
              MAKELPARAM(control, code));
}

bool PointInClient(HWND hwnd, LPARAM lparam) {
  RECT r;
  GetClientRect(hwnd, &r);
  // Coordinates are signed: while the mouse is captured it can be left of or above the window, and
  // 0xFFFF must read as -1.
  const auto x = static_cast<int16_t>(LOWORD(lparam));
  const auto y = static_cast<int16_t>(HIWORD(lparam));
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

LRESULT FontMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, int16_t word) {
  if (message == WM_GETFONT) return GetWindowWord(hwnd, word);
  SetWindowWord(hwnd, word, wparam);
  if (LOWORD(lparam)) InvalidateRect(hwnd, nullptr, 1);
  return 0;
}

std::string WithoutMnemonic(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

void EnsureStandardClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  struct Standard {
    const char* name;
    WNDPROC proc;
    int16_t wnd_extra;
    UINT style;
  };
  constexpr UINT kGlobal = 0x4000;  // CS_GLOBALCLASS
  const Standard kClasses[] = {{"button", ButtonClassProc(), kButtonWndExtra, kGlobal},
                               {"edit", EditClassProc(), kEditWndExtra, kGlobal},
                               {"static", StaticClassProc(), kStaticWndExtra, kGlobal},
                               {"listbox", ListBoxClassProc(), kListBoxWndExtra, kGlobal | CS_DBLCLKS},
                               {"combobox", ComboBoxClassProc(), kComboBoxWndExtra, kGlobal},
                               {"scrollbar", ScrollBarClassProc(), kScrollBarWndExtra, kGlobal}};
  for (const Standard& s : kClasses) {
    WNDCLASS wc;
    wc.style = s.style;
    wc.lpfnWndProc = s.proc;
    wc.cbWndExtra = s.wnd_extra;
    wc.hCursor = LoadCursor(0, MAKEINTRESOURCE(s.proc == EditClassProc() ? IDC_IBEAM : IDC_ARROW));
    wc.lpszClassName = s.name;
    RegisterClass(&wc);
  }
  RegisterMdiClientClass();
}

}  // namespace win16
