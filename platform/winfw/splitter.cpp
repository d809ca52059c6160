// The dynamic splitter window.
#include "platform/winfw/splitter.h"

#include <algorithm>

#include "platform/win16/controls.h"
#include "platform/win16/cursor.h"
#include "platform/win16/gdi.h"
#include "platform/winfw/views.h"

namespace winfw {

using namespace win16;

namespace {

// Lays out and runs a window divided into at most two rows and two columns of panes. A pane is
// found by its child id and not through a stored list, so the ids have to follow the grid whenever
// a row or column goes. The mouse handlers turn a drag into a split, a removal or a new ideal
// size. The split and delete methods change the counts, bring the scroll bars into line with them,
// and then have RecalcLayout place everything. PaneArea gives layout, hit test, dragging and
// painting the same bounds, and those depend on the client size and the creation style alone.
void Fill(HDC dc, int l, int t, int r, int b, COLORREF colour) {
  const HBRUSH brush = CreateSolidBrush(colour);
  const RECT rect{static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r), static_cast<int16_t>(b)};
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

// A raised piece of the bar: face with a highlight above and left, a
// shadow below and right, in a black outline.
void Raised(HDC dc, int l, int t, int r, int b) {
  // An empty or reversed rectangle draws nothing. A 6-pixel bar comes out as 1 black, 1 highlight,
  // 2 face, 1 shadow and 1 black. The shadows are filled last, so they win the corner pixels they
  // share with the highlights.
  if (r <= l || b <= t) return;
  Fill(dc, l, t, r, b, RGB(0, 0, 0));
  Fill(dc, l + 1, t + 1, r - 1, b - 1, GetSysColor(COLOR_BTNFACE));
  Fill(dc, l + 1, t + 1, r - 1, t + 2, GetSysColor(COLOR_BTNHIGHLIGHT));
  Fill(dc, l + 1, t + 1, l + 2, b - 1, GetSysColor(COLOR_BTNHIGHLIGHT));
  Fill(dc, l + 1, b - 2, r - 1, b - 1, GetSysColor(COLOR_BTNSHADOW));
  Fill(dc, r - 2, t + 1, r - 1, b - 1, GetSysColor(COLOR_BTNSHADOW));
}

// A child's id as the unsigned number it was made with.
int IdOf(HWND hwnd) { return static_cast<uint16_t>(win16::GetDlgCtrlID(hwnd)); }

}  // namespace

// WM_SETCURSOR goes through the plain ON_MESSAGE because its handler needs the raw parameters to
// tell which window the mouse is over.
BEGIN_MESSAGE_MAP(CSplitterWnd, CWnd)
  ON_WM_SIZE()
  ON_WM_PAINT()
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_WM_CANCELMODE()
  ON_WM_HSCROLL()
  ON_WM_VSCROLL()
  ON_MESSAGE(WM_SETCURSOR, OnSetCursor)
END_MESSAGE_MAP()

CSplitterWnd::CSplitterWnd() = default;

CSplitterWnd::~CSplitterWnd() = default;

// Needs a parent and a context with a view class, and fails before making any window without them.
// The window starts at the parent's client size with one pane at 0, 0.
BOOL CSplitterWnd::Create(CWnd* parent, int max_rows, int max_cols, CSize min_size, CCreateContext* context,
                          LONG style, UINT id) {
  if (parent == nullptr || context == nullptr || context->m_pNewViewClass == nullptr) return 0;
  max_rows_ = std::clamp(max_rows, 1, 2);
  max_cols_ = std::clamp(max_cols, 1, 2);
  min_ = min_size;
  row_[0].min = row_[1].min = min_size.cy;
  col_[0].min = col_[1].min = min_size.cx;
  // Kept for CreatePaneLike, which falls back on it when the pane to copy is not a CView.
  view_class_ = context->m_pNewViewClass;
  const char* class_name = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(0, MAKEINTRESOURCE(IDC_ARROW)),
                                               static_cast<HBRUSH>(COLOR_BTNFACE + 1));
  RECT rect;
  parent->GetClientRect(&rect);
  // The splitter's own scroll bars are the shared controls, not the window's.
  if (!CreateEx(0, class_name, nullptr, (style & ~(WS_HSCROLL | WS_VSCROLL | SPLS_DYNAMIC_SPLIT)) | WS_CHILD,
                0, 0, rect.right, rect.bottom, parent->m_hWnd, id))
    return 0;
  // Until this is stored PaneArea reserves no room for scroll bars and EnsureScrollBars makes
  // none, so it has to come before both the bars and the first layout.
  split_style_ = style & (WS_HSCROLL | WS_VSCROLL | SPLS_DYNAMIC_SPLIT);
  EnsureScrollBars();
  if (!CreateView(0, 0, view_class_, CSize{0, 0}, context)) {
    DestroyWindow();
    return 0;
  }
  RecalcLayout();
  return 1;
}

