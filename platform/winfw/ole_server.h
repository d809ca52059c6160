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
#include "platform/win16/resources.h"
#include "platform/winfw/ole_client_item.h"
#include "platform/winfw/ole_document.h"

namespace winfw {

class COleServerItem;
class COleIPFrameWnd;
class CFrameWnd;

class COleServerDoc : public COleDocument {
  DECLARE_DYNAMIC(COleServerDoc)
  DECLARE_MESSAGE_MAP()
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
  virtual BOOL OnUpdateDocument();
  // File Update (57609): the same.
  void OnFileUpdate();
  // Every server item's OnUpdate, so the container's picture follows.
  void UpdateAllItems(COleServerItem* sender, LPARAM hint = 0, CObject* hint_object = nullptr,
                      uint32_t aspect = ole::DVASPECT_CONTENT);
  // Tells the container the object's data changed (it draws it anew).
  void NotifyChanged(uint32_t aspect = ole::DVASPECT_CONTENT);

  // In-place activation, as the container asks for it. ActivateInPlace
  // makes the in-place frame (CreateInPlaceFrame), places it over the
  // container's view, shows it and gives it the keyboard: its window, or 0.
  HWND ActivateInPlace(const ole::InPlaceFrameInfo& info);
  // The template's in-place frame class loaded from its in-place resources
  // with a view of the document, not shown; null when it cannot be made.
  virtual COleIPFrameWnd* CreateInPlaceFrame();
  // The container moved the object or its view (screen coordinates).
  virtual void OnSetItemRects(const win16::RECT& position, const win16::RECT& clip);
  // The object's menus and keyboard end; the container is told.
  virtual void OnDeactivateUI(BOOL undoable);
  // In-place activation ends: the in-place frame is hidden and destroyed,
  // and the container is told.
  virtual void OnDeactivate();
  // The in-place menu (the template's) with its items' states as the
  // frame's update handlers give them.
  bool GetInPlaceMenu(std::vector<ole::MenuEntry>* menu);
  // A command's prompt as the in-place frame gives it (false: none).
  bool GetCommandPrompt(UINT id, CString* text);
  // The frame's resize bar asks for another place (screen coordinates).
  void RequestPositionChange(const win16::RECT& position);
  bool IsInPlaceActive() const { return m_pInPlaceFrame != nullptr; }

  // The object in the server's own window (the open verb): the template's
  // frame with its embedding menu, shown, or (show false) closed. The
  // container is told either way.
  virtual BOOL OnShowDocument(BOOL show);
  // Closing the own window saves the object into its container, without
  // asking, and keeps the document: it lives as long as its object.
  BOOL SaveModified() override;
  void OnCloseDocument() override;
  // Exit (57665) in the own window closes it.
  void OnCloseOwnWindow();

  // How the document reaches its container: saving into the object's
  // storage and telling the container of the change.
  std::function<bool()> save_to_container;
  // The container (null: none, as for an object served in the container's
  // own process).
  ole::ClientSite* m_pClientSite = nullptr;
  COleIPFrameWnd* m_pInPlaceFrame = nullptr;
  CFrameWnd* m_pOpenFrame = nullptr;

 private:
  bool ui_active_ = false;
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
  // The base tells the container the data changed (NotifyChanged).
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
  // Open (-2) shows the document in the server's own window, hide (-3)
  // closes it; the primary verb and show do the same for a container that
  // does not activate in place.
  ole::HRESULT DoVerb(int32_t verb) override;
  void SetClientSite(ole::ClientSite* site) override;
  ole::HRESULT ActivateInPlace(const ole::InPlaceFrameInfo& info, win16::HWND* window) override;
  ole::HRESULT SetObjectRects(const win16::RECT& position, const win16::RECT& clip) override;
  ole::HRESULT UIDeactivate() override;
  ole::HRESULT InPlaceDeactivate() override;
  ole::HRESULT GetInPlaceMenu(std::vector<ole::MenuEntry>* menu) override;
  ole::HRESULT GetCommandPrompt(win16::UINT id, std::string* text) override;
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

// The object server's side of OLE start-up.
//
// AfxOleInit readies the object model: false when the process is set to
// work with a desk that cannot be reached (no container could reach it).
BOOL AfxOleInit();

constexpr int OAT_INPLACE_SERVER = 0;

class CDocTemplate;

// Ties a class id to the document template whose documents are its
// objects: a server program started by a container ("-Embedding WINDOW"
// after the program's name) serves one object of the class for that
// container, made from the template, until the container lets it go.
class COleTemplateServer : public CObject {
 public:
  void ConnectTemplate(const ole::CLSID& clsid, CDocTemplate* doc_template, BOOL multi_instance);
  // Whether the command line carries the embedding word (and the
  // container's window after it).
  BOOL RunEmbedded(int argc, char** argv);
  // Registers the class in the registration database: its server program
  // (program_file), its program id and type name (the template's strings).
  void UpdateRegistry(int type = OAT_INPLACE_SERVER);
  // Makes the object of the connected server and tells its container it
  // is ready; false when it cannot.
  static BOOL RegisterAll();
  // Lets the object go (after the message loop has ended).
  static void RevokeAll();

  const char* program_file = nullptr;  // the program the registration names ("PAGENOTE.EXE")

 private:
  ole::CLSID clsid_;
  CDocTemplate* template_ = nullptr;
  uint16_t container_ = 0;
};

// A server program's run: --help, -h and /? give the usage (exit code 0);
// a word other than the embedding word gives it on standard error (2).
// Otherwise the module (its name and resources) is registered, the
// application started (InitInstance) and run until the object goes; 1
// when InitInstance fails, else the loop's code.
int RunServerProgram(CWinApp& app, const char* name, const char* module, const win16::ResourceScript& resources,
                     int argc, char** argv);

// HIMETRIC of a size in device units of a context (its dots per inch).
CSize DeviceToHimetric(win16::HDC dc, CSize size);

}  // namespace winfw
