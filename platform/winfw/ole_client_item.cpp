/*
 * Implements an embedded, linked or static object inside a container document, keeping the
 * object's data in a storage of its own and the live object beside it. The creating calls funnel
 * into MakeInNewStorage, which takes a number from the document, opens a storage named by that
 * number and lets a callback fill it. Serialize writes a small header and leaves the data to
 * WriteItem and ReadItem, which use either a sub-storage of the document's compound file or a byte
 * block in the archive. The member storage_root_ records which root the storage lives in, and
 * saving, deleting and linking depend on it. GetClipboardData renders the item into several
 * formats, and clipboard, drag and drop and link freezing share it.
 */
#include "platform/winfw/ole_client_item.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win16/gdi.h"
#include "platform/win16/icons.h"
#include "platform/win16/menus.h"
#include "platform/win16/metafile.h"
#include "platform/win16/registry.h"
#include "platform/winfw/data_exchange.h"
#include "platform/winfw/ole_data_source.h"

namespace winfw {
namespace {

// Serialize writes this mark first and refuses an item that starts with another value.
constexpr uint32_t kVersionMark = 0x00000100;

// The element name under the document's root, so item number 7 is stored as "Embedding 7".
// Creating, copying, deleting and linking must agree on this name, because it is rebuilt from the
// number whenever it is needed.
std::string StorageName(uint32_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "Embedding %lu", static_cast<unsigned long>(number));
  return name;
}

// Turns a failed result into an OLE exception, so callers of Serialize see failures as exceptions,
// while the creating calls catch them or test results and answer false.
void Check(ole::HRESULT hr) {
  if (ole::FAILED(hr)) AfxThrowOleException(hr);
}

}  // namespace

IMPLEMENT_DYNAMIC(COleClientItem, CDocItem)

COleClientItem::COleClientItem(COleDocument* container) {
  // Without a container the item has no document yet; Serialize adds it to the archive's document
  // when it is read.
  if (container != nullptr) container->AddItem(this);
}

COleClientItem::~COleClientItem() {
  // The icon picture belongs to the item, so it is freed here and copied wherever it is handed on.
  if (iconic_ != 0) ole::FreeDataBlock(win16::CF_METAFILEPICT, iconic_);
  if (IsInPlaceActive()) RestoreMenus();
  // The site is a member of this item, so the object is detached from it before Close and can't
  // call back into an item that is being destroyed. Nothing is saved here; Close of the item or
  // Serialize does that.
  if (object_) object_->SetClientSite(nullptr);
  if (object_) object_->Close();
  object_.reset();
  m_lpStorage.reset();
}

// The live object answers first, then the class recorded in the storage. This lets an item whose
// server is not installed still report its class; with neither, the null class id comes back.
ole::CLSID COleClientItem::GetClassID() const {
  if (object_) return object_->GetClassId();
  if (m_lpStorage) {
    ole::STATSTG stat;
    m_lpStorage->Stat(stat);
    return stat.clsid;
  }
  return ole::CLSID{};
}

// Opens or creates the item's element under the document's root and throws when there is no
// document, no root or the storage call fails. The caller must have set m_dwItemNumber, since the
// name comes from it.
void COleClientItem::GetItemStorage(bool create) {
  COleDocument* document = GetDocument();
  if (document == nullptr || !document->m_lpRootStg) AfxThrowOleException(ole::STG_E_INVALIDPOINTER);
  ole::Storage& root = *document->m_lpRootStg;
  // The element can't be opened with more access than its root, so a document opened read-only
  // gives read-only item storages.
  uint32_t access = (root.mode() & ole::kAccessMask) == ole::STGM_READ ? ole::STGM_READ : ole::STGM_READWRITE;
  uint32_t mode = ole::STGM_TRANSACTED | ole::STGM_SHARE_EXCLUSIVE | access;
  std::string name = StorageName(m_dwItemNumber);
  // Released before the new open, because the element is opened for exclusive use and a handle
  // still held on it would make that fail.
  m_lpStorage.reset();
  Check(create ? root.CreateStorage(name, mode | ole::STGM_CREATE, m_lpStorage)
               : root.OpenStorage(name, mode, m_lpStorage));
  // Set only after success, so it names the root that m_lpStorage was really opened from.
  storage_root_ = &root;
}

