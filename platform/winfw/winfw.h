// The class library layer the Windows-side libraries are written against:
// the application object, window objects tied to their HWNDs through a handle
// map, message maps (a static table per class, chained to its base class's,
// the default window procedure at the end), the pointer list, window class
// registration under generated names, dialog and scroll-bar objects and a font
// object.
//
// Each module links its own copy (a library has its own application object
// and its own handle map), so objects never cross a module's boundary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win16/controls.h"
#include "platform/win16/dialogs.h"
#include "platform/win16/fonts.h"
#include "platform/win16/gdi.h"
#include "platform/win16/print_dialog.h"
#include "platform/win16/user.h"
#include "platform/winfw/afx_string.h"

namespace winfw {

using win16::BOOL;
using win16::HWND;
using win16::LPARAM;
using win16::LRESULT;
using win16::UINT;
using win16::WPARAM;

constexpr UINT WM_ENTERIDLE = 0x0121;  // sent to a modal box's owner when its queue is empty
constexpr WPARAM MSGF_DIALOGBOX = 0;
constexpr UINT WM_CANCELMODE = 0x001F;

// The class library's own messages: WM_IDLEUPDATECMDUI goes to the main
// window and its descendants at idle time (wParam TRUE: disable commands no
// one handles), WM_INITIALUPDATE to a new frame's descendants once its
// views are made.
constexpr UINT WM_INITIALUPDATE = 0x0364, WM_IDLEUPDATECMDUI = 0x0363;

// ----------------------------------------------------------------- objects

struct CRuntimeClass;
class CArchive;
class CCmdUI;
class CDataExchange;
class CDocument;
class CDocTemplate;
class CFrameWnd;
class CPrintDialog;

// The root of every class-library object: run-time class records and
// serialisation (afx_archive.h) hang on these virtuals.
class CObject {
 public:
  virtual ~CObject() = default;
  static CRuntimeClass classCObject;  // the root of every class chain
  virtual CRuntimeClass* GetRuntimeClass() const;
  virtual void Serialize(CArchive& ar);
  bool IsKindOf(const CRuntimeClass* run_time_class) const;
};

// A doubly linked list of pointers whose nodes are allocated in blocks of
// `block_size`; positions stay valid until their node is removed.
struct PositionTag;
using POSITION = PositionTag*;

class CPtrList : public CObject {
 public:
  explicit CPtrList(int block_size = 10);
  ~CPtrList() override;
  CPtrList(const CPtrList&) = delete;
  CPtrList& operator=(const CPtrList&) = delete;

  int GetCount() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  void*& GetHead();
  void*& GetTail();
  POSITION AddHead(void* value);
  POSITION AddTail(void* value);
  void* RemoveHead();
  void* RemoveTail();
  void RemoveAt(POSITION position);
  void RemoveAll();
  POSITION GetHeadPosition() const;
  POSITION GetTailPosition() const;
  // The value at `position`, moving it on to the next (previous) node.
  void*& GetNext(POSITION& position) const;
  void*& GetPrev(POSITION& position) const;
  void*& GetAt(POSITION position) const;
  POSITION InsertBefore(POSITION position, void* value);
  POSITION InsertAfter(POSITION position, void* value);
  // The first node holding `value` after `start` (from the head when null).
  POSITION Find(void* value, POSITION start = nullptr) const;
  POSITION FindIndex(int index) const;

