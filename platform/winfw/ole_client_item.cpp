#include "platform/winfw/ole_client_item.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win16/icons.h"
#include "platform/win16/menus.h"
#include "platform/win16/registry.h"
#include "platform/winfw/data_exchange.h"

namespace winfw {
namespace {

constexpr uint32_t kVersionMark = 0x00000100;

std::string StorageName(uint32_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "Embedding %lu", static_cast<unsigned long>(number));
  return name;
}

void Check(ole::HRESULT hr) {
  if (ole::FAILED(hr)) AfxThrowOleException(hr);
}

}  // namespace

IMPLEMENT_DYNAMIC(COleClientItem, CDocItem)

COleClientItem::COleClientItem(COleDocument* container) {
  if (container != nullptr) container->AddItem(this);
}

COleClientItem::~COleClientItem() {
  if (IsInPlaceActive()) RestoreMenus();
  if (object_) object_->SetClientSite(nullptr);
  if (object_) object_->Close();
  object_.reset();
  m_lpStorage.reset();
}

ole::CLSID COleClientItem::GetClassID() const {
  if (object_) return object_->GetClassId();
  if (m_lpStorage) {
    ole::STATSTG stat;
    m_lpStorage->Stat(stat);
    return stat.clsid;
  }
  return ole::CLSID{};
}

void COleClientItem::GetItemStorage(bool create) {
  COleDocument* document = GetDocument();
  if (document == nullptr || !document->m_lpRootStg) AfxThrowOleException(ole::STG_E_INVALIDPOINTER);
  ole::Storage& root = *document->m_lpRootStg;
  uint32_t access = (root.mode() & ole::kAccessMask) == ole::STGM_READ ? ole::STGM_READ : ole::STGM_READWRITE;
  uint32_t mode = ole::STGM_TRANSACTED | ole::STGM_SHARE_EXCLUSIVE | access;
  std::string name = StorageName(m_dwItemNumber);
  m_lpStorage.reset();
  Check(create ? root.CreateStorage(name, mode | ole::STGM_CREATE, m_lpStorage)
               : root.OpenStorage(name, mode, m_lpStorage));
  storage_root_ = &root;
}

bool COleClientItem::CreateNewItem(const ole::CLSID& clsid) {
  COleDocument* document = GetDocument();
  if (document == nullptr) return false;
  m_dwItemNumber = document->NextItemNumber();
  try {
    GetItemStorage(true);
  } catch (CException&) {
    return false;
  }
  if (ole::FAILED(ole::OleCreate(clsid, m_lpStorage, object_))) {
    m_lpStorage.reset();
    document->m_lpRootStg->DestroyElement(StorageName(m_dwItemNumber));
    object_.reset();
    return false;
  }
  m_nItemState = loadedState;
  AttachSite();
  return true;
}

bool COleClientItem::GetExtent(CSize* size, uint32_t aspect) {
  if (!object_) return false;
  ole::SIZEL extent;
  if (ole::FAILED(object_->GetExtent(aspect != 0 ? aspect : m_nDrawAspect, extent))) return false;
  size->cx = extent.cx;
  size->cy = extent.cy;
  return true;
}

bool COleClientItem::Draw(win16::HDC dc, const win16::RECT* bounds, uint32_t aspect) {
  if (!object_) return false;
  return ole::SUCCEEDED(object_->Draw(dc, *bounds, aspect != 0 ? aspect : m_nDrawAspect));
}

void COleClientItem::Close() {
  if (IsInPlaceActive()) Deactivate();
  if (object_ && m_nItemState == openState) object_->DoVerb(ole::OLEIVERB_HIDE);
  if (object_ && m_lpStorage && ole::SUCCEEDED(object_->Save(*m_lpStorage))) m_lpStorage->Commit();
  if (m_nItemState != emptyState) m_nItemState = loadedState;
}

