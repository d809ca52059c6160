// Frame windows, MDI frames and document windows: making them from
// resources, the layout of bars and pane, command routing, menus' update
// handlers and titles.
#include "platform/winfw/frames.h"

#include <string>

#include "platform/win16/shell.h"
#include "platform/win16/strings.h"
#include "platform/winfw/control_bars.h"
#include "platform/winfw/doc_template.h"

namespace winfw {

using namespace win16;

namespace {

CString LoadResourceString(UINT id) { return AfxLoadString(id); }

// The n-th line of a "\n"-separated string.
CString Line(const CString& text, int n) {
  const std::string& s = text.str();
  // With "Main\nDoc\nText", n = 0 gives "Main"; n = 1 moves start past the first break to 5, finds
  // the next at 8 and gives "Doc"; n = 2 finds no further break and takes the rest, "Text"; n = 3
  // runs out of breaks and gives an empty string.
  size_t start = 0;
  for (int i = 0; i < n; ++i) {
    start = s.find('\n', start);
    if (start == std::string::npos) return CString();
    ++start;
  }
  const size_t end = s.find('\n', start);
  return CString(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

}  // namespace

// The search begins at the parent, so a frame never finds itself. Windows with no permanent
// object, or with one that is not a frame, are stepped over.
CFrameWnd* CWnd::GetParentFrame() const {
  for (HWND h = m_hWnd != 0 ? win16::GetParent(m_hWnd) : 0; h != 0; h = win16::GetParent(h)) {
    if (auto* frame = dynamic_cast<CFrameWnd*>(FromHandlePermanent(h))) return frame;
  }
  return nullptr;
}

// Starts from the window itself when it is a frame, then climbs frame by frame; the last one found
// wins. Null when neither the window nor an ancestor is a frame. The const_cast only serves to
// hand out a non-const pointer from a const method.
CFrameWnd* CWnd::GetTopLevelFrame() const {
  CFrameWnd* top = dynamic_cast<CFrameWnd*>(const_cast<CWnd*>(this));
  for (CFrameWnd* up = GetParentFrame(); up != nullptr; up = up->GetParentFrame()) top = up;
  return top;
}

// Right and bottom are 0 on purpose. Win16's CW_USEDEFAULT is 0x8000, and Create passes right -
// left cut to 16 bits: 0 - 0x8000 is 0x8000 again, so the width asked for is CW_USEDEFAULT too.
const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

IMPLEMENT_DYNCREATE(CFrameWnd, CObject)
IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)
IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_SIZE()
  {WM_CLOSE, 0, 0, WINFW_THUNK(self->OnClose())},
  {WM_SETFOCUS, 0, 0, WINFW_THUNK(self->OnSetFocus())},
  ON_MESSAGE(WM_INITMENUPOPUP, OnInitMenuPopup)
  ON_MESSAGE(WM_MENUSELECT, OnMenuSelect)
  ON_MESSAGE(WM_ENTERIDLE, OnEnterIdle)
  ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
  ON_MESSAGE(WM_ACTIVATE, OnActivate)
  ON_MESSAGE(WM_DROPFILES, OnDropFiles)
  ON_COMMAND_EX(ID_VIEW_TOOLBAR, OnBarCheck)
  ON_COMMAND_EX(ID_VIEW_STATUS_BAR, OnBarCheck)
  ON_UPDATE_COMMAND_UI(ID_VIEW_TOOLBAR, OnUpdateViewToolBar)
  ON_UPDATE_COMMAND_UI(ID_VIEW_STATUS_BAR, OnUpdateViewStatusBar)
  ON_UPDATE_COMMAND_UI(ID_INDICATOR_CAPS, OnUpdateKeyIndicator)
  ON_UPDATE_COMMAND_UI(ID_INDICATOR_NUM, OnUpdateKeyIndicator)
  ON_UPDATE_COMMAND_UI(ID_INDICATOR_SCRL, OnUpdateKeyIndicator)
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd() = default;

BOOL CFrameWnd::Create(const char* class_name, const char* title, LONG style, const RECT& rect,
                       CWnd* parent, const char* menu_name, DWORD ex_style, CCreateContext* context) {
  // The two FWS_ bits speak to the title code here, not to the window: they are kept in
  // m_dwFrameStyle and masked out of the style that CreateEx gets.
  m_dwFrameStyle = style & (FWS_ADDTOTITLE | FWS_PREFIXTITLE);
  m_strTitle = title;
  // Notes the title the window is made with, so that UpdateFrameTitleForDocument does not set the
  // same text again.
  m_strTitleShown = title;
  m_bTitleShown = true;
  HMENU menu = 0;
  // A child window has no menu bar, its menu argument being its id, so a menu is loaded only for
  // other styles. A menu that was asked for and can't be loaded fails the creation.
  if (menu_name != nullptr && (style & WS_CHILD) == 0) {
    menu = LoadMenu(AfxGetResourceHandle(), menu_name);
    if (menu == 0) return 0;
  }
  if (class_name == nullptr)
    class_name = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(0, MAKEINTRESOURCE(IDC_ARROW)), 0, m_hIcon);
  // Must be set before CreateEx: OnCreate runs inside that call, and an MDI frame's OnCreateClient
  // looks for the window pop-up in m_hMenuDefault.
  m_hMenuDefault = menu;
  // Lent to OnCreate for the length of the CreateEx call, as the way the context reaches
  // OnCreateClient. It is cleared straight after, so the frame keeps no pointer to the caller's
  // context.
  m_pCreateContext = context;
  const BOOL made = CreateEx(ex_style, class_name, title, style & ~(FWS_ADDTOTITLE | FWS_PREFIXTITLE),
                             rect.left, rect.top, static_cast<int16_t>(rect.right - rect.left),
                             static_cast<int16_t>(rect.bottom - rect.top), parent ? parent->m_hWnd : 0, menu);
  m_pCreateContext = nullptr;
  if (!made) {
    // A window destroyed halfway through its creation takes its menu with it, so the handle is
    // tested before it is destroyed here.
    if (menu != 0 && IsMenu(menu)) DestroyMenu(menu);
    m_hMenuDefault = 0;
    return 0;
  }
  return 1;
}

// The one resource id names the title string, icon, menu and accelerators. The icon is loaded
// before the class is registered because the class carries it; the accelerators come last, once
// there is a window.
BOOL CFrameWnd::LoadFrame(UINT id_resource, LONG default_style, CWnd* parent, CCreateContext* context) {
  m_nIDHelp = id_resource;
  const CString title = Line(LoadResourceString(id_resource), 0);
  m_hIcon = LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(id_resource));
  const char* class_name =
      AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(0, MAKEINTRESOURCE(IDC_ARROW)), 0, m_hIcon);
  // The menu is optional here although Create fails on one it can't load: the resource is looked
  // up first, and a null name is passed when there is none.
  const bool has_menu = FindNamedResource(AfxGetResourceHandle(), RT_MENU, MAKEINTRESOURCE(id_resource)) != nullptr;
  if (!Create(class_name, title, default_style, rectDefault, parent,
              has_menu ? MAKEINTRESOURCE(id_resource) : nullptr, 0, context))
    return 0;
  m_hAccelTable = LoadAccelerators(AfxGetResourceHandle(), MAKEINTRESOURCE(id_resource));
  // Without a context nobody else is going to start the views, so they get their first update
  // here. With one, it is left to the caller, who can use InitialUpdateFrame once the document is
  // ready.
  if (context == nullptr) SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, 1);
  return 1;
}

