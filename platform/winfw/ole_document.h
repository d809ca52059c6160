// A document that holds embedded objects and lives in a compound file.
//
// The root storage is the open file (or a storage in memory for a new
// document); the document's own data is the stream "Contents" of it, and
// each client item keeps its object in a storage "Embedding N" beside it.
#pragma once

#include <memory>

#include "platform/ole/storage.h"
#include "platform/win16/resources.h"
#include "platform/winfw/afx_document.h"
#include "platform/winfw/cmd_ui.h"

namespace winfw {

class COleClientItem;

// The last of the object verbs' commands (the first is ID_OLE_VERB_FIRST).
constexpr UINT ID_OLE_VERB_LAST = 0xE21F;

class COleDocument : public CDocument {
  DECLARE_DYNAMIC(COleDocument)
 public:
  COleDocument();
  ~COleDocument() override;

  void EnableCompoundFile(bool enable = true) { m_bCompoundFile = enable; }
  bool HasCompoundFile() const { return m_bCompoundFile; }

  // The item list, in order.
  void AddItem(CDocItem* item);
  void RemoveItem(CDocItem* item);
  POSITION GetStartPosition() const { return m_docItemList.GetHeadPosition(); }
  CDocItem* GetNextItem(POSITION& position) const {
    return static_cast<CDocItem*>(m_docItemList.GetNext(position));
  }
  // The next item that is a client item (null at the end).
  COleClientItem* GetNextClientItem(POSITION& position) const;
  int GetItemCount() const { return m_docItemList.GetCount(); }
  // The item active in place in the view, or null.
  COleClientItem* GetInPlaceActiveItem(CWnd* view) const;
  // The first item the view has selected, or null.
  COleClientItem* GetPrimarySelectedItem(CView* view) const;
  // The object verbs (ID_OLE_VERB_FIRST + n): the verb runs on the item
  // selected in the active view; the menu entry shows the item's verbs.
  // The OLE dialogs' commands: Links, Convert and Change Icon, on the
  // item selected in the active view.
  BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler_info) override;
  CPtrList& ItemList() { return m_docItemList; }
  // The next free item number (names an item's storage).
  uint32_t NextItemNumber() { return m_dwNextItemNumber++; }
  void UseItemNumber(uint32_t number) {
    if (number >= m_dwNextItemNumber) m_dwNextItemNumber = number + 1;
  }

  // Deletes every item.
  void DeleteContents() override;
  BOOL OnNewDocument() override;
  BOOL OnOpenDocument(const char* path) override;
  BOOL OnSaveDocument(const char* path) override;
  // Reads the document from the root storage's "Contents" stream; failures
  // are thrown.
  virtual void LoadFromStorage();
  // Reads the document from the named stream of the root storage (opened
  // with the root's access); on failure the items read so far are deleted
  // and the failure thrown.
  void LoadContents(const char* stream_name);
  // Writes the document into the root storage and commits it; failures are
  // thrown.
  virtual void SaveToStorage(CObject* object = nullptr);

  // The container's menu and accelerators while an object of the document
  // is active in place, when they are not its template's (SetContainerInfo).
  win16::HMENU m_hMenuInPlace = 0;
  win16::HACCEL m_hAccelInPlace = 0;

  std::shared_ptr<ole::Storage> m_lpRootStg;
  // The mode files are opened with.
  uint32_t StorageOpenMode = ole::STGM_TRANSACTED | ole::STGM_SHARE_DENY_WRITE | ole::STGM_READWRITE;

 protected:
  bool m_bCompoundFile = false;
  CPtrList m_docItemList;
  uint32_t m_dwNextItemNumber = 1;
 private:
  CView* CommandView() const;
  BOOL OnOleDialogCommand(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler_info);
};

}  // namespace winfw
