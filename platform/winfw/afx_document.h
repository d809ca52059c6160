// Documents, their views and the items a document holds.
#pragma once

#include "platform/winfw/afx_archive.h"
#include "platform/winfw/winfw.h"

namespace winfw {

class CDocument;
class COleDataObject;

// A window that shows a document. Only the document side lives here: the
// window classes that derive from it add the drawing and the input.
class CView : public CWnd {
  DECLARE_DYNAMIC(CView)
 public:
  ~CView() override;
  CDocument* GetDocument() const { return m_pDocument; }
  // A change of the document: hint 0 and no object asks for a full repaint.
  virtual void OnUpdate(CView* sender, LPARAM hint, CObject* hint_object);
  virtual void OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

  // What the view's drop target (COleDropTarget) asks of it, at client
  // points: the drop effect for the data at the point, and whether the
  // drop was taken. By default the view takes nothing.
  virtual uint32_t OnDragEnter(COleDataObject* data, win16::DWORD keys, CPoint point) {
    (void)data, (void)keys, (void)point;
    return 0;
  }
  virtual uint32_t OnDragOver(COleDataObject* data, win16::DWORD keys, CPoint point) {
    (void)data, (void)keys, (void)point;
    return 0;
  }
  virtual void OnDragLeave() {}
  virtual BOOL OnDrop(COleDataObject* data, uint32_t effect, CPoint point) {
    (void)data, (void)effect, (void)point;
    return 0;
  }

  CDocument* m_pDocument = nullptr;
};

class CDocument : public CCmdTarget {
  DECLARE_DYNAMIC(CDocument)
 public:
  ~CDocument() override;

  const CString& GetPathName() const { return m_strPathName; }
  virtual void SetPathName(const char* path) { m_strPathName = path; }
  bool IsModified() const { return m_bModified; }
  virtual void SetModifiedFlag(bool modified = true) { m_bModified = modified; }

  virtual void DeleteContents() {}
  virtual BOOL OnNewDocument();
  virtual BOOL OnOpenDocument(const char* path);
  virtual BOOL OnSaveDocument(const char* path);
  virtual void OnShowViews(BOOL visible) { (void)visible; }

  void AddView(CView* view);
  void RemoveView(CView* view);
  // Called after a view joined or left the document.
  virtual void OnChangedViewList() {}
  POSITION GetFirstViewPosition() const { return m_viewList.GetHeadPosition(); }
  CView* GetNextView(POSITION& position) const { return static_cast<CView*>(m_viewList.GetNext(position)); }
  // OnUpdate of every view but the sender.
  void UpdateAllViews(CView* sender, LPARAM hint = 0, CObject* hint_object = nullptr);

 protected:
  CString m_strPathName;
  bool m_bModified = false;
  CPtrList m_viewList;
};

class COleDocument;

// One item of a document's item list; it leaves the list when it is deleted.
class CDocItem : public CCmdTarget {
  DECLARE_DYNAMIC(CDocItem)
 public:
  ~CDocItem() override;
  COleDocument* GetDocument() const { return m_pDocument; }
  virtual bool IsBlank() const { return false; }

  COleDocument* m_pDocument = nullptr;
};

}  // namespace winfw
