/*
 * Keeps a document's list of embedded and linked items, routes the OLE commands to the selected
 * one, and loads and saves the document as a compound file. OnCmdMsg finds the view a command came
 * through and that view's selected item, then runs a verb or one of the object dialogs. With
 * m_bCompoundFile set, opening and saving go through the root storage m_lpRootStg, whose
 * "Contents" stream carries the serialized data; otherwise CDocument does the work. Loading and
 * saving need a root in place first, which the open, new and save handlers provide.
 */
#include "platform/winfw/ole_document.h"

#include "platform/winfw/ole_dialogs.h"

#include <strings.h>

#include "platform/dos/drives.h"
#include "platform/winfw/cmd_ui.h"
#include "platform/winfw/frames.h"
#include "platform/winfw/ole_client_item.h"
#include "platform/winfw/ole_stream_file.h"

namespace winfw {

IMPLEMENT_DYNAMIC(COleDocument, CDocument)

COleDocument::COleDocument() = default;

COleDocument::~COleDocument() {
  // The items are deleted while the root storage is still held. Called from a destructor, this
  // never reaches a derived class's override.
  DeleteContents();
  m_lpRootStg.reset();
}

void COleDocument::AddItem(CDocItem* item) {
  // The list does not check for duplicates, so an item must not be added twice.
  m_docItemList.AddTail(item);
  item->m_pDocument = this;
}

// Only unlinks the item and does not delete it. An item that is not in the list is tolerated, and
// its back pointer is cleared all the same.
void COleDocument::RemoveItem(CDocItem* item) {
  if (POSITION at = m_docItemList.Find(item)) m_docItemList.RemoveAt(at);
  item->m_pDocument = nullptr;
}

// Skips items of other kinds. The position is already past the returned item, so passing it back
// in continues the walk; null means the list is exhausted.
COleClientItem* COleDocument::GetNextClientItem(POSITION& position) const {
  while (position != nullptr) {
    CDocItem* item = GetNextItem(position);
    if (item->IsKindOf(RUNTIME_CLASS(COleClientItem))) return static_cast<COleClientItem*>(item);
  }
  return nullptr;
}

COleClientItem* COleDocument::GetInPlaceActiveItem(CWnd* view) const {
  POSITION position = GetStartPosition();
  while (COleClientItem* item = GetNextClientItem(position)) {
    if (item->IsInPlaceActive() && item->GetActiveView() == view) return item;
  }
  return nullptr;
}

COleClientItem* COleDocument::GetPrimarySelectedItem(CView* view) const {
  if (view == nullptr) return nullptr;
  POSITION position = GetStartPosition();
  while (COleClientItem* item = GetNextClientItem(position)) {
    if (view->IsSelected(item)) return item;
  }
  return nullptr;
}

// The view a command came through: the active view of the main window's
// active frame when it shows this document, else the first that has a
// selection.
CView* COleDocument::CommandView() const {
  CView* view = nullptr;
  CWinApp* app = AfxGetApp();
  // The cast gives null for a missing application, a missing main window or one that is not a
  // frame, and the search below then decides.
  if (auto* main = dynamic_cast<CFrameWnd*>(app != nullptr ? app->m_pMainWnd : nullptr)) {
    CFrameWnd* frame = main->GetActiveFrame();
    if (frame != nullptr && frame->GetActiveView() != nullptr && frame->GetActiveView()->GetDocument() == this)
      view = frame->GetActiveView();
  }
  // Does not run at all when the active view was taken, even if that view has nothing selected.
  for (POSITION p = GetFirstViewPosition(); view == nullptr && p != nullptr;) {
    CView* each = GetNextView(p);
    if (GetPrimarySelectedItem(each) != nullptr) view = each;
  }
  return view;
}

BOOL COleDocument::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler_info) {
  // These three ids are taken out before the verb range test, which would otherwise pass them to
  // CDocument.
  if (id == ID_OLE_EDIT_LINKS || id == ID_OLE_EDIT_CONVERT || id == ID_OLE_EDIT_CHANGE_ICON)
    return OnOleDialogCommand(id, code, extra, handler_info);
  if (id < ID_OLE_VERB_FIRST || id > ID_OLE_VERB_LAST) return CDocument::OnCmdMsg(id, code, extra, handler_info);
  CView* view = CommandView();
  COleClientItem* item = GetPrimarySelectedItem(view);
  if (code == CN_UPDATE_COMMAND_UI) {
    auto* ui = static_cast<CCmdUI*>(extra);
    // The verb entries are rebuilt once, on the update of the first verb id as a plain menu entry,
    // not for a popup or a control outside a menu.
    if (ui->m_pMenu != 0 && ui->m_pSubMenu == 0 && id == ID_OLE_VERB_FIRST) {
      AfxOleSetEditMenu(item, ui->m_pMenu, ui->m_nIndex, ID_OLE_VERB_FIRST, ID_OLE_VERB_LAST);
    }
    ui->Enable(item != nullptr);
    return 1;
  }
  if (code != CN_COMMAND) return 0;
  // A caller passing handler_info only asks who would handle the command, so the target is
  // reported and nothing is run.
  if (handler_info != nullptr) {
    handler_info->pTarget = this;
    return 1;
  }
  if (item == nullptr) return 1;
  try {
    // The offset from the first id is the verb number: ID_OLE_VERB_FIRST + 2 runs verb 2.
    item->DoVerb(static_cast<int32_t>(id - ID_OLE_VERB_FIRST), view);
  } catch (CException&) {
    win16::MessageBeep(0);  // the object refused the verb
  }
  return 1;
}

