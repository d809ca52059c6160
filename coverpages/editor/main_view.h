// The editing view of a cover page: draws the page with its objects, the
// grid and the selection's tracker; zooms in steps of 10 %; selects, moves
// and resizes objects with the mouse; scrolls with the keyboard; runs the
// objects' verbs; inserts fields, static texts and other objects; and makes
// the page's thumbnail.
//
// Page coordinates are 0.01 inch with y upward (the page runs from (0, 0)
// to (800, -1050)); client coordinates are the window's device units, y
// downward. Trackers and new items stay within page_limit_x to the right
// and page_limit_y down, in client units.
//
// The settings Grid, CAS and SnapToGrid live in section "user" of the
// editor's profile file: read when a view is made, written when it goes.
#pragma once

#include <cstdint>
#include <functional>

#include "coverpages/editor/editor_ids.h"
#include "coverpages/editor/main_doc.h"
#include "platform/winfw/ole_transfer.h"
#include "platform/winfw/views.h"

namespace winfw {
class CRectTracker;
}

namespace cover {

// The view's commands (the editor's ids).
using winfw::ID_OLE_INSERT_NEW;
using winfw::ID_OLE_VERB_FIRST;
using winfw::ID_OLE_VERB_LAST;
inline constexpr unsigned ID_CANCEL_EDIT_CNTR = ids::ID_CANCEL_EDIT;
inline constexpr unsigned ID_EDIT_CLONE = ids::ID_EDIT_CLONE;
inline constexpr unsigned ID_OBJECT_DISPLAY_CONTENT = ids::ID_OBJECT_DISPLAY_CONTENT;
inline constexpr unsigned ID_OBJECT_DISPLAY_AS_ICON = ids::ID_OBJECT_DISPLAY_AS_ICON;
inline constexpr unsigned ID_OBJECT_RESET_SIZE = ids::ID_OBJECT_RESET_SIZE;
inline constexpr unsigned ID_VIEW_GRID = ids::ID_VIEW_GRID;
inline constexpr unsigned ID_VIEW_CAS = ids::ID_VIEW_CAS;
inline constexpr unsigned ID_INSERT_FIELD = ids::ID_INSERT_ADDRESS_FIELD;
inline constexpr unsigned ID_VIEW_ZOOM_OUT = ids::ID_VIEW_ZOOM_OUT;
inline constexpr unsigned ID_VIEW_ZOOM_IN = ids::ID_VIEW_ZOOM_IN;
inline constexpr unsigned ID_VIEW_NORMAL = ids::ID_VIEW_ZOOM_NORMAL;
inline constexpr unsigned ID_VIEW_SNAP_TO_GRID = ids::ID_VIEW_SNAP_TO_GRID;
inline constexpr unsigned ID_INSERT_STATIC_TEXT = ids::ID_INSERT_STATIC_TEXT;
inline constexpr unsigned ID_OBJECT_SEND_TO_BACK = ids::ID_OBJECT_SEND_TO_BACK;
inline constexpr unsigned IDR_VIEW_POPUP = ids::IDR_VIEW_POPUP;

// The editor's profile file (the application's, named after the program)
// and the view's section in it.
inline constexpr const char* kProfileFile = "PAGEDESK.INI";
inline constexpr const char* kProfileSection = "user";

inline constexpr const char* kFailedToCreateObject = "Failed to create object.";
inline constexpr const char* kFailedToCreateThumbnail = "Failed to create thumbnail";

class CMainView : public winfw::CScrollView {
  DECLARE_DYNCREATE(CMainView)
 public:
  CMainView();
  ~CMainView() override;

  CMainDoc* GetDocument() const { return static_cast<CMainDoc*>(m_pDocument); }

