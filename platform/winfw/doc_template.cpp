// Document templates, the application's document manager, and the
// document's side of frames: titles, closing, File Save and Save As.
#include "platform/winfw/doc_template.h"

#include <algorithm>
#include <memory>
#include <vector>
#include <string>

#include "platform/win16/commdlg.h"
#include "platform/win16/strings.h"

namespace winfw {

using namespace win16;

namespace {

CString LoadResourceString(UINT id) {
  // Starts out empty, so a load that writes nothing yields an empty string. Longer strings are
  // limited by the 512-byte buffer.
  char text[512] = "";
  LoadString(AfxGetResourceHandle(), id, text, sizeof text);
  return CString(text);
}

// The file's name without its directory.
CString FileTitle(const char* path) {
  const std::string p = path != nullptr ? path : "";
  // The colon counts as a separator too, so "C:A.TXT" gives "A.TXT" just as "C:\DOCS\A.TXT" does.
  const size_t at = p.find_last_of("\\/:");
  return CString(at == std::string::npos ? p : p.substr(at + 1));
}

// Changes only the ASCII letters A to Z and leaves other bytes alone, so the result does not
// depend on the locale.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return s;
}

}  // namespace

// ----------------------------------------------------------------- documents

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
  ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
  ON_COMMAND(ID_FILE_SAVE, OnFileSave)
  ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
END_MESSAGE_MAP()

void CDocument::SetPathName(const char* path, BOOL add_to_mru) {
  m_strPathName = path;
  // Goes through SetTitle so that the frames showing the document are retitled as well.
  SetTitle(FileTitle(path));
  CWinApp* app = AfxGetApp();
  if (add_to_mru && app != nullptr && path != nullptr && *path != 0) app->AddToRecentFileList(path);
}

void CDocument::SetTitle(const char* title) {
  m_strTitle = title;
  POSITION pos = GetFirstViewPosition();
  // GetNextView moves pos on by itself. A frame holding several of the views is simply updated
  // once for each.
  while (pos != nullptr) {
    CView* view = GetNextView(pos);
    if (CFrameWnd* frame = view->GetParentFrame()) frame->OnUpdateFrameTitle(1);
  }
}

void CDocument::UpdateFrameCounts() {
  // The frames of the document's views, in view order, each once.
  std::vector<CFrameWnd*> frames;
  POSITION pos = GetFirstViewPosition();
  while (pos != nullptr) {
    CView* view = GetNextView(pos);
    // Views without a window, or not visible, do not count, so a hidden frame takes no number.
    if (view->GetSafeHwnd() == 0 || !win16::IsWindowVisible(view->m_hWnd)) continue;
    CFrameWnd* frame = view->GetParentFrame();
    if (frame != nullptr && std::find(frames.begin(), frames.end(), frame) == frames.end()) frames.push_back(frame);
  }
  int n = 1;
  for (CFrameWnd* frame : frames) {
    // Numbers appear only when there is something to tell apart: two frames get 1 and 2, a single
    // one gets 0. All of them are refreshed, because a frame may have to drop a number it had
    // before.
    frame->m_nWindow = frames.size() > 1 ? n++ : 0;
    frame->OnUpdateFrameTitle(1);
  }
}

BOOL CDocument::CanCloseFrame(CFrameWnd* frame) {
  // Another frame still showing the document: closing this one loses nothing.
  POSITION pos = GetFirstViewPosition();
  while (pos != nullptr) {
    CView* view = GetNextView(pos);
    CFrameWnd* other = view->GetParentFrame();
    if (other != nullptr && other != frame) return 1;
  }
  // Reached only when no view sits in another frame, so closing this one would close the document.
  // A 0 from SaveModified keeps the frame open.
  return SaveModified();
}