void COleClientItem::GetUserType(USERCLASSTYPE type, CString& name) const {
  const std::string key = "CLSID\\" + GetClassID().ToString();
  char value[128];
  auto query = [&](const std::string& subkey) {
    win16::LONG size = sizeof value;
    return win16::RegQueryValue(win16::HKEY_CLASSES_ROOT, subkey.c_str(), value, &size) == win16::ERROR_SUCCESS &&
           value[0] != '\0';
  };
  name = (type == USERCLASSTYPE_SHORT && query(key + "\\AuxUserType\\2")) || query(key) ? value : "";
}

void COleClientItem::ReportError(int32_t sc) const {
  AfxMessageBox(sc == ole::E_OUTOFMEMORY ? "Out of memory." : "Failed to launch server application.",
                win16::MB_OK | win16::MB_ICONEXCLAMATION);
}

void AfxOleSetEditMenu(COleClientItem* item, win16::HMENU menu, UINT index, UINT first_verb, UINT last_verb) {
  win16::DeleteMenu(menu, index, win16::MF_BYPOSITION);
  if (item == nullptr) {
    win16::InsertMenu(menu, index, win16::MF_BYPOSITION | win16::MF_GRAYED, first_verb, "&Object");
    return;
  }
  const std::string verb_key = "CLSID\\" + item->GetClassID().ToString() + "\\Verb\\";
  std::vector<std::string> verbs;
  for (UINT n = 0; first_verb + n <= last_verb; ++n) {
    char value[128];
    win16::LONG size = sizeof value;
    if (win16::RegQueryValue(win16::HKEY_CLASSES_ROOT, (verb_key + std::to_string(n)).c_str(), value, &size) !=
        win16::ERROR_SUCCESS) {
      break;
    }
    std::string name = value;
    verbs.push_back(name.substr(0, name.find(',')));
  }
  if (verbs.empty()) verbs.push_back("&Edit");
  CString type;
  item->GetUserType(COleClientItem::USERCLASSTYPE_SHORT, type);
  const std::string object = type.IsEmpty() ? "&Object" : std::string(static_cast<const char*>(type)) + " &Object";
  if (verbs.size() == 1) {
    win16::InsertMenu(menu, index, win16::MF_BYPOSITION | win16::MF_STRING, first_verb, (verbs[0] + " " + object).c_str());
    return;
  }
  win16::HMENU popup = win16::CreatePopupMenu();
  for (size_t n = 0; n < verbs.size(); ++n) {
    win16::AppendMenu(popup, win16::MF_STRING, first_verb + static_cast<UINT>(n), verbs[n].c_str());
  }
  win16::InsertMenu(menu, index, win16::MF_BYPOSITION | win16::MF_POPUP, popup, object.c_str());
}

void COleClientItem::Delete(bool auto_delete) {
  Close();
  if (object_) object_->SetClientSite(nullptr);
  object_.reset();
  COleDocument* document = GetDocument();
  if (m_lpStorage && document != nullptr && document->m_lpRootStg.get() == storage_root_) {
    m_lpStorage.reset();
    document->m_lpRootStg->DestroyElement(StorageName(m_dwItemNumber));
  }
  m_lpStorage.reset();
  if (auto_delete) {
    delete this;
  } else if (document != nullptr) {
    document->RemoveItem(this);
  }
}

void COleClientItem::OnChange(OLE_NOTIFICATION, uint32_t) {}
void COleClientItem::OnGetItemPosition(CRect& position) { position = CRect(); }

void COleClientItem::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << kVersionMark << m_dwItemNumber << m_dwViewAdvise
       << static_cast<uint16_t>(m_bMoniker ? 1 : 0) << m_nDrawAspect;
    WriteItem(ar);
    return;
  }
  uint32_t version;
  ar >> version;
  if (version != kVersionMark) AfxThrowArchiveException(CArchiveException::generic);
  uint16_t flag;
  ar >> m_dwItemNumber >> m_dwViewAdvise >> flag >> m_nDrawAspect;
  m_bMoniker = (flag & 0xFF) != 0;
  auto* document = dynamic_cast<COleDocument*>(ar.m_pDocument);
  if (document != nullptr && GetDocument() == nullptr) document->AddItem(this);
  if (document != nullptr) document->UseItemNumber(m_dwItemNumber);
  ReadItem(ar);
}

