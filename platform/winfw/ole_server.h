// Server documents and server items: the side of an embedded object that
// keeps its data and draws its picture.
//
// A server document's native data is its Serialize on the stream "Contents"
// of the object's storage. Its embedded item stands for the whole document:
// it reports the extent, draws the picture and renders data formats.
// CServerObject holds a server document as the object its container sees
// (ole::OleObject) inside the container's own process.
#pragma once

#include <functional>
#include <memory>

#include "platform/ole/local_server.h"
#include "platform/ole/object.h"
#include "platform/win16/metafile.h"
#include "platform/winfw/ole_client_item.h"
#include "platform/winfw/ole_document.h"

namespace winfw {

class COleServerItem;

class COleServerDoc : public COleDocument {
  DECLARE_DYNAMIC(COleServerDoc)
 public:
  COleServerDoc();
  ~COleServerDoc() override;

  // The item that stands for the whole document, made when first asked for.
  COleServerItem* GetEmbeddedItem();
  virtual COleServerItem* OnGetEmbeddedItem() = 0;
  // The document's Serialize on the "Contents" stream of storage; failures
  // are thrown.
  void SaveEmbedding(ole::Storage& storage);
  void LoadEmbedding(ole::Storage& storage);
  // Saves the object into its container when modified; false (after
  // "Could not update client.") when that fails.
  BOOL OnUpdateDocument();
  // Every server item's OnUpdate, so the container's picture follows.
  void UpdateAllItems(COleServerItem* sender, LPARAM hint = 0, CObject* hint_object = nullptr,
                      uint32_t aspect = ole::DVASPECT_CONTENT);
  virtual void OnDeactivate() {}

  // How the document reaches its container: saving into the object's
  // storage and telling the container of the change.
  std::function<bool()> save_to_container;
};

class COleServerItem : public CDocItem {
  DECLARE_DYNAMIC(COleServerItem)
 public:
  COleServerItem(COleServerDoc* document, bool auto_delete);
  ~COleServerItem() override;
  COleServerDoc* GetDocument() const { return static_cast<COleServerDoc*>(m_pDocument); }

  // The embedded item serialises its document.
  void Serialize(CArchive& ar) override;
  // Draws the picture into dc (whose mapping the item sets) and gives its
  // size in HIMETRIC.
  virtual BOOL OnDraw(win16::HDC dc, CSize& size) = 0;
  virtual BOOL OnGetExtent(uint32_t aspect, CSize& size);
  // Renders a registered format into global memory (a block of the
  // caller's, or a new one when *memory is 0).
  virtual BOOL OnRenderGlobalData(win16::UINT format, win16::HGLOBAL* memory);
  virtual void OnUpdate(COleServerItem* sender, LPARAM hint, CObject* hint_object, uint32_t aspect);

  bool m_bAutoDelete;
  bool is_embedded_item = false;
};

// A server document as the object of a client item in the same process.
class CServerObject : public ole::OleObject {
 public:
  CServerObject(const ole::CLSID& clsid, std::unique_ptr<COleServerDoc> document,
                std::shared_ptr<ole::Storage> storage);
  ~CServerObject() override;

  ole::CLSID GetClassId() const override { return clsid_; }
  ole::HRESULT GetExtent(uint32_t aspect, ole::SIZEL& size) override;
  ole::HRESULT Save(ole::Storage& storage) override;
  // The picture (a metafile the item draws) played into the rectangle.
  ole::HRESULT Draw(win16::HDC dc, const win16::RECT& bounds, uint32_t aspect) override;
  // The item's picture as a metafile and its size in HIMETRIC (hMF 0 when
  // the item draws nothing); the caller deletes the metafile.
  win16::METAFILEPICT GetPicture();
  // A registered format rendered into global memory (0 when it cannot be).
  win16::HGLOBAL RenderGlobalData(win16::UINT format);
  ole::HRESULT GetData(uint16_t format, uint16_t& global) override;
  COleServerDoc* document() const { return document_.get(); }

 private:
  ole::CLSID clsid_;
  std::unique_ptr<COleServerDoc> document_;
  std::shared_ptr<ole::Storage> storage_;
};

// A server program's one object: a server document of the class, new or
// loaded from the storage the container hands over.
class CServedDocument : public ole::ServedObject {
 public:
  CServedDocument(const ole::CLSID& clsid, std::function<std::unique_ptr<COleServerDoc>()> make)
      : clsid_(clsid), make_(std::move(make)) {}
  ole::HRESULT Load(std::shared_ptr<ole::Storage> storage) override;
  ole::OleObject& object() override { return *object_; }
  win16::METAFILEPICT Picture() override { return object_->GetPicture(); }

 private:
  ole::CLSID clsid_;
  std::function<std::unique_ptr<COleServerDoc>()> make_;
  std::unique_ptr<CServerObject> object_;
};

// What an object server program is: its class, its program file and ids,
// the title its messages carry, and how its documents are made.
struct ObjectServerProgram {
  ole::CLSID clsid;
  const char* program;    // "PAGENOTE.EXE"
  const char* name;       // "pagenote", for the usage
  const char* prog_id;
  const char* type_name;
  const char* title;
  std::function<std::unique_ptr<COleServerDoc>()> make_document;
};

// The program's start-up: with "-Embedding WINDOW" it serves one object for
// that container and ends with it; alone it registers its class and ends
// with 1 after "This server can only be run from a container application.";
// --help, -h and /? give the usage. Returns the exit code.
int RunObjectServer(int argc, char** argv, const ObjectServerProgram& server);

// HIMETRIC of a size in device units of a context (its dots per inch).
CSize DeviceToHimetric(win16::HDC dc, CSize size);

}  // namespace winfw