  // The item becomes the selection (none clears it). Another object active
  // in place in this view is closed first, unless keep_active, in which
  // case nothing changes. The status bar shows the selection's type and size.
  void SetSelection(CCPItem* item, bool keep_active = false);
  win16::BOOL IsSelected(const winfw::CObject* item) const override { return item != nullptr && item == selection; }
  // The first item in document order whose tracker lies under the client point.
  CCPItem* HitTestItems(winfw::CPoint point);
  // The item's tracker: its rectangle in client units, handles for a
  // selected object other than a field, a dotted line for a link,
  // hatching while the object is open or UI-active.
  void SetupTracker(CCPItem* item, winfw::CRectTracker* tracker);
  // Invalidates (with erase) the client area the item's tracker covers.
  void InvalidateItemArea(CCPItem* item);
  // Page coordinates to client units and back, through a context of the
  // window prepared by OnPrepareDC (zoom and scroll position included).
  // DocToClient normalises the rectangle.
  void DocToClient(winfw::CRect& rect);
  void DocToClient(winfw::CPoint& point);
  void ClientToDoc(winfw::CRect& rect);
  void ClientToDoc(winfw::CPoint& point);
  // Shows the text in the message pane of the main window's status bar.
  void SetStatusText(const char* text);
  // Tells the view's in-place active object, when it is UI-active, its place again.
  void UpdateActiveItemRects();

  void OnInitialUpdate() override;
  void OnUpdate(winfw::CView* sender, win16::LPARAM hint, winfw::CObject* hint_object) override;
  // Maps page units onto dc: anisotropic, viewport extent the zoom (in a
  // zoom mode) or the device's dots per inch, window extent (100, -100);
  // the scroll sizes follow when they are dirty.
  void OnPrepareDC(win16::HDC dc, winfw::CPrintInfo* info = nullptr) override;
  // The grey outside the page, the grid, every item in list order and the
  // selection's tracker.
  void OnDraw(win16::HDC dc) override;
  // Grid dots over the whole page, or only inside rect (page coordinates).
  void DrawGrid(win16::HDC dc, const winfw::CRect* rect = nullptr);
  win16::BOOL OnScrollBy(winfw::CSize size, win16::BOOL do_scroll = 1) override;
  // The class library's printing: the Print dialog (or, for a preview, the
  // default printer).
  win16::BOOL OnPreparePrinting(winfw::CPrintInfo* info) override;

  // A packed one-bit DIB of 96 by 96 dots with the page drawn at 10 % from
  // its top left corner; zoom, scroll position and limits are as before
  // afterwards. The white picture when the page cannot be drawn, 0 when
  // no picture can be made.
  win16::HGLOBAL CreateThumbnail();
  // A packed DIB (header, colours, bits) of the bitmap in movable memory, 0
  // for no bitmap or when the memory cannot be had.
  static win16::HGLOBAL DdbToDib(win16::HBITMAP bitmap, win16::HPALETTE palette);

  // Commands.
  void OnEditClear();
  void OnInsertObject();
  void OnInsertField();
  void OnInsertStaticText();
  void OnObjectDisplayContent();
  void OnObjectDisplayAsIcon();
  void OnObjectResetSize();
  void OnObjectSendToBack();
  void OnCancelEditCntr();
  void OnViewGrid();
  void OnViewCas();
  void OnViewSnapToGrid();
  void OnViewZoomOut();
  void OnViewZoomIn();
  void OnViewNormal();
  void OnUpdateNeedSelectionNotActive(winfw::CCmdUI* ui);
  void OnUpdateNeedSelection(winfw::CCmdUI* ui);
  void OnUpdateDisplayContent(winfw::CCmdUI* ui);
  void OnUpdateDisplayAsIcon(winfw::CCmdUI* ui);
  void OnUpdateViewGrid(winfw::CCmdUI* ui);
  void OnUpdateViewCas(winfw::CCmdUI* ui);
  void OnUpdateViewSnapToGrid(winfw::CCmdUI* ui);
  void OnUpdateViewZoomOut(winfw::CCmdUI* ui);
  void OnUpdateViewZoomIn(winfw::CCmdUI* ui);

  // Messages.
  int OnCreate(win16::CREATESTRUCT* cs);
  void OnDestroy();
  void OnLButtonDown(win16::UINT flags, winfw::CPoint point);
  void OnLButtonDblClk(win16::UINT flags, winfw::CPoint point);
  void OnRButtonDown(win16::UINT flags, winfw::CPoint point);
  win16::LRESULT OnSetCursorMessage(win16::WPARAM wparam, win16::LPARAM lparam);
  void OnKeyDown(win16::UINT key, win16::UINT repeat, win16::UINT flags);
  void OnChar(win16::UINT ch, win16::UINT repeat, win16::UINT flags);
  win16::LRESULT OnSetFocusMessage(win16::WPARAM wparam, win16::LPARAM lparam);
  void OnSize(win16::UINT type, int16_t cx, int16_t cy);

