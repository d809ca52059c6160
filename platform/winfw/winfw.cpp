// Window objects, message maps, class registration, dialogs and the
// application object.
#include "platform/winfw/winfw.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "platform/win16/cursor.h"
#include "platform/win16/kernel_odds.h"
#include "platform/win16/modules.h"
#include "platform/win16/profile.h"
#include "platform/win16/resources.h"
#include "platform/win16/shell.h"
#include "platform/winfw/cmd_ui.h"
#include "platform/winfw/data_exchange.h"

namespace winfw {

using namespace win16;

namespace {

// The module's handle map: every window tied to an object. The tables are
// the module's own and go with it when a library is unloaded.
std::map<HWND, CWnd*>& Permanent() {
  static std::map<HWND, CWnd*> map;
  return map;
}
std::map<HWND, std::unique_ptr<CWnd>>& Temporary() {
  static std::map<HWND, std::unique_ptr<CWnd>> map;
  return map;
}
// The classes AfxRegisterWndClass registered, by their generated names.
std::map<std::string, std::unique_ptr<std::string>>& ClassNames() {
  static std::map<std::string, std::unique_ptr<std::string>> names;
  return names;
}

// The object whose window is being made: its window's WM_NCCREATE ties them.
CWnd* g_creating = nullptr;
CDialog* g_creating_dialog = nullptr;

// The message being handled now, for Default().
struct Current {
  UINT message = 0;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
};
Current g_current;

CWinApp* g_app = nullptr;

LRESULT CallWndProc(CWnd* wnd, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  const Current saved = g_current;
  g_current = Current{message, wparam, lparam};
  const LRESULT result = wnd->WindowProc(message, wparam, lparam);
  if (message == WM_NCDESTROY && CWnd::FromHandlePermanent(hwnd) == wnd) {
    wnd->Detach();
    wnd->PostNcDestroy();
  }
  g_current = saved;
  return result;
}

bool Contains(const RECT& r, const POINT& p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

HWND Deepest(HWND first, const POINT& point) {
  for (HWND h = first; h != 0; h = GetWindow(h, GW_HWNDNEXT)) {
    if (!IsWindowVisible(h) || !IsWindowEnabled(h)) continue;
    RECT r;
    GetWindowRect(h, &r);
    if (!Contains(r, point)) continue;
    const HWND child = GetWindow(h, GW_CHILD);
    const HWND deeper = child != 0 ? Deepest(child, point) : 0;
    return deeper != 0 ? deeper : h;
  }
  return 0;
}

}  // namespace

// ----------------------------------------------------------------- message maps

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {nullptr, entries};
  return &map;
}
const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

BOOL CCmdTarget::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler_info) {
  const UINT wanted = static_cast<UINT>(code);
  for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr; map = map->base) {
    for (const AFX_MSGMAP_ENTRY* e = map->entries; e->message != 0; ++e) {
      if (e->message != WM_COMMAND || e->id != id || e->code != wanted) continue;
      if (handler_info != nullptr) {
        handler_info->pTarget = this;
        handler_info->entry = e;
        return 1;
      }
      LRESULT result = 0;
      if (code == CN_UPDATE_COMMAND_UI) {
        auto* ui = static_cast<CCmdUI*>(extra);
        ui->m_bContinueRouting = false;
        e->thunk(this, id, reinterpret_cast<LPARAM>(ui), &result);
        return !ui->m_bContinueRouting;
      }
      return e->thunk(this, id, reinterpret_cast<LPARAM>(extra), &result) ? 1 : 0;
    }
  }
  return 0;
}

const AFX_MSGMAP* CWnd::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {CCmdTarget::GetThisMessageMap(), entries};
  return &map;
}
const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* FindMessageEntry(const AFX_MSGMAP* map, UINT message, WPARAM wparam,
                                         LPARAM lparam) {
  for (; map != nullptr; map = map->base) {
    for (const AFX_MSGMAP_ENTRY* e = map->entries; e->message != 0; ++e) {
      if (e->message != message) continue;
      if (message == WM_COMMAND && (e->id != wparam || e->code != HIWORD(lparam))) continue;
      return e;
    }
  }
  return nullptr;
}

// ----------------------------------------------------------------- windows

