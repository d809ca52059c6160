/*
 * Holds the chosen field name and presents it to the container. A choice changes the document,
 * which then tells its views and items to refresh; the server item reads the name back from the
 * document whenever it draws or renders the private clipboard format. Storing and loading go
 * through Serialize.
 */
#include "coverpages/fieldserver/page_slot_doc.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "coverpages/editor/cover_field_name.h"
#include "platform/win16/desk.h"
#include "platform/win16/fonts.h"

namespace pageslot {

using winfw::CArchive;
using winfw::COleServerDoc;
using winfw::COleServerItem;

IMPLEMENT_DYNCREATE(CPageslotDoc, COleServerDoc)
IMPLEMENT_DYNAMIC(CPageslotSrvrItem, COleServerItem)

win16::UINT CPageslotSrvrItem::velmira_format = 0;

BEGIN_MESSAGE_MAP(CPageslotDoc, COleServerDoc)
  ON_COMMAND(winfw::ID_FILE_UPDATE, OnFileUpdate)
END_MESSAGE_MAP()

void CPageslotDoc::OnFileUpdate() {
  SetModifiedFlag();
  OnUpdateDocument();
}

CPageslotDoc::CPageslotDoc() = default;
CPageslotDoc::~CPageslotDoc() { DeleteContents(); }

winfw::COleServerItem* CPageslotDoc::OnGetEmbeddedItem() {
  // The item is made at the first request, and the same one is returned from then on.
  if (field_item == nullptr) field_item = new CPageslotSrvrItem(this);
  return field_item;
}

void CPageslotDoc::ChooseField(int index) {
  // An index outside the table is ignored, and the document isn't marked as changed.
  if (index < 0 || index >= static_cast<int>(cover::kCoverFieldNames.size())) return;
  field_name = cover::kCoverFieldNames[static_cast<size_t>(index)].name;
  field_index = static_cast<int16_t>(index);
  field_width = static_cast<int16_t>(cover::kCoverFieldNames[static_cast<size_t>(index)].width);
  SetModifiedFlag();
  // Views and items read the document when they refresh, so name, index and width are set before
  // this.
  UpdateAllViews(nullptr);
  UpdateAllItems(nullptr);
}

// Both branches must keep the same order, which is the stored format: "@Zip" at index 9 begins
// with the bytes 04, "@Zip", 09 00. The width isn't stored, so loading leaves it as it was, 10 in
// a new document.
void CPageslotDoc::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << field_name << field_index << field_extra;
  } else {
    ar >> field_name >> field_index >> field_extra;
  }
}

CPageslotSrvrItem::CPageslotSrvrItem(CPageslotDoc* document) : COleServerItem(document, true) {
  // The format number is shared by all items; zero means that it isn't registered yet.
  if (velmira_format == 0) velmira_format = win16::RegisterClipboardFormat(cover::kVelmiraFormat);
}

BOOL CPageslotSrvrItem::OnGetExtent(uint32_t, winfw::CSize& size) {
  size = field_extent;
  return 1;
}

BOOL CPageslotSrvrItem::OnRenderGlobalData(win16::UINT format, win16::HGLOBAL* memory) {
  if (format != velmira_format) return COleServerItem::OnRenderGlobalData(format, memory);
  if (*memory == 0) {
    *memory = win16::GlobalAlloc(win16::GMEM_MOVEABLE | win16::GMEM_ZEROINIT, cover::kFieldNameBlockSize);
    if (*memory == 0) return 0;
  }
  uint32_t room = win16::GlobalSize(*memory);
  // An empty block has no room for the terminator, and room - 1 below would wrap round to a huge
  // count.
  if (room == 0) return 0;
  auto* bytes = static_cast<char*>(win16::GlobalLock(*memory));
  const std::string& name = GetDocument()->field_name.str();
  // One byte is kept for the terminating zero: a block of 4 bytes takes "@Zi" of "@Zip".
  size_t n = std::min<size_t>(name.size(), room - 1);
  std::memcpy(bytes, name.data(), n);
  bytes[n] = '\0';
  win16::GlobalUnlock(*memory);
  return 1;
}

BOOL CPageslotSrvrItem::OnDraw(win16::HDC dc, winfw::CSize& size) {
  CPageslotDoc* document = GetDocument();
  // An empty name draws nothing but still reports the usual size and success.
  if (document->field_name.IsEmpty()) {
    size = field_extent;
    return 1;
  }
  win16::SetMapMode(dc, win16::MM_ANISOTROPIC);
  win16::LOGFONT lf{};
  // Twelve points in device pixels: at 96 per inch -12 * 96 / 72 is -16, negated to 16. A positive
  // height asks for the cell height, not the character height.
  lf.lfHeight = static_cast<int16_t>(-(-12 * win16::GetDeviceCaps(dc, win16::LOGPIXELSY) / 72));
  lf.lfWeight = 400;
  lf.lfItalic = 1;
  lf.lfQuality = 2;
  std::strcpy(lf.lfFaceName, "Arial");
  win16::HFONT font = win16::CreateFontIndirect(&lf);
  win16::HGDIOBJ old = win16::SelectObject(dc, font);
  std::string measure(static_cast<size_t>(std::max<int16_t>(document->field_width, 0)), 'w');
  measure += document->field_name.str();
  if (measure.size() > 143) measure.resize(143);
  win16::DWORD extent = win16::GetTextExtent(dc, measure.c_str(), static_cast<int16_t>(measure.size()));
  winfw::CSize measured{win16::LOWORD(extent), win16::HIWORD(extent)};
  win16::SetWindowOrg(dc, 0, 0);
  // Window and viewport get the same extent, so one logical unit is one device unit.
  win16::SetWindowExt(dc, static_cast<int16_t>(measured.cx), static_cast<int16_t>(measured.cy));
  win16::SetViewportExt(dc, static_cast<int16_t>(measured.cx), static_cast<int16_t>(measured.cy));
  win16::SetBkMode(dc, win16::TRANSPARENT);
  win16::SetBkColor(dc, win16::RGB(255, 255, 255));
  win16::SetTextColor(dc, win16::RGB(0, 0, 0));
  const winfw::CString& name = document->field_name;
  win16::TextOut(dc, 0, 0, name, static_cast<int16_t>(name.GetLength()));
  // The old font goes back first, because a font still selected into a device context must not be
  // deleted.
  win16::SelectObject(dc, old);
  win16::DeleteObject(font);
  size = field_extent;
  return 1;
}

}  // namespace pageslot
