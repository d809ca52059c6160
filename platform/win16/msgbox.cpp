// A message box on a screen: the box's icon (MB_ICON*), its text and its
// buttons in a modal dialog over its owner, the default one (MB_DEFBUTTON2,
// MB_DEFBUTTON3) with the focus; Enter takes it, Escape Cancel where there
// is one. On the null display no one answers: MessageBox logs instead.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/win16/controls.h"
#include "platform/win16/dialogs.h"
#include "platform/win16/fonts.h"
#include "platform/win16/icons.h"
#include "platform/win16/msgbox.h"

namespace win16 {
namespace {

constexpr WORD kIconId = 0x7F0, kTextId = 0x7F1;

const char* ButtonText(int16_t id) {
  switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "&Abort";
    case IDRETRY: return "&Retry";
    case IDIGNORE: return "&Ignore";
    case IDYES: return "&Yes";
    case IDNO: return "&No";
  }
  return "";
}

struct Box {
  std::vector<int16_t> buttons;
  int16_t default_button = IDOK;
};
Box* g_box = nullptr;

BOOL BoxProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    SetFocus(GetDlgItem(dialog, g_box->default_button));
    return 0;
  }
  if (message == WM_COMMAND) {
    auto id = static_cast<int16_t>(wparam);
    const auto has = [](int16_t b) {
      return std::find(g_box->buttons.begin(), g_box->buttons.end(), b) != g_box->buttons.end();
    };
    // Enter (IDOK from the dialog keys) takes the button with the focus, or
    // the default one.
    if (id == IDOK && LOWORD(static_cast<DWORD>(lparam)) == 0 && !has(IDOK)) {
      const auto focused = static_cast<int16_t>(GetDlgCtrlID(GetFocus()));
      id = has(focused) ? focused : g_box->default_button;
    }
    const bool ours = has(id);
    // Escape (IDCANCEL) answers only where there is a Cancel button.
    if (ours) EndDialog(dialog, id);
    return 1;
  }
  return 0;
}

}  // namespace

int16_t ScreenMessageBox(HWND owner, const std::string& text, const std::string& caption,
                         const std::vector<int16_t>& buttons, int16_t default_button, UINT type) {
  // The text's size in the system font, for the box's layout (dialog units
  // are two pixels).
  const HDC dc = GetDC(0);
  RECT measured{0, 0, 400, 0};
  DrawText(dc, text.c_str(), -1, &measured, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  ReleaseDC(0, dc);
  const HICON icon = MessageBoxIcon(type);
  const int16_t text_x = icon != 0 ? 28 : 8;
  const auto text_w = static_cast<int16_t>(std::max(20, (measured.right + 1) / 2 + 2));
  const auto text_h = static_cast<int16_t>(std::max(16, (measured.bottom + 1) / 2));
  const auto count = static_cast<int16_t>(buttons.size());
  const int16_t buttons_w = static_cast<int16_t>(count * 44 - 4);
  const auto width = static_cast<int16_t>(std::max<int>(text_x + text_w + 8, buttons_w + 16));
  const auto buttons_y = static_cast<int16_t>(8 + std::max<int16_t>(text_h, icon != 0 ? 16 : 0) + 8);
  std::vector<DialogItem> items;
  std::vector<std::string> labels;
  if (icon != 0) {
    static char name[16];
    std::snprintf(name, sizeof name, "#%u", static_cast<unsigned>(
        (type & MB_ICONMASK) == MB_ICONHAND ? IDI_HAND : (type & MB_ICONMASK) == MB_ICONQUESTION ? IDI_QUESTION
        : (type & MB_ICONMASK) == MB_ICONEXCLAMATION ? IDI_EXCLAMATION : IDI_ASTERISK));
    items.push_back({"static", name, kIconId, SS_ICON | WS_VISIBLE, 8, 8, 16, 16});
  }
  items.push_back({"static", text.c_str(), kTextId, SS_LEFT | SS_NOPREFIX | WS_VISIBLE, text_x, 8, text_w, text_h});
  const auto first_x = static_cast<int16_t>((width - buttons_w) / 2);
  for (int16_t i = 0; i < count; ++i) {
    const int16_t id = buttons[static_cast<size_t>(i)];
    const LONG kind = id == default_button ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    items.push_back({"button", ButtonText(id), static_cast<WORD>(id), kind | WS_VISIBLE | WS_TABSTOP,
                     static_cast<int16_t>(first_x + i * 44), buttons_y, 40, 14});
  }
  // Centred on the screen.
  const auto height = static_cast<int16_t>(buttons_y + 14 + 8);
  RECT at{static_cast<int16_t>((kScreenWidth / 2 - width) / 2), static_cast<int16_t>((kScreenHeight / 2 - height) / 2), 0, 0};
  if (owner != 0) {  // the template counts from the owner's client area
    POINT origin{0, 0};
    ClientToScreen(owner, &origin);
    at.left = static_cast<int16_t>(at.left - origin.x / 2);
    at.top = static_cast<int16_t>(at.top - origin.y / 2);
  }
  const DialogTemplate tmpl{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, at.left, at.top, width, height,
                            caption.c_str(), items.data(), items.size()};
  Box box{buttons, default_button};
  Box* outer = g_box;
  g_box = &box;
  const int16_t answer = DialogBoxIndirectParam(0, &tmpl, owner, BoxProc, 0);
  g_box = outer;
  return answer;
}

}  // namespace win16