CWnd::~CWnd() {
  if (m_hWnd != 0 && FromHandlePermanent(m_hWnd) == this) {
    if (IsWindow(m_hWnd)) win16::DestroyWindow(m_hWnd);
    if (m_hWnd != 0) Detach();
  }
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  auto it = Permanent().find(hwnd);
  return it == Permanent().end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND hwnd) {
  if (hwnd == 0) return nullptr;
  if (CWnd* wnd = FromHandlePermanent(hwnd)) return wnd;
  auto& temp = Temporary()[hwnd];
  if (!temp) {
    temp = std::make_unique<CWnd>();
    temp->m_hWnd = hwnd;  // not in the handle map: the window is not ours
  }
  return temp.get();
}

void CWnd::DeleteTempMap() {
  for (auto& [hwnd, wnd] : Temporary()) wnd->m_hWnd = 0;
  Temporary().clear();
}

BOOL CWnd::Attach(HWND hwnd) {
  if (hwnd == 0 || m_hWnd != 0 || FromHandlePermanent(hwnd) != nullptr) return 0;
  m_hWnd = hwnd;
  Permanent()[hwnd] = this;
  return 1;
}

HWND CWnd::Detach() {
  const HWND hwnd = m_hWnd;
  if (hwnd != 0) {
    auto it = Permanent().find(hwnd);
    if (it != Permanent().end() && it->second == this) Permanent().erase(it);
  }
  m_hWnd = 0;
  return hwnd;
}

BOOL CWnd::CreateEx(DWORD ex_style, const char* class_name, const char* title, LONG style,
                    int16_t x, int16_t y, int16_t cx, int16_t cy, HWND parent, UINT id_or_menu,
                    const void* param) {
  CWnd* const outer = g_creating;
  g_creating = this;
  const HWND hwnd = CreateWindowEx(ex_style, class_name, title, style, x, y, cx, cy, parent,
                                   static_cast<HMENU>(id_or_menu), AfxGetInstanceHandle(), param);
  if (g_creating == this) {
    // Not a class of ours: the window runs its own procedure behind ours.
    g_creating = outer;
    if (hwnd != 0) SubclassWindow(hwnd);
  } else {
    g_creating = outer;
  }
  return hwnd != 0 && m_hWnd == hwnd;
}

BOOL CWnd::Create(const char* class_name, const char* title, LONG style, const RECT& rect,
                  CWnd* parent, UINT id) {
  return CreateEx(0, class_name, title, style, rect.left, rect.top,
                  static_cast<int16_t>(rect.right - rect.left),
                  static_cast<int16_t>(rect.bottom - rect.top), parent ? parent->m_hWnd : 0, id);
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
  if (!Attach(hwnd)) return 0;
  const WNDPROC old = WndProcFromValue(SetWindowLong(hwnd, GWL_WNDPROC, WndProcValue(AfxWndProc)));
  m_pfnSuper = old == AfxWndProc ? nullptr : old;
  return 1;
}

HWND CWnd::UnsubclassWindow() {
  if (m_pfnSuper != nullptr) SetWindowLong(m_hWnd, GWL_WNDPROC, WndProcValue(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

BOOL CWnd::DestroyWindow() { return m_hWnd != 0 ? win16::DestroyWindow(m_hWnd) : 0; }

LRESULT CWnd::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  if (OnWndMsg(message, wparam, lparam, &result)) return result;
  // An owner-drawn control draws itself through its own object.
  if (message == WM_DRAWITEM && lparam != 0) {
    const HWND control = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam)->hwndItem;
    CWnd* child = control != m_hWnd ? FromHandlePermanent(control) : nullptr;
    if (child != nullptr && child->OnChildNotify(message, wparam, lparam, &result)) return result;
  }
  return DefWindowProc(message, wparam, lparam);
}

bool CWnd::OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  if (message == WM_COMMAND) {
    *result = 0;
    return OnCommand(wparam, lparam);
  }
  const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(GetMessageMap(), message, wparam, lparam);
  *result = 0;
  return entry != nullptr && entry->thunk(this, wparam, lparam, result);
}

BOOL CWnd::OnCommand(WPARAM wparam, LPARAM lparam) {
  const UINT id = wparam;
  const HWND control = LOWORD(lparam);
  int code = HIWORD(lparam);
  if (control == 0 && (code == 0 || code == 1)) {
    // A menu item (code 0) or an accelerator (1): not carried out while its
    // update handler disables it (an accelerator does not look at the menu).
    code = CN_COMMAND;
    if (!IsCommandEnabled(this, id)) return 1;
  }
  return OnCmdMsg(id, code, nullptr, nullptr);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return 0; }

