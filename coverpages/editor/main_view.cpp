/*
 * Shows the page in a scrolling window and turns mouse, keyboard and menu commands into changes of
 * its items. The page lies in units of 0.01 inch with y growing upwards, so it runs from 0 down to
 * -1050. OnPrepareDC sets up that mapping for drawing, and MapPoints uses the same setup to
 * convert points. Most item commands work on the selection, which SetSelection changes and
 * OnUpdate clears when items go. The zoom commands only set fields and sizes_dirty; the next
 * OnPrepareDC applies them, and CreateThumbnail borrows the same fields for a while.
 */
#include "coverpages/editor/main_view.h"

#include <cstdio>
#include <cstring>
#include <functional>

#include "coverpages/editor/cover_class_ids.h"
#include "coverpages/editor/item_tracker.h"
#include "faxdrv/fax_page.h"
#include "platform/win16/cursor.h"
#include "platform/win16/desk.h"
#include "platform/win16/fonts.h"
#include "platform/win16/gdi.h"
#include "platform/win16/menus.h"
#include "platform/win16/modules.h"
#include "platform/win16/profile.h"
#include "platform/win16/regions.h"
#include "platform/winfw/ole_dialogs.h"

namespace cover {

namespace dib = faxdrv::fax_page_dib;
using winfw::CPoint;
using winfw::CRect;
using winfw::CRectTracker;
using winfw::CSize;

IMPLEMENT_DYNCREATE(CMainView, CScrollView)

BEGIN_MESSAGE_MAP(CMainView, winfw::CScrollView)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_SIZE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_RBUTTONDOWN()
  ON_WM_KEYDOWN()
  ON_WM_CHAR()
  ON_MESSAGE(win16::WM_SETCURSOR, OnSetCursorMessage)
  ON_MESSAGE(win16::WM_SETFOCUS, OnSetFocusMessage)
  // Clipboard and drag and drop
  ON_COMMAND(winfw::ID_EDIT_COPY, OnEditCopy)
  ON_UPDATE_COMMAND_UI(winfw::ID_EDIT_COPY, OnUpdateNeedSelectionNotActive)
  ON_COMMAND(winfw::ID_EDIT_CUT, OnEditCut)
  ON_UPDATE_COMMAND_UI(winfw::ID_EDIT_CUT, OnUpdateNeedSelectionNotActive)
  ON_COMMAND(winfw::ID_EDIT_PASTE, OnEditPaste)
  ON_UPDATE_COMMAND_UI(winfw::ID_EDIT_PASTE, OnUpdateEditPaste)
  ON_COMMAND(winfw::ID_EDIT_PASTE_LINK, OnEditPasteLink)
  ON_UPDATE_COMMAND_UI(winfw::ID_EDIT_PASTE_LINK, OnUpdateEditPasteLink)
  ON_COMMAND(winfw::ID_EDIT_PASTE_SPECIAL, OnEditPasteSpecial)
  ON_UPDATE_COMMAND_UI(winfw::ID_EDIT_PASTE_SPECIAL, OnUpdateEditPaste)
  ON_COMMAND(ID_EDIT_CLONE, OnEditClone)
  ON_UPDATE_COMMAND_UI(ID_EDIT_CLONE, OnUpdateNeedSelection)
  ON_COMMAND(winfw::ID_EDIT_CLEAR, OnEditClear)
  ON_UPDATE_COMMAND_UI(winfw::ID_EDIT_CLEAR, OnUpdateNeedSelectionNotActive)
  ON_COMMAND(ID_OLE_INSERT_NEW, OnInsertObject)
  ON_COMMAND(ID_INSERT_FIELD, OnInsertField)
  ON_COMMAND(ID_INSERT_STATIC_TEXT, OnInsertStaticText)
  ON_COMMAND(ID_OBJECT_DISPLAY_CONTENT, OnObjectDisplayContent)
  ON_UPDATE_COMMAND_UI(ID_OBJECT_DISPLAY_CONTENT, OnUpdateDisplayContent)
  ON_COMMAND(ID_OBJECT_DISPLAY_AS_ICON, OnObjectDisplayAsIcon)
  ON_UPDATE_COMMAND_UI(ID_OBJECT_DISPLAY_AS_ICON, OnUpdateDisplayAsIcon)
  ON_COMMAND(ID_OBJECT_RESET_SIZE, OnObjectResetSize)
  ON_UPDATE_COMMAND_UI(ID_OBJECT_RESET_SIZE, OnUpdateNeedSelectionNotActive)
  ON_COMMAND(ID_OBJECT_SEND_TO_BACK, OnObjectSendToBack)
  ON_UPDATE_COMMAND_UI(ID_OBJECT_SEND_TO_BACK, OnUpdateNeedSelection)
  ON_COMMAND(ID_CANCEL_EDIT_CNTR, OnCancelEditCntr)
  ON_COMMAND(ID_VIEW_GRID, OnViewGrid)
  ON_UPDATE_COMMAND_UI(ID_VIEW_GRID, OnUpdateViewGrid)
  ON_COMMAND(ID_VIEW_CAS, OnViewCas)
  ON_UPDATE_COMMAND_UI(ID_VIEW_CAS, OnUpdateViewCas)
  ON_COMMAND(ID_VIEW_SNAP_TO_GRID, OnViewSnapToGrid)
  ON_UPDATE_COMMAND_UI(ID_VIEW_SNAP_TO_GRID, OnUpdateViewSnapToGrid)
  ON_COMMAND(ID_VIEW_ZOOM_OUT, OnViewZoomOut)
  ON_UPDATE_COMMAND_UI(ID_VIEW_ZOOM_OUT, OnUpdateViewZoomOut)
  ON_COMMAND(ID_VIEW_ZOOM_IN, OnViewZoomIn)
  ON_UPDATE_COMMAND_UI(ID_VIEW_ZOOM_IN, OnUpdateViewZoomIn)
  ON_COMMAND(ID_VIEW_NORMAL, OnViewNormal)
  ON_COMMAND(winfw::ID_FILE_PRINT, OnFilePrint)
  ON_COMMAND(winfw::ID_FILE_PRINT_PREVIEW, OnFilePrintPreview)
END_MESSAGE_MAP()

namespace {

constexpr win16::UINT MB_ICONEXCLAMATION = 0x0030;
constexpr const char* kCaption = "Velmira Cover Page Editor";
constexpr int32_t OLEIVERB_PRIMARY = 0, OLEIVERB_SHOW = -1, OLEIVERB_OPEN = -2;
constexpr win16::WORD VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24;
constexpr win16::UINT MK_CONTROL = 0x0008;
constexpr win16::COLORREF kGridColour = win16::RGB(0, 0, 255);
constexpr int kPageWidth = 800, kPageHeight = 1050;

// The application's profile (a program without an application object, such
// as the cover page maker, uses the editor's file).
bool Setting(const char* key) {
  // A key that is missing reads as 0, so a setting that was not kept yet is off.
  if (winfw::CWinApp* app = winfw::AfxGetApp()) return app->GetProfileInt(kProfileSection, key, 0) != 0;
  return win16::GetPrivateProfileInt(kProfileSection, key, 0, kProfileFile) != 0;
}

// Writes to the same place Setting reads from, with or without an application object.
void KeepSetting(const char* key, bool value) {
  if (winfw::CWinApp* app = winfw::AfxGetApp()) {
    app->WriteProfileInt(kProfileSection, key, value ? 1 : 0);
    return;
  }
  win16::WritePrivateProfileString(kProfileSection, key, value ? "1" : "0", kProfileFile);
}

// Puts the smaller number first on both axes. Page rectangles have top above bottom, so (10, -20,
// 50, -60) becomes (10, -60, 50, -20).
CRect Normalised(const win16::RECT& r) {
  CRect n(r.left, r.top, r.right, r.bottom);
  if (n.left > n.right) std::swap(n.left, n.right);
  if (n.top > n.bottom) std::swap(n.top, n.bottom);
  return n;
}

// The wait cursor while a command runs.
using WaitCursor = winfw::CWaitCursor;

}  // namespace

win16::HBRUSH CMainView::grey_brush = 0;
win16::UINT CMainView::object_descriptor_format = 0;

CMainView::CMainView() {
  show_grid = Setting("Grid");
  cas_page = Setting("CAS");
  snap_to_grid = Setting("SnapToGrid");
  // The brush and the clipboard format are shared by all views and made by the first one.
  if (grey_brush == 0) grey_brush = win16::CreateSolidBrush(win16::RGB(192, 192, 192));
  if (object_descriptor_format == 0) object_descriptor_format = win16::RegisterClipboardFormat("Object Descriptor");
}

// Each view writes its own three settings as it goes, so with several views open the last one
// destroyed decides what the next start reads.
CMainView::~CMainView() {
  KeepSetting("Grid", show_grid);
  KeepSetting("CAS", cas_page);
  KeepSetting("SnapToGrid", snap_to_grid);
}

// ----------------------------------------------------------------- window

int CMainView::OnCreate(win16::CREATESTRUCT* cs) {
  if (CScrollView::OnCreate(cs) == -1) return -1;
  // Needs the window, so it follows the base's creation.
  drop_target.Register(this);
  return 0;
}

void CMainView::OnDestroy() {
  CScrollView::OnDestroy();
  if (GetDocument() == nullptr) return;
  winfw::COleClientItem* active = GetDocument()->GetInPlaceActiveItem(this);
  if (active != nullptr && active->GetActiveView() == this) active->Deactivate();
}

void CMainView::OnInitialUpdate() {
  CScrollView::OnInitialUpdate();
  win16::HDC screen = win16::GetDC(0);
  const int dpi_x = win16::GetDeviceCaps(screen, win16::LOGPIXELSX);
  const int dpi_y = win16::GetDeviceCaps(screen, win16::LOGPIXELSY);
  win16::ReleaseDC(0, screen);
  // The scroll sizes are in pixels: at 96 dots per inch the page of 800 by 1050 becomes 768 by
  // 1008.
  SetScrollSizes(win16::MM_TEXT, CSize{MulDivRound(kPageWidth, dpi_x, 100), MulDivRound(kPageHeight, dpi_y, 100)});
  // From now on new items and thumbnails of the document go through this view.
  if (GetDocument() != nullptr) GetDocument()->SetDocumentView(this);
}

void CMainView::OnUpdate(winfw::CView* sender, win16::LPARAM hint, winfw::CObject* hint_object) {
  // This pair of values follows a Clear All, when the selected item no longer exists, so the
  // pointer is dropped without being used.
  if (hint == 0 && hint_object == nullptr) selection = nullptr;
  if (hint_object != nullptr && hint_object->IsKindOf(RUNTIME_CLASS(CCPItem))) {
    auto* item = static_cast<CCPItem*>(hint_object);
    InvalidateItemArea(item);
    // The item is about to be deleted. Its area was worked out just above, while it could still be
    // read.
    if (hint == 1 && item == selection) selection = nullptr;
    return;
  }
  // A hint above the item codes is a client rectangle to repaint.
  if (hint > 1 && GetSafeHwnd() != 0) {
    // The hint carries the address of the rectangle, so the sender's rectangle must live until the
    // update call returns.
    InvalidateRect(reinterpret_cast<const win16::RECT*>(hint), 1);
    return;
  }
  CScrollView::OnUpdate(sender, hint, hint_object);
}

void CMainView::OnSize(win16::UINT type, int16_t cx, int16_t cy) {
  CScrollView::OnSize(type, cx, cy);
  UpdateActiveItemRects();
}

win16::BOOL CMainView::OnScrollBy(CSize size, win16::BOOL do_scroll) {
  // Drag feedback goes before the picture under it moves.
  if (do_scroll && previous_drop_effect != 0 && GetSafeHwnd() != 0) {
    win16::HDC dc = GetDC();
    const CRect feedback(drag_point.x, drag_point.y, static_cast<int16_t>(drag_point.x + drag_size.cx),
                         static_cast<int16_t>(drag_point.y + drag_size.cy));
    // DrawFocusRect inverts, so drawing the same rectangle a second time removes it. The effect is
    // then set to 0 to record that no feedback is on the screen.
    win16::DrawFocusRect(dc, &feedback);
    ReleaseDC(dc);
    previous_drop_effect = 0;
  }
  const win16::BOOL scrolled = CScrollView::OnScrollBy(size, do_scroll);
  if (scrolled && do_scroll) {
    // The window of an object active in place does not follow the page by itself and is given its
    // new rectangle here.
    UpdateActiveItemRects();
    UpdateWindow();
  }
  return scrolled;
}

win16::BOOL CMainView::OnPreparePrinting(winfw::CPrintInfo* info) { return DoPreparePrinting(info); }

win16::LRESULT CMainView::OnSetFocusMessage(win16::WPARAM wparam, win16::LPARAM lparam) {
  if (GetDocument() != nullptr) {
    winfw::COleClientItem* active = GetDocument()->GetInPlaceActiveItem(this);
    if (active != nullptr && active->GetItemState() == winfw::COleClientItem::activeUIState) {
      // While an object has its user interface active, the keyboard belongs to its window, so the
      // focus is handed on instead of staying in the view.
      if (const win16::HWND in_place = active->GetInPlaceWindow()) {
        win16::SetFocus(in_place);
        return 0;
      }
    }
  }
  return CScrollView::OnSetFocusMessage(wparam, lparam);
}

void CMainView::UpdateActiveItemRects() {
  if (GetDocument() == nullptr) return;
  winfw::COleClientItem* active = GetDocument()->GetInPlaceActiveItem(this);
  if (active != nullptr && active->GetItemState() == winfw::COleClientItem::activeUIState) active->SetItemRects();
}

// ----------------------------------------------------------------- coordinates and drawing

void CMainView::OnPrepareDC(win16::HDC dc, winfw::CPrintInfo* info) {
  const bool printing = info != nullptr;
  // Kept for OnDraw, which is not handed the print information and has to know whether to leave
  // out the grid, the grey margins and the tracker.
  printing_ = printing;
  // The base goes first, because its mapping mode is replaced below.
  CScrollView::OnPrepareDC(dc, info);
  // The thumbnail starts at the page's top left corner whatever is scrolled.
  if (drawing_thumbnail_) win16::SetViewportOrg(dc, 0, 0);
  win16::SetTextColor(dc, win16::GetSysColor(win16::COLOR_WINDOWTEXT));
  win16::SetBkColor(dc, win16::GetSysColor(win16::COLOR_WINDOW));
  // The extents can be set freely only in this mode, so it must be chosen before them.
  win16::SetMapMode(dc, win16::MM_ANISOTROPIC);
  const int16_t dpi_x = win16::GetDeviceCaps(dc, win16::LOGPIXELSX);
  const int16_t dpi_y = win16::GetDeviceCaps(dc, win16::LOGPIXELSY);
  // The scroll sizes belong to the window: a thumbnail leaves them alone.
  const bool resize = sizes_dirty && !drawing_thumbnail_;
  if (printing) {
    win16::SetViewportExt(dc, dpi_x, dpi_y);
  } else if (zoom_out_mode || zoom_in_mode) {
    // The zoom is used as pixels per inch: a zoom of 90 draws an inch on 90 pixels whatever the
    // screen's resolution, and the page becomes 720 by 945 pixels.
    win16::SetViewportExt(dc, zoom_x, zoom_y);
    if (resize) {
      // Cleared before the call, so that a DC prepared while the sizes change does not set them
      // again.
      sizes_dirty = false;
      SetScrollSizes(win16::MM_TEXT, CSize{MulDivRound(kPageWidth, zoom_x, 100), MulDivRound(kPageHeight, zoom_y, 100)});
    }
  } else {
    if (resize) {
      sizes_dirty = false;
      SetScrollSizes(win16::MM_TEXT, CSize{MulDivRound(kPageWidth, dpi_x, 100), MulDivRound(kPageHeight, dpi_y, 100)});
    }
    win16::SetViewportExt(dc, dpi_x, dpi_y);
  }
  // A hundred page units make one inch, and the minus turns the y axis upwards. At 96 dots per
  // inch without scrolling, the page point (100, -200) lands on pixel (96, 192).
  win16::SetWindowExt(dc, 100, -100);
}

void CMainView::OnDraw(win16::HDC dc) {
  const bool printing = printing_;
  CMainDoc* document = GetDocument();
  if (!printing && GetSafeHwnd() != 0) {
    CRect client;
    GetClientRect(&client);
    win16::POINT corners[2] = {{client.left, client.top}, {client.right, client.bottom}};
    // The client area in page units shows how much lies beside the page. A width of 960 pixels at
    // 96 dots per inch, not scrolled, reaches x = 1000, so the strip from 800 to 1000 is filled
    // grey.
    win16::DPtoLP(dc, corners, 2);
    const CRect visible(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    if (visible.right > kPageWidth) {
      // The larger of the two left edges is taken, so the strip does not start outside the visible
      // area when the page's edge is scrolled away.
      const CRect right(std::max<int16_t>(visible.left, kPageWidth), visible.top, visible.right, visible.bottom);
      win16::FillRect(dc, &right, grey_brush);
    }
    if (visible.bottom < -kPageHeight) {
      const CRect below(visible.left, std::min<int16_t>(visible.top, -kPageHeight), visible.right, visible.bottom);
      win16::FillRect(dc, &below, grey_brush);
    }
    if (show_grid) {
      // An empty rectangle stands for the whole grid. A filled one limits a single repaint and is
      // emptied again after use.
      if (grid_dirty_rect.left == grid_dirty_rect.right || grid_dirty_rect.top == grid_dirty_rect.bottom) {
        DrawGrid(dc);
      } else {
        DrawGrid(dc, &grid_dirty_rect);
        grid_dirty_rect = CRect();
      }
    }
  }
  if (document == nullptr) return;
  // The list is drawn from its head, so later items cover earlier ones; OnObjectSendToBack relies
  // on this order.
  POSITION position = document->GetStartPosition();
  while (winfw::COleClientItem* item = document->GetNextClientItem(position)) {
    if (!item->IsKindOf(RUNTIME_CLASS(CCPItem))) continue;
    auto* page_item = static_cast<CCPItem*>(item);
    page_item->Draw(dc, &page_item->item_rect, page_item->GetDrawAspect());
    if (printing || page_item != selection || GetSafeHwnd() == 0) continue;
    CItemTracker tracker(this);
    SetupTracker(page_item, &tracker);
    CRect covered;
    tracker.GetTrueRect(&covered);
    // The tracker works in client coordinates and the DC in page units, so its rectangle is
    // converted, and its edges ordered, before the visibility test.
    ClientToDoc(covered);
    const CRect shown = Normalised(covered);
    if (win16::RectVisible(dc, &shown)) tracker.Draw(dc);
  }
}

void CMainView::DrawGrid(win16::HDC dc, const CRect* rect) {
  if (rect == nullptr) {
    // The dots keep off the page's edges: 79 in a row from 10 to 790 and 104 rows from -10 to
    // -1040.
    for (int16_t y = 10; y <= 1040; y += 10) {
      for (int16_t x = 10; x <= 790; x += 10) win16::SetPixel(dc, x, static_cast<int16_t>(-y), kGridColour);
    }
    return;
  }
  // The dots of the grid that lie in the rectangle (page coordinates, top
  // above bottom), each row until a dot falls outside the surface.
  const CRect area(std::min(rect->left, rect->right), std::max(rect->top, rect->bottom),
                   std::max(rect->left, rect->right), std::min(rect->top, rect->bottom));
  // Integer division cuts towards zero, so negative values need a branch of their own. The first
  // function rounds up, 23 to 30 and -23 to -20; the second rounds down, 23 to 20 and -23 to -30.
  auto first_at_or_after = [](int v) { return v >= 0 ? (v + 9) / 10 * 10 : -(-v / 10 * 10); };
  auto first_at_or_below = [](int v) { return v >= 0 ? v / 10 * 10 : -((-v + 9) / 10 * 10); };
  const int left = std::max(10, first_at_or_after(area.left));
  // Rows run downwards from the first one at or below the top, and the right and bottom edges are
  // left out. The area (23, -23) to (45, -45) gets dots at x 30 and 40 in the rows -30 and -40.
  for (int y = std::min(-10, first_at_or_below(area.top)); y > area.bottom && y >= -1040; y -= 10) {
    for (int x = left; x < area.right && x <= 790; x += 10) {
      if (win16::SetPixel(dc, static_cast<int16_t>(x), static_cast<int16_t>(y), kGridColour) == 0xFFFFFFFF) break;
    }
  }
}

void CMainView::MapPoints(win16::POINT* points, int count, bool to_client) {
  const bool windowed = GetSafeHwnd() != 0;
  // Without a window a memory DC takes its place, so the conversion also works for a view that was
  // not created on screen.
  win16::HDC dc = windowed ? GetDC() : win16::CreateCompatibleDC(0);
  // The same preparation as for drawing, so the converted points agree with the zoom and scroll
  // position in force.
  OnPrepareDC(dc);
  if (to_client) {
    win16::LPtoDP(dc, points, static_cast<int16_t>(count));
  } else {
    win16::DPtoLP(dc, points, static_cast<int16_t>(count));
  }
  if (windowed) {
    ReleaseDC(dc);
  } else {
    win16::DeleteDC(dc);
  }
}

void CMainView::DocToClient(CRect& rect) {
  win16::POINT points[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
  MapPoints(points, 2, true);
  // Client rectangles come out with their edges in rising order, as the tracker and the
  // invalidation use them.
  rect = Normalised(CRect(points[0].x, points[0].y, points[1].x, points[1].y));
}

void CMainView::DocToClient(CPoint& point) { MapPoints(&point, 1, true); }

void CMainView::ClientToDoc(CRect& rect) {
  win16::POINT points[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
  MapPoints(points, 2, false);
  // The edges are left as mapped, because page rectangles keep top above bottom: the client
  // rectangle (0, 0, 96, 96) gives (0, 0, 100, -100) at 96 dots per inch without scrolling.
  rect = CRect(points[0].x, points[0].y, points[1].x, points[1].y);
}

void CMainView::ClientToDoc(CPoint& point) { MapPoints(&point, 1, false); }

// ----------------------------------------------------------------- selection and trackers

void CMainView::SetSelection(CCPItem* item, bool keep_active) {
  // Choosing the selected item again changes nothing, so an object active in it stays active. Null
  // is let through even when nothing is selected, because it may still have to close an active
  // object.
  if (item != nullptr && item == selection) return;
  if (CMainDoc* document = GetDocument()) {
    winfw::COleClientItem* active = document->GetInPlaceActiveItem(this);
    if (active != nullptr && active != item) {
      // With keep_active the whole change is dropped: the active object stays, and so does the old
      // selection.
      if (keep_active) return;
      active->Close();
    }
  }
  // Both the old and the new item are repainted, since the tracker has to vanish from one and
  // appear on the other.
  if (selection != nullptr) InvalidateItemArea(selection);
  selection = item;
  if (item == nullptr) return;
  InvalidateItemArea(item);
  winfw::CString type;
  item->GetUserType(winfw::COleClientItem::USERCLASSTYPE_FULL, type);
  char text[160];
  // Page units with y upwards, so the height is top less bottom. A long type name is cut to fit
  // the buffer.
  std::snprintf(text, sizeof text, "%s %d  x  %d", static_cast<const char*>(type),
                item->item_rect.right - item->item_rect.left, item->item_rect.top - item->item_rect.bottom);
  SetStatusText(text);
}

CCPItem* CMainView::HitTestItems(CPoint point) {
  if (GetDocument() == nullptr) return nullptr;
  POSITION position = GetDocument()->GetStartPosition();
  while (winfw::COleClientItem* item = GetDocument()->GetNextClientItem(position)) {
    if (!item->IsKindOf(RUNTIME_CLASS(CCPItem))) continue;
    CItemTracker tracker(this);
    SetupTracker(static_cast<CCPItem*>(item), &tracker);
    // Tests the same tracker that OnDraw paints, so its border and handles count as part of the
    // item.
    if (tracker.HitTest(point) != CRectTracker::hitNothing) return static_cast<CCPItem*>(item);
  }
  return nullptr;
}

// Drawing, hit testing, the cursor and the invalidated area all use this one setup, so that they
// agree on where an item and its handles are. The style depends on the selection, so a tracker set
// up before a change of selection is out of date.
void CMainView::SetupTracker(CCPItem* item, CRectTracker* tracker) {
  tracker->m_rect = item->item_rect;
  DocToClient(tracker->m_rect);
  tracker->m_sizeMin = CSize{8, 8};
  tracker->m_nStyle = 0;
  // Fields are moved, never resized by their handles.
  if (item == selection && item->GetClassID() != CLSID_PageSlot) tracker->m_nStyle |= CRectTracker::resizeInside;
  tracker->m_nStyle |= item->GetType() == winfw::COleClientItem::OT_LINK ? CRectTracker::dottedLine
                                                                          : CRectTracker::solidLine;
  const auto state = item->GetItemState();
  if (state == winfw::COleClientItem::openState || state == winfw::COleClientItem::activeUIState) {
    tracker->m_nStyle |= CRectTracker::hatchInside;
  }
}

void CMainView::InvalidateItemArea(CCPItem* item) {
  if (GetSafeHwnd() == 0 || item == nullptr) return;
  CItemTracker tracker(this);
  SetupTracker(item, &tracker);
  CRect covered;
  tracker.GetTrueRect(&covered);
  InvalidateRect(&covered, 1);
}

void CMainView::SetStatusText(const char* text) {
  winfw::CWinApp* app = winfw::AfxGetApp();
  // Without an application or a frame window the cast gives null and the text is dropped.
  auto* frame = dynamic_cast<winfw::CFrameWnd*>(app != nullptr ? app->m_pMainWnd : nullptr);
  if (frame != nullptr) frame->SetMessageText(text);
}

// ----------------------------------------------------------------- mouse and keyboard

void CMainView::OnLButtonDown(win16::UINT, CPoint point) {
  CCPItem* hit = HitTestItems(point);
  // A press beside the items leaves the selection as it is, unlike the right button.
  if (hit == nullptr) return;
  SetSelection(hit, false);
  // Paints the new selection before tracking starts, so that the tracker's moving outline is drawn
  // over a finished picture.
  UpdateWindow();
  CItemTracker tracker(this);
  // Set up after the selection has changed, because handles exist for the selected item alone. A
  // press on the corner of an item not yet selected can therefore resize it at once.
  SetupTracker(hit, &tracker);
  const int handle = tracker.HitTest(point);
  if (handle == CRectTracker::hitMiddle) {
    // The object goes out by drag and drop.
    DragSelection(hit, point);
    return;
  }
  if (handle == CRectTracker::hitNothing) return;
  if (tracker.Track(this, point, 0, nullptr)) {
    CRect rect = tracker.m_rect;
    // The tracked rectangle is in client coordinates and goes back to page units before the item
    // takes it.
    ClientToDoc(rect);
    hit->MoveItem(rect);
    GetDocument()->SetModifiedFlag();
  }
}

void CMainView::OnLButtonDblClk(win16::UINT flags, CPoint) {
  if (selection == nullptr) return;
  WaitCursor wait;
  const bool control = (flags & MK_CONTROL) != 0 || win16::GetKeyState(win16::VK_CONTROL) < 0;
  selection->UpdateLink();
  selection->UpdateExtent();
  try {
    // Control opens the object with the open verb; without it the object's primary verb runs. The
    // link and the extent were brought up to date first.
    selection->DoVerb(control ? OLEIVERB_OPEN : OLEIVERB_PRIMARY, this);
  } catch (winfw::COleException& e) {
    // An object whose server has gone or cannot run the verb stays as it
    // is, and the user is told.
    selection->ReportError(e.m_sc);
  } catch (winfw::CException&) {
    // An object that refuses the verb stays as it is.
  }
}

void CMainView::OnRButtonDown(win16::UINT, CPoint point) {
  if (winfw::CFrameWnd* frame = GetParentFrame()) frame->ActivateFrame();
  // A miss passes null, which clears the selection and closes an active object.
  SetSelection(HitTestItems(point), false);
  UpdateWindow();
  if (selection == nullptr) return;
  const win16::HMENU menu = win16::LoadMenu(winfw::AfxGetResourceHandle(), win16::MAKEINTRESOURCE(IDR_VIEW_POPUP));
  if (menu == 0) return;
  // The menu resource is only a holder for the pop-up, which is its first submenu and is destroyed
  // together with it at the end.
  const win16::HMENU popup = win16::GetSubMenu(menu, 0);
  // The object's verbs take the place of the verb entry.
  for (int i = 0, n = win16::GetMenuItemCount(popup); i < n; ++i) {
    if (win16::GetMenuItemID(popup, i) == static_cast<int>(ID_OLE_VERB_FIRST)) {
      winfw::AfxOleSetEditMenu(selection, popup, static_cast<win16::UINT>(i), ID_OLE_VERB_FIRST, ID_OLE_VERB_LAST);
      break;
    }
  }
  winfw::CWinApp* app = winfw::AfxGetApp();
  winfw::CWnd* owner = app != nullptr && app->m_pMainWnd != nullptr ? app->m_pMainWnd : this;
  // The pop-up is placed in screen coordinates, while the mouse message gives client ones.
  ClientToScreen(&point);
  win16::TrackPopupMenu(popup, win16::TPM_LEFTALIGN | win16::TPM_RIGHTBUTTON, point.x, point.y, 0, owner->m_hWnd,
                        nullptr);
  win16::DestroyMenu(menu);
}

win16::LRESULT CMainView::OnSetCursorMessage(win16::WPARAM wparam, win16::LPARAM lparam) {
  if (wparam == m_hWnd && selection != nullptr) {
    CItemTracker tracker(this);
    SetupTracker(selection, &tracker);
    // The low word holds the hit-test code. Answering 1 keeps the default handling from setting
    // its own cursor over the tracker's.
    if (tracker.SetCursor(this, win16::LOWORD(lparam))) return 1;
  }
  return Default();
}

void CMainView::OnKeyDown(win16::UINT key, win16::UINT, win16::UINT) {
  switch (key) {
    case VK_PRIOR: OnVScroll(win16::SB_PAGEUP, 0, nullptr); break;
    case VK_NEXT: OnVScroll(win16::SB_PAGEDOWN, 0, nullptr); break;
    case win16::VK_UP: OnVScroll(win16::SB_LINEUP, 0, nullptr); break;
    case win16::VK_DOWN: OnVScroll(win16::SB_LINEDOWN, 0, nullptr); break;
    // Left and right move by a page, while up and down move by a line.
    case win16::VK_LEFT: OnHScroll(win16::SB_PAGEUP, 0, nullptr); break;
    case win16::VK_RIGHT: OnHScroll(win16::SB_PAGEDOWN, 0, nullptr); break;
    case VK_HOME:
      OnVScroll(win16::SB_TOP, 0, nullptr);
      OnHScroll(win16::SB_TOP, 0, nullptr);
      break;
    case VK_END:
      OnVScroll(win16::SB_BOTTOM, 0, nullptr);
      OnHScroll(win16::SB_BOTTOM, 0, nullptr);
      break;
    default: break;
  }
}

void CMainView::OnChar(win16::UINT, win16::UINT, win16::UINT) {
  win16::MessageBeep(0);
  Default();
}

// ----------------------------------------------------------------- commands

void CMainView::OnUpdateNeedSelectionNotActive(winfw::CCmdUI* ui) {
  // Beyond a selection, these commands need that no object is active in place in this view.
  ui->Enable(selection != nullptr && GetDocument()->GetInPlaceActiveItem(this) == nullptr);
}

void CMainView::OnUpdateNeedSelection(winfw::CCmdUI* ui) { ui->Enable(selection != nullptr); }

void CMainView::OnUpdateDisplayContent(winfw::CCmdUI* ui) {
  ui->Enable(selection != nullptr);
  ui->SetCheck(selection != nullptr && selection->GetDrawAspect() == ole::DVASPECT_CONTENT);
}

void CMainView::OnUpdateDisplayAsIcon(winfw::CCmdUI* ui) {
  ui->Enable(selection != nullptr);
  ui->SetCheck(selection != nullptr && selection->GetDrawAspect() == ole::DVASPECT_ICON);
}

void CMainView::OnUpdateViewGrid(winfw::CCmdUI* ui) { ui->SetCheck(show_grid); }
void CMainView::OnUpdateViewCas(winfw::CCmdUI* ui) { ui->SetCheck(cas_page); }
void CMainView::OnUpdateViewSnapToGrid(winfw::CCmdUI* ui) { ui->SetCheck(snap_to_grid); }
void CMainView::OnUpdateViewZoomOut(winfw::CCmdUI* ui) { ui->SetRadio(zoom_out_mode); }
void CMainView::OnUpdateViewZoomIn(winfw::CCmdUI* ui) { ui->SetRadio(zoom_in_mode); }

void CMainView::OnEditClear() {
  // The selection is not reset here: DeleteItem tells the views with hint 1, and OnUpdate drops
  // the pointer.
  if (selection != nullptr) GetDocument()->DeleteItem(selection);
}

void CMainView::OnObjectDisplayContent() {
  if (selection == nullptr) return;
  selection->SetDrawAspect(ole::DVASPECT_CONTENT);
  selection->InvalidateItem();
}

void CMainView::OnObjectDisplayAsIcon() {
  if (selection == nullptr) return;
  selection->SetDrawAspect(ole::DVASPECT_ICON);
  selection->InvalidateItem();
}

void CMainView::OnObjectResetSize() {
  if (selection != nullptr) selection->ResetSize();
}

void CMainView::OnObjectSendToBack() {
  if (selection == nullptr) return;
  winfw::CPtrList& items = GetDocument()->ItemList();
  POSITION at = items.Find(selection);
  if (at == nullptr) return;
  // Taken out before it is put back, so the item is not listed twice. With the items A, B, C and C
  // selected, the list becomes C, A, B, and C is drawn first, behind the others.
  items.RemoveAt(at);
  items.AddHead(selection);
  // The order is saved with the page and shows at once.
  GetDocument()->SetModifiedFlag();
  selection->InvalidateItem();
}

void CMainView::OnCancelEditCntr() {
  if (winfw::COleClientItem* active = GetDocument()->GetInPlaceActiveItem(this)) active->Deactivate();
  // Editing may have changed the object's size, so it is read again once the object is inactive.
  if (selection != nullptr) selection->UpdateExtent();
}

void CMainView::OnViewGrid() {
  show_grid = !show_grid;
  Invalidate();
}

void CMainView::OnViewCas() {
  cas_page = !cas_page;
  Invalidate();
}

// Nothing is repainted, as the setting does not change the picture.
void CMainView::OnViewSnapToGrid() { snap_to_grid = !snap_to_grid; }

void CMainView::ZoomChanged(bool tell) {
  // The repaint leads to OnPrepareDC, where the new zoom and scroll sizes take effect.
  if (GetSafeHwnd() != 0) Invalidate();
  if (!tell) return;
  char text[64];
  std::snprintf(text, sizeof text, "Current zoom factor %d%%", zoom_x);
  SetStatusText(text);
}

void CMainView::OnViewZoomOut() {
  zoom_out_mode = true;
  zoom_in_mode = false;
  sizes_dirty = true;
  zoom_x = static_cast<int16_t>(zoom_x - 10);
  // The limit on tracking follows the zoom: from 100 and 760, one step out gives 90 and 680.
  page_limit_x = static_cast<int16_t>(page_limit_x - 80);
  // The step from 10 would reach 0, an extent that cannot be mapped with, so the zoom starts again
  // at 100 with the matching limit.
  if (zoom_x <= 0) {
    zoom_x = 100;
    page_limit_x = 760;
  }
  zoom_y = static_cast<int16_t>(zoom_y - 10);
  page_limit_y = static_cast<int16_t>(page_limit_y - 100);
  if (zoom_y <= 0) {
    zoom_y = 100;
    page_limit_y = 1000;
  }
  ZoomChanged(true);
}

void CMainView::OnViewZoomIn() {
  zoom_in_mode = true;
  zoom_out_mode = false;
  sizes_dirty = true;
  zoom_x = static_cast<int16_t>(zoom_x + 10);
  page_limit_x = static_cast<int16_t>(page_limit_x + 80);
  // Starts again at 100 instead of reaching 200, so 190 is the largest zoom, with a limit of 1480
  // across when the steps began at 100 and 760.
  if (zoom_x >= 200) {
    zoom_x = 100;
    page_limit_x = 760;
  }
  zoom_y = static_cast<int16_t>(zoom_y + 10);
  page_limit_y = static_cast<int16_t>(page_limit_y + 100);
  if (zoom_y >= 200) {
    zoom_y = 100;
    page_limit_y = 1000;
  }
  ZoomChanged(true);
}

void CMainView::OnViewNormal() {
  // With both modes off, OnPrepareDC uses the screen's resolution and not the zoom. On a screen of
  // 96 dots per inch the page is then 768 pixels wide, where a zoom of 100 gives 800.
  zoom_out_mode = zoom_in_mode = false;
  sizes_dirty = true;
  zoom_x = zoom_y = 100;
  page_limit_x = 760;
  page_limit_y = 1000;
  ZoomChanged(false);
}

// The common path of the insert commands. The caller's make fills the new item and finish runs
// once its size is known; a false from make and an exception from any step end in the same
// clean-up. Both callbacks run before the method returns, so they may hold references to the
// caller's locals.
void CMainView::InsertItem(int16_t width, const std::function<bool(CCPItem*)>& make,
                           const std::function<void(CCPItem*)>& finish) {
  WaitCursor wait;
  CMainDoc* document = GetDocument();
  // The item starts 200 below the scroll position: -200 at the top, -500 when scrolled by 300. Its
  // rectangle has no height at first, and UpdateExtent is asked for the size after make.
  const auto top = static_cast<int16_t>(-GetScrollPosition().y - 200);
  CCPItem* item = nullptr;
  try {
    item = document->CreateItem(CRect(200, top, static_cast<int16_t>(200 + width), top));
    if (!make(item)) winfw::AfxThrowOleException(ole::E_FAIL);
    item->UpdateLink();
    item->UpdateExtent();
    finish(item);
    document->SetModifiedFlag();
    SetSelection(item, false);
  } catch (winfw::CException&) {
    // The pointer is still null when creating the item itself failed, and then there is nothing to
    // remove.
    if (item != nullptr) document->DeleteItem(item);
    win16::MessageBox(GetSafeHwnd(), kFailedToCreateObject, kCaption, win16::MB_OK | MB_ICONEXCLAMATION);
  }
}

void CMainView::InsertServerObject(const ole::CLSID& clsid, bool field) {
  InsertItem(
      0, [&](CCPItem* item) { return item->CreateNewItem(clsid); },
      [&](CCPItem* item) {
        item->DoVerb(OLEIVERB_SHOW, this);
        // A field's size is read once more after the show verb has run.
        if (field) item->UpdateExtent();
      });
}

void CMainView::OnInsertObject() {
  winfw::COleInsertDialog dialog(winfw::IOF_SELECTCREATENEW, this);
  if (dialog.DoModal() != win16::IDOK) return;
  InsertItem(
      200, [&](CCPItem* item) { return dialog.CreateItem(item) != 0; },
      [&](CCPItem* item) {
        // An object made from a file is shown as it is.
        if (dialog.GetSelectionType() == winfw::COleInsertDialog::createNewItem) item->DoVerb(OLEIVERB_SHOW, this);
      });
}

void CMainView::OnInsertField() { InsertServerObject(CLSID_PageSlot, true); }
void CMainView::OnInsertStaticText() { InsertServerObject(CLSID_PageNote, false); }

// ----------------------------------------------------------------- thumbnail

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
  // Room for two palette entries of 4 bytes, which is what a picture of one bit per pixel needs.
  const uint32_t colours = 8;
  win16::HDC dc = win16::CreateCompatibleDC(0);
  win16::HPALETTE old_palette = win16::SelectPalette(dc, palette, 0);
  win16::RealizePalette(dc);
  win16::HGLOBAL block = win16::GlobalAlloc(win16::GMEM_MOVEABLE | win16::GMEM_ZEROINIT, 40 + colours);
  // Without a buffer for the pixels this call only fills in the header, including the image size
  // where it is known.
  win16::GetDIBits(dc, bitmap, 0, static_cast<win16::UINT>(info_of_bitmap.bmHeight), nullptr, &info,
                   win16::DIB_RGB_COLORS);
  uint32_t image_size = info.bmiHeader.biSizeImage;
  if (image_size == 0) {
    // Rows are padded to 4 bytes. For 96 by 96 at one bit per pixel a row takes (96 + 31) / 32 * 4
    // = 12 bytes and the image 1152, so the block grows to 1200 bytes.
    image_size = (static_cast<uint32_t>(info.bmiHeader.biWidth) * info.bmiHeader.biBitCount + 31) / 32 * 4 *
                 static_cast<uint32_t>(info.bmiHeader.biHeight);
  }
  // Growing may move the block, so it is locked only afterwards. If it fails, the old block is
  // still valid and is freed at the end.
  win16::HGLOBAL grown =
      block == 0 ? 0 : win16::GlobalReAlloc(block, 40 + colours + image_size, win16::GMEM_MOVEABLE);
  bool ok = grown != 0;
  if (ok) {
    block = grown;
    auto* bytes = static_cast<uint8_t*>(win16::GlobalLock(block));
    int16_t rows = win16::GetDIBits(dc, bitmap, 0, static_cast<win16::UINT>(info_of_bitmap.bmHeight),
                                    bytes + 40 + colours, &info, win16::DIB_RGB_COLORS);
    // A partial copy counts as a failure.
    ok = rows == info_of_bitmap.bmHeight;
    // The header and colours are written field by field after the second GetDIBits, which has
    // filled in the colour table.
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
  // The old palette goes back before the DC is deleted.
  win16::SelectPalette(dc, old_palette, 0);
  win16::DeleteDC(dc);
  if (!ok) {
    if (block != 0) win16::GlobalFree(block);
    return 0;
  }
  return block;
}

win16::HGLOBAL CMainView::CreateThumbnail() {
  thumbnail_bitmap = win16::CreateBitmap(96, 96, 1, 1, nullptr);
  // The block has its own copy of the pixels, so the bitmap can go at the end while the picture is
  // returned. The caller must free it, as WriteThumbnail does, and may get 0.
  win16::HGLOBAL picture = DdbToDib(thumbnail_bitmap, 0);
  // What the page drawing changes, put back afterwards.
  const int16_t saved_zoom_x = zoom_x, saved_zoom_y = zoom_y;
  const int16_t saved_limit_x = page_limit_x, saved_limit_y = page_limit_y;
  const bool saved_out = zoom_out_mode, saved_in = zoom_in_mode;
  const CPoint saved_position = GetSafeHwnd() != 0 ? GetScrollPosition() : CPoint();
  if (picture != 0) {
    void* bits = win16::GlobalLock(picture);
    // The DIB driver draws straight into the locked block, so the memory stays locked until this
    // DC has been deleted.
    win16::HDC dc = win16::CreateDC("DIB", nullptr, nullptr, bits);
    if (dc == 0) {
      win16::MessageBox(GetSafeHwnd(), kFailedToCreateThumbnail, kCaption, win16::MB_OK | MB_ICONEXCLAMATION);
    } else {
      zoom_out_mode = true;
      zoom_in_mode = false;
      // Ten pixels to the inch: the page's 800 units become 80 pixels, and an item at (400, -500)
      // starts at pixel (40, 50).
      zoom_x = zoom_y = 10;
      // Makes OnPrepareDC ignore the scroll position and leave the window's scroll sizes alone. It
      // must be off again before the window's own DC is prepared below.
      drawing_thumbnail_ = true;
      OnPrepareDC(dc);
      if (CMainDoc* document = GetDocument()) {
        POSITION position = document->GetStartPosition();
        while (winfw::COleClientItem* item = document->GetNextClientItem(position)) {
          if (!item->IsKindOf(RUNTIME_CLASS(CCPItem))) continue;
          auto* page_item = static_cast<CCPItem*>(item);
          page_item->Draw(dc, &page_item->item_rect, page_item->GetDrawAspect());
        }
      }
      drawing_thumbnail_ = false;
      win16::DeleteDC(dc);
    }
    win16::GlobalUnlock(picture);
  }
  zoom_x = saved_zoom_x;
  zoom_y = saved_zoom_y;
  page_limit_x = saved_limit_x;
  page_limit_y = saved_limit_y;
  zoom_out_mode = saved_out;
  zoom_in_mode = saved_in;
  // The window's scroll sizes are set again from the restored zoom by the OnPrepareDC that
  // follows. The old position is restored only after that, since it belongs to those sizes.
  sizes_dirty = true;
  if (GetSafeHwnd() != 0) {
    win16::HDC window_dc = GetDC();
    OnPrepareDC(window_dc);
    ReleaseDC(window_dc);
    ScrollToPosition(saved_position);
    Invalidate();
  }
  win16::DeleteObject(thumbnail_bitmap);
  thumbnail_bitmap = 0;
  return picture;
}

}  // namespace cover