void CDocument::OnCloseDocument() {
  // Each frame goes with its views; the views leave the list as they go.
  const bool auto_delete = m_bAutoDelete;
  m_bAutoDelete = false;  // not while the frames go
  // Each pass starts again from the first view. Destroying one frame can take several views off
  // the list, which would leave a saved position pointing at a removed entry.
  for (;;) {
    POSITION pos = GetFirstViewPosition();
    if (pos == nullptr) break;
    CView* view = GetNextView(pos);
    CFrameWnd* frame = view->GetParentFrame();
    if (frame != nullptr) {
      // Called while the frame and its views still exist; the next line destroys them.
      PreCloseFrame(frame);
      frame->DestroyWindow();
    } else if (view->GetSafeHwnd() != 0) {
      view->DestroyWindow();
    } else {
      // With neither frame nor window, nothing else would take this view off the list, and the
      // loop would never end.
      RemoveView(view);
    }
  }
  m_bAutoDelete = auto_delete;
  DeleteContents();
  // The flag was put back above, so a document made by CreateNewDocument deletes itself here.
  // Callers must not touch the document after this call unless they know the flag was off.
  if (m_bAutoDelete) delete this;
}

// Answers whether the caller may go on: 1 when nothing was modified, the save succeeded or the
// changes are given up; 0 when the user cancels or the save does not go through.
BOOL CDocument::SaveModified() {
  if (!IsModified()) return 1;
  CString name = m_strPathName;
  // The name falls back from path to title to "Untitled". A path is shown without its directory,
  // so "C:\DOCS\A.TXT" asks "Save changes to A.TXT?".
  if (name.IsEmpty()) name = m_strTitle;
  if (name.IsEmpty()) name = "Untitled";
  else name = FileTitle(name);
  std::string prompt = "Save changes to %1?";
  const size_t at = prompt.find("%1");
  prompt.replace(at, 2, name.str());
  CWinApp* app = AfxGetApp();
  HWND owner = app != nullptr && app->m_pMainWnd != nullptr ? app->m_pMainWnd->GetSafeHwnd() : 0;
  const char* caption = app != nullptr && app->m_pszAppName != nullptr ? app->m_pszAppName : "";
  switch (MessageBox(owner, prompt.c_str(), caption, MB_YESNOCANCEL | 0x0030 /* MB_ICONEXCLAMATION */)) {
    case IDCANCEL: return 0;
    // A document that has no path yet passes null, which makes DoSave ask for a name. Cancelling
    // that box also answers 0, so the close is stopped.
    case IDYES: return DoSave(m_strPathName.IsEmpty() ? nullptr : static_cast<const char*>(m_strPathName));
    default: return 1;
  }
}

// Saves under the given path, or asks for one when it is null or empty. Path, title and modified
// flag change only after OnSaveDocument has succeeded, so a cancelled or failed save leaves them
// as they were.
BOOL CDocument::DoSave(const char* path, BOOL replace) {
  CString chosen = path != nullptr ? CString(path) : CString();
  if (chosen.IsEmpty()) {
    // Save As: the box starts at the document's name, or its title with the
    // template's extension.
    CString ext, filter_name;
    if (m_pDocTemplate != nullptr) {
      m_pDocTemplate->GetDocString(ext, CDocTemplate::filterExt);
      m_pDocTemplate->GetDocString(filter_name, CDocTemplate::filterName);
    }
    char file[260] = "";
    std::string start = m_strPathName.IsEmpty() ? m_strTitle.str() : m_strPathName.str();
    // The extension is added only to a title that has no dot: "Doc1" with ".TXT" starts the box at
    // "Doc1.TXT", while an existing path is offered as it stands.
    if (m_strPathName.IsEmpty() && !ext.IsEmpty() && start.find('.') == std::string::npos) start += ext.str();
    // At most 259 characters are copied; the array is zero-filled, so the last byte stays as the
    // terminator.
    start = start.substr(0, sizeof file - 1);
    std::copy(start.begin(), start.end(), file);
    std::string filter;
    if (!filter_name.IsEmpty() && !ext.IsEmpty()) {
      // The dialog expects pairs of null-terminated strings, description then pattern. The nulls
      // are appended as single characters because a string literal would end at the first one.
      filter = filter_name.str() + '\0' + "*" + ext.str() + '\0';
    }
    // The extra null ends the whole list of pairs.
    filter += std::string("All Files (*.*)") + '\0' + "*.*" + '\0' + '\0';
    OPENFILENAME ofn;
    CWinApp* app = AfxGetApp();
    ofn.hwndOwner = app != nullptr && app->m_pMainWnd != nullptr ? app->m_pMainWnd->GetSafeHwnd() : 0;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    // The default extension is given without its dot, so the pointer skips one character: ".TXT"
    // becomes "TXT". The document string is therefore expected to begin with the dot.
    ofn.lpstrDefExt = ext.IsEmpty() ? nullptr : static_cast<const char*>(ext) + 1;
    ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    if (!GetSaveFileName(&ofn)) return 0;
    chosen = file;
  }
  if (!OnSaveDocument(chosen)) return 0;
  if (replace) SetPathName(chosen);
  SetModifiedFlag(false);
  return 1;
}

