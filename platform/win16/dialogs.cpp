#include "platform/win16/dialogs.h"

#include <cctype>
#include <map>
#include <string>

#include "platform/win16/controls.h"
#include "platform/win16/look.h"
#include "platform/win16/modules.h"
#include "platform/win16/resources.h"

namespace win16 {
namespace {

struct DialogState {
  DLGPROC proc = nullptr;
  bool ended = false;
  int16_t result = 0;
};

std::map<HWND, DialogState>& Dialogs() {
  static auto* dialogs = new std::map<HWND, DialogState>;
  return *dialogs;
}

LRESULT DialogClassProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCDESTROY) {
    const LRESULT r = DefDlgProc(hwnd, message, wparam, lparam);
    Dialogs().erase(hwnd);
    return r;
  }
  return DefDlgProc(hwnd, message, wparam, lparam);
}

const char* RegisterDialogClass() {
  static const char* name = [] {
    WNDCLASS wc;
    wc.lpfnWndProc = DialogClassProc;
    wc.cbWndExtra = 30;  // DLGWINDOWEXTRA
    wc.lpszClassName = "#32770";
    RegisterClass(&wc);
    return "#32770";
  }();
  return name;
}

const DialogTemplate* FindTemplate(HINSTANCE instance, const char* name) {
  const Resource* r = FindNamedResource(instance, RT_DIALOG, name);  // a number or a name
  if (r == nullptr || r->size != sizeof(DialogTemplate)) return nullptr;
  return static_cast<const DialogTemplate*>(r->data);
}

HWND FirstTabStop(HWND dialog) { return GetNextDlgTabItem(dialog, 0, 0); }

bool HasMnemonic(const char* text, char c) {
  for (const char* p = text; *p != '\0' && p[1] != '\0'; ++p) {
    if (*p != '&') continue;
    if (p[1] == '&') {  // "&&" is an ampersand
      ++p;
      continue;
    }
    return std::tolower(static_cast<unsigned char>(p[1])) == std::tolower(static_cast<unsigned char>(c));
  }
  return false;
}

// Alt and a control's "&" letter: a button is clicked (with the focus),
// a label or group box gives the focus to the next tab stop after it.
bool Mnemonic(HWND dialog, char c) {
  for (HWND child = GetWindow(dialog, GW_CHILD); child != 0; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!(GetWindowLong(child, GWL_STYLE) & WS_VISIBLE) || !IsWindowEnabled(child)) continue;
    char text[128];
    GetWindowText(child, text, sizeof text);
    if (!HasMnemonic(text, c)) continue;
    char cls[32];
    GetClassName(child, cls, sizeof cls);
    std::string lower(cls);
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const bool button = lower.find("button") != std::string::npos;
    if (button && (GetWindowLong(child, GWL_STYLE) & 0x0F) != BS_GROUPBOX) {
      SetFocus(child);
      SendMessage(child, WM_KEYDOWN, VK_SPACE, 0);
      SendMessage(child, WM_KEYUP, VK_SPACE, static_cast<LPARAM>(0xC0000001u));
      return true;
    }
    for (HWND next = GetWindow(child, GW_HWNDNEXT); next != 0; next = GetWindow(next, GW_HWNDNEXT)) {
      const LONG style = GetWindowLong(next, GWL_STYLE);
      if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) {
        SetFocus(next);
        return true;
      }
    }
    return true;
  }
  return false;
}

// The dialog's background in its WM_CTLCOLOR colour; in the
// three-dimensional look, the outer ring of each bordered edit, list box
// and combo box's sunken edge.
void EraseDialog(HWND dialog, HDC dc) {
  RECT all;
  GetClientRect(dialog, &all);
  const HBRUSH brush = static_cast<HBRUSH>(SendMessage(dialog, WM_CTLCOLOR, dc, MAKELPARAM(dialog, CTLCOLOR_DLG)));
  FillRect(dc, &all, brush != 0 ? brush : DefaultControlColour(dialog, dc, CTLCOLOR_DLG));
  if (!ThreeDLook(dialog)) return;
  POINT origin{0, 0};
  ClientToScreen(dialog, &origin);
  for (HWND c = GetWindow(dialog, GW_CHILD); c != 0; c = GetWindow(c, GW_HWNDNEXT)) {
    const LONG style = GetWindowLong(c, GWL_STYLE);
    if (!(style & WS_VISIBLE) || !(style & WS_CHILD)) continue;
    char name[16] = {};
    GetClassName(c, name, sizeof name);
    const std::string cls = name;
    const bool sunken = cls == "edit" || cls == "listbox" || cls == "combobox";
    if (!sunken || (cls != "combobox" && !(style & WS_BORDER))) continue;
    RECT r;
    GetWindowRect(c, &r);
    const RECT ring{static_cast<int16_t>(r.left - origin.x - 1), static_cast<int16_t>(r.top - origin.y - 1),
                    static_cast<int16_t>(r.right - origin.x + 1), static_cast<int16_t>(r.bottom - origin.y + 1)};
    Edge(dc, ring, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
  }
}

}  // namespace