// Runs while the window is being created; -1 makes the creation fail, and with it Create. The
// client comes before the layout, since RecalcLayout can only place a pane that exists.
int CFrameWnd::OnCreate(CREATESTRUCT* cs) {
  if (Default() == -1) return -1;
  if (!OnCreateClient(cs, m_pCreateContext)) return -1;
  RecalcLayout();
  return 0;
}

// A frame with no view class to make still succeeds and just has no pane. CMDIFrameWnd overrides
// this to make the MDI client instead.
BOOL CFrameWnd::OnCreateClient(CREATESTRUCT*, CCreateContext* context) {
  if (context != nullptr && context->m_pNewViewClass != nullptr) return CreateView(context) != nullptr;
  return 1;
}

CWnd* CFrameWnd::CreateView(CCreateContext* context, UINT id) {
  if (context == nullptr || context->m_pNewViewClass == nullptr) return nullptr;
  // The object is made from its run-time class, so its type is known only now. One that is not a
  // window is deleted and counts as a failure; a null result takes the same path, as deleting null
  // does nothing.
  CObject* made = context->m_pNewViewClass->CreateObject();
  auto* wnd = dynamic_cast<CWnd*>(made);
  if (wnd == nullptr) {
    delete made;
    return nullptr;
  }
  // An empty rectangle will do: RecalcLayout gives the first pane its real place.
  RECT rect{0, 0, 0, 0};
  BOOL ok;
  if (auto* view = dynamic_cast<CView*>(wnd))
    ok = view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, rect, this, id, context);
  else
    ok = wnd->CreateEx(0, AfxRegisterWndClass(0), nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, m_hWnd, id,
                       context);
  if (!ok) {
    // A view deletes itself with its window; one never made is deleted here.
    if (wnd->m_hWnd == 0) delete wnd;
    return nullptr;
  }
  return wnd;
}

// The new view is stored before either view is told, so a handler that asks the frame already sees
// it. The old view hears first, then the new one; a view without a window is not told. Setting the
// view that is already active does nothing, which InitialUpdateFrame has to work around.
void CFrameWnd::SetActiveView(CView* view, BOOL notify) {
  CView* const old = m_pViewActive;
  if (view == old) return;
  m_pViewActive = view;
  if (notify && old != nullptr && old->GetSafeHwnd() != 0) old->OnActivateView(0, view, old);
  if (notify && view != nullptr && view->GetSafeHwnd() != 0) view->OnActivateView(1, view, old);
}

CDocument* CFrameWnd::GetActiveDocument() {
  return m_pViewActive != nullptr ? m_pViewActive->GetDocument() : nullptr;
}

// Looks among the frame's direct children. Null when there is no child with the id, or when its
// object is not a control bar.
CControlBar* CFrameWnd::GetControlBar(UINT id) const {
  return dynamic_cast<CControlBar*>(FromHandlePermanent(win16::GetDlgItem(m_hWnd, static_cast<int16_t>(id))));
}

void CFrameWnd::RecalcLayout(BOOL) {
  // Moving the children can send messages that lead back here; the flag turns such a nested call
  // into nothing. Every path past this point must reach the line that clears it, or the frame
  // would never be laid out again.
  if (m_hWnd == 0 || m_bInRecalcLayout) return;
  m_bInRecalcLayout = true;
  m_bRecalcPending = false;
  RECT client;
  GetClientRect(&client);
  // What the bars have not taken yet. In a client 300 high, a top bar of 28 and a bottom bar of 20
  // leave 28 to 280, so the pane gets a height of 252.
  RECT left = client;
  // Bars in child order: those at the top from the top down, those at the
  // bottom from the bottom up.
  for (HWND h = GetWindow(m_hWnd, GW_CHILD); h != 0; h = GetWindow(h, GW_HWNDNEXT)) {
    auto* bar = dynamic_cast<CControlBar*>(FromHandlePermanent(h));
    // Shown bars (by their own style: the frame may not be shown yet).
    if (bar == nullptr || !(bar->GetStyle() & WS_VISIBLE)) continue;
    // Only the height of the bar's answer is used; each bar is stretched to the full width of the
    // client.
    const CSize size = bar->CalcFixedLayout(1, 1);
    const int16_t height = static_cast<int16_t>(size.cy);
    const int16_t width = static_cast<int16_t>(client.right - client.left);
    if (bar->m_dwStyle & CBRS_BOTTOM) {
      left.bottom = static_cast<int16_t>(left.bottom - height);
      win16::MoveWindow(h, client.left, left.bottom, width, height, 1);
    } else {
      win16::MoveWindow(h, client.left, left.top, width, height, 1);
      left.top = static_cast<int16_t>(left.top + height);
    }
  }
  // Bars taller together than the client would give the pane a negative height; it gets 0 instead.
  if (left.bottom < left.top) left.bottom = left.top;
  // The pane is found by its id, whatever it is: a view, a splitter or the MDI client, which
  // CreateClient makes with this same id.
  const HWND pane = win16::GetDlgItem(m_hWnd, static_cast<int16_t>(AFX_IDW_PANE_FIRST));
  if (pane != 0)
    win16::MoveWindow(pane, left.left, left.top, static_cast<int16_t>(left.right - left.left),
                      static_cast<int16_t>(left.bottom - left.top), 1);
  m_bInRecalcLayout = false;
}