void CDocument::OnFileClose() {
  if (!SaveModified()) return;
  // Must stay the last statement, since the document may have deleted itself on return.
  OnCloseDocument();
}

void CDocument::OnFileSave() {
  DoSave(m_strPathName.IsEmpty() ? nullptr : static_cast<const char*>(m_strPathName));
}

void CDocument::OnFileSaveAs() { DoSave(nullptr); }

// ----------------------------------------------------------------- templates

IMPLEMENT_DYNAMIC(CDocTemplate, CObject)
IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)

CDocTemplate::CDocTemplate(UINT id_resource, CRuntimeClass* doc_class, CRuntimeClass* frame_class,
                           CRuntimeClass* view_class)
    : m_nIDResource(id_resource), m_pDocClass(doc_class), m_pFrameClass(frame_class), m_pViewClass(view_class) {
  // One string resource holds several fields separated by newlines; GetDocString picks them out by
  // index.
  m_strDocStrings = LoadResourceString(id_resource);
}

CDocTemplate::~CDocTemplate() {
  // A menu attached to a window is destroyed along with that window, so each handle is checked
  // with IsMenu before it is destroyed here.
  for (HMENU menu : {m_hMenuInPlace, m_hMenuEmbedding, m_hMenuInPlaceServer})
    if (menu != 0 && IsMenu(menu)) DestroyMenu(menu);
}

void CDocTemplate::SetContainerInfo(UINT id) {
  m_nIDContainerResource = id;
  // Loaded only while the handle is still 0, so a repeated call does not overwrite, and so lose, a
  // menu the destructor has to destroy.
  if (m_hMenuInPlace == 0) m_hMenuInPlace = LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(id));
  if (m_hAccelInPlace == 0) m_hAccelInPlace = LoadAccelerators(AfxGetResourceHandle(), MAKEINTRESOURCE(id));
}

void CDocTemplate::SetServerInfo(UINT id_embedding, UINT id_in_place, CRuntimeClass* frame_class) {
  m_nIDEmbeddingResource = id_embedding;
  m_nIDServerResource = id_in_place;
  m_pOleFrameClass = frame_class;
  // Menu and accelerators are loaded as a pair under the menu's test. An id of 0 means the
  // template has no such resource and leaves both handles alone.
  if (m_hMenuEmbedding == 0 && id_embedding != 0) {
    m_hMenuEmbedding = LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(id_embedding));
    m_hAccelEmbedding = LoadAccelerators(AfxGetResourceHandle(), MAKEINTRESOURCE(id_embedding));
  }
  if (m_hMenuInPlaceServer == 0 && id_in_place != 0) {
    m_hMenuInPlaceServer = LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(id_in_place));
    m_hAccelInPlaceServer = LoadAccelerators(AfxGetResourceHandle(), MAKEINTRESOURCE(id_in_place));
  }
}

// Skips index newlines and takes the text up to the next one. In "Main\nDoc\nText", index 1 starts
// at 5, ends before the newline at 8 and gives "Doc"; index 3 finds no newline and fails. An empty
// field also answers 0, so callers can use the result to choose a default.
BOOL CDocTemplate::GetDocString(CString& text, DocStringIndex index) const {
  const std::string& s = m_strDocStrings.str();
  size_t start = 0;
  for (int i = 0; i < index; ++i) {
    start = s.find('\n', start);
    if (start == std::string::npos) {
      text.Empty();
      return 0;
    }
    ++start;
  }
  const size_t end = s.find('\n', start);
  text = s.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return !text.IsEmpty();
}

// Sets only the back pointer. The single and multiple templates override this to record the
// document first, then call it.
void CDocTemplate::AddDocument(CDocument* doc) { doc->m_pDocTemplate = this; }

void CDocTemplate::RemoveDocument(CDocument* doc) {
  // The test keeps a document that has since been given to another template attached to that one.
  if (doc->m_pDocTemplate == this) doc->m_pDocTemplate = nullptr;
}

