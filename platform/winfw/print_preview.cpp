/*
 * Shows a view's printed pages in a popup over its outermost frame. Open makes the window and its
 * buttons, starts the view's printing calls and renders the first page; RenderPage draws one page
 * into a memory bitmap, Layout works out where and how large it appears, and OnPaint stretches it
 * there. Buttons, keys and scroll bars change the page, zoom or scroll position and then go
 * through Layout, which also updates the buttons and repaints. Close hands control back to the
 * frame and destroys the window, and PostNcDestroy then frees the object and its CPrintInfo.
 */
#include "platform/winfw/print_preview.h"

#include <algorithm>
#include <cstring>

#include "platform/win16/controls.h"
#include "platform/win16/cursor.h"
#include "platform/win16/fonts.h"
#include "platform/win16/modules.h"
#include "platform/win16/printing.h"
#include "platform/winfw/afx_document.h"
#include "platform/winfw/frames.h"

namespace winfw {

using namespace win16;

namespace {

// Set by Open once the window exists and cleared in PostNcDestroy; while it is set, Open refuses
// another preview.
CPreviewWnd* g_current = nullptr;

constexpr int16_t kMargin = 8;
constexpr int kMaxZoom = 2;
constexpr WORD kVkPrior = 0x21, kVkNext = 0x22, kVkAdd = 0x6B, kVkSubtract = 0x6D;
constexpr UINT kRedrawOnSize = 0x0001 | 0x0002;  // CS_VREDRAW | CS_HREDRAW

struct Button {
  UINT id;
  const char* text;
};
constexpr Button kButtons[] = {
    {AFX_ID_PREVIEW_PRINT, "&Print..."},  {AFX_ID_PREVIEW_NEXT, "&Next Page"},
    {AFX_ID_PREVIEW_PREV, "Pre&v Page"},  {AFX_ID_PREVIEW_ZOOMIN, "Zoom &In"},
    {AFX_ID_PREVIEW_ZOOMOUT, "Zoom &Out"}, {AFX_ID_PREVIEW_CLOSE, "&Close"},
};

// Pixels per metre of a resolution in dots per inch.
int32_t PerMetre(int dpi) { return static_cast<int32_t>((dpi * 10000L + 127) / 254); }

}  // namespace

BEGIN_MESSAGE_MAP(CPreviewWnd, CWnd)
  ON_WM_PAINT()
  ON_WM_SIZE()
  ON_WM_KEYDOWN()
  ON_MESSAGE(WM_VSCROLL, OnVScrollMessage)
  ON_MESSAGE(WM_HSCROLL, OnHScrollMessage)
  ON_COMMAND(AFX_ID_PREVIEW_PRINT, Print)
  ON_COMMAND(AFX_ID_PREVIEW_NEXT, NextPage)
  ON_COMMAND(AFX_ID_PREVIEW_PREV, PrevPage)
  ON_COMMAND(AFX_ID_PREVIEW_ZOOMIN, ZoomIn)
  ON_COMMAND(AFX_ID_PREVIEW_ZOOMOUT, ZoomOut)
  ON_COMMAND(AFX_ID_PREVIEW_CLOSE, Close)
END_MESSAGE_MAP()

CPreviewWnd::CPreviewWnd(CView* view, CPrintInfo* info) : view_(view), info_(info), frame_(0) {}

CPreviewWnd* CPreviewWnd::Current() { return g_current; }

CPreviewWnd* CPreviewWnd::Open(CView* view, CPrintInfo* info) {
  if (g_current != nullptr || view == nullptr || view->m_hWnd == 0) {
    // Open takes over info whatever the outcome, so a refusal deletes it too.
    delete info;
    return nullptr;
  }
  // Over the client area of the outermost frame.
  HWND frame = view->m_hWnd;
  while (::win16::GetParent(frame) != 0) frame = ::win16::GetParent(frame);
  RECT client;
  ::win16::GetClientRect(frame, &client);
  POINT origin{0, 0};
  ::win16::ClientToScreen(frame, &origin);
  auto* preview = new CPreviewWnd(view, info);
  preview->frame_ = frame;
  const char* window_class = AfxRegisterWndClass(kRedrawOnSize, LoadCursor(0, MAKEINTRESOURCE(IDC_ARROW)));
  char title[128] = "";
  ::win16::GetWindowText(frame, title, sizeof title);
  const std::string caption = std::string(title) + " - Print Preview";
  if (window_class == nullptr ||
      !preview->CreateEx(0, window_class, caption.c_str(), WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN, origin.x,
                         origin.y, client.right, client.bottom, frame, 0)) {
    delete preview;
    delete info;
    return nullptr;
  }
  g_current = preview;
  int16_t x = 4;
  for (const Button& b : kButtons) {
    // For a child window the menu argument is its id, which comes back in WM_COMMAND and picks the
    // ON_COMMAND entry.
    CreateWindow("button", b.text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, x, 3, 76, 20, preview->m_hWnd,
                 static_cast<HMENU>(b.id), AfxGetInstanceHandle(), nullptr);
    // Buttons 76 wide at steps of 80 leave gaps of 4: they start at 4, 84, 164 and so on.
    x = static_cast<int16_t>(x + 80);
  }
  // The view's OnBeginPrinting runs before the first page number is read from info, so a page
  // range it sets there is respected.
  view->OnBeginPrinting(info->m_pPD->m_pd.hDC, info);
  preview->RenderPage(info->GetMinPage());
  preview->Layout();
  ::win16::EnableWindow(frame, 0);
  preview->ShowWindow(SW_SHOW);
  win16::SetFocus(preview->m_hWnd);
  preview->UpdateWindow();
  return preview;
}

// The last call of the window's destruction. The object deletes itself here, so nothing may touch
// it afterwards.
void CPreviewWnd::PostNcDestroy() {
  if (g_current == this) g_current = nullptr;
  delete info_;
  delete this;
}

// Draws into a fresh buffer and replaces dib_ only on success, so a page that fails leaves the old
// one on show. On success m_nCurPage is left at the new page.
bool CPreviewWnd::RenderPage(UINT page) {
  const HDC printer = info_->m_pPD->m_pd.hDC;
  const int16_t width = GetDeviceCaps(printer, HORZRES), height = GetDeviceCaps(printer, VERTRES);
  if (width <= 0 || height <= 0) return false;
  // Rows of one bit per pixel are padded to 32 bits: a width of 2400 gives 75 words or 300 bytes,
  // 2401 gives 76 words or 304 bytes.
  const size_t stride = (static_cast<size_t>(width) + 31) / 32 * 4;
  // 40 bytes of header, 8 of colour table, then the rows. Filling with 0xFF sets each pixel to
  // colour 1, so the page starts out white.
  std::vector<uint8_t> dib(40 + 8 + stride * static_cast<size_t>(height), 0xFF);
  BITMAPINFOHEADER header;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = 1;
  header.biSizeImage = static_cast<DWORD>(stride * static_cast<size_t>(height));
  // 300 dots per inch become (3000000 + 127) / 254 = 11811 pixels per metre.
  header.biXPelsPerMeter = PerMetre(GetDeviceCaps(printer, LOGPIXELSX));
  header.biYPelsPerMeter = PerMetre(GetDeviceCaps(printer, LOGPIXELSY));
  header.biClrUsed = 2;
  std::memcpy(dib.data(), &header, 40);
  // Two entries in blue, green, red, reserved order: index 0 is black, index 1 white.
  const uint8_t colours[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  std::memcpy(dib.data() + 40, colours, sizeof colours);
  const HDC dc = CreateDC("DIB", nullptr, nullptr, dib.data());
  if (dc == 0) return false;
  const UINT shown = info_->m_nCurPage;
  // PreparePage learns the page only through info, so the number is set before the call.
  info_->m_nCurPage = page;
  const bool drawn = view_->PreparePage(dc, info_);
  if (drawn) {
    view_->OnPrint(dc, info_);
    // Undoes the state saved for the page; a RestoreDC is owed only when PreparePage returned
    // true.
    RestoreDC(dc, -1);
    // Whether the view has a page after this one.
    info_->m_nCurPage = page + 1;
    // At the range's last page the view is not asked. Otherwise the next page is prepared as a
    // trial, never drawn, and the page number is put back after it.
    last_page_ = page >= info_->GetMaxPage() || !view_->PreparePage(dc, info_);
    if (!last_page_) RestoreDC(dc, -1);
    info_->m_nCurPage = page;
  } else {
    info_->m_nCurPage = shown;
  }
  DeleteDC(dc);
  if (!drawn) return false;
  dib_ = std::move(dib);
  page_width_ = width;
  page_height_ = height;
  // A new page starts at its top left corner; the zoom stays.
  scroll_x_ = scroll_y_ = 0;
  return true;
}

void CPreviewWnd::Layout() {
  // A size message can come while the window is being created, before a page has been rendered;
  // there is nothing to lay out then.
  if (m_hWnd == 0 || page_width_ == 0) return;
  RECT client;
  GetClientRect(&client);
  const int area_w = client.right - 2 * kMargin, area_h = client.bottom - kBarHeight - 2 * kMargin;
  // The smaller ratio lets the whole page fit. An area of 600 by 400 and a page of 2400 by 3200
  // give 0.25 and 0.125, so the page shows at 300 by 400; zoom 1 makes it 600 by 800, with 400 to
  // scroll down. The floor of 0.01 keeps the scale positive when the window is smaller than its
  // bar and margins.
  const double fit = std::max(0.01, std::min(static_cast<double>(area_w) / page_width_,
                                             static_cast<double>(area_h) / page_height_));
  const double scale = fit * (1 << zoom_);
  // The cap keeps the rectangle's coordinates within int16_t.
  const int w = std::min(static_cast<int>(page_width_ * scale), 16000);
  const int h = std::min(static_cast<int>(page_height_ * scale), 16000);
  // What does not fit scrolls.
  const int over_x = std::max(0, w - area_w), over_y = std::max(0, h - area_h);
  // The one place where scroll positions are limited; Scroll, zooming out and resizing rely on it.
  scroll_x_ = static_cast<int16_t>(std::clamp<int>(scroll_x_, 0, over_x));
  scroll_y_ = static_cast<int16_t>(std::clamp<int>(scroll_y_, 0, over_y));
  SetScrollRange(m_hWnd, SB_HORZ, 0, static_cast<int16_t>(over_x), 0);
  SetScrollRange(m_hWnd, SB_VERT, 0, static_cast<int16_t>(over_y), 0);
  SetScrollPos(m_hWnd, SB_HORZ, scroll_x_, 1);
  SetScrollPos(m_hWnd, SB_VERT, scroll_y_, 1);
  // A page narrower than the area is centred: 300 in 600 starts at 8 + 150 = 158. A wider one
  // starts at the margin, moved back by the scroll position.
  const int x = kMargin + std::max(0, (area_w - w) / 2) - scroll_x_;
  const int y = kBarHeight + kMargin + std::max(0, (area_h - h) / 2) - scroll_y_;
  page_rect_ = CRect(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + w),
                     static_cast<int16_t>(y + h));
  UpdateButtons();
  Invalidate();
}

// Uses the same conditions as the page and zoom commands, so a greyed button's key does nothing
// either.
void CPreviewWnd::UpdateButtons() {
  ::win16::EnableWindow(::win16::GetDlgItem(m_hWnd, static_cast<int16_t>(AFX_ID_PREVIEW_NEXT)), !last_page_);
  ::win16::EnableWindow(::win16::GetDlgItem(m_hWnd, static_cast<int16_t>(AFX_ID_PREVIEW_PREV)),
                      info_->m_nCurPage > info_->GetMinPage());
  ::win16::EnableWindow(::win16::GetDlgItem(m_hWnd, static_cast<int16_t>(AFX_ID_PREVIEW_ZOOMIN)), zoom_ < kMaxZoom);
  ::win16::EnableWindow(::win16::GetDlgItem(m_hWnd, static_cast<int16_t>(AFX_ID_PREVIEW_ZOOMOUT)), zoom_ > 0);
}

void CPreviewWnd::OnPaint() {
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(m_hWnd, &ps);
  RECT client;
  GetClientRect(&client);
  const RECT bar{0, 0, client.right, kBarHeight};
  const RECT area{0, kBarHeight, client.right, client.bottom};
  FillRect(dc, &bar, GetStockObject(LTGRAY_BRUSH));
  FillRect(dc, &area, GetStockObject(GRAY_BRUSH));
  if (!dib_.empty()) {
    const CRect& r = page_rect_;
    const RECT shadow{static_cast<int16_t>(r.left + 3), static_cast<int16_t>(r.top + 3),
                      static_cast<int16_t>(r.right + 3), static_cast<int16_t>(r.bottom + 3)};
    // The shadow is drawn first, so that the page covers all but its right and bottom edges.
    FillRect(dc, &shadow, GetStockObject(BLACK_BRUSH));
    const auto* info = reinterpret_cast<const BITMAPINFO*>(dib_.data());
    // The pixels start at byte 48, after the header and the colour table.
    StretchDIBits(dc, r.left, r.top, static_cast<int16_t>(r.Width()), static_cast<int16_t>(r.Height()), 0, 0,
                  page_width_, page_height_, dib_.data() + 48, info, DIB_RGB_COLORS, SRCCOPY);
    // With a hollow brush Rectangle draws only the outline, one pixel outside the page, and leaves
    // the page itself alone.
    const HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, static_cast<int16_t>(r.left - 1), static_cast<int16_t>(r.top - 1),
              static_cast<int16_t>(r.right + 1), static_cast<int16_t>(r.bottom + 1));
    SelectObject(dc, old_brush);
  }
  EndPaint(m_hWnd, &ps);
}

