/*
 * Shows an embedded object over its place in the container's view, together with the grip that
 * resizes it. The frame keeps two screen rectangles: the object's full place and the part of the
 * container's view it may cover. The window is the overlap of the two, while the view inside keeps
 * the object's full size and is shifted, so clipping hides part of it without shrinking it. A drag
 * of the grip changes no window here: it ends as a request to the server document, and the new
 * size arrives through RepositionFrame. Keys are offered to the container's accelerators before
 * the frame's own handling.
 */
#include "platform/winfw/ole_ipframe.h"

#include <algorithm>

#include "platform/win16/gdi.h"
#include "platform/winfw/ole_server.h"
#include "platform/winfw/views.h"

namespace winfw {

using win16::RECT;

IMPLEMENT_DYNCREATE(COleIPFrameWnd, CFrameWnd)

// ----------------------------------------------------------------- the resize bar

BEGIN_MESSAGE_MAP(COleResizeBar, CWnd)
  ON_WM_PAINT()
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

BOOL COleResizeBar::Create(CWnd* parent, UINT id) {
  const char* name = AfxRegisterWndClass(0, win16::LoadCursor(0, reinterpret_cast<const char*>(
                                                                     static_cast<uintptr_t>(win16::IDC_SIZENWSE))));
  if (name == nullptr || parent == nullptr) return 0;
  // Created at the origin; RecalcLayout moves it to the object's corner.
  return CreateEx(0, name, "", win16::WS_CHILD | win16::WS_VISIBLE, 0, 0, kGrip, kGrip, parent->m_hWnd, id);
}

void COleResizeBar::OnPaint() {
  win16::PAINTSTRUCT ps;
  win16::HDC dc = win16::BeginPaint(m_hWnd, &ps);
  RECT r;
  GetClientRect(&r);
  // A grip of diagonal hatching on the face colour.
  win16::FillRect(dc, &r, static_cast<win16::HBRUSH>(win16::GetStockObject(win16::LTGRAY_BRUSH)));
  win16::HGDIOBJ old = win16::SelectObject(dc, win16::GetStockObject(win16::BLACK_PEN));
  // Each line cuts the lower right corner, d pixels from it along both edges.
  for (int16_t d = 2; d < kGrip; d += 3) {
    win16::MoveTo(dc, static_cast<int16_t>(r.right - 1), static_cast<int16_t>(r.bottom - 1 - d));
    win16::LineTo(dc, static_cast<int16_t>(r.right - 1 - d), static_cast<int16_t>(r.bottom - 1));
  }
  win16::SelectObject(dc, old);
  win16::EndPaint(m_hWnd, &ps);
}

void COleResizeBar::OnLButtonDown(UINT, CPoint point) {
  auto* frame = dynamic_cast<COleIPFrameWnd*>(GetParent());
  if (frame == nullptr) return;
  tracking_ = true;
  start_ = point;
  // Kept in screen coordinates, as is the end point, so the two can be subtracted whichever window
  // reports the button's release.
  ClientToScreen(&start_);
  // The full place, not the clipped window: resizing a partly hidden object must not cut off its
  // hidden part.
  origin_ = frame->m_rectPos;
  SetCapture();
}

void COleResizeBar::OnMouseMove(UINT, CPoint) {}

void COleResizeBar::OnLButtonUp(UINT, CPoint point) {
  win16::POINT end = point;
  ClientToScreen(&end);
  EndTracking(end);
}

void COleResizeBar::EndTracking(win16::POINT end) {
  if (!tracking_) return;
  // Cleared before anything else, so a second call for the same drag does nothing.
  tracking_ = false;
  if (win16::GetCapture() == m_hWnd) win16::ReleaseCapture();
  auto* frame = dynamic_cast<COleIPFrameWnd*>(GetParent());
  if (frame == nullptr || frame->m_pServerDoc == nullptr) return;
  RECT wanted = origin_;
  // The top left corner stays and the size never falls below the grip's. With left 100, right 300
  // and a drag from x 298 to 348, right becomes 350; a drag to x 50 would give 52, so it is held
  // at 100 + kGrip.
  wanted.right = static_cast<int16_t>(std::max<int>(origin_.left + kGrip, origin_.right + end.x - start_.x));
  wanted.bottom = static_cast<int16_t>(std::max<int>(origin_.top + kGrip, origin_.bottom + end.y - start_.y));
  if (wanted.right != origin_.right || wanted.bottom != origin_.bottom) frame->m_pServerDoc->RequestPositionChange(wanted);
}

// ----------------------------------------------------------------- the frame

BEGIN_MESSAGE_MAP(COleIPFrameWnd, CFrameWnd)
  ON_MESSAGE(win16::WM_SETFOCUS, OnSetFocusMessage)
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

void COleIPFrameWnd::OnLButtonUp(UINT, CPoint point) {
  // A release that reaches the frame instead of the grip must still end the drag.
  const HWND grip = win16::GetDlgItem(m_hWnd, static_cast<int16_t>(AFX_IDW_RESIZE_BAR));
  auto* bar = dynamic_cast<COleResizeBar*>(CWnd::FromHandlePermanent(grip));
  if (bar == nullptr || !bar->tracking()) return;
  win16::POINT end = point;
  ClientToScreen(&end);
  bar->EndTracking(end);
}

COleIPFrameWnd::COleIPFrameWnd() = default;
COleIPFrameWnd::~COleIPFrameWnd() = default;

void COleIPFrameWnd::RepositionFrame(const RECT& position, const RECT& clip) {
  m_rectPos = position;
  m_rectClip = clip;
  // A place of 100 to 300 across with a clip of 0 to 250 gives a window of 100 to 250.
  RECT frame{std::max(position.left, clip.left), std::max(position.top, clip.top),
             std::min(position.right, clip.right), std::min(position.bottom, clip.bottom)};
  // With no overlap the edges cross (left 300, right 250); the window then gets zero width or
  // height, not a negative one.
  if (frame.right < frame.left) frame.right = frame.left;
  if (frame.bottom < frame.top) frame.bottom = frame.top;
  win16::SetWindowPos(m_hWnd, 0, frame.left, frame.top, static_cast<int16_t>(frame.right - frame.left),
                      static_cast<int16_t>(frame.bottom - frame.top), win16::SWP_NOACTIVATE | win16::SWP_NOZORDER);
  // Needed even when the window's size is unchanged, since the view's offset depends on the new
  // place.
  RecalcLayout();
}

void COleIPFrameWnd::RecalcLayout(BOOL) {
  if (m_hWnd == 0) return;
  RECT frame;
  GetWindowRect(&frame);
  // Negative when the left side is clipped: place left 50 and window left 80 put the view at -30,
  // still at its full width.
  const int16_t x = static_cast<int16_t>(m_rectPos.left - frame.left);
  const int16_t y = static_cast<int16_t>(m_rectPos.top - frame.top);
  const int16_t cx = static_cast<int16_t>(m_rectPos.right - m_rectPos.left);
  const int16_t cy = static_cast<int16_t>(m_rectPos.bottom - m_rectPos.top);
  if (HWND view = win16::GetDlgItem(m_hWnd, static_cast<int16_t>(AFX_IDW_PANE_FIRST))) {
    win16::SetWindowPos(view, 0, x, y, cx, cy, win16::SWP_NOACTIVATE | win16::SWP_NOZORDER);
    // In place the view is the object's place and nothing more: it never
    // scrolls (a form smaller than its template shows no scroll bars), and
    // it is told its size once the bars are gone.
    if (auto* scroll = dynamic_cast<CScrollView*>(CWnd::FromHandlePermanent(view))) {
      RECT client;
      win16::GetClientRect(view, &client);
      if (client.right > 0 && client.bottom > 0) {
        scroll->ScrollToPosition(CPoint(0, 0));
        scroll->SetScrollSizes(win16::MM_TEXT, CSize{client.right, client.bottom});
        // Measured again, as the client area grows when scroll bars disappear.
        win16::GetClientRect(view, &client);
        win16::SendMessage(view, win16::WM_SIZE, 0, win16::MAKELPARAM(client.right, client.bottom));
      }
    }
  }
  // The grip's call leaves out SWP_NOZORDER, so its 0 puts the grip on top of its siblings.
  if (HWND grip = win16::GetDlgItem(m_hWnd, static_cast<int16_t>(AFX_IDW_RESIZE_BAR))) {
    // Above the view, in the object's lower right corner.
    win16::SetWindowPos(grip, 0, static_cast<int16_t>(x + cx - COleResizeBar::kGrip),
                        static_cast<int16_t>(y + cy - COleResizeBar::kGrip), COleResizeBar::kGrip,
                        COleResizeBar::kGrip, win16::SWP_NOACTIVATE);
  }
}

BOOL COleIPFrameWnd::PreTranslateMessage(win16::MSG* msg) {
  if (msg->message >= win16::WM_KEYFIRST && msg->message <= win16::WM_KEYLAST) {
    win16::WORD command = 0;
    // The low word 0 of the posted lparam marks a command without a control, which
    // InPlaceFrameHook checks for.
    if (m_container.frame != 0 && !m_container.accelerators.empty() &&
        win16::IsAccelerator(m_container.accelerators.data(), m_container.accelerators.size(), msg, &command)) {
      // Posted, not sent: the container may end this activation at once.
      win16::PostMessage(m_container.frame, win16::WM_COMMAND, command, win16::MAKELPARAM(0, 1));
      return 1;
    }
    if (msg->hwnd == m_hWnd) {
      const HWND focus = win16::GetFocus();
      // A key addressed to the frame goes to the focused child, changed in the message itself
      // before the base class sees it.
      if (focus != 0 && focus != m_hWnd && win16::IsChild(m_hWnd, focus)) msg->hwnd = focus;
    }
  }
  return CFrameWnd::PreTranslateMessage(msg);
}

void COleIPFrameWnd::FocusView() {
  CView* active = GetActiveView();
  const HWND view = active != nullptr ? active->m_hWnd : win16::GetDlgItem(m_hWnd, static_cast<int16_t>(AFX_IDW_PANE_FIRST));
  if (view == 0) return;
  // In a form the first tab stop takes the focus; a view without one takes it itself.
  const HWND first = win16::GetNextDlgTabItem(view, 0, 0);
  win16::SetFocus(first != 0 ? first : view);
}

LRESULT COleIPFrameWnd::OnSetFocusMessage(WPARAM, LPARAM) {
  FocusView();
  return 0;
}

}  // namespace winfw
