// A cover page: a page of 800 by 1050 units (0.01 inch) on which embedded
// objects lie, kept in a compound file whose "Contents" stream holds the
// item list and whose "=isa" stream holds a thumbnail of the page.
#pragma once

#include <cstdint>

#include "coverpages/editor/cp_item.h"
#include "platform/winfw/ole_document.h"

namespace cover {

// Commands of the document.
inline constexpr unsigned ID_EDIT_CLEAR_ALL = 57633;

class CMainDoc : public winfw::COleDocument {
  DECLARE_DYNCREATE(CMainDoc)
  DECLARE_MESSAGE_MAP()
 public:
  CMainDoc();
  ~CMainDoc() override;

  CCPItem* CreateItem(const winfw::CRect& rect);
  // Moves the item 10 right and 10 down until no other item has its rectangle.
  void AdjustItemPosition(CCPItem* item);
  void DeleteItem(CCPItem* item);
  void OnEditClearAll();
  // Clear All is offered when the page holds an item.
  bool CanClearAll() const { return GetItemCount() > 0; }

  void Serialize(winfw::CArchive& ar) override;
  BOOL OnOpenDocument(const char* path) override;
  void OnShowViews(BOOL visible) override;
  void LoadFromStorage() override;
  void SetDocumentView(CMainView* view) { document_view = view; }
  // A closed view stops being the one thumbnails are drawn through.
  void OnChangedViewList() override;

  int16_t page_size[2] = {800, 1050};
  bool links_need_update = true;
  CMainView* document_view = nullptr;

  // The clipboard formats "Velmira" and "Embed Source", registered once.
  static win16::UINT velmira_format;
  static win16::UINT embed_source_format;

 private:
  void WriteThumbnail();
};

// The texts the document shows.
inline constexpr const char* kInUseElsewhere = "This Cover Page is in use elsewhere";
inline constexpr const char* kIncompleteQuestion = "Document is incomplete, save anyway?";

}  // namespace cover