bool COleClientItem::CreateNewItem(const ole::CLSID& clsid) {
  // The callback reads m_lpStorage through this item when it runs, which is after MakeInNewStorage
  // has put the new storage there.
  return MakeInNewStorage([&] { return ole::OleCreate(clsid, m_lpStorage, object_); });
}

// An aspect of 0 stands for the item's own draw aspect, here and in Draw. The size is left
// untouched when false is returned.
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

// Ends editing in place first, then hides an object open in its own window, and only then saves,
// so that the last edits are in the data. The storage is transacted: without the Commit the save
// would be dropped, and after a failed save nothing is committed.
void COleClientItem::Close() {
  if (IsInPlaceActive()) Deactivate();
  if (object_ && m_nItemState == openState) object_->DoVerb(ole::OLEIVERB_HIDE);
  if (object_ && m_lpStorage && ole::SUCCEEDED(object_->Save(*m_lpStorage))) m_lpStorage->Commit();
  // An item that never received an object stays empty rather than becoming loaded.
  if (m_nItemState != emptyState) m_nItemState = loadedState;
}

void COleClientItem::ReportError(int32_t sc) const {
  AfxMessageBox(sc == ole::E_OUTOFMEMORY ? "Out of memory." : "Failed to launch server application.",
                win16::MB_OK | win16::MB_ICONEXCLAMATION);
}

// Replaces the menu entry at the given position by the item's verbs: a greyed entry without an
// item, a single command for one verb, or a pop-up for several. Verb n gets the command id
// first_verb + n, so with first_verb 100 the third verb sends 102.
void AfxOleSetEditMenu(COleClientItem* item, win16::HMENU menu, UINT index, UINT first_verb, UINT last_verb) {
  win16::DeleteMenu(menu, index, win16::MF_BYPOSITION);
  if (item == nullptr) {
    win16::InsertMenu(menu, index, win16::MF_BYPOSITION | win16::MF_GRAYED, first_verb, "&Object");
    return;
  }
  const std::string verb_key = "CLSID\\" + item->GetClassID().ToString() + "\\Verb\\";
  std::vector<std::string> verbs;
  // Verbs are read from number 0 upward until one is missing or the id range is used up; verbs
  // after a gap in the numbering are not listed.
  for (UINT n = 0; first_verb + n <= last_verb; ++n) {
    char value[128];
    win16::LONG size = sizeof value;
    if (win16::RegQueryValue(win16::HKEY_CLASSES_ROOT, (verb_key + std::to_string(n)).c_str(), value, &size) !=
        win16::ERROR_SUCCESS) {
      break;
    }
    std::string name = value;
    // The registry value holds the name and then flags after commas, so "&Edit,0,2" gives "&Edit".
    // Without a comma find returns npos and the whole value is kept.
    verbs.push_back(name.substr(0, name.find(',')));
  }
  // A class that registers no verbs still gets one usable command, sent as first_verb.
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

// Removes the object and its stored data. With auto_delete the item itself is destroyed, so the
// caller must not use it afterwards; otherwise it is only taken out of the document.
void COleClientItem::Delete(bool auto_delete) {
  Close();
  if (object_) object_->SetClientSite(nullptr);
  object_.reset();
  COleDocument* document = GetDocument();
  // The element is destroyed only when the storage belongs to the document's present root.
  // Otherwise an element of the same name there could be another item's data.
  if (m_lpStorage && document != nullptr && document->m_lpRootStg.get() == storage_root_) {
    // Our handle has to go before the element it refers to is destroyed.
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

// The base does nothing here. UpdateLink, SetLinkSource, FreezeLink and ConvertTo call it after
// the object has changed.
void COleClientItem::OnChange(OLE_NOTIFICATION, uint32_t) {}
void COleClientItem::OnGetItemPosition(CRect& position) { position = CRect(); }

// The header is mark, number, advise value, a 16-bit link flag and the draw aspect. Reading must
// keep this order and these widths, or the object data that follows is misread.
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
  // Only the low byte of the flag counts on reading.
  m_bMoniker = (flag & 0xFF) != 0;
  auto* document = dynamic_cast<COleDocument*>(ar.m_pDocument);
  // The item must have its document and number before ReadItem, because GetItemStorage finds the
  // root through the document and the element through the number.
  if (document != nullptr && GetDocument() == nullptr) document->AddItem(this);
  if (document != nullptr) document->UseItemNumber(m_dwItemNumber);
  ReadItem(ar);
}

// With a compound file the archive receives no object data at all: it goes into the item's own
// storage under the root. For a flat archive the storage is packed into bytes and written after a
// 32-bit length.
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
      // The copy carries over everything stored, even for an item with no live object. The old
      // storage is the source, so m_lpStorage is replaced only afterwards.
      Check(m_lpStorage->CopyTo(*fresh));
      m_lpStorage = fresh;
      storage_root_ = root;
    } else if (!m_lpStorage) {
      GetItemStorage(true);
    }
    SaveObject(*m_lpStorage);
    // This publishes the item's changes to the root storage; committing the root itself is not
    // done here.
    Check(m_lpStorage->Commit());
    return;
  }
  // Flat: the object's storage as the bytes of a compound file.
  std::shared_ptr<ole::Storage> flat;
  Check(ole::StgCreateStorageInMemory(flat));
  // The stored data goes in first and the live object's save lands on top, so an item without a
  // running object still writes its last known data.
  if (m_lpStorage) Check(m_lpStorage->CopyTo(*flat));
  SaveObject(*flat);
  std::vector<uint8_t> bytes;
  Check(flat->ToBytes(bytes));
  ar << static_cast<uint32_t>(bytes.size());
  ar.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
}

