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
  static const CSize sizeDefault;  // a tenth (line) or the whole client area (page)

  // The document's size in logical units of the mapping mode (MM_TEXT,
  // the fixed metric and English modes; not ISOTROPIC or ANISOTROPIC),
  // and the page and line steps (sizeDefault: a tenth and the whole client
  // area). The scroll bars and position follow at once.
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

  int16_t m_nMapMode = 0;  // 0: SetScrollSizes not called yet
  CSize m_totalLog;
  CSize m_totalDev, m_pageDev, m_lineDev;
  CSize m_pageLog{0, 0}, m_lineLog{0, 0};
  bool m_bInsideUpdate = false;

  DECLARE_MESSAGE_MAP()
};

}  // namespace winfw
