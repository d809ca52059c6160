// KXHOOK's superclass module: registering a superclass of a standard class
// with the base class's procedure and extra sizes kept in the new class's own
// last class bytes, the index translation that keeps the superclass's bytes
// apart from its base's, the restyled controls (KXMenu, KXbutton, KXstatic,
// KXedit) and the expanding dialog.
#include "clientlibs/kxhook/supercls.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win16/controls.h"
#include "platform/win16/fonts.h"
#include "platform/win16/gdi.h"
#include "platform/win16/modules.h"

using namespace win16;

namespace kxhook {
namespace {

// Handed from RegisterSuperClass to the first window of the new class.
LONG lpfnBCWndProc = 0;
// Sizes of the base class's own extra class and window bytes. Like lpfnBCWndProc, they hold one
// registration at a time, so the new class's first window must store them before another
// superclass is registered.
int16_t cbBCClsExtra = 0;
int16_t cbBCWndExtra = 0;

// One flag per restyled class, each 1 until that class's bytes have been filled in by
// StoreInfoOnce.
BOOL fFirstMenu = 1, fFirstButton = 1, fFirstStatic = 1, fFirstEdit = 1;
// Set while a key pressed on a check box or radio button is down; shared by all KXbutton windows.
BOOL fKey = 0;
// Set from the mouse press to the release on a check box or radio button; shared in the same way,
// as one window at a time has the capture.
BOOL fTrack = 0;
// Holds the dialog's size as "wwwww hhhhh", 11 characters and the terminator.
char szDlgDims[25];
// Scratch space for captions, refilled on each paint, so nothing may rely on it between messages.
char szText[80];
char szTmp[80];

// KXbutton's own window words.
constexpr int16_t kKind = 0, kChecked = 2, kSubtype = 4, kDisabled = 6;
// Values for the kKind and kSubtype words. The subtypes are private numbers, not the BS_ style
// values that WM_CREATE compares with.
constexpr WORD kOwnerPainted = 16, kCheckBox = 10, kRadioButton = 11;

// Turns an index into the superclass's own class bytes into a real one. The base's bytes come
// first, so their count, kept at n - 6, is added: with 4 base bytes, index 0 becomes 4. Negative
// indexes name the system's fields (GCW_...) and pass unchanged.
int16_t CalcClassByteIndex(HWND hWnd, int16_t nIndex) {
  if (nIndex < 0) return nIndex;
  const auto n = static_cast<int16_t>(GetClassWord(hWnd, GCW_CBCLSEXTRA));
  return static_cast<int16_t>(nIndex + static_cast<int16_t>(GetClassWord(hWnd, n - 6)));
}

// Does the same for window bytes, with the base's count kept at n - 8. That count sits in the
// class bytes, so it is read through the class and serves every window of it: with 6 base bytes,
// KXbutton's kChecked (2) lands at 8.
int16_t CalcWindowByteIndex(HWND hWnd, int16_t nIndex) {
  if (nIndex < 0) return nIndex;
  const auto n = static_cast<int16_t>(GetClassWord(hWnd, GCW_CBCLSEXTRA));
  return static_cast<int16_t>(nIndex + static_cast<int16_t>(GetClassWord(hWnd, n - 8)));
}

// WM_GETMINMAXINFO can come many times in a window's life, but the hand-over globals are good for
// one store. A second SetSuperClassInfo would write a zero base procedure into the class, and Base
// would then have nothing to call.
void StoreInfoOnce(BOOL* fFirst, HWND hWnd) {
  if (!*fFirst) return;
  SetSuperClassInfo(hWnd);
  *fFirst = 0;
}

// Draws glyph (0 unchecked, 1 disabled, 2 checked) of bitmap 88 at the
// rectangle's left and moves its left edge past it.
void SuperButtonCheck(HWND hWnd, HDC hDC, RECT* rect, int16_t glyph) {
  // Without the bitmap the rectangle stays as it was, so the caption starts at the button's left
  // edge.
  const HBITMAP bitmap = LoadBitmap(LibraryInstance(), MAKEINTRESOURCE(88));
  if (bitmap == 0) return;
  BITMAP bm;
  GetObject(bitmap, sizeof bm, &bm);
  const int16_t w = bm.bmWidth, h = bm.bmHeight;
  const bool radio = GetSCWindowWord(hWnd, kSubtype) == kRadioButton;
  const HDC mem = CreateCompatibleDC(hDC);
  const HGDIOBJ old = SelectObject(mem, bitmap);
  // The bitmap is a grid of four columns and two rows, with check boxes above radio buttons. For a
  // 64 x 32 bitmap, glyph 2 of a radio button is copied from x = 2 * 64 / 4 = 32, y = 32 / 2 - 1 =
  // 15, in a cell of 15 x 15.
  BitBlt(hDC, static_cast<int16_t>(rect->left + 2), static_cast<int16_t>(rect->top + 1),
         static_cast<int16_t>(w / 4 - 1), static_cast<int16_t>(h / 2 - 1), mem,
         static_cast<int16_t>(glyph * w / 4), static_cast<int16_t>(radio ? h / 2 - 1 : 0), SRCCOPY);
  // Leaves room for the glyph's column and a gap: 64 / 4 + 5 moves the caption 21 pixels to the
  // right.
  rect->left = static_cast<int16_t>(rect->left + w / 4 + 5);
  // A bitmap has to be out of the device context before it can be deleted, so the old one goes
  // back first.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bitmap);
}

// Looks the base procedure up in the class bytes at each call, so it works for any window of the
// class once the first one has stored them.
LRESULT Base(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return CallWindowProc(GetBCWndProc(hWnd), hWnd, msg, wParam, lParam);
}

// Passes F1 on to the parent, which can then answer it for the control. The caller still handles
// the key itself afterwards.
void F1ToParent(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_KEYDOWN && wParam == VK_F1) SendMessage(GetParent(hWnd), WM_KEYDOWN, wParam, lParam);
}

void NotifyClicked(HWND hWnd) {
  SendMessage(GetParent(hWnd), WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(hWnd)),
              MAKELPARAM(hWnd, BN_CLICKED));
}