 private:
  struct Node;
  Node* NewNode(Node* prev, Node* next);
  void FreeNode(Node* node);

  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  Node* free_ = nullptr;
  int count_ = 0;
  int block_size_;
  std::vector<Node*> blocks_;
};

// ----------------------------------------------------------------- message maps

class CCmdTarget;

// One message map entry: the message (WM_COMMAND entries also name the
// notification code and the control id) and the thunk that unpacks the
// message's parameters and calls the member function. Returns true when the
// entry took the message.
using AFX_THUNK = bool (*)(CCmdTarget* target, WPARAM wparam, LPARAM lparam, LRESULT* result);
struct AFX_MSGMAP_ENTRY {
  UINT message;  // 0 ends the table
  UINT code;
  UINT id;
  AFX_THUNK thunk;
};
struct AFX_MSGMAP {
  const AFX_MSGMAP* base;  // null for the root
  const AFX_MSGMAP_ENTRY* entries;
};

// The entry of `map` (or of a base class's map) for the message, or null.
const AFX_MSGMAP_ENTRY* FindMessageEntry(const AFX_MSGMAP* map, UINT message, WPARAM wparam,
                                         LPARAM lparam);

#define DECLARE_MESSAGE_MAP()                                         \
 public:                                                              \
  static const ::winfw::AFX_MSGMAP* GetThisMessageMap();              \
                                                                      \
 protected:                                                           \
  const ::winfw::AFX_MSGMAP* GetMessageMap() const override;          \
                                                                      \
 private:

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                 \
  const ::winfw::AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const ::winfw::AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
    using ThisClass = theClass;                                                              \
    using TheBaseClass = baseClass;                                                          \
    static const ::winfw::AFX_MSGMAP_ENTRY entries[] = {
#define END_MESSAGE_MAP()                                                             \
  {0, 0, 0, nullptr}                                                                  \
  }                                                                                   \
  ;                                                                                   \
  static const ::winfw::AFX_MSGMAP map = {TheBaseClass::GetThisMessageMap(), entries}; \
  return &map;                                                                        \
  }

#define WINFW_THUNK(body)                                                                   \
  [](::winfw::CCmdTarget* target, ::win16::WPARAM wParam, ::win16::LPARAM lParam,          \
     ::win16::LRESULT* result) -> bool {                                                  \
    ThisClass* self = static_cast<ThisClass*>(target);                                    \
    (void)self, (void)wParam, (void)lParam, (void)result;                                 \
    body;                                                                                 \
    return true;                                                                          \
  }

#define WINFW_POINT ::winfw::CPoint(static_cast<int16_t>(::win16::LOWORD(lParam)), \
                                    static_cast<int16_t>(::win16::HIWORD(lParam)))

#define ON_MESSAGE(message, fn) {message, 0, 0, WINFW_THUNK(*result = self->fn(wParam, lParam))},
#define ON_COMMAND(id, fn) \
  {::win16::WM_COMMAND, 0, static_cast<::win16::UINT>(id), WINFW_THUNK(self->fn())},
// A handler BOOL fn(UINT id) that may decline the command (false): it then
// goes on along the route, as if this target had no entry for it.
#define ON_COMMAND_EX(id, fn)                                                               \
  {::win16::WM_COMMAND, 0, static_cast<::win16::UINT>(id),                                  \
   [](::winfw::CCmdTarget* target, ::win16::WPARAM wParam, ::win16::LPARAM, ::win16::LRESULT*) \
       -> bool { return static_cast<ThisClass*>(target)->fn(wParam) != 0; }},
#define ON_CONTROL(code, id, fn)                                         \
  {::win16::WM_COMMAND, static_cast<::win16::UINT>(code), static_cast<::win16::UINT>(id), \
   WINFW_THUNK(self->fn())},
#define ON_EN_CHANGE(id, fn) ON_CONTROL(::win16::EN_CHANGE, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(::win16::EN_KILLFOCUS, id, fn)
#define ON_WM_CREATE() \
  {::win16::WM_CREATE, 0, 0, \
   WINFW_THUNK(*result = self->OnCreate(reinterpret_cast<::win16::CREATESTRUCT*>(lParam)))},
#define ON_WM_DESTROY() {::win16::WM_DESTROY, 0, 0, WINFW_THUNK(self->OnDestroy())},
#define ON_WM_SIZE() \
  {::win16::WM_SIZE, 0, 0, \
   WINFW_THUNK(self->OnSize(wParam, static_cast<int16_t>(::win16::LOWORD(lParam)), \
                            static_cast<int16_t>(::win16::HIWORD(lParam))))},
#define ON_WM_VSCROLL()                                                                   \
  {::win16::WM_VSCROLL, 0, 0,                                                             \
   WINFW_THUNK(self->OnVScroll(wParam, ::win16::LOWORD(lParam),                           \
                               static_cast<::winfw::CScrollBar*>(                         \
                                   ::winfw::CWnd::FromHandlePermanent(::win16::HIWORD(lParam)))))},
#define ON_WM_HSCROLL()                                                                   \
  {::win16::WM_HSCROLL, 0, 0,                                                             \
   WINFW_THUNK(self->OnHScroll(wParam, ::win16::LOWORD(lParam),                           \
                               static_cast<::winfw::CScrollBar*>(                         \
                                   ::winfw::CWnd::FromHandlePermanent(::win16::HIWORD(lParam)))))},