void CFrameWnd::OnSize(UINT type, int16_t, int16_t) {
  // The default first: a document window's tells its MDI client (the
  // frame's title while it is maximised).
  Default();
  if (type != 1 /* SIZE_MINIMIZED */) RecalcLayout();
}

// With delay the layout is put off, and OnIdleUpdateCmdUI does a pending one; otherwise the pane
// takes up or gives back the room at once. The bar is shown without being activated, so the focus
// stays where it was.
void CFrameWnd::ShowControlBar(CControlBar* bar, BOOL show, BOOL delay) {
  if (bar == nullptr || bar->GetSafeHwnd() == 0) return;
  bar->ShowWindow(show ? SW_SHOWNOACTIVATE : SW_HIDE);
  if (delay) DelayRecalcLayout();
  else RecalcLayout();
}

// The command's id is also the child id of the bar it toggles, so one handler serves each bar.
// Visibility is read from the bar's own style, as in RecalcLayout, so it is right even while the
// frame is hidden.
BOOL CFrameWnd::OnBarCheck(UINT id) {
  CControlBar* bar = GetControlBar(id);
  if (bar == nullptr) return 0;
  ShowControlBar(bar, !(bar->GetStyle() & WS_VISIBLE), 0);
  return 1;
}

void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* ui) {
  CControlBar* bar = GetControlBar(ui->m_nID);
  if (bar == nullptr) {
    ui->ContinueRouting();
    return;
  }
  ui->SetCheck((bar->GetStyle() & WS_VISIBLE) ? 1 : 0);
}

void CFrameWnd::OnUpdateKeyIndicator(CCmdUI* ui) {
  int16_t key;
  switch (ui->m_nID) {
    case ID_INDICATOR_CAPS: key = 0x14; break;   // VK_CAPITAL
    case ID_INDICATOR_NUM: key = 0x90; break;    // VK_NUMLOCK
    case ID_INDICATOR_SCRL: key = 0x91; break;   // VK_SCROLL
    default:
      ui->ContinueRouting();
      return;
  }
  // The low bit of GetKeyState is the toggle, the high bit the key being held. So the indicator
  // shows Caps Lock as on after the key is let go, and holding the key down does not count by
  // itself.
  ui->Enable((GetKeyState(key) & 1) != 0);
}

// Brings a newly made frame to life, in an order that matters: the views are updated before the
// frame shows, so that their first painting has their content, and the title and layout are
// settled last.
void CFrameWnd::InitialUpdateFrame(CDocument* doc, BOOL make_visible) {
  CView* view = m_pViewActive;
  if (view == nullptr) {
    // The first pane, or (a splitter as the pane) the first pane inside it.
    for (HWND pane = win16::GetDlgItem(m_hWnd, static_cast<int16_t>(AFX_IDW_PANE_FIRST)); pane != 0 && view == nullptr;
         pane = win16::GetDlgItem(pane, static_cast<int16_t>(AFX_IDW_PANE_FIRST)))
      view = dynamic_cast<CView*>(FromHandlePermanent(pane));
  }
  SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, 1);
  if (make_visible) {
    // The view is made active before the frame shows, so that the frame's activation finds a view
    // to pass the focus to.
    if (view != nullptr) SetActiveView(view);
    ActivateFrame();
    if (view != nullptr && view->GetSafeHwnd() != 0) {
      // Without this, SetActiveView would see the same view and return. With no old view, only the
      // activation is sent.
      m_pViewActive = nullptr;  // tells the view it is active once the frame shows
      SetActiveView(view);
    }
  } else if (view != nullptr) {
    // A frame that stays hidden records its view but does not tell it that it is active.
    SetActiveView(view, 0);
  }
  if (doc != nullptr) doc->UpdateFrameCounts();
  OnUpdateFrameTitle(1);
  RecalcLayout();
}

void CFrameWnd::ActivateFrame(int16_t cmd_show) {
  // -1 leaves the choice to the frame: a visible one is shown as it is, keeping a maximised state,
  // and a hidden one is shown at its normal size.
  if (cmd_show == -1) cmd_show = IsWindowVisible() ? SW_SHOW : SW_SHOWNORMAL;
  ShowWindow(cmd_show);
  // Only a window without a parent can be the active window; a document window is activated
  // through its MDI client in CMDIChildWnd::ActivateFrame.
  if (win16::GetParent(m_hWnd) == 0) SetActiveWindow(m_hWnd);
  UpdateWindow();
}

