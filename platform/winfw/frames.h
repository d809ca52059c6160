// Frame windows: the frame that holds a view (or an MDI client) and its
// control bars, the MDI frame and its document windows, and the creation
// context that tells a frame which document and view to make.
//
// Commands reach a frame from its menu and accelerators and are routed:
// the active view, the view's document, the frame, and then, for a document
// window, the MDI frame above it, and last the application. Update
// handlers are asked along the same route when a pop-up menu opens
// (WM_INITMENUPOPUP) and at idle time (control bars).
#pragma once

#include "platform/win16/mdi.h"
#include "platform/win16/resources.h"
#include "platform/winfw/afx_document.h"
#include "platform/winfw/cmd_ui.h"

namespace winfw {

class CControlBar;
class CDocTemplate;
class CView;

// Frame styles kept by the frame (not passed to the window): the document's
// title is added to the frame's, after it or (with FWS_PREFIXTITLE) before.
constexpr win16::LONG FWS_ADDTOTITLE = 0x00008000, FWS_PREFIXTITLE = 0x00004000;
constexpr win16::LONG WS_OVERLAPPEDWINDOW = win16::WS_OVERLAPPED | win16::WS_CAPTION |
                                            win16::WS_SYSMENU | win16::WS_THICKFRAME |
                                            0x00020000 /* minimise box */ | 0x00010000 /* maximise box */;

// What a frame needs to make its view: the view's class, the document it
// shows, the template that made it, and the frame whose view is copied.
struct CCreateContext {
  CRuntimeClass* m_pNewViewClass = nullptr;
  CDocument* m_pCurrentDoc = nullptr;
  CDocTemplate* m_pNewDocTemplate = nullptr;
  CView* m_pLastView = nullptr;
  CFrameWnd* m_pCurrentFrame = nullptr;
};

class CFrameWnd : public CWnd {
  DECLARE_DYNCREATE(CFrameWnd)
 public:
  CFrameWnd();
  ~CFrameWnd() override;

  static const CRect rectDefault;  // the window layer's default place and size

  // Makes the frame; `menu_name` names a menu resource of the module.
  BOOL Create(const char* class_name, const char* title,
              win16::LONG style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
              const win16::RECT& rect = rectDefault, CWnd* parent = nullptr,
              const char* menu_name = nullptr, win16::DWORD ex_style = 0,
              CCreateContext* context = nullptr);
  // Makes the frame from the resources of one id: its title (the string's
  // first line), menu, accelerators and icon; false when the frame could
  // not be made.
  virtual BOOL LoadFrame(UINT id_resource,
                         win16::LONG default_style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                         CWnd* parent = nullptr, CCreateContext* context = nullptr);

  // The client: a view of the context's class, as pane AFX_IDW_PANE_FIRST.
  virtual BOOL OnCreateClient(win16::CREATESTRUCT* cs, CCreateContext* context);
  // A view (any window class) made from the context as child id; null
  // when it could not be made.
  CWnd* CreateView(CCreateContext* context, UINT id = AFX_IDW_PANE_FIRST);

  // The view that commands go to first; SetActiveView tells the views
  // that lose and gain it (OnActivateView) when notify is set.
  CView* GetActiveView() const { return m_pViewActive; }
  void SetActiveView(CView* view, BOOL notify = 1);
  virtual CDocument* GetActiveDocument();
  // The frame whose view is active: this one, or the MDI frame's active child.
  virtual CFrameWnd* GetActiveFrame() { return this; }

  // Lays out the control bars (top, then bottom, in child order) and gives
  // the rest of the client area to the pane AFX_IDW_PANE_FIRST.
  virtual void RecalcLayout(BOOL notify = 1);
  // The first layout, OnInitialUpdate of the frame's views (WM_INITIALUPDATE),
  // the active view, the title, and showing the frame when make_visible.
  void InitialUpdateFrame(CDocument* doc, BOOL make_visible);
  virtual void ActivateFrame(int16_t cmd_show = -1);
  virtual void OnUpdateFrameTitle(BOOL add_to_title);
  void UpdateFrameTitleForDocument(const char* doc_name);
  void SetTitle(const char* title) { m_strTitle = title; }
  const CString& GetTitle() const { return m_strTitle; }