CDocument* CDocTemplate::CreateNewDocument() {
  if (m_pDocClass == nullptr) return nullptr;
  CObject* made = m_pDocClass->CreateObject();
  // The class is known only at run time, so the type is checked here. An object of the wrong type
  // is deleted; when creation gave null, the delete does nothing.
  auto* doc = dynamic_cast<CDocument*>(made);
  if (doc == nullptr) {
    delete made;
    return nullptr;
  }
  // Marks the document to delete itself at the end of OnCloseDocument. The functions that open
  // documents switch this off for a while when they need to keep the pointer valid.
  doc->m_bAutoDelete = true;
  AddDocument(doc);
  return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* doc, CFrameWnd* other) {
  CCreateContext context;
  context.m_pCurrentFrame = other;
  context.m_pCurrentDoc = doc;
  // The frame receives the view class through this context during LoadFrame. The context lives on
  // the stack, so the frame must not keep its address.
  context.m_pNewViewClass = m_pViewClass;
  context.m_pNewDocTemplate = this;
  if (m_pFrameClass == nullptr) return nullptr;
  CObject* made = m_pFrameClass->CreateObject();
  auto* frame = dynamic_cast<CFrameWnd*>(made);
  if (frame == nullptr) {
    delete made;
    return nullptr;
  }
  CWinApp* app = AfxGetApp();
  CWnd* parent = app != nullptr ? app->m_pMainWnd : nullptr;
  // An MDI child frame needs WS_CHILD and the main window as its parent; any other frame is made
  // as a top-level window with no parent.
  if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE |
                                           (dynamic_cast<CMDIChildWnd*>(frame) != nullptr ? win16::WS_CHILD : 0),
                        dynamic_cast<CMDIChildWnd*>(frame) != nullptr ? parent : nullptr, &context)) {
    // A frame whose window was made deletes itself with it.
    if (frame->m_hWnd == 0) delete frame;
    return nullptr;
  }
  return frame;
}

CFrameWnd* CDocTemplate::CreateOleFrame(CWnd* parent, CDocument* doc, BOOL create_view) {
  if (m_pOleFrameClass == nullptr) return nullptr;
  CCreateContext context;
  context.m_pCurrentDoc = doc;
  // Without a view class in the context, the caller is left to supply the view.
  context.m_pNewViewClass = create_view ? m_pViewClass : nullptr;
  context.m_pNewDocTemplate = this;
  CObject* made = m_pOleFrameClass->CreateObject();
  auto* frame = dynamic_cast<CFrameWnd*>(made);
  if (frame == nullptr) {
    delete made;
    return nullptr;
  }
  if (!frame->LoadFrame(m_nIDServerResource, win16::WS_CHILD | 0x04000000 /* WS_CLIPSIBLINGS */, parent, &context)) {
    // Follows the same rule as CreateNewFrame: only a frame that has no window is deleted by hand,
    // as deleting it twice would corrupt the heap.
    if (frame->m_hWnd == 0) delete frame;
    return nullptr;
  }
  return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL make_visible) {
  frame->InitialUpdateFrame(doc, make_visible);
}

// Rates how well this template suits the path. An open document with the same path wins over
// everything, then the template's own extension; any other path is still rated as foreign rather
// than refused.
CDocTemplate::Confidence CDocTemplate::MatchDocType(const char* path, CDocument*& match) {
  match = nullptr;
  const std::string wanted = Lower(path != nullptr ? path : "");
  POSITION pos = GetFirstDocPosition();
  while (pos != nullptr) {
    CDocument* doc = GetNextDoc(pos);
    // Paths are compared as text without regard to ASCII case, so two spellings of one file, such
    // as a relative and a full path, do not match. Documents with no path are passed over.
    if (!doc->GetPathName().IsEmpty() && Lower(doc->GetPathName().str()) == wanted) {
      match = doc;
      return yesAlreadyOpen;
    }
  }
  CString ext;
  // Compares the tail of the path with the extension: "a.txt" against ".TXT" compares from
  // position 1. The length test comes first because the unsigned subtraction would wrap for a
  // shorter path.
  if (GetDocString(ext, filterExt) && wanted.size() >= static_cast<size_t>(ext.GetLength()) &&
      wanted.compare(wanted.size() - static_cast<size_t>(ext.GetLength()), std::string::npos, Lower(ext.str())) == 0)
    return yesAttemptNative;
  return yesAttemptForeign;
}

