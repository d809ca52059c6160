// An embedded object in a document: its state, its place in the file and
// the calls the container makes on it.
//
// The client-item part of an item's archive record: the version mark
// 0x00000100 (32-bit; any other value is an archive error), the item number
// (32-bit, names the storage "Embedding N"), the view-advise aspects
// (32-bit), the moniker flag (16-bit, its low byte), the draw aspect
// (32-bit); then the object: in its own storage of the document's root when
// the archive belongs to a compound document, else in the archive itself as
// a 32-bit length and that many bytes of a compound file holding the
// object's storage.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ole/data_transfer.h"
#include "platform/ole/object.h"
#include "platform/winfw/ole_document.h"
#include "platform/winfw/ole_transfer.h"

namespace winfw {

class COleDataSource;
class CView;

class COleClientItem : public CDocItem {
  DECLARE_DYNAMIC(COleClientItem)
 public:
  enum ItemState { emptyState, loadedState, openState, activeState, activeUIState };
  enum OLE_NOTIFICATION { OLE_CHANGED, OLE_SAVED, OLE_CLOSED, OLE_RENAMED, OLE_CHANGED_STATE, OLE_CHANGED_ASPECT };
  enum OLE_OBJTYPE { OT_UNKNOWN = 0, OT_LINK = 1, OT_EMBEDDED = 2, OT_STATIC = 3 };
  enum OLERENDER { OLERENDER_NONE = 0, OLERENDER_DRAW = 1, OLERENDER_FORMAT = 2 };
  enum USERCLASSTYPE { USERCLASSTYPE_FULL = 1, USERCLASSTYPE_SHORT = 2, USERCLASSTYPE_APPNAME = 3 };

  explicit COleClientItem(COleDocument* container = nullptr);
  ~COleClientItem() override;

  void Serialize(CArchive& ar) override;
  // No object and nothing stored for one.
  bool IsBlank() const override { return !object_ && !m_lpStorage; }

  // A new object of the class in a new storage of the document.
  bool CreateNewItem(const ole::CLSID& clsid);
  // Objects from what a data object offers, each in a new storage of the
  // document: embedded from "Embed Source", linked from "Link Source", a
  // static picture from a metafile picture; a copy of another item's
  // object. False (the item left blank) when it cannot be made.
  BOOL CreateFromData(COleDataObject* data, OLERENDER render = OLERENDER_DRAW, win16::UINT format = 0);
  BOOL CreateLinkFromData(COleDataObject* data, OLERENDER render = OLERENDER_DRAW, win16::UINT format = 0);
  BOOL CreateStaticFromData(COleDataObject* data, OLERENDER render = OLERENDER_DRAW, win16::UINT format = 0);
  BOOL CreateCloneFrom(COleClientItem* source);
  // An object of the class from a file's contents (Insert Object from a file).
  BOOL CreateFromFile(const char* path, const ole::CLSID& clsid);

  // The standard formats onto the source: "Embed Source", "Object
  // Descriptor" (offset and size HIMETRIC, null: the mouse at the corner,
  // the object's extent), "Link Source" when asked and the item can be
  // linked to (an embedded object of a document with a file), and the
  // presentations (the content picture, the icon when it has one).
  void GetClipboardData(COleDataSource* source, BOOL include_link = 0, const CPoint* offset = nullptr,
                        const CSize* size = nullptr);
  // A new source (the caller's) with the item's clipboard data; failures thrown.
  virtual COleDataSource* OnGetClipboardData(bool include_link, const CPoint* offset, const CSize* size);
  // Puts the item's clipboard data on the clipboard; failures thrown.
  void CopyToClipboard(BOOL include_link = 0);
  // Drags the item: rectangles in screen coordinates (item_rect the
  // item's, start_rect where the mouse may move before the drag starts),
  // offset the mouse within the item (client units). Returns the drop's effect.
  DROPEFFECT DoDragDrop(const win16::RECT* item_rect, CPoint offset, BOOL include_link = 0,
                        DROPEFFECT ok_effects = DROPEFFECT_COPY | DROPEFFECT_MOVE,
                        const win16::RECT* start_rect = nullptr);
  // Whether the item can be linked to (an embedded object of a saved document).
  bool CanLinkTo() const;

  OLE_OBJTYPE GetType() const;
  // The class's names from the registration database ("" when it has none).
  void GetUserType(USERCLASSTYPE type, CString& name) const;
  // A linked item reads its object from the file again; true when it could.
  BOOL UpdateLink();
  BOOL IsLinkUpToDate() const;
  // The link's file and item (links only).
  bool GetLinkSource(ole::LinkSource* link) const;
  BOOL SetLinkSource(const ole::LinkSource& link);
  // A link becomes a static picture of what it shows now.
  BOOL FreezeLink();
  // The iconic presentation: a CF_METAFILEPICT block the item takes (0: none).
  void SetIconicMetafile(win16::HGLOBAL picture);
  win16::HGLOBAL GetIconicMetafile() const { return iconic_; }
  // The class the object is converted to (its storage keeps its data).
  BOOL ConvertTo(const ole::CLSID& clsid);
  // The item takes the document's next number (its storage in memory goes
  // under that name at the next save), so a pasted item never shares a
  // storage with another.
  void UseFreshItemNumber();
  ole::OleObject* GetObject() const { return object_.get(); }
  ole::Storage* GetStorage() const { return m_lpStorage.get(); }
  ole::CLSID GetClassID() const;
  ItemState GetItemState() const { return m_nItemState; }
  bool IsInPlaceActive() const { return m_nItemState == activeState || m_nItemState == activeUIState; }
  uint32_t GetDrawAspect() const { return m_nDrawAspect; }
  void SetDrawAspect(uint32_t aspect) { m_nDrawAspect = aspect; }
  uint32_t GetItemNumber() const { return m_dwItemNumber; }