#define ON_WM_KEYDOWN() \
  {::win16::WM_KEYDOWN, 0, 0, \
   WINFW_THUNK(self->OnKeyDown(wParam, ::win16::LOWORD(lParam), ::win16::HIWORD(lParam)))},
#define ON_WM_CHAR() \
  {::win16::WM_CHAR, 0, 0, \
   WINFW_THUNK(self->OnChar(wParam, ::win16::LOWORD(lParam), ::win16::HIWORD(lParam)))},
#define ON_WM_GETDLGCODE() \
  {::win16::WM_GETDLGCODE, 0, 0, WINFW_THUNK(*result = self->OnGetDlgCode())},
#define ON_WM_PAINT() {::win16::WM_PAINT, 0, 0, WINFW_THUNK(self->OnPaint())},
#define ON_WM_TIMER() {::win16::WM_TIMER, 0, 0, WINFW_THUNK(self->OnTimer(wParam))},
#define ON_WM_CANCELMODE() {::winfw::WM_CANCELMODE, 0, 0, WINFW_THUNK(self->OnCancelMode())},
#define WINFW_MOUSE(message, fn) {message, 0, 0, WINFW_THUNK(self->fn(wParam, WINFW_POINT))},
#define ON_WM_LBUTTONDOWN() WINFW_MOUSE(::win16::WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() WINFW_MOUSE(::win16::WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() WINFW_MOUSE(::win16::WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() WINFW_MOUSE(::win16::WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_MOUSEMOVE() WINFW_MOUSE(::win16::WM_MOUSEMOVE, OnMouseMove)

// Command routing: a command (CN_COMMAND) or a request for its state
// (CN_UPDATE_COMMAND_UI, with the CCmdUI as extra) is offered to a chain of
// targets until one's message map has an entry for it.
constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;
// Filled, instead of calling the handler, when a caller only asks whether a
// target handles a command.
struct AFX_CMDHANDLERINFO {
  CCmdTarget* pTarget = nullptr;
  const AFX_MSGMAP_ENTRY* entry = nullptr;
};

// Update handlers: ON_UPDATE_COMMAND_UI(id, OnUpdateSomething) calls
// void OnUpdateSomething(CCmdUI* ui) when the state of command id is asked.
#define ON_UPDATE_COMMAND_UI(id, fn)                                         \
  {::win16::WM_COMMAND, static_cast<::win16::UINT>(::winfw::CN_UPDATE_COMMAND_UI), \
   static_cast<::win16::UINT>(id),                                           \
   WINFW_THUNK(self->fn(reinterpret_cast<::winfw::CCmdUI*>(lParam)))},

// The wait cursor while the object lives, the cursor before it afterwards.
class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;

 private:
  win16::HCURSOR before_;
};

// The root of the classes that have message maps.
class CCmdTarget : public CObject {
 public:
  static const AFX_MSGMAP* GetThisMessageMap();
  // Offers the command to this target's message map (and, in the classes
  // that route, to the targets behind it). With a handler info nothing is
  // called: the info names the target that would take it. True when taken.
  virtual BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler_info);

 protected:
  virtual const AFX_MSGMAP* GetMessageMap() const;
};

// ----------------------------------------------------------------- windows

struct CPoint : win16::POINT {
  CPoint() = default;
  CPoint(int16_t px, int16_t py) {
    x = px;
    y = py;
  }
};

struct CSize {
  int32_t cx = 0;
  int32_t cy = 0;
  friend bool operator==(const CSize&, const CSize&) = default;
};

struct CRect : win16::RECT {
  CRect() = default;
  CRect(int16_t l, int16_t t, int16_t r, int16_t b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
  }
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool PtInRect(const win16::POINT& p) const {
    return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
  }
};

class CScrollBar;

// A window object. Objects made with Create/CreateEx get every message of
// their window through the message map; the object and its window are tied
// through the module's handle map until WM_NCDESTROY.
class CWnd : public CCmdTarget {
 public:
  CWnd() = default;
  ~CWnd() override;  // destroys the window when it still exists
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = 0;
  HWND GetSafeHwnd() const { return m_hWnd; }