// Makes the bars match the counts: bar i exists exactly when its style bit is set and i is below
// the number of columns (rows). With both styles, two rows and one column give two vertical bars
// and one horizontal. Call it after changing rows_ or cols_ and before RecalcLayout, which gives
// the new, empty-sized bars their place.
void CSplitterWnd::EnsureScrollBars() {
  const LONG style = split_style_;
  const RECT none{0, 0, 0, 0};
  for (int i = 0; i < 2; ++i) {
    const bool want_h = (style & WS_HSCROLL) && i < cols_, want_v = (style & WS_VSCROLL) && i < rows_;
    if (want_h && !hbar_[i]) {
      hbar_[i] = std::make_unique<CScrollBar>();
      hbar_[i]->Create(WS_CHILD | WS_VISIBLE | SBS_HORZ, none, this, AFX_IDW_HSCROLL_FIRST + static_cast<UINT>(i));
    } else if (!want_h && hbar_[i]) {
      hbar_[i].reset();
    }
    if (want_v && !vbar_[i]) {
      vbar_[i] = std::make_unique<CScrollBar>();
      vbar_[i]->Create(WS_CHILD | WS_VISIBLE | SBS_VERT, none, this, AFX_IDW_VSCROLL_FIRST + static_cast<UINT>(i));
    } else if (!want_v && vbar_[i]) {
      vbar_[i].reset();
    }
  }
}

// The limits are the fixed 2 by 2 grid, not the current counts, and a place already taken is
// refused. The size argument is ignored: a pane is created empty and gets its size from
// RecalcLayout.
BOOL CSplitterWnd::CreateView(int row, int col, CRuntimeClass* view_class, CSize, CCreateContext* context) {
  if (row < 0 || row >= 2 || col < 0 || col >= 2 || view_class == nullptr || GetPane(row, col) != nullptr) return 0;
  CObject* made = view_class->CreateObject();
  auto* wnd = dynamic_cast<CWnd*>(made);
  // A class that does not make a window is no use as a pane, so the object is deleted at once.
  if (wnd == nullptr) {
    delete made;
    return 0;
  }
  const RECT none{0, 0, 0, 0};
  BOOL ok;
  // A CView gets the context through its own Create, with a border; another kind of window is
  // created directly with a plain registered class.
  if (auto* view = dynamic_cast<CView*>(wnd))
    ok = view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, none, this,
                      static_cast<UINT>(IdFromRowCol(row, col)), context);
  else
    ok = wnd->CreateEx(0, AfxRegisterWndClass(0), nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, m_hWnd,
                       static_cast<UINT>(IdFromRowCol(row, col)), context);
  if (!ok) {
    if (wnd->m_hWnd == 0) delete wnd;
    return 0;
  }
  return 1;
}

// Looks the pane up by id, so a wrong id makes a pane unreachable here. Row 1, column 1 is the
// first pane id plus 17. Null when the splitter has no window or no pane has that id.
CWnd* CSplitterWnd::GetPane(int row, int col) const {
  if (m_hWnd == 0) return nullptr;
  return FromHandlePermanent(win16::GetDlgItem(m_hWnd, static_cast<int16_t>(IdFromRowCol(row, col))));
}

