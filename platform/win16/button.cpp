// The button class: push buttons (the default one with a second outline),
// check boxes (an X in the box), three-state boxes (grey when indeterminate),
// radio buttons (a dot in the circle), group boxes and owner-drawn buttons
// (WM_DRAWITEM to the parent). The state word keeps the check (bits 0-1),
// the highlight while pressed (0x04) and the focus (0x08), as Windows 3.1's
// did; the font is the second word.
#include <algorithm>

#include "platform/win16/controls_internal.h"
#include "platform/win16/look.h"

namespace win16 {
namespace {

// Byte offsets into the window's own words: the state fills bytes 0 and 1, so the font word must
// start at 2.
constexpr int16_t kStateWord = 0;
constexpr int16_t kFontWord = 2;
// Both bits lie above the check mask 0x03, so check, highlight and focus can change without
// disturbing one another: a checked, focused box holds 0x09.
constexpr WORD kHighlight = 0x04, kFocus = 0x08;
constexpr int kBoxSize = 13;  // a check box's square, a radio button's circle

// The kind is the low four bits of the style; flags above them, such as BS_LEFTTEXT, drop out
// before the comparison.
LONG Kind(HWND hwnd) { return GetWindowLong(hwnd, GWL_STYLE) & 0x0F; }

bool IsPush(LONG kind) { return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON || kind == BS_USERBUTTON; }

// A click on a button: automatic kinds change their check, every kind
// notifies its parent.
void Clicked(HWND hwnd) {
  const LONG kind = Kind(hwnd);
  const WORD check = GetWindowWord(hwnd, kStateWord) & 0x03;
  // A plain automatic box only toggles: whatever nonzero check it had goes to 0.
  if (kind == BS_AUTOCHECKBOX) {
    SendMessage(hwnd, BM_SETCHECK, check ? 0 : 1, 0);
  } else if (kind == BS_AUTO3STATE) {
    // The check runs 0, 1, 2 and back to 0, since (2 + 1) % 3 is 0.
    SendMessage(hwnd, BM_SETCHECK, static_cast<WPARAM>((check + 1) % 3), 0);
  } else if (kind == BS_AUTORADIOBUTTON) {
    // The other automatic radio buttons of the group go out.
    const HWND parent = GetParent(hwnd);
    // Walks back through the siblings to the window that opens the group, the nearest one with
    // WS_GROUP; without one, the first sibling serves.
    HWND first = hwnd;
    while (!(GetWindowLong(first, GWL_STYLE) & WS_GROUP)) {
      const HWND prev = GetWindow(first, GW_HWNDPREV);
      if (prev == 0) break;
      first = prev;
    }
    // The group runs until the next window with WS_GROUP. The first window usually carries that
    // style itself, so it is exempt from the test, or the loop would end at once.
    for (HWND c = first; c != 0 && IsChild(parent, c); c = GetWindow(c, GW_HWNDNEXT)) {
      if (c != first && (GetWindowLong(c, GWL_STYLE) & WS_GROUP)) break;
      char name[16] = {};
      GetClassName(c, name, sizeof name);
      // The class is compared before the kind because the low style bits of another class mean
      // something else. The clicked button is left out, so it doesn't go off and on again.
      if (c != hwnd && std::string(name) == "button" && Kind(c) == BS_AUTORADIOBUTTON)
        SendMessage(c, BM_SETCHECK, 0, 0);
    }
    SendMessage(hwnd, BM_SETCHECK, 1, 0);
  }
  // The parent hears last, so a handler that asks for the check gets the new one. It may also
  // destroy the button, so nothing here touches the window afterwards.
  NotifyParent(hwnd, BN_CLICKED);
}

// The text of a button, in its font and colours, within `r`; returns where it went.
RECT DrawLabel(HWND hwnd, HDC dc, const RECT& r, UINT format) {
  const std::string text = TextOf(hwnd);
  const HFONT old = SelectFont(dc, ControlFont(hwnd));
  SetBkMode(dc, TRANSPARENT);
  if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  RECT measured = r;
  // DT_CALCRECT only measures and draws nothing; the size is needed to place the text by hand and
  // to return its rectangle for the focus frame.
  DrawText(dc, text.c_str(), -1, &measured, format | DT_CALCRECT | DT_SINGLELINE);
  const int w = measured.right - measured.left, h = measured.bottom - measured.top;
  RECT at = r;
  // A text 30 wide in a label 60 wide starts (60 - 30) / 2 = 15 pixels in; without DT_CENTER it
  // stays at the left edge.
  if (format & DT_CENTER) at.left = static_cast<int16_t>(r.left + (r.right - r.left - w) / 2);
  at.right = static_cast<int16_t>(at.left + w);
  at.top = static_cast<int16_t>(r.top + (r.bottom - r.top - h) / 2);
  at.bottom = static_cast<int16_t>(at.top + h);
  // The rectangle is already in place, so no alignment flag is passed again. With DT_NOCLIP a text
  // larger than the label runs over its edges instead of being cut.
  DrawText(dc, text.c_str(), -1, &at, DT_SINGLELINE | DT_NOCLIP);
  SelectFont(dc, old);
  return at;
}

// A negative `by` shrinks the rectangle: {0, 0, 20, 10} by -1 gives {1, 1, 19, 9}.
RECT Grown(RECT r, int by) {
  return RECT{static_cast<int16_t>(r.left - by), static_cast<int16_t>(r.top - by),
              static_cast<int16_t>(r.right + by), static_cast<int16_t>(r.bottom + by)};
}

void PaintPush(HWND hwnd, HDC dc, const RECT& all, WORD state) {
  const bool pushed = (state & kHighlight) != 0;
  const bool thick = Kind(hwnd) == BS_DEFPUSHBUTTON;
  // The parent's background shows at the corners the outline leaves out.
  const HBRUSH back = ControlColour(hwnd, dc, CTLCOLOR_BTN);
  // The entire area must be filled here, because WM_ERASEBKGND is answered without erasing.
  FillRect(dc, &all, back);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  // The outline with its corners left out (the parent's background there).
  RECT r = all;
  const COLORREF black = GetSysColor(COLOR_WINDOWFRAME);
  // Four separate runs, each stopping a pixel short of the corners: on a button 50 wide the top
  // run covers x 1 to 48, and pixels 0 and 49 keep the background.
  FillColour(dc, RECT{static_cast<int16_t>(r.left + 1), r.top, static_cast<int16_t>(r.right - 1), static_cast<int16_t>(r.top + 1)}, black);
  FillColour(dc, RECT{static_cast<int16_t>(r.left + 1), static_cast<int16_t>(r.bottom - 1), static_cast<int16_t>(r.right - 1), r.bottom}, black);
  FillColour(dc, RECT{r.left, static_cast<int16_t>(r.top + 1), static_cast<int16_t>(r.left + 1), static_cast<int16_t>(r.bottom - 1)}, black);
  FillColour(dc, RECT{static_cast<int16_t>(r.right - 1), static_cast<int16_t>(r.top + 1), r.right, static_cast<int16_t>(r.bottom - 1)}, black);
  r = Grown(r, -1);
  // The second outline takes one more pixel on each side, so the face and label of a default
  // button are that much smaller.
  if (thick) {
    Edge(dc, r, black, black);
    r = Grown(r, -1);
  }
  RaisedFace(dc, r, pushed, false);
  RECT label = Grown(r, -2);
  // The label moves one pixel right and down with the pressed face.
  if (pushed) {
    label.left = static_cast<int16_t>(label.left + 1);
    label.top = static_cast<int16_t>(label.top + 1);
    label.right = static_cast<int16_t>(label.right + 1);
    label.bottom = static_cast<int16_t>(label.bottom + 1);
  }
  const RECT text = DrawLabel(hwnd, dc, label, DT_CENTER);
  if (state & kFocus) {
    RECT focus = Grown(text, 1);
    // The label isn't clipped, so a long text could push the focus frame over the edge of the
    // face; its sides are held within it.
    focus.left = std::max(focus.left, static_cast<int16_t>(r.left + 2));
    focus.right = std::min(focus.right, static_cast<int16_t>(r.right - 3));
    DrawFocusRect(dc, &focus);
  }
}

void PaintBox(HWND hwnd, HDC dc, const RECT& all, WORD state) {
  const LONG kind = Kind(hwnd);
  const HBRUSH back = ControlColour(hwnd, dc, CTLCOLOR_BTN);
  FillRect(dc, &all, back);
  const bool radio = kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
  const bool left_text = (GetWindowLong(hwnd, GWL_STYLE) & BS_LEFTTEXT) != 0;
  // The box is centred vertically: in a client area 20 high it starts at (20 - 13) / 2 = 3.
  const int top = all.top + (all.bottom - all.top - kBoxSize) / 2;
  const int left = left_text ? all.right - kBoxSize : all.left;
  const RECT box{static_cast<int16_t>(left), static_cast<int16_t>(top),
                 static_cast<int16_t>(left + kBoxSize), static_cast<int16_t>(top + kBoxSize)};
  const WORD check = state & 0x03;
  const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT), paper = GetSysColor(COLOR_WINDOW);
  const bool pushed = (state & kHighlight) != 0;
  if (radio) {
    // The circle, 13 pixels across, white inside (grey while pressed).
    const HPEN pen = CreatePen(PS_SOLID, 1, ink);
    const HBRUSH inside = CreateSolidBrush(pushed ? GetSysColor(COLOR_BTNFACE) : paper);
    const HGDIOBJ old_pen = SelectObject(dc, pen), old_brush = SelectObject(dc, inside);
    Ellipse(dc, box.left, box.top, box.right, box.bottom);
    // The old brush goes back into the DC before the new one is deleted, as a GDI object must not
    // be deleted while selected. The dot and the pen follow the same order.
    SelectObject(dc, old_brush);
    DeleteObject(inside);
    if (check) {
      const HBRUSH dot = CreateSolidBrush(ink);
      SelectObject(dc, dot);
      // Three pixels in on each side leaves a dot 7 across in the circle of 13.
      Ellipse(dc, static_cast<int16_t>(box.left + 3), static_cast<int16_t>(box.top + 3),
              static_cast<int16_t>(box.right - 3), static_cast<int16_t>(box.bottom - 3));
      SelectObject(dc, old_brush);
      DeleteObject(dot);
    }
    SelectObject(dc, old_pen);
    DeleteObject(pen);
  } else {
    // Only the inside is filled; the frame is drawn over the outer pixel next. Grey stands for
    // both pressed and indeterminate, and the latter gets no X.
    FillColour(dc, Grown(box, -1), pushed || check == 2 ? GetSysColor(COLOR_BTNFACE) : paper);
    Edge(dc, box, ink, ink);
    if (check == 1) {  // an X from corner to corner inside the frame
      // The inside is 11 pixels wide, so there are 11 steps, each setting one pixel of either
      // diagonal; at i = 5 both fall on box.left + 6, the centre.
      for (int i = 0; i < kBoxSize - 2; ++i) {
        FillColour(dc, RECT{static_cast<int16_t>(box.left + 1 + i), static_cast<int16_t>(box.top + 1 + i),
                            static_cast<int16_t>(box.left + 2 + i), static_cast<int16_t>(box.top + 2 + i)}, ink);
        FillColour(dc, RECT{static_cast<int16_t>(box.right - 2 - i), static_cast<int16_t>(box.top + 1 + i),
                            static_cast<int16_t>(box.right - 1 - i), static_cast<int16_t>(box.top + 2 + i)}, ink);
      }
    }
  }
  RECT label = all;
  if (left_text) label.right = static_cast<int16_t>(box.left - 4);
  else label.left = static_cast<int16_t>(box.right + 4);
  const RECT text = DrawLabel(hwnd, dc, label, DT_LEFT);
  if (state & kFocus) {
    RECT focus = Grown(text, 1);
    focus.right = std::min<int16_t>(focus.right, all.right);
    DrawFocusRect(dc, &focus);
  }
}

void PaintGroup(HWND hwnd, HDC dc, const RECT& all) {
  const HBRUSH back = ControlColour(hwnd, dc, CTLCOLOR_BTN);
  FillRect(dc, &all, back);
  const HFONT old = SelectFont(dc, ControlFont(hwnd));
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  SelectFont(dc, old);
  // The frame's top line runs through the middle of the text's height: with a font 16 high it lies
  // 8 pixels down. The font is selected above just to get that height.
  const int16_t line = static_cast<int16_t>(all.top + tm.tmHeight / 2);
  const RECT frame{all.left, line, all.right, all.bottom};
  if (ThreeDLook(hwnd)) {  // etched: a shadow line with a highlight beside it
    // The shadow rectangle stops one pixel short at the right and bottom and the highlight starts
    // one pixel in, so the pair together exactly fills the frame.
    Edge(dc, RECT{frame.left, frame.top, static_cast<int16_t>(frame.right - 1), static_cast<int16_t>(frame.bottom - 1)},
         GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW));
    Edge(dc, RECT{static_cast<int16_t>(frame.left + 1), static_cast<int16_t>(frame.top + 1), frame.right, frame.bottom},
         GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNHIGHLIGHT));
  } else {
    Edge(dc, frame, GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOWFRAME));
  }
  if (GetWindowTextLength(hwnd) == 0) return;
  // The text over the line, on the background, from 8 pixels in.
  const std::string text = TextOf(hwnd);
  SelectFont(dc, ControlFont(hwnd));
  RECT measured{0, 0, 0, 0};
  DrawText(dc, text.c_str(), -1, &measured, DT_SINGLELINE | DT_CALCRECT);
  // The gap in the line allows a pixel on either side of the text: a text 40 wide in a box at 0
  // clears x 8 to 49, and a long one stops at the box's right edge.
  const RECT behind{static_cast<int16_t>(all.left + 8), all.top,
                    static_cast<int16_t>(std::min<int>(all.left + 8 + measured.right + 2, all.right)),
                    static_cast<int16_t>(all.top + tm.tmHeight)};
  // This wipes out the stretch of frame line under the text, so it has to come after the frame and
  // before the text.
  FillRect(dc, &behind, back);
  SetBkMode(dc, TRANSPARENT);
  if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  RECT at{static_cast<int16_t>(behind.left + 1), behind.top, behind.right, behind.bottom};
  DrawText(dc, text.c_str(), -1, &at, DT_SINGLELINE | DT_NOCLIP);
  SelectFont(dc, old);
}