void COleClientItem::SaveObject(ole::Storage& storage) {
  // Without a live object the storage already holds all there is.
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

// The counterpart of WriteItem, choosing between the two forms by the same test, so both sides
// must see the same document kind and m_bForceFlat setting.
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
      // A length of 10000 is read as 4096, 4096 and 1808 bytes; a length of 0 skips the loop.
      unsigned n = static_cast<unsigned>(std::min<size_t>(sizeof piece, length - bytes.size()));
      if (ar.Read(piece, n) != n) AfxThrowArchiveException(CArchiveException::endOfFile);
      bytes.insert(bytes.end(), piece, piece + n);
    }
    Check(ole::StgOpenStorageOnBytes(bytes, ole::STGM_TRANSACTED | ole::STGM_READWRITE | ole::STGM_SHARE_EXCLUSIVE,
                                     m_lpStorage));
    // The storage lives in memory and belongs to no root. A later save into a compound file
    // therefore sees a different root and copies it there.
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

// ----------------------------------------------------------------- data transfer

namespace {

// Feeds ToHimetric, which divides by the result, so a device that reports 0 or less is taken as
// 96. At 96 dots, 48 units become 48 * 2540 / 96 = 1270 HIMETRIC.
int ScreenDotsPerInch(bool horizontal) {
  win16::HDC screen = win16::GetDC(0);
  const int dpi = win16::GetDeviceCaps(screen, horizontal ? win16::LOGPIXELSX : win16::LOGPIXELSY);
  win16::ReleaseDC(0, screen);
  return dpi > 0 ? dpi : 96;
}

// Client units of the screen to HIMETRIC.
int32_t ToHimetric(int v, bool horizontal) { return static_cast<int32_t>(v) * 2540 / ScreenDotsPerInch(horizontal); }

}  // namespace

// The number is drawn first because the storage name needs it, then the storage is made, then the
// callback creates the object in it. On failure the half-filled element is removed from the
// document's file again; the number is not given back.
bool COleClientItem::MakeInNewStorage(const std::function<ole::HRESULT()>& make) {
  COleDocument* document = GetDocument();
  if (document == nullptr) return false;
  m_dwItemNumber = document->NextItemNumber();
  try {
    GetItemStorage(true);
  } catch (CException&) {
    return false;
  }
  object_.reset();
  // A callback that reports success but leaves no object counts as a failure too.
  if (ole::FAILED(make()) || !object_) {
    object_.reset();
    m_lpStorage.reset();
    if (document->m_lpRootStg) document->m_lpRootStg->DestroyElement(StorageName(m_dwItemNumber));
    return false;
  }
  m_nItemState = loadedState;
  AttachSite();
  return true;
}

