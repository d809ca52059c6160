/*
 * Keeps an embedded object's rectangle on the page in step with the extent its server reports, and
 * handles its storage, activation and clipboard copy. Server notifications arrive in OnChange,
 * which calls UpdateExtent to size or scale item_rect; the container's position calls convert
 * between client and page coordinates through the active view. server_extent is the base for the
 * next scaling, so code that changes the rectangle must keep the two consistent. Changes are
 * bracketed by InvalidateItem so that both the old and the new area are repainted.
 */
#include "coverpages/editor/cp_item.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "coverpages/editor/cover_field_name.h"
#include "coverpages/editor/cover_file_layout.h"
#include "coverpages/editor/main_doc.h"
#include "coverpages/editor/main_view.h"

namespace cover {

using winfw::CArchive;
using winfw::CArchiveException;
using winfw::CRect;

// The archive makes items through the default constructor, which leaves item_view null; ActiveView
// then falls back to the document's view.
IMPLEMENT_SERIAL(CCPItem, COleClientItem, 0)

namespace {

// Holds a value at the 16-bit limits: 40000 becomes 32767, where a bare cast would wrap it to
// -25536.
int16_t Clamp16(long value) {
  return static_cast<int16_t>(std::clamp<long>(value, INT16_MIN, INT16_MAX));
}

}  // namespace

// The product is formed in 64 bits, so it cannot overflow. Rounding works on magnitudes and the
// sign is put back last: -5 x 1 / 2 gives (5 + 1) / 2 = 3, hence -3.
int MulDivRound(int a, int b, int c) {
  if (c == 0) return -1;
  long long product = static_cast<long long>(a) * b;
  long long half = std::llabs(static_cast<long long>(c)) / 2;
  bool negative = (product < 0) != (c < 0);
  long long magnitude = (std::llabs(product) + half) / std::llabs(static_cast<long long>(c));
  return static_cast<int>(negative ? -magnitude : magnitude);
}

CCPItem::CCPItem() = default;

CCPItem::CCPItem(CMainView* view, CMainDoc* document, const CRect& rect)
    : COleClientItem(document), item_rect(rect), item_view(view) {
  if (view != nullptr) {
    if (item_rect.right > view->page_limit_x) item_rect.right = view->page_limit_x;
    if (item_rect.bottom > view->page_limit_y) item_rect.bottom = view->page_limit_y;
  }
}

// A view still selecting this item would be left with a dangling pointer, so both the item's own
// view and the document's are checked.
CCPItem::~CCPItem() {
  for (CMainView* view : {item_view, GetDocument() ? GetDocument()->document_view : nullptr}) {
    if (view != nullptr && view->selection == this) view->selection = nullptr;
  }
}

CMainDoc* CCPItem::GetDocument() const { return static_cast<CMainDoc*>(COleClientItem::GetDocument()); }

CMainView* CCPItem::ActiveView() const {
  if (item_view != nullptr) return item_view;
  return GetDocument() != nullptr ? GetDocument()->document_view : nullptr;
}

// The client-item part comes first, then 14 program bytes; reading must follow the same order. A
// short read or a wrong signature ends in an archive exception.
void CCPItem::Serialize(CArchive& ar) {
  COleClientItem::Serialize(ar);
  uint8_t part[kItemProgramPartSize] = {};
  if (ar.IsStoring()) {
    records::PutInt(part, kItemSignature, kCoverItemSignature);
    records::PutInt(part, kItemRectLeft, item_rect.left);
    records::PutInt(part, kItemRectTop, item_rect.top);
    records::PutInt(part, kItemRectRight, item_rect.right);
    records::PutInt(part, kItemRectBottom, item_rect.bottom);
    records::PutInt(part, kServerExtentCx, server_extent.cx);
    records::PutInt(part, kServerExtentCy, server_extent.cy);
    ar.Write(part, sizeof part);
    return;
  }
  if (ar.Read(part, sizeof part) != sizeof part) {
    winfw::AfxThrowArchiveException(CArchiveException::endOfFile);
  }
  item_rect.left = static_cast<int16_t>(records::GetInt(part, kItemRectLeft));
  item_rect.top = static_cast<int16_t>(records::GetInt(part, kItemRectTop));
  item_rect.right = static_cast<int16_t>(records::GetInt(part, kItemRectRight));
  item_rect.bottom = static_cast<int16_t>(records::GetInt(part, kItemRectBottom));
  server_extent.cx = static_cast<int16_t>(records::GetInt(part, kServerExtentCx));
  server_extent.cy = static_cast<int16_t>(records::GetInt(part, kServerExtentCy));
  if (records::GetInt(part, kItemSignature) != kCoverItemSignature) {
    winfw::AfxThrowArchiveException(CArchiveException::generic);
  }
}

// Extents are in 0.01 mm, so 10 / 254 turns them into 0.01 inch: 2540 becomes 100. Later changes
// scale the present rectangle instead, which keeps a size the user chose: a width of 200 becomes
// 400 when cx goes from 2540 to 5080.
bool CCPItem::UpdateExtent() {
  winfw::CSize extent;
  if (!GetExtent(&extent, GetDrawAspect())) return false;
  InvalidateItem();
  ServerExtent reported{Clamp16(extent.cx), Clamp16(extent.cy)};
  if (reported == server_extent) return false;
  // A dimension the server never reported (0) is sized anew from the
  // extent; scaling by it would divide by zero.
  bool fresh_x = server_extent.cx == 0, fresh_y = server_extent.cy == 0;
  if (fresh_x && fresh_y) {
    item_rect.right = Clamp16(item_rect.left + MulDivRound(reported.cx, 10, 254));
    item_rect.bottom = Clamp16(item_rect.top - MulDivRound(reported.cy, 10, 254));
    if (item_view != nullptr) {
      if (item_rect.right > item_view->page_limit_x) {
        item_rect.right = item_view->page_limit_x;
        item_rect.left = 0;
      }
      if (item_rect.bottom > item_view->page_limit_y) {
        item_rect.bottom = item_view->page_limit_y;
        item_rect.top = 0;
      }
    }
  } else if (!IsInPlaceActive()) {
    // An object active in place keeps its rectangle, and only the recorded extent changes. With y
    // upward, the height is top minus bottom.
    int width = item_rect.right - item_rect.left;
    int height = item_rect.top - item_rect.bottom;
    item_rect.right = Clamp16(item_rect.left + (fresh_x ? MulDivRound(reported.cx, 10, 254)
                                                        : MulDivRound(width, reported.cx, server_extent.cx)));
    item_rect.bottom = Clamp16(item_rect.top - (fresh_y ? MulDivRound(reported.cy, 10, 254)
                                                        : MulDivRound(height, reported.cy, server_extent.cy)));
  }
  // Stored only now, because the scaling above divides by the old extent.
  server_extent = reported;
  InvalidateItem();
  return true;
}

void CCPItem::InvalidateItem() {
  if (GetDocument() != nullptr) GetDocument()->UpdateAllViews(nullptr, 0, this);
}

// Clearing the extent makes both dimensions count as never reported, so UpdateExtent drops any
// stretching and sizes the item from the server's extent.
void CCPItem::ResetSize() {
  InvalidateItem();
  server_extent = ServerExtent{};
  UpdateExtent();
}

void CCPItem::MoveItem(const CRect& rect) {
  InvalidateItem();
  item_rect = rect;
  InvalidateItem();
  if (IsInPlaceActive()) SetItemRects();
}

void CCPItem::OnChange(OLE_NOTIFICATION notification, uint32_t parameter) {
  COleClientItem::OnChange(notification, parameter);
  switch (notification) {
    case OLE_CHANGED:
    case OLE_SAVED:
      UpdateExtent();
      // UpdateExtent returns without repainting when no extent can be had, so the repaint is asked
      // for here as well.
      InvalidateItem();
      break;
    case OLE_CHANGED_STATE:
    case OLE_CHANGED_ASPECT:
      InvalidateItem();
      break;
    default:
      break;
  }
}

void CCPItem::OnGetItemPosition(CRect& position) {
  // An item created with an empty rectangle gets its size here before its position is given out.
  if (item_rect.right == item_rect.left && item_rect.top == item_rect.bottom) UpdateExtent();
  position = item_rect;
  if (CMainView* view = ActiveView()) view->DocToClient(position);
}

BOOL CCPItem::OnChangeItemPosition(const CRect& position) {
  CRect rect = position;
  if (CMainView* view = ActiveView()) view->ClientToDoc(rect);
  // An unchanged rectangle must not mark the document as modified.
  if (rect.left != item_rect.left || rect.top != item_rect.top || rect.right != item_rect.right ||
      rect.bottom != item_rect.bottom) {
    InvalidateItem();
    item_rect = rect;
    if (GetDocument() != nullptr) GetDocument()->SetModifiedFlag();
    winfw::CSize extent;
    // Recorded without scaling, since the rectangle already has its new size; otherwise the next
    // UpdateExtent would apply the same change a second time.
    if (GetExtent(&extent, GetDrawAspect())) server_extent = {Clamp16(extent.cx), Clamp16(extent.cy)};
    InvalidateItem();
  }
  return COleClientItem::OnChangeItemPosition(position);
}

void CCPItem::OnActivate() {
  CMainView* view = ActiveView();
  if (CMainDoc* document = GetDocument()) {
    POSITION position = document->GetStartPosition();
    while (COleClientItem* other = document->GetNextClientItem(position)) {
      auto* item = static_cast<CCPItem*>(other);
      // Keeps one object active in place per view; objects active in another view are left alone.
      if (item != this && item->IsInPlaceActive() && item->ActiveView() == view) item->Close();
    }
  }
  COleClientItem::OnActivate();
  if (view != nullptr) view->selection = this;
}

void CCPItem::OnDeactivateUI(BOOL undoable) {
  COleClientItem::OnDeactivateUI(undoable);
  // Losing the user interface also ends in-place activation, so the object does not stay active
  // without its menus.
  Deactivate();
}

void CCPItem::CacheNativeData(winfw::COleDataSource* source) {
  winfw::CSharedFile memory(win16::GMEM_DDESHARE | win16::GMEM_MOVEABLE, 4096);
  CArchive ar(&memory, CArchive::store, 512);
  ar.m_pDocument = nullptr;
  ar.m_bForceFlat = true;
  Serialize(ar);
  // Close empties the 512-byte archive buffer into the memory file, so it has to come before
  // Detach.
  ar.Close();
  source->CacheGlobalData(CMainDoc::velmira_format, memory.Detach());
}

winfw::COleDataSource* CCPItem::OnGetClipboardData(bool include_link, const winfw::CPoint* offset,
                                                   const winfw::CSize* size) {
  auto* source = new winfw::COleDataSource;
  try {
    // Cached first because receivers commonly take the first format they can use.
    CacheNativeData(source);
    GetClipboardData(source, include_link ? 1 : 0, offset, size);
  } catch (...) {
    delete source;
    throw;
  }
  return source;
}

}  // namespace cover