void COleClientItem::WriteItem(CArchive& ar) {
  auto* document = dynamic_cast<COleDocument*>(ar.m_pDocument);
  if (document != nullptr && document->HasCompoundFile() && !ar.m_bForceFlat) {
    ole::Storage* root = document->m_lpRootStg.get();
    if (m_lpStorage && storage_root_ != root) {
      // The document moved to another file: the object's storage comes along.
      std::shared_ptr<ole::Storage> fresh;
      Check(root->CreateStorage(StorageName(m_dwItemNumber),
                                ole::STGM_TRANSACTED | ole::STGM_SHARE_EXCLUSIVE | ole::STGM_READWRITE |
                                    ole::STGM_CREATE,
                                fresh));
      Check(m_lpStorage->CopyTo(*fresh));
      m_lpStorage = fresh;
      storage_root_ = root;
    } else if (!m_lpStorage) {
      GetItemStorage(true);
    }
    SaveObject(*m_lpStorage);
    Check(m_lpStorage->Commit());
    return;
  }
  // Flat: the object's storage as the bytes of a compound file.
  std::shared_ptr<ole::Storage> flat;
  Check(ole::StgCreateStorageInMemory(flat));
  if (m_lpStorage) Check(m_lpStorage->CopyTo(*flat));
  SaveObject(*flat);
  std::vector<uint8_t> bytes;
  Check(flat->ToBytes(bytes));
  ar << static_cast<uint32_t>(bytes.size());
  ar.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
}

void COleClientItem::SaveObject(ole::Storage& storage) {
  if (!object_) return;
  const ole::HRESULT hr = object_->Save(storage);
  if (hr != ole::RPC_E_SERVER_DIED) {
    Check(hr);
    return;
  }
  // The object's server has gone: what it held since the last save is lost
  // with it, but the item stays as its stored data (already in the
  // storage, which the failed save left as it was) and is written back so.
  if (IsInPlaceActive()) Deactivate();
  object_->SetClientSite(nullptr);
  object_.reset();
  if (m_nItemState != emptyState) m_nItemState = loadedState;
}

void COleClientItem::ReadItem(CArchive& ar) {
  auto* document = dynamic_cast<COleDocument*>(ar.m_pDocument);
  if (document != nullptr && document->HasCompoundFile() && !ar.m_bForceFlat) {
    GetItemStorage(false);
  } else {
    uint32_t length;
    ar >> length;
    // In pieces: a length past the archive's end fails before its size is allocated.
    std::vector<uint8_t> bytes;
    uint8_t piece[4096];
    while (bytes.size() < length) {
      unsigned n = static_cast<unsigned>(std::min<size_t>(sizeof piece, length - bytes.size()));
      if (ar.Read(piece, n) != n) AfxThrowArchiveException(CArchiveException::endOfFile);
      bytes.insert(bytes.end(), piece, piece + n);
    }
    Check(ole::StgOpenStorageOnBytes(bytes, ole::STGM_TRANSACTED | ole::STGM_READWRITE | ole::STGM_SHARE_EXCLUSIVE,
                                     m_lpStorage));
    storage_root_ = nullptr;
  }
  // An object whose class has no server here stays as its stored data and
  // is written back as it was.
  ole::HRESULT hr = ole::OleLoad(m_lpStorage, object_);
  if (ole::FAILED(hr) && hr != ole::REGDB_E_CLASSNOTREG) AfxThrowOleException(hr);
  m_nItemState = loadedState;
  AttachSite();
}

void COleClientItem::AttachSite() {
  if (object_) object_->SetClientSite(&site_);
}

}  // namespace winfw