HWND CreateDialogIndirectParam(HINSTANCE instance, const DialogTemplate* tmpl, HWND parent,
                               DLGPROC proc, LPARAM init) {
  if (tmpl == nullptr) return 0;
  const LONG style = tmpl->style & ~WS_VISIBLE;
  // The template gives the client area's size; the frame comes around it.
  RECT frame{0, 0, static_cast<int16_t>(tmpl->cx * 2), static_cast<int16_t>(tmpl->cy * 2)};
  AdjustWindowRect(&frame, style & ~WS_CHILD, 0);
  // A dialog's place counts from its owner's client area; the dialog
  // itself is a window of the screen.
  POINT at{static_cast<int16_t>(tmpl->x * 2), static_cast<int16_t>(tmpl->y * 2)};
  if (parent != 0) ClientToScreen(parent, &at);
  const HWND dialog =
      CreateWindow(RegisterDialogClass(), tmpl->caption, style & ~WS_CHILD, at.x, at.y,
                   static_cast<int16_t>(frame.right - frame.left),
                   static_cast<int16_t>(frame.bottom - frame.top), parent, 0, instance, nullptr);
  if (dialog == 0) return 0;
  Dialogs()[dialog].proc = proc;
  for (size_t i = 0; i < tmpl->count; ++i) {
    const DialogItem& item = tmpl->items[i];
    const HWND control = CreateWindow(item.class_name, item.text, item.style | WS_CHILD,
                                      item.x * 2, item.y * 2, item.cx * 2, item.cy * 2, dialog,
                                      item.id, instance, nullptr);
    if (control == 0) {
      DestroyWindow(dialog);
      return 0;
    }
  }
  const HWND first = FirstTabStop(dialog);
  if (SendMessage(dialog, WM_INITDIALOG, first, init) && first != 0) SetFocus(first);
  if (!IsWindow(dialog)) return 0;
  if (tmpl->style & WS_VISIBLE) ShowWindow(dialog, SW_SHOW);
  return dialog;
}

HWND CreateDialog(HINSTANCE instance, const char* name, HWND parent, DLGPROC proc) {
  return CreateDialogIndirectParam(instance, FindTemplate(instance, name), parent, proc, 0);
}

int16_t DialogBoxIndirectParam(HINSTANCE instance, const DialogTemplate* tmpl, HWND parent,
                               DLGPROC proc, LPARAM init) {
  DialogTemplate shown = tmpl == nullptr ? DialogTemplate{} : *tmpl;
  shown.style |= WS_VISIBLE;
  const HWND dialog = CreateDialogIndirectParam(instance, tmpl == nullptr ? nullptr : &shown,
                                                parent, proc, init);
  if (dialog == 0) return -1;
  const bool enable_parent = parent != 0 && !EnableWindow(parent, 0);
  MSG msg;
  for (;;) {
    auto it = Dialogs().find(dialog);
    if (it == Dialogs().end() || it->second.ended) break;
    if (!GetMessage(&msg, 0, 0, 0)) {
      PostQuitMessage(static_cast<int16_t>(msg.wParam));  // the task's own loop ends too
      break;
    }
    if (!IsDialogMessage(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  auto it = Dialogs().find(dialog);
  const int16_t result = it == Dialogs().end() ? -1 : it->second.result;
  if (enable_parent) EnableWindow(parent, 1);
  DestroyWindow(dialog);
  return result;
}

int16_t DialogBox(HINSTANCE instance, const char* name, HWND parent, DLGPROC proc) {
  return DialogBoxIndirectParam(instance, FindTemplate(instance, name), parent, proc, 0);
}

BOOL EndDialog(HWND dialog, int16_t result) {
  auto it = Dialogs().find(dialog);
  if (it == Dialogs().end()) return 0;
  it->second.ended = true;
  it->second.result = result;
  ShowWindow(dialog, SW_HIDE);
  return 1;
}

BOOL IsDialogMessage(HWND dialog, MSG* msg) {
  if (msg == nullptr || (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd))) return 0;
  if (msg->message == WM_SYSCHAR && Mnemonic(dialog, static_cast<char>(msg->wParam))) return 1;
  if (msg->message == WM_KEYDOWN) {
    const LRESULT code = SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam,
                                     reinterpret_cast<LPARAM>(msg));
    switch (msg->wParam) {
      case VK_TAB:
        if (code & DLGC_WANTTAB) break;
        if (const HWND next = GetNextDlgTabItem(dialog, GetFocus(), GetKeyState(VK_SHIFT) < 0))
          SetFocus(next);
        return 1;
      case VK_RETURN:
        if (GetWindowLong(msg->hwnd, GWL_STYLE) & ES_MULTILINE) break;
        SendMessage(dialog, WM_COMMAND, IDOK, MAKELPARAM(GetDlgItem(dialog, IDOK), BN_CLICKED));
        return 1;
      case VK_ESCAPE:
        SendMessage(dialog, WM_COMMAND, IDCANCEL,
                    MAKELPARAM(GetDlgItem(dialog, IDCANCEL), BN_CLICKED));
        return 1;
    }
  }
  TranslateMessage(msg);
  DispatchMessage(msg);
  return 1;
}

LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  auto it = Dialogs().find(dialog);
  if (it != Dialogs().end() && it->second.proc != nullptr &&
      it->second.proc(dialog, message, wparam, lparam)) {
    return message == WM_INITDIALOG ? 1 : 0;
  }
  if (message == WM_INITDIALOG) return 0;
  if (message == WM_ERASEBKGND) {
    EraseDialog(dialog, static_cast<HDC>(wparam));
    return 1;
  }
  if (message == WM_CLOSE) {
    PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    return 0;
  }
  return DefWindowProc(dialog, message, wparam, lparam);
}

}  // namespace win16