// True for the check boxes and radio buttons that WM_CREATE marked. Push buttons and group boxes
// keep a kind of 0, so their input and painting go to the base class.
bool OwnerPaintedToggle(HWND hWnd) {
  if (GetSCWindowWord(hWnd, kKind) != kOwnerPainted) return false;
  const WORD subtype = GetSCWindowWord(hWnd, kSubtype);
  return subtype == kCheckBox || subtype == kRadioButton;
}

// Starts from the standard class's own description, so that style, sizes and procedure are
// inherited. The two flags are needed because a brush or cursor of 0 is itself a valid setting and
// could not mean "keep the base's".
BOOL RegisterFrom(const char* base, const char* name, HINSTANCE hInstance, WNDPROC proc,
                  int16_t cbCls, int16_t cbWnd, HBRUSH background, HCURSOR cursor, bool set_brush,
                  bool set_cursor) {
  WNDCLASS wc;
  if (!GetClassInfo(0, base, &wc)) return 0;
  wc.lpszClassName = name;
  wc.hInstance = hInstance;
  if (set_brush) wc.hbrBackground = background;
  if (set_cursor) wc.hCursor = cursor;
  return RegisterSuperClass(&wc, proc, cbCls, cbWnd);
}

}  // namespace

// Registers the class and creates a throw-away window of it, because class bytes can be reached
// through a window alone. While that window is being created, lpfnSCWndProc must call
// SetSuperClassInfo; the procedures here do so at WM_GETMINMAXINFO. The caller's WNDCLASS is
// changed in place.
BOOL RegisterSuperClass(WNDCLASS* WndClass, WNDPROC lpfnSCWndProc, int16_t cbClsAdditional,
                        int16_t cbWndAdditional) {
  if (WndClass == nullptr) return 0;
  // The base's values have to be saved before the lines below overwrite them in the same
  // structure.
  lpfnBCWndProc = WndProcValue(WndClass->lpfnWndProc);
  cbBCClsExtra = WndClass->cbClsExtra;
  cbBCWndExtra = WndClass->cbWndExtra;
  // The 8 extra bytes end the class area: base window size at n - 8, base class size at n - 6,
  // base procedure at n - 4. If the base has 2 class bytes and the superclass adds 4, n is 14 and
  // these lie at 6, 8 and 10.
  WndClass->cbClsExtra = static_cast<int16_t>(WndClass->cbClsExtra + cbClsAdditional + 8);
  WndClass->cbWndExtra = static_cast<int16_t>(WndClass->cbWndExtra + cbWndAdditional);
  WndClass->lpfnWndProc = lpfnSCWndProc;
  if (!RegisterClass(WndClass)) return 0;
  const HWND hWnd = CreateWindow(WndClass->lpszClassName, "", 0, 0, 0, 0, 0, 0, 0,
                                 WndClass->hInstance, nullptr);
  // No window means that nothing stored the base procedure, so the class is taken back rather than
  // left registered without it.
  if (hWnd == 0) {
    UnregisterClass(WndClass->lpszClassName, WndClass->hInstance);
    return 0;
  }
  DestroyWindow(hWnd);
  return 1;
}