BOOL CDocTemplate::SaveAllModified() {
  POSITION pos = GetFirstDocPosition();
  while (pos != nullptr) {
    // The first refusal stops the round; documents saved before it stay saved.
    if (!GetNextDoc(pos)->SaveModified()) return 0;
  }
  return 1;
}

void CDocTemplate::CloseAllDocuments(BOOL) {
  // Takes the first document afresh on each pass, because closing one changes the list under any
  // saved position.
  while (POSITION pos = GetFirstDocPosition()) {
    CDocument* doc = GetNextDoc(pos);
    // Read beforehand, since the document may no longer exist after OnCloseDocument.
    const bool auto_delete = doc->m_bAutoDelete;
    doc->OnCloseDocument();
    // A document that stays (not auto-deleted) leaves the template's list.
    if (!auto_delete && GetFirstDocPosition() != nullptr) RemoveDocument(doc);
  }
}

// Fills a document whose frame already exists. With no path it becomes a new, titled document;
// otherwise the path is set only after the file has opened, so a failure does not rename a reused
// document. Null tells the caller to clean up.
CDocument* CDocTemplate::OpenInto(CDocument* doc, bool made, const char* path) {
  if (path == nullptr) {
    SetDefaultTitle(doc);
    if (!doc->OnNewDocument()) return nullptr;
  } else {
    if (!doc->OnOpenDocument(path)) return nullptr;
    doc->SetPathName(path);
  }
  (void)made;
  return doc;
}

// ----------------------------------------------------------------- one document

CSingleDocTemplate::CSingleDocTemplate(UINT id, CRuntimeClass* doc_class, CRuntimeClass* frame_class,
                                       CRuntimeClass* view_class)
    : CDocTemplate(id, doc_class, frame_class, view_class) {}

CSingleDocTemplate::~CSingleDocTemplate() {
  // The document can outlive its template, so its back pointer is cleared before it would dangle.
  if (m_pOnlyDoc != nullptr) m_pOnlyDoc->m_pDocTemplate = nullptr;
}

// There is no list behind the position: the value 1 is only a token for the one document, never an
// address to follow. GetNextDoc turns it into null, so the usual loop runs once.
POSITION CSingleDocTemplate::GetFirstDocPosition() const {
  return m_pOnlyDoc != nullptr ? reinterpret_cast<POSITION>(1) : nullptr;
}

CDocument* CSingleDocTemplate::GetNextDoc(POSITION& position) const {
  CDocument* doc = position == reinterpret_cast<POSITION>(1) ? m_pOnlyDoc : nullptr;
  position = nullptr;
  return doc;
}

void CSingleDocTemplate::AddDocument(CDocument* doc) {
  m_pOnlyDoc = doc;
  CDocTemplate::AddDocument(doc);
}

void CSingleDocTemplate::RemoveDocument(CDocument* doc) {
  if (m_pOnlyDoc == doc) m_pOnlyDoc = nullptr;
  CDocTemplate::RemoveDocument(doc);
}

void CSingleDocTemplate::SetDefaultTitle(CDocument* doc) {
  CString title;
  if (!GetDocString(title, docName)) title = "Untitled";
  doc->SetTitle(title);
}