BOOL COleClientItem::CreateFromData(COleDataObject* data, OLERENDER, win16::UINT) {
  if (data == nullptr || data->GetIDataObject() == nullptr) return 0;
  return MakeInNewStorage([&] { return ole::OleCreateFromData(*data->GetIDataObject(), m_lpStorage, object_); });
}

BOOL COleClientItem::CreateLinkFromData(COleDataObject* data, OLERENDER, win16::UINT) {
  if (data == nullptr || data->GetIDataObject() == nullptr) return 0;
  if (!MakeInNewStorage([&] { return ole::OleCreateLinkFromData(*data->GetIDataObject(), m_lpStorage, object_); }))
    return 0;
  // Set only once the link exists; Serialize stores it as the link flag.
  m_bMoniker = true;
  return 1;
}

BOOL COleClientItem::CreateStaticFromData(COleDataObject* data, OLERENDER, win16::UINT) {
  if (data == nullptr || data->GetIDataObject() == nullptr) return 0;
  return MakeInNewStorage(
      [&] { return ole::OleCreateStaticFromData(*data->GetIDataObject(), m_lpStorage, object_); });
}

// The source may have a live object, only stored data, or both. Its storage is copied first; then
// a live object is cloned, which brings its present state, and otherwise the copy is loaded.
BOOL COleClientItem::CreateCloneFrom(COleClientItem* source) {
  if (source == nullptr || (!source->object_ && !source->m_lpStorage)) return 0;
  const bool made = MakeInNewStorage([&] {
    if (source->m_lpStorage) {
      if (ole::HRESULT hr = source->m_lpStorage->CopyTo(*m_lpStorage); ole::FAILED(hr)) return hr;
    }
    if (source->object_) return ole::OleCreateClone(*source->object_, m_lpStorage, object_);
    return ole::OleLoad(m_lpStorage, object_);
  });
  if (!made) return 0;
  m_nDrawAspect = source->m_nDrawAspect;
  m_bMoniker = source->m_bMoniker;
  // Each item frees its own icon picture, so the clone needs a separate block rather than the same
  // handle.
  if (source->iconic_ != 0) SetIconicMetafile(ole::CopyDataBlock(win16::CF_METAFILEPICT, source->iconic_));
  return 1;
}

BOOL COleClientItem::CreateFromFile(const char* path, const ole::CLSID& clsid) {
  if (path == nullptr) return 0;
  // A compound file is the object's storage, of the class it names (or the
  // chosen one when it names none); a file of any other kind is no object.
  return MakeInNewStorage([&] {
    std::shared_ptr<ole::Storage> file;
    ole::HRESULT hr = ole::StgOpenStorage(path, ole::STGM_TRANSACTED | ole::STGM_READ | ole::STGM_SHARE_DENY_NONE, file);
    if (ole::SUCCEEDED(hr)) hr = file->CopyTo(*m_lpStorage);
    file.reset();
    ole::STATSTG stat;
    // The chosen class is stamped only on a storage that names none, so a file's own class wins
    // over the clsid argument.
    if (ole::SUCCEEDED(hr) && ole::SUCCEEDED(m_lpStorage->Stat(stat)) && stat.clsid.IsNull()) hr = m_lpStorage->SetClass(clsid);
    return ole::SUCCEEDED(hr) ? ole::OleLoad(m_lpStorage, object_) : hr;
  });
}

// A link names the file's path and the element in it, so the document must have a path, be a
// compound file, and hold this item's storage under its present root. An item read from a flat
// archive fails the last test until it is saved into a compound file.
bool COleClientItem::CanLinkTo() const {
  const COleDocument* document = GetDocument();
  return document != nullptr && !document->GetPathName().IsEmpty() && document->HasCompoundFile() &&
         GetType() == OT_EMBEDDED && m_lpStorage != nullptr && storage_root_ == document->m_lpRootStg.get();
}

// A link is recognised by its live object, and a static picture by its class id, which can also
// come from the storage alone.
COleClientItem::OLE_OBJTYPE COleClientItem::GetType() const {
  if (!object_ && !m_lpStorage) return OT_UNKNOWN;
  if (dynamic_cast<ole::LinkedObject*>(object_.get()) != nullptr) return OT_LINK;
  if (GetClassID() == ole::CLSID_StaticMetafile) return OT_STATIC;
  return OT_EMBEDDED;
}

