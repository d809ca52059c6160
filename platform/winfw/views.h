// Views that scroll: the scroll view keeps a document-sized area in a
// mapping mode, shows the part the scroll bars select, and sets up each
// context so that drawing in logical units lands where the scroll position
// says.
#pragma once

#include "platform/winfw/frames.h"

namespace winfw {

class CScrollView : public CView {
  DECLARE_DYNAMIC(CScrollView)
 public:
  static const CSize sizeDefault;  // the default step: see SetScrollSizes

  // The document's size in logical units of the mapping mode (MM_TEXT,
  // the fixed metric and English modes; not ISOTROPIC or ANISOTROPIC),
  // and the page and line steps (sizeDefault: a page a tenth of the
  // document, a line a tenth of a page). The scroll bars and position
  // follow at once.
  void SetScrollSizes(int16_t map_mode, CSize total, const CSize& page = sizeDefault,
                      const CSize& line = sizeDefault);
  // The upper left corner of the part shown, in logical units.
  CPoint GetScrollPosition() const;
  // The same in device units.
  CPoint GetDeviceScrollPosition() const;
  void ScrollToPosition(CPoint position);
  CSize GetTotalSize() const { return m_totalLog; }
  void GetDeviceScrollSizes(int16_t& map_mode, CSize& total, CSize& page, CSize& line) const;
  // Moves the view by a device-unit amount (kept inside the scroll
  // range); false when it did not move. do_scroll false only asks.
  virtual BOOL OnScrollBy(CSize size, BOOL do_scroll = 1);
  // A scroll bar's request: SB_ codes of the horizontal (low byte) and
  // vertical (high byte) bars, as OnHScroll/OnVScroll pass it.
  virtual BOOL OnScroll(UINT scroll_code, UINT pos, BOOL do_scroll = 1);
  void OnPrepareDC(win16::HDC dc, CPrintInfo* info = nullptr) override;

  void OnSize(UINT type, int16_t cx, int16_t cy);
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnVScroll(UINT code, UINT pos, CScrollBar* bar);

 protected:
  // Shows or hides the bars and sets their ranges and thumbs from the sizes.
  void UpdateBars();
  CSize LogicalToDevice(CSize size) const;
  // The bars, the window's own or the shared controls that stand for them.
  int16_t BarPos(int bar) const;
  void SetBarPos(int bar, int16_t pos);
  void SetBarRange(int bar, int16_t min, int16_t max);
  // The range of a bar that can scroll; false when there is none.
  bool BarRange(int bar, int16_t* min, int16_t* max) const;

  int16_t m_nMapMode = 0;  // 0: SetScrollSizes not called yet
  CSize m_totalLog;
  CSize m_totalDev, m_pageDev, m_lineDev;
  CSize m_pageLog{0, 0}, m_lineLog{0, 0};
  bool m_bInsideUpdate = false;

  DECLARE_MESSAGE_MAP()
};

// A view made of a dialog template's controls, laid out in the view's
// window (scrolling over the template's size), with the dialog keys (Tab
// between tab stops) and data exchange: the controls get the members'
// values at the first update.
class CFormView : public CScrollView {
  DECLARE_DYNAMIC(CFormView)
 public:
  explicit CFormView(UINT id_template);

  void OnInitialUpdate() override;
  BOOL OnScrollBy(CSize size, BOOL do_scroll = 1) override;
  BOOL PreTranslateMessage(win16::MSG* msg) override;

  int OnCreate(win16::CREATESTRUCT* cs);
  LRESULT OnSetFocusMessage(WPARAM wparam, LPARAM lparam);

  UINT m_nIDHelp;  // the template's id

 protected:
  HWND m_hWndFocus = 0;  // the control that had the focus last

  DECLARE_MESSAGE_MAP()
};

}  // namespace winfw