// Undoes IdFromRowCol: offset 17 gives row 1, column 1, while offset 2 is refused because its
// column would be 2. Only direct children count. Either output may be null, and both are left
// untouched on failure.
BOOL CSplitterWnd::IsChildPane(const CWnd* wnd, int* row, int* col) const {
  if (wnd == nullptr || wnd->m_hWnd == 0 || win16::GetParent(wnd->m_hWnd) != m_hWnd) return 0;
  const int id = IdOf(wnd->m_hWnd) - static_cast<int>(AFX_IDW_PANE_FIRST);
  if (id < 0 || id >= 16 * 2 || id % 16 >= 2) return 0;
  if (row != nullptr) *row = id / 16;
  if (col != nullptr) *col = id % 16;
  return 1;
}

// Prefers the frame's active view. When that is missing or belongs elsewhere, the focus window is
// tried, and the result is null if that is not a pane either.
CWnd* CSplitterWnd::GetActivePane(int* row, int* col) const {
  CFrameWnd* frame = GetParentFrame();
  CWnd* view = frame != nullptr ? frame->GetActiveView() : nullptr;
  if (view == nullptr || !IsChildPane(view, row, col)) view = CWnd::GetFocus();
  return IsChildPane(view, row, col) ? view : nullptr;
}

// Goes by the style bits, not by which bar objects exist. With 16-unit scroll bars a 300 by 200
// client leaves 284 by 184. The results stop at 0 in a window smaller than its bars.
RECT CSplitterWnd::PaneArea() const {
  RECT r;
  GetClientRect(&r);
  const LONG style = split_style_;
  if (style & WS_VSCROLL) r.right = static_cast<int16_t>(std::max<int>(0, r.right - GetSystemMetrics(SM_CXVSCROLL)));
  if (style & WS_HSCROLL) r.bottom = static_cast<int16_t>(std::max<int>(0, r.bottom - GetSystemMetrics(SM_CYHSCROLL)));
  return r;
}

// Only stores the values; sizes change at the next RecalcLayout. The second row may be set up
// before it exists, and SplitRow then checks against its minimum.
void CSplitterWnd::SetRowInfo(int row, int ideal, int min) {
  if (row < 0 || row >= 2) return;
  row_[row].ideal = ideal;
  row_[row].min = min;
}

// The current size is the one from the last layout, and 0 for a row not shown. The minimum is
// reported for both possible rows.
void CSplitterWnd::GetRowInfo(int row, int& cur, int& min) const {
  cur = row >= 0 && row < rows_ ? row_[row].cur : 0;
  min = row >= 0 && row < 2 ? row_[row].min : 0;
}

void CSplitterWnd::SetColumnInfo(int col, int ideal, int min) {
  if (col < 0 || col >= 2) return;
  col_[col].ideal = ideal;
  col_[col].min = min;
}

void CSplitterWnd::GetColumnInfo(int col, int& cur, int& min) const {
  cur = col >= 0 && col < cols_ ? col_[col].cur : 0;
  min = col >= 0 && col < 2 ? col_[col].min : 0;
}