// Links: offered while the document has a link. Convert: for a selected
// embedded object. Change Icon: for a selected object.
BOOL COleDocument::OnOleDialogCommand(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler_info) {
  CView* view = CommandView();
  COleClientItem* item = GetPrimarySelectedItem(view);
  bool enabled = false;
  if (id == ID_OLE_EDIT_LINKS) {
    POSITION position = GetStartPosition();
    while (COleClientItem* each = GetNextClientItem(position)) enabled = enabled || each->GetType() == COleClientItem::OT_LINK;
  } else if (id == ID_OLE_EDIT_CONVERT) {
    enabled = item != nullptr && item->GetType() == COleClientItem::OT_EMBEDDED;
  } else {
    enabled = item != nullptr;
  }
  if (code == CN_UPDATE_COMMAND_UI) {
    static_cast<CCmdUI*>(extra)->Enable(enabled);
    return 1;
  }
  if (code != CN_COMMAND) return 0;
  if (handler_info != nullptr) {
    handler_info->pTarget = this;
    return 1;
  }
  // A command can arrive without a preceding update, so the state is tested again; a disabled one
  // is consumed without effect. Past this point item is non-null for Convert and Change Icon.
  if (!enabled) return 1;
  if (id == ID_OLE_EDIT_LINKS) {
    COleLinksDialog dialog(this, view);
    dialog.DoModal();
    // Redraws whatever the dialog returned, because links can be updated or broken while it is
    // still open.
    UpdateAllViews(nullptr);
  } else if (id == ID_OLE_EDIT_CONVERT) {
    COleConvertDialog dialog(item, 0, nullptr, view);
    // Cancelling skips DoConvert, and only a conversion that succeeded marks the document
    // modified.
    if (dialog.DoModal() == win16::IDOK && dialog.DoConvert(item)) {
      SetModifiedFlag();
      UpdateAllViews(nullptr, 0, item);
    }
  } else {
    COleChangeIconDialog dialog(item, 0, view);
    if (dialog.DoModal() == win16::IDOK && dialog.DoChangeIcon(item)) {
      SetModifiedFlag();
      UpdateAllViews(nullptr, 0, item);
    }
  }
  return 1;
}

void COleDocument::DeleteContents() {
  // The loop ends only because an item's destructor takes it off the list; the head is fetched
  // afresh each time, so no position outlives a deletion.
  while (!m_docItemList.IsEmpty()) {
    auto* item = static_cast<CDocItem*>(m_docItemList.GetHead());
    delete item;  // leaves the list itself
  }
}

BOOL COleDocument::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return 0;
  m_lpRootStg.reset();
  // A new document has no file yet, so its root storage lives in memory until a save creates one
  // on disk.
  if (m_bCompoundFile && ole::FAILED(ole::StgCreateStorageInMemory(m_lpRootStg))) return 0;
  return 1;
}