// Moves the values left by RegisterSuperClass into the class's last 8 bytes. It has to run once
// per class, during the creation of its first window, since the procedure is cleared afterwards.
LRESULT SetSuperClassInfo(HWND hWnd) {
  const auto n = static_cast<int16_t>(GetClassWord(hWnd, GCW_CBCLSEXTRA));
  SetClassLong(hWnd, static_cast<int16_t>(n - 4), lpfnBCWndProc);
  SetClassWord(hWnd, static_cast<int16_t>(n - 6), static_cast<WORD>(cbBCClsExtra));
  SetClassWord(hWnd, static_cast<int16_t>(n - 8), static_cast<WORD>(cbBCWndExtra));
  lpfnBCWndProc = 0;
  return 0;
}

WNDPROC GetBCWndProc(HWND hWnd) {
  const auto n = static_cast<int16_t>(GetClassWord(hWnd, GCW_CBCLSEXTRA));
  return WndProcFromValue(GetClassLong(hWnd, static_cast<int16_t>(n - 4)));
}

// In this and the next seven functions, index 0 is the first byte the superclass added. The range
// is not checked: a class index at or past cbClsAdditional reaches the stored base sizes and
// procedure.
WORD SetSCClassWord(HWND hWnd, int16_t nIndex, WORD wNewWord) {
  return SetClassWord(hWnd, CalcClassByteIndex(hWnd, nIndex), wNewWord);
}
WORD GetSCClassWord(HWND hWnd, int16_t nIndex) {
  return GetClassWord(hWnd, CalcClassByteIndex(hWnd, nIndex));
}
LONG SetSCClassLong(HWND hWnd, int16_t nIndex, LONG dwNewLong) {
  return SetClassLong(hWnd, CalcClassByteIndex(hWnd, nIndex), dwNewLong);
}
LONG GetSCClassLong(HWND hWnd, int16_t nIndex) {
  return GetClassLong(hWnd, CalcClassByteIndex(hWnd, nIndex));
}
WORD SetSCWindowWord(HWND hWnd, int16_t nIndex, WORD wNewWord) {
  return SetWindowWord(hWnd, CalcWindowByteIndex(hWnd, nIndex), wNewWord);
}
WORD GetSCWindowWord(HWND hWnd, int16_t nIndex) {
  return GetWindowWord(hWnd, CalcWindowByteIndex(hWnd, nIndex));
}
LONG GetSCWindowLong(HWND hWnd, int16_t nIndex) {
  return GetWindowLong(hWnd, CalcWindowByteIndex(hWnd, nIndex));
}
LONG SetSCWindowLong(HWND hWnd, int16_t nIndex, LONG dwNewLong) {
  return SetWindowLong(hWnd, CalcWindowByteIndex(hWnd, nIndex), dwNewLong);
}

BOOL SuperClassMyMenu(HINSTANCE hInstance) {
  return RegisterFrom("listbox", "KXMenu", hInstance, SuperMenuProc, 0, 8,
                      GetStockObject(LTGRAY_BRUSH), LoadCursor(hInstance, MAKEINTRESOURCE(50)),
                      true, true);
}

BOOL SuperClassButton(HINSTANCE hInstance) {
  return RegisterFrom("button", "KXbutton", hInstance, SuperButtonProc, 0, 8,
                      GetStockObject(LTGRAY_BRUSH), LoadCursor(LibraryInstance(), MAKEINTRESOURCE(50)),
                      true, true);
}