  // Control bars: shown or hidden with the layout redone (at once or at idle).
  CControlBar* GetControlBar(UINT id) const;
  void ShowControlBar(CControlBar* bar, BOOL show, BOOL delay);
  void DelayRecalcLayout() { m_bRecalcPending = true; }
  // The message pane of the status bar (AFX_IDW_STATUS_BAR), if there is one.
  void SetMessageText(const char* text);
  void SetMessageText(UINT id);
  // The prompt of a command: the second line of its string resource, or
  // its only line.
  virtual void GetMessageString(UINT id, CString& message) const;

  BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler_info) override;
  BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
  BOOL PreTranslateMessage(win16::MSG* msg) override;
  // Handles what the frame's document window routes on: the frame itself,
  // without the application (used by the MDI frame for its active child).
  BOOL RouteToFrame(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler_info);
  BOOL DestroyWindow() override;
  void PostNcDestroy() override;

  BOOL m_bAutoMenuEnable = 1;  // grey menu items no one handles
  win16::HACCEL m_hAccelTable = 0;
  win16::HMENU m_hMenuDefault = 0;
  win16::HICON m_hIcon = 0;
  UINT m_nIDHelp = 0;
  int m_nWindow = 0;  // > 0: the window's number among the document's frames
  win16::LONG m_dwFrameStyle = 0;
  UINT m_nIDTracking = 0;      // the command whose prompt the status bar shows
  UINT m_nIDLastMessage = 0;
  // Destroy the object with its window (frames made by templates are).
  bool m_bAutoDelete = true;

  // Message handlers.
  int OnCreate(win16::CREATESTRUCT* cs);
  void OnDestroy();
  void OnSize(UINT type, int16_t cx, int16_t cy);
  void OnClose();
  void OnSetFocus();
  LRESULT OnInitMenuPopup(WPARAM wparam, LPARAM lparam);
  LRESULT OnMenuSelect(WPARAM wparam, LPARAM lparam);
  LRESULT OnEnterIdle(WPARAM wparam, LPARAM lparam);
  LRESULT OnIdleUpdateCmdUI(WPARAM wparam, LPARAM lparam);
  LRESULT OnActivate(WPARAM wparam, LPARAM lparam);
  // Files dropped on the frame (DragAcceptFiles): the frame comes forward
  // and each file opens as a document.
  LRESULT OnDropFiles(WPARAM wparam, LPARAM lparam);
  void OnViewToolBar() { OnBarCheck(ID_VIEW_TOOLBAR); }
  void OnViewStatusBar() { OnBarCheck(ID_VIEW_STATUS_BAR); }
  void OnUpdateViewToolBar(CCmdUI* ui) { OnUpdateControlBarMenu(ui); }
  void OnUpdateViewStatusBar(CCmdUI* ui) { OnUpdateControlBarMenu(ui); }
  // Show Toolbar, Show Status Bar: the bar of the command's id shown or
  // hidden; false (routing on) when this frame has no such bar.
  BOOL OnBarCheck(UINT id);
  // The lock keys' panes: shown while the key's light is on.
  void OnUpdateKeyIndicator(CCmdUI* ui);
  void OnUpdateControlBarMenu(CCmdUI* ui);

 protected:
  // What the frame's views and bars need before the frame is shown.
  CView* m_pViewActive = nullptr;
  CString m_strTitle;
  // The title last given to the window: the MDI client adds a maximised
  // document window's title to what the frame gave, so the window's text
  // itself differs.
  CString m_strTitleShown;
  bool m_bTitleShown = false;
  CCreateContext* m_pCreateContext = nullptr;  // during WM_CREATE only
  bool m_bRecalcPending = false;
  bool m_bInRecalcLayout = false;

  DECLARE_MESSAGE_MAP()
};

class CMDIChildWnd;