// Derives all positions from the counts and ideal sizes, and does nothing before the window
// exists. Minimum sizes are not applied here: SplitRow, SplitColumn and the end of a drag check
// them.
void CSplitterWnd::RecalcLayout() {
  if (m_hWnd == 0) return;
  RECT client;
  GetClientRect(&client);
  const RECT area = PaneArea();
  const LONG style = split_style_;
  const bool dynamic = (style & SPLS_DYNAMIC_SPLIT) != 0;
  // Sizes along each axis: one pane takes all; of two the first keeps its
  // ideal size (within the area) and the second the rest.
  auto share = [](Info* info, int count, int total) {
    if (count == 1) {
      info[0].cur = total;
      return;
    }
    // With a total of 184 and an ideal of 100 the panes get 100 and 78 around the 6-unit bar; an
    // ideal of 300 gives 178 and 0. The ideal itself is not changed, so the pane grows back with
    // the window. The inner max keeps the upper limit from falling below 0, as std::clamp
    // requires.
    info[0].cur = std::clamp(info[0].ideal, 0, std::max(0, total - kSplitterBar));
    info[1].cur = std::max(0, total - kSplitterBar - info[0].cur);
  };
  share(row_, rows_, area.bottom);
  share(col_, cols_, area.right);
  for (int r = 0; r < rows_; ++r) {
    const int top = r == 0 ? 0 : row_[0].cur + kSplitterBar;
    for (int c = 0; c < cols_; ++c) {
      const int left = c == 0 ? 0 : col_[0].cur + kSplitterBar;
      if (CWnd* pane = GetPane(r, c))
        pane->MoveWindow(static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(col_[c].cur),
                         static_cast<int16_t>(row_[r].cur));
    }
    // While the box is there, a 184-high row has its scroll bar start at 8 with a height of 176.
    if (vbar_[r]) {
      // Room for the split box above the first bar while a row can be added.
      const int box = r == 0 && dynamic && rows_ < max_rows_ ? kSplitBox : 0;
      vbar_[r]->MoveWindow(area.right, static_cast<int16_t>(top + box), static_cast<int16_t>(client.right - area.right),
                           static_cast<int16_t>(std::max(0, row_[r].cur - box)));
    }
  }
  for (int c = 0; c < cols_; ++c) {
    const int left = c == 0 ? 0 : col_[0].cur + kSplitterBar;
    if (hbar_[c]) {
      const int box = c == 0 && dynamic && cols_ < max_cols_ ? kSplitBox : 0;
      hbar_[c]->MoveWindow(static_cast<int16_t>(left + box), area.bottom, static_cast<int16_t>(std::max(0, col_[c].cur - box)),
                           static_cast<int16_t>(client.bottom - area.bottom));
    }
  }
  // The bars between panes and the split boxes are painted by OnPaint, so moving the children is
  // not enough.
  Invalidate();
}

// A minimized window keeps its last layout rather than squeezing the panes to nothing.
void CSplitterWnd::OnSize(UINT type, int16_t, int16_t) {
  if (type != SIZE_MINIMIZED) RecalcLayout();
}

// The horizontal bar is chosen by column and the vertical one by row. The splitter owns the bar
// and frees the second one when its row or column goes, so callers should not hold on to the
// pointer.
CScrollBar* CSplitterWnd::GetPaneScrollBar(const CWnd* pane, int bar) const {
  int row = 0, col = 0;
  if (!IsChildPane(pane, &row, &col)) return nullptr;
  if (bar == SB_HORZ) return hbar_[col].get();
  if (bar == SB_VERT) return vbar_[row].get();
  return nullptr;
}

// In a 2 by 2 grid, when pane 0, 0 scrolls by 5, 10, its row neighbour moves by 10 vertically, its
// column neighbour by 5 horizontally, and the diagonal pane not at all. The caller has already
// scrolled its own pane, which is skipped.
void CSplitterWnd::OnPaneScrolled(const CWnd* pane, int dx, int dy) {
  int row = 0, col = 0;
  if (!IsChildPane(pane, &row, &col)) return;
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < cols_; ++c) {
      if (r == row && c == col) continue;
      const int mx = c == col ? dx : 0, my = r == row ? dy : 0;
      if (mx == 0 && my == 0) continue;
      if (CWnd* other = GetPane(r, c)) {
        // The amounts are negated because the contents move against the direction of scrolling.
        // The update that follows repaints the uncovered strip at once.
        ScrollWindow(other->m_hWnd, static_cast<int16_t>(-mx), static_cast<int16_t>(-my), nullptr, nullptr);
        other->UpdateWindow();
      }
    }
}

void CSplitterWnd::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
  // The column's first pane scrolls, and the others follow it.
  const int col = bar != nullptr ? IdOf(bar->m_hWnd) - static_cast<int>(AFX_IDW_HSCROLL_FIRST) : 0;
  if (CWnd* pane = GetPane(0, std::clamp(col, 0, cols_ - 1)))
    pane->SendMessage(WM_HSCROLL, static_cast<WPARAM>(code), MAKELPARAM(static_cast<WORD>(pos), bar ? bar->m_hWnd : 0));
}