// The short and application names are looked up under the class's AuxUserType keys 2 and 3. If
// such a key is missing, the full name stored at the class key itself is used instead.
void COleClientItem::GetUserType(USERCLASSTYPE type, CString& name) const {
  name = "";
  const ole::CLSID clsid = GetClassID();
  if (clsid == ole::CLSID_StaticMetafile) {
    name = type == USERCLASSTYPE_SHORT ? "Picture" : "Picture (Metafile)";
    return;
  }
  char text[256] = {};
  win16::LONG size = sizeof text;
  std::string key = "CLSID\\" + clsid.ToString();
  if (type == USERCLASSTYPE_SHORT) key += "\\AuxUserType\\2";
  if (type == USERCLASSTYPE_APPNAME) key += "\\AuxUserType\\3";
  if (win16::RegQueryValue(win16::HKEY_CLASSES_ROOT, key.c_str(), text, &size) != win16::ERROR_SUCCESS &&
      type != USERCLASSTYPE_FULL) {
    // The first query may have overwritten size, which goes in as the buffer's capacity, so it is
    // set again.
    size = sizeof text;
    win16::RegQueryValue(win16::HKEY_CLASSES_ROOT, ("CLSID\\" + clsid.ToString()).c_str(), text, &size);
  }
  name = text;
}

// For an item that is no link there is nothing to fetch, and the answer only tells whether it has
// an object.
BOOL COleClientItem::UpdateLink() {
  auto* linked = dynamic_cast<ole::LinkedObject*>(object_.get());
  if (linked == nullptr) return object_ ? 1 : 0;
  const bool ok = ole::SUCCEEDED(linked->Update());
  if (ok) OnChange(OLE_CHANGED, m_nDrawAspect);
  return ok ? 1 : 0;
}

BOOL COleClientItem::IsLinkUpToDate() const {
  auto* linked = dynamic_cast<const ole::LinkedObject*>(object_.get());
  // Anything that is not a loaded link counts as up to date.
  return linked == nullptr || linked->UpToDate() ? 1 : 0;
}

bool COleClientItem::GetLinkSource(ole::LinkSource* link) const {
  auto* linked = dynamic_cast<const ole::LinkedObject*>(object_.get());
  if (linked == nullptr) return false;
  *link = linked->Link();
  return true;
}

BOOL COleClientItem::SetLinkSource(const ole::LinkSource& link) {
  auto* linked = dynamic_cast<ole::LinkedObject*>(object_.get());
  if (linked == nullptr) return 0;
  const bool ok = ole::SUCCEEDED(linked->SetLink(link));
  if (ok) OnChange(OLE_CHANGED, m_nDrawAspect);
  return ok ? 1 : 0;
}

// Turns a link into a static picture of what it shows now. GetClipboardData renders the picture,
// and the link is left alone if that throws or yields no metafile.
BOOL COleClientItem::FreezeLink() {
  if (GetType() != OT_LINK || !m_lpStorage) return 0;
  COleDataSource source;
  try {
    GetClipboardData(&source);
  } catch (CException&) {
    return 0;
  }
  if (!source.IsDataAvailable(win16::CF_METAFILEPICT)) return 0;
  std::shared_ptr<ole::OleObject> picture;
  m_lpStorage->DestroyElement("LinkSource");
  if (ole::FAILED(ole::OleCreateStaticFromData(*source.GetDataObject(), m_lpStorage, picture))) return 0;
  object_->Close();
  object_ = picture;
  AttachSite();
  m_bMoniker = false;
  OnChange(OLE_CHANGED, m_nDrawAspect);
  return 1;
}

// Takes ownership of the picture and frees the one held before. Passing the same handle again
// keeps it, and passing 0 clears it.
void COleClientItem::SetIconicMetafile(win16::HGLOBAL picture) {
  if (iconic_ != 0 && iconic_ != picture) ole::FreeDataBlock(win16::CF_METAFILEPICT, iconic_);
  iconic_ = picture;
}

