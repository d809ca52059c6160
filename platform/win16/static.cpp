// The static class: text (left, centred, right; broken at spaces unless
// SS_LEFTNOWORDWRAP or SS_SIMPLE), filled and framed rectangles in the
// frame colour, the shadow colour or white, and icons (SS_ICON: the icon
// the text names, "#n" or a name, from the window's module). The mouse goes
// through a static to the window under it. Its font is its first word, its
// icon its second.
#include <string>

#include "platform/win16/controls_internal.h"
#include "platform/win16/icons.h"
#include "platform/win16/look.h"
#include "platform/win16/modules.h"

namespace win16 {
namespace {

constexpr int16_t kFontWord = 0, kIconWord = 2;

LONG Kind(HWND hwnd) { return GetWindowLong(hwnd, GWL_STYLE) & 0x1F; }

HICON IconNamed(HWND hwnd) {
  const std::string text = TextOf(hwnd);
  if (text.empty()) return 0;
  const auto instance = static_cast<HINSTANCE>(GetWindowWord(hwnd, GWW_HINSTANCE));
  if (text[0] == '#') {
    const auto id = static_cast<UINT>(std::atoi(text.c_str() + 1));
    if (HICON icon = LoadIcon(instance, MAKEINTRESOURCE(id))) return icon;
    return LoadIcon(0, MAKEINTRESOURCE(id));
  }
  return LoadIcon(instance, text.c_str());
}

void Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(hwnd, &ps);
  RECT all;
  GetClientRect(hwnd, &all);
  const LONG kind = Kind(hwnd);
  if (kind == SS_BLACKFRAME || kind == SS_GRAYFRAME || kind == SS_WHITEFRAME) {
    const HBRUSH back = ControlColour(hwnd, dc, CTLCOLOR_STATIC);
    FillRect(dc, &all, back);
  }
  switch (kind) {
    case SS_BLACKRECT: FillColour(dc, all, GetSysColor(COLOR_WINDOWFRAME)); break;
    case SS_GRAYRECT: FillColour(dc, all, GetSysColor(COLOR_BTNSHADOW)); break;
    case SS_WHITERECT: FillColour(dc, all, GetSysColor(COLOR_WINDOW)); break;
    case SS_BLACKFRAME: Edge(dc, all, GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOWFRAME)); break;
    case SS_GRAYFRAME: Edge(dc, all, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW)); break;
    case SS_WHITEFRAME: Edge(dc, all, GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOW)); break;
    case SS_ICON: {
      const HBRUSH back = ControlColour(hwnd, dc, CTLCOLOR_STATIC);
      FillRect(dc, &all, back);
      if (const auto icon = static_cast<HICON>(GetWindowWord(hwnd, kIconWord))) DrawIcon(dc, 0, 0, icon);
      break;
    }
    default: {
      const HBRUSH back = ControlColour(hwnd, dc, CTLCOLOR_STATIC);
      FillRect(dc, &all, back);
      const LONG style = GetWindowLong(hwnd, GWL_STYLE);
      UINT format = kind == SS_CENTER ? DT_CENTER : kind == SS_RIGHT ? DT_RIGHT : DT_LEFT;
      if (kind != SS_SIMPLE && kind != SS_LEFTNOWORDWRAP) format |= DT_WORDBREAK;
      else format |= DT_SINGLELINE;
      if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
      format |= DT_EXPANDTABS;
      const HFONT old = SelectFont(dc, ControlFont(hwnd));
      SetBkMode(dc, TRANSPARENT);
      if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
      const std::string text = TextOf(hwnd);
      DrawText(dc, text.c_str(), -1, &all, format);
      SelectFont(dc, old);
    }
  }
  EndPaint(hwnd, &ps);
}

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      if (Kind(hwnd) == SS_ICON) {
        // An icon static takes the icon's size.
        SetWindowWord(hwnd, kIconWord, IconNamed(hwnd));
        SetWindowPos(hwnd, 0, 0, 0, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETTEXT:
    case WM_ENABLE:
      DefWindowProc(hwnd, message, wparam, lparam);
      if (message == WM_SETTEXT && Kind(hwnd) == SS_ICON) SetWindowWord(hwnd, kIconWord, IconNamed(hwnd));
      InvalidateRect(hwnd, nullptr, 1);
      return 1;
    case STM_SETICON: {
      const WORD old = SetWindowWord(hwnd, kIconWord, wparam);
      InvalidateRect(hwnd, nullptr, 1);
      return old;
    }
    case STM_GETICON:
      return GetWindowWord(hwnd, kIconWord);
    case WM_SETFONT:
    case WM_GETFONT:
      return FontMessage(hwnd, message, wparam, lparam, kFontWord);
    case WM_NCHITTEST:
      return HTTRANSPARENT;
  }
  return DefWindowProc(hwnd, message, wparam, lparam);
}

}  // namespace

WNDPROC StaticClassProc() { return StaticProc; }

}  // namespace win16