// The row comes from the bar's id, held within the rows present, and the message goes to the pane
// in column 0. Sending it to both panes of the row would scroll them twice, once directly and once
// through OnPaneScrolled.
void CSplitterWnd::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
  const int row = bar != nullptr ? IdOf(bar->m_hWnd) - static_cast<int>(AFX_IDW_VSCROLL_FIRST) : 0;
  if (CWnd* pane = GetPane(std::clamp(row, 0, rows_ - 1), 0))
    pane->SendMessage(WM_VSCROLL, static_cast<WPARAM>(code), MAKELPARAM(static_cast<WORD>(pos), bar ? bar->m_hWnd : 0));
}

// The new pane takes its class and document from the neighbour, so both show the same document.
// The initial update is sent here, after creation, for this pane alone.
bool CSplitterWnd::CreatePaneLike(int row, int col, int like_row, int like_col) {
  auto* like = dynamic_cast<CView*>(GetPane(like_row, like_col));
  CCreateContext context;
  context.m_pNewViewClass = like != nullptr ? like->GetRuntimeClass() : view_class_;
  context.m_pCurrentDoc = like != nullptr ? like->GetDocument() : nullptr;
  context.m_pLastView = like;
  context.m_pCurrentFrame = GetParentFrame();
  if (!CreateView(row, col, context.m_pNewViewClass, CSize{0, 0}, &context)) return false;
  if (CWnd* pane = GetPane(row, col)) pane->SendMessage(WM_INITIALUPDATE);
  return true;
}

// Both parts must reach their minimum. With an area 184 high and minimums of 30, a split at 60
// leaves 118 and is accepted; at 150 it leaves 28 and is refused.
BOOL CSplitterWnd::SplitRow(int cy_before) {
  const RECT area = PaneArea();
  if (rows_ >= max_rows_ || cy_before < row_[0].min || area.bottom - kSplitterBar - cy_before < row_[1].min) return 0;
  // The count goes up first because EnsureScrollBars reads it, so the second bar already exists
  // when the new panes are created.
  rows_ = 2;
  row_[0].ideal = cy_before;
  EnsureScrollBars();
  for (int c = 0; c < cols_; ++c) {
    if (!CreatePaneLike(1, c, 0, c)) {
      // Takes back the whole split, including a pane already made in the first column, and returns
      // the count to one row.
      DeleteRow(1);
      return 0;
    }
  }
  // The new row starts where the one above shows.
  if (vbar_[0] && vbar_[1]) {
    int16_t min = 0, max = 0;
    vbar_[0]->GetScrollRange(&min, &max);
    vbar_[1]->SetScrollRange(min, max);
    vbar_[1]->SetScrollPos(vbar_[0]->GetScrollPos());
  }
  RecalcLayout();
  return 1;
}

// The same steps as SplitRow along the other axis. With two rows it makes two panes, each modelled
// on the one to its left.
BOOL CSplitterWnd::SplitColumn(int cx_before) {
  const RECT area = PaneArea();
  if (cols_ >= max_cols_ || cx_before < col_[0].min || area.right - kSplitterBar - cx_before < col_[1].min) return 0;
  cols_ = 2;
  col_[0].ideal = cx_before;
  EnsureScrollBars();
  for (int r = 0; r < rows_; ++r) {
    if (!CreatePaneLike(r, 1, r, 0)) {
      DeleteColumn(1);
      return 0;
    }
  }
  // The new column starts at the horizontal range and position of the first.
  if (hbar_[0] && hbar_[1]) {
    int16_t min = 0, max = 0;
    hbar_[0]->GetScrollRange(&min, &max);
    hbar_[1]->SetScrollRange(min, max);
    hbar_[1]->SetScrollPos(hbar_[0]->GetScrollPos());
  }
  RecalcLayout();
  return 1;
}