// Reuses the existing document and its frame where there are any and makes whatever is lacking.
// Null means that the user cancelled, or that the document, frame or file could not be made or
// opened; only the objects made in this call are then removed.
CDocument* CSingleDocTemplate::OpenDocumentFile(const char* path, BOOL make_visible) {
  CDocument* doc = m_pOnlyDoc;
  CFrameWnd* frame = nullptr;
  bool made_doc = false, made_frame = false;
  if (doc != nullptr) {
    // The one document is reused: it is asked to save first.
    if (!doc->SaveModified()) return nullptr;
    POSITION pos = doc->GetFirstViewPosition();
    // A document without views leaves frame null, and a new frame is made for it below.
    if (pos != nullptr) frame = doc->GetNextView(pos)->GetParentFrame();
  } else {
    doc = CreateNewDocument();
    if (doc == nullptr) return nullptr;
    made_doc = true;
  }
  if (frame == nullptr) {
    const bool auto_delete = doc->m_bAutoDelete;
    doc->m_bAutoDelete = false;  // a failed frame must not take the document
    frame = CreateNewFrame(doc, nullptr);
    // Restored at once, before the failure test, so a reused document keeps its own setting on
    // either path.
    doc->m_bAutoDelete = auto_delete;
    if (frame == nullptr) {
      // A reused document survives the missing frame; only one made in this call is deleted, after
      // leaving the template.
      if (made_doc) {
        RemoveDocument(doc);
        delete doc;
      }
      return nullptr;
    }
    made_frame = true;
  }
  if (OpenInto(doc, made_doc, path) == nullptr) {
    if (made_frame) {
      // The new frame goes, the document with it when it was new.
      doc->m_bAutoDelete = made_doc;
      // Closing a new document destroys the frame through its views and then deletes the document,
      // so the frame must not be destroyed separately. A reused document loses only its new frame.
      if (made_doc) {
        doc->OnCloseDocument();
      } else {
        frame->DestroyWindow();
      }
    }
    return nullptr;
  }
  CWinApp* app = AfxGetApp();
  // Set before the first update, so code running during it already finds a main window. An
  // existing main window is not replaced.
  if (made_frame && app != nullptr && app->m_pMainWnd == nullptr) app->m_pMainWnd = frame;
  InitialUpdateFrame(frame, doc, make_visible);
  return doc;
}

// ----------------------------------------------------------------- many documents

CMultiDocTemplate::CMultiDocTemplate(UINT id, CRuntimeClass* doc_class, CRuntimeClass* frame_class,
                                     CRuntimeClass* view_class)
    : CDocTemplate(id, doc_class, frame_class, view_class) {
  // Loaded once for the template rather than for each document, and destroyed with the template.
  m_hMenuShared = LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(id));
  m_hAccelTable = LoadAccelerators(AfxGetResourceHandle(), MAKEINTRESOURCE(id));
}

CMultiDocTemplate::~CMultiDocTemplate() {
  // Documents still listed are only detached, not deleted.
  POSITION pos = m_docList.GetHeadPosition();
  while (pos != nullptr) static_cast<CDocument*>(m_docList.GetNext(pos))->m_pDocTemplate = nullptr;
  if (m_hMenuShared != 0 && IsMenu(m_hMenuShared)) DestroyMenu(m_hMenuShared);
}

void CMultiDocTemplate::AddDocument(CDocument* doc) {
  m_docList.AddTail(doc);
  CDocTemplate::AddDocument(doc);
}

void CMultiDocTemplate::RemoveDocument(CDocument* doc) {
  // A document that is not in the list is simply skipped, so removing one twice does no harm.
  if (POSITION at = m_docList.Find(doc)) m_docList.RemoveAt(at);
  CDocTemplate::RemoveDocument(doc);
}

void CMultiDocTemplate::SetDefaultTitle(CDocument* doc) {
  CString name;
  if (!GetDocString(name, docName)) name = "Untitled";
  // The counter is raised before use: with the name "Doc" the first titles are "Doc1" and "Doc2".
  // Numbers are not handed back when a document closes.
  doc->SetTitle(CString(name.str() + std::to_string(++m_nUntitledCount)));
}

// Makes a new document and frame on each call; it does not look for one already open, which the
// document manager does beforehand.
CDocument* CMultiDocTemplate::OpenDocumentFile(const char* path, BOOL make_visible) {
  CDocument* doc = CreateNewDocument();
  if (doc == nullptr) return nullptr;
  doc->m_bAutoDelete = false;  // a failed frame must not take the document
  CFrameWnd* frame = CreateNewFrame(doc, nullptr);
  // Has to be on again before OpenInto, because the failure path below relies on OnCloseDocument
  // to delete the document.
  doc->m_bAutoDelete = true;
  if (frame == nullptr) {
    RemoveDocument(doc);
    delete doc;
    return nullptr;
  }
  if (OpenInto(doc, true, path) == nullptr) {
    // The untitled number is given back, as the document never showed.
    if (path == nullptr && m_nUntitledCount > 0) --m_nUntitledCount;
    doc->OnCloseDocument();
    return nullptr;
  }
  InitialUpdateFrame(frame, doc, make_visible);
  return doc;
}

// ----------------------------------------------------------------- the document manager

