// One embedded object on a cover page: its place on the page (0.01 inch, y
// upward, the top edge at 0) and the extent its server last reported.
#pragma once

#include <cstdint>

#include "platform/winfw/ole_client_item.h"
#include "platform/winfw/ole_data_source.h"

namespace cover {

using winfw::BOOL;
using winfw::COleClientItem;
using winfw::POSITION;

class CMainDoc;
class CMainView;

struct ServerExtent {
  int16_t cx = 0;
  int16_t cy = 0;
  bool operator==(const ServerExtent&) const = default;
};

class CCPItem : public winfw::COleClientItem {
  DECLARE_SERIAL(CCPItem)
 public:
  // An item read from a file: (0, 0, 100, -100), no extent, no view.
  CCPItem();
  // A new item of the document in the rectangle, held to the view's limits.
  CCPItem(CMainView* view, CMainDoc* document, const winfw::CRect& rect);
  ~CCPItem() override;

  CMainDoc* GetDocument() const;

  void Serialize(winfw::CArchive& ar) override;
  // Takes the server's extent; sizes the rectangle anew from it (the first
  // time) or scales it by the change. True when the extent changed.
  bool UpdateExtent();
  // Every view repaints the item.
  void InvalidateItem();
  void ResetSize();
  void MoveItem(const winfw::CRect& rect);

  void OnChange(OLE_NOTIFICATION notification, uint32_t parameter) override;
  void OnGetItemPosition(winfw::CRect& position) override;
  BOOL OnChangeItemPosition(const winfw::CRect& position) override;
  void OnActivate() override;
  void OnDeactivateUI(BOOL undoable) override;
  // A new data source with the item's own archive under "Velmira" first,
  // then the standard formats (the object's storage under "Embed Source",
  // its descriptor, a link source when asked and possible, its pictures);
  // the caller deletes it. Failures are thrown, the source deleted first.
  winfw::COleDataSource* OnGetClipboardData(bool include_link, const winfw::CPoint* offset,
                                            const winfw::CSize* size) override;
  // Puts the item's archive (its record without the class record, the
  // object in flat form) on the data source under "Velmira", in shareable
  // memory grown 4096 bytes at a time.
  void CacheNativeData(winfw::COleDataSource* source);

  winfw::CRect item_rect{0, 0, 100, -100};
  ServerExtent server_extent;
  CMainView* item_view = nullptr;

 private:
  // The view that shows the item: its own, else the document's.
  CMainView* ActiveView() const;
};

// a x b / c rounded to the nearest whole number (halves away from zero), as
// the system's multiply-then-divide gives it; c = 0 gives -1.
int MulDivRound(int a, int b, int c);

}  // namespace cover
