/*
 * Sets up a modeless dialog: as it initialises, it moves itself to the screen's centre and binds
 * its icon button to a CIconButton.
 */
#include "coverpages/editor/splash_box.h"

#include "coverpages/editor/editor_ids.h"

namespace cover {

using namespace win16;

CSplashBox::CSplashBox() : winfw::CDialog(ids::IDD_SPLASH, nullptr) {}

bool CSplashBox::Create(winfw::CWnd* parent) { return winfw::CDialog::Create(ids::IDD_SPLASH, parent) != 0; }

BOOL CSplashBox::OnInitDialog() {
  winfw::CDialog::OnInitDialog();
  // In the middle of the screen.
  RECT box;
  GetWindowRect(&box);
  const int16_t w = static_cast<int16_t>(box.right - box.left), h = static_cast<int16_t>(box.bottom - box.top);
  // SWP_NOSIZE makes the two zero sizes ignored. A box 300 wide on a 640 wide screen starts at
  // 170.
  SetWindowPos(0, static_cast<int16_t>((GetSystemMetrics(SM_CXSCREEN) - w) / 2),
               static_cast<int16_t>((GetSystemMetrics(SM_CYSCREEN) - h) / 2), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (icon_.SubclassWindow(::win16::GetDlgItem(m_hWnd, ids::IDC_ICON_BUTTON))) icon_.SizeToIcon();
  return 1;
}

}  // namespace cover
