/*
 * Links documents and views in both directions: a document lists its views, each view points back,
 * and whichever is destroyed first clears the link. AddView and RemoveView end in
 * OnChangedViewList, which can close the document.
 */
#include "platform/winfw/afx_document.h"

#include "platform/winfw/doc_template.h"
#include "platform/winfw/ole_document.h"

namespace winfw {

IMPLEMENT_DYNAMIC(CView, CObject)
IMPLEMENT_DYNAMIC(CDocument, CObject)
IMPLEMENT_DYNAMIC(CDocItem, CObject)

CView::~CView() {
  if (m_pDocument != nullptr) m_pDocument->RemoveView(this);
}

void CView::OnUpdate(CView*, LPARAM, CObject*) {
  if (GetSafeHwnd() != 0) win16::InvalidateRect(GetSafeHwnd(), nullptr, 1);
}

CDocument::~CDocument() {
  if (m_pDocTemplate != nullptr) m_pDocTemplate->RemoveDocument(this);
  // Clears the back pointers so that a view outliving the document does not call RemoveView on it
  // from its destructor.
  POSITION position = m_viewList.GetHeadPosition();
  while (position != nullptr) static_cast<CView*>(m_viewList.GetNext(position))->m_pDocument = nullptr;
}

BOOL CDocument::OnNewDocument() {
  // Runs first, so a modified flag set by an override while emptying the document is cleared
  // below.
  DeleteContents();
  m_strPathName.Empty();
  SetModifiedFlag(false);
  return 1;
}

BOOL CDocument::OnOpenDocument(const char*) { return 0; }
BOOL CDocument::OnSaveDocument(const char*) { return 0; }

void CDocument::AddView(CView* view) {
  m_viewList.AddTail(view);
  view->m_pDocument = this;
  OnChangedViewList();
}

void CDocument::RemoveView(CView* view) {
  if (POSITION at = m_viewList.Find(view)) m_viewList.RemoveAt(at);
  view->m_pDocument = nullptr;
  // May close and delete an auto-delete document, so nothing may touch its members after this
  // call.
  OnChangedViewList();
}

void CDocument::OnChangedViewList() {
  if (m_viewList.IsEmpty() && m_bAutoDelete) {
    OnCloseDocument();
    return;
  }
  UpdateFrameCounts();
}

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* hint_object) {
  POSITION position = m_viewList.GetHeadPosition();
  while (position != nullptr) {
    CView* view = static_cast<CView*>(m_viewList.GetNext(position));
    // The position has already moved on when OnUpdate runs. A null sender updates every view.
    if (view != sender) view->OnUpdate(sender, hint, hint_object);
  }
}

CDocItem::~CDocItem() {
  if (m_pDocument != nullptr) m_pDocument->RemoveItem(this);
}

}  // namespace winfw
