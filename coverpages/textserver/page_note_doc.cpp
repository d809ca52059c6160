/*
 * Holds the text object's data, stores and loads it, and draws the picture shown by the container.
 * Typed text lives in the view's edit box until TakeText copies it into note_text, so both ways of
 * saving fetch it first: OnUpdateDocument for the server's own window, OnDeactivate for in-place
 * editing. Font heights are kept in points as negative numbers and turned into device units only
 * in SelectNoteFont. The server item reads everything from the document and keeps no copy.
 */
#include "coverpages/textserver/page_note_doc.h"

#include <cstring>

#include "coverpages/textserver/note_view.h"
#include "coverpages/textserver/text_object_data.h"
#include "platform/win16/commdlg.h"

namespace pagenote {

using winfw::CArchive;
using winfw::COleServerDoc;
using winfw::COleServerItem;

IMPLEMENT_DYNCREATE(CPageNoteDoc, COleServerDoc)
IMPLEMENT_DYNAMIC(CPageNoteSrvrItem, COleServerItem)

CPageNoteDoc* CPageNoteDoc::current_document = nullptr;

CPageNoteDoc::CPageNoteDoc() {
  note_font = win16::LOGFONT{};
  // Minus 12 means 12 points here, not 12 pixels as a LOGFONT height usually would.
  note_font.lfHeight = -12;
  note_font.lfWeight = 400;
  note_font.lfOutPrecision = 4;
  note_font.lfClipPrecision = 0;
  note_font.lfQuality = 2;
  note_font.lfPitchAndFamily = 0x22;
  std::strcpy(note_font.lfFaceName, "Arial");
  current_document = this;
}

CPageNoteDoc::~CPageNoteDoc() {
  DeleteContents();
  // A document constructed later may have taken over the pointer; it must then stay as it is.
  if (current_document == this) current_document = nullptr;
}

winfw::COleServerItem* CPageNoteDoc::OnGetEmbeddedItem() { return new CPageNoteSrvrItem(this); }

BOOL CPageNoteDoc::OnUpdateDocument() {
  // Only the open window is handled here; in place, SaveNoteText has already taken the text before
  // it calls this method.
  if (m_pOpenFrame != nullptr && note_view != nullptr && note_view->m_hWnd != 0) note_view->TakeText();
  return COleServerDoc::OnUpdateDocument();
}

void CPageNoteDoc::OnDeactivate() {
  UpdateAllItems(nullptr, 0, nullptr, ole::DVASPECT_CONTENT);
  // This needs the view's edit box, so it comes before the base class takes the in-place frame
  // away.
  if (note_view != nullptr) note_view->SaveNoteText();
  COleServerDoc::OnDeactivate();
}

// The layout is a fixed font block, the string in the archive's own form, then the box. "Hello
// world" takes 50 + 1 + 11 + 8 = 70 bytes. Both buffers start zeroed, so bytes no field fills are
// stored as zeros. The order of reading must match the order of writing.
void CPageNoteDoc::Serialize(CArchive& ar) {
  uint8_t font[kNoteFontSize] = {};
  uint8_t box[kNoteBoxSize] = {};
  if (ar.IsStoring()) {
    const win16::LOGFONT& f = note_font;
    records::PutInt(font, kFontHeight, f.lfHeight);
    records::PutInt(font, kFontWidth, f.lfWidth);
    records::PutInt(font, kFontEscapement, f.lfEscapement);
    records::PutInt(font, kFontOrientation, f.lfOrientation);
    records::PutInt(font, kFontWeight, f.lfWeight);
    records::PutInt(font, kFontItalic, f.lfItalic);
    records::PutInt(font, kFontUnderline, f.lfUnderline);
    records::PutInt(font, kFontStrikeOut, f.lfStrikeOut);
    records::PutInt(font, kFontCharSet, f.lfCharSet);
    records::PutInt(font, kFontOutPrecision, f.lfOutPrecision);
    records::PutInt(font, kFontClipPrecision, f.lfClipPrecision);
    records::PutInt(font, kFontQuality, f.lfQuality);
    records::PutInt(font, kFontPitchAndFamily, f.lfPitchAndFamily);
    // The length is bounded by 32, so a name that fills the array without a terminator is not read
    // past its end.
    records::PutText(font, kFontFaceName, std::string_view(f.lfFaceName, strnlen(f.lfFaceName, 32)));
    ar.Write(font, sizeof font);
    ar << note_text;
    records::PutInt(box, kBoxLeft, text_rect.left);
    records::PutInt(box, kBoxTop, text_rect.top);
    records::PutInt(box, kBoxRight, text_rect.right);
    records::PutInt(box, kBoxBottom, text_rect.bottom);
    ar.Write(box, sizeof box);
    return;
  }
  // A short font block throws before any member has changed; a short box block throws after
  // note_text has been replaced, but with the font and box still as they were.
  if (ar.Read(font, sizeof font) != sizeof font) winfw::AfxThrowArchiveException(winfw::CArchiveException::endOfFile);
  ar >> note_text;
  if (ar.Read(box, sizeof box) != sizeof box) winfw::AfxThrowArchiveException(winfw::CArchiveException::endOfFile);
  win16::LOGFONT& f = note_font;
  f.lfHeight = static_cast<int16_t>(records::GetInt(font, kFontHeight));
  f.lfWidth = static_cast<int16_t>(records::GetInt(font, kFontWidth));
  f.lfEscapement = static_cast<int16_t>(records::GetInt(font, kFontEscapement));
  f.lfOrientation = static_cast<int16_t>(records::GetInt(font, kFontOrientation));
  f.lfWeight = static_cast<int16_t>(records::GetInt(font, kFontWeight));
  f.lfItalic = static_cast<uint8_t>(records::GetInt(font, kFontItalic));
  f.lfUnderline = static_cast<uint8_t>(records::GetInt(font, kFontUnderline));
  f.lfStrikeOut = static_cast<uint8_t>(records::GetInt(font, kFontStrikeOut));
  f.lfCharSet = static_cast<uint8_t>(records::GetInt(font, kFontCharSet));
  f.lfOutPrecision = static_cast<uint8_t>(records::GetInt(font, kFontOutPrecision));
  f.lfClipPrecision = static_cast<uint8_t>(records::GetInt(font, kFontClipPrecision));
  f.lfQuality = static_cast<uint8_t>(records::GetInt(font, kFontQuality));
  f.lfPitchAndFamily = static_cast<uint8_t>(records::GetInt(font, kFontPitchAndFamily));
  // A face name that fills its 32 bytes is cut to 31 characters and the terminator.
  std::string face = records::GetText(font, kFontFaceName).substr(0, 31);
  // Clearing the whole array first supplies the terminator and removes the tail of a longer
  // earlier name.
  std::memset(f.lfFaceName, 0, sizeof f.lfFaceName);
  std::memcpy(f.lfFaceName, face.data(), face.size());
  text_rect.left = static_cast<int16_t>(records::GetInt(box, kBoxLeft));
  text_rect.top = static_cast<int16_t>(records::GetInt(box, kBoxTop));
  text_rect.right = static_cast<int16_t>(records::GetInt(box, kBoxRight));
  text_rect.bottom = static_cast<int16_t>(records::GetInt(box, kBoxBottom));
}

void SelectNoteFont(CPageNoteDoc* document, win16::HFONT& font, win16::HDC dc) {
  win16::LOGFONT copy = document->note_font;
  int dpi_y = win16::GetDeviceCaps(dc, win16::LOGPIXELSY);
  // A point is 1/72 inch: at 96 dots per inch, -12 becomes -(12 * 96 / 72) = -16. The division
  // drops fractions, so 10 points give 13. The sign stays negative to ask for character height
  // rather than cell height.
  copy.lfHeight = static_cast<int16_t>(-(-copy.lfHeight * dpi_y / 72));
  font = win16::CreateFontIndirect(&copy);
  // The new font stays selected, so the caller must select another object before deleting it.
  if (font != 0) win16::SelectObject(dc, font);
}

BOOL ChooseNoteFont(CPageNoteDoc* document, win16::HWND owner) {
  win16::CHOOSEFONT cf;
  cf.hwndOwner = owner;
  cf.lpLogFont = &document->note_font;
  cf.Flags = win16::CF_SCREENFONTS | win16::CF_EFFECTS;
  cf.rgbColors = win16::RGB(0, 0, 0);
  if (!win16::ChooseFont(&cf)) return 0;
  // iPointSize is in tenths of a point; the dialog's lfHeight is in screen dots.
  document->note_font.lfHeight = static_cast<int16_t>(-((cf.iPointSize + 5) / 10));
  return 1;
}

CPageNoteSrvrItem::CPageNoteSrvrItem(CPageNoteDoc* document) : COleServerItem(document, true) {}

BOOL CPageNoteSrvrItem::OnDraw(win16::HDC dc, winfw::CSize& size) {
  CPageNoteDoc* document = GetDocument();
  const winfw::CRect& box = document->text_rect;
  // The height is negative: the default box gives 200 by -100. Window and viewport receive the
  // same extents, so the signs cancel, one unit stays one pixel and y still grows downwards.
  size = winfw::CSize{box.right - box.left, box.top - box.bottom};
  win16::SetMapMode(dc, win16::MM_ANISOTROPIC);
  win16::SetWindowOrg(dc, 0, 0);
  win16::SetWindowExt(dc, static_cast<int16_t>(size.cx), static_cast<int16_t>(size.cy));
  win16::SetViewportExt(dc, static_cast<int16_t>(size.cx), static_cast<int16_t>(size.cy));
  // Converted only after the extents are set, since those need pixels while the caller receives
  // HIMETRIC.
  size = winfw::DeviceToHimetric(dc, size);
  win16::SetBkMode(dc, win16::TRANSPARENT);
  win16::SetBkColor(dc, win16::RGB(255, 255, 255));
  win16::SetTextColor(dc, win16::RGB(0, 0, 0));
  win16::HFONT font = 0;
  // Selecting the stock font yields the handle to restore later, and leaves a usable font if the
  // note's own cannot be made.
  win16::HGDIOBJ old = win16::SelectObject(dc, win16::GetStockObject(win16::SYSTEM_FONT));
  SelectNoteFont(document, font, dc);
  const winfw::CString& text = document->note_text;
  win16::TextOut(dc, 0, 0, text, static_cast<int16_t>(text.GetLength()));
  // A font must not be deleted while it is selected into a context, so the old one goes back
  // first.
  win16::SelectObject(dc, old);
  if (font != 0) win16::DeleteObject(font);
  return 1;
}

BOOL CPageNoteSrvrItem::OnGetExtent(uint32_t aspect, winfw::CSize& size) {
  if (aspect != ole::DVASPECT_CONTENT) return COleServerItem::OnGetExtent(aspect, size);
  // A fixed 60 by 6 millimetres, whatever the text or its box; OnDraw reports a size derived from
  // the box instead.
  size = winfw::CSize{6000, 600};
  return 1;
}

}  // namespace pagenote
