// The window side of views, and the scroll view.
#include "platform/winfw/views.h"

#include <algorithm>
#include <climits>

#include "platform/win16/controls.h"
#include "platform/win16/dialogs.h"
#include "platform/win16/modules.h"
#include "platform/win16/fonts.h"
#include "platform/win16/gdi.h"
#include "platform/winfw/splitter.h"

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
  // The default class has a white background and an arrow cursor, and CS_DBLCLKS lets the view
  // receive double clicks.
  if (class_name == nullptr)
    class_name = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(0, MAKEINTRESOURCE(IDC_ARROW)),
                                     static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  return CreateEx(0, class_name, title, style, rect.left, rect.top, static_cast<int16_t>(rect.right - rect.left),
                  static_cast<int16_t>(rect.bottom - rect.top), parent != nullptr ? parent->m_hWnd : 0, id,
                  context);
}

// The creation context arrives through lpCreateParams, where Create put it. A view made without a
// context or a document is allowed, and one that already has a document is not added again.
int CView::OnCreate(CREATESTRUCT* cs) {
  if (Default() == -1) return -1;
  const auto* context = cs != nullptr ? static_cast<const CCreateContext*>(cs->lpCreateParams) : nullptr;
  if (context != nullptr && context->m_pCurrentDoc != nullptr && m_pDocument == nullptr)
    context->m_pCurrentDoc->AddView(this);
  return 0;
}

// The frame must let go of the view here, since PostNcDestroy deletes the object soon after.
void CView::OnDestroy() {
  if (CFrameWnd* frame = GetParentFrame()) {
    if (frame->GetActiveView() == this) frame->SetActiveView(nullptr, 0);
  }
  Default();
}

// The object ends with its window, so views have to be allocated with new and not touched after
// the window is destroyed.
void CView::PostNcDestroy() { delete this; }

// A press of a mouse button makes the view active before its own handler runs, so that handler
// already works in the active view.
LRESULT CView::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == 0x0207 /* WM_MBUTTONDOWN */) {
    if (CFrameWnd* frame = GetParentFrame()) {
      if (frame->GetActiveView() != this) frame->SetActiveView(this);
    }
  }
  return CWnd::WindowProc(message, wparam, lparam);
}

void CView::OnDraw(HDC) {}

void CView::OnPrepareDC(HDC, CPrintInfo*) {}

// Takes the focus just when this view is the one activated, has a window and does not hold the
// focus yet.
void CView::OnActivateView(BOOL activate, CView* activate_view, CView*) {
  if (activate && activate_view == this && GetSafeHwnd() != 0 && win16::GetFocus() != m_hWnd) SetFocus();
}

void CView::OnPaint() {
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(m_hWnd, &ps);
  // Comes before OnDraw, so the drawing uses the mapping mode and the scrolled origin set there.
  OnPrepareDC(dc);
  OnDraw(dc);
  EndPaint(m_hWnd, &ps);
}

// When the default answer refuses activation, the view does not become the active one and the
// answer is passed on unchanged.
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

// The bar that panes of a splitter share, or null when the view uses its window's own bars. The
// scroll view's helpers ask this first, so the rest of its code need not know which kind it has.
CScrollBar* CView::GetScrollBarCtrl(int bar) const {
  auto* splitter = dynamic_cast<CSplitterWnd*>(FromHandlePermanent(win16::GetParent(m_hWnd)));
  return splitter != nullptr ? splitter->GetPaneScrollBar(this, bar) : nullptr;
}

LRESULT CView::OnInitialUpdateMessage(WPARAM, LPARAM) {
  OnInitialUpdate();
  return 0;
}

// The view has the first chance at a command; the document sees just what the view did not handle.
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

