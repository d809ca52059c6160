#include "platform/winfw/file_dialog.h"

#include <cstring>

#include "platform/dos/drives.h"

namespace winfw {

using namespace win16;

namespace {

// The object whose dialog is starting: the hook ties it to the window at
// WM_INITDIALOG, before the window's first message from the user.
CFileDialog* g_starting = nullptr;

// The dialog's directory (its path line) made this module's current DOS
// directory too: the Windows layer keeps its own, and a derived dialog
// opens a listed file by its bare name.
void FollowDialogDirectory(HWND dialog) {
  char path[260] = "";
  if (GetWindowText(GetDlgItem(dialog, stc1), path, sizeof path) < 3 || path[1] != ':') return;
  if (dos::SetCurrentDrive(path[0]) == 0) dos::ChangeDirectory(path);
}

}  // namespace

CFileDialog::CFileDialog(BOOL open_file_dialog, const char* default_ext, const char* file_name,
                         DWORD flags, const char* filter, CWnd* parent)
    : CDialog(0, parent), m_bOpenFileDialog(open_file_dialog) {
  if (file_name != nullptr) {
    std::strncpy(m_szFileName, file_name, sizeof m_szFileName - 1);
  }
  if (filter != nullptr) {
    m_strFilter = filter;
    for (char& c : m_strFilter)
      if (c == '|') c = '\0';
  }
  m_ofn.Flags = flags;
  m_ofn.lpstrDefExt = default_ext;
  m_ofn.lpstrFile = m_szFileName;
  m_ofn.nMaxFile = sizeof m_szFileName;
  m_ofn.lpstrFileTitle = m_szFileTitle;
  m_ofn.nMaxFileTitle = sizeof m_szFileTitle;
  m_ofn.lpstrFilter = m_strFilter.empty() ? nullptr : m_strFilter.c_str();
}

int CFileDialog::DoModal() {
  if (m_ofn.hwndOwner == 0 && m_pParentWnd != nullptr) m_ofn.hwndOwner = m_pParentWnd->m_hWnd;
  m_ofn.Flags |= OFN_ENABLEHOOK;
  m_ofn.lpfnHook = &CFileDialog::Hook;
  const char old_drive = dos::CurrentDrive();
  const std::string old_directory = std::string(1, old_drive) + ":" + dos::CurrentDirectory(old_drive);
  CFileDialog* const outer = g_starting;
  g_starting = this;
  const BOOL chosen = m_bOpenFileDialog ? GetOpenFileName(&m_ofn) : GetSaveFileName(&m_ofn);
  g_starting = outer;
  if (m_ofn.Flags & OFN_NOCHANGEDIR) {
    dos::SetCurrentDrive(old_drive);
    dos::ChangeDirectory(old_directory);
  }
  // A window the dialog left behind (an error before WM_NCDESTROY) is let go.
  if (m_hWnd != 0) Detach();
  return chosen ? IDOK : IDCANCEL;
}

UINT CFileDialog::Hook(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  static const UINT selection_changed = RegisterWindowMessage(LBSELCHSTRING);
  static const UINT file_ok = RegisterWindowMessage(FILEOKSTRING);
  if (message == WM_INITDIALOG) {
    CFileDialog* const self = g_starting;
    g_starting = nullptr;
    if (self == nullptr || !self->SubclassWindow(dialog)) return 0;
    FollowDialogDirectory(dialog);
    return self->OnInitDialog() ? 0 : 1;
  }
  auto* self = dynamic_cast<CFileDialog*>(CWnd::FromHandlePermanent(dialog));
  if (self == nullptr) return 0;
  if (message == selection_changed || message == file_ok) FollowDialogDirectory(dialog);
  if (message == selection_changed) {
    self->OnLBSelChangedNotify(wparam, LOWORD(lparam), HIWORD(lparam));
    return 1;
  }
  if (message == file_ok) return self->OnFileNameOK() ? 1 : 0;
  return 0;
}

void CFileDialog::OnLBSelChangedNotify(UINT, UINT, UINT) {}

CString CFileDialog::GetFileName() const {
  const char* name = m_szFileName + m_ofn.nFileOffset;
  return CString(m_ofn.nFileOffset < sizeof m_szFileName ? name : "");
}

CString CFileDialog::GetFileExt() const {
  if (m_ofn.nFileExtension == 0 || m_ofn.nFileExtension >= std::strlen(m_szFileName)) return CString();
  return CString(m_szFileName + m_ofn.nFileExtension);
}

CString CFileDialog::GetFileTitle() const {
  std::string name = GetFileName().str();
  const size_t dot = name.find('.');
  return CString(dot == std::string::npos ? name : name.substr(0, dot));
}

}  // namespace winfw
