// The tracker of a selected item: held to its view's page limits and
// telling the tracked size in the status bar as it follows the mouse.
#pragma once

#include "platform/winfw/rect_tracker.h"

namespace cover {

class CMainView;

class CItemTracker : public winfw::CRectTracker {
 public:
  explicit CItemTracker(CMainView* view) : view_(view) {}

  // The focus rectangle, then "<type>  <width>  x  <height>" of the tracked
  // rectangle (client units) in the status bar.
  void DrawTrackerRect(const win16::RECT* rect, winfw::CWnd* clip_to, win16::HDC dc, winfw::CWnd* wnd) override;
  // The minimum size, then the right edge at most the view's page_limit_x
  // and the bottom edge at most its page_limit_y (client units).
  void AdjustRect(int handle, win16::RECT* rect) override;

 private:
  CMainView* view_;
};

}  // namespace cover