// For document "Letter", m_nWindow 2 and frame title "App", the result is "Letter:2 - App" with
// FWS_PREFIXTITLE and "App - Letter:2" without. An empty frame title drops the dash as well. With
// no document name, or without FWS_ADDTOTITLE, the frame title stands alone.
void CFrameWnd::UpdateFrameTitleForDocument(const char* doc_name) {
  std::string title;
  if ((m_dwFrameStyle & FWS_ADDTOTITLE) == 0 || doc_name == nullptr || *doc_name == 0) {
    title = m_strTitle.str();
  } else {
    std::string doc = doc_name;
    if (m_nWindow > 0) doc += ":" + std::to_string(m_nWindow);
    if (m_dwFrameStyle & FWS_PREFIXTITLE) title = doc + (m_strTitle.IsEmpty() ? "" : " - " + m_strTitle.str());
    else title = m_strTitle.str() + (m_strTitle.IsEmpty() ? "" : " - ") + doc;
  }
  char old[256] = "";
  GetWindowText(old, sizeof old);
  // Compared with the title last set, not with the window's text, once one is known. An MDI client
  // adds a maximised document's name to that text, and comparing with it would set the title again
  // on each idle pass.
  if (m_bTitleShown ? title == m_strTitleShown.str() : title == old) return;
  m_strTitleShown = title;
  m_bTitleShown = true;
  SetWindowText(title.c_str());
}

void CFrameWnd::OnUpdateFrameTitle(BOOL add_to_title) {
  CDocument* doc = GetActiveDocument();
  UpdateFrameTitleForDocument(add_to_title && doc != nullptr ? static_cast<const char*>(doc->GetTitle()) : nullptr);
}

// The prompt is the first line of the string: "Open a file\nOpen" gives "Open a file".
void CFrameWnd::GetMessageString(UINT id, CString& message) const {
  const CString text = LoadResourceString(id);
  const CString prompt = text.Find('\n') >= 0 ? Line(text, 0) : text;
  message = prompt;
}

void CFrameWnd::SetMessageText(const char* text) {
  // A status bar takes its window text as the message pane's.
  if (CWnd* bar = GetDescendantWindow(static_cast<int16_t>(AFX_IDW_STATUS_BAR))) bar->SetWindowText(text);
}

void CFrameWnd::SetMessageText(UINT id) {
  CString text;
  GetMessageString(id, text);
  SetMessageText(text);
}

// Stops short of the application, unlike OnCmdMsg. That lets an MDI frame offer a command to its
// active child first and go on with itself and the application, each asked once.
BOOL CFrameWnd::RouteToFrame(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler_info) {
  // The active view first (and through it, its document), then the frame.
  if (CView* view = GetActiveView())
    if (view->OnCmdMsg(id, code, extra, handler_info)) return 1;
  return CWnd::OnCmdMsg(id, code, extra, handler_info);
}

BOOL CFrameWnd::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler_info) {
  if (RouteToFrame(id, code, extra, handler_info)) return 1;
  CWinApp* app = AfxGetApp();
  return app != nullptr && app->OnCmdMsg(id, code, extra, handler_info);
}

// A zero low word means a menu or an accelerator; a control's notification carries the control's
// window there. Forgetting the tracked id lets OnMenuSelect set the prompt again when the same
// item is selected next.
BOOL CFrameWnd::OnCommand(WPARAM wparam, LPARAM lparam) {
  // The frame's prompt goes when its command runs.
  if (LOWORD(lparam) == 0) m_nIDTracking = 0;
  return CWnd::OnCommand(wparam, lparam);
}

// Answering 1 means the keystroke has become a command and must not be dispatched as a key as
// well. Messages outside the key range never reach the accelerator table.
BOOL CFrameWnd::PreTranslateMessage(MSG* msg) {
  if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && m_hAccelTable != 0 &&
      TranslateAccelerator(m_hWnd, m_hAccelTable, msg))
    return 1;
  return 0;
}

LRESULT CFrameWnd::OnInitMenuPopup(WPARAM wparam, LPARAM lparam) {
  Default();
  if (HIWORD(lparam) != 0) return 0;  // the system menu
  UpdateMenuItems(static_cast<HMENU>(wparam), this, m_bAutoMenuEnable);
  return 0;
}

LRESULT CFrameWnd::OnMenuSelect(WPARAM wparam, LPARAM lparam) {
  // wParam the item's command (or the pop-up), LOWORD(lParam) its flags,
  // HIWORD(lParam) the menu; a closed menu comes as flags 0xFFFF, menu 0.
  const WORD flags = LOWORD(lparam);
  const HMENU menu = HIWORD(lparam);
  // The closed menu is tested first because flags of 0xFFFF also contain the separator and pop-up
  // bits. Separators and pop-ups have no command and clear the text; ids from 0xF000 up are system
  // commands and show the idle message.
  UINT id;
  if (flags == 0xFFFF && menu == 0) id = AFX_IDS_IDLEMESSAGE;
  else if (flags & (MF_SEPARATOR | MF_POPUP)) id = 0;
  else if (wparam >= 0xF000) id = AFX_IDS_IDLEMESSAGE;
  else id = wparam;
  // Repeated messages for the same item would only rewrite the same prompt.
  if (id == m_nIDTracking) return 0;
  m_nIDTracking = id;
  if (id == 0) SetMessageText("");
  else SetMessageText(id);
  return 0;
}

LRESULT CFrameWnd::OnEnterIdle(WPARAM, LPARAM) { return 0; }

// Runs on idle, so it does the layout put off by ShowControlBar. The title is checked on each
// pass, but the window is touched only when it differs.
LRESULT CFrameWnd::OnIdleUpdateCmdUI(WPARAM, LPARAM) {
  if (m_bRecalcPending) RecalcLayout();
  OnUpdateFrameTitle(1);
  return 0;
}

LRESULT CFrameWnd::OnActivate(WPARAM wparam, LPARAM lparam) {
  const LRESULT r = Default();
  (void)lparam;
  // The view is told of both activation and deactivation, but takes the focus only on activation.
  if (m_pViewActive != nullptr && m_pViewActive->GetSafeHwnd() != 0) {
    m_pViewActive->OnActivateFrame(wparam, this);
    if (wparam != WA_INACTIVE) m_pViewActive->SetFocus();
  }
  return r;
}

