/*
 * Paints a button face from the program's icon, enlarged to fill a frame with a shadow to its
 * right and below. SizeToIcon and DrawItem share one set of margins, 8 units more than the picture
 * each way, so a change to one needs the same change in the other. The picture is put together in
 * a bitmap of the icon's own size and then stretched onto the button.
 */
#include "coverpages/editor/icon_button.h"

#include "coverpages/editor/editor_ids.h"
#include "platform/win16/icons.h"
#include "platform/win16/modules.h"

namespace cover {

using namespace win16;

BEGIN_MESSAGE_MAP(CIconButton, winfw::CButton)
  ON_MESSAGE(WM_ERASEBKGND, OnEraseBkgnd)
END_MESSAGE_MAP()

void CIconButton::SizeToIcon() {
  // With a 32 by 32 icon the button is 72 by 72: the picture takes 64 by 64 at (2, 2), the frame
  // 68 by 68, the shadow the last 4.
  SetWindowPos(0, 0, 0, static_cast<int16_t>(2 * GetSystemMetrics(SM_CXICON) + 8),
               static_cast<int16_t>(2 * GetSystemMetrics(SM_CYICON) + 8), SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
}

void CIconButton::DrawItem(DRAWITEMSTRUCT* item) {
  const HICON icon = LoadIcon(winfw::AfxGetInstanceHandle(), MAKEINTRESOURCE(ids::IDR_MAINFRAME));
  if (icon == 0 || item == nullptr) return;
  const HDC dc = item->hDC;
  const int16_t width = static_cast<int16_t>(item->rcItem.right - item->rcItem.left);
  const int16_t height = static_cast<int16_t>(item->rcItem.bottom - item->rcItem.top);
  const int16_t icon_x = GetSystemMetrics(SM_CXICON), icon_y = GetSystemMetrics(SM_CYICON);
  // The icon over what lies behind it, at its own size.
  const HDC memory = CreateCompatibleDC(dc);
  // Made to match the button's DC, because a new memory DC is monochrome and would lose the
  // colours.
  const HBITMAP picture = CreateCompatibleBitmap(dc, icon_x, icon_y);
  const HGDIOBJ old_bitmap = SelectObject(memory, picture);
  StretchBlt(memory, 0, 0, icon_x, icon_y, dc, 2, 2, static_cast<int16_t>(width - 8),
             static_cast<int16_t>(height - 8), SRCCOPY);
  DrawIcon(memory, 0, 0, icon);
  // The frame and its shadow, then the icon stretched into the frame.
  const HGDIOBJ old_pen = SelectObject(dc, GetStockObject(BLACK_PEN));
  Rectangle(dc, 0, 0, static_cast<int16_t>(width - 4), static_cast<int16_t>(height - 4));
  SelectObject(dc, old_pen);
  const HBRUSH shadow = GetStockObject(DKGRAY_BRUSH);
  const RECT right{static_cast<int16_t>(width - 4), 4, width, height};
  const RECT bottom{4, static_cast<int16_t>(height - 4), width, height};
  FillRect(dc, &right, shadow);
  FillRect(dc, &bottom, shadow);
  StretchBlt(dc, 2, 2, static_cast<int16_t>(width - 8), static_cast<int16_t>(height - 8), memory, 0, 0, icon_x,
             icon_y, SRCCOPY);
  // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
  SelectObject(memory, old_bitmap);
  DeleteObject(picture);
  DeleteDC(memory);
}

}  // namespace cover