void CSplitterWnd::Renumber() {
  // After a row or column went: the panes left take the ids of their place.
  for (HWND h = GetWindow(m_hWnd, GW_CHILD); h != 0; h = GetWindow(h, GW_HWNDNEXT)) {
    const int id = IdOf(h) - static_cast<int>(AFX_IDW_PANE_FIRST);
    // Children with ids outside the 32 pane offsets, such as the scroll bars, are left alone.
    if (id < 0 || id >= 32) continue;
    // Limits each id to the grid that remains: with one row and two columns left, offset 17
    // becomes 1. Ids already inside it come out unchanged.
    const int row = std::min(id / 16, rows_ - 1), col = std::min(id % 16, cols_ - 1);
    SetWindowWord(h, GWW_ID, static_cast<WORD>(IdFromRowCol(row, col)));
  }
}

// Row 0 can go only while there are two rows, so the last row stays. Row 1 is accepted even when
// the count is already one, which clears panes left there.
void CSplitterWnd::DeleteRow(int row) {
  if (rows_ < 2 || row < 0 || row >= rows_) {
    if (rows_ == 2 || row != 1) return;
  }
  CFrameWnd* frame = GetParentFrame();
  CView* active = frame != nullptr ? frame->GetActiveView() : nullptr;
  bool active_gone = false;
  // The vertical bar of the row that stays keeps its position.
  const int16_t keep = vbar_[1 - std::min(row, 1)] ? vbar_[1 - std::min(row, 1)]->GetScrollPos() : 0;
  // Goes over both possible columns, as GetPane gives null for an empty place. The comparison with
  // the active view comes before DestroyWindow, after which the pane pointer must not be relied
  // on.
  for (int c = 0; c < 2; ++c) {
    if (CWnd* pane = GetPane(row, c)) {
      if (pane == active) active_gone = true;
      pane->DestroyWindow();
    }
  }
  // This has to follow the destruction of the upper panes, or two children would share an id and
  // GetPane could find the wrong one.
  if (row == 0) {
    // The lower row moves up.
    for (int c = 0; c < 2; ++c)
      if (CWnd* pane = GetPane(1, c)) SetWindowWord(pane->m_hWnd, GWW_ID, static_cast<WORD>(IdFromRowCol(0, c)));
  }
  rows_ = 1;
  row_[0].ideal = 0;
  EnsureScrollBars();
  // Bar 0 is the one that survives, whichever row went. When row 0 is deleted, the position read
  // earlier from bar 1 is carried over to it, since EnsureScrollBars has just freed bar 1.
  if (vbar_[0]) vbar_[0]->SetScrollPos(keep);
  Renumber();
  RecalcLayout();
  // The frame would otherwise be left without a view from this splitter, so the top-left pane,
  // which remains in either case, becomes active.
  if (active_gone && frame != nullptr) {
    if (auto* view = dynamic_cast<CView*>(GetPane(0, 0))) frame->SetActiveView(view);
  }
}

// Mirrors DeleteRow. When column 0 goes, the right-hand panes at offsets 1 and 17 become 0 and 16,
// and the horizontal position of the column that stays moves to bar 0.
void CSplitterWnd::DeleteColumn(int col) {
  if (cols_ < 2 || col < 0 || col >= cols_) {
    if (cols_ == 2 || col != 1) return;
  }
  CFrameWnd* frame = GetParentFrame();
  CView* active = frame != nullptr ? frame->GetActiveView() : nullptr;
  bool active_gone = false;
  const int16_t keep = hbar_[1 - std::min(col, 1)] ? hbar_[1 - std::min(col, 1)]->GetScrollPos() : 0;
  for (int r = 0; r < 2; ++r) {
    if (CWnd* pane = GetPane(r, col)) {
      if (pane == active) active_gone = true;
      pane->DestroyWindow();
    }
  }
  if (col == 0) {
    for (int r = 0; r < 2; ++r)
      if (CWnd* pane = GetPane(r, 1)) SetWindowWord(pane->m_hWnd, GWW_ID, static_cast<WORD>(IdFromRowCol(r, 0)));
  }
  cols_ = 1;
  col_[0].ideal = 0;
  EnsureScrollBars();
  if (hbar_[0]) hbar_[0]->SetScrollPos(keep);
  Renumber();
  RecalcLayout();
  if (active_gone && frame != nullptr) {
    if (auto* view = dynamic_cast<CView*>(GetPane(0, 0))) frame->SetActiveView(view);
  }
}