BOOL SuperClassStatic(HINSTANCE hInstance) {
  return RegisterFrom("static", "KXstatic", hInstance, SuperStaticProc, 0, 8, 0, 0, false, false);
}

// The one restyled class here that asks for class bytes of its own, so its bookkeeping starts 4
// bytes past the base's class bytes.
BOOL SuperClassEdit(HINSTANCE hInstance) {
  return RegisterFrom("edit", "KXedit", hInstance, SuperEditProc, 4, 4, 0, 0, false, false);
}

LRESULT SuperMenuProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_GETMINMAXINFO:
      // Creating an overlapped window sends this message ahead of WM_CREATE, so the base procedure
      // is in place before the first message that needs it. The other three procedures store it at
      // the same point.
      StoreInfoOnce(&fFirstMenu, hWnd);
      break;
    case WM_LBUTTONDOWN: {
      // The list box has to handle the press first, so that LB_GETCURSEL gives the row just
      // clicked.
      Base(hWnd, msg, wParam, lParam);
      const LRESULT row = Base(hWnd, LB_GETCURSEL, 0, 0);
      // One click counts as a choice: the parent gets LBN_DBLCLK at once, with the row in wParam
      // where a list box would put its control ID.
      SendMessage(GetParent(hWnd), WM_COMMAND, static_cast<WPARAM>(row),
                  MAKELPARAM(hWnd, LBN_DBLCLK));
      return 0;
    }
  }
  return Base(hWnd, msg, wParam, lParam);
}

LRESULT SuperButtonProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      // The kind is compared whole: a group box (7) shares the low bits of an
      // automatic check box (3) and stays a group box, drawn by the base class.
      const LONG kind = GetWindowLong(hWnd, GWL_STYLE) & 0x0F;
      if (kind == BS_AUTOCHECKBOX) {
        SetSCWindowWord(hWnd, kKind, kOwnerPainted);
        SetSCWindowWord(hWnd, kChecked, 0);
        SetSCWindowWord(hWnd, kSubtype, kCheckBox);
      } else if (kind == BS_AUTORADIOBUTTON) {
        SetSCWindowWord(hWnd, kKind, kOwnerPainted);
        SetSCWindowWord(hWnd, kSubtype, kRadioButton);
      }
      // A button made disabled gets no WM_ENABLE: its word starts from the style.
      SetSCWindowWord(hWnd, kDisabled, (GetWindowLong(hWnd, GWL_STYLE) & WS_DISABLED) ? 1 : 0);
      break;
    }
    case WM_ENABLE:
      SetSCWindowWord(hWnd, kDisabled, wParam == 0 ? 1 : 0);
      InvalidateRect(hWnd, nullptr, 1);
      break;
    case WM_GETMINMAXINFO:
      StoreInfoOnce(&fFirstButton, hWnd);
      break;
    case WM_PAINT:
      if (GetSCWindowWord(hWnd, kKind) == kOwnerPainted) {
        int16_t glyph = GetSCWindowWord(hWnd, kChecked) ? 2 : 0;
        if (GetSCWindowWord(hWnd, kDisabled)) glyph = 1;
        const auto font = static_cast<HFONT>(SendMessage(hWnd, WM_GETFONT, 0, 0));
        RECT rc;
        GetClientRect(hWnd, &rc);
        GetWindowText(hWnd, szText, 80);
        PAINTSTRUCT ps;
        const HDC hDC = BeginPaint(hWnd, &ps);
        SuperButtonCheck(hWnd, hDC, &rc, glyph);
        const HFONT old = SelectFont(hDC, font);
        SetBkMode(hDC, TRANSPARENT);
        if (!GetSCWindowWord(hWnd, kDisabled)) {
          DrawText(hDC, szText, -1, &rc, DT_NOCLIP);
        } else {
          std::strcpy(szTmp, szText);
          if (char* amp = std::strchr(szTmp, '&')) std::memmove(amp, amp + 1, std::strlen(amp));
          GrayString(hDC, GetStockObject(DKGRAY_BRUSH), nullptr, szTmp, 0, rc.left, rc.top, 0, 0);
        }
        SelectFont(hDC, old);
        EndPaint(hWnd, &ps);
        return 0;
      }
      break;
    case WM_KEYDOWN:
      F1ToParent(hWnd, msg, wParam, lParam);
      if (OwnerPaintedToggle(hWnd)) {
        fKey = 1;
        return 0;
      }
      break;
    case WM_KEYUP:
      if (OwnerPaintedToggle(hWnd) && fKey) {
        fKey = 0;
        const WORD checked = GetSCWindowWord(hWnd, kChecked);
        if (checked && GetSCWindowWord(hWnd, kSubtype) == kRadioButton) return 0;
        SetSCWindowWord(hWnd, kChecked, checked ? 0 : 1);
        NotifyClicked(hWnd);
        InvalidateRect(hWnd, nullptr, 1);
        return 0;
      }
      break;
    case WM_LBUTTONDOWN:
      if (OwnerPaintedToggle(hWnd) && !fTrack) {
        fTrack = 1;
        SetCapture(hWnd);
        return 0;
      }
      break;
    case WM_MOUSEMOVE:
      if (OwnerPaintedToggle(hWnd) && fTrack) return 0;
      break;
    case WM_LBUTTONDBLCLK:
      if (OwnerPaintedToggle(hWnd)) return 0;
      break;
    case WM_LBUTTONUP:
      if (OwnerPaintedToggle(hWnd) && fTrack) {
        RECT rc;
        GetClientRect(hWnd, &rc);
        const auto x = static_cast<int16_t>(LOWORD(lParam));
        const auto y = static_cast<int16_t>(HIWORD(lParam));
        if (x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom) {
          const WORD checked = GetSCWindowWord(hWnd, kChecked);
          if (!checked) SetSCWindowWord(hWnd, kChecked, 1);
          else if (GetSCWindowWord(hWnd, kSubtype) == kCheckBox) SetSCWindowWord(hWnd, kChecked, 0);
        }
        ReleaseCapture();
        fTrack = 0;
        NotifyClicked(hWnd);
        InvalidateRect(hWnd, nullptr, 1);
      }
      break;
    case WM_USER:
      if (OwnerPaintedToggle(hWnd)) return GetSCWindowWord(hWnd, kChecked);
      break;
    case WM_USER + 1:
      if (OwnerPaintedToggle(hWnd)) {
        SetSCWindowWord(hWnd, kChecked, wParam);
        InvalidateRect(hWnd, nullptr, 1);
        return 0;
      }
      break;
  }
  return Base(hWnd, msg, wParam, lParam);
}