  // The object's extent (HIMETRIC) for the aspect (0: the draw aspect);
  // false when the object cannot tell.
  bool GetExtent(CSize* size, uint32_t aspect = 0);
  // Draws the object's presentation into the rectangle of dc.
  bool Draw(win16::HDC dc, const win16::RECT* bounds, uint32_t aspect = 0);
  // Ends the object's activation (in place or in its own window) and saves
  // it into its storage; the object stays loaded. Its server ends when the
  // item goes.
  void Close();

  // Removes the item from its document (and deletes it when auto_delete).
  void Delete(bool auto_delete = true);

  // Runs a verb in the view: the primary verb (0) and show (-1) of an
  // object that is activated in place put it in place over its rectangle of
  // the view, with its menus merged into the view's frame; other verbs, and
  // objects that cannot be activated in place, go to the object as they
  // are (open, -2, shows it in its server's own window). Failures are
  // thrown (COleException).
  BOOL DoVerb(int32_t verb, CView* view, win16::MSG* msg = nullptr);
  // Tells the user in a message box that the object failed (sc, the
  // failure) with the class library's prompt.
  void ReportError(int32_t sc) const;
  void Activate(int32_t verb, CView* view, win16::MSG* msg = nullptr);
  // Ends in-place activation (the object's window goes), and its menus first.
  void Deactivate();
  // Ends the object's menus and keyboard; it stays active in place.
  void DeactivateUI();
  // Tells the object active in place its place and the view's visible part
  // (client coordinates of the view; null: OnGetItemPosition and
  // OnGetClipRect).
  void SetItemRects(const win16::RECT* position = nullptr, const win16::RECT* clip = nullptr);
  // The object's own window while it is active in place, else 0.
  HWND GetInPlaceWindow() const { return m_hWndServer; }
  // The view the object was last activated or shown in (it is active in
  // place there while IsInPlaceActive).
  CView* GetActiveView() const { return m_pView; }

  virtual void OnChange(OLE_NOTIFICATION notification, uint32_t parameter);
  // The object's place in client coordinates of its active view.
  virtual void OnGetItemPosition(CRect& position);
  // The part of the view the object may show itself in: its client area.
  virtual void OnGetClipRect(CRect& clip);
  // The object asks for a new place (client coordinates); the base tells
  // it the place. Returns success.
  virtual BOOL OnChangeItemPosition(const CRect& position);
  virtual void OnActivate() { m_nItemState = activeState; }
  virtual void OnActivateUI();
  virtual void OnDeactivateUI(BOOL undoable);
  virtual void OnDeactivate();
  // The container's menu and accelerators while an object is active in
  // place: by default those the document was given.
  virtual void OnGetInPlaceResources(win16::HMENU* menu, win16::HACCEL* accelerators);

  uint32_t m_dwViewAdvise = ole::DVASPECT_CONTENT;
  bool m_bMoniker = false;

 protected:
  void WriteItem(CArchive& ar);
  void ReadItem(CArchive& ar);
  // The object saved into the storage; an object whose server has gone is
  // let go and its stored data kept.
  void SaveObject(ole::Storage& storage);
  // The item's storage in the document's root, opened or made.
  void GetItemStorage(bool create);
  // A new storage under a fresh number, made by `make`; false (and no
  // storage left) when it fails.
  bool MakeInNewStorage(const std::function<ole::HRESULT()>& make);

  uint32_t m_dwItemNumber = 0;
  ItemState m_nItemState = emptyState;
  uint32_t m_nDrawAspect = ole::DVASPECT_CONTENT;
  std::shared_ptr<ole::Storage> m_lpStorage;
  ole::Storage* storage_root_ = nullptr;  // the root m_lpStorage was opened in
  std::shared_ptr<ole::OleObject> object_;
  win16::HGLOBAL iconic_ = 0;

  // In-place activation.
  CView* m_pView = nullptr;
  HWND m_hWndServer = 0;

  // The object calls back into this item from now on.
  void AttachSite();

 private:
  // The container's side of the object: the object's calls back land here.
  class Site : public ole::ClientSite {
   public:
    explicit Site(COleClientItem* item) : item_(item) {}
    ole::HRESULT SaveObject() override;
    void OnDataChange(uint32_t aspect) override;
    void OnPosRectChange(const win16::RECT& position) override;
    void OnUIDeactivate() override;
    void OnInPlaceDeactivate() override;
    void OnShowWindow(bool shown) override;

   private:
    COleClientItem* item_;
  };
  bool ActivateInPlace(CView* view);
  // The frame's menus and commands while the object is UI-active.
  void MergeMenus();
  void RestoreMenus();
  HWND FrameWindow() const;

  Site site_{this};
  HWND menu_frame_ = 0;
  win16::HMENU saved_menu_ = 0;
  win16::HMENU shared_menu_ = 0;
  std::vector<int> container_positions_;  // the container's pop-ups' places in shared_menu_
  std::vector<win16::UINT> server_commands_;  // the commands of the object's pop-ups
  std::vector<win16::HMENU> server_popups_;

  friend win16::LRESULT InPlaceFrameHook(HWND, win16::UINT, win16::WPARAM, win16::LPARAM);
};

// Puts the item's verbs in place of the menu's entry at `index`: one verb
// as "<verb> <type> &Object" with command first_verb, several as a pop-up
// "<type> &Object" of commands first_verb + n (up to last_verb); no item
// gives a greyed "&Object". The verbs are the class's Verb\n entries of the
// registration database ("name,flags,attributes"), or "&Edit" alone.
void AfxOleSetEditMenu(COleClientItem* item, win16::HMENU menu, UINT index, UINT first_verb, UINT last_verb);


}  // namespace winfw
