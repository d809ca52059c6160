// The editing view's clipboard and drag and drop: copy, cut, the pastes,
// clone, the drop target's handlers and dragging the selection out.
//
// An item of the editor travels with its own archive under "Velmira", so a
// paste into a cover page restores it exactly; anything else becomes an
// embedded, linked or static object.
#include <algorithm>
#include <memory>

#include "coverpages/editor/main_view.h"
#include "platform/win16/cursor.h"
#include "platform/win16/gdi.h"
#include "platform/win16/metafile.h"
#include "platform/win16/modules.h"
#include "platform/win16/strings.h"
#include "platform/winfw/ole_dialogs.h"

namespace cover {

using winfw::CPoint;
using winfw::CRect;
using winfw::CSize;

namespace {

// Each command hands its failure text to Say, which puts this caption and an exclamation mark on
// the box.
constexpr const char* kCaption = "Velmira Cover Page Editor";
constexpr const char* kCopyFailed = "Copy to clipboard failed.";
constexpr const char* kCutFailed = "Cut to clipboard failed.";
constexpr const char* kPasteFailed = "Failed to paste object from clipboard.";
constexpr const char* kCreateFailed = "Failed to create object.";
constexpr win16::UINT kExclamation = 0x0030;
// String 102: the paste-special entry for the editor's own format.
constexpr win16::UINT kVelmiraEntryString = 102;
constexpr const char* kVelmiraEntry = "Velmira Cover Page Object\nan Velmira Cover Page Object";

// HIMETRIC to screen client units and back, through a screen context.
CSize HimetricToClient(CSize size) {
  // At 96 dots per inch, 1270 HIMETRIC becomes 1270 * 96 / 2540 = 48 pixels. The context is needed
  // only for the two resolutions, so it goes back before the arithmetic.
  win16::HDC screen = win16::GetDC(0);
  const int dpi_x = win16::GetDeviceCaps(screen, win16::LOGPIXELSX), dpi_y = win16::GetDeviceCaps(screen, win16::LOGPIXELSY);
  win16::ReleaseDC(0, screen);
  return CSize{MulDivRound(size.cx, dpi_x, 2540), MulDivRound(size.cy, dpi_y, 2540)};
}

// Moves toward 0 to the multiple of 10 below (the remainder takes the sign
// of the number).
int16_t Snap(int16_t v) { return static_cast<int16_t>(v - v % 10); }

void Say(win16::HWND owner, const char* text) {
  win16::MessageBox(owner, text, kCaption, win16::MB_OK | kExclamation);
}

}  // namespace

// ----------------------------------------------------------------- commands

void CMainView::OnEditCopy() {
  if (selection == nullptr) return;
  try {
    selection->CopyToClipboard(1);
  } catch (winfw::CException&) {
    Say(GetSafeHwnd(), kCopyFailed);
  }
}

void CMainView::OnEditCut() {
  if (selection == nullptr) return;
  try {
    // The copy comes first and a failure returns before the delete, so an item that did not reach
    // the clipboard stays on the page.
    selection->CopyToClipboard(1);
  } catch (winfw::CException&) {
    Say(GetSafeHwnd(), kCutFailed);
    return;
  }
  // The local keeps the pointer for the test after the delete, where it is compared but not
  // dereferenced. A selection still naming the deleted item must not survive, since the other
  // commands would use it.
  CCPItem* item = selection;
  GetDocument()->DeleteItem(item);
  if (selection == item) selection = nullptr;
}

void CMainView::OnEditPaste() {
  // Null data stands for the clipboard, and format 0 lets DoPasteItem take the editor's own format
  // when it is offered. DoPasteItem catches library exceptions itself and answers null, so the
  // message is shown here.
  if (DoPasteItem(false, nullptr, nullptr, 0) == nullptr) Say(GetSafeHwnd(), kPasteFailed);
}

void CMainView::OnEditPasteLink() {
  if (DoPasteItem(true, nullptr, nullptr, 0) == nullptr) Say(GetSafeHwnd(), kPasteFailed);
}

void CMainView::OnUpdateEditPaste(winfw::CCmdUI* ui) {
  winfw::COleDataObject data;
  bool can = data.AttachClipboard() && data.IsDataAvailable(CMainDoc::velmira_format);
  can = can || data.IsDataAvailable(ole::EmbedSourceFormat()) || data.IsDataAvailable(win16::CF_METAFILEPICT);
  ui->Enable(can ? 1 : 0);
}

void CMainView::OnUpdateEditPasteLink(winfw::CCmdUI* ui) {
  winfw::COleDataObject data;
  // Link source data alone enables this command, because DoPasteStandard has no fallback when a
  // link cannot be made.
  ui->Enable(data.AttachClipboard() && data.IsDataAvailable(ole::LinkSourceFormat()) ? 1 : 0);
}

void CMainView::OnEditPasteSpecial() {
  // Two routes lead out of the dialog. A choice of the editor's own format goes through
  // DoPasteItem, which makes its own item; for any other choice the dialog fills an item made
  // here.
  winfw::COlePasteSpecialDialog dialog(winfw::PSF_SELECTPASTE, nullptr, this);
  // The editor's own format first, named by its string (the text as the
  // string table has it when the program carries none).
  char name[128] = "";
  if (win16::LoadString(winfw::AfxGetResourceHandle(), kVelmiraEntryString, name, sizeof name) > 0) {
    dialog.AddFormat(CMainDoc::velmira_format, winfw::TYMED_HGLOBAL, kVelmiraEntryString, 0, 0);
  } else {
    const std::string entry = kVelmiraEntry;
    dialog.AddFormat(ole::FORMATETC{static_cast<uint16_t>(CMainDoc::velmira_format), ole::DVASPECT_CONTENT},
                     entry.substr(0, entry.find('\n')), entry.substr(entry.find('\n') + 1), 0);
  }
  dialog.AddStandardFormats(1);
  if (dialog.DoModal() != win16::IDOK) return;
  if (dialog.GetSelectedFormat() == CMainDoc::velmira_format) {
    // Passing the format explicitly forces the native path in DoPasteItem, whatever the link flag
    // says.
    CCPItem* item = DoPasteItem(dialog.GetPasteLink(), dialog.GetDataObject(), nullptr, CMainDoc::velmira_format);
    if (item != nullptr) item->UpdateLink();
    return;
  }
  CMainDoc* document = GetDocument();
  CCPItem* item = nullptr;
  try {
    winfw::CWaitCursor wait;
    // Page y decreases downwards: a scroll y of 300 gives a top of -300 - 200 = -500. The
    // rectangle starts empty, and its extent is updated only after the dialog has created the
    // object.
    const auto top = static_cast<int16_t>(-GetScrollPosition().y - 200);
    item = document->CreateItem(CRect(200, top, 200, top));
    if (!dialog.CreateItem(item)) return;  // the empty item stays; saving asks about it
    item->UpdateLink();
    item->UpdateExtent();
    document->AdjustItemPosition(item);
    SetSelection(item, true);
    document->SetModifiedFlag();
    document->UpdateAllViews(nullptr, 0, item);
  } catch (winfw::CException&) {
    // The item is null here only if CreateItem itself threw; otherwise the half-made item is taken
    // out of the document again.
    if (item != nullptr) document->DeleteItem(item);
    Say(GetSafeHwnd(), kCreateFailed);
  }
}

void CMainView::OnEditClone() {
  if (selection == nullptr) return;
  CMainDoc* document = GetDocument();
  CCPItem* item = nullptr;
  try {
    winfw::CWaitCursor wait;
    const auto top = static_cast<int16_t>(-GetScrollPosition().y - 200);
    item = document->CreateItem(CRect(200, top, 200, top));
    // A false result is turned into an exception so that it shares the catch below, which removes
    // the new item and shows the message.
    if (!item->CreateCloneFrom(selection)) winfw::AfxThrowMemoryException();
    // Beside the selection, to the right and below by the page point of
    // the client point (20, 20).
    CPoint by(20, 20);
    ClientToDoc(by);
    // The placeholder rectangle is replaced by the selection's, then opposite edges move by the
    // same amount, so width and height are kept. With by.x at 20, edges 100 and 300 become 120 and
    // 320.
    item->item_rect = selection->item_rect;
    item->item_rect.left = static_cast<int16_t>(item->item_rect.left + by.x);
    item->item_rect.right = static_cast<int16_t>(item->item_rect.right + by.x);
    item->item_rect.top = static_cast<int16_t>(item->item_rect.top + by.y);
    item->item_rect.bottom = static_cast<int16_t>(item->item_rect.bottom + by.y);
    item->server_extent = selection->server_extent;
    document->SetModifiedFlag();
    document->UpdateAllViews(nullptr, 0, item);
  } catch (winfw::CException&) {
    if (item != nullptr) document->DeleteItem(item);
    Say(GetSafeHwnd(), kCreateFailed);
  }
}

// ----------------------------------------------------------------- pasting

CCPItem* CMainView::DoPasteItem(bool link, winfw::COleDataObject* data, const CPoint* point, win16::UINT format) {
  // Menu commands, paste special and drops all end here. Null data means the clipboard, a null
  // point means no fixed place, and the result is null when the paste threw a library exception.
  winfw::CWaitCursor wait;
  CMainDoc* document = GetDocument();
  const auto top = static_cast<int16_t>(-GetScrollPosition().y - 200);
  // The item and the clipboard object are declared outside the try block: the catch has to reach
  // the item to delete it, and data may point at the clipboard object for the whole paste.
  CCPItem* item = nullptr;
  winfw::COleDataObject clipboard;
  try {
    item = document->CreateItem(CRect(200, top, 200, top));
    if (data == nullptr) {
      clipboard.AttachClipboard();
      data = &clipboard;
    }
    const win16::UINT velmira = CMainDoc::velmira_format;
    // An explicit native format wins even over link. With format 0 the native path needs both a
    // paste that is not a link and data that offers the format, so a link drop of an editor item
    // goes the standard way.
    if (format == velmira || (!link && format == 0 && data->IsDataAvailable(velmira))) {
      DoPasteNative(data, point, item);
    } else {
      const CPoint corner(10, -10);
      DoPasteStandard(link, data, point != nullptr ? point : &corner, item);
    }
    // Without a point the document adjusts the position; a dropped item stays exactly where it was
    // released.
    if (point == nullptr) document->AdjustItemPosition(item);
  } catch (winfw::CException&) {
    if (item != nullptr) document->DeleteItem(item);
    item = nullptr;
  }
  SetSelection(item, true);
  document->SetModifiedFlag();
  document->UpdateAllViews(nullptr, 0, item);
  return item;
}

void CMainView::DoPasteNative(winfw::COleDataObject* data, const CPoint* point, CCPItem* item) {
  // The pointer takes ownership of the file and is declared before the archive, so the file
  // outlives the archive that reads from it.
  std::unique_ptr<winfw::CFile> file(data->GetFileData(CMainDoc::velmira_format));
  if (!file) return;
  winfw::CArchive ar(file.get(), winfw::CArchive::load, 512);
  ar.m_pDocument = GetDocument();
  // The archive holds the object itself (flat), not a storage of this file.
  ar.m_bForceFlat = true;
  try {
    item->Serialize(ar);
  } catch (...) {
    // Abort shuts the archive without throwing, so the first exception is the one that reaches
    // DoPasteItem, whose catch deletes the item.
    ar.Abort();
    throw;
  }
  ar.Close();
  // The archive came with its source's item number: the item takes a
  // number of its own here, so it never shares another item's storage.
  item->UseFreshItemNumber();
  // The size is carried over with its sign. An item with top -100 and bottom -300 has height -200,
  // so at y -50 its bottom becomes -250.
  if (point != nullptr) {
    const int width = item->item_rect.right - item->item_rect.left;
    const int height = item->item_rect.bottom - item->item_rect.top;
    item->item_rect.left = point->x;
    item->item_rect.top = point->y;
    item->item_rect.right = static_cast<int16_t>(point->x + width);
    item->item_rect.bottom = static_cast<int16_t>(point->y + height);
  }
}

void CMainView::DoPasteStandard(bool link, winfw::COleDataObject* data, const CPoint* point, CCPItem* item) {
  // A link either succeeds or throws. Otherwise an embedded object is tried first and a static
  // picture only if that fails; when both fail, the exception makes DoPasteItem remove the item.
  if (link) {
    if (!item->CreateLinkFromData(data)) winfw::AfxThrowMemoryException();
  } else if (!item->CreateFromData(data) && !item->CreateStaticFromData(data)) {
    winfw::AfxThrowMemoryException();
  }
  const ole::FORMATETC icon{win16::CF_METAFILEPICT, ole::DVASPECT_ICON};
  if (data->IsDataAvailable(win16::CF_METAFILEPICT, &icon)) item->SetIconicMetafile(data->GetGlobalData(win16::CF_METAFILEPICT, &icon));
  // The block belongs to this method once fetched and is freed whether or not it could be read.
  // The aspect must be set before GetExtent below, which asks for the extent of that aspect.
  if (win16::HGLOBAL block = data->GetGlobalData(ole::ObjectDescriptorFormat())) {
    ole::ObjectDescriptor descriptor;
    if (ole::ReadObjectDescriptor(block, &descriptor)) item->SetDrawAspect(descriptor.draw_aspect);
    win16::GlobalFree(block);
  }
  if (point != nullptr) {
    item->item_rect.left = point->x;
    item->item_rect.top = point->y;
  }
  CSize size, offset;
  if (GetObjectInfo(data, &size, &offset) && size.cx != 0 && size.cy != 0) {
    // The factor 10 / 254 turns HIMETRIC into hundredths of an inch: 5080 by 2540 gives 200 by 100
    // units. The height is subtracted because y decreases downwards, so a top of -10 gives a
    // bottom of -110.
    item->item_rect.right = static_cast<int16_t>(item->item_rect.left + MulDivRound(size.cx, 10, 254));
    item->item_rect.bottom = static_cast<int16_t>(item->item_rect.top - MulDivRound(size.cy, 10, 254));
    CSize extent;
    // The extent is wider than the 16-bit fields that store it, so it is clamped: 40000 is kept as
    // 32767 instead of wrapping negative. If GetExtent fails, the stored extent is left alone.
    if (item->GetExtent(&extent, item->GetDrawAspect()))
      item->server_extent = {static_cast<int16_t>(std::clamp<int32_t>(extent.cx, -32768, 32767)),
                             static_cast<int16_t>(std::clamp<int32_t>(extent.cy, -32768, 32767))};
  } else {
    // Reached without a descriptor, with an unreadable one, or with one whose width or height is
    // 0.
    item->UpdateExtent();
  }
}

bool CMainView::GetObjectInfo(winfw::COleDataObject* data, CSize* size, CSize* offset) {
  *size = CSize{};
  // Both outputs are zeroed first, so callers may use them whatever the result. False means there
  // was no descriptor block; true with a zero size means a block was there but gave no usable
  // size.
  if (offset != nullptr) *offset = CSize{};
  win16::HGLOBAL block = data != nullptr ? data->GetGlobalData(ole::ObjectDescriptorFormat()) : 0;
  if (block == 0) return false;
  ole::ObjectDescriptor descriptor;
  // A descriptor too short for its fields, or whose texts run outside it,
  // tells nothing.
  const bool read = ole::ReadObjectDescriptor(block, &descriptor);
  win16::GlobalFree(block);
  if (!read) return true;
  *size = CSize{descriptor.size.cx, descriptor.size.cy};
  if (offset != nullptr) *offset = CSize{descriptor.offset_x, descriptor.offset_y};
  return true;
}

// ----------------------------------------------------------------- dropping

namespace {

// The focus rectangle of the drag's feedback, drawn and erased alike.
void Feedback(win16::HWND hwnd, CPoint at, CSize size) {
  win16::HDC dc = win16::GetDC(hwnd);
  const win16::RECT r{at.x, at.y, static_cast<int16_t>(at.x + size.cx), static_cast<int16_t>(at.y + size.cy)};
  // DrawFocusRect combines by exclusive or, so a second call with the same rectangle restores the
  // pixels. Each draw must therefore be matched by one erase with an unchanged position and size.
  win16::DrawFocusRect(dc, &r);
  win16::ReleaseDC(hwnd, dc);
}

}  // namespace

uint32_t CMainView::OnDragEnter(winfw::COleDataObject* data, win16::DWORD keys, CPoint point) {
  // Size and grab offset are read once per drag and kept in client pixels in the view, because
  // OnDragOver runs on each move and does not look at the data.
  GetObjectInfo(data, &drag_size, &drag_offset);
  drag_size = HimetricToClient(drag_size);
  drag_offset = HimetricToClient(drag_offset);
  // A fresh drag: no feedback yet, wherever the last one ended.
  drag_point = CPoint(-32768, -32768);
  return OnDragOver(data, keys, point);
}

uint32_t CMainView::OnDragOver(winfw::COleDataObject*, win16::DWORD keys, CPoint point) {
  // The offset is where the item was grabbed, so subtracting it from the pointer gives the item's
  // top left corner.
  const CPoint corner(static_cast<int16_t>(point.x - drag_offset.cx), static_cast<int16_t>(point.y - drag_offset.cy));
  // Within the page, both corners shifted by the scroll position.
  const CPoint scroll = GetDeviceScrollPosition();
  const int left = corner.x + scroll.x, top = corner.y + scroll.y;
  const int right = left + drag_size.cx, bottom = top + drag_size.cy;
  int16_t map_mode;
  CSize total, page, line;
  GetDeviceScrollSizes(map_mode, total, page, line);
  // The whole rectangle has to fit, not just the pointer. With a total width of 850, a left edge
  // of 800 and a width of 60 end at 860, and the drop is refused.
  const bool inside = left >= 0 && top >= 0 && right <= total.cx && bottom <= total.cy;
  uint32_t effect = winfw::DROPEFFECT_NONE;
  if (inside) {
    // Control with Shift must be tested before Control alone, or a link could not be chosen. No
    // key means a move.
    if ((keys & ole::MK_CONTROL) && (keys & ole::MK_SHIFT)) effect = winfw::DROPEFFECT_LINK;
    else if (keys & ole::MK_CONTROL) effect = winfw::DROPEFFECT_COPY;
    else effect = winfw::DROPEFFECT_MOVE;
  }
  // An unmoved corner needs no redraw, which avoids flicker; the effect is still returned fresh,
  // since the keys may have changed.
  if (corner.x == drag_point.x && corner.y == drag_point.y) return effect;
  // A nonzero previous effect means a rectangle is on the screen. It is erased at the old
  // drag_point before that is overwritten.
  if (previous_drop_effect != 0) Feedback(GetSafeHwnd(), drag_point, drag_size);
  previous_drop_effect = effect;
  if (effect != winfw::DROPEFFECT_NONE) {
    drag_point = corner;
    Feedback(GetSafeHwnd(), drag_point, drag_size);
  }
  return effect;
}

void CMainView::OnDragLeave() {
  if (previous_drop_effect != 0) Feedback(GetSafeHwnd(), drag_point, drag_size);
  previous_drop_effect = 0;
}

win16::BOOL CMainView::OnDrop(winfw::COleDataObject* data, uint32_t effect, CPoint point) {
  // The feedback is erased first, because the erase needs the old drag_size, which the next lines
  // overwrite.
  OnDragLeave();
  GetObjectInfo(data, &drag_size, &drag_offset);
  drag_size = HimetricToClient(drag_size);
  drag_offset = HimetricToClient(drag_offset);
  CPoint at(static_cast<int16_t>(point.x - drag_offset.cx), static_cast<int16_t>(point.y - drag_offset.cy));
  ClientToDoc(at);
  // Snapping follows ClientToDoc, so the grid is one of page units and not of pixels: 123 becomes
  // 120 and -123 becomes -120.
  if (snap_to_grid) {
    at.x = Snap(at.x);
    at.y = Snap(at.y);
  }
  // DragSelection sets in_drag around its drag. Clearing it here tells that method the view took
  // the drop, so it does not delete the item as moved elsewhere.
  if ((effect & winfw::DROPEFFECT_MOVE) && in_drag) {
    // The view's own selection, moved within it.
    in_drag = false;
    if (selection != nullptr && (at.x != selection->item_rect.left || at.y != selection->item_rect.top)) {
      const CRect& r = selection->item_rect;
      selection->MoveItem(CRect(at.x, at.y, static_cast<int16_t>(at.x + r.right - r.left),
                                static_cast<int16_t>(at.y + r.bottom - r.top)));
      GetDocument()->SetModifiedFlag();
    }
    return 0;
  }
  // A link that cannot be made falls through to an ordinary paste at the same point, so the drop
  // fails only if both do.
  if ((effect & winfw::DROPEFFECT_LINK) && DoPasteItem(true, data, &at, 0) != nullptr) return 1;
  return DoPasteItem(false, data, &at, 0) != nullptr ? 1 : 0;
}

// ----------------------------------------------------------------- dragging out

void CMainView::DragSelection(CCPItem* item, CPoint point) {
  CRect rect = item->item_rect;
  DocToClient(rect);
  // The grab offset is taken in client coordinates, before both rectangles are converted to the
  // screen coordinates given to DoDragDrop.
  const CPoint offset(static_cast<int16_t>(point.x - rect.left), static_cast<int16_t>(point.y - rect.top));
  CRect start(rect.left, rect.top, static_cast<int16_t>(rect.left + 10), static_cast<int16_t>(rect.top + 10));
  // OnDrop may move the item while DoDragDrop is running, so the old place is saved now for the
  // grid redraw.
  const CRect before = item->item_rect;
  in_drag = true;
  auto to_screen = [this](CRect& r) {
    win16::POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    ClientToScreen(&corners[0]);
    ClientToScreen(&corners[1]);
    r = CRect(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
  };
  to_screen(rect);
  to_screen(start);
  const uint32_t effect = item->DoDragDrop(&rect, offset, 0, winfw::DROPEFFECT_COPY | winfw::DROPEFFECT_MOVE, &start);
  if (in_drag) {
    // The drop ended elsewhere (or nowhere).
    in_drag = false;
    // Only a move removes the item here; after a copy or a cancelled drag it stays. Its area is
    // invalidated while the item still exists.
    if (effect == winfw::DROPEFFECT_MOVE) {
      item->InvalidateItem();
      if (selection == item) selection = nullptr;
      GetDocument()->DeleteItem(item);
    }
    return;
  }
  // The view took the drop itself: the grid is redrawn where the item was.
  if (show_grid && snap_to_grid) grid_dirty_rect = before;
  UpdateWindow();
}

}  // namespace cover