BOOL COleClientItem::ConvertTo(const ole::CLSID& clsid) {
  if (!m_lpStorage || GetType() != OT_EMBEDDED) return 0;
  if (object_) {
    // The new class is loaded from the storage, so the live object's latest data has to be there
    // first. A failed save returns before the class is changed.
    if (ole::FAILED(object_->Save(*m_lpStorage))) return 0;
    object_->Close();
  }
  std::shared_ptr<ole::OleObject> converted;
  const ole::CLSID before = GetClassID();
  m_lpStorage->SetClass(clsid);
  if (ole::FAILED(ole::OleLoad(m_lpStorage, converted))) {
    m_lpStorage->SetClass(before);
    ole::OleLoad(m_lpStorage, object_);
    return 0;
  }
  object_ = converted;
  AttachSite();
  OnChange(OLE_CHANGED, m_nDrawAspect);
  return 1;
}

void COleClientItem::UseFreshItemNumber() {
  COleDocument* document = GetDocument();
  if (document == nullptr) return;
  m_dwItemNumber = document->NextItemNumber();
  // A storage of the document's file under the old number is not this item's.
  if (storage_root_ != nullptr) storage_root_ = nullptr;
}

// Offers the item as an embedding, a descriptor, a link source, a metafile and an icon, as far as
// each applies. Failures in the first three throw, while a missing picture is simply left out.
void COleClientItem::GetClipboardData(COleDataSource* source, BOOL include_link, const CPoint* offset,
                                      const CSize* size) {
  // The object as an embedding: its storage, with the object's latest data,
  // as a compound file's bytes.
  std::shared_ptr<ole::Storage> flat;
  ole::HRESULT hr = ole::StgCreateStorageInMemory(flat);
  if (ole::SUCCEEDED(hr) && m_lpStorage) hr = m_lpStorage->CopyTo(*flat);
  // Saved into the memory copy, so the item's own storage and its transaction are not touched by a
  // copy to the clipboard.
  if (ole::SUCCEEDED(hr) && object_) hr = object_->Save(*flat);
  std::vector<uint8_t> bytes;
  if (ole::SUCCEEDED(hr)) hr = flat->ToBytes(bytes);
  if (ole::FAILED(hr)) AfxThrowOleException(hr);
  // A static picture has no server to edit it, so it is not offered as an embedding; the
  // descriptor and the picture still are.
  if (GetType() != OT_STATIC) {
    win16::HGLOBAL embed = ole::SharedBlock(bytes.data(), bytes.size());
    if (embed == 0) AfxThrowMemoryException();
    source->CacheGlobalData(ole::EmbedSourceFormat(), embed);
  }

  CSize extent;
  if (size != nullptr) {
    extent = *size;
  } else if (!GetExtent(&extent)) {
    // An object that can't tell its size is described with a size of zero instead of failing the
    // whole copy.
    extent = CSize{};
  }
  ole::ObjectDescriptor descriptor;
  descriptor.clsid = GetClassID();
  descriptor.draw_aspect = m_nDrawAspect;
  descriptor.size = ole::SIZEL{extent.cx, extent.cy};
  if (offset != nullptr) {
    descriptor.offset_x = offset->x;
    descriptor.offset_y = offset->y;
  }
  CString type;
  GetUserType(USERCLASSTYPE_FULL, type);
  descriptor.full_type_name = static_cast<const char*>(type);
  if (GetDocument() != nullptr) descriptor.source_of_copy = static_cast<const char*>(GetDocument()->GetPathName());
  win16::HGLOBAL block = ole::MakeObjectDescriptor(descriptor);
  if (block == 0) AfxThrowMemoryException();
  source->CacheGlobalData(ole::ObjectDescriptorFormat(), block);

  if (include_link && CanLinkTo()) {
    ole::LinkSource link{GetClassID(), static_cast<const char*>(GetDocument()->GetPathName()), StorageName(m_dwItemNumber)};
    win16::HGLOBAL named = ole::MakeLinkSource(link);
    if (named == 0) AfxThrowMemoryException();
    source->CacheGlobalData(ole::LinkSourceFormat(), named);
  }

  // The presentation: the object drawn into a metafile of its extent.
  CSize picture_size;
  // Metafile extents are 16-bit, so each side must lie between 1 and 32767 HIMETRIC. A width of
  // 21000 (21 cm) passes; one of 40000 would not fit the cast, and no picture is offered.
  if (object_ && GetExtent(&picture_size, ole::DVASPECT_CONTENT) && picture_size.cx > 0 && picture_size.cy > 0 &&
      picture_size.cx <= 0x7FFF && picture_size.cy <= 0x7FFF) {
    win16::HDC dc = win16::CreateMetaFile(nullptr);
    if (dc != 0) {
      // The window extent equals the object's size in HIMETRIC, so the object draws in its own
      // units and whoever plays the metafile can scale it to any rectangle.
      win16::SetMapMode(dc, win16::MM_ANISOTROPIC);
      win16::SetWindowOrg(dc, 0, 0);
      win16::SetWindowExt(dc, static_cast<int16_t>(picture_size.cx), static_cast<int16_t>(picture_size.cy));
      const win16::RECT bounds{0, 0, static_cast<int16_t>(picture_size.cx), static_cast<int16_t>(picture_size.cy)};
      object_->Draw(dc, bounds, ole::DVASPECT_CONTENT);
      win16::HMETAFILE metafile = win16::CloseMetaFile(dc);
      if (metafile != 0) {
        win16::HGLOBAL picture = win16::MetaFilePictBlock(
            {win16::MM_ANISOTROPIC, static_cast<int16_t>(picture_size.cx), static_cast<int16_t>(picture_size.cy), metafile});
        // The metafile handle travels inside the picture block; if the block could not be made, it
        // has to be deleted here or it would leak.
        if (picture != 0) source->CacheGlobalData(win16::CF_METAFILEPICT, picture);
        else win16::DeleteMetaFile(metafile);
      }
    }
  }
  if (iconic_ != 0) {
    // The icon uses the same clipboard format as the picture above, and the aspect in this
    // description is what tells the two apart.
    const ole::FORMATETC icon{win16::CF_METAFILEPICT, ole::DVASPECT_ICON};
    if (win16::HGLOBAL copy = ole::CopyDataBlock(win16::CF_METAFILEPICT, iconic_))
      source->CacheGlobalData(win16::CF_METAFILEPICT, copy, &icon);
  }
}