  // The object tied to the window, or null.
  static CWnd* FromHandlePermanent(HWND hwnd);
  // The same, or a temporary object for a window of no object, valid until
  // the module's next idle time (CWinApp::OnIdle) or its exit.
  static CWnd* FromHandle(HWND hwnd);
  static void DeleteTempMap();
  BOOL Attach(HWND hwnd);
  HWND Detach();

  // Creates the window; WM_NCCREATE and every later message reach this
  // object. A window of a class not registered through this layer (a
  // standard control) is subclassed once made.
  BOOL CreateEx(win16::DWORD ex_style, const char* class_name, const char* title,
                win16::LONG style, int16_t x, int16_t y, int16_t cx, int16_t cy, HWND parent,
                UINT id_or_menu, const void* param = nullptr);
  BOOL Create(const char* class_name, const char* title, win16::LONG style,
              const win16::RECT& rect, CWnd* parent, UINT id);
  // Routes a window made elsewhere through this object; its procedure is
  // kept and runs as the default.
  BOOL SubclassWindow(HWND hwnd);
  HWND UnsubclassWindow();
  virtual BOOL DestroyWindow();

  // Handles one message: the message map first, the default after.
  virtual LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam);
  // The window's own procedure: the one subclassed, or the standard one.
  virtual LRESULT DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam);
  // Called after WM_NCDESTROY, once the object has let go of its window.
  virtual void PostNcDestroy() {}
  // A message the parent got about this control (WM_DRAWITEM), handed back
  // to the control's object; true when it took it.
  virtual bool OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    (void)message, (void)wparam, (void)lparam, (void)result;
    return false;
  }
  // The default for the message being handled now.
  LRESULT Default();
  bool OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);
  // WM_COMMAND: a menu item's or accelerator's command, or a control's
  // notice, routed through OnCmdMsg. True when a handler took it.
  virtual BOOL OnCommand(WPARAM wparam, LPARAM lparam);
  // Looks at a message before it is dispatched; true when it was used up
  // (an accelerator). The application asks the window under the message and
  // each of its parents.
  virtual BOOL PreTranslateMessage(win16::MSG* msg);
  // The nearest frame window above this one, or null; GetTopLevelFrame the
  // outermost (an MDI child's main frame), or this window when it is one.
  // (Defined with the frames, in winfw_doc.)
  CFrameWnd* GetParentFrame() const;
  CFrameWnd* GetTopLevelFrame() const;
  // Sends the message to every child window and, when deep, their children.
  void SendMessageToDescendants(UINT message, WPARAM wparam = 0, LPARAM lparam = 0,
                                BOOL deep = 1);
  // The pane or bar of a frame by its child id.
  CWnd* GetDescendantWindow(int16_t id) const;
  win16::LONG GetStyle() const { return win16::GetWindowLong(m_hWnd, win16::GWL_STYLE); }
  // Files dropped from a file manager come to the window (WM_DROPFILES).
  void DragAcceptFiles(BOOL accept = 1);
  // The scroll bar control that stands in for the window's own bar
  // (SB_HORZ, SB_VERT), as a splitter's shared bars do for its panes; null
  // when the window's own bar serves.
  virtual CScrollBar* GetScrollBarCtrl(int bar) const { (void)bar; return nullptr; }
  BOOL IsWindowVisible() const { return win16::IsWindowVisible(m_hWnd); }
  // Moves values between the window's members and its controls
  // (data_exchange.h); UpdateData(TRUE) takes them out of the controls and
  // answers false when one did not pass.
  virtual void DoDataExchange(CDataExchange* dx) { (void)dx; }
  BOOL UpdateData(BOOL save_and_validate = 1);

  // Wrappers of USER.
  CWnd* GetParent() const;
  CWnd* SetFocus();
  static CWnd* GetFocus();
  CWnd* SetCapture();
  static CWnd* GetCapture();
  void Invalidate(BOOL erase = 1) { win16::InvalidateRect(m_hWnd, nullptr, erase); }
  void InvalidateRect(const win16::RECT* rect, BOOL erase = 1) {
    win16::InvalidateRect(m_hWnd, rect, erase);
  }
  void UpdateWindow() { win16::UpdateWindow(m_hWnd); }
  void MoveWindow(int16_t x, int16_t y, int16_t cx, int16_t cy, BOOL repaint = 1) {
    win16::MoveWindow(m_hWnd, x, y, cx, cy, repaint);
  }
  BOOL ShowWindow(int16_t command) { return win16::ShowWindow(m_hWnd, command); }
  BOOL EnableWindow(BOOL enable) { return win16::EnableWindow(m_hWnd, enable); }
  BOOL IsWindowEnabled() const { return win16::IsWindowEnabled(m_hWnd); }
  void GetClientRect(win16::RECT* rect) const { win16::GetClientRect(m_hWnd, rect); }
  void GetWindowRect(win16::RECT* rect) const { win16::GetWindowRect(m_hWnd, rect); }
  void ClientToScreen(win16::POINT* p) const { win16::ClientToScreen(m_hWnd, p); }
  void ScreenToClient(win16::POINT* p) const { win16::ScreenToClient(m_hWnd, p); }
  void SetWindowPos(HWND after, int16_t x, int16_t y, int16_t cx, int16_t cy, UINT flags) {
    win16::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
  }
  UINT SetTimer(UINT id, UINT elapse_ms) { return win16::SetTimer(m_hWnd, id, elapse_ms, nullptr); }
  BOOL KillTimer(UINT id) { return win16::KillTimer(m_hWnd, id); }
  LRESULT SendMessage(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
    return win16::SendMessage(m_hWnd, message, wparam, lparam);
  }
  BOOL PostMessage(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
    return win16::PostMessage(m_hWnd, message, wparam, lparam);
  }
  win16::HDC GetDC() { return win16::GetDC(m_hWnd); }
  void ReleaseDC(win16::HDC dc) { win16::ReleaseDC(m_hWnd, dc); }
  int16_t GetDlgCtrlID() const { return win16::GetDlgCtrlID(m_hWnd); }
  CWnd* GetDlgItem(int16_t id) const { return FromHandle(win16::GetDlgItem(m_hWnd, id)); }
  void SetWindowText(const char* text) { win16::SetWindowText(m_hWnd, text); }
  int GetWindowText(char* buffer, int size) const {
    return win16::GetWindowText(m_hWnd, buffer, size);
  }
  // The deepest visible window under a point in screen coordinates, or null.
  static CWnd* WindowFromPoint(win16::POINT point);
  static HWND WindowFromPointHandle(win16::POINT point);

  // Message handlers that do what the window would do without them; classes
  // that map a message define their own.
  int OnCreate(win16::CREATESTRUCT*) { return static_cast<int>(Default()); }
  void OnDestroy() { Default(); }

 protected:
  const AFX_MSGMAP* GetMessageMap() const override;

  win16::WNDPROC m_pfnSuper = nullptr;

  friend LRESULT AfxWndProc(HWND, UINT, WPARAM, LPARAM);
  friend BOOL AfxDlgProc(HWND, UINT, WPARAM, LPARAM);

 public:
  static const AFX_MSGMAP* GetThisMessageMap();
};