LRESULT CFrameWnd::OnDropFiles(WPARAM wparam, LPARAM) {
  const HDROP drop = static_cast<HDROP>(wparam);
  if (win16::GetParent(m_hWnd) == 0) SetActiveWindow(m_hWnd);
  // Index 0xFFFF asks for the number of files instead of a name.
  const UINT count = DragQueryFile(drop, 0xFFFF, nullptr, 0);
  CWinApp* app = AfxGetApp();
  for (UINT i = 0; i < count && app != nullptr; ++i) {
    char path[260] = "";
    if (DragQueryFile(drop, i, path, sizeof path) > 0) app->OpenDocumentFile(path);
  }
  // Frees the memory behind the drop handle, so it comes after the last query.
  DragFinish(drop);
  return 0;
}

// The frame does not keep the focus when it has a view: keystrokes belong to the view.
void CFrameWnd::OnSetFocus() {
  if (m_pViewActive != nullptr && m_pViewActive->GetSafeHwnd() != 0) m_pViewActive->SetFocus();
  else Default();
}

// Ends in one of three ways: nothing, when a document refuses; the document closed, which takes
// the frame along; or just this window destroyed.
void CFrameWnd::OnClose() {
  CDocument* doc = GetActiveDocument();
  if (doc != nullptr && !doc->CanCloseFrame(this)) return;
  CWinApp* app = AfxGetApp();
  if (app != nullptr && app->m_pMainWnd == this) {
    // The main frame: every document is asked, then every one closed.
    if (app->m_pDocManager != nullptr) {
      if (!app->m_pDocManager->SaveAllModified()) return;
      // Closing the documents may take this frame (and the object) with them.
      const HWND self = m_hWnd;
      app->m_pDocManager->CloseAllDocuments(0);
      // Only the handle saved beforehand and the value of the pointer are used, as the object may
      // be deleted by now. The handle must still be a window and still belong to this object; the
      // second test covers a handle given to a new window.
      if (!IsWindow(self) || FromHandlePermanent(self) != this) return;
    }
    DestroyWindow();
    return;
  }
  if (doc != nullptr) {
    // The document's last frame closes the document (and with it the frame).
    int frames = 0;
    // Counts the document's views that sit in other frames. Two views in this frame alone give 0,
    // and the document closes; one more in a second frame gives 1, and only this window goes.
    POSITION pos = doc->GetFirstViewPosition();
    CView* first = nullptr;
    while (pos != nullptr) {
      CView* view = doc->GetNextView(pos);
      if (first == nullptr) first = view;
      if (view->GetParentFrame() != this) ++frames;
    }
    if (frames == 0) {
      doc->PreCloseFrame(this);
      doc->OnCloseDocument();
      return;
    }
  }
  DestroyWindow();
}

void CFrameWnd::OnDestroy() {
  // The menu bar may be a template's shared one: give the frame back its own
  // so the window takes only what it owns with it.
  if (m_hMenuDefault != 0 && GetMenu(m_hWnd) != m_hMenuDefault && IsMenu(m_hMenuDefault))
    SetMenu(m_hWnd, m_hMenuDefault);
  CWinApp* app = AfxGetApp();
  if (app != nullptr && app->m_pMainWnd == this) {
    // Cleared before the quit is posted, so that nothing reaches the dying frame through the
    // application. The message ends the message loop, and so the program, after the main window
    // goes.
    app->m_pMainWnd = nullptr;
    PostQuitMessage(0);
  }
  // Dropped before the default handling, so that later focus or activation messages find no view
  // to call.
  m_pViewActive = nullptr;
  Default();
  // A document window gone (the client has let go of it): the MDI frame
  // shows the next one's menus, or its own.
  if (auto* child = dynamic_cast<CMDIChildWnd*>(this)) {
    if (CMDIFrameWnd* frame = child->GetMDIFrame()) frame->OnUpdateFrameMenu(0);
  }
}

BOOL CFrameWnd::DestroyWindow() { return CWnd::DestroyWindow(); }

// With m_bAutoDelete set, the frame must have been made with new, and its members must not be used
// once its window is destroyed.
void CFrameWnd::PostNcDestroy() {
  if (m_bAutoDelete) delete this;
}

// ----------------------------------------------------------------- MDI frame

BEGIN_MESSAGE_MAP(CMDIFrameWnd, CFrameWnd)
  ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
  ON_COMMAND(ID_WINDOW_NEW, OnWindowNew)
  ON_COMMAND(ID_WINDOW_ARRANGE, OnWindowArrange)
  ON_COMMAND(ID_WINDOW_CASCADE, OnWindowCascade)
  ON_COMMAND(ID_WINDOW_TILE_HORZ, OnWindowTileHorz)
  ON_COMMAND(ID_WINDOW_TILE_VERT, OnWindowTileVert)
  ON_UPDATE_COMMAND_UI(ID_WINDOW_ARRANGE, OnUpdateMDIWindowCmd)
  ON_UPDATE_COMMAND_UI(ID_WINDOW_CASCADE, OnUpdateMDIWindowCmd)
  ON_UPDATE_COMMAND_UI(ID_WINDOW_TILE_HORZ, OnUpdateMDIWindowCmd)
  ON_UPDATE_COMMAND_UI(ID_WINDOW_TILE_VERT, OnUpdateMDIWindowCmd)
  ON_UPDATE_COMMAND_UI(ID_WINDOW_NEW, OnUpdateMDIWindowCmd)
END_MESSAGE_MAP()

BOOL CMDIFrameWnd::LoadFrame(UINT id_resource, LONG default_style, CWnd* parent, CCreateContext* context) {
  if (!CFrameWnd::LoadFrame(id_resource, default_style, parent, context)) return 0;
  return 1;
}