LRESULT SuperStaticProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      RECT rc;
      GetClientRect(hWnd, &rc);
      PAINTSTRUCT ps;
      const HDC hDC = BeginPaint(hWnd, &ps);
      GetWindowText(hWnd, szText, 80);
      const HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
      FillRect(hDC, &rc, face);
      DeleteObject(face);
      const HPEN light = CreatePen(PS_SOLID, 2, GetSysColor(COLOR_WINDOW));
      const HGDIOBJ old = SelectObject(hDC, light);
      MoveTo(hDC, static_cast<int16_t>(rc.left + 2), static_cast<int16_t>(rc.bottom - 2));
      LineTo(hDC, static_cast<int16_t>(rc.right - 2), static_cast<int16_t>(rc.bottom - 2));
      LineTo(hDC, static_cast<int16_t>(rc.right - 2), static_cast<int16_t>(rc.top + 2));
      const HPEN shadow = CreatePen(PS_SOLID, 2, GetSysColor(COLOR_BTNSHADOW));
      // The pen changes in mid-path: the light one drew the bottom and right edges, and the dark
      // one goes on from the top right corner. It must be selected before the light pen can be
      // deleted.
      SelectObject(hDC, shadow);
      DeleteObject(light);
      LineTo(hDC, static_cast<int16_t>(rc.left + 2), static_cast<int16_t>(rc.top + 2));
      LineTo(hDC, static_cast<int16_t>(rc.left + 2), static_cast<int16_t>(rc.bottom - 2));
      SelectObject(hDC, old);
      DeleteObject(shadow);
      SetBkMode(hDC, TRANSPARENT);
      DrawText(hDC, szText, -1, &rc, DT_NOCLIP | DT_EXPANDTABS | DT_VCENTER);
      EndPaint(hWnd, &ps);
      return 0;
    }
    case WM_NCHITTEST:
      // Lets the mouse through to the window underneath, so the static never takes a click.
      return HTTRANSPARENT;
    case WM_KEYDOWN:
      F1ToParent(hWnd, msg, wParam, lParam);
      break;
    case WM_GETMINMAXINFO:
      StoreInfoOnce(&fFirstStatic, hWnd);
      break;
  }
  // The default procedure is called instead of Base, so the standard static's own code does not
  // run for these windows; the caption is still kept by DefWindowProc.
  return DefWindowProc(hWnd, msg, wParam, lParam);
}

