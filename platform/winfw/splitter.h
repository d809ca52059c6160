// The dynamic splitter window: up to 2 rows by 2 columns of panes (views of
// one document) with shared scroll bars, a split box on each bar that
// splits the window when dragged out, and bars between the panes that
// move when dragged; a pane dragged smaller than the minimum size goes.
//
// Panes are child windows with ids AFX_IDW_PANE_FIRST + 16 * row + column;
// the scroll bars are controls of the splitter (AFX_IDW_HSCROLL_FIRST +
// column, AFX_IDW_VSCROLL_FIRST + row) that the panes' scroll views use in
// place of their own, so the panes of one column scroll together
// horizontally and those of one row vertically.
#pragma once

#include <memory>

#include "platform/winfw/frames.h"

namespace winfw {

constexpr win16::LONG SPLS_DYNAMIC_SPLIT = 0x0001;

class CSplitterWnd : public CWnd {
 public:
  CSplitterWnd();
  ~CSplitterWnd() override;

  // A dynamic splitter in `parent` whose first pane is a view of the
  // context's class; false when the window or the pane could not be made.
  BOOL Create(CWnd* parent, int max_rows, int max_cols, CSize min_size, CCreateContext* context,
              win16::LONG style = win16::WS_CHILD | win16::WS_VISIBLE | win16::WS_HSCROLL |
                                  win16::WS_VSCROLL | SPLS_DYNAMIC_SPLIT,
              UINT id = AFX_IDW_PANE_FIRST);
  // A pane of the given class at row, col, made from the context.
  virtual BOOL CreateView(int row, int col, CRuntimeClass* view_class, CSize init_size,
                          CCreateContext* context);

  int GetRowCount() const { return rows_; }
  int GetColumnCount() const { return cols_; }
  int GetMaxRowCount() const { return max_rows_; }
  int GetMaxColumnCount() const { return max_cols_; }
  CWnd* GetPane(int row, int col) const;
  int IdFromRowCol(int row, int col) const { return static_cast<int>(AFX_IDW_PANE_FIRST) + 16 * row + col; }
  BOOL IsChildPane(const CWnd* wnd, int* row, int* col) const;
  CWnd* GetActivePane(int* row = nullptr, int* col = nullptr) const;

  // Splits at cy (cx) from the top (left): a new row (column) of panes made
  // like the first one's. False at the maximum or when the new pane would
  // be smaller than the minimum.
  virtual BOOL SplitRow(int cy_before);
  virtual BOOL SplitColumn(int cx_before);
  virtual void DeleteRow(int row);
  virtual void DeleteColumn(int col);
  void SetRowInfo(int row, int ideal, int min);
  void GetRowInfo(int row, int& cur, int& min) const;
  void SetColumnInfo(int col, int ideal, int min);
  void GetColumnInfo(int col, int& cur, int& min) const;
  virtual void RecalcLayout();

  // The shared scroll bar (SB_HORZ or SB_VERT) of a pane, or null.
  CScrollBar* GetPaneScrollBar(const CWnd* pane, int bar) const;
  // A pane scrolled by dx, dy device units: the panes sharing its bars move
  // along with it.
  void OnPaneScrolled(const CWnd* pane, int dx, int dy);

  void OnSize(UINT type, int16_t cx, int16_t cy);
  void OnPaint();
  void OnLButtonDown(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnCancelMode();
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  LRESULT OnSetCursor(WPARAM wparam, LPARAM lparam);

  // The geometry: the bars between panes and the split boxes.
  static constexpr int16_t kSplitterBar = 6;
  static constexpr int16_t kSplitBox = 8;

 private:
  enum class Hit { kNone, kRowBox, kColumnBox, kRowBar, kColumnBar, kBoth };
  struct Info {
    int ideal = 0;
    int min = 0;
    int cur = 0;
  };
  Hit HitTest(CPoint point) const;
  // The area the panes share (the client area less the scroll bars).
  win16::RECT PaneArea() const;
  bool CreatePaneLike(int row, int col, int like_row, int like_col);
  void Renumber();
  void DrawTracker();
  void EnsureScrollBars();

  int max_rows_ = 1, max_cols_ = 1;
  int rows_ = 1, cols_ = 1;
  CSize min_{10, 10};
  // WS_HSCROLL, WS_VSCROLL and SPLS_DYNAMIC_SPLIT as asked at creation: the
  // splitter draws its shared bars itself, so the window has none of its own.
  win16::LONG split_style_ = 0;
  Info row_[2], col_[2];
  CRuntimeClass* view_class_ = nullptr;
  std::unique_ptr<CScrollBar> hbar_[2], vbar_[2];
  Hit tracking_ = Hit::kNone;
  CPoint track_at_{0, 0};
  bool tracker_shown_ = false;
  CPoint last_mouse_{-1, -1};  // where the cursor is, for its shape

  DECLARE_MESSAGE_MAP()
};

}  // namespace winfw
