/*
 * Shows a thumbnail beside the file list of the open dialog. The constructor puts in the program's
 * own template, the check box flips the preview flag, and each later selection in the list is
 * loaded, stretched over the preview area and freed again. Nothing is kept between selections, so
 * turning the box on draws nothing until the next one.
 */
#include "coverpages/editor/preview_open_dlg.h"

#include <string>

#include "coverpages/editor/editor_ids.h"
#include "coverpages/editor/thumbnail_preview.h"
#include "platform/win16/global_memory.h"
#include "platform/win16/icons.h"
#include "platform/win16/modules.h"
#include "platform/win16/strings.h"

namespace cover {

using namespace win16;

BEGIN_MESSAGE_MAP(CPreviewOpenDlg, winfw::CFileDialog)
  ON_COMMAND(ids::IDC_PREVIEW, OnPreview)
END_MESSAGE_MAP()

CPreviewOpenDlg::CPreviewOpenDlg(const char* default_ext, const char* file_name, DWORD flags, const char* filter,
                                 winfw::CWnd* parent)
    : winfw::CFileDialog(1, default_ext, file_name, flags, filter, parent) {
  m_ofn.Flags |= OFN_ENABLETEMPLATE;
  m_ofn.hInstance = winfw::AfxGetResourceHandle();
  m_ofn.lpTemplateName = MAKEINTRESOURCE(ids::IDD_OPEN_PREVIEW);
}

void CPreviewOpenDlg::OnLBSelChangedNotify(winfw::UINT list, winfw::UINT item, winfw::UINT) {
  if (list != static_cast<winfw::UINT>(lst1) || !preview) return;
  // The entry names a file of the directory the dialog shows, which is the
  // current directory while it runs.
  char name[260] = "";
  const LRESULT length = SendDlgItemMessage(m_hWnd, lst1, LB_GETTEXTLEN, item, 0);
  // The text needs room for its terminator: 259 characters fit the buffer, 260 do not. A negative
  // length is the list box's error answer.
  if (length < 0 || length >= static_cast<LRESULT>(sizeof name)) return;
  SendDlgItemMessage(m_hWnd, lst1, LB_GETTEXT, item, reinterpret_cast<LPARAM>(name));
  std::string message;
  const HGLOBAL dib = LoadCoverThumbnail(name, &message);
  if (dib == 0) {
    // A failure without a message passes silently and leaves the preview area as it was.
    if (!message.empty()) EditorMessageBox(m_hWnd, message.c_str());
    return;
  }
  const HWND area = ::win16::GetDlgItem(m_hWnd, ids::IDC_PREVIEW_AREA);
  if (area != 0) {
    const auto* info = static_cast<const BITMAPINFO*>(GlobalLock(dib));
    const auto& header = info->bmiHeader;
    // The pixels follow the header and a colour table of four bytes an entry: with a 40-byte
    // header and 2 colours they start at byte 48.
    const auto* bits = reinterpret_cast<const uint8_t*>(info) + header.biSize + header.biClrUsed * 4;
    RECT client;
    ::win16::GetClientRect(area, &client);
    const HDC dc = ::win16::GetDC(area);
    StretchDIBits(dc, 0, 0, static_cast<int16_t>(client.right), static_cast<int16_t>(client.bottom), 0, 0,
                  static_cast<int16_t>(header.biWidth), static_cast<int16_t>(header.biHeight), bits, info,
                  DIB_RGB_COLORS, SRCCOPY);
    ::win16::ReleaseDC(area, dc);
    GlobalUnlock(dib);
  }
  GlobalFree(dib);
}

void EditorMessageBox(HWND owner, const char* text) {
  char title[128] = "";
  LoadString(winfw::AfxGetResourceHandle(), ids::AFX_IDS_APP_TITLE, title, sizeof title);
  MessageBox(owner, text, title, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace cover