// Goes through the menu bar from the right and takes the first pop-up that directly holds an id
// from ID_WINDOW_NEW to ID_WINDOW_SPLIT, so the pop-up's text and place don't matter. With 0 the
// MDI client has no menu to list its windows in.
HMENU CMDIFrameWnd::GetWindowMenuPopup(HMENU menu_bar) {
  if (menu_bar == 0) return 0;
  for (int i = GetMenuItemCount(menu_bar) - 1; i >= 0; --i) {
    const HMENU popup = GetSubMenu(menu_bar, i);
    if (popup == 0) continue;
    for (int j = 0; j < GetMenuItemCount(popup); ++j) {
      const int id = GetMenuItemID(popup, j);
      if (id >= static_cast<int>(ID_WINDOW_NEW) && id <= static_cast<int>(ID_WINDOW_SPLIT)) return popup;
    }
  }
  return 0;
}

// The context is not used: an MDI frame has no view of its own, and the views live in the document
// windows.
BOOL CMDIFrameWnd::OnCreateClient(CREATESTRUCT* cs, CCreateContext*) {
  return CreateClient(cs, GetWindowMenuPopup(m_hMenuDefault));
}

BOOL CMDIFrameWnd::CreateClient(CREATESTRUCT*, HMENU window_menu) {
  CLIENTCREATESTRUCT ccs;
  ccs.hWindowMenu = window_menu;
  ccs.idFirstChild = AFX_IDM_FIRST_MDICHILD;
  RECT client;
  GetClientRect(&client);
  // For a child window the menu argument is its id. Using the first pane's id lets the layout in
  // CFrameWnd::RecalcLayout fit the client between the bars like a view.
  m_hWndMDIClient = CreateWindowEx(0, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                   client.right, client.bottom, m_hWnd,
                                   static_cast<HMENU>(AFX_IDW_PANE_FIRST), AfxGetInstanceHandle(), &ccs);
  return m_hWndMDIClient != 0;
}

// Win16 packs both answers in one result: the window in the low word, its maximised state in the
// high word. Without a client the caller's flag is left untouched, so it should be set beforehand.
CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* maximized) const {
  if (m_hWndMDIClient == 0) return nullptr;
  const LRESULT r = win16::SendMessage(m_hWndMDIClient, WM_MDIGETACTIVE, 0, 0);
  if (maximized != nullptr) *maximized = HIWORD(r) != 0;
  return dynamic_cast<CMDIChildWnd*>(FromHandlePermanent(LOWORD(r)));
}

void CMDIFrameWnd::MDIActivate(CWnd* child) {
  if (child != nullptr) win16::SendMessage(m_hWndMDIClient, WM_MDIACTIVATE, child->m_hWnd, 0);
}
void CMDIFrameWnd::MDIMaximize(CWnd* child) {
  if (child != nullptr) win16::SendMessage(m_hWndMDIClient, WM_MDIMAXIMIZE, child->m_hWnd, 0);
}
void CMDIFrameWnd::MDIRestore(CWnd* child) {
  if (child != nullptr) win16::SendMessage(m_hWndMDIClient, WM_MDIRESTORE, child->m_hWnd, 0);
}
void CMDIFrameWnd::MDINext() { win16::SendMessage(m_hWndMDIClient, WM_MDINEXT, 0, 0); }
void CMDIFrameWnd::MDITile(WPARAM how) { win16::SendMessage(m_hWndMDIClient, WM_MDITILE, how, 0); }
void CMDIFrameWnd::MDICascade() { win16::SendMessage(m_hWndMDIClient, WM_MDICASCADE, 0, 0); }
void CMDIFrameWnd::MDIIconArrange() { win16::SendMessage(m_hWndMDIClient, WM_MDIICONARRANGE, 0, 0); }

HMENU CMDIFrameWnd::MDISetMenu(HMENU frame_menu, HMENU window_menu) {
  const HMENU before = static_cast<HMENU>(
      win16::SendMessage(m_hWndMDIClient, WM_MDISETMENU, 0, MAKELPARAM(frame_menu, window_menu)));
  // Changing the menu through the client does not repaint the menu bar; without this the old one
  // would stay on the screen.
  DrawMenuBar(m_hWnd);
  return before;
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame() {
  CMDIChildWnd* child = MDIGetActive();
  return child != nullptr ? static_cast<CFrameWnd*>(child) : this;
}

CDocument* CMDIFrameWnd::GetActiveDocument() {
  CMDIChildWnd* child = MDIGetActive();
  return child != nullptr ? child->GetActiveDocument() : CFrameWnd::GetActiveDocument();
}

// Calls the child's RouteToFrame and not its OnCmdMsg, which would itself go on to this frame and
// the application, so that both would be asked twice for an unhandled command.
BOOL CMDIFrameWnd::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler_info) {
  // The active document window (its view, document and itself) first.
  if (CMDIChildWnd* child = MDIGetActive())
    if (child->RouteToFrame(id, code, extra, handler_info)) return 1;
  return CFrameWnd::OnCmdMsg(id, code, extra, handler_info);
}

BOOL CMDIFrameWnd::PreTranslateMessage(MSG* msg) {
  if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return 0;
  CMDIChildWnd* child = MDIGetActive();
  // Ctrl+F4 and Ctrl+F6 for the document windows, then the active
  // document's accelerators, then the frame's.
  if (child != nullptr && m_hWndMDIClient != 0 && TranslateMDISysAccel(m_hWndMDIClient, msg)) return 1;
  // The document's accelerators are translated for the MDI frame's window, so the command arrives
  // here and OnCmdMsg routes it back to the active child.
  if (child != nullptr && child->m_hAccelShared != 0 &&
      TranslateAccelerator(m_hWnd, child->m_hAccelShared, msg))
    return 1;
  return CFrameWnd::PreTranslateMessage(msg);
}