void CWnd::DragAcceptFiles(BOOL accept) { win16::DragAcceptFiles(m_hWnd, accept); }

BOOL CWnd::UpdateData(BOOL save_and_validate) {
  CDataExchange dx(this, save_and_validate);
  try {
    DoDataExchange(&dx);
  } catch (const CUserException&) {
    return 0;
  }
  return 1;
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wparam, LPARAM lparam, BOOL deep) {
  for (HWND child = GetWindow(m_hWnd, GW_CHILD); child != 0;) {
    const HWND next = GetWindow(child, GW_HWNDNEXT);
    win16::SendMessage(child, message, wparam, lparam);
    if (deep && IsWindow(child)) {
      CWnd temp;
      temp.m_hWnd = child;
      temp.SendMessageToDescendants(message, wparam, lparam, deep);
      temp.m_hWnd = 0;
    }
    child = next;
  }
}

CWnd* CWnd::GetDescendantWindow(int16_t id) const {
  for (HWND child = GetWindow(m_hWnd, GW_CHILD); child != 0; child = GetWindow(child, GW_HWNDNEXT)) {
    if (win16::GetDlgCtrlID(child) == id) return FromHandle(child);
  }
  for (HWND child = GetWindow(m_hWnd, GW_CHILD); child != 0; child = GetWindow(child, GW_HWNDNEXT)) {
    CWnd temp;
    temp.m_hWnd = child;
    CWnd* found = temp.GetDescendantWindow(id);
    temp.m_hWnd = 0;
    if (found != nullptr) return found;
  }
  return nullptr;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (m_pfnSuper != nullptr) return CallWindowProc(m_pfnSuper, m_hWnd, message, wparam, lparam);
  return win16::DefWindowProc(m_hWnd, message, wparam, lparam);
}

LRESULT CWnd::Default() { return DefWindowProc(g_current.message, g_current.wparam, g_current.lparam); }

CWnd* CWnd::GetParent() const { return FromHandle(win16::GetParent(m_hWnd)); }
CWnd* CWnd::SetFocus() { return FromHandle(win16::SetFocus(m_hWnd)); }
CWnd* CWnd::GetFocus() { return FromHandle(win16::GetFocus()); }
CWnd* CWnd::SetCapture() { return FromHandle(win16::SetCapture(m_hWnd)); }
CWnd* CWnd::GetCapture() { return FromHandle(win16::GetCapture()); }

HWND CWnd::WindowFromPointHandle(POINT point) {
  // Any window leads to the top-level windows, which head the search.
  HWND any = win16::GetFocus();
  if (any == 0 && !Permanent().empty()) any = Permanent().begin()->first;
  if (any == 0) return 0;
  while (win16::GetParent(any) != 0) any = win16::GetParent(any);
  return Deepest(GetWindow(any, GW_HWNDFIRST), point);
}

CWnd* CWnd::WindowFromPoint(POINT point) { return FromHandle(WindowFromPointHandle(point)); }

LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
  if (wnd == nullptr && g_creating != nullptr && message == WM_NCCREATE) {
    wnd = g_creating;
    g_creating = nullptr;
    wnd->Attach(hwnd);
  }
  if (wnd == nullptr) return win16::DefWindowProc(hwnd, message, wparam, lparam);
  return CallWndProc(wnd, hwnd, message, wparam, lparam);
}

void AfxHookWindowCreate(CWnd* wnd) { g_creating = wnd; }

bool AfxUnhookWindowCreate() {
  const bool used = g_creating == nullptr;
  g_creating = nullptr;
  return used;
}

const char* AfxRegisterWndClass(UINT style, HCURSOR cursor, HBRUSH background, HICON icon) {
  auto* names = &ClassNames();
  char name[64];
  std::snprintf(name, sizeof name, "Wfx:%x:%x:%x:%x:%x", AfxGetInstanceHandle(), style, cursor,
                background, icon);
  auto& kept = (*names)[name];
  if (kept) return kept->c_str();
  WNDCLASS wc;
  wc.style = style;
  wc.lpfnWndProc = AfxWndProc;
  wc.hInstance = AfxGetInstanceHandle();
  wc.hCursor = cursor;
  wc.hbrBackground = background;
  wc.hIcon = icon;
  wc.lpszClassName = name;
  WNDCLASS existing;
  if (!(GetClassInfo(wc.hInstance, name, &existing) && existing.lpfnWndProc == AfxWndProc) &&
      !RegisterClass(&wc)) {
    names->erase(name);
    return nullptr;
  }
  kept = std::make_unique<std::string>(name);
  return kept->c_str();
}