void PaintOwnerDrawn(HWND hwnd, HDC dc, const RECT& all, WORD state, UINT action) {
  DRAWITEMSTRUCT dis;
  dis.CtlType = ODT_BUTTON;
  dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
  dis.itemAction = action;
  dis.itemState = ((state & kHighlight) ? ODS_SELECTED : 0) | ((state & kFocus) ? ODS_FOCUS : 0) |
                  (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
  dis.hwndItem = hwnd;
  dis.hDC = dc;
  dis.rcItem = all;
  // The parent draws during this call. The structure lives on this stack frame, so the pointer is
  // good only until SendMessage returns.
  SendMessage(GetParent(hwnd), WM_DRAWITEM, static_cast<WPARAM>(dis.CtlID), reinterpret_cast<LPARAM>(&dis));
}

// Serves WM_PAINT and also direct calls from Changed and BM_SETSTYLE, which invalidate first so
// that BeginPaint has an area to paint. The state is read from the window word, not passed in.
void Paint(HWND hwnd, UINT action) {
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(hwnd, &ps);
  RECT all;
  GetClientRect(hwnd, &all);
  const WORD state = GetWindowWord(hwnd, kStateWord);
  const LONG kind = Kind(hwnd);
  if (kind == BS_OWNERDRAW) PaintOwnerDrawn(hwnd, dc, all, state, action);
  else if (kind == BS_GROUPBOX) PaintGroup(hwnd, dc, all);
  else if (IsPush(kind)) PaintPush(hwnd, dc, all, state);
  else PaintBox(hwnd, dc, all, state);
  EndPaint(hwnd, &ps);
}

// A change of state shows at once, as Windows paints a button in the call.
void Changed(HWND hwnd, WORD before, WORD after, UINT action) {
  // An unchanged state paints nothing, so the repeated BM_SETSTATE of mouse moves and of a held
  // space bar costs no redraw.
  if (before == after) return;
  // The word must be stored before Paint, which reads it back. A hidden button is only
  // invalidated.
  SetWindowWord(hwnd, kStateWord, after);
  InvalidateRect(hwnd, nullptr, 0);
  if (IsWindowVisible(hwnd)) Paint(hwnd, action);
}

LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  const LONG kind = Kind(hwnd);
  // A snapshot from before the message: any message sent below may change the word, after which
  // `state` is out of date.
  const WORD state = GetWindowWord(hwnd, kStateWord);
  switch (message) {
    case WM_GETDLGCODE:
      return DLGC_BUTTON;
    case WM_PAINT:
      Paint(hwnd, ODA_DRAWENTIRE);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // each kind paints all of itself
    case WM_SETTEXT:
    case WM_ENABLE: {
      const LRESULT r = DefWindowProc(hwnd, message, wparam, lparam);
      InvalidateRect(hwnd, nullptr, 1);
      return message == WM_SETTEXT ? r : 0;
    }
    case BM_GETCHECK:
      return state & 0x03;
    case BM_SETCHECK:
      // These kinds have no check, so the request is dropped and the bits stay as they were.
      if (IsPush(kind) || kind == BS_GROUPBOX || kind == BS_OWNERDRAW) return 0;
      Changed(hwnd, state, static_cast<WORD>((state & ~0x03) | (wparam & 0x03)), ODA_SELECT);
      return 0;
    case BM_GETSTATE:
      return state;
    case BM_SETSTATE:
      Changed(hwnd, state, static_cast<WORD>(wparam ? (state | kHighlight) : (state & ~kHighlight)), ODA_SELECT);
      return 0;
    case BM_SETSTYLE:
      // Only the low word, with the button's kind and flags, is replaced; the WS_ styles in the
      // high word stay.
      SetWindowLong(hwnd, GWL_STYLE, (GetWindowLong(hwnd, GWL_STYLE) & ~0xFFFF) | wparam);
      InvalidateRect(hwnd, nullptr, 0);
      if (LOWORD(lparam) && IsWindowVisible(hwnd)) Paint(hwnd, ODA_DRAWENTIRE);
      return 0;
    case WM_SETFONT:
    case WM_GETFONT:
      return FontMessage(hwnd, message, wparam, lparam, kFontWord);
    case WM_SETFOCUS:
      Changed(hwnd, state, static_cast<WORD>(state | kFocus), ODA_FOCUS);
      return 0;
    case WM_KILLFOCUS:
      // Losing the focus also cancels a press: with the highlight gone a later key-up doesn't
      // click, and with the capture gone neither does a later button-up.
      Changed(hwnd, state, static_cast<WORD>(state & ~(kFocus | kHighlight)), ODA_FOCUS);
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (kind == BS_GROUPBOX) return 0;
      SetCapture(hwnd);
      SetFocus(hwnd);
      // Sent as a message rather than through Changed with `state`, because SetFocus may just have
      // added the focus bit, which the old snapshot would erase.
      SendMessage(hwnd, BM_SETSTATE, 1, 0);
      return 0;
    case WM_MOUSEMOVE:
      // Pressed while the pointer is over it, raised while it is off.
      if (GetCapture() == hwnd) SendMessage(hwnd, BM_SETSTATE, PointInClient(hwnd, lparam) ? 1 : 0, 0);
      return 0;
    case WM_LBUTTONUP:
      // The capture marks a press that began on this button; a release without it belongs to some
      // other press.
      if (GetCapture() != hwnd) return 0;
      // Capture and highlight are dropped before Clicked, so the parent's handler finds the mouse
      // free and the button raised. A release outside the button ends the press without a click.
      ReleaseCapture();
      SendMessage(hwnd, BM_SETSTATE, 0, 0);
      if (PointInClient(hwnd, lparam)) Clicked(hwnd);
      return 0;
    case WM_KEYDOWN:
      if (wparam == VK_SPACE && kind != BS_GROUPBOX) SendMessage(hwnd, BM_SETSTATE, 1, 0);
      return 0;
    case WM_KEYUP:
      // The highlight tells that the press is still on; a space released after the focus was lost
      // and regained does nothing.
      if (wparam == VK_SPACE && (state & kHighlight)) {
        SendMessage(hwnd, BM_SETSTATE, 0, 0);
        Clicked(hwnd);
      }
      return 0;
    case WM_NCHITTEST:
      // A group box lets the mouse through to the windows beneath it, so the controls it surrounds
      // can be clicked.
      return kind == BS_GROUPBOX ? HTTRANSPARENT : HTCLIENT;
  }
  return DefWindowProc(hwnd, message, wparam, lparam);
}

}  // namespace

WNDPROC ButtonClassProc() { return ButtonProc; }

}  // namespace win16
