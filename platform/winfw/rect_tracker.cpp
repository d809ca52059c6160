/*
 * Draws a rectangle with frame, hatching and resize handles, tells which part a point hits, and
 * lets the mouse move or resize it. The table kHandles drives it all: a handle's number is its row
 * there and its bit in GetHandleMask, and the row gives both where the handle sits and which sides
 * of m_rect it moves. Track finds the handle under the point, and TrackHandle runs its own message
 * loop, writing mouse positions into m_rect, limiting them through AdjustRect and showing an
 * inverted outline. During tracking m_rect may be turned inside out, so drawing and hit tests work
 * on a normalised copy.
 */
#include "platform/winfw/rect_tracker.h"

#include <cstdlib>

#include "platform/win16/cursor.h"
#include "platform/win16/fonts.h"
#include "platform/win16/modules.h"
#include "platform/win16/profile.h"

namespace winfw {

using namespace win16;

namespace {

// Where each handle sits and what it moves: the corner of the rectangle it
// starts from, whether it is centred along x or y, which way it steps in
// from that corner (in handle sizes), and the handle it becomes when the
// rectangle is turned inside out along x or y. A handle that stays itself
// when inverted along an axis does not move that axis.
struct HandleInfo {
  int16_t RECT::*x;
  int16_t RECT::*y;
  int centre_x, centre_y;
  int step_x, step_y;
  int invert_x, invert_y;
};
// Row 4, the top handle, is centred along x and names itself in invert_x, so it moves only the top
// side; turned over along y it becomes row 6, the bottom.
constexpr HandleInfo kHandles[8] = {
    {&RECT::left, &RECT::top, 0, 0, 0, 0, 1, 3},       // top-left
    {&RECT::right, &RECT::top, 0, 0, -1, 0, 0, 2},     // top-right
    {&RECT::right, &RECT::bottom, 0, 0, -1, -1, 3, 1}, // bottom-right
    {&RECT::left, &RECT::bottom, 0, 0, 0, -1, 2, 0},   // bottom-left
    {&RECT::left, &RECT::top, 1, 0, 0, 0, 4, 6},       // top
    {&RECT::right, &RECT::top, 0, 1, -1, 0, 7, 5},     // right
    {&RECT::left, &RECT::bottom, 1, 0, 0, -1, 6, 4},   // bottom
    {&RECT::left, &RECT::top, 0, 1, 0, 0, 5, 7},       // left
};

// The members of a rectangle a handle moves (null: the axis stays).
void ModifiedMembers(int handle, int16_t RECT::** mx, int16_t RECT::** my) {
  // A move grips the top left corner; TrackHandle then sets the right and bottom sides from the
  // width and height at the start.
  if (handle == CRectTracker::hitMiddle) handle = CRectTracker::hitTopLeft;
  const HandleInfo& info = kHandles[handle];
  *mx = info.invert_x != handle ? info.x : nullptr;
  *my = info.invert_y != handle ? info.y : nullptr;
}

CRect Normalised(const RECT& r) {
  CRect n(r.left, r.top, r.right, r.bottom);
  if (n.left > n.right) std::swap(n.left, n.right);
  if (n.top > n.bottom) std::swap(n.top, n.bottom);
  return n;
}

void Inflate(CRect& r, int by) {
  r.left = static_cast<int16_t>(r.left - by);
  r.top = static_cast<int16_t>(r.top - by);
  r.right = static_cast<int16_t>(r.right + by);
  r.bottom = static_cast<int16_t>(r.bottom + by);
}

bool Equal(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void FillStrip(HDC dc, int16_t left, int16_t top, int16_t right, int16_t bottom, HBRUSH brush) {
  // An empty or reversed strip is left out, as happens where a border has no thickness.
  if (right <= left || bottom <= top) return;
  const CRect strip(left, top, right, bottom);
  FillRect(dc, &strip, brush);
}

void InvertStrip(HDC dc, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  if (right <= left || bottom <= top) return;
  PatBlt(dc, left, top, static_cast<int16_t>(right - left), static_cast<int16_t>(bottom - top), DSTINVERT);
}

}  // namespace

CRectTracker::CRectTracker() { Construct(); }

CRectTracker::CRectTracker(const RECT* rect, UINT style) {
  Construct();
  if (rect != nullptr) m_rect = CRect(rect->left, rect->top, rect->right, rect->bottom);
  m_nStyle = style;
}

void CRectTracker::Construct() {
  m_nHandleSize = static_cast<int>(GetProfileInt("windows", "oleinplaceborderwidth", 4));
  // A zero or negative setting would leave handles without any area, so it falls back to 4.
  if (m_nHandleSize <= 0) m_nHandleSize = 4;
}

UINT CRectTracker::GetHandleMask() const {
  if ((m_nStyle & (resizeInside | resizeOutside)) == 0) return 0;
  UINT mask = 0x0F;  // the corners always
  const int room = GetHandleSize() * 3;
  // Side handles need room between the corners. With a handle size of 4 the room is 12, so a width
  // of 17 shows the top and bottom ones (bits 4 and 6) and 16 does not. Height decides bits 5 and
  // 7 the same way.
  if (std::abs(m_rect.Width()) - room > 4) mask |= 0x50;   // top and bottom
  if (std::abs(m_rect.Height()) - room > 4) mask |= 0xA0;  // right and left
  return mask;
}

// The outer bounds of all that Draw paints. With a handle size of 4, outside handles and a solid
// line, each side moves out by 3 + 1, so 10 to 50 becomes 6 to 54.
void CRectTracker::GetTrueRect(RECT* true_rect) const {
  CRect rect = Normalised(m_rect);
  int by = 0;
  if ((m_nStyle & (resizeOutside | hatchedBorder)) != 0) by += GetHandleSize() - 1;
  if ((m_nStyle & (solidLine | dottedLine)) != 0) ++by;
  Inflate(rect, by);
  *true_rect = rect;
}

void CRectTracker::GetHandleRect(int handle, CRect* handle_rect) const {
  CRect around = Normalised(m_rect);
  if ((m_nStyle & (solidLine | dottedLine)) != 0) Inflate(around, 1);
  // The rectangle was normalised, so the handle is too.
  handle = NormalizeHit(handle);
  const int size = GetHandleSize();
  // Outside handles cover the frame line: with a size of 4 and a left side at 10, the line moves
  // the edge to 9 and this to 6, so the handle spans 6 to 10.
  if ((m_nStyle & resizeOutside) != 0) Inflate(around, size - 1);
  const int width = around.Width(), height = around.Height();
  const HandleInfo& info = kHandles[handle];
  // In a rectangle from 10 to 50 with inside handles of size 4, the top one starts at 10 + 36 / 2
  // = 28, the right one at 50 - 4 = 46.
  int left = around.*info.x + size * info.step_x + info.centre_x * (width - size) / 2;
  int top = around.*info.y + size * info.step_y + info.centre_y * (height - size) / 2;
  *handle_rect = CRect(static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(left + size),
                       static_cast<int16_t>(top + size));
}

int CRectTracker::NormalizeHit(int handle) const {
  // The middle and a miss have no row in the table and must not index it.
  if (handle == hitMiddle || handle == hitNothing) return handle;
  // Maps a handle of m_rect to the place where it is seen. With both width and height negative, 0
  // (top left) becomes 1 and then 2, bottom right.
  if (m_rect.Width() < 0) handle = kHandles[handle].invert_x;
  if (m_rect.Height() < 0) handle = kHandles[handle].invert_y;
  return handle;
}

int CRectTracker::HitTestHandles(POINT point) const {
  CRect rect;
  GetTrueRect(&rect);
  if (!rect.PtInRect(point)) return hitNothing;
  const UINT mask = GetHandleMask();
  // Corners come first in the table, so they win where handles overlap. The number returned
  // belongs to m_rect's own sides, not to the place on screen, since GetHandleRect normalises it.
  for (int i = 0; i < 8; ++i) {
    if ((mask & (1u << i)) == 0) continue;
    GetHandleRect(i, &rect);
    if (rect.PtInRect(point)) return i;
  }
  // Between the handles, outside the frame: nothing, unless the border is
  // hatched (then the border moves the rectangle).
  if ((m_nStyle & hatchedBorder) == 0) {
    rect = Normalised(m_rect);
    if ((m_nStyle & (solidLine | dottedLine)) != 0) Inflate(rect, 1);
    if (!rect.PtInRect(point)) return hitNothing;
  }
  return hitMiddle;
}

int CRectTracker::HitTest(POINT point) const {
  CRect true_rect;
  GetTrueRect(&true_rect);
  if (!true_rect.PtInRect(point)) return hitNothing;
  // Without a resize style there are no handles, and any point inside the outer bounds means a
  // move.
  if ((m_nStyle & (resizeInside | resizeOutside)) != 0) return HitTestHandles(point);
  return hitMiddle;
}

BOOL CRectTracker::SetCursor(CWnd* wnd, UINT hit_test) const {
  // Only the client area is handled; returning 0 leaves the cursor to the caller.
  if (hit_test != static_cast<UINT>(HTCLIENT) || wnd == nullptr) return 0;
  POINT point;
  GetCursorPos(&point);
  wnd->ScreenToClient(&point);
  int handle = HitTestHandles(point);
  if (handle < 0) return 0;
  // The cursor must match the place on screen: on a rectangle inverted along x, the top left
  // handle is seen at the top right and needs the other diagonal.
  handle = NormalizeHit(handle);
  UINT shape = IDC_SIZE;  // the middle: a move
  switch (handle) {
    case hitTopLeft: case hitBottomRight: shape = IDC_SIZENWSE; break;
    case hitTopRight: case hitBottomLeft: shape = IDC_SIZENESW; break;
    case hitTop: case hitBottom: shape = IDC_SIZENS; break;
    case hitLeft: case hitRight: shape = IDC_SIZEWE; break;
    default: break;
  }
  win16::SetCursor(LoadCursor(0, MAKEINTRESOURCE(shape)));
  return 1;
}

void CRectTracker::Draw(HDC dc) const {
  // The RestoreDC at the end undoes the mapping, pens, brush and modes set from here on.
  if (SaveDC(dc) == 0) return;
  // Client units whatever mapping the caller left in the context.
  SetMapMode(dc, MM_TEXT);
  SetViewportOrg(dc, 0, 0);
  SetWindowOrg(dc, 0, 0);
  CRect rect = Normalised(m_rect);
  if ((m_nStyle & (solidLine | dottedLine)) != 0) {
    // Dotted wins when both line styles are set. If no pen can be made, the stock black pen draws
    // the line solid.
    const HPEN pen = (m_nStyle & dottedLine) != 0 ? CreatePen(PS_DOT, 0, RGB(0, 0, 0)) : 0;
    SelectObject(dc, pen != 0 ? pen : GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    SetROP2(dc, R2_COPYPEN);
    CRect line = rect;
    Inflate(line, 1);  // the frame lies just outside the rectangle
    Rectangle(dc, line.left, line.top, line.right, line.bottom);
    // A pen must not be deleted while it is selected, so the stock pen replaces it first.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    if (pen != 0) DeleteObject(pen);
  }
  if ((m_nStyle & (hatchInside | hatchedBorder)) != 0) {
    const HBRUSH hatch = CreateHatchBrush(HS_BDIAGONAL, RGB(0, 0, 0));
    // Lets what is underneath show between the hatch lines.
    SetBkMode(dc, TRANSPARENT);
    if ((m_nStyle & hatchInside) != 0) FillStrip(dc, rect.left, rect.top, rect.right, rect.bottom, hatch);
    if ((m_nStyle & hatchedBorder) != 0) {
      CRect outer;
      GetTrueRect(&outer);
      FillStrip(dc, outer.left, outer.top, outer.right, rect.top, hatch);
      FillStrip(dc, outer.left, rect.bottom, outer.right, outer.bottom, hatch);
      FillStrip(dc, outer.left, rect.top, rect.left, rect.bottom, hatch);
      FillStrip(dc, rect.right, rect.top, outer.right, rect.bottom, hatch);
    }
    DeleteObject(hatch);
  }
  const UINT mask = GetHandleMask();
  // Handles are painted last, so that neither frame nor hatching covers them.
  for (int i = 0; i < 8; ++i) {
    if ((mask & (1u << i)) == 0) continue;
    CRect handle;
    GetHandleRect(i, &handle);
    FillRect(dc, &handle, GetStockObject(BLACK_BRUSH));
  }
  RestoreDC(dc, -1);
}

void CRectTracker::DrawTrackerRect(const RECT* rect, CWnd* clip_to, HDC dc, CWnd* wnd) {
  CRect shown = Normalised(*rect);
  // The context belongs to clip_to when there is one, so the corners go through the screen from
  // wnd's client units to clip_to's.
  if (clip_to != nullptr && wnd != nullptr) {
    POINT corners[2] = {{shown.left, shown.top}, {shown.right, shown.bottom}};
    for (POINT& p : corners) {
      wnd->ClientToScreen(&p);
      clip_to->ScreenToClient(&p);
    }
    shown = CRect(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
  }
  // Inverting twice erases, so drawing and erasing are the same call.
  if ((m_nStyle & hatchedBorder) != 0) {
    const int band = std::max(1, GetHandleSize() - 1);
    CRect outer = shown;
    Inflate(outer, band);
    // The top and bottom strips take the full width and the side strips only the height between
    // them. Overlapping corners would be inverted twice and vanish.
    InvertStrip(dc, outer.left, outer.top, outer.right, shown.top);
    InvertStrip(dc, outer.left, shown.bottom, outer.right, outer.bottom);
    InvertStrip(dc, outer.left, shown.top, shown.left, shown.bottom);
    InvertStrip(dc, shown.right, shown.top, outer.right, shown.bottom);
  } else {
    DrawFocusRect(dc, &shown);
  }
}

// Hands out pointers into m_rect itself, null for an axis the handle leaves alone, so
// TrackHandle's writes change the rectangle directly. x and y get the grip point and may be null.
void CRectTracker::GetModifyPointers(int handle, int16_t** px, int16_t** py, int* x, int* y) {
  int16_t RECT::*mx;
  int16_t RECT::*my;
  ModifiedMembers(handle, &mx, &my);
  *px = mx != nullptr ? &(m_rect.*mx) : nullptr;
  *py = my != nullptr ? &(m_rect.*my) : nullptr;
  // A side handle grips the middle of its side along the axis it leaves alone.
  if (x != nullptr) *x = *px != nullptr ? **px : m_rect.left + std::abs(m_rect.Width()) / 2;
  if (y != nullptr) *y = *py != nullptr ? **py : m_rect.top + std::abs(m_rect.Height()) / 2;
}

void CRectTracker::AdjustRect(int handle, RECT* rect) {
  // A move keeps the size, so there is no minimum to apply.
  if (handle == hitMiddle || rect == nullptr) return;
  int16_t RECT::*mx;
  int16_t RECT::*my;
  ModifiedMembers(handle, &mx, &my);
  // Each moved side stays at least the minimum from the opposite one, on
  // the side it is on (which is the far side unless inverting is allowed).
  auto hold = [this](int16_t RECT::*moved, int16_t& low, int16_t& high, int minimum, RECT& r) {
    // With a minimum of 10, a left side at 50 and the right side dragged to 54, right becomes 60.
    // Dragged to 46 it becomes 40 when inverting is allowed. When it is not, the size of -4 counts
    // as too small, size / magnitude gives 1, and right goes back to 60.
    const int size = high - low;
    const int magnitude = m_bAllowInvert ? std::abs(size) : size;
    if (magnitude >= minimum) return;
    const int sign = magnitude != 0 ? size / magnitude : 1;
    // low and high refer to members of the same rectangle, so comparing addresses tells which side
    // is being dragged; the other one stays put.
    if (&(r.*moved) == &low) {
      low = static_cast<int16_t>(high - sign * minimum);
    } else {
      high = static_cast<int16_t>(low + sign * minimum);
    }
  };
  if (mx != nullptr) hold(mx, rect->left, rect->right, m_sizeMin.cx, *rect);
  if (my != nullptr) hold(my, rect->top, rect->bottom, m_sizeMin.cy, *rect);
}

BOOL CRectTracker::Track(CWnd* wnd, POINT point, BOOL allow_invert, CWnd* clip_to) {
  const int handle = HitTestHandles(point);
  if (handle < 0) return 0;
  // Set before tracking starts, because AdjustRect reads it at each mouse step.
  m_bAllowInvert = allow_invert;
  return TrackHandle(handle, wnd, point, clip_to);
}

BOOL CRectTracker::TrackHandle(int handle, CWnd* wnd, POINT point, CWnd* clip_to) {
  // Tracking needs the capture for itself, so it does not start while a window already holds it.
  if (wnd == nullptr || win16::GetCapture() != 0) return 0;
  const int width = m_rect.Width(), height = m_rect.Height();
  wnd->SetCapture();
  // Pending painting is done before any outline appears; painting over the outline later would
  // spoil erasing it by a second inversion.
  wnd->UpdateWindow();
  if (clip_to != nullptr) clip_to->UpdateWindow();
  const CRect saved = m_rect;
  int16_t* px;
  int16_t* py;
  int grip_x, grip_y;
  GetModifyPointers(handle, &px, &py, &grip_x, &grip_y);
  // The distance from mouse to grip is kept, so the side does not jump to the cursor. With a right
  // side at 50 gripped at 48 the offset is -2, and a mouse at 60 puts the side at 62.
  const int offset_x = point.x - grip_x, offset_y = point.y - grip_y;
  CWnd* const drawn_in = clip_to != nullptr ? clip_to : wnd;
  const HDC dc = drawn_in->GetDC();
  bool moved = false;
  for (;;) {
    MSG msg;
    if (!GetMessage(&msg, 0, 0, 0)) {
      PostQuitMessage(static_cast<int16_t>(msg.wParam));
      break;
    }
    if (win16::GetCapture() != wnd->m_hWnd) break;
    bool cancel = false;
    switch (msg.message) {
      case WM_LBUTTONUP:
      case WM_MOUSEMOVE: {
        const CRect old = m_rect;
        if (px != nullptr) *px = static_cast<int16_t>(static_cast<int16_t>(LOWORD(msg.lParam)) - offset_x);
        if (py != nullptr) *py = static_cast<int16_t>(static_cast<int16_t>(HIWORD(msg.lParam)) - offset_y);
        if (handle == hitMiddle) {
          m_rect.right = static_cast<int16_t>(m_rect.left + width);
          m_rect.bottom = static_cast<int16_t>(m_rect.top + height);
        }
        // Limits are applied before the comparison with old, so mouse moves that the minimum
        // cancels cause no redrawing.
        AdjustRect(handle, &m_rect);
        m_bFinalErase = msg.message == WM_LBUTTONUP;
        // The order matters: the old outline is inverted away, OnChangedRect is told, and only
        // then is the new one drawn. Button-up passes even without a change, so that the last
        // outline is erased; moved tells whether there is one.
        if (!Equal(old, m_rect) || m_bFinalErase) {
          if (moved) {
            m_bErase = 1;
            DrawTrackerRect(&old, clip_to, dc, wnd);
          }
          OnChangedRect(old);
          if (msg.message != WM_LBUTTONUP) moved = true;
        }
        if (m_bFinalErase) goto done;
        if (!Equal(old, m_rect)) {
          m_bErase = 0;
          DrawTrackerRect(&m_rect, clip_to, dc, wnd);
        }
        break;
      }
      case WM_KEYDOWN:
        cancel = msg.wParam == VK_ESCAPE;
        break;
      case WM_RBUTTONDOWN:
        cancel = true;
        break;
      default:
        // Other messages still reach their windows, so painting goes on during the drag; keys
        // other than Esc are swallowed.
        DispatchMessage(&msg);
        break;
    }
    if (cancel) {
      if (moved) {
        m_bErase = m_bFinalErase = 1;
        // m_rect still holds the outline last drawn, so it is erased before the saved rectangle
        // comes back.
        DrawTrackerRect(&m_rect, clip_to, dc, wnd);
      }
      m_rect = saved;
      goto done;
    }
  }
done:
  drawn_in->ReleaseDC(dc);
  if (win16::GetCapture() == wnd->m_hWnd) ReleaseCapture();
  // Without a step that drew an outline the drag counts as a click: a change that came only with
  // the button-up is dropped and the result is 0.
  if (!moved) m_rect = saved;
  m_bFinalErase = m_bErase = 0;
  return !Equal(saved, m_rect);
}

}  // namespace winfw
