// The window side of views, and the scroll view.
#include "platform/winfw/views.h"

#include <algorithm>
#include <climits>

#include "platform/win16/controls.h"
#include "platform/win16/fonts.h"
#include "platform/win16/gdi.h"

namespace winfw {

using namespace win16;

// ----------------------------------------------------------------- views

BEGIN_MESSAGE_MAP(CView, CWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_PAINT()
  ON_MESSAGE(WM_MOUSEACTIVATE, OnMouseActivate)
  ON_MESSAGE(WM_SETFOCUS, OnSetFocusMessage)
  ON_MESSAGE(WM_INITIALUPDATE, OnInitialUpdateMessage)
END_MESSAGE_MAP()

BOOL CView::Create(const char* class_name, const char* title, LONG style, const RECT& rect, CWnd* parent,
                   UINT id, CCreateContext* context) {
  if (class_name == nullptr)
    class_name = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(0, MAKEINTRESOURCE(IDC_ARROW)),
                                     static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  return CreateEx(0, class_name, title, style, rect.left, rect.top, static_cast<int16_t>(rect.right - rect.left),
                  static_cast<int16_t>(rect.bottom - rect.top), parent != nullptr ? parent->m_hWnd : 0, id,
                  context);
}

int CView::OnCreate(CREATESTRUCT* cs) {
  if (Default() == -1) return -1;
  const auto* context = cs != nullptr ? static_cast<const CCreateContext*>(cs->lpCreateParams) : nullptr;
  if (context != nullptr && context->m_pCurrentDoc != nullptr && m_pDocument == nullptr)
    context->m_pCurrentDoc->AddView(this);
  return 0;
}

void CView::OnDestroy() {
  if (CFrameWnd* frame = GetParentFrame()) {
    if (frame->GetActiveView() == this) frame->SetActiveView(nullptr, 0);
  }
  Default();
}

void CView::PostNcDestroy() { delete this; }

void CView::OnDraw(HDC) {}

void CView::OnPrepareDC(HDC, CPrintInfo*) {}

void CView::OnActivateView(BOOL activate, CView* activate_view, CView*) {
  if (activate && activate_view == this && GetSafeHwnd() != 0 && win16::GetFocus() != m_hWnd) SetFocus();
}

void CView::OnPaint() {
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(m_hWnd, &ps);
  OnPrepareDC(dc);
  OnDraw(dc);
  EndPaint(m_hWnd, &ps);
}

LRESULT CView::OnMouseActivate(WPARAM, LPARAM) {
  const LRESULT result = Default();
  if (result == MA_NOACTIVATE || result == 4 /* MA_NOACTIVATEANDEAT */) return result;
  if (CFrameWnd* frame = GetParentFrame()) frame->SetActiveView(this);
  return result;
}

LRESULT CView::OnSetFocusMessage(WPARAM, LPARAM) {
  // A view that takes the focus (a click, Tab between panes) becomes its
  // frame's active view, so commands follow the focus.
  if (CFrameWnd* frame = GetParentFrame()) {
    if (frame->GetActiveView() != this) frame->SetActiveView(this);
  }
  return Default();
}

LRESULT CView::OnInitialUpdateMessage(WPARAM, LPARAM) {
  OnInitialUpdate();
  return 0;
}

BOOL CView::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler_info) {
  if (CWnd::OnCmdMsg(id, code, extra, handler_info)) return 1;
  return m_pDocument != nullptr && m_pDocument->OnCmdMsg(id, code, extra, handler_info);
}

// ----------------------------------------------------------------- scroll views

IMPLEMENT_DYNAMIC(CScrollView, CView)

BEGIN_MESSAGE_MAP(CScrollView, CView)
  ON_WM_SIZE()
  ON_WM_HSCROLL()
  ON_WM_VSCROLL()
END_MESSAGE_MAP()

const CSize CScrollView::sizeDefault{0, 0};

CSize CScrollView::LogicalToDevice(CSize size) const {
  if (m_nMapMode == MM_TEXT || m_nMapMode == 0) return size;
  const HDC dc = win16::GetDC(m_hWnd);
  SetMapMode(dc, m_nMapMode);
  POINT p{static_cast<int16_t>(std::clamp<int32_t>(size.cx, -32767, 32767)),
          static_cast<int16_t>(std::clamp<int32_t>(size.cy, -32767, 32767))};
  LPtoDP(dc, &p, 1);
  win16::ReleaseDC(m_hWnd, dc);
  return CSize{std::abs(static_cast<int32_t>(p.x)), std::abs(static_cast<int32_t>(p.y))};
}

void CScrollView::SetScrollSizes(int16_t map_mode, CSize total, const CSize& page, const CSize& line) {
  const int16_t old_mode = m_nMapMode;
  m_nMapMode = map_mode;
  m_totalLog = total;
  m_pageLog = page;
  m_lineLog = line;
  m_totalDev = LogicalToDevice(total);
  m_pageDev = LogicalToDevice(page);
  m_lineDev = LogicalToDevice(line);
  // Called from OnPrepareDC as well (sizes that follow the zoom): only a
  // new mapping mode repaints, the bars follow at once.
  if (m_hWnd != 0) {
    UpdateBars();
    if (old_mode != map_mode) Invalidate();
  }
}

void CScrollView::GetDeviceScrollSizes(int16_t& map_mode, CSize& total, CSize& page, CSize& line) const {
  map_mode = m_nMapMode;
  total = m_totalDev;
  page = m_pageDev;
  line = m_lineDev;
}

CPoint CScrollView::GetDeviceScrollPosition() const {
  return CPoint(win16::GetScrollPos(m_hWnd, SB_HORZ), win16::GetScrollPos(m_hWnd, SB_VERT));
}

CPoint CScrollView::GetScrollPosition() const {
  CPoint p = GetDeviceScrollPosition();
  if (m_nMapMode != MM_TEXT && m_nMapMode != 0) {
    const HDC dc = win16::GetDC(m_hWnd);
    SetMapMode(dc, m_nMapMode);
    DPtoLP(dc, &p, 1);
    win16::ReleaseDC(m_hWnd, dc);
  }
  return p;
}

void CScrollView::ScrollToPosition(CPoint position) {
  if (m_nMapMode != MM_TEXT && m_nMapMode != 0) {
    const HDC dc = win16::GetDC(m_hWnd);
    SetMapMode(dc, m_nMapMode);
    LPtoDP(dc, &position, 1);
    win16::ReleaseDC(m_hWnd, dc);
  }
  const CPoint now = GetDeviceScrollPosition();
  OnScrollBy(CSize{position.x - now.x, position.y - now.y});
}

void CScrollView::UpdateBars() {
  if (m_bInsideUpdate || m_hWnd == 0 || m_nMapMode == 0) return;
  m_bInsideUpdate = true;
  // The client area as it would be without bars, then with those needed.
  RECT client;
  GetClientRect(&client);
  const LONG style = GetStyle();
  int width = client.right + ((style & WS_VSCROLL) ? GetSystemMetrics(SM_CXVSCROLL) : 0);
  int height = client.bottom + ((style & WS_HSCROLL) ? GetSystemMetrics(SM_CYHSCROLL) : 0);
  bool need_h = m_totalDev.cx > width, need_v = m_totalDev.cy > height;
  if (need_v && !need_h) need_h = m_totalDev.cx > width - GetSystemMetrics(SM_CXVSCROLL);
  if (need_h && !need_v) need_v = m_totalDev.cy > height - GetSystemMetrics(SM_CYHSCROLL);
  if (need_v) width -= GetSystemMetrics(SM_CXVSCROLL);
  if (need_h) height -= GetSystemMetrics(SM_CYHSCROLL);
  const CPoint before = GetDeviceScrollPosition();
  const int max_x = need_h ? std::min<int32_t>(m_totalDev.cx - width, 32767) : 0;
  const int max_y = need_v ? std::min<int32_t>(m_totalDev.cy - height, 32767) : 0;
  const int16_t x = static_cast<int16_t>(std::clamp<int>(before.x, 0, max_x));
  const int16_t y = static_cast<int16_t>(std::clamp<int>(before.y, 0, max_y));
  win16::SetScrollRange(m_hWnd, SB_HORZ, 0, static_cast<int16_t>(max_x), 1);
  win16::SetScrollRange(m_hWnd, SB_VERT, 0, static_cast<int16_t>(max_y), 1);
  win16::SetScrollPos(m_hWnd, SB_HORZ, x, 1);
  win16::SetScrollPos(m_hWnd, SB_VERT, y, 1);
  // A view grown past the document's end shows its end: what was shown
  // moves along.
  if (x != before.x || y != before.y) ScrollWindow(m_hWnd, static_cast<int16_t>(before.x - x),
                                                   static_cast<int16_t>(before.y - y), nullptr, nullptr);
  m_bInsideUpdate = false;
}

void CScrollView::OnPrepareDC(HDC dc, CPrintInfo* info) {
  if (m_nMapMode != 0) SetMapMode(dc, m_nMapMode);
  if (info == nullptr) {
    const CPoint at = GetDeviceScrollPosition();
    SetViewportOrg(dc, static_cast<int16_t>(-at.x), static_cast<int16_t>(-at.y));
  }
  CView::OnPrepareDC(dc, info);
}

BOOL CScrollView::OnScrollBy(CSize size, BOOL do_scroll) {
  const LONG style = GetStyle();
  int16_t min = 0, max = 0;
  const CPoint now = GetDeviceScrollPosition();
  int x = now.x, y = now.y;
  if (style & WS_HSCROLL) {
    win16::GetScrollRange(m_hWnd, SB_HORZ, &min, &max);
    x = std::clamp<int>(static_cast<int>(std::clamp<int32_t>(now.x + size.cx, -40000, 40000)), min, max);
  }
  if (style & WS_VSCROLL) {
    win16::GetScrollRange(m_hWnd, SB_VERT, &min, &max);
    y = std::clamp<int>(static_cast<int>(std::clamp<int32_t>(now.y + size.cy, -40000, 40000)), min, max);
  }
  if (x == now.x && y == now.y) return 0;
  if (do_scroll) {
    ScrollWindow(m_hWnd, static_cast<int16_t>(now.x - x), static_cast<int16_t>(now.y - y), nullptr, nullptr);
    if (x != now.x) win16::SetScrollPos(m_hWnd, SB_HORZ, static_cast<int16_t>(x), 1);
    if (y != now.y) win16::SetScrollPos(m_hWnd, SB_VERT, static_cast<int16_t>(y), 1);
  }
  return 1;
}

BOOL CScrollView::OnScroll(UINT scroll_code, UINT pos, BOOL do_scroll) {
  const CPoint now = GetDeviceScrollPosition();
  RECT client;
  GetClientRect(&client);
  auto step = [&](UINT code, int32_t line, int32_t page, int32_t extent, int current) -> int32_t {
    if (line <= 0) line = std::max(1, static_cast<int>(extent / 10));
    if (page <= 0) page = std::max<int32_t>(1, extent);
    switch (code) {
      case SB_LINEUP: return -line;
      case SB_LINEDOWN: return line;
      case SB_PAGEUP: return -page;
      case SB_PAGEDOWN: return page;
      case SB_TOP: return -40000;
      case SB_BOTTOM: return 40000;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: return static_cast<int16_t>(pos) - current;
      default: return 0;
    }
  };
  const UINT h = scroll_code & 0xFF, v = (scroll_code >> 8) & 0xFF;
  CSize by{h == 0xFF ? 0 : step(h, m_lineDev.cx, m_pageDev.cx, client.right, now.x),
           v == 0xFF ? 0 : step(v, m_lineDev.cy, m_pageDev.cy, client.bottom, now.y)};
  if (by.cx == 0 && by.cy == 0) return 0;
  const BOOL moved = OnScrollBy(by, do_scroll);
  if (moved && do_scroll) UpdateWindow();
  return moved;
}

void CScrollView::OnHScroll(UINT code, UINT pos, CScrollBar*) { OnScroll((0xFF00u | (code & 0xFF)), pos); }
void CScrollView::OnVScroll(UINT code, UINT pos, CScrollBar*) { OnScroll(((code & 0xFF) << 8) | 0xFF, pos); }

void CScrollView::OnSize(UINT type, int16_t, int16_t) {
  Default();
  if (type != SIZE_MINIMIZED) UpdateBars();
}

}  // namespace winfw
