// The editing view's drawing path: the mapping from page units to the
// device (zoom, the 100 by -100 window extent), drawing the items, and the
// thumbnail that saving stores. Mouse, keyboard and commands come with the
// interactive editor.
#pragma once

#include <cstdint>

#include "coverpages/editor/main_doc.h"
#include "platform/winfw/afx_document.h"

namespace cover {

class CMainView : public winfw::CView {
  DECLARE_DYNCREATE(CMainView)
 public:
  CMainView();
  ~CMainView() override;

  CMainDoc* GetDocument() const { return static_cast<CMainDoc*>(m_pDocument); }
  void OnInitialUpdate() override;
  void OnUpdate(winfw::CView* sender, win16::LPARAM hint, winfw::CObject* hint_object) override;
  // Maps page units onto dc: anisotropic, viewport extent the zoom (in a
  // zoom mode) or the device's dots per inch, window extent (100, -100).
  void OnPrepareDC(win16::HDC dc, bool printing = false);
  // Every item of the document in list order, each into its rectangle.
  void OnDraw(win16::HDC dc, bool printing = false);
  // A packed one-bit DIB of 96 by 96 dots with the page drawn at 10 %; 0
  // when none could be made.
  win16::HGLOBAL CreateThumbnail();
  // A packed DIB (header, colours, bits) of the bitmap in movable memory, 0
  // for no bitmap or when the memory cannot be had.
  static win16::HGLOBAL DdbToDib(win16::HBITMAP bitmap, win16::HPALETTE palette);
  // Page coordinates to device units of a context prepared by OnPrepareDC, and back.
  void DocToClient(winfw::CRect& rect);
  void ClientToDoc(winfw::CRect& rect);

  CCPItem* selection = nullptr;
  bool zoom_out_mode = false;
  bool zoom_in_mode = false;
  bool sizes_dirty = true;
  bool show_grid = false;
  int16_t zoom_x = 100;
  int16_t zoom_y = 100;
  int16_t page_limit_y = 1000;
  int16_t page_limit_x = 760;
  // Scroll position and sizes in device units.
  winfw::CPoint scroll_position{0, 0};
  winfw::CPoint scroll_sizes{0, 0};

 private:
  void MapRect(winfw::CRect& rect, bool to_device);
};

}  // namespace cover