// The crossing is tested before the single bars because a point there is on both. With a first row
// of 100 the row bar covers y 100 to 105. The split boxes lie outside the pane area, in the first
// 8 units of the scroll bar strips, and count only while another row or column is allowed.
CSplitterWnd::Hit CSplitterWnd::HitTest(CPoint p) const {
  const RECT area = PaneArea();
  const bool dynamic = (split_style_ & SPLS_DYNAMIC_SPLIT) != 0;
  const bool on_row_bar = rows_ == 2 && p.y >= row_[0].cur && p.y < row_[0].cur + kSplitterBar && p.x < area.right;
  const bool on_col_bar = cols_ == 2 && p.x >= col_[0].cur && p.x < col_[0].cur + kSplitterBar && p.y < area.bottom;
  if (on_row_bar && on_col_bar) return Hit::kBoth;
  if (on_row_bar) return Hit::kRowBar;
  if (on_col_bar) return Hit::kColumnBar;
  if (dynamic && rows_ < max_rows_ && p.x >= area.right && p.y >= 0 && p.y < kSplitBox) return Hit::kRowBox;
  if (dynamic && cols_ < max_cols_ && p.y >= area.bottom && p.x >= 0 && p.x < kSplitBox) return Hit::kColumnBox;
  return Hit::kNone;
}

// Inverting the same strip twice restores it, so each call toggles between shown and hidden. To
// erase, call it with tracking_ and track_at_ unchanged since the strip was drawn.
void CSplitterWnd::DrawTracker() {
  // The bar's new place, inverted on the splitter while it is dragged.
  const RECT area = PaneArea();
  const HDC dc = GetDC();
  if (tracking_ == Hit::kRowBox || tracking_ == Hit::kRowBar || tracking_ == Hit::kBoth) {
    const RECT r{0, static_cast<int16_t>(track_at_.y), area.right, static_cast<int16_t>(track_at_.y + kSplitterBar)};
    InvertRect(dc, &r);
  }
  if (tracking_ == Hit::kColumnBox || tracking_ == Hit::kColumnBar || tracking_ == Hit::kBoth) {
    const RECT r{static_cast<int16_t>(track_at_.x), 0, static_cast<int16_t>(track_at_.x + kSplitterBar), area.bottom};
    InvertRect(dc, &r);
  }
  ReleaseDC(dc);
  tracker_shown_ = !tracker_shown_;
}

void CSplitterWnd::OnLButtonDown(UINT, CPoint point) {
  const Hit hit = HitTest(point);
  if (hit == Hit::kNone) return;
  tracking_ = hit;
  track_at_ = point;
  // With the capture, moves and the release reach the splitter even when the mouse is over a pane
  // or outside the window.
  SetCapture();
  DrawTracker();
}

void CSplitterWnd::OnMouseMove(UINT, CPoint point) {
  // Recorded outside a drag too, because OnSetCursor gets no position with its message.
  last_mouse_ = point;
  if (tracking_ == Hit::kNone) return;
  const RECT area = PaneArea();
  // The old strip must be erased before track_at_ changes, or the second inversion would land in a
  // different place.
  if (tracker_shown_) DrawTracker();
  track_at_ = CPoint(static_cast<int16_t>(std::clamp<int>(point.x, 0, area.right)),
                     static_cast<int16_t>(std::clamp<int>(point.y, 0, area.bottom)));
  DrawTracker();
}