LRESULT SuperEditProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      // The base class paints first, and the frame is then drawn over its result.
      const LRESULT result = Base(hWnd, msg, wParam, lParam);
      // The window's own device context starts at the outer corner and not at the client area, so
      // the frame can lie on the border. The screen rectangle below serves for the size alone.
      const HDC hDC = GetWindowDC(hWnd);
      RECT rc;
      GetWindowRect(hWnd, &rc);
      const auto w = static_cast<int16_t>(rc.right - rc.left);
      const auto h = static_cast<int16_t>(rc.bottom - rc.top);
      const HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
      const HGDIOBJ old = SelectObject(hDC, shadow);
      // LineTo leaves out its end point. At 100 x 20 the dark line covers x = 0 and the top up to
      // x = 98; the light one takes over at (99, 0).
      MoveTo(hDC, 0, h);
      LineTo(hDC, 0, 0);
      LineTo(hDC, static_cast<int16_t>(w - 1), 0);
      const HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOW));
      SelectObject(hDC, light);
      DeleteObject(shadow);
      LineTo(hDC, static_cast<int16_t>(w - 1), static_cast<int16_t>(h - 1));
      LineTo(hDC, 0, static_cast<int16_t>(h - 1));
      SelectObject(hDC, old);
      DeleteObject(light);
      ReleaseDC(hWnd, hDC);
      return result;
    }
    case WM_KEYDOWN:
      F1ToParent(hWnd, msg, wParam, lParam);
      break;
    case WM_GETMINMAXINFO:
      StoreInfoOnce(&fFirstEdit, hWnd);
      break;
  }
  return Base(hWnd, msg, wParam, lParam);
}

// Shrinks the dialog to the default area or grows it back. The size before shrinking is kept as
// the area window's text, so each dialog carries its own. Every shrink overwrites it with the
// current size, so a grow belongs between two shrinks.
LRESULT ShowArea(BOOL fShowDefAreaOnly, HWND hDlg, HWND hWndDefArea) {
  RECT rcDlg, rcDefArea;
  GetWindowRect(hDlg, &rcDlg);
  GetWindowRect(hWndDefArea, &rcDefArea);
  // The area's right and bottom edges and the enable flag share one LPARAM, with the flag in the
  // top bit. A bottom of 300 travels as 0x012C when shrinking and 0x812C when growing, so it must
  // lie within 0 to 32767.
  WORD high = static_cast<WORD>(rcDefArea.bottom) & 0x7FFF;
  if (!fShowDefAreaOnly) high |= 0x8000;
  EnumChildWindows(hDlg, EnableChildrenInOptionArea,
                   MAKELPARAM(static_cast<WORD>(rcDefArea.right), high));
  if (fShowDefAreaOnly) {
    std::snprintf(szDlgDims, sizeof szDlgDims, "%05u %05u",
                  static_cast<unsigned>(static_cast<WORD>(rcDlg.right - rcDlg.left)),
                  static_cast<unsigned>(static_cast<WORD>(rcDlg.bottom - rcDlg.top)));
    SetWindowLong(hWndDefArea, GWL_STYLE, GetWindowLong(hWndDefArea, GWL_STYLE) & ~0x0004);
    SetWindowText(hWndDefArea, szDlgDims);
    // The dialog keeps its top left corner, and its far corner moves to the area's. A dialog from
    // (100, 100) to (520, 400) with an area ending at (400, 250) becomes 300 x 150, with "00420
    // 00300" saved.
    SetWindowPos(hDlg, 0, 0, 0, static_cast<int16_t>(rcDefArea.right - rcDlg.left),
                 static_cast<int16_t>(rcDefArea.bottom - rcDlg.top),
                 SWP_NOMOVE | SWP_NOZORDER);
    return ShowWindow(hWndDefArea, SW_HIDE);
  }
  char text[25] = {};
  GetWindowText(hWndDefArea, text, sizeof text);
  // Only a size that an earlier shrink wrote is used: a dialog never shrunk
  // keeps the size it has instead of collapsing to 0 x 0.
  unsigned width = 0, height = 0;
  // The height starts at character 6, so the length is checked before that part is read. On this
  // return the children are already enabled; the size alone is left alone.
  if (std::strlen(text) < 11 || std::sscanf(text, "%5u", &width) != 1 ||
      std::sscanf(text + 6, "%5u", &height) != 1)
    return 1;
  return SetWindowPos(hDlg, 0, 0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height),
                      SWP_NOMOVE | SWP_NOZORDER);
}

