// Documents, their views and the items a document holds.
#pragma once

#include "platform/winfw/afx_archive.h"
#include "platform/winfw/winfw.h"

namespace winfw {

class CDocument;
class COleDataObject;
class CDocTemplate;
class CPrintInfo;
class CPreviewWnd;
struct CCreateContext;

// A window that shows a document (its window side is in views.cpp): made
// by a frame from a creation context, which joins it to its document;
// WM_PAINT prepares the context (OnPrepareDC) and draws (OnDraw); commands
// it does not take go on to its document. The object deletes itself when
// its window goes.
class CView : public CWnd {
  DECLARE_DYNAMIC(CView)
 public:
  ~CView() override;
  CDocument* GetDocument() const { return m_pDocument; }
  // A change of the document: hint 0 and no object asks for a full repaint.
  virtual void OnUpdate(CView* sender, LPARAM hint, CObject* hint_object);
  // Once, when the frame has made its views: the first update.
  virtual void OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
  virtual void OnDraw(win16::HDC dc);
  // Sets the context up for drawing (mapping mode, origins); info is null
  // on the screen.
  virtual void OnPrepareDC(win16::HDC dc, CPrintInfo* info = nullptr);
  // The view became (or stopped being) its frame's active view.
  virtual void OnActivateView(BOOL activate, CView* activate_view, CView* deactive_view);
  // The frame that holds the view was activated or deactivated.
  virtual void OnActivateFrame(UINT state, CFrameWnd* frame) { (void)state, (void)frame; }
  // Whether the document's item is selected in this view (the item the
  // object commands act on).
  virtual BOOL IsSelected(const CObject* item) const { (void)item; return 0; }

  BOOL Create(const char* class_name, const char* title, win16::LONG style, const win16::RECT& rect,
              CWnd* parent, UINT id, CCreateContext* context = nullptr);
  BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler_info) override;
  void PostNcDestroy() override;
  // A pane of a splitter scrolls with the splitter's bars.
  CScrollBar* GetScrollBarCtrl(int bar) const override;
  // A mouse button pressed in the view makes it its frame's active view
  // first (a pane of a splitter, in a frame already active).
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

  int OnCreate(win16::CREATESTRUCT* cs);
  void OnDestroy();
  void OnPaint();
  LRESULT OnMouseActivate(WPARAM wparam, LPARAM lparam);
  LRESULT OnSetFocusMessage(WPARAM wparam, LPARAM lparam);
  LRESULT OnInitialUpdateMessage(WPARAM wparam, LPARAM lparam);

  // Printing and print preview (view_print.cpp, print_preview.cpp): map
  // ID_FILE_PRINT and ID_FILE_PRINT_PREVIEW to OnFilePrint and
  // OnFilePrintPreview. OnPreparePrinting answers DoPreparePrinting (the
  // Print dialog, or the default printer for a preview): false cancels.
  virtual BOOL OnPreparePrinting(CPrintInfo* info);
  BOOL DoPreparePrinting(CPrintInfo* info);
  virtual void OnBeginPrinting(win16::HDC dc, CPrintInfo* info);
  // Draws the page info->m_nCurPage into the prepared context: OnDraw.
  virtual void OnPrint(win16::HDC dc, CPrintInfo* info);
  virtual void OnEndPrinting(win16::HDC dc, CPrintInfo* info);
  // The preview ends: OnEndPrinting.
  virtual void OnEndPrintPreview(win16::HDC dc, CPrintInfo* info, win16::POINT point, CPreviewWnd* preview);
  void OnFilePrint();
  void OnFilePrintPreview();
  // Prepares the context for page info->m_nCurPage (saving its state, which
  // the caller restores); false when the view has no such page.
  bool PreparePage(win16::HDC dc, CPrintInfo* info);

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

  DECLARE_MESSAGE_MAP()
};

class CDocument : public CCmdTarget {
  DECLARE_DYNAMIC(CDocument)
 public:
  ~CDocument() override;

  const CString& GetPathName() const { return m_strPathName; }
  // The path, and the title (the file's name) from it; add_to_mru puts the
  // path on the application's recent files.
  virtual void SetPathName(const char* path, BOOL add_to_mru = 1);
  const CString& GetTitle() const { return m_strTitle; }
  // The title frames show; the frames' titles follow.
  virtual void SetTitle(const char* title);
  CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
  bool IsModified() const { return m_bModified; }
  virtual void SetModifiedFlag(bool modified = true) { m_bModified = modified; }

  virtual void DeleteContents() {}
  virtual BOOL OnNewDocument();
  virtual BOOL OnOpenDocument(const char* path);
  virtual BOOL OnSaveDocument(const char* path);
  virtual void OnShowViews(BOOL visible) { (void)visible; }
  // Closes the document: its frames are destroyed (and with them its
  // views), then the document is deleted when m_bAutoDelete.
  virtual void OnCloseDocument();
  // Asks to save a modified document: true to go on (saved, or not to be
  // saved), false when a person cancelled or saving failed.
  virtual BOOL SaveModified();
  // Whether the frame may close: the last frame of the document asks
  // SaveModified.
  virtual BOOL CanCloseFrame(CFrameWnd* frame);
  virtual void PreCloseFrame(CFrameWnd* frame) { (void)frame; }
  // Saves under path (null: asks with the Save As box; replace false keeps
  // the document's own path). False when not saved.
  virtual BOOL DoSave(const char* path, BOOL replace = 1);
  // Numbers the frames of the document (m_nWindow) when it has more than
  // one, and updates their titles.
  void UpdateFrameCounts();
  void OnFileClose();
  void OnFileSave();
  void OnFileSaveAs();
  void AddView(CView* view);
  void RemoveView(CView* view);
  // Called after a view joined or left the document: the frames are
  // renumbered, and a document of m_bAutoDelete closes with its last view.
  virtual void OnChangedViewList();
  POSITION GetFirstViewPosition() const { return m_viewList.GetHeadPosition(); }
  CView* GetNextView(POSITION& position) const { return static_cast<CView*>(m_viewList.GetNext(position)); }
  // OnUpdate of every view but the sender.
  void UpdateAllViews(CView* sender, LPARAM hint = 0, CObject* hint_object = nullptr);

 protected:
  CString m_strPathName;
  CString m_strTitle;
  bool m_bModified = false;
  CPtrList m_viewList;

 public:
  CDocTemplate* m_pDocTemplate = nullptr;
  // Closed and deleted with its last view (OnChangedViewList) and deleted
  // by OnCloseDocument: set for the documents templates make; documents
  // made by their owners keep their own lifetime.
  bool m_bAutoDelete = false;

  DECLARE_MESSAGE_MAP()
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