  // Clipboard and drag and drop
  void OnEditCopy();
  void OnEditCut();
  void OnEditPaste();
  void OnEditPasteLink();
  void OnEditPasteSpecial();
  void OnEditClone();
  void OnUpdateEditPaste(winfw::CCmdUI* ui);
  void OnUpdateEditPasteLink(winfw::CCmdUI* ui);
  // A new item from the data (null: the clipboard) at the page point (null:
  // the first free place from (200, -200) below the scroll position): the
  // item's own archive under "Velmira" when the format or the data says so,
  // else an embedded or linked object; null when none could be made.
  CCPItem* DoPasteItem(bool link, winfw::COleDataObject* data, const winfw::CPoint* point, win16::UINT format);
  // The item from the "Velmira" archive; failures are thrown.
  void DoPasteNative(winfw::COleDataObject* data, const winfw::CPoint* point, CCPItem* item);
  // The item as an embedded (or static) or linked object of the data,
  // sized by its descriptor; failures are thrown.
  void DoPasteStandard(bool link, winfw::COleDataObject* data, const winfw::CPoint* point, CCPItem* item);
  // The object's size and the mouse's offset in it (HIMETRIC) from the
  // data's "Object Descriptor"; true when the data offers one (zeros when
  // it cannot be read).
  static bool GetObjectInfo(winfw::COleDataObject* data, winfw::CSize* size, winfw::CSize* offset);
  uint32_t OnDragEnter(winfw::COleDataObject* data, win16::DWORD keys, winfw::CPoint point) override;
  uint32_t OnDragOver(winfw::COleDataObject* data, win16::DWORD keys, winfw::CPoint point) override;
  void OnDragLeave() override;
  win16::BOOL OnDrop(winfw::COleDataObject* data, uint32_t effect, winfw::CPoint point) override;
  // Drags the item (the selection) out of the view, the mouse at the client point.
  void DragSelection(CCPItem* item, winfw::CPoint point);
  winfw::COleDropTarget drop_target;

  bool in_drag = false;
  CCPItem* selection = nullptr;
  winfw::CPoint drag_point;
  winfw::CSize drag_size;
  winfw::CSize drag_offset;
  uint32_t previous_drop_effect = 0;
  bool snap_to_grid = false;
  winfw::CRect grid_dirty_rect;  // page coordinates; empty: the whole grid
  bool cas_page = false;
  bool show_grid = false;
  bool zoom_out_mode = false;
  bool zoom_in_mode = false;
  bool sizes_dirty = true;
  win16::HBITMAP thumbnail_bitmap = 0;
  int16_t zoom_x = 100;
  int16_t zoom_y = 100;
  int16_t page_limit_y = 1000;
  int16_t page_limit_x = 760;

  // Shared by every view: the brush outside the page and the clipboard
  // format "Object Descriptor".
  static win16::HBRUSH grey_brush;
  static win16::UINT object_descriptor_format;

 private:
  void MapPoints(win16::POINT* points, int count, bool to_client);
  // A new item at (200, 200 below the top shown), `width` wide, its object
  // made by `make`, then sized by its server and finished by `finish`, and
  // selected; on a failure the item goes and the person is told.
  void InsertItem(int16_t width, const std::function<bool(CCPItem*)>& make,
                  const std::function<void(CCPItem*)>& finish);
  void InsertServerObject(const ole::CLSID& clsid, bool field);
  // Repaints the whole view and, for the zoom commands, tells the zoom.
  void ZoomChanged(bool tell);
  // The thumbnail is drawn from the page's top left corner.
  bool drawing_thumbnail_ = false;
  // The context last prepared is a printer's (OnDraw then leaves out the
  // screen's grey, grid and tracker).
  bool printing_ = false;

  DECLARE_MESSAGE_MAP()
};

}  // namespace cover
