// The field object: one cover page field name, the picture the container
// shows of it, and the name rendered for the rasteriser.
//
// FieldObjectData, the native data: the name in the archive's string form,
// the list index (signed 16-bit), the extra text in the string form.
#pragma once

#include "platform/winfw/ole_server.h"

namespace pageslot {

using winfw::BOOL;

inline const char* const kPageSlotTemplate =
    "Cover Page Addressbook Fields\nField\nField\nFilterName\nFilterExt\nCoverPageField\nVelmira Cover Page Field";
inline const char* const kPageSlotProgId = "CoverPageField";

class CPageslotSrvrItem;

class CPageslotDoc : public winfw::COleServerDoc {
  DECLARE_DYNCREATE(CPageslotDoc)
  DECLARE_MESSAGE_MAP()
 public:
  CPageslotDoc();
  ~CPageslotDoc() override;
  void Serialize(winfw::CArchive& ar) override;
  BOOL OnNewDocument() override { return COleServerDoc::OnNewDocument(); }
  winfw::COleServerItem* OnGetEmbeddedItem() override;
  // A name chosen from the list: name, index and width follow it.
  void ChooseField(int index);
  // File Update: the object counts as changed and is saved into its container.
  void OnFileUpdate();

  winfw::CString field_name{"@From"};
  winfw::CString field_extra;
  int16_t field_index = -1;
  int16_t field_width = 10;
  CPageslotSrvrItem* field_item = nullptr;
};

class CPageslotSrvrItem : public winfw::COleServerItem {
  DECLARE_DYNAMIC(CPageslotSrvrItem)
 public:
  explicit CPageslotSrvrItem(CPageslotDoc* document);
  CPageslotDoc* GetDocument() const { return static_cast<CPageslotDoc*>(COleServerItem::GetDocument()); }
  BOOL OnDraw(win16::HDC dc, winfw::CSize& size) override;
  BOOL OnGetExtent(uint32_t aspect, winfw::CSize& size) override;
  // "Velmira": the field's name, zero-terminated, in a 256-byte block (or
  // the caller's, cut to fit it).
  BOOL OnRenderGlobalData(win16::UINT format, win16::HGLOBAL* memory) override;

  winfw::CSize field_extent{4030, 560};
  static win16::UINT velmira_format;
};

}  // namespace pageslot