// Sizes in MM_TEXT are pixels already, and mode 0 means that no sizes were set yet. For other
// modes the size is limited to what a 16-bit POINT holds, and the sign is dropped because the y
// axis points up there: at 96 dots an inch, 1100 units of MM_LOENGLISH become -1056 and so 1056
// pixels.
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
  // Has to be set before the conversions below, which read it.
  m_nMapMode = map_mode;
  m_totalLog = total;
  m_pageLog = page;
  m_lineLog = line;
  m_totalDev = LogicalToDevice(total);
  m_pageDev = LogicalToDevice(page);
  m_lineDev = LogicalToDevice(line);
  // The default steps: a page a tenth of the document, a line a tenth of a page.
  if (m_pageDev.cx == 0) m_pageDev.cx = m_totalDev.cx / 10;
  if (m_pageDev.cy == 0) m_pageDev.cy = m_totalDev.cy / 10;
  // Works from the page size settled just above: a total height of 1200 pixels gives a page of 120
  // and a line of 12. For a very small total a step can still be 0, and OnScroll then picks its
  // own.
  if (m_lineDev.cx == 0) m_lineDev.cx = m_pageDev.cx / 10;
  if (m_lineDev.cy == 0) m_lineDev.cy = m_pageDev.cy / 10;
  // Called from OnPrepareDC as well (sizes that follow the zoom): only a
  // new mapping mode repaints, the bars follow at once.
  if (m_hWnd != 0) {
    // Before the window exists the sizes are just stored; OnSize fits the bars later.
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

int16_t CScrollView::BarPos(int bar) const {
  if (CScrollBar* control = GetScrollBarCtrl(bar)) return control->GetScrollPos();
  return win16::GetScrollPos(m_hWnd, static_cast<int16_t>(bar));
}

void CScrollView::SetBarPos(int bar, int16_t pos) {
  if (CScrollBar* control = GetScrollBarCtrl(bar)) control->SetScrollPos(pos);
  else win16::SetScrollPos(m_hWnd, static_cast<int16_t>(bar), pos, 1);
}

// An empty range disables a shared bar, which stays in place, but hides a bar of the window's own.
void CScrollView::SetBarRange(int bar, int16_t min, int16_t max) {
  if (CScrollBar* control = GetScrollBarCtrl(bar)) {
    control->SetScrollRange(min, max);
    control->EnableWindow(max > min);
  } else {
    win16::SetScrollRange(m_hWnd, static_cast<int16_t>(bar), min, max, 1);
  }
}

// False means that the view does not scroll in this direction. A window without the bar's style
// counts as such, whatever range may be stored for it.
bool CScrollView::BarRange(int bar, int16_t* min, int16_t* max) const {
  *min = *max = 0;
  if (CScrollBar* control = GetScrollBarCtrl(bar)) {
    control->GetScrollRange(min, max);
    return *max > *min;
  }
  if (!(GetStyle() & (bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL))) return false;
  win16::GetScrollRange(m_hWnd, static_cast<int16_t>(bar), min, max);
  return *max > *min;
}

CPoint CScrollView::GetDeviceScrollPosition() const { return CPoint(BarPos(SB_HORZ), BarPos(SB_VERT)); }

// The result is in logical units. In modes with the y axis up a view scrolled down reports a
// negative y: 96 pixels in MM_LOENGLISH at 96 dots an inch are -100.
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

// Takes logical units, the counterpart of GetScrollPosition, and leaves the limiting to
// OnScrollBy.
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

// Showing or hiding a bar resizes the client area and sends WM_SIZE, which leads back here through
// OnSize; m_bInsideUpdate stops that second run.
void CScrollView::UpdateBars() {
  if (m_bInsideUpdate || m_hWnd == 0 || m_nMapMode == 0) return;
  m_bInsideUpdate = true;
  // The client area as it would be without bars, then with those needed.
  RECT client;
  GetClientRect(&client);
  const LONG style = GetStyle();
  // Shared bars stand outside the view: its client area stays whole.
  const bool shared_h = GetScrollBarCtrl(SB_HORZ) != nullptr, shared_v = GetScrollBarCtrl(SB_VERT) != nullptr;
  const int bar_w = shared_v ? 0 : GetSystemMetrics(SM_CXVSCROLL);
  const int bar_h = shared_h ? 0 : GetSystemMetrics(SM_CYHSCROLL);
  // Adds back the bars shown now, which gives the area without bars whatever the current state.
  int width = client.right + ((style & WS_VSCROLL) ? bar_w : 0);
  int height = client.bottom + ((style & WS_HSCROLL) ? bar_h : 0);
  bool need_h = m_totalDev.cx > width, need_v = m_totalDev.cy > height;
  // One bar takes room and can make the other necessary. With 300 by 200 pixels, bars of 16 and a
  // document of 290 by 250, the height needs a bar; that leaves a width of 284, less than 290, so
  // both bars appear and the ranges end at 6 and 66.
  if (need_v && !need_h) need_h = m_totalDev.cx > width - bar_w;
  if (need_h && !need_v) need_v = m_totalDev.cy > height - bar_h;
  if (need_v) width -= bar_w;
  if (need_h) height -= bar_h;
  // Read before the ranges change, as it tells what is on the screen now.
  const CPoint before = GetDeviceScrollPosition();
  // The last position puts the document's end at the edge of the view. It is capped because bar
  // positions are 16 bits wide.
  const int max_x = need_h ? std::min<int32_t>(m_totalDev.cx - width, 32767) : 0;
  const int max_y = need_v ? std::min<int32_t>(m_totalDev.cy - height, 32767) : 0;
  const int16_t x = static_cast<int16_t>(std::clamp<int>(before.x, 0, max_x));
  const int16_t y = static_cast<int16_t>(std::clamp<int>(before.y, 0, max_y));
  SetBarRange(SB_HORZ, 0, static_cast<int16_t>(max_x));
  SetBarRange(SB_VERT, 0, static_cast<int16_t>(max_y));
  SetBarPos(SB_HORZ, x);
  SetBarPos(SB_VERT, y);
  // A view grown past the document's end shows its end: what was shown
  // moves along.
  if (x != before.x || y != before.y) ScrollWindow(m_hWnd, static_cast<int16_t>(before.x - x),
                                                   static_cast<int16_t>(before.y - y), nullptr, nullptr);
  m_bInsideUpdate = false;
}

// Without print information the context is for the screen: at a scroll position of 120 the origin
// moves to -120, so document row 120 lands on the view's top row. A printed page does not depend
// on where the view is scrolled.
void CScrollView::OnPrepareDC(HDC dc, CPrintInfo* info) {
  if (m_nMapMode != 0) SetMapMode(dc, m_nMapMode);
  if (info == nullptr) {
    const CPoint at = GetDeviceScrollPosition();
    SetViewportOrg(dc, static_cast<int16_t>(-at.x), static_cast<int16_t>(-at.y));
  }
  CView::OnPrepareDC(dc, info);
}

// The amount is in pixels and is cut to the bar's range: from 60 in a range of 0 to 66, a step of
// 20 ends at 66. Returns 0 when nothing would move; with do_scroll zero it just tells whether
// something would.
BOOL CScrollView::OnScrollBy(CSize size, BOOL do_scroll) {
  int16_t min = 0, max = 0;
  const CPoint now = GetDeviceScrollPosition();
  int x = now.x, y = now.y;
  if (BarRange(SB_HORZ, &min, &max))
    x = std::clamp<int>(static_cast<int>(std::clamp<int32_t>(now.x + size.cx, -40000, 40000)), min, max);
  if (BarRange(SB_VERT, &min, &max))
    y = std::clamp<int>(static_cast<int>(std::clamp<int32_t>(now.y + size.cy, -40000, 40000)), min, max);
  if (x == now.x && y == now.y) return 0;
  if (do_scroll) {
    // The contents move against the scroll direction. The strip this uncovers is painted later,
    // when the bars already hold the new position that OnPrepareDC reads.
    ScrollWindow(m_hWnd, static_cast<int16_t>(now.x - x), static_cast<int16_t>(now.y - y), nullptr, nullptr);
    if (x != now.x) SetBarPos(SB_HORZ, static_cast<int16_t>(x));
    if (y != now.y) SetBarPos(SB_VERT, static_cast<int16_t>(y));
    // Panes of a splitter that share a bar move with this one.
    if (auto* splitter = dynamic_cast<CSplitterWnd*>(FromHandlePermanent(win16::GetParent(m_hWnd))))
      splitter->OnPaneScrolled(this, x - now.x, y - now.y);
  }
  return 1;
}

// The low byte of scroll_code is the horizontal code and the next byte the vertical one, with 0xFF
// for no movement. A line down from OnVScroll arrives as 0x01FF. The left and right codes have the
// same values as up and down, so one switch serves both directions.
BOOL CScrollView::OnScroll(UINT scroll_code, UINT pos, BOOL do_scroll) {
  const CPoint now = GetDeviceScrollPosition();
  RECT client;
  GetClientRect(&client);
  auto step = [&](UINT code, int32_t line, int32_t page, int32_t extent, int current) -> int32_t {
    // Steps that are still 0 come from the visible area: a line is a tenth of it, a page the
    // whole, and at least one pixel.
    if (line <= 0) line = std::max(1, static_cast<int>(extent / 10));
    if (page <= 0) page = std::max<int32_t>(1, extent);
    switch (code) {
      case SB_LINEUP: return -line;
      case SB_LINEDOWN: return line;
      case SB_PAGEUP: return -page;
      case SB_PAGEDOWN: return page;
      // Further than a 16-bit position can reach, so OnScrollBy stops at the end of the range.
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
  // Paints at once, so the picture keeps up while the thumb is dragged.
  if (moved && do_scroll) UpdateWindow();
  return moved;
}

void CScrollView::OnHScroll(UINT code, UINT pos, CScrollBar*) { OnScroll((0xFF00u | (code & 0xFF)), pos); }
void CScrollView::OnVScroll(UINT code, UINT pos, CScrollBar*) { OnScroll(((code & 0xFF) << 8) | 0xFF, pos); }

void CScrollView::OnSize(UINT type, int16_t, int16_t) {
  Default();
  // A minimized view keeps its bars and position as they were.
  if (type != SIZE_MINIMIZED) UpdateBars();
}

// ----------------------------------------------------------------- form views

IMPLEMENT_DYNAMIC(CFormView, CScrollView)

BEGIN_MESSAGE_MAP(CFormView, CScrollView)
  ON_WM_CREATE()
  ON_MESSAGE(WM_SETFOCUS, OnSetFocusMessage)
END_MESSAGE_MAP()

CFormView::CFormView(UINT id_template) : m_nIDHelp(id_template) {}

// Returning -1 makes the window's creation fail. That happens when the dialog resource is missing,
// when its size is not that of a DialogTemplate, or when a control cannot be made.
int CFormView::OnCreate(CREATESTRUCT* cs) {
  if (CView::OnCreate(cs) == -1) return -1;
  const Resource* r = FindModuleResource(AfxGetResourceHandle(), RT_DIALOG, m_nIDHelp);
  if (r == nullptr || r->size != sizeof(DialogTemplate)) return -1;
  const auto* tmpl = static_cast<const DialogTemplate*>(r->data);
  // The template's controls at their places (2 pixels a dialog unit).
  for (size_t i = 0; i < tmpl->count; ++i) {
    const DialogItem& item = tmpl->items[i];
    const HWND control = CreateWindow(item.class_name, item.text, item.style | WS_CHILD,
                                      static_cast<int16_t>(item.x * 2), static_cast<int16_t>(item.y * 2),
                                      static_cast<int16_t>(item.cx * 2), static_cast<int16_t>(item.cy * 2), m_hWnd,
                                      item.id, AfxGetInstanceHandle(), nullptr);
    if (control == 0) return -1;
  }
  // The form scrolls over its template's size in the same scale as the controls: a template of 140
  // by 70 units gives 280 by 140 pixels.
  SetScrollSizes(MM_TEXT, CSize{tmpl->cx * 2, tmpl->cy * 2});
  return 0;
}

void CFormView::OnInitialUpdate() {
  // Moves the members' values into the controls before the base class's first update.
  UpdateData(0);
  CScrollView::OnInitialUpdate();
}

// The distance is measured from the positions before and after, not taken from size, because the
// base class may have cut it short. Moving by size would push the controls away from the form at
// the ends of the range.
BOOL CFormView::OnScrollBy(CSize size, BOOL do_scroll) {
  const CPoint before = GetDeviceScrollPosition();
  if (!CScrollView::OnScrollBy(size, do_scroll)) return 0;
  if (do_scroll) {
    // The controls move with the form.
    const CPoint after = GetDeviceScrollPosition();
    const int dx = before.x - after.x, dy = before.y - after.y;
    for (HWND child = GetWindow(m_hWnd, GW_CHILD); child != 0; child = GetWindow(child, GW_HWNDNEXT)) {
      RECT r;
      win16::GetWindowRect(child, &r);
      POINT at{r.left, r.top};
      ScreenToClient(&at);
      win16::MoveWindow(child, static_cast<int16_t>(at.x + dx), static_cast<int16_t>(at.y + dy),
                        static_cast<int16_t>(r.right - r.left), static_cast<int16_t>(r.bottom - r.top), 1);
    }
  }
  return 1;
}

// Handles Tab, Enter and Escape pressed in the form or its controls. Each enclosing frame is asked
// in turn for an accelerator; after that just Tab goes to the dialog keys, while Enter and Escape
// continue to the control as ordinary input.
BOOL CFormView::PreTranslateMessage(MSG* msg) {
  if (msg->message != WM_KEYDOWN || (msg->hwnd != m_hWnd && !IsChild(m_hWnd, msg->hwnd))) return 0;
  if (msg->wParam != VK_TAB && msg->wParam != VK_RETURN && msg->wParam != VK_ESCAPE) return 0;
  // The frames' accelerators first: the dialog keys would take them.
  for (CFrameWnd* frame = GetParentFrame(); frame != nullptr; frame = frame->GetParentFrame())
    if (frame->PreTranslateMessage(msg)) return 1;
  if (msg->wParam != VK_TAB) return 0;
  IsDialogMessage(m_hWnd, msg);
  // Remembered so that OnSetFocusMessage can return to this control.
  if (const HWND focus = win16::GetFocus(); focus != 0 && IsChild(m_hWnd, focus)) m_hWndFocus = focus;
  return 1;
}

LRESULT CFormView::OnSetFocusMessage(WPARAM wparam, LPARAM lparam) {
  // Makes the form its frame's active view first, then passes the focus on. The remembered control
  // is checked because it may have been destroyed since. A form without a tab stop keeps the focus
  // itself.
  CView::OnSetFocusMessage(wparam, lparam);
  // The focus goes on to the control that had it, or the first tab stop.
  HWND to = m_hWndFocus != 0 && IsWindow(m_hWndFocus) && IsChild(m_hWnd, m_hWndFocus)
                ? m_hWndFocus
                : GetNextDlgTabItem(m_hWnd, 0, 0);
  if (to != 0) win16::SetFocus(to);
  return 0;
}

}  // namespace winfw