// DefFrameProc answers WM_SIZE by stretching the client over the frame's whole client area, which
// would cover the bars. Everything else unhandled has to reach it for the MDI menus and keys to
// work.
LRESULT CMDIFrameWnd::DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  // The layout is the frame's own: the client is one pane among the bars.
  if (message == WM_SIZE) return 0;
  return DefFrameProc(m_hWnd, m_hWndMDIClient, message, wparam, lparam);
}

void CMDIFrameWnd::OnUpdateFrameTitle(BOOL) {
  // The client adds the maximised document window's title itself.
  UpdateFrameTitleForDocument(nullptr);
}

// Picks the active document window's shared menu, then the alternative, then the frame's own. It
// is called on every idle pass, so it returns early when that menu is already up; otherwise the
// menu bar would be redrawn each time.
void CMDIFrameWnd::OnUpdateFrameMenu(HMENU alternative) {
  CMDIChildWnd* child = MDIGetActive();
  HMENU menu = child != nullptr && child->m_hMenuShared != 0 ? child->m_hMenuShared : alternative;
  if (menu == 0) menu = m_hMenuDefault;
  if (menu == 0 || GetMenu(m_hWnd) == menu) return;
  MDISetMenu(menu, GetWindowMenuPopup(menu));
}

LRESULT CMDIFrameWnd::OnIdleUpdateCmdUI(WPARAM wparam, LPARAM lparam) {
  OnUpdateFrameMenu(0);
  return CFrameWnd::OnIdleUpdateCmdUI(wparam, lparam);
}

void CMDIFrameWnd::OnWindowNew() {
  CMDIChildWnd* child = MDIGetActive();
  CDocument* doc = child != nullptr ? child->GetActiveDocument() : nullptr;
  if (doc == nullptr || doc->GetDocTemplate() == nullptr) {
    MessageBeep(0);
    return;
  }
  CDocTemplate* doc_template = doc->GetDocTemplate();
  // Opens another window on the same document, with the active one passed along; the template then
  // gives the new frame its first update.
  CFrameWnd* frame = doc_template->CreateNewFrame(doc, child);
  if (frame == nullptr) return;
  doc_template->InitialUpdateFrame(frame, doc);
}

BOOL CMDIFrameWnd::OnMDIWindowCmd(UINT id) {
  switch (id) {
    case ID_WINDOW_ARRANGE: MDIIconArrange(); return 1;
    case ID_WINDOW_CASCADE: MDICascade(); return 1;
    case ID_WINDOW_TILE_HORZ: MDITile(MDITILE_HORIZONTAL); return 1;
    case ID_WINDOW_TILE_VERT: MDITile(MDITILE_VERTICAL); return 1;
    default: return 0;
  }
}

void CMDIFrameWnd::OnUpdateMDIWindowCmd(CCmdUI* ui) { ui->Enable(MDIGetActive() != nullptr); }

// ----------------------------------------------------------------- MDI child

BEGIN_MESSAGE_MAP(CMDIChildWnd, CFrameWnd)
  ON_MESSAGE(WM_MDIACTIVATE, OnMDIActivate)
END_MESSAGE_MAP()

BOOL CMDIChildWnd::Create(const char* class_name, const char* title, LONG style, const RECT& rect,
                          CMDIFrameWnd* parent, CCreateContext* context) {
  // Without a parent the application's main window is used, provided it is an MDI frame. It must
  // already have its client, since the client is what makes the window.
  if (parent == nullptr) {
    CWinApp* app = AfxGetApp();
    parent = app != nullptr ? dynamic_cast<CMDIFrameWnd*>(app->m_pMainWnd) : nullptr;
  }
  if (parent == nullptr || parent->m_hWndMDIClient == 0) return 0;
  m_dwFrameStyle = style & (FWS_ADDTOTITLE | FWS_PREFIXTITLE);
  m_strTitle = title;
  m_strTitleShown = title;
  m_bTitleShown = true;
  if (class_name == nullptr)
    class_name = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(0, MAKEINTRESOURCE(IDC_ARROW)), 0, m_hIcon);
  // Taken before the window is made, because the client may activate the child during WM_MDICREATE
  // and OnMDIActivate reads the shared menu. The handles are only borrowed; the child never
  // destroys them.
  if (context != nullptr && context->m_pNewDocTemplate != nullptr) {
    if (auto* multi = dynamic_cast<CMultiDocTemplate*>(context->m_pNewDocTemplate)) {
      m_hMenuShared = multi->m_hMenuShared;
      m_hAccelShared = multi->m_hAccelTable;
    }
  }
  MDICREATESTRUCT mcs;
  mcs.szClass = class_name;
  mcs.szTitle = title;
  mcs.hOwner = AfxGetInstanceHandle();
  mcs.x = rect.left;
  mcs.y = rect.top;
  mcs.cx = static_cast<int16_t>(rect.right - rect.left);
  mcs.cy = static_cast<int16_t>(rect.bottom - rect.top);
  // Made hidden even when the style asks for visible; ActivateFrame shows it after the views have
  // had their first update.
  mcs.style = style & ~(WS_VISIBLE | FWS_ADDTOTITLE | FWS_PREFIXTITLE);
  m_pCreateContext = context;
  // The window is made by the MDI client, not by CreateEx, so the hook is what ties it to this
  // object while it is being created. The last test of the method checks that this happened: the
  // client's window must be this object's.
  AfxHookWindowCreate(this);
  const HWND hwnd = static_cast<HWND>(
      win16::SendMessage(parent->m_hWndMDIClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
  AfxUnhookWindowCreate();
  m_pCreateContext = nullptr;
  return hwnd != 0 && m_hWnd == hwnd;
}

// A parent that is null or not an MDI frame arrives in Create as null, which then falls back on
// the main window. No menu is loaded, as document windows use the frame's menu bar.
BOOL CMDIChildWnd::LoadFrame(UINT id_resource, LONG default_style, CWnd* parent, CCreateContext* context) {
  m_nIDHelp = id_resource;
  const CString title = Line(LoadResourceString(id_resource), 0);
  m_hIcon = LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(id_resource));
  const char* class_name =
      AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(0, MAKEINTRESOURCE(IDC_ARROW)), 0, m_hIcon);
  if (!Create(class_name, title, default_style, rectDefault, dynamic_cast<CMDIFrameWnd*>(parent), context))
    return 0;
  if (context == nullptr) SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, 1);
  return 1;
}

