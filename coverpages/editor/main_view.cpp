#include "coverpages/editor/main_view.h"

#include <cstring>

#include "faxdrv/fax_page.h"
#include "platform/win16/fonts.h"
#include "platform/win16/gdi.h"

namespace cover {

namespace dib = faxdrv::fax_page_dib;
using winfw::CRect;

using winfw::CView;
IMPLEMENT_DYNCREATE(CMainView, CView)

namespace {

constexpr win16::UINT MB_ICONEXCLAMATION = 0x0030;

}  // namespace

CMainView::CMainView() = default;

CMainView::~CMainView() = default;

void CMainView::OnInitialUpdate() {
  CView::OnInitialUpdate();
  if (GetDocument() != nullptr) GetDocument()->SetDocumentView(this);
}

void CMainView::OnUpdate(winfw::CView* sender, win16::LPARAM hint, winfw::CObject* hint_object) {
  if (hint == 0 && hint_object == nullptr) selection = nullptr;
  if (hint_object != nullptr && hint_object->IsKindOf(RUNTIME_CLASS(CCPItem))) {
    if (hint == 1 && hint_object == selection) selection = nullptr;
    if (GetSafeHwnd() != 0) Invalidate();
    return;
  }
  CView::OnUpdate(sender, hint, hint_object);
}

void CMainView::OnPrepareDC(win16::HDC dc, bool printing) {
  win16::SetViewportOrg(dc, static_cast<int16_t>(printing ? 0 : -scroll_position.x),
                        static_cast<int16_t>(printing ? 0 : -scroll_position.y));
  win16::SetTextColor(dc, win16::GetSysColor(win16::COLOR_WINDOWTEXT));
  win16::SetBkColor(dc, win16::GetSysColor(win16::COLOR_WINDOW));
  win16::SetMapMode(dc, win16::MM_ANISOTROPIC);
  int16_t dpi_x = win16::GetDeviceCaps(dc, win16::LOGPIXELSX);
  int16_t dpi_y = win16::GetDeviceCaps(dc, win16::LOGPIXELSY);
  if (printing) {
    win16::SetViewportExt(dc, dpi_x, dpi_y);
  } else if (zoom_out_mode || zoom_in_mode) {
    win16::SetViewportExt(dc, zoom_x, zoom_y);
    if (sizes_dirty) {
      scroll_sizes = winfw::CPoint(static_cast<int16_t>(MulDivRound(800, zoom_x, 100)),
                                   static_cast<int16_t>(MulDivRound(1050, zoom_y, 100)));
      sizes_dirty = false;
    }
  } else {
    if (sizes_dirty) {
      scroll_sizes = winfw::CPoint(static_cast<int16_t>(MulDivRound(800, dpi_x, 100)),
                                   static_cast<int16_t>(MulDivRound(1050, dpi_y, 100)));
      sizes_dirty = false;
    }
    win16::SetViewportExt(dc, dpi_x, dpi_y);
  }
  win16::SetWindowExt(dc, 100, -100);
}

void CMainView::OnDraw(win16::HDC dc, bool) {
  CMainDoc* document = GetDocument();
  if (document == nullptr) return;
  POSITION position = document->GetStartPosition();
  while (winfw::COleClientItem* item = document->GetNextClientItem(position)) {
    if (!item->IsKindOf(RUNTIME_CLASS(CCPItem))) continue;
    auto* page_item = static_cast<CCPItem*>(item);
    page_item->Draw(dc, &page_item->item_rect, page_item->GetDrawAspect());
  }
}

win16::HGLOBAL CMainView::DdbToDib(win16::HBITMAP bitmap, win16::HPALETTE palette) {
  if (bitmap == 0) return 0;
  if (palette == 0) palette = win16::GetStockObject(win16::DEFAULT_PALETTE);
  win16::BITMAP info_of_bitmap;
  if (win16::GetObject(bitmap, sizeof info_of_bitmap, &info_of_bitmap) == 0) return 0;
  win16::BITMAPINFO info;
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = info_of_bitmap.bmWidth;
  info.bmiHeader.biHeight = info_of_bitmap.bmHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<win16::WORD>(info_of_bitmap.bmPlanes * info_of_bitmap.bmBitsPixel);
  info.bmiHeader.biCompression = 0;
  const uint32_t colours = 8;
  win16::HDC dc = win16::CreateCompatibleDC(0);
  win16::HPALETTE old_palette = win16::SelectPalette(dc, palette, 0);
  win16::RealizePalette(dc);
  win16::HGLOBAL block = win16::GlobalAlloc(win16::GMEM_MOVEABLE | win16::GMEM_ZEROINIT, 40 + colours);
  win16::GetDIBits(dc, bitmap, 0, static_cast<win16::UINT>(info_of_bitmap.bmHeight), nullptr, &info,
                   win16::DIB_RGB_COLORS);
  uint32_t image_size = info.bmiHeader.biSizeImage;
  if (image_size == 0) {
    image_size = (static_cast<uint32_t>(info.bmiHeader.biWidth) * info.bmiHeader.biBitCount + 31) / 32 * 4 *
                 static_cast<uint32_t>(info.bmiHeader.biHeight);
  }
  win16::HGLOBAL grown = block == 0 ? 0 : win16::GlobalReAlloc(block, 40 + colours + image_size, win16::GMEM_MOVEABLE);
  bool ok = grown != 0;
  if (ok) {
    block = grown;
    auto* bytes = static_cast<uint8_t*>(win16::GlobalLock(block));
    int16_t rows = win16::GetDIBits(dc, bitmap, 0, static_cast<win16::UINT>(info_of_bitmap.bmHeight),
                                    bytes + 40 + colours, &info, win16::DIB_RGB_COLORS);
    ok = rows == info_of_bitmap.bmHeight;
    records::Bytes header{bytes, 40 + colours};
    records::PutInt(header, dib::kHeaderSize, 40);
    records::PutInt(header, dib::kWidth, info.bmiHeader.biWidth);
    records::PutInt(header, dib::kHeight, info.bmiHeader.biHeight);
    records::PutInt(header, dib::kPlanes, info.bmiHeader.biPlanes);
    records::PutInt(header, dib::kBitCount, info.bmiHeader.biBitCount);
    records::PutInt(header, dib::kCompression, info.bmiHeader.biCompression);
    records::PutInt(header, dib::kSizeImage, image_size);
    records::PutInt(header, dib::kXPelsPerMeter, info.bmiHeader.biXPelsPerMeter);
    records::PutInt(header, dib::kYPelsPerMeter, info.bmiHeader.biYPelsPerMeter);
    records::PutInt(header, dib::kClrUsed, info.bmiHeader.biClrUsed);
    records::PutInt(header, dib::kClrImportant, info.bmiHeader.biClrImportant);
    for (int k = 0; k < 2; ++k) {
      const win16::RGBQUAD& c = info.bmiColors[k];
      uint8_t entry[4] = {c.rgbBlue, c.rgbGreen, c.rgbRed, 0};
      std::memcpy(bytes + 40 + 4 * k, entry, 4);
    }
    win16::GlobalUnlock(block);
  }
  win16::SelectPalette(dc, old_palette, 0);
  win16::DeleteDC(dc);
  if (!ok) {
    if (block != 0) win16::GlobalFree(block);
    return 0;
  }
  return block;
}

win16::HGLOBAL CMainView::CreateThumbnail() {
  win16::HBITMAP bitmap = win16::CreateBitmap(96, 96, 1, 1, nullptr);
  win16::HDC memory = win16::CreateCompatibleDC(0);
  win16::HGDIOBJ old = win16::SelectObject(memory, bitmap);
  win16::PatBlt(memory, 0, 0, 96, 96, win16::WHITENESS);
  win16::SelectObject(memory, old);
  win16::DeleteDC(memory);
  win16::HGLOBAL picture = DdbToDib(bitmap, 0);
  if (picture != 0) {
    void* bits = win16::GlobalLock(picture);
    win16::HDC dc = win16::CreateDC("DIB", nullptr, nullptr, bits);
    if (dc == 0) {
      win16::MessageBox(0, "Failed to create thumbnail", "Velmira Cover Page Editor",
                        win16::MB_OK | MB_ICONEXCLAMATION);
    } else {
      sizes_dirty = true;
      zoom_out_mode = true;
      zoom_x = zoom_y = 10;
      OnPrepareDC(dc);
      OnDraw(dc);
      win16::DeleteDC(dc);
    }
    win16::GlobalUnlock(picture);
  }
  sizes_dirty = true;
  zoom_out_mode = false;
  zoom_x = zoom_y = 100;
  if (GetSafeHwnd() != 0) {
    win16::HDC window_dc = win16::GetDC(GetSafeHwnd());
    OnPrepareDC(window_dc);
    win16::ReleaseDC(GetSafeHwnd(), window_dc);
    Invalidate();
  }
  win16::DeleteObject(bitmap);
  return picture;
}

void CMainView::MapRect(CRect& rect, bool to_device) {
  win16::HDC dc = GetSafeHwnd() != 0 ? win16::GetDC(GetSafeHwnd()) : win16::CreateCompatibleDC(0);
  OnPrepareDC(dc);
  win16::POINT points[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
  if (to_device) {
    win16::LPtoDP(dc, points, 2);
  } else {
    win16::DPtoLP(dc, points, 2);
  }
  rect = CRect(points[0].x, points[0].y, points[1].x, points[1].y);
  if (GetSafeHwnd() != 0) {
    win16::ReleaseDC(GetSafeHwnd(), dc);
  } else {
    win16::DeleteDC(dc);
  }
}

void CMainView::DocToClient(CRect& rect) { MapRect(rect, true); }
void CMainView::ClientToDoc(CRect& rect) { MapRect(rect, false); }

}  // namespace cover
