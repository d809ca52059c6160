#include "platform/winfw/ole_document.h"

#include <strings.h>

#include "platform/dos/drives.h"
#include "platform/winfw/ole_client_item.h"
#include "platform/winfw/ole_stream_file.h"

namespace winfw {

IMPLEMENT_DYNAMIC(COleDocument, CDocument)

COleDocument::COleDocument() = default;

COleDocument::~COleDocument() {
  DeleteContents();
  m_lpRootStg.reset();
}

void COleDocument::AddItem(CDocItem* item) {
  m_docItemList.AddTail(item);
  item->m_pDocument = this;
}

void COleDocument::RemoveItem(CDocItem* item) {
  if (POSITION at = m_docItemList.Find(item)) m_docItemList.RemoveAt(at);
  item->m_pDocument = nullptr;
}

COleClientItem* COleDocument::GetNextClientItem(POSITION& position) const {
  while (position != nullptr) {
    CDocItem* item = GetNextItem(position);
    if (item->IsKindOf(RUNTIME_CLASS(COleClientItem))) return static_cast<COleClientItem*>(item);
  }
  return nullptr;
}

COleClientItem* COleDocument::GetInPlaceActiveItem(CWnd* wnd) const {
  POSITION position = GetStartPosition();
  while (COleClientItem* item = GetNextClientItem(position)) {
    if (item->IsInPlaceActive() && (wnd == nullptr || static_cast<CWnd*>(item->GetActiveView()) == wnd)) return item;
  }
  return nullptr;
}

void COleDocument::DeleteContents() {
  while (!m_docItemList.IsEmpty()) {
    auto* item = static_cast<CDocItem*>(m_docItemList.GetHead());
    delete item;  // leaves the list itself
  }
}

BOOL COleDocument::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return 0;
  m_lpRootStg.reset();
  if (m_bCompoundFile && ole::FAILED(ole::StgCreateStorageInMemory(m_lpRootStg))) return 0;
  return 1;
}

BOOL COleDocument::OnOpenDocument(const char* path) {
  if (!m_bCompoundFile) return CDocument::OnOpenDocument(path);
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
  CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete, 512);
  ar.m_pDocument = this;
  try {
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
  ole::HRESULT hr = m_lpRootStg->Commit(ole::STGC_ONLYIFCURRENT);
  if (ole::FAILED(hr)) AfxThrowOleException(hr);
}

BOOL COleDocument::OnSaveDocument(const char* path) {
  if (!m_bCompoundFile) return CDocument::OnSaveDocument(path);
  bool same_file = false;
  if (m_lpRootStg && (m_lpRootStg->mode() & ole::kAccessMask) != ole::STGM_READ) {
    ole::STATSTG stat;
    m_lpRootStg->Stat(stat);
    dos::ResolvedPath resolved;
    same_file = dos::ResolvePath(path, resolved) == 0 && strcasecmp(resolved.dos.c_str(), stat.name.c_str()) == 0;
  }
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