// Two steps up: the document window's parent is the MDI client, and the client's parent is the
// frame.
CMDIFrameWnd* CMDIChildWnd::GetMDIFrame() const {
  const HWND client = win16::GetParent(m_hWnd);
  return client != 0 ? dynamic_cast<CMDIFrameWnd*>(FromHandlePermanent(win16::GetParent(client))) : nullptr;
}

void CMDIChildWnd::MDIDestroy() {
  // Goes through the client, which keeps the list of document windows and activates the next one;
  // destroying the window directly would bypass it.
  if (CMDIFrameWnd* frame = GetMDIFrame()) win16::SendMessage(frame->m_hWndMDIClient, WM_MDIDESTROY, m_hWnd, 0);
  else CWnd::DestroyWindow();
}
void CMDIChildWnd::MDIActivate() {
  if (CMDIFrameWnd* frame = GetMDIFrame()) frame->MDIActivate(this);
}
void CMDIChildWnd::MDIMaximize() {
  if (CMDIFrameWnd* frame = GetMDIFrame()) frame->MDIMaximize(this);
}
void CMDIChildWnd::MDIRestore() {
  if (CMDIFrameWnd* frame = GetMDIFrame()) frame->MDIRestore(this);
}

// Touches no member after MDIDestroy, as the object may have deleted itself with its window. The
// answer is 1 whenever there was a window to destroy.
BOOL CMDIChildWnd::DestroyWindow() {
  if (m_hWnd == 0) return 0;
  MDIDestroy();
  return 1;
}

// Document windows need this default procedure for maximising, activation and the system menu to
// work together with the client.
LRESULT CMDIChildWnd::DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  return DefMDIChildProc(m_hWnd, message, wparam, lparam);
}

void CMDIChildWnd::ActivateFrame(int16_t cmd_show) {
  const bool visible = IsWindowVisible();
  if (cmd_show == -1) cmd_show = visible ? SW_SHOW : SW_SHOWNORMAL;
  ShowWindow(cmd_show);
  MDIActivate();
  // The menu is updated here too, for the case where the window was active already and no
  // activation message brings it.
  if (CMDIFrameWnd* frame = GetMDIFrame()) frame->OnUpdateFrameMenu(0);
  UpdateWindow();
}

// Shows only the document's name, with ":2" for a second window, and not the application's; the
// client puts it into the frame's title when maximised. Without a document the title stays as it
// is.
void CMDIChildWnd::OnUpdateFrameTitle(BOOL add_to_title) {
  CDocument* doc = GetActiveDocument();
  if (add_to_title && doc != nullptr) {
    std::string title = doc->GetTitle().str();
    if (m_nWindow > 0) title += ":" + std::to_string(m_nWindow);
    if (m_bTitleShown && title == m_strTitleShown.str()) return;
    m_strTitleShown = title;
    m_bTitleShown = true;
    SetWindowText(title.c_str());
  }
}

BOOL CMDIChildWnd::PreTranslateMessage(MSG*) {
  // The MDI frame translates the active document window's accelerators.
  return 0;
}

BOOL CMDIChildWnd::OnCommand(WPARAM wparam, LPARAM lparam) { return CFrameWnd::OnCommand(wparam, lparam); }

BOOL CMDIChildWnd::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler_info) {
  // Its view, document and itself, then the MDI frame (its own map, not its
  // active child again) and the application.
  if (RouteToFrame(id, code, extra, handler_info)) return 1;
  if (CMDIFrameWnd* frame = GetMDIFrame()) return frame->CFrameWnd::OnCmdMsg(id, code, extra, handler_info);
  // Reached only without an MDI frame; otherwise the frame's routing has already included the
  // application.
  CWinApp* app = AfxGetApp();
  return app != nullptr && app->OnCmdMsg(id, code, extra, handler_info);
}

LRESULT CMDIChildWnd::OnMDIActivate(WPARAM wparam, LPARAM lparam) {
  const LRESULT r = Default();
  // In Win16 wParam says whether this window is being activated, and the low word of lParam is the
  // window that becomes active. A low word of 0 while deactivating means that no document window
  // follows.
  const bool activating = wparam != 0;
  CMDIFrameWnd* frame = GetMDIFrame();
  if (activating) {
    // Switching between two windows with the same shared menu leaves the menu bar alone.
    if (frame != nullptr && m_hMenuShared != 0 && GetMenu(frame->m_hWnd) != m_hMenuShared)
      frame->MDISetMenu(m_hMenuShared, CMDIFrameWnd::GetWindowMenuPopup(m_hMenuShared));
    // Both views passed are the same one: the active view within this frame does not change, only
    // the frame's own state does.
    if (m_pViewActive != nullptr && m_pViewActive->GetSafeHwnd() != 0) {
      m_pViewActive->OnActivateView(1, m_pViewActive, m_pViewActive);
      m_pViewActive->OnActivateFrame(WA_ACTIVE, this);
    }
  } else {
    if (m_pViewActive != nullptr && m_pViewActive->GetSafeHwnd() != 0) {
      m_pViewActive->OnActivateView(0, m_pViewActive, m_pViewActive);
      m_pViewActive->OnActivateFrame(WA_INACTIVE, this);
    }
    // The last document window going: the frame's own menus come back.
    if (frame != nullptr && LOWORD(lparam) == 0) frame->MDISetMenu(frame->m_hMenuDefault,
                                                                  CMDIFrameWnd::GetWindowMenuPopup(frame->m_hMenuDefault));
  }
  return r;
}

}  // namespace winfw