class CMDIFrameWnd : public CFrameWnd {
  DECLARE_DYNCREATE(CMDIFrameWnd)
 public:
  BOOL LoadFrame(UINT id_resource, win16::LONG default_style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                 CWnd* parent = nullptr, CCreateContext* context = nullptr) override;
  BOOL OnCreateClient(win16::CREATESTRUCT* cs, CCreateContext* context) override;
  // Makes the MDI client (pane AFX_IDW_PANE_FIRST) listing the children in
  // `window_menu`.
  virtual BOOL CreateClient(win16::CREATESTRUCT* cs, win16::HMENU window_menu);
  // The pop-up of a menu bar that holds the window commands (the last one
  // whose items include one of ID_WINDOW_NEW ... ID_WINDOW_SPLIT), or 0.
  static win16::HMENU GetWindowMenuPopup(win16::HMENU menu_bar);

  CMDIChildWnd* MDIGetActive(BOOL* maximized = nullptr) const;
  void MDIActivate(CWnd* child);
  void MDIMaximize(CWnd* child);
  void MDIRestore(CWnd* child);
  void MDINext();
  void MDITile(WPARAM how = win16::MDITILE_VERTICAL);
  void MDICascade();
  void MDIIconArrange();
  // Puts a menu bar and window menu on the frame (0 keeps one); answers the
  // menu bar before.
  win16::HMENU MDISetMenu(win16::HMENU frame_menu, win16::HMENU window_menu);

  CFrameWnd* GetActiveFrame() override;
  CDocument* GetActiveDocument() override;
  BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler_info) override;
  BOOL PreTranslateMessage(win16::MSG* msg) override;
  LRESULT DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
  void OnUpdateFrameTitle(BOOL add_to_title) override;
  // The menus of the active child's template, or the frame's own when no
  // child is open.
  void OnUpdateFrameMenu(win16::HMENU alternative);

  // Window commands: New Window, Arrange Icons, Cascade, Tile both ways;
  // enabled only while a child is open.
  void OnWindowNew();
  BOOL OnMDIWindowCmd(UINT id);
  void OnUpdateMDIWindowCmd(CCmdUI* ui);
  void OnWindowArrange() { OnMDIWindowCmd(ID_WINDOW_ARRANGE); }
  void OnWindowCascade() { OnMDIWindowCmd(ID_WINDOW_CASCADE); }
  void OnWindowTileHorz() { OnMDIWindowCmd(ID_WINDOW_TILE_HORZ); }
  void OnWindowTileVert() { OnMDIWindowCmd(ID_WINDOW_TILE_VERT); }
  LRESULT OnIdleUpdateCmdUI(WPARAM wparam, LPARAM lparam);

  HWND m_hWndMDIClient = 0;

  DECLARE_MESSAGE_MAP()
};

class CMDIChildWnd : public CFrameWnd {
  DECLARE_DYNCREATE(CMDIChildWnd)
 public:
  // Made by the MDI frame's client; the menus come from the context's
  // template.
  virtual BOOL Create(const char* class_name, const char* title,
                      win16::LONG style = win16::WS_CHILD | win16::WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                      const win16::RECT& rect = rectDefault, CMDIFrameWnd* parent = nullptr,
                      CCreateContext* context = nullptr);
  BOOL LoadFrame(UINT id_resource,
                 win16::LONG default_style = win16::WS_CHILD | win16::WS_VISIBLE | WS_OVERLAPPEDWINDOW |
                                             FWS_ADDTOTITLE,
                 CWnd* parent = nullptr, CCreateContext* context = nullptr) override;

  CMDIFrameWnd* GetMDIFrame() const;
  void MDIDestroy();
  void MDIActivate();
  void MDIMaximize();
  void MDIRestore();

  void ActivateFrame(int16_t cmd_show = -1) override;
  void OnUpdateFrameTitle(BOOL add_to_title) override;
  BOOL PreTranslateMessage(win16::MSG* msg) override;
  LRESULT DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
  BOOL DestroyWindow() override;
  BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
  BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler_info) override;

  LRESULT OnMDIActivate(WPARAM wparam, LPARAM lparam);

  win16::HMENU m_hMenuShared = 0;  // the template's menu bar, shown while active
  win16::HACCEL m_hAccelShared = 0;

  DECLARE_MESSAGE_MAP()
};

}  // namespace winfw
