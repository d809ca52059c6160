// The server document's windows: the in-place frame over the container's
// view, and the server's own frame for the open verb.
//
// The container calls in through the object (CServerObject); each change
// the document makes on its own (its in-place UI or activation ending, its
// own window shown or closed, a new place asked for by the resize bar) is
// told to the container last, after the document has done its part, as the
// container may call back in at once.
#include <algorithm>

#include "platform/win16/display.h"
#include "platform/winfw/doc_template.h"
#include "platform/winfw/ole_ipframe.h"
#include "platform/winfw/ole_server.h"

namespace winfw {

COleIPFrameWnd* COleServerDoc::CreateInPlaceFrame() {
  CDocTemplate* docs = GetDocTemplate();
  if (docs == nullptr || docs->m_pOleFrameClass == nullptr) return nullptr;
  auto* frame = dynamic_cast<COleIPFrameWnd*>(docs->m_pOleFrameClass->CreateObject());
  if (frame == nullptr) return nullptr;
  CCreateContext context;
  context.m_pNewViewClass = docs->m_pViewClass;
  context.m_pCurrentDoc = this;
  context.m_pNewDocTemplate = docs;
  frame->m_pServerDoc = this;
  // A top-level window without caption, border or menu bar: the in-place
  // menu goes into the container's menu bar.
  if (!frame->LoadFrame(docs->m_nIDServerResource, win16::WS_POPUP, nullptr, &context)) return nullptr;
  if (win16::GetMenu(frame->m_hWnd) != 0) win16::SetMenu(frame->m_hWnd, 0);
  frame->InitialUpdateFrame(this, 0);
  return frame;
}

HWND COleServerDoc::ActivateInPlace(const ole::InPlaceFrameInfo& info) {
  if (m_pInPlaceFrame == nullptr) {
    m_pInPlaceFrame = CreateInPlaceFrame();
    if (m_pInPlaceFrame == nullptr) return 0;
  }
  COleIPFrameWnd* frame = m_pInPlaceFrame;
  frame->m_container = info;
  frame->RepositionFrame(info.position, info.clip);
  frame->ShowWindow(win16::SW_SHOW);
  win16::SetActiveWindow(frame->m_hWnd);
  frame->FocusView();
  win16::DisplayTakeKeyboard(frame->m_hWnd);
  ui_active_ = true;
  return frame->m_hWnd;
}

void COleServerDoc::OnSetItemRects(const win16::RECT& position, const win16::RECT& clip) {
  if (m_pInPlaceFrame == nullptr) return;
  m_pInPlaceFrame->RepositionFrame(position, clip);
  // Over the container's view again, which may have come to the front,
  // with the keyboard while the object's menus are up.
  if (ui_active_) win16::DisplayTakeKeyboard(m_pInPlaceFrame->m_hWnd);
}

void COleServerDoc::OnDeactivateUI(BOOL) {
  if (!ui_active_) return;
  ui_active_ = false;
  if (m_pClientSite != nullptr) m_pClientSite->OnUIDeactivate();
}

void COleServerDoc::OnDeactivate() {
  COleIPFrameWnd* frame = m_pInPlaceFrame;
  if (frame == nullptr) return;
  ui_active_ = false;
  m_pInPlaceFrame = nullptr;
  frame->ShowWindow(win16::SW_HIDE);
  frame->DestroyWindow();
  if (m_pClientSite != nullptr) m_pClientSite->OnInPlaceDeactivate();
}

bool COleServerDoc::GetInPlaceMenu(std::vector<ole::MenuEntry>* menu) {
  CDocTemplate* docs = GetDocTemplate();
  win16::HMENU bar = docs != nullptr ? docs->m_hMenuInPlaceServer : 0;
  if (bar == 0 && m_pInPlaceFrame != nullptr) bar = m_pInPlaceFrame->m_hMenuDefault;
  if (bar == 0) return false;
  // The frame's update handlers set each pop-up's states, as they do when
  // a pop-up opens.
  if (m_pInPlaceFrame != nullptr) {
    const int count = win16::GetMenuItemCount(bar);
    for (int i = 0; i < count; ++i) {
      if (win16::HMENU popup = win16::GetSubMenu(bar, i)) {
        m_pInPlaceFrame->SendMessage(win16::WM_INITMENUPOPUP, popup, win16::MAKELPARAM(static_cast<win16::WORD>(i), 0));
      }
    }
  }
  *menu = ole::DescribeMenu(bar);
  return true;
}

bool COleServerDoc::GetCommandPrompt(UINT id, CString* text) {
  if (m_pInPlaceFrame == nullptr) return false;
  m_pInPlaceFrame->GetMessageString(id, *text);
  return !text->IsEmpty();
}

void COleServerDoc::RequestPositionChange(const win16::RECT& position) {
  if (m_pClientSite != nullptr) m_pClientSite->OnPosRectChange(position);
}

BOOL COleServerDoc::OnShowDocument(BOOL show) {
  if (!show) {
    CFrameWnd* frame = m_pOpenFrame;
    if (frame == nullptr) return 1;
    m_pOpenFrame = nullptr;
    frame->DestroyWindow();
    if (m_pClientSite != nullptr) m_pClientSite->OnShowWindow(false);
    return 1;
  }
  if (m_pOpenFrame != nullptr) {
    m_pOpenFrame->ActivateFrame();
    return 1;
  }
  CDocTemplate* docs = GetDocTemplate();
  if (docs == nullptr) return 0;
  CFrameWnd* frame = docs->CreateNewFrame(this, nullptr);
  if (frame == nullptr) return 0;
  // The embedding menu: Update puts the object back into its container.
  if (docs->m_hMenuEmbedding != 0) {
    frame->m_hMenuDefault = docs->m_hMenuEmbedding;
    win16::SetMenu(frame->m_hWnd, docs->m_hMenuEmbedding);
  }
  if (docs->m_hAccelEmbedding != 0) frame->m_hAccelTable = docs->m_hAccelEmbedding;
  m_pOpenFrame = frame;
  docs->InitialUpdateFrame(frame, this, 1);
  if (m_pClientSite != nullptr) m_pClientSite->OnShowWindow(true);
  return 1;
}

void COleServerDoc::OnCloseOwnWindow() {
  // Posted: the frame goes after the command that asked for it.
  if (m_pOpenFrame != nullptr) m_pOpenFrame->PostMessage(win16::WM_CLOSE);
}

BOOL COleServerDoc::SaveModified() {
  if (save_to_container) {
    OnUpdateDocument();
    return 1;
  }
  return COleDocument::SaveModified();
}

void COleServerDoc::OnCloseDocument() {
  if (!save_to_container) {
    COleDocument::OnCloseDocument();
    return;
  }
  if (m_pInPlaceFrame != nullptr) OnDeactivate();
  OnShowDocument(0);
}

}  // namespace winfw
