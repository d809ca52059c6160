/*
 * Connects a server document with the container its object is embedded in. The container's calls
 * arrive at CServerObject, which passes them to the document it owns and turns exceptions thrown
 * while saving into result codes; the document reaches back through m_pClientSite and
 * save_to_container. The item marked is_embedded_item supplies extent, picture and data formats.
 * In a server program ConnectTemplate and RunEmbedded must come before RegisterAll, which hands
 * over a factory for CServedDocument; its Load then makes the document and wraps it in a
 * CServerObject.
 */
#include "platform/winfw/ole_server.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win16/desk.h"
#include "platform/win16/fonts.h"
#include "platform/winfw/doc_template.h"
#include "platform/win16/regions.h"
#include "platform/winfw/ole_stream_file.h"

namespace winfw {

IMPLEMENT_DYNAMIC(COleServerDoc, COleDocument)
IMPLEMENT_DYNAMIC(COleServerItem, CDocItem)

BEGIN_MESSAGE_MAP(COleServerDoc, COleDocument)
  ON_COMMAND(ID_FILE_UPDATE, OnFileUpdate)
  ON_COMMAND(ID_APP_EXIT, OnCloseOwnWindow)
END_MESSAGE_MAP()

COleServerDoc::COleServerDoc() { EnableCompoundFile(); }
COleServerDoc::~COleServerDoc() = default;

// An item already marked is looked for first, so repeated calls give the same item while it stays
// in the document's list. OnGetEmbeddedItem may return null, which is passed on, so callers test
// the result.
COleServerItem* COleServerDoc::GetEmbeddedItem() {
  POSITION position = GetStartPosition();
  while (position != nullptr) {
    CDocItem* item = GetNextItem(position);
    // The class test comes before the cast because the document's list can hold items of other
    // classes.
    if (item->IsKindOf(RUNTIME_CLASS(COleServerItem)) && static_cast<COleServerItem*>(item)->is_embedded_item) {
      return static_cast<COleServerItem*>(item);
    }
  }
  COleServerItem* item = OnGetEmbeddedItem();
  if (item != nullptr) item->is_embedded_item = true;
  return item;
}

void COleServerDoc::SaveEmbedding(ole::Storage& storage) {
  COleStreamFile file;
  CFileException error;
  if (!file.CreateStream(storage, "Contents", ole::STGM_CREATE | ole::STGM_READWRITE | ole::STGM_SHARE_EXCLUSIVE,
                         &error)) {
    throw error;
  }
  CArchive ar(&file, CArchive::store, 512);
  ar.m_pDocument = this;
  Serialize(ar);
  // The archive buffers its data, so it is closed, and thereby flushed, while the file below it is
  // still open.
  ar.Close();
  file.Close();
}

void COleServerDoc::LoadEmbedding(ole::Storage& storage) {
  COleStreamFile file;
  CFileException error;
  // The stream's access follows the storage's: a storage opened with STGM_READ gets a read-only
  // stream, any other mode a read-write one.
  uint32_t access = (storage.mode() & ole::kAccessMask) == ole::STGM_READ ? ole::STGM_READ : ole::STGM_READWRITE;
  if (!file.OpenStream(storage, "Contents", access | ole::STGM_SHARE_EXCLUSIVE, &error)) throw error;
  CArchive ar(&file, CArchive::load, 512);
  ar.m_pDocument = this;
  Serialize(ar);
  ar.Close();
  file.Close();
}

BOOL COleServerDoc::OnUpdateDocument() {
  if (!IsModified()) return 1;
  // An unset save_to_container counts as a failed save. The modified flag is cleared only after
  // success, so after a failure the next update tries again.
  if (save_to_container && save_to_container()) {
    SetModifiedFlag(false);
    return 1;
  }
  win16::MessageBox(0, "Could not update client.", "", win16::MB_OK);
  return 0;
}

void COleServerDoc::OnFileUpdate() { OnUpdateDocument(); }

void COleServerDoc::NotifyChanged(uint32_t aspect) {
  if (m_pClientSite != nullptr) m_pClientSite->OnDataChange(aspect);
}

// The sender is skipped because it already knows of its own change; a null sender reaches every
// server item in the list.
void COleServerDoc::UpdateAllItems(COleServerItem* sender, LPARAM hint, CObject* hint_object, uint32_t aspect) {
  POSITION position = GetStartPosition();
  while (position != nullptr) {
    CDocItem* item = GetNextItem(position);
    if (item != sender && item->IsKindOf(RUNTIME_CLASS(COleServerItem))) {
      static_cast<COleServerItem*>(item)->OnUpdate(sender, hint, hint_object, aspect);
    }
  }
}

COleServerItem::COleServerItem(COleServerDoc* document, bool auto_delete) : m_bAutoDelete(auto_delete) {
  if (document != nullptr) document->AddItem(this);
}

COleServerItem::~COleServerItem() = default;

// Only the embedded item writes the document. The document's Serialize must not call the embedded
// item's in turn, or the two would recurse without end.
void COleServerItem::Serialize(CArchive& ar) {
  if (is_embedded_item && GetDocument() != nullptr) GetDocument()->Serialize(ar);
}

// Returning 0 here makes CServerObject::GetExtent answer E_FAIL, and the same from
// OnRenderGlobalData makes GetData answer DV_E_FORMATETC, until a derived item overrides them.
BOOL COleServerItem::OnGetExtent(uint32_t, CSize&) { return 0; }
BOOL COleServerItem::OnRenderGlobalData(win16::UINT, win16::HGLOBAL*) { return 0; }
void COleServerItem::OnUpdate(COleServerItem*, LPARAM, CObject*, uint32_t aspect) {
  if (is_embedded_item && GetDocument() != nullptr) GetDocument()->NotifyChanged(aspect);
}

CSize DeviceToHimetric(win16::HDC dc, CSize size) {
  int dpi_x = win16::GetDeviceCaps(dc, win16::LOGPIXELSX);
  int dpi_y = win16::GetDeviceCaps(dc, win16::LOGPIXELSY);
  // Without a usable resolution the size comes back unconverted, which also keeps the division
  // below from dividing by zero.
  if (dpi_x <= 0 || dpi_y <= 0) return size;
  // Rounded to the nearest, halves away from zero (heights may be negative).
  auto convert = [](int32_t v, int dpi) {
    // An inch is 2540 HIMETRIC units. At 96 dpi, 100 pixels give 254000, plus 48 is 254048,
    // divided by 96 is 2646; -100 gives -2646. The product is 64-bit because 2540 times a value
    // above about 845000 overflows 32 bits.
    long long scaled = static_cast<long long>(v) * 2540;
    long long q = (std::llabs(scaled) + dpi / 2) / dpi;
    return static_cast<int32_t>(scaled < 0 ? -q : q);
  };
  return CSize{convert(size.cx, dpi_x), convert(size.cy, dpi_y)};
}

// The document must not be null, as it is used at once. The function stored in it keeps this
// object's address, which stays valid because this object owns the document.
CServerObject::CServerObject(const ole::CLSID& clsid, std::unique_ptr<COleServerDoc> document,
                             std::shared_ptr<ole::Storage> storage)
    : clsid_(clsid), document_(std::move(document)), storage_(std::move(storage)) {
  // The embedded item stands for the document from the start, so changes
  // reach the container through it.
  document_->GetEmbeddedItem();
  // With a container in another process the container saves the object
  // (it calls back for the data); alone, the object saves into its storage.
  document_->save_to_container = [this] {
    if (document_->m_pClientSite != nullptr) return ole::SUCCEEDED(document_->m_pClientSite->SaveObject());
    return ole::SUCCEEDED(Save(*storage_));
  };
}

// The site is cleared first, so that closing the frames sends nothing more to the container. A
// save during the closing then goes into storage_, which still exists because members are
// destroyed after this body.
CServerObject::~CServerObject() {
  document_->m_pClientSite = nullptr;
  if (document_->IsInPlaceActive()) document_->OnDeactivate();
  document_->OnShowDocument(0);
}

void CServerObject::SetClientSite(ole::ClientSite* site) { document_->m_pClientSite = site; }

ole::HRESULT CServerObject::DoVerb(int32_t verb) {
  switch (verb) {
    case ole::OLEIVERB_PRIMARY:
    case ole::OLEIVERB_SHOW:
    case ole::OLEIVERB_OPEN:
      // While the object is edited in place these verbs succeed without opening a second window on
      // it.
      if (document_->IsInPlaceActive()) return ole::S_OK;
      return document_->OnShowDocument(1) ? ole::S_OK : ole::E_FAIL;
    case ole::OLEIVERB_HIDE:
      document_->OnShowDocument(0);
      return ole::S_OK;
    // Verbs not listed are accepted and do nothing.
    default:
      return ole::S_OK;
  }
}

ole::HRESULT CServerObject::ActivateInPlace(const ole::InPlaceFrameInfo& info, win16::HWND* window) {
  // An object open in its own window is edited there.
  if (document_->m_pOpenFrame != nullptr) return ole::E_FAIL;
  *window = document_->ActivateInPlace(info);
  return *window != 0 ? ole::S_OK : ole::E_FAIL;
}

ole::HRESULT CServerObject::SetObjectRects(const win16::RECT& position, const win16::RECT& clip) {
  // Rectangles mean something only while an in-place frame exists to be placed.
  if (!document_->IsInPlaceActive()) return ole::E_FAIL;
  document_->OnSetItemRects(position, clip);
  return ole::S_OK;
}

ole::HRESULT CServerObject::UIDeactivate() {
  document_->OnDeactivateUI(0);
  return ole::S_OK;
}

ole::HRESULT CServerObject::InPlaceDeactivate() {
  document_->OnDeactivate();
  return ole::S_OK;
}

ole::HRESULT CServerObject::GetCommandPrompt(win16::UINT id, std::string* text) {
  CString prompt;
  // On failure *text keeps its old value.
  if (!document_->GetCommandPrompt(id, &prompt)) return ole::E_FAIL;
  *text = prompt.str();
  return ole::S_OK;
}

ole::HRESULT CServerObject::GetInPlaceMenu(std::vector<ole::MenuEntry>* menu) {
  return document_->GetInPlaceMenu(menu) ? ole::S_OK : ole::E_FAIL;
}

ole::HRESULT CServerObject::GetExtent(uint32_t aspect, ole::SIZEL& size) {
  COleServerItem* item = document_->GetEmbeddedItem();
  CSize extent;
  if (item == nullptr || !item->OnGetExtent(aspect, extent)) return ole::E_FAIL;
  size = ole::SIZEL{extent.cx, extent.cy};
  return ole::S_OK;
}

ole::HRESULT CServerObject::Save(ole::Storage& storage) {
  try {
    document_->SaveEmbedding(storage);
  } catch (CFileException& e) {
    // m_lOsError holds the HRESULT that COleStreamFile stored. Failing codes are negative, so zero
    // or a positive value is replaced and a failed save never returns a success code. This handler
    // stands before the one for CException, its base class, which would otherwise catch
    // everything.
    return e.m_lOsError < 0 ? e.m_lOsError : ole::STG_E_WRITEFAULT;
  } catch (CException&) {
    return ole::E_FAIL;
  }
  return ole::S_OK;
}

win16::METAFILEPICT CServerObject::GetPicture() {
  win16::METAFILEPICT picture;
  COleServerItem* item = document_->GetEmbeddedItem();
  win16::HDC recorder = item != nullptr ? win16::CreateMetaFile(nullptr) : 0;
  if (recorder == 0) return picture;
  CSize size;
  BOOL drawn = item->OnDraw(recorder, size);
  // Recording is closed before the result is tested, because only closing gives the handle, which
  // a failed drawing must still delete.
  win16::HMETAFILE metafile = win16::CloseMetaFile(recorder);
  if (!drawn) {
    win16::DeleteMetaFile(metafile);
    return picture;
  }
  // MM_ANISOTROPIC lets the picture be stretched to any rectangle; the extents then state its
  // natural size in HIMETRIC.
  picture.mm = win16::MM_ANISOTROPIC;
  picture.xExt = static_cast<int16_t>(size.cx);
  picture.yExt = static_cast<int16_t>(size.cy);
  picture.hMF = metafile;
  return picture;
}

// Records the picture anew for each call and deletes it whether or not playing succeeds. The
// aspect is ignored.
ole::HRESULT CServerObject::Draw(win16::HDC dc, const win16::RECT& bounds, uint32_t) {
  win16::METAFILEPICT picture = GetPicture();
  if (picture.hMF == 0) return ole::E_FAIL;
  BOOL played = win16::PlayMetaFileInRect(dc, picture.hMF, &bounds);
  win16::DeleteMetaFile(picture.hMF);
  return played ? ole::S_OK : ole::E_FAIL;
}

win16::HGLOBAL CServerObject::RenderGlobalData(win16::UINT format) {
  COleServerItem* item = document_->GetEmbeddedItem();
  win16::HGLOBAL memory = 0;
  // The handle goes in as 0, which asks the item to allocate the block itself.
  if (item == nullptr || !item->OnRenderGlobalData(format, &memory)) return 0;
  return memory;
}

}  // namespace winfw