void CPreviewWnd::OnSize(UINT, int16_t, int16_t) { Layout(); }

void CPreviewWnd::OnKeyDown(WPARAM key, UINT, UINT) {
  switch (key) {
    case kVkNext: NextPage(); break;
    case kVkPrior: PrevPage(); break;
    case kVkAdd: ZoomIn(); break;
    case kVkSubtract: ZoomOut(); break;
    case VK_ESCAPE: Close(); break;
    default: break;
  }
}

void CPreviewWnd::Scroll(int16_t bar, UINT code, UINT position) {
  // A reference to the axis's own position: the cases may overshoot, as from 10 up a line to -6,
  // and Layout brings it back into range.
  int16_t& at = bar == SB_HORZ ? scroll_x_ : scroll_y_;
  const int16_t step = 16, page = 128;
  switch (code) {
    case SB_LINEUP: at = static_cast<int16_t>(at - step); break;
    case SB_LINEDOWN: at = static_cast<int16_t>(at + step); break;
    case SB_PAGEUP: at = static_cast<int16_t>(at - page); break;
    case SB_PAGEDOWN: at = static_cast<int16_t>(at + page); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: at = static_cast<int16_t>(position); break;
    default: return;
  }
  Layout();
}

LRESULT CPreviewWnd::OnVScrollMessage(WPARAM wparam, LPARAM lparam) {
  // In the 16-bit message the scroll code is wparam and the thumb position the low word of lparam.
  Scroll(SB_VERT, wparam, LOWORD(lparam));
  return 0;
}