BOOL EnableChildrenInOptionArea(HWND hWnd, LPARAM lParam) {
  RECT rc;
  GetWindowRect(hWnd, &rc);
  const auto right = static_cast<int16_t>(LOWORD(lParam));
  const auto bottom = static_cast<int16_t>(HIWORD(lParam) & 0x7FFF);
  // A child belongs to the optional part if it reaches or passes the area's right or bottom edge;
  // one that ends exactly on the edge counts too. Both sides are screen coordinates.
  if (rc.right >= right || rc.bottom >= bottom) EnableWindow(hWnd, (HIWORD(lParam) & 0x8000) != 0);
  // Nonzero keeps the enumeration going to the next child.
  return 1;
}

}  // namespace kxhook

using namespace kxhook;

extern "C" {

// These wrappers just pass their arguments on. The ordinal table in kxhook.cpp lists the
// upper-case names as strings, so a name changed here must change there too.
BOOL REGISTERSUPERCLASS(WNDCLASS* c, WNDPROC p, int16_t cls, int16_t wnd) {
  return RegisterSuperClass(c, p, cls, wnd);
}
LRESULT SETSUPERCLASSINFO(HWND h) { return SetSuperClassInfo(h); }
WNDPROC GETBCWNDPROC(HWND h) { return GetBCWndProc(h); }
WORD SETSCCLASSWORD(HWND h, int16_t i, WORD v) { return SetSCClassWord(h, i, v); }
WORD GETSCCLASSWORD(HWND h, int16_t i) { return GetSCClassWord(h, i); }
LONG SETSCCLASSLONG(HWND h, int16_t i, LONG v) { return SetSCClassLong(h, i, v); }
LONG GETSCCLASSLONG(HWND h, int16_t i) { return GetSCClassLong(h, i); }
WORD SETSCWINDOWWORD(HWND h, int16_t i, WORD v) { return SetSCWindowWord(h, i, v); }
WORD GETSCWINDOWWORD(HWND h, int16_t i) { return GetSCWindowWord(h, i); }
LONG GETSCWINDOWLONG(HWND h, int16_t i) { return GetSCWindowLong(h, i); }
LONG SETSCWINDOWLONG(HWND h, int16_t i, LONG v) { return SetSCWindowLong(h, i, v); }
BOOL SUPERCLASSMYMENU(HINSTANCE i) { return SuperClassMyMenu(i); }
BOOL SUPERCLASSBUTTON(HINSTANCE i) { return SuperClassButton(i); }
BOOL SUPERCLASSSTATIC(HINSTANCE i) { return SuperClassStatic(i); }
BOOL SUPERCLASSEDIT(HINSTANCE i) { return SuperClassEdit(i); }
LRESULT SUPERMENUPROC(HWND h, UINT m, WPARAM w, LPARAM l) { return SuperMenuProc(h, m, w, l); }
LRESULT SUPERBUTTONPROC(HWND h, UINT m, WPARAM w, LPARAM l) { return SuperButtonProc(h, m, w, l); }
LRESULT SUPERSTATICPROC(HWND h, UINT m, WPARAM w, LPARAM l) { return SuperStaticProc(h, m, w, l); }
LRESULT SUPEREDITPROC(HWND h, UINT m, WPARAM w, LPARAM l) { return SuperEditProc(h, m, w, l); }
LRESULT SHOWAREA(BOOL f, HWND d, HWND a) { return ShowArea(f, d, a); }
BOOL ENABLECHILDRENINOPTIONAREA(HWND h, LPARAM l) { return EnableChildrenInOptionArea(h, l); }

}  // extern "C"