namespace winfw {

ole::HRESULT CServerObject::GetData(uint16_t format, uint16_t& global) {
  global = RenderGlobalData(format);
  return global != 0 ? ole::S_OK : ole::DV_E_FORMATETC;
}

}  // namespace winfw

namespace winfw {

// A null storage means a new object, any other one an object to load. object_ is set only on the
// last step, so object() and Picture() may be used only after a Load that succeeded.
ole::HRESULT CServedDocument::Load(std::shared_ptr<ole::Storage> storage) {
  std::unique_ptr<COleServerDoc> document = make_();
  try {
    if (storage) {
      document->LoadEmbedding(*storage);
    } else {
      if (!document->OnNewDocument()) return ole::E_FAIL;
      // The new storage lands in the parameter itself, so the CServerObject made below has
      // somewhere to save when no container is connected.
      if (ole::FAILED(ole::StgCreateStorageInMemory(storage))) return ole::E_OUTOFMEMORY;
    }
  } catch (CException&) {
    return ole::STG_E_READFAULT;
  }
  object_ = std::make_unique<CServerObject>(clsid_, std::move(document), storage);
  return ole::S_OK;
}

}  // namespace winfw

namespace winfw {

BOOL AfxOleInit() {
  // Objects reach their containers through the desk: a desk that is set
  // but cannot be reached leaves OLE without its channel.
  const char* desk = std::getenv("WIN16_DESK");
  // A variable that is unset, empty or "none" asks for no desk, so start-up succeeds without
  // testing the connection.
  if (desk != nullptr && *desk != '\0' && std::strcmp(desk, "none") != 0) return win16::DeskConnected();
  return 1;
}

namespace {

// There is one slot: a later ConnectTemplate replaces the server that RegisterAll will use.
COleTemplateServer* g_template_server = nullptr;

}  // namespace

void COleTemplateServer::ConnectTemplate(const ole::CLSID& clsid, CDocTemplate* doc_template, BOOL) {
  clsid_ = clsid;
  template_ = doc_template;
  g_template_server = this;
}

BOOL COleTemplateServer::RunEmbedded(int argc, char** argv) {
  // A window of 0 means the program was not started for embedding; RegisterAll refuses to serve in
  // that case.
  container_ = ole::EmbeddingContainer(argc, argv);
  return container_ != 0;
}

void COleTemplateServer::UpdateRegistry(int) {
  CString prog_id, type_name;
  if (template_ != nullptr) {
    template_->GetDocString(prog_id, CDocTemplate::regFileTypeId);
    template_->GetDocString(type_name, CDocTemplate::regFileTypeName);
  }
  ole::RegisterLocalServer(clsid_, program_file != nullptr ? program_file : "", prog_id, type_name);
  ole::RegisterInPlaceServer(clsid_, prog_id);
}

BOOL COleTemplateServer::RegisterAll() {
  COleTemplateServer* server = g_template_server;
  if (server == nullptr || server->template_ == nullptr || server->container_ == 0) return 0;
  CDocTemplate* docs = server->template_;
  // The class id and template pointer are copied into the factory, which can thus run after this
  // function returns. The template itself must live as long as objects are served.
  const ole::CLSID clsid = server->clsid_;
  return ole::BeginServing(server->container_, [docs, clsid] {
    return std::make_unique<CServedDocument>(clsid, [docs]() -> std::unique_ptr<COleServerDoc> {
      std::unique_ptr<COleServerDoc> document(dynamic_cast<COleServerDoc*>(docs->CreateNewDocument()));
      // With auto-delete on, closing the last view would delete the document while the unique_ptr
      // still owned it.
      if (document) document->m_bAutoDelete = false;  // it lives as long as its object
      return document;
    });
  });
}

void COleTemplateServer::RevokeAll() { ole::EndServing(); }

int RunServerProgram(CWinApp& app, const char* name, const char* module, const win16::ResourceScript& resources,
                     int argc, char** argv) {
  const std::string usage = std::string("usage: ") + name + " -Embedding WINDOW   (started by a container for one object)\n";
  if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "/?"))) {
    std::fputs(usage.c_str(), stdout);
    return 0;
  }
  // A start with no arguments passes this test and goes on to InitInstance.
  if (argc > 1 && ole::EmbeddingContainer(argc, argv) == 0) {
    std::fputs(usage.c_str(), stderr);
    return 2;
  }
  const win16::HINSTANCE instance = win16::RegisterModule(module, resources);
  if (!AfxWinInit(instance)) return 1;
  if (!app.InitInstance()) {
    app.ExitInstance();
    // InitInstance may have begun serving before it failed, so serving is ended on this path too.
    COleTemplateServer::RevokeAll();
    return 1;
  }
  const int code = app.Run();
  COleTemplateServer::RevokeAll();
  return code;
}

}  // namespace winfw