LRESULT CPreviewWnd::OnHScrollMessage(WPARAM wparam, LPARAM lparam) {
  Scroll(SB_HORZ, wparam, LOWORD(lparam));
  return 0;
}

void CPreviewWnd::NextPage() {
  if (!last_page_ && RenderPage(info_->m_nCurPage + 1)) Layout();
  // A clicked button has taken the focus; it goes back to the preview so that its keys keep
  // working. The other page and zoom commands do the same.
  win16::SetFocus(m_hWnd);
}

void CPreviewWnd::PrevPage() {
  if (info_->m_nCurPage > info_->GetMinPage() && RenderPage(info_->m_nCurPage - 1)) Layout();
  win16::SetFocus(m_hWnd);
}

void CPreviewWnd::ZoomIn() {
  if (zoom_ < kMaxZoom) {
    ++zoom_;
    Layout();
  }
  win16::SetFocus(m_hWnd);
}

void CPreviewWnd::ZoomOut() {
  if (zoom_ > 0) {
    --zoom_;
    Layout();
  }
  win16::SetFocus(m_hWnd);
}

void CPreviewWnd::Close() {
  // Ending the preview calls out to the view, so a second Close on the way must do nothing.
  if (closing_) return;
  closing_ = true;
  view_->OnEndPrintPreview(info_->m_pPD->m_pd.hDC, info_, POINT{0, 0}, this);
  ::win16::EnableWindow(frame_, 1);
  // Activation works only because the frame was enabled just before; a disabled window would not
  // take it.
  SetActiveWindow(frame_);
  if (view_->m_hWnd != 0) win16::SetFocus(view_->m_hWnd);
  // Leads to PostNcDestroy, which deletes this, so it has to come last.
  DestroyWindow();
}

void CPreviewWnd::Print() {
  // Kept in a local because Close deletes this object, view_ included.
  CView* const view = view_;
  Close();
  view->OnFilePrint();
}

}  // namespace winfw