void AfxUnregisterWndClasses() {
  auto& names = ClassNames();
  for (auto it = names.begin(); it != names.end();) {
    if (UnregisterClass(it->first.c_str(), AfxGetInstanceHandle()))
      it = names.erase(it);
    else
      ++it;  // windows of the class are still alive
  }
}

BOOL CScrollBar::Create(LONG style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create("scrollbar", "", style, rect, parent, id);
}

// ----------------------------------------------------------------- dialogs

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT template_id, CWnd* parent) : m_nIDHelp(template_id), m_pParentWnd(parent) {}

BOOL CDialog::OnInitDialog() {
  UpdateData(0);
  return 1;
}

void CDialog::OnOK() {
  if (!UpdateData(1)) return;
  EndDialog(IDOK);
}

BOOL AfxDlgProc(HWND hwnd, UINT message, WPARAM, LPARAM) {
  if (message != WM_INITDIALOG) return 0;
  auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(hwnd));
  if (dialog == nullptr && g_creating_dialog != nullptr) {
    dialog = g_creating_dialog;
    g_creating_dialog = nullptr;
    dialog->SubclassWindow(hwnd);
  }
  return dialog != nullptr ? dialog->OnInitDialog() : 1;
}

int CDialog::DoModal() {
  const Resource* r = FindModuleResource(AfxGetResourceHandle(), RT_DIALOG, m_nIDHelp);
  if (r == nullptr || r->size != sizeof(DialogTemplate)) return -1;
  DialogTemplate shown = *static_cast<const DialogTemplate*>(r->data);
  shown.style |= WS_VISIBLE;
  const HWND parent = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : 0;
  const bool disabled_parent = parent != 0 && !win16::EnableWindow(parent, 0);
  ended_ = false;
  m_nModalResult = -1;
  CDialog* const outer = g_creating_dialog;
  g_creating_dialog = this;
  const HWND hwnd = CreateDialogIndirectParam(AfxGetResourceHandle(), &shown, parent, AfxDlgProc, 0);
  g_creating_dialog = outer;
  if (hwnd != 0 && m_hWnd == hwnd) {
    bool idle_sent = false;
    while (m_hWnd != 0 && !ended_) {
      MSG msg;
      if (!PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE)) {
        if (!idle_sent && parent != 0) {
          idle_sent = true;
          win16::SendMessage(parent, WM_ENTERIDLE, MSGF_DIALOGBOX, hwnd);
          continue;
        }
      }
      idle_sent = false;
      if (!GetMessage(&msg, 0, 0, 0)) {
        PostQuitMessage(static_cast<int16_t>(msg.wParam));
        break;
      }
      if (m_hWnd == 0 || !IsDialogMessage(m_hWnd, &msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
    }
  }
  if (disabled_parent) win16::EnableWindow(parent, 1);
  if (m_hWnd != 0) DestroyWindow();
  return m_nModalResult;
}

BOOL CDialog::Create(UINT template_id, CWnd* parent) {
  if (template_id != 0) m_nIDHelp = template_id;
  if (parent != nullptr) m_pParentWnd = parent;
  const Resource* r = FindModuleResource(AfxGetResourceHandle(), RT_DIALOG, m_nIDHelp);
  if (r == nullptr || r->size != sizeof(DialogTemplate) || m_hWnd != 0) return 0;
  CDialog* const outer = g_creating_dialog;
  g_creating_dialog = this;
  const HWND hwnd = CreateDialogIndirectParam(AfxGetResourceHandle(), static_cast<const DialogTemplate*>(r->data),
                                              m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : 0, AfxDlgProc, 0);
  g_creating_dialog = outer;
  return hwnd != 0 && m_hWnd == hwnd;
}

void CDialog::EndDialog(int result) {
  m_nModalResult = result;
  ended_ = true;
  if (m_hWnd != 0) win16::EndDialog(m_hWnd, static_cast<int16_t>(result));
}

// ----------------------------------------------------------------- GDI objects

CFont::~CFont() {
  if (m_hObject != 0) DeleteFont(m_hObject);
}

BOOL CFont::CreateFontIndirect(const LOGFONT* font) {
  if (m_hObject != 0) DeleteFont(m_hObject);
  m_hObject = font != nullptr ? win16::CreateFontIndirect(font) : 0;
  return m_hObject != 0;
}

// ----------------------------------------------------------------- the application

CWinApp::CWinApp(const char* app_name) : m_pszAppName(app_name) { g_app = this; }

CWinApp::~CWinApp() {
  delete m_pDocManager;
  delete m_pRecentFileList;
  if (g_app == this) g_app = nullptr;
}

int CWinApp::ExitInstance() {
  SaveStdProfileSettings();
  CWnd::DeleteTempMap();
  AfxUnregisterWndClasses();
  return 0;
}

BOOL CWinApp::OnIdle(long count) {
  if (count <= 0) {
    // The update handlers of what shows commands outside menus: tool bar
    // buttons, status bar panes, frame titles.
    if (m_pMainWnd != nullptr && m_pMainWnd->GetSafeHwnd() != 0 && IsWindowVisible(m_pMainWnd->m_hWnd)) {
      m_pMainWnd->SendMessage(WM_IDLEUPDATECMDUI, 1);
      m_pMainWnd->SendMessageToDescendants(WM_IDLEUPDATECMDUI, 1, 0, 1);
    }
    return 1;
  }
  CWnd::DeleteTempMap();
  return 0;
}

BOOL CWinApp::PreTranslateMessage(MSG* msg) {
  const HWND main = m_pMainWnd != nullptr ? m_pMainWnd->GetSafeHwnd() : 0;
  bool main_seen = false;
  // Up through parents and owners; a disabled one (a frame behind its
  // print preview) takes no input, so its accelerators take none either.
  for (HWND h = msg->hwnd; h != 0; h = win16::GetParent(h)) {
    if (CWnd* wnd = CWnd::FromHandlePermanent(h); wnd != nullptr && win16::IsWindowEnabled(h)) {
      if (wnd->PreTranslateMessage(msg)) return 1;
    }
    if (h == main) main_seen = true;
  }
  // A message of a window outside the main frame (a modeless box, a tool
  // window) still meets the main frame's accelerators.
  if (!main_seen && main != 0 && msg->hwnd != 0) return m_pMainWnd->PreTranslateMessage(msg);
  return 0;
}

BOOL CWinApp::PumpMessage() {
  MSG msg;
  if (!GetMessage(&msg, 0, 0, 0)) return 0;
  if (!PreTranslateMessage(&msg)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return 1;
}

int CWinApp::Run() {
  MSG msg;
  for (;;) {
    long idle = 0;
    while (!PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE) && OnIdle(idle++)) {
    }
    if (!PumpMessage()) break;
  }
  return ExitInstance();
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
  ON_COMMAND(ID_APP_EXIT, OnAppExit)
END_MESSAGE_MAP()

void CWinApp::OnAppExit() {
  if (m_pMainWnd != nullptr && m_pMainWnd->GetSafeHwnd() != 0) m_pMainWnd->SendMessage(WM_CLOSE);
}

void CWinApp::OnFileNew() {
  if (m_pDocManager != nullptr) m_pDocManager->OnFileNew();
}

void CWinApp::OnFileOpen() {
  if (m_pDocManager != nullptr) m_pDocManager->OnFileOpen();
}

CDocument* CWinApp::OpenDocumentFile(const char* path) {
  return m_pDocManager != nullptr ? m_pDocManager->OpenDocumentFile(path) : nullptr;
}

POSITION CWinApp::GetFirstDocTemplatePosition() const {
  return m_pDocManager != nullptr ? m_pDocManager->GetFirstDocTemplatePosition() : nullptr;
}

CDocTemplate* CWinApp::GetNextDocTemplate(POSITION& position) const {
  return m_pDocManager->GetNextDocTemplate(position);
}

BOOL CWinApp::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler_info) {
  if (CCmdTarget::OnCmdMsg(id, code, extra, handler_info)) return 1;
  // The recent files' commands: their items are the list's.
  if (m_pRecentFileList == nullptr || id < ID_FILE_MRU_FILE1 ||
      id >= ID_FILE_MRU_FILE1 + static_cast<UINT>(m_pRecentFileList->GetSize()))
    return 0;
  if (handler_info != nullptr) {
    handler_info->pTarget = this;
    return 1;
  }
  if (code == CN_UPDATE_COMMAND_UI) {
    m_pRecentFileList->UpdateMenu(static_cast<CCmdUI*>(extra));
    return 1;
  }
  return code == CN_COMMAND ? OnOpenRecentFile(id) : 0;
}

BOOL CWinApp::OnOpenRecentFile(UINT id) {
  if (m_pRecentFileList == nullptr) return 0;
  const int index = static_cast<int>(id) - static_cast<int>(ID_FILE_MRU_FILE1);
  if (index < 0 || index >= m_pRecentFileList->GetCount()) return 0;
  const CString path = (*m_pRecentFileList)[index];
  if (OpenDocumentFile(path) == nullptr) m_pRecentFileList->Remove(index);
  return 1;
}

const char* CWinApp::ProfileName() {
  if (m_pszProfileName == nullptr) {
    static std::string made;
    std::string name = m_pszExeName != nullptr ? m_pszExeName : (m_pszAppName != nullptr ? m_pszAppName : "WINAPP");
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && name.find_first_of("\\/:", dot) == std::string::npos) name.resize(dot);
    made = name + ".INI";
    m_pszProfileName = made.c_str();
  }
  return m_pszProfileName;
}

