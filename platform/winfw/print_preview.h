// Print preview: a window over the main frame that shows the view's pages
// as the printer would print them, each page drawn through the view's
// printing calls into a one-bit page of the printer's size and resolution
// and shrunk onto the screen. A bar along its top holds Print, Next Page,
// Prev Page, Zoom In, Zoom Out and Close; the keys Page Down, Page Up, +,
// - and Esc do the same. While it is up the frame below takes no input.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/winfw/view_print.h"
#include "platform/winfw/winfw.h"

namespace winfw {

class CView;

constexpr UINT AFX_ID_PREVIEW_CLOSE = 0xE300, AFX_ID_PREVIEW_NEXT = 0xE302, AFX_ID_PREVIEW_PREV = 0xE303,
               AFX_ID_PREVIEW_PRINT = 0xE304, AFX_ID_PREVIEW_ZOOMIN = 0xE305, AFX_ID_PREVIEW_ZOOMOUT = 0xE306;

class CPreviewWnd : public CWnd {
 public:
  // Opens the preview of `view` on the printer `info` names (its context
  // made); the preview owns info and deletes itself when it closes. Null
  // when the window could not be made (info is deleted then too).
  static CPreviewWnd* Open(CView* view, CPrintInfo* info);
  // The preview that is open, or null.
  static CPreviewWnd* Current();

  // Ends the preview: OnEndPrintPreview, the frame takes input again.
  void Close();
  // Closes the preview and prints the view.
  void Print();
  void NextPage();
  void PrevPage();
  // Zoom 0 fits the page into the window; each step doubles it, up to 2.
  void ZoomIn();
  void ZoomOut();

  UINT page() const { return info_->m_nCurPage; }
  int zoom() const { return zoom_; }
  // The page shown, as the printer gets it: a packed one-bit DIB (header,
  // black and white, rows bottom up).
  const std::vector<uint8_t>& page_dib() const { return dib_; }
  // Where the page is drawn in the window's client area.
  CRect page_rect() const { return page_rect_; }

  static constexpr int16_t kBarHeight = 26;

 protected:
  void PostNcDestroy() override;

 private:
  CPreviewWnd(CView* view, CPrintInfo* info);
  // Draws page `page` of the view; false when the view has no such page.
  bool RenderPage(UINT page);
  void Layout();
  void UpdateButtons();
  void OnPaint();
  void OnSize(UINT type, int16_t cx, int16_t cy);
  void OnKeyDown(WPARAM key, UINT repeat, UINT flags);
  LRESULT OnVScrollMessage(WPARAM wparam, LPARAM lparam);
  LRESULT OnHScrollMessage(WPARAM wparam, LPARAM lparam);
  void Scroll(int16_t bar, UINT code, UINT position);

  CView* view_;
  CPrintInfo* info_;
  HWND frame_;
  std::vector<uint8_t> dib_;
  int16_t page_width_ = 0, page_height_ = 0;
  int zoom_ = 0;
  int16_t scroll_x_ = 0, scroll_y_ = 0;
  CRect page_rect_;
  bool last_page_ = false;
  bool closing_ = false;

  DECLARE_MESSAGE_MAP()
};

}  // namespace winfw