// The window procedure of every class registered through this layer.
LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
// Ties the next window made (its WM_NCCREATE) to the object: for windows
// made by someone else on the object's behalf, as an MDI client makes its
// children. AfxUnhookWindowCreate answers whether the hook was used.
void AfxHookWindowCreate(CWnd* wnd);
bool AfxUnhookWindowCreate();

// Registers (once) a class of this module with AfxWndProc and answers its
// generated name, the same name for the same arguments; null when it fails.
const char* AfxRegisterWndClass(UINT style, win16::HCURSOR cursor = 0, win16::HBRUSH background = 0,
                                win16::HICON icon = 0);
// Unregisters the classes AfxRegisterWndClass registered (those without
// windows left); CWinApp::ExitInstance does it, so that a library unloaded
// leaves no class whose procedure went with it.
void AfxUnregisterWndClasses();

// A vertical or horizontal scroll bar control (SB_CTL).
class CScrollBar : public CWnd {
 public:
  BOOL Create(win16::LONG style, const win16::RECT& rect, CWnd* parent, UINT id);
  int16_t SetScrollPos(int16_t pos, BOOL redraw = 1) {
    return win16::SetScrollPos(m_hWnd, win16::SB_CTL, pos, redraw);
  }
  int16_t GetScrollPos() const { return win16::GetScrollPos(m_hWnd, win16::SB_CTL); }
  void SetScrollRange(int16_t min, int16_t max, BOOL redraw = 1) {
    win16::SetScrollRange(m_hWnd, win16::SB_CTL, min, max, redraw);
  }
  void GetScrollRange(int16_t* min, int16_t* max) const {
    win16::GetScrollRange(m_hWnd, win16::SB_CTL, min, max);
  }
};

