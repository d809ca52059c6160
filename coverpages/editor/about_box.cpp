/*
 * Takes the machine's figures once, as the dialog opens, and writes them into its controls as text
 * built from string resources.
 */
#include "coverpages/editor/about_box.h"

#include <cstdio>

#include "coverpages/editor/editor_ids.h"
#include "platform/dos/drives.h"
#include "platform/win16/kernel_odds.h"
#include "platform/win16/strings.h"
#include "platform/win16/version.h"

namespace cover {

using namespace win16;

namespace {

// Text beyond 127 characters is cut off; the buffer starts empty in case nothing is loaded.
std::string Text(UINT id) {
  char text[128] = "";
  LoadString(winfw::AfxGetResourceHandle(), id, text, sizeof text);
  return text;
}

// The resource is itself the printf format, so it must hold exactly one unsigned long conversion.
// Division rounds down: 2047 bytes show as 1.
std::string Kilobytes(UINT format_id, uint64_t bytes) {
  char text[128];
  std::snprintf(text, sizeof text, Text(format_id).c_str(), static_cast<unsigned long>(bytes / 1024));
  return text;
}

void SetItemText(HWND dialog, int16_t id, const std::string& text) {
  SetWindowText(::win16::GetDlgItem(dialog, id), text.c_str());
}

}  // namespace

CAboutBox::CAboutBox(winfw::CWnd* parent) : winfw::CDialog(ids::IDD_ABOUTBOX, parent) {}

BOOL CAboutBox::OnInitDialog() {
  winfw::CDialog::OnInitDialog();
  if (icon_.SubclassWindow(::win16::GetDlgItem(m_hWnd, ids::IDC_ICON_BUTTON))) icon_.SizeToIcon();
  SetItemText(m_hWnd, ids::IDC_FREE_MEMORY, Kilobytes(ids::IDS_MEMORY_FREE, GetFreeSpace(0)));
  SetItemText(m_hWnd, ids::IDC_COPROCESSOR,
                 Text((GetWinFlags() & WF_80x87) != 0 ? ids::IDS_PRESENT : ids::IDS_NOT_PRESENT));
  dos::DiskFree disk;
  // Widening the first factor keeps the whole product in 64 bits: 65535 clusters of 128 sectors of
  // 1024 bytes would overflow 32.
  const std::string space =
      dos::GetDiskFree(0, disk) == 0
          ? Kilobytes(ids::IDS_DISK_FREE,
                      uint64_t{disk.avail_clusters} * disk.sectors_per_cluster * disk.bytes_per_sector)
          : Text(ids::IDS_UNAVAILABLE);
  SetItemText(m_hWnd, ids::IDC_DISK_SPACE, space);
  return 1;
}

}  // namespace cover