UINT CWinApp::GetProfileInt(const char* section, const char* entry, int deflt) {
  return GetPrivateProfileInt(section, entry, deflt, ProfileName());
}

BOOL CWinApp::WriteProfileInt(const char* section, const char* entry, int value) {
  return WritePrivateProfileString(section, entry, std::to_string(value).c_str(), ProfileName());
}

CString CWinApp::GetProfileString(const char* section, const char* entry, const char* deflt) {
  char value[512] = "";
  GetPrivateProfileString(section, entry, deflt, value, sizeof value, ProfileName());
  return CString(value);
}

BOOL CWinApp::WriteProfileString(const char* section, const char* entry, const char* value) {
  return WritePrivateProfileString(section, entry, value, ProfileName());
}

void CWinApp::LoadStdProfileSettings(UINT max_mru) {
  if (max_mru > 16) max_mru = 16;
  delete m_pRecentFileList;
  m_pRecentFileList = nullptr;
  if (max_mru > 0) {
    m_pRecentFileList = new CRecentFileList(ID_FILE_MRU_FILE1, "Recent File List", "File%d", static_cast<int>(max_mru));
    m_pRecentFileList->m_strProfileName = ProfileName();
    m_pRecentFileList->ReadList();
  }
  m_nNumPreviewPages = GetProfileInt("Settings", "PreviewPages", 0);
}

