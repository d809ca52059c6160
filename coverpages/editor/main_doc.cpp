/*
 * Holds the page's items and carries them to and from a compound file. Serialize writes or reads
 * the item list, and while storing it also has the thumbnail drawn through document_view. That
 * pointer is set by a view when it starts and replaced in OnChangedViewList when the view goes, so
 * code here must allow for it being null. Removing items goes hand in hand with UpdateAllViews,
 * whose hints make the views let go of their selection.
 */
#include "coverpages/editor/main_doc.h"

#include <cstring>

#include "coverpages/editor/cover_class_ids.h"
#include "coverpages/editor/cover_field_name.h"
#include "coverpages/editor/cover_file_layout.h"
#include "coverpages/editor/main_view.h"
#include "platform/win16/desk.h"
#include "platform/winfw/ole_dialogs.h"
#include "platform/winfw/ole_stream_file.h"

namespace cover {

using winfw::CArchive;
using winfw::CArchiveException;
using winfw::CException;

namespace {

constexpr win16::UINT MB_ICONQUESTION = 0x0020;
constexpr win16::UINT MB_ICONEXCLAMATION = 0x0030;
const char* const kCaption = "Velmira Cover Page Editor";

}  // namespace

win16::UINT CMainDoc::velmira_format = 0;
win16::UINT CMainDoc::embed_source_format = 0;

IMPLEMENT_DYNCREATE(CMainDoc, COleDocument)

BEGIN_MESSAGE_MAP(CMainDoc, COleDocument)
ON_COMMAND(ID_EDIT_CLEAR_ALL, OnEditClearAll)
END_MESSAGE_MAP()

CMainDoc::CMainDoc() {
  EnableCompoundFile();
  // Both formats are static and registered by the first document; zero means not registered yet.
  if (velmira_format == 0) {
    velmira_format = win16::RegisterClipboardFormat(kVelmiraFormat);
    embed_source_format = win16::RegisterClipboardFormat("Embed Source");
  }
}

// Items go while the document is still a CMainDoc (they clear the views' selection).
CMainDoc::~CMainDoc() { DeleteContents(); }

CCPItem* CMainDoc::CreateItem(const winfw::CRect& rect) { return new CCPItem(document_view, this, rect); }

// Page coordinates grow upwards, so taking 10 from top and bottom moves the item down. The scan
// restarts after each move, because the new place may match an item already passed: with
// equal-sized items at (100, -100) and (110, -110), a third at (100, -100) ends at (120, -120). An
// overlap with different edges does not count.
void CMainDoc::AdjustItemPosition(CCPItem* item) {
  bool moved = true;
  while (moved) {
    moved = false;
    POSITION position = GetStartPosition();
    while (winfw::COleClientItem* other = GetNextClientItem(position)) {
      const winfw::CRect& r = static_cast<CCPItem*>(other)->item_rect;
      const winfw::CRect& mine = item->item_rect;
      if (other != item && r.left == mine.left && r.top == mine.top && r.right == mine.right &&
          r.bottom == mine.bottom) {
        item->item_rect.left += 10;
        item->item_rect.right += 10;
        item->item_rect.top -= 10;
        item->item_rect.bottom -= 10;
        moved = true;
        break;
      }
    }
  }
}

void CMainDoc::DeleteItem(CCPItem* item) {
  SetModifiedFlag();
  // Told before the deletion: the views still read the item's rectangle to repaint it, and hint 1
  // makes them drop it as their selection.
  UpdateAllViews(nullptr, 1, item);
  item->Delete(true);
}

void CMainDoc::OnEditClearAll() {
  while (GetItemCount() > 0) {
    // The position is fetched anew each turn, since the one from the last turn belonged to an item
    // that is now gone.
    POSITION position = GetStartPosition();
    winfw::CDocItem* item = GetNextItem(position);
    if (item->IsKindOf(RUNTIME_CLASS(COleClientItem))) {
      static_cast<winfw::COleClientItem*>(item)->Delete(true);
    } else {
      delete item;
    }
  }
  SetModifiedFlag();
  // Hint 0 without an object makes each CMainView clear its selection and repaint.
  UpdateAllViews(nullptr, 0, nullptr);
}

void CMainDoc::OnChangedViewList() {
  // Compares addresses and does not look inside the wanted view, which may already be destroyed.
  auto shown = [this](const CMainView* wanted) {
    POSITION position = GetFirstViewPosition();
    while (position != nullptr) {
      if (GetNextView(position) == wanted) return true;
    }
    return false;
  };
  // Items made in a view that has gone keep no pointer to it.
  POSITION position = GetStartPosition();
  while (COleClientItem* item = GetNextClientItem(position)) {
    auto* page_item = static_cast<CCPItem*>(item);
    if (page_item->item_view != nullptr && !shown(page_item->item_view)) page_item->item_view = nullptr;
  }
  // The first remaining CMainView takes over. If there is none the pointer stays null and
  // WriteThumbnail leaves the thumbnail out.
  if (document_view != nullptr && !shown(document_view)) {
    document_view = nullptr;
    position = GetFirstViewPosition();
    while (position != nullptr) {
      winfw::CView* view = GetNextView(position);
      if (view->IsKindOf(RUNTIME_CLASS(CMainView))) {
        document_view = static_cast<CMainView*>(view);
        break;
      }
    }
  }
  // Last: without views left the base closes the document, which deletes it.
  COleDocument::OnChangedViewList();
}

void CMainDoc::WriteThumbnail() {
  // Drawn through a view of this document that still exists.
  if (document_view == nullptr) return;
  win16::HGLOBAL picture = document_view->CreateThumbnail();
  if (picture == 0) return;
  uint32_t dib_size = win16::GlobalSize(picture);
  const auto* dib = static_cast<const uint8_t*>(win16::GlobalLock(picture));
  uint32_t header_size = records::Le32({dib, dib_size}, 0);
  // The table holds two colours, of 3 bytes each after the 12-byte header and 4 bytes after the
  // others. With the 40-byte header DdbToDib writes, the pixels start 48 bytes behind the file
  // header.
  uint32_t colours = header_size == 12 ? 6 : 8;
  uint8_t file_header[kThumbFileHeaderSize] = {};
  records::PutInt(file_header, kThumbType, kBitmapFileType);
  records::PutInt(file_header, kThumbFileSize, kThumbFileHeaderSize + dib_size);
  records::PutInt(file_header, kThumbReserved, 0);
  records::PutInt(file_header, kThumbBitsOffset, kThumbFileHeaderSize + header_size + colours);
  winfw::COleStreamFile stream;
  winfw::CFileException error;
  bool made = stream.CreateStream(*m_lpRootStg, "=isa",
                                  ole::STGM_CREATE | ole::STGM_READWRITE | ole::STGM_SHARE_EXCLUSIVE, &error);
  // A stream that could not be made is reported only at the end, after the picture's memory has
  // been unlocked and freed; a failed write frees it before throwing on.
  if (made) {
    try {
      stream.Write(file_header, sizeof file_header);
      stream.Write(dib, dib_size);
    } catch (CException&) {
      win16::GlobalUnlock(picture);
      win16::GlobalFree(picture);
      throw;
    }
  }
  win16::GlobalUnlock(picture);
  win16::GlobalFree(picture);
  if (!made) winfw::AfxThrowOleException(error.m_lOsError);
}

void CMainDoc::Serialize(CArchive& ar) {
  uint8_t header[kContentsHeaderSize] = {};
  if (ar.IsStoring()) {
    uint32_t count = 0;
    bool incomplete = false;
    POSITION position = GetStartPosition();
    while (winfw::COleClientItem* item = GetNextClientItem(position)) {
      // Blank items are left out of the count here and out of the list below. Both loops must skip
      // the same items, or the count would not match the records when the page is read.
      if (item->IsBlank()) {
        incomplete = true;
      } else {
        ++count;
      }
    }
    // The question comes before this method writes anything. An answer other than Yes leaves by an
    // exception, which ends the save.
    if (incomplete &&
        win16::MessageBox(0, kIncompleteQuestion, kCaption, win16::MB_YESNO | MB_ICONQUESTION) != win16::IDYES) {
      winfw::AfxThrowArchiveException(CArchiveException::generic);
    }
    m_lpRootStg->SetClass(CLSID_CoverPage);
    records::PutInt(header, kContentsSignature, kCoverPageSignature);
    // The header goes out in two parts, 2 bytes of signature and 4 of item count. The thumbnail
    // written in between goes to its own stream, so the two parts still lie next to each other in
    // the archive.
    ar.Write(header, 2);
    WriteThumbnail();
    records::PutInt(header, kContentsItemCount, count);
    ar.Write(header + 2, 4);
    position = GetStartPosition();
    while (winfw::COleClientItem* item = GetNextClientItem(position)) {
      if (!item->IsBlank()) ar.WriteObject(item);
    }
    return;
  }
  if (ar.Read(header, 2) != 2 || records::GetInt(header, kContentsSignature) != kCoverPageSignature) {
    winfw::AfxThrowArchiveException(CArchiveException::generic);
  }
  if (ar.Read(header + 2, 4) != 4) winfw::AfxThrowArchiveException(CArchiveException::endOfFile);
  auto count = static_cast<uint32_t>(records::GetInt(header, kContentsItemCount));
  for (uint32_t i = 0; i < count; ++i) {
    int before = GetItemCount();
    winfw::CObject* object = ar.ReadObject(RUNTIME_CLASS(CCPItem));
    // Each record is a new item; a null object or one read before is no item.
    if (object == nullptr || GetItemCount() != before + 1) {
      winfw::AfxThrowArchiveException(CArchiveException::badIndex);
    }
  }
}

BOOL CMainDoc::OnOpenDocument(const char* path) {
  DeleteContents();
  m_lpRootStg.reset();
  // Marked as changed during the load and cleared only after it has succeeded.
  SetModifiedFlag();
  try {
    ole::HRESULT hr = ole::StgOpenStorage(path, StorageOpenMode, m_lpRootStg);
    if (ole::FAILED(hr)) winfw::AfxThrowOleException(hr);
    LoadFromStorage();
    SetModifiedFlag(false);
  } catch (CException&) {
    // A failed open and a load that throws end alike: the items go first, then the root storage,
    // and the user gets one message.
    DeleteContents();
    m_lpRootStg.reset();
    win16::MessageBox(0, kInUseElsewhere, kCaption, win16::MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  SetPathName(path);
  return 1;
}

void CMainDoc::LoadFromStorage() { LoadContents("CONTENTS"); }

void CMainDoc::OnShowViews(BOOL visible) {
  COleDocument::OnShowViews(visible);
  if (visible && links_need_update) {
    // Cleared before the dialog runs, so that a further call while it is up does not start a
    // second one.
    links_need_update = false;
    // The document's links brought up to date once, embeddings left as they are.
    winfw::COleUpdateDialog update(this, 1, 1, 0, nullptr);
    update.DoModal();
  }
}

}  // namespace cover