// A dialog from a template of the module (resource RT_DIALOG), run modally.
class CDialog : public CWnd {
 public:
  CDialog(UINT template_id, CWnd* parent);

  // Makes and runs the box until EndDialog or until its window is destroyed
  // from outside; the parent is disabled meanwhile, and is sent WM_ENTERIDLE
  // each time the queue runs empty. Returns EndDialog's result, or -1.
  virtual int DoModal();
  // Makes the box modeless from template `template_id` (0: m_nIDHelp)
  // with the parent; true when its window exists.
  BOOL Create(UINT template_id, CWnd* parent = nullptr);
  void EndDialog(int result);
  // The controls get the members' values (UpdateData(FALSE)).
  virtual BOOL OnInitDialog();
  // Ends with IDOK once the controls' values pass (UpdateData(TRUE)).
  virtual void OnOK();
  virtual void OnCancel() { EndDialog(win16::IDCANCEL); }

  UINT m_nIDHelp;  // the template's id
  CWnd* m_pParentWnd;
  int m_nModalResult = -1;

 private:
  bool ended_ = false;

  DECLARE_MESSAGE_MAP()
};

// The dialog procedure of CDialog's boxes: ties the box to its object at
// WM_INITDIALOG and runs OnInitDialog.
BOOL AfxDlgProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// ----------------------------------------------------------------- GDI objects

class CFont : public CObject {
 public:
  ~CFont() override;
  BOOL CreateFontIndirect(const win16::LOGFONT* font);
  win16::HFONT m_hObject = 0;
};

// ----------------------------------------------------------------- the application

// The application's document manager: its templates and the File commands
// over them (doc_template.cpp; a module with no templates has none).
class CDocManager {
 public:
  virtual ~CDocManager() = default;
  virtual void AddDocTemplate(CDocTemplate* doc_template) = 0;
  virtual void OnFileNew() = 0;
  virtual void OnFileOpen() = 0;
  virtual CDocument* OpenDocumentFile(const char* path) = 0;
  // Asks to save each modified document; false when a person cancelled.
  virtual BOOL SaveAllModified() = 0;
  virtual void CloseAllDocuments(BOOL ending_session) = 0;
  virtual POSITION GetFirstDocTemplatePosition() const = 0;
  virtual CDocTemplate* GetNextDocTemplate(POSITION& position) const = 0;
};

// The recent files: at most `size` paths, the latest first, kept in the
// profile section `section` under keys made from `entry_format` ("File%d",
// from 1) and shown on the File menu as "&1 path" ... in place of the item
// of the first command, `start` (which stays, greyed, while the list is
// empty).
class CRecentFileList {
 public:
  CRecentFileList(UINT start, const char* section, const char* entry_format, int size,
                  int max_display_length = 30);
  int GetSize() const { return size_; }
  int GetCount() const { return static_cast<int>(paths_.size()); }
  const CString& operator[](int index) const { return paths_[static_cast<size_t>(index)]; }
  // Puts the path first (once: a path already there, in any case, moves).
  void Add(const char* path);
  void Remove(int index);
  // The path within the display length ("C:\DIR\...\NAME.EXT"), or the
  // name alone for a file of `current_dir`.
  CString GetDisplayName(int index, const char* current_dir = nullptr) const;
  // The menu items for the update of the first command's item.
  void UpdateMenu(CCmdUI* ui);
  void ReadList();
  void WriteList() const;

  UINT m_nStart;
  CString m_strSectionName;
  CString m_strEntryFormat;
  CString m_strProfileName;  // the profile file (the application's)
  CString m_strOriginal;     // the menu item's text before any file was listed

 private:
  int size_;
  int max_display_;
  std::vector<CString> paths_;
};

// The module's one application object: made by the module's static
// initialisation, started by AfxWinInit and InitInstance, ended by
// ExitInstance.
class CWinApp : public CCmdTarget {
 public:
  explicit CWinApp(const char* app_name = nullptr);
  ~CWinApp() override;