void CWinApp::SaveStdProfileSettings() {
  if (m_pRecentFileList != nullptr) m_pRecentFileList->WriteList();
  if (m_nNumPreviewPages != 0) WriteProfileInt("Settings", "PreviewPages", static_cast<int>(m_nNumPreviewPages));
}

void CWinApp::AddToRecentFileList(const char* path) {
  if (m_pRecentFileList == nullptr || path == nullptr || *path == 0) return;
  m_pRecentFileList->Add(path);
  // Kept at once: a program that is ended does not lose the list.
  m_pRecentFileList->WriteList();
}

// ----------------------------------------------------------------- recent files

namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return s;
}

}  // namespace

CRecentFileList::CRecentFileList(UINT start, const char* section, const char* entry_format, int size,
                                 int max_display_length)
    : m_nStart(start), m_strSectionName(section), m_strEntryFormat(entry_format), size_(size),
      max_display_(max_display_length) {}

void CRecentFileList::Add(const char* path) {
  const std::string wanted = Upper(path);
  for (size_t i = 0; i < paths_.size(); ++i) {
    if (Upper(paths_[i].str()) == wanted) {
      paths_.erase(paths_.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  paths_.insert(paths_.begin(), CString(path));
  if (static_cast<int>(paths_.size()) > size_) paths_.resize(static_cast<size_t>(size_));
}

void CRecentFileList::Remove(int index) {
  if (index < 0 || index >= GetCount()) return;
  paths_.erase(paths_.begin() + index);
  WriteList();
}

CString CRecentFileList::GetDisplayName(int index, const char* current_dir) const {
  if (index < 0 || index >= GetCount()) return CString();
  const std::string path = paths_[static_cast<size_t>(index)].str();
  const size_t cut = path.find_last_of("\\/");
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  const std::string dir = cut == std::string::npos ? std::string() : path.substr(0, cut);
  if (current_dir != nullptr && Upper(dir) == Upper(current_dir)) return CString(name);
  if (static_cast<int>(path.size()) <= max_display_ || cut == std::string::npos) return CString(path);
  // The drive and first folder, "...", and the file's name.
  const size_t colon = path.find(':');
  const size_t first = path.find_first_of("\\/", colon == std::string::npos ? 0 : colon + 2);
  const std::string head = first == std::string::npos || first >= cut ? std::string() : path.substr(0, first + 1);
  std::string shown = head + "..." + path.substr(cut);
  if (static_cast<int>(shown.size()) > max_display_) shown = name;
  return CString(shown);
}

void CRecentFileList::UpdateMenu(CCmdUI* ui) {
  const HMENU menu = ui->m_pMenu;
  if (menu == 0) {
    ui->Enable(GetCount() > 0);
    return;
  }
  if (m_strOriginal.IsEmpty()) {
    char text[128] = "";
    GetMenuString(menu, ui->m_nIndex, text, sizeof text, MF_BYPOSITION);
    m_strOriginal = text;
  }
  // The items of the list go; the list's files come in their place (or the
  // first command's item alone, greyed, while the list is empty).
  for (int i = 0; i < size_; ++i) DeleteMenu(menu, m_nStart + static_cast<UINT>(i), MF_BYCOMMAND);
  if (GetCount() == 0) {
    InsertMenu(menu, ui->m_nIndex, MF_BYPOSITION | MF_STRING | MF_GRAYED, m_nStart, m_strOriginal);
    ui->m_nIndexMax = static_cast<UINT>(GetMenuItemCount(menu));
    ui->m_bEnableChanged = true;
    return;
  }
  for (int i = 0; i < GetCount(); ++i) {
    std::string text = "&" + std::to_string(i + 1) + " ";
    // A "&" of the name shows as itself.
    const CString name = GetDisplayName(i);
    for (char c : name.str()) {
      if (c == '&') text += '&';
      text += c;
    }
    InsertMenu(menu, ui->m_nIndex + static_cast<UINT>(i), MF_BYPOSITION | MF_STRING, m_nStart + static_cast<UINT>(i),
               text.c_str());
  }
  ui->m_nIndex += static_cast<UINT>(GetCount() - 1);
  ui->m_nIndexMax = static_cast<UINT>(GetMenuItemCount(menu));
  ui->m_bEnableChanged = true;
}

void CRecentFileList::ReadList() {
  paths_.clear();
  for (int i = 0; i < size_; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, m_strEntryFormat, i + 1);
    char value[260] = "";
    GetPrivateProfileString(m_strSectionName, key, "", value, sizeof value, m_strProfileName);
    if (value[0] != 0) paths_.push_back(CString(value));
  }
}

void CRecentFileList::WriteList() const {
  if (m_strProfileName.IsEmpty()) return;
  for (int i = 0; i < size_; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, m_strEntryFormat, i + 1);
    WritePrivateProfileString(m_strSectionName, key,
                              i < GetCount() ? static_cast<const char*>(paths_[static_cast<size_t>(i)]) : nullptr,
                              m_strProfileName);
  }
}

void CWinApp::SetDialogBkColor(COLORREF background, COLORREF text) {
  m_dialogBkColor = background;
  m_dialogTextColor = text;
}

CWinApp* AfxGetApp() { return g_app; }
HINSTANCE AfxGetInstanceHandle() { return g_app != nullptr ? g_app->m_hInstance : 0; }
HINSTANCE AfxGetResourceHandle() { return AfxGetInstanceHandle(); }

BOOL AfxWinInit(HINSTANCE instance) {
  if (g_app == nullptr) return 0;
  g_app->m_hInstance = instance;
  g_app->m_nCmdShow = StartupShowCommand();
  return 1;
}

CWaitCursor::CWaitCursor() : before_(win16::SetCursor(win16::LoadCursor(0, win16::MAKEINTRESOURCE(win16::IDC_WAIT)))) {}

CWaitCursor::~CWaitCursor() { win16::SetCursor(before_); }

}  // namespace winfw