// The caller owns the returned source. If rendering throws, the half-filled source is deleted
// before the exception goes on.
COleDataSource* COleClientItem::OnGetClipboardData(bool include_link, const CPoint* offset, const CSize* size) {
  auto* source = new COleDataSource;
  try {
    GetClipboardData(source, include_link ? 1 : 0, offset, size);
  } catch (...) {
    delete source;
    throw;
  }
  return source;
}

void COleClientItem::CopyToClipboard(BOOL include_link) {
  COleDataSource* source = OnGetClipboardData(include_link != 0, nullptr, nullptr);
  source->SetClipboard();  // the clipboard's from now on
}

DROPEFFECT COleClientItem::DoDragDrop(const win16::RECT* item_rect, CPoint offset, BOOL include_link,
                                      DROPEFFECT ok_effects, const win16::RECT* start_rect) {
  // The descriptor tells the target the object's size and where the mouse
  // holds it, both HIMETRIC.
  CSize size;
  CPoint at(0, 0);
  if (item_rect != nullptr) {
    // Without an item rectangle no size is passed on, and GetClipboardData falls back to the
    // object's own extent.
    size = CSize{ToHimetric(item_rect->right - item_rect->left, true), ToHimetric(item_rect->bottom - item_rect->top, false)};
  }
  CSize himetric_offset{ToHimetric(offset.x, true), ToHimetric(offset.y, false)};
  // The point is cast to 16 bits, so it is clamped first. At 96 dots per inch an offset of 1300
  // units gives 34395 and becomes 32767 instead of wrapping to a negative value.
  at = CPoint(static_cast<int16_t>(std::clamp<int32_t>(himetric_offset.cx, -32768, 32767)),
              static_cast<int16_t>(std::clamp<int32_t>(himetric_offset.cy, -32768, 32767)));
  // Unlike the clipboard, a drag leaves the source with this function, which frees it once
  // DoDragDrop has returned.
  std::unique_ptr<COleDataSource> source(OnGetClipboardData(include_link != 0, &at, item_rect != nullptr ? &size : nullptr));
  return source->DoDragDrop(ok_effects, start_rect);
}

}  // namespace winfw