// Erases the strip while tracking_ still says which one it is, then ends the drag before changing
// any panes.
void CSplitterWnd::OnLButtonUp(UINT, CPoint point) {
  if (tracking_ == Hit::kNone) return;
  if (tracker_shown_) DrawTracker();
  const Hit hit = tracking_;
  tracking_ = Hit::kNone;
  if (GetCapture() == this) ReleaseCapture();
  const RECT area = PaneArea();
  const int y = std::clamp<int>(point.y, 0, area.bottom), x = std::clamp<int>(point.x, 0, area.right);
  // A bar let go where a pane would be smaller than the minimum takes that
  // pane away; a split box dragged far enough splits.
  auto place_row = [&](bool from_box) {
    // SplitRow checks the minimums itself, so a click on the box without a real drag is simply
    // refused when the minimum is larger than the box.
    if (from_box) {
      SplitRow(y);
    } else if (y < row_[0].min) {
      DeleteRow(0);
    } else if (area.bottom - kSplitterBar - y < row_[1].min) {
      DeleteRow(1);
    } else {
      // With an area 184 high and minimums of 30, letting go at 20 removes the upper row, at 155
      // the lower one (23 would be left), and at 100 this sets the sizes to 100 and 78.
      row_[0].ideal = y;
      RecalcLayout();
    }
  };
  auto place_col = [&](bool from_box) {
    if (from_box) {
      SplitColumn(x);
    } else if (x < col_[0].min) {
      DeleteColumn(0);
    } else if (area.right - kSplitterBar - x < col_[1].min) {
      DeleteColumn(1);
    } else {
      col_[0].ideal = x;
      RecalcLayout();
    }
  };
  switch (hit) {
    case Hit::kRowBox: place_row(true); break;
    case Hit::kRowBar: place_row(false); break;
    case Hit::kColumnBox: place_col(true); break;
    case Hit::kColumnBar: place_col(false); break;
    // The axes are settled one after the other, so a drop near a corner can remove both a row and
    // a column. The area measured above still holds for the second step, as it does not depend on
    // the counts.
    case Hit::kBoth:
      place_row(false);
      place_col(false);
      break;
    case Hit::kNone: break;
  }
}

// Drops the drag without applying it: the ideal sizes were not touched while dragging, so erasing
// the strip is enough.
void CSplitterWnd::OnCancelMode() {
  if (tracking_ != Hit::kNone) {
    if (tracker_shown_) DrawTracker();
    tracking_ = Hit::kNone;
    if (GetCapture() == this) ReleaseCapture();
  }
  Default();
}

LRESULT CSplitterWnd::OnSetCursor(WPARAM wparam, LPARAM lparam) {
  // Only for the splitter's own client area; over a pane or a scroll bar the first parameter names
  // that child and the default handling applies.
  if (static_cast<HWND>(wparam) == m_hWnd && LOWORD(lparam) == HTCLIENT) {
    switch (HitTest(last_mouse_)) {
      case Hit::kRowBox:
      case Hit::kRowBar: SetCursor(LoadCursor(0, MAKEINTRESOURCE(IDC_SIZENS))); return 1;
      case Hit::kColumnBox:
      case Hit::kColumnBar: SetCursor(LoadCursor(0, MAKEINTRESOURCE(IDC_SIZEWE))); return 1;
      case Hit::kBoth: SetCursor(LoadCursor(0, MAKEINTRESOURCE(IDC_SIZE))); return 1;
      case Hit::kNone: break;
    }
  }
  return Default();
}

void CSplitterWnd::OnPaint() {
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(m_hWnd, &ps);
  RECT client;
  GetClientRect(&client);
  const RECT area = PaneArea();
  // The background goes first and the raised pieces over it. Where two bars cross, the column bar
  // is drawn last and runs through.
  Fill(dc, 0, 0, client.right, client.bottom, GetSysColor(COLOR_BTNFACE));
  const bool dynamic = (split_style_ & SPLS_DYNAMIC_SPLIT) != 0;
  if (rows_ == 2) Raised(dc, 0, row_[0].cur, area.right, row_[0].cur + kSplitterBar);
  if (cols_ == 2) Raised(dc, col_[0].cur, 0, col_[0].cur + kSplitterBar, area.bottom);
  // A split box needs a scroll bar strip to sit in, so without the vertical bar's style there is
  // none to draw.
  if (dynamic && rows_ < max_rows_ && area.right < client.right) Raised(dc, area.right, 0, client.right, kSplitBox);
  if (dynamic && cols_ < max_cols_ && area.bottom < client.bottom) Raised(dc, 0, area.bottom, kSplitBox, client.bottom);
  EndPaint(m_hWnd, &ps);
}

}  // namespace winfw
