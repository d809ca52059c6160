// Document templates and the application's document manager.
//
// A template ties a resource id (the frame's menu, accelerators, icon and
// the document string "Window title\nDocument name\nFile New name\nFilter
// name\n.ext\nType id\nType name") to the run-time classes of the document,
// its frame and its view. The single-document template keeps one document
// (File New and Open reuse it and its frame); the multiple-document
// template makes a document window per document inside the MDI frame.
#pragma once

#include "platform/winfw/frames.h"

namespace winfw {

class CDocTemplate : public CCmdTarget {
  DECLARE_DYNAMIC(CDocTemplate)
 public:
  enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId,
                        regFileTypeName };
  enum Confidence { noAttempt, maybeAttemptForeign, maybeAttemptNative, yesAttemptForeign,
                    yesAttemptNative, yesAlreadyOpen };

  ~CDocTemplate() override;

  // The container's in-place resources (menu and accelerators of that id).
  void SetContainerInfo(UINT id_ole_in_place_container);
  // A server's resources: its embedded frame's menu, the in-place menu and
  // accelerators, and the in-place frame's class.
  void SetServerInfo(UINT id_ole_embedding, UINT id_ole_in_place_server = 0,
                     CRuntimeClass* ole_in_place_frame_class = nullptr);

  // One line of the document string (empty when it has none).
  virtual BOOL GetDocString(CString& text, DocStringIndex index) const;

  virtual POSITION GetFirstDocPosition() const = 0;
  virtual CDocument* GetNextDoc(POSITION& position) const = 0;
  virtual void AddDocument(CDocument* doc);
  virtual void RemoveDocument(CDocument* doc);

  // A new document of the template's class (not yet initialised), or null.
  virtual CDocument* CreateNewDocument();
  // A frame for the document: the template's frame class loaded from its
  // resource id, with a view of the view class; `other` is copied for New
  // Window. Null when it could not be made.
  virtual CFrameWnd* CreateNewFrame(CDocument* doc, CFrameWnd* other);
  virtual void InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL make_visible = 1);
  // A server's in-place frame for the document: the in-place frame class
  // (SetServerInfo) loaded from the in-place resources, with a view of the
  // view class when create_view; null when it could not be made.
  virtual CFrameWnd* CreateOleFrame(CWnd* parent, CDocument* doc, BOOL create_view);
  // A new document (path null) or the file at path, shown in a frame;
  // null when it could not be made or read (the reason has been told).
  virtual CDocument* OpenDocumentFile(const char* path, BOOL make_visible = 1) = 0;
  virtual void SetDefaultTitle(CDocument* doc) = 0;
  // How well the template fits the file: yesAlreadyOpen (and the
  // document) when it is open, yesAttemptNative for its extension.
  virtual Confidence MatchDocType(const char* path, CDocument*& match);
  virtual BOOL SaveAllModified();
  virtual void CloseAllDocuments(BOOL ending_session);

  UINT m_nIDResource;
  CRuntimeClass* m_pDocClass;
  CRuntimeClass* m_pFrameClass;
  CRuntimeClass* m_pViewClass;
  CString m_strDocStrings;

  UINT m_nIDServerResource = 0;
  UINT m_nIDEmbeddingResource = 0;
  UINT m_nIDContainerResource = 0;
  CRuntimeClass* m_pOleFrameClass = nullptr;
  win16::HMENU m_hMenuInPlace = 0;
  win16::HACCEL m_hAccelInPlace = 0;
  win16::HMENU m_hMenuEmbedding = 0;
  win16::HACCEL m_hAccelEmbedding = 0;
  win16::HMENU m_hMenuInPlaceServer = 0;
  win16::HACCEL m_hAccelInPlaceServer = 0;

 protected:
  CDocTemplate(UINT id_resource, CRuntimeClass* doc_class, CRuntimeClass* frame_class,
               CRuntimeClass* view_class);
  // Reads a new document or the file into a new or reused document;
  // deletes a new one that failed.
  CDocument* OpenInto(CDocument* doc, bool made, const char* path);
};

class CSingleDocTemplate : public CDocTemplate {
  DECLARE_DYNAMIC(CSingleDocTemplate)
 public:
  CSingleDocTemplate(UINT id_resource, CRuntimeClass* doc_class, CRuntimeClass* frame_class,
                     CRuntimeClass* view_class);
  ~CSingleDocTemplate() override;

  POSITION GetFirstDocPosition() const override;
  CDocument* GetNextDoc(POSITION& position) const override;
  void AddDocument(CDocument* doc) override;
  void RemoveDocument(CDocument* doc) override;
  CDocument* OpenDocumentFile(const char* path, BOOL make_visible = 1) override;
  void SetDefaultTitle(CDocument* doc) override;

  CDocument* m_pOnlyDoc = nullptr;
};

class CMultiDocTemplate : public CDocTemplate {
  DECLARE_DYNAMIC(CMultiDocTemplate)
 public:
  // Loads the menu and accelerators of id_resource, shared by the
  // template's document windows.
  CMultiDocTemplate(UINT id_resource, CRuntimeClass* doc_class, CRuntimeClass* frame_class,
                    CRuntimeClass* view_class);
  ~CMultiDocTemplate() override;

  POSITION GetFirstDocPosition() const override { return m_docList.GetHeadPosition(); }
  CDocument* GetNextDoc(POSITION& position) const override {
    return static_cast<CDocument*>(m_docList.GetNext(position));
  }
  void AddDocument(CDocument* doc) override;
  void RemoveDocument(CDocument* doc) override;
  CDocument* OpenDocumentFile(const char* path, BOOL make_visible = 1) override;
  // "Name1", "Name2" ... from the document string's document name.
  void SetDefaultTitle(CDocument* doc) override;

  win16::HMENU m_hMenuShared = 0;
  win16::HACCEL m_hAccelTable = 0;
  CPtrList m_docList;
  UINT m_nUntitledCount = 0;
};

}  // namespace winfw