  virtual BOOL InitInstance() { return 1; }
  virtual int ExitInstance();
  // A program's message loop (with OnIdle when the queue is empty); returns
  // ExitInstance's result at WM_QUIT.
  virtual int Run();
  // Idle work: at count 0 the update handlers of the main window's menus'
  // neighbours (control bars, frame titles) run (WM_IDLEUPDATECMDUI); every
  // count frees the temporary window objects. True asks for more idle time.
  virtual BOOL OnIdle(long count);
  // Before dispatching: the accelerators of the frames above the message's
  // window. True when the message was used up.
  virtual BOOL PreTranslateMessage(win16::MSG* msg);
  // One turn of the message loop: false at WM_QUIT.
  BOOL PumpMessage();

  // The document manager's commands (map them in the application's message
  // map: ON_COMMAND(ID_FILE_NEW, OnFileNew) ...).
  void AddDocTemplate(CDocTemplate* doc_template);
  void OnFileNew();
  void OnFileOpen();
  virtual CDocument* OpenDocumentFile(const char* path);
  POSITION GetFirstDocTemplatePosition() const;
  CDocTemplate* GetNextDocTemplate(POSITION& position) const;
  // Commands the application takes without a map entry: the recent files.
  BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler_info) override;
  // File Exit: closes the main window, which asks to save.
  void OnAppExit();

  // The application's profile: m_pszProfileName, or the program's name with
  // ".INI" (in the Windows directory).
  UINT GetProfileInt(const char* section, const char* entry, int deflt);
  BOOL WriteProfileInt(const char* section, const char* entry, int value);
  CString GetProfileString(const char* section, const char* entry, const char* deflt = nullptr);
  BOOL WriteProfileString(const char* section, const char* entry, const char* value);
  const char* ProfileName();
  // Reads the recent files (section "Recent File List", at most max_mru)
  // and the print preview's page count (section "Settings", PreviewPages).
  void LoadStdProfileSettings(UINT max_mru = 4);
  void SaveStdProfileSettings();
  // A document opened or saved: its path heads the recent files.
  virtual void AddToRecentFileList(const char* path);
  // A recent file chosen on the File menu; one that will not open leaves
  // the list.
  BOOL OnOpenRecentFile(UINT id);
  CRecentFileList* m_pRecentFileList = nullptr;  // owned
  const char* m_pszExeName = nullptr;      // the program's name; m_pszAppName when null
  const char* m_pszProfileName = nullptr;  // the profile file; made from the name when null
  UINT m_nNumPreviewPages = 0;
  // The colours of the module's dialogs: their background and text.
  void SetDialogBkColor(win16::COLORREF background = win16::RGB(192, 192, 192),
                        win16::COLORREF text = win16::RGB(0, 0, 0));

  const char* m_pszAppName;
  win16::HINSTANCE m_hInstance = 0;
  CWnd* m_pMainWnd = nullptr;
  int16_t m_nCmdShow = win16::SW_SHOWNORMAL;  // how the program was asked to show itself (AfxWinInit)
  CDocManager* m_pDocManager = nullptr;  // owned; made by AddDocTemplate
  win16::COLORREF m_dialogBkColor = win16::RGB(255, 255, 255);
  win16::COLORREF m_dialogTextColor = win16::RGB(0, 0, 0);

  // The application's printer (view_print.cpp): Print Setup chooses it
  // (map ID_FILE_PRINT_SETUP to OnFilePrintSetup), every print job and
  // preview after uses it. GetPrinterDeviceDefaults fills the PRINTDLG's
  // names and settings, the default printer's until one is chosen; false
  // when there is no printer. DoPrintDialog runs a print dialog on them
  // and keeps what OK chose.
  void OnFilePrintSetup();
  BOOL GetPrinterDeviceDefaults(win16::PRINTDLG* pd);
  int DoPrintDialog(CPrintDialog* dialog);
  win16::HGLOBAL m_hDevMode = 0;
  win16::HGLOBAL m_hDevNames = 0;

  DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();
win16::HINSTANCE AfxGetInstanceHandle();
win16::HINSTANCE AfxGetResourceHandle();
// Ties the module's application object to its instance.
BOOL AfxWinInit(win16::HINSTANCE instance);

}  // namespace winfw
