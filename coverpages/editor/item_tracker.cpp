/*
 * Adds the editor's feedback and page limits to the class library's tracker, taking both the
 * selected item and the limits from the view.
 */
#include "coverpages/editor/item_tracker.h"

#include <cstdio>

#include "coverpages/editor/main_view.h"

namespace cover {

void CItemTracker::DrawTrackerRect(const win16::RECT* rect, winfw::CWnd* clip_to, win16::HDC dc, winfw::CWnd* wnd) {
  win16::DrawFocusRect(dc, rect);
  if (view_ == nullptr || view_->selection == nullptr) return;
  (void)clip_to, (void)wnd;
  winfw::CString type;
  view_->selection->GetUserType(winfw::COleClientItem::USERCLASSTYPE_FULL, type);
  char text[160];
  // Client coordinates grow downwards, so the height is bottom less top, the reverse of the page
  // coordinates in SetSelection.
  std::snprintf(text, sizeof text, "%s %d  x  %d", static_cast<const char*>(type), rect->right - rect->left, rect->bottom - rect->top);
  view_->SetStatusText(text);
}

void CItemTracker::AdjustRect(int handle, win16::RECT* rect) {
  // The base runs first, so the page limits have the last word over the minimum size.
  winfw::CRectTracker::AdjustRect(handle, rect);
  if (view_ == nullptr) return;
  if (rect->right > view_->page_limit_x) rect->right = view_->page_limit_x;
  if (rect->bottom > view_->page_limit_y) rect->bottom = view_->page_limit_y;
}

}  // namespace cover