BOOL COleDocument::OnOpenDocument(const char* path) {
  if (!m_bCompoundFile) return CDocument::OnOpenDocument(path);
  // The old contents go before the file is tried, so a failed open leaves the document empty and
  // without a root.
  DeleteContents();
  m_lpRootStg.reset();
  try {
    ole::HRESULT hr = ole::StgOpenStorage(path, StorageOpenMode, m_lpRootStg);
    if (ole::FAILED(hr)) AfxThrowOleException(hr);
    LoadFromStorage();
  } catch (CException&) {
    DeleteContents();
    m_lpRootStg.reset();
    return 0;
  }
  SetPathName(path);
  SetModifiedFlag(false);
  return 1;
}

void COleDocument::LoadFromStorage() { LoadContents("Contents"); }

void COleDocument::LoadContents(const char* stream_name) {
  // The stream takes the access its storage was opened with: a read-write
  // open inside a read-only storage would be refused.
  uint32_t access = m_lpRootStg->mode() & ole::kAccessMask;
  COleStreamFile file;
  CFileException error;
  if (!file.OpenStream(*m_lpRootStg, stream_name, access | ole::STGM_SHARE_EXCLUSIVE, &error)) throw error;
  CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete, 512);
  ar.m_pDocument = this;
  ar.m_bForceFlat = false;
  try {
    Serialize(ar);
    ar.Close();
    file.Close();
  } catch (...) {
    file.Abort();
    DeleteContents();
    ar.Abort();
    // Rethrown with its own type, so OnOpenDocument can catch it as a CException and return 0.
    throw;
  }
}

void COleDocument::SaveToStorage(CObject* object) {
  COleStreamFile file;
  CFileException error;
  if (!file.CreateStream(*m_lpRootStg, "Contents",
                         ole::STGM_CREATE | ole::STGM_WRITE | ole::STGM_SHARE_EXCLUSIVE, &error)) {
    throw error;
  }
  // With bNoFlushOnDelete the archive's destructor writes nothing during unwinding, so the
  // explicit Close below is what flushes the buffer.
  CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete, 512);
  ar.m_pDocument = this;
  try {
    // A given object is written to "Contents" in place of the document's own data.
    if (object != nullptr) {
      object->Serialize(ar);
    } else {
      Serialize(ar);
    }
    ar.Close();
    file.Close();
  } catch (...) {
    ar.Abort();
    file.Abort();
    throw;
  }
  // Comes after the stream is closed, so the commit covers all its data. In a transacted root
  // nothing reaches the file before this, and STGC_ONLYIFCURRENT refuses if someone else has
  // committed meanwhile.
  ole::HRESULT hr = m_lpRootStg->Commit(ole::STGC_ONLYIFCURRENT);
  if (ole::FAILED(hr)) AfxThrowOleException(hr);
}

BOOL COleDocument::OnSaveDocument(const char* path) {
  if (!m_bCompoundFile) return CDocument::OnSaveDocument(path);
  bool same_file = false;
  // A root opened read-only is never reused for saving.
  if (m_lpRootStg && (m_lpRootStg->mode() & ole::kAccessMask) != ole::STGM_READ) {
    ole::STATSTG stat;
    m_lpRootStg->Stat(stat);
    dos::ResolvedPath resolved;
    // Compared without case, as DOS names are: c:\a.doc matches C:\A.DOC. A path that cannot be
    // resolved counts as a different file.
    same_file = dos::ResolvePath(path, resolved) == 0 && strcasecmp(resolved.dos.c_str(), stat.name.c_str()) == 0;
  }
  // This second reference keeps the previous storage open while the new one is written, and lets a
  // failed save put it back.
  std::shared_ptr<ole::Storage> old_root = m_lpRootStg;
  if (!same_file) {
    std::shared_ptr<ole::Storage> fresh;
    ole::HRESULT hr = ole::StgCreateDocfile(
        path, ole::STGM_CREATE | ole::STGM_READWRITE | ole::STGM_SHARE_DENY_WRITE | ole::STGM_TRANSACTED, fresh);
    if (ole::FAILED(hr)) return 0;
    m_lpRootStg = fresh;
  }
  try {
    SaveToStorage();
  } catch (CException&) {
    m_lpRootStg = old_root;
    return 0;
  }
  SetPathName(path);
  SetModifiedFlag(false);
  return 1;
}

}  // namespace winfw