namespace {

// Keeps the templates in the order they were added and owns them. Opening a path asks each
// template for a rating, while saving and closing are passed on to all of them in turn.
class DocManager : public CDocManager {
 public:
  ~DocManager() override {
    POSITION pos = templates_.GetHeadPosition();
    while (pos != nullptr) delete static_cast<CDocTemplate*>(templates_.GetNext(pos));
  }
  // Ownership passes to the manager here, so a template must come from new and be added only once.
  void AddDocTemplate(CDocTemplate* doc_template) override { templates_.AddTail(doc_template); }
  POSITION GetFirstDocTemplatePosition() const override { return templates_.GetHeadPosition(); }
  CDocTemplate* GetNextDocTemplate(POSITION& position) const override {
    return static_cast<CDocTemplate*>(templates_.GetNext(position));
  }
  void OnFileNew() override {
    // With several templates the first serves (no type list is asked for).
    if (templates_.IsEmpty()) return;
    // A null path asks the template for a new, empty document.
    static_cast<CDocTemplate*>(templates_.GetHead())->OpenDocumentFile(nullptr);
  }
  void OnFileOpen() override {
    char file[260] = "";
    std::string filter;
    POSITION pos = templates_.GetHeadPosition();
    while (pos != nullptr) {
      auto* t = static_cast<CDocTemplate*>(templates_.GetNext(pos));
      CString name, ext;
      // A template that lacks either the filter name or the extension adds no entry, since half a
      // pair would shift all that follow.
      if (t->GetDocString(name, CDocTemplate::filterName) && t->GetDocString(ext, CDocTemplate::filterExt))
        filter += name.str() + '\0' + "*" + ext.str() + '\0';
    }
    filter += std::string("All Files (*.*)") + '\0' + "*.*" + '\0' + '\0';
    OPENFILENAME ofn;
    CWinApp* app = AfxGetApp();
    ofn.hwndOwner = app != nullptr && app->m_pMainWnd != nullptr ? app->m_pMainWnd->GetSafeHwnd() : 0;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    if (!GetOpenFileName(&ofn)) return;
    // Goes through the application object when there is one, so its own OpenDocumentFile takes
    // part instead of being bypassed.
    if (app != nullptr) app->OpenDocumentFile(file);
    else OpenDocumentFile(file);
  }
  CDocument* OpenDocumentFile(const char* path) override {
    CDocTemplate* best = nullptr;
    CDocTemplate::Confidence best_match = CDocTemplate::noAttempt;
    POSITION pos = templates_.GetHeadPosition();
    while (pos != nullptr) {
      auto* t = static_cast<CDocTemplate*>(templates_.GetNext(pos));
      CDocument* open = nullptr;
      const CDocTemplate::Confidence match = t->MatchDocType(path, open);
      if (match == CDocTemplate::yesAlreadyOpen) {
        // Already open: its first frame comes forward.
        POSITION views = open->GetFirstViewPosition();
        if (views != nullptr) {
          if (CFrameWnd* frame = open->GetNextView(views)->GetParentFrame()) frame->ActivateFrame();
        }
        return open;
      }
      // Relies on the order of the Confidence values. Only a strictly better match replaces the
      // last, so the earlier template wins a tie; if the first rates a path as foreign and the
      // second as native, the second opens it.
      if (match > best_match) {
        best_match = match;
        best = t;
      }
    }
    // With no templates added there is no best one, and the result is null.
    return best != nullptr ? best->OpenDocumentFile(path) : nullptr;
  }
  BOOL SaveAllModified() override {
    POSITION pos = templates_.GetHeadPosition();
    while (pos != nullptr)
      if (!static_cast<CDocTemplate*>(templates_.GetNext(pos))->SaveAllModified()) return 0;
    return 1;
  }
  void CloseAllDocuments(BOOL ending_session) override {
    POSITION pos = templates_.GetHeadPosition();
    while (pos != nullptr) static_cast<CDocTemplate*>(templates_.GetNext(pos))->CloseAllDocuments(ending_session);
  }

 private:
  CPtrList templates_;
};

}  // namespace

void CWinApp::AddDocTemplate(CDocTemplate* doc_template) {
  // The manager is made with the first template, so an application that adds none has a null
  // m_pDocManager.
  if (m_pDocManager == nullptr) m_pDocManager = new DocManager;
  m_pDocManager->AddDocTemplate(doc_template);
}

}  // namespace winfw
