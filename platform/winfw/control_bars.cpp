// Control bars: layout, idle update, the tool bar's buttons and the status
// bar's panes.
#include "platform/winfw/control_bars.h"

#include <algorithm>
#include <cstring>

#include "platform/win16/fonts.h"
#include "platform/win16/gdi.h"
#include "platform/win16/menus.h"

namespace winfw {

using namespace win16;

namespace {

// The top and bottom borders are part of the bar's height: buttons 22 high make a bar of 28.
constexpr int16_t kToolLeft = 6, kToolTop = 3, kToolBottom = 3;  // the tool bar's borders
constexpr int16_t kGap = 8;                                     // a separator's width
// Layout and OnPaint both use kPaneMargin, so the room reserved for a text matches where it is
// drawn.
constexpr int16_t kPaneGap = 4, kPaneMargin = 2;                // between panes; text inside

// The weights add up to 100, so a grey keeps its own value: 192 in each channel gives 192, while
// pure red gives 76. Red is in the lowest byte of a COLORREF.
int Luminance(COLORREF c) {
  return ((c & 0xFF) * 30 + ((c >> 8) & 0xFF) * 59 + ((c >> 16) & 0xFF) * 11) / 100;
}

COLORREF Face() { return GetSysColor(COLOR_BTNFACE); }
COLORREF Shadow() { return GetSysColor(COLOR_BTNSHADOW); }
COLORREF Highlight() { return GetSysColor(COLOR_BTNHIGHLIGHT); }

// The right and bottom edges are not painted, as usual for FillRect, so a one-pixel line needs r =
// l + 1 or b = t + 1. The brush lives only for this call.
void Fill(HDC dc, int16_t l, int16_t t, int16_t r, int16_t b, COLORREF colour) {
  const HBRUSH brush = CreateSolidBrush(colour);
  const RECT rect{l, t, r, b};
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

// A one-pixel frame: `top_left` along the top and left edges, the other
// colour along the bottom and right ones.
void Edges(HDC dc, const RECT& r, COLORREF top_left, COLORREF bottom_right) {
  Fill(dc, r.left, r.top, r.right, static_cast<int16_t>(r.top + 1), top_left);
  Fill(dc, r.left, r.top, static_cast<int16_t>(r.left + 1), r.bottom, top_left);
  // Drawn after the top and left lines, so the top right and bottom left corners take the second
  // colour.
  Fill(dc, r.left, static_cast<int16_t>(r.bottom - 1), r.right, r.bottom, bottom_right);
  Fill(dc, static_cast<int16_t>(r.right - 1), r.top, r.right, r.bottom, bottom_right);
}

RECT Inset(RECT r, int16_t by) {
  r.left = static_cast<int16_t>(r.left + by);
  r.top = static_cast<int16_t>(r.top + by);
  r.right = static_cast<int16_t>(r.right - by);
  r.bottom = static_cast<int16_t>(r.bottom - by);
  return r;
}

// The state of one tool bar button or status bar pane while its update
// handler runs.
class BarCmdUI : public CCmdUI {
 public:
  // The tool flag selects the static_cast in each method, so it must be true for a CToolBar and
  // false for a CStatusBar.
  explicit BarCmdUI(CControlBar* bar, bool tool) : bar_(bar), tool_(tool) {}
  void Enable(BOOL on) override {
    m_bEnableChanged = true;
    if (tool_) {
      auto* bar = static_cast<CToolBar*>(bar_);
      UINT style = bar->GetButtonStyle(static_cast<int>(m_nIndex)) & ~TBBS_DISABLED;
      // Disabling also lifts a pressed button, so it does not stay sunk while it is greyed.
      if (!on) style = (style | TBBS_DISABLED) & ~TBBS_PRESSED;
      bar->SetButtonStyle(static_cast<int>(m_nIndex), style);
    } else {
      auto* bar = static_cast<CStatusBar*>(bar_);
      UINT style = bar->GetPaneStyle(static_cast<int>(m_nIndex)) & ~SBPS_DISABLED;
      if (!on) style |= SBPS_DISABLED;
      bar->SetPaneStyle(static_cast<int>(m_nIndex), style);
    }
  }
  void SetCheck(int check) override {
    if (!tool_) {
      auto* bar = static_cast<CStatusBar*>(bar_);
      // A pane has no check mark; a checked one is drawn raised instead of sunk.
      UINT style = bar->GetPaneStyle(static_cast<int>(m_nIndex)) & ~SBPS_POPOUT;
      if (check) style |= SBPS_POPOUT;
      bar->SetPaneStyle(static_cast<int>(m_nIndex), style);
      return;
    }
    auto* bar = static_cast<CToolBar*>(bar_);
    UINT style = bar->GetButtonStyle(static_cast<int>(m_nIndex)) & ~(TBBS_CHECKED | TBBS_INDETERMINATE);
    if (check == 1) style |= TBBS_CHECKED;
    else if (check == 2) style |= TBBS_INDETERMINATE;
    // A button whose check state was set once is marked as a check box from then on, even when the
    // check is clear.
    bar->SetButtonStyle(static_cast<int>(m_nIndex), style | TBBS_CHECKBOX);
  }
  // Tool bar buttons show no text, so a new title for the command is dropped there.
  void SetText(const char* text) override {
    if (!tool_) static_cast<CStatusBar*>(bar_)->SetPaneText(static_cast<int>(m_nIndex), text);
  }

 private:
  CControlBar* bar_;
  bool tool_;
};

}  // namespace

// ----------------------------------------------------------------- bars

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
  ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

CSize CControlBar::CalcFixedLayout(BOOL, BOOL) { return CSize{0, m_cyDefault}; }

// Creates the window with an empty rectangle and then has a parent that is a frame lay itself out,
// which gives the bar its place. m_cyDefault should be right before this call, as CalcFixedLayout
// reports it.
BOOL CControlBar::CreateBar(CWnd* parent, LONG style, UINT id) {
  m_dwStyle = style & (CBRS_TOP | CBRS_BOTTOM);
  // A style that names neither edge puts the bar at the top.
  if (m_dwStyle == 0) m_dwStyle = CBRS_TOP;
  const char* class_name = AfxRegisterWndClass(0, LoadCursor(0, MAKEINTRESOURCE(IDC_ARROW)),
                                               static_cast<HBRUSH>(COLOR_BTNFACE + 1));
  RECT none{0, 0, 0, 0};
  // The edge bits are kept in m_dwStyle for layout and painting and are not passed on as window
  // styles.
  if (!CWnd::Create(class_name, nullptr, (style & ~(CBRS_TOP | CBRS_BOTTOM)) | WS_CHILD, none, parent, id))
    return 0;
  if (auto* frame = dynamic_cast<CFrameWnd*>(parent)) frame->RecalcLayout();
  return 1;
}

void CControlBar::PaintBackground(HDC dc) {
  RECT r;
  GetClientRect(&r);
  Fill(dc, 0, 0, r.right, r.bottom, Face());
  // A highlight along the top edge, a shadow along a bottom bar's top.
  Fill(dc, 0, 0, r.right, 1, m_dwStyle & CBRS_BOTTOM ? Shadow() : Highlight());
}

// A nonzero wparam asks for commands without a handler to be disabled. A hidden bar skips the
// work.
LRESULT CControlBar::OnIdleUpdateCmdUI(WPARAM wparam, LPARAM) {
  // The frame whose commands the bar shows: the main frame's active one.
  if (!IsWindowVisible()) return 0;
  CFrameWnd* frame = GetParentFrame();
  if (frame == nullptr) return 0;
  if (CFrameWnd* active = frame->GetActiveFrame()) frame = active;
  OnUpdateCmdUI(frame, wparam != 0);
  return 0;
}

void CControlBar::PostNcDestroy() {
  // The object must come from new when m_bAutoDelete is set, and nothing may touch it after this
  // line.
  if (m_bAutoDelete) delete this;
}

// ----------------------------------------------------------------- tool bar

BEGIN_MESSAGE_MAP(CToolBar, CControlBar)
  ON_WM_PAINT()
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_WM_CANCELMODE()
END_MESSAGE_MAP()

CToolBar::CToolBar() { m_cyDefault = static_cast<int16_t>(button_.cy + kToolTop + kToolBottom); }

CToolBar::~CToolBar() {
  if (bitmap_ != 0) DeleteObject(bitmap_);
}

BOOL CToolBar::Create(CWnd* parent, LONG style, UINT id) { return CreateBar(parent, style, id); }

void CToolBar::SetSizes(CSize button, CSize image) {
  button_ = button;
  image_ = image;
  m_cyDefault = static_cast<int16_t>(button_.cy + kToolTop + kToolBottom);
  Layout();
}

BOOL CToolBar::LoadBitmap(UINT id) {
  const HBITMAP loaded = win16::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(id));
  // The new bitmap is loaded before the old one is deleted, so a failed load leaves the bar's
  // pictures as they were.
  if (loaded == 0) return 0;
  if (bitmap_ != 0) DeleteObject(bitmap_);
  bitmap_ = loaded;
  if (m_hWnd != 0) Invalidate();
  return 1;
}

// Images are numbered over the buttons alone: two buttons, a separator and a third button get
// images 0, 1, none and 2, so the bitmap needs no blank picture for a gap. With null ids the bar
// gets count separators, to be filled in by SetButtonInfo.
BOOL CToolBar::SetButtons(const UINT* ids, int count) {
  items_.clear();
  int image = 0;
  for (int i = 0; i < count; ++i) {
    Item item;
    item.id = ids != nullptr ? ids[i] : ID_SEPARATOR;
    if (item.id == ID_SEPARATOR) {
      item.style = TBBS_SEPARATOR;
      item.width = kGap;
    } else {
      item.style = TBBS_BUTTON;
      item.image = image++;
    }
    items_.push_back(item);
  }
  Layout();
  return 1;
}

void CToolBar::SetButtonInfo(int index, UINT id, UINT style, int image) {
  if (index < 0 || index >= GetCount()) return;
  Item& item = items_[static_cast<size_t>(index)];
  item.id = id;
  item.style = style;
  item.image = (style & TBBS_SEPARATOR) ? -1 : image;
  // For a separator the image argument is its width in pixels: 100 leaves a gap of 100, while 0 or
  // less falls back to 8.
  if (style & TBBS_SEPARATOR) item.width = static_cast<int16_t>(image > 0 ? image : kGap);
  Layout();
}

// Separators are passed over even if SetButtonInfo gave them an id, for instance one reserved for
// a control placed in the gap.
int CToolBar::CommandToIndex(UINT id) const {
  for (int i = 0; i < GetCount(); ++i)
    if (items_[static_cast<size_t>(i)].id == id && !(items_[static_cast<size_t>(i)].style & TBBS_SEPARATOR)) return i;
  return -1;
}

UINT CToolBar::GetItemID(int index) const {
  return index >= 0 && index < GetCount() ? items_[static_cast<size_t>(index)].id : 0;
}

void CToolBar::GetItemRect(int index, RECT* rect) const {
  *rect = index >= 0 && index < GetCount() ? items_[static_cast<size_t>(index)].rect : RECT{};
}

UINT CToolBar::GetButtonStyle(int index) const {
  return index >= 0 && index < GetCount() ? items_[static_cast<size_t>(index)].style : 0;
}

void CToolBar::SetButtonStyle(int index, UINT style) {
  if (index < 0 || index >= GetCount()) return;
  Item& item = items_[static_cast<size_t>(index)];
  // Idle updates set the same style again and again; without this test the buttons would be
  // repainted each time.
  if (item.style == style) return;
  item.style = style;
  InvalidateButton(index);
}

// Buttons 24 wide start at 6 and 29, each one pixel inside the one before. A separator after them
// starts at 52 and ends at 60, where the next button begins.
void CToolBar::Layout() {
  int16_t x = kToolLeft;
  for (Item& item : items_) {
    const int16_t width = (item.style & TBBS_SEPARATOR) ? item.width : static_cast<int16_t>(button_.cx);
    item.rect = RECT{x, kToolTop, static_cast<int16_t>(x + width), static_cast<int16_t>(kToolTop + button_.cy)};
    // Neighbouring buttons share their black edge.
    x = static_cast<int16_t>(x + width - ((item.style & TBBS_SEPARATOR) ? 0 : 1));
  }
  if (m_hWnd != 0) Invalidate();
}

CSize CToolBar::CalcFixedLayout(BOOL, BOOL) {
  int32_t width = kToolLeft;
  // The last item's right edge plus the left border again, so both ends have the same margin.
  if (!items_.empty()) width = items_.back().rect.right + kToolLeft;
  return CSize{width, m_cyDefault};
}

// Neighbours overlap by one pixel column, and there the left button wins because it is tested
// first. Separators are not hit.
int CToolBar::HitTest(CPoint point) const {
  for (int i = 0; i < GetCount(); ++i) {
    const Item& item = items_[static_cast<size_t>(i)];
    if (item.style & TBBS_SEPARATOR) continue;
    const CRect r(item.rect.left, item.rect.top, item.rect.right, item.rect.bottom);
    if (r.PtInRect(point)) return i;
  }
  return -1;
}

void CToolBar::InvalidateButton(int index) {
  if (m_hWnd == 0 || index < 0 || index >= GetCount()) return;
  InvalidateRect(&items_[static_cast<size_t>(index)].rect, 1);
}

void CToolBar::DrawButton(HDC dc, int index) {
  const Item& item = items_[static_cast<size_t>(index)];
  if (item.style & TBBS_SEPARATOR) return;
  const RECT r = item.rect;
  // A checked button is drawn sunk like a pressed one, and its picture moves with it.
  const bool pushed = (item.style & (TBBS_PRESSED | TBBS_CHECKED)) != 0;
  const bool disabled = (item.style & TBBS_DISABLED) != 0;
  // A black outline; inside it a raised face, or a sunken one when pushed
  // (a checked button's face is dithered white and grey).
  Fill(dc, r.left, r.top, r.right, r.bottom, RGB(0, 0, 0));
  const RECT face = Inset(r, 1);
  Fill(dc, face.left, face.top, face.right, face.bottom, Face());
  // The start of each row alternates with y, which gives a chequered pattern: with face.left 7,
  // row 5 starts at x 9 and row 6 at x 10. A checked button loses the pattern while it is pressed.
  if ((item.style & TBBS_CHECKED) && !(item.style & TBBS_PRESSED)) {
    for (int16_t y = static_cast<int16_t>(face.top + 2); y < face.bottom - 1; ++y)
      for (int16_t x = static_cast<int16_t>(face.left + 2 + ((y + face.left) & 1)); x < face.right - 1; x += 2)
        SetPixel(dc, x, y, Highlight());
  }
  // A sunken face has a shadow on the top and left only; a raised one has highlights there and a
  // shadow two pixels thick at the bottom and right.
  if (pushed) {
    Fill(dc, face.left, face.top, face.right, static_cast<int16_t>(face.top + 1), Shadow());
    Fill(dc, face.left, face.top, static_cast<int16_t>(face.left + 1), face.bottom, Shadow());
  } else {
    Fill(dc, face.left, face.top, static_cast<int16_t>(face.right - 1), static_cast<int16_t>(face.top + 1), Highlight());
    Fill(dc, face.left, face.top, static_cast<int16_t>(face.left + 1), static_cast<int16_t>(face.bottom - 1), Highlight());
    Fill(dc, face.left, static_cast<int16_t>(face.bottom - 1), face.right, face.bottom, Shadow());
    Fill(dc, static_cast<int16_t>(face.right - 1), face.top, face.right, face.bottom, Shadow());
    Fill(dc, static_cast<int16_t>(face.left + 1), static_cast<int16_t>(face.bottom - 2), static_cast<int16_t>(face.right - 1),
         static_cast<int16_t>(face.bottom - 1), Shadow());
    Fill(dc, static_cast<int16_t>(face.right - 2), static_cast<int16_t>(face.top + 1), static_cast<int16_t>(face.right - 1),
         static_cast<int16_t>(face.bottom - 1), Shadow());
  }
  if (bitmap_ == 0 || item.image < 0) return;
  // Centres the picture: 16 pixels in a button 24 wide start 4 in, or 5 when pushed, so the
  // picture seems to move down with the button.
  const int16_t ix = static_cast<int16_t>(r.left + (r.right - r.left - image_.cx) / 2 + (pushed ? 1 : 0));
  const int16_t iy = static_cast<int16_t>(r.top + (r.bottom - r.top - image_.cy) / 2 + (pushed ? 1 : 0));
  const HDC source = CreateCompatibleDC(dc);
  const HGDIOBJ old = SelectObject(source, bitmap_);
  // The bitmap is one row of pictures of equal width, so with 16 pixels each, picture 3 starts at
  // 48.
  const int16_t sx = static_cast<int16_t>(item.image * image_.cx);
  if (!disabled) {
    BitBlt(dc, ix, iy, static_cast<int16_t>(image_.cx), static_cast<int16_t>(image_.cy), source, sx, 0, SRCCOPY);
  } else {
    // Greyed: each dark pixel of the image drawn in the shadow colour over
    // a highlight one pixel lower right, as if etched into the face.
    const COLORREF face_colour = Face();
    // All highlights go down before any shadow pixel. In a single pass, the highlight of one pixel
    // could cover the shadow of its lower right neighbour.
    for (int16_t y = 0; y < image_.cy; ++y)
      for (int16_t x = 0; x < image_.cx; ++x) {
        const COLORREF c = GetPixel(source, static_cast<int16_t>(sx + x), y);
        // Background pixels leave no trace: the face colour, white, and the value GetPixel returns
        // outside the bitmap.
        if (c == face_colour || c == RGB(255, 255, 255) || c == 0xFFFFFFFF) continue;
        // Light colours count as background too: a grey of 192 is skipped and one of 128 is drawn.
        if (Luminance(c) >= 192) continue;
        SetPixel(dc, static_cast<int16_t>(ix + x + 1), static_cast<int16_t>(iy + y + 1), Highlight());
      }
    for (int16_t y = 0; y < image_.cy; ++y)
      for (int16_t x = 0; x < image_.cx; ++x) {
        const COLORREF c = GetPixel(source, static_cast<int16_t>(sx + x), y);
        if (c == face_colour || c == RGB(255, 255, 255) || c == 0xFFFFFFFF) continue;
        if (Luminance(c) >= 192) continue;
        SetPixel(dc, static_cast<int16_t>(ix + x), static_cast<int16_t>(iy + y), Shadow());
      }
  }
  // The bitmap has to leave the memory DC before that is deleted, since bitmap_ is selected again
  // for the next button and may be deleted later.
  SelectObject(source, old);
  DeleteDC(source);
}

void CToolBar::OnPaint() {
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(m_hWnd, &ps);
  PaintBackground(dc);
  for (int i = 0; i < GetCount(); ++i) DrawButton(dc, i);
  EndPaint(m_hWnd, &ps);
}

// Starts a press that OnMouseMove follows and OnLButtonUp or OnCancelMode ends; tracking_ holds
// the button's index meanwhile and is negative otherwise.
void CToolBar::OnLButtonDown(UINT, CPoint point) {
  const int hit = HitTest(point);
  if (hit < 0 || (items_[static_cast<size_t>(hit)].style & TBBS_DISABLED)) return;
  tracking_ = hit;
  // With the capture, the moves and the release reach the bar even when the mouse has left it.
  SetCapture();
  SetButtonStyle(hit, GetButtonStyle(hit) | TBBS_PRESSED);
  // Paints at once, so the button is seen to go down without waiting for other messages.
  UpdateWindow();
}

void CToolBar::OnMouseMove(UINT, CPoint point) {
  if (tracking_ < 0) return;
  // Pressed while the mouse stays on the button it went down on.
  const UINT style = GetButtonStyle(tracking_);
  const bool on = HitTest(point) == tracking_;
  SetButtonStyle(tracking_, on ? (style | TBBS_PRESSED) : (style & ~TBBS_PRESSED));
  UpdateWindow();
}

void CToolBar::OnLButtonUp(UINT, CPoint point) {
  if (tracking_ < 0) return;
  const int index = tracking_;
  // Cleared before the capture is released, so a message that the release brings about finds no
  // press under way.
  tracking_ = -1;
  if (GetCapture() == this) ReleaseCapture();
  const UINT id = GetItemID(index);
  const bool on = HitTest(point) == index;
  // Read afresh, because an idle update may have disabled the button while it was held down; the
  // test below then drops the command.
  UINT style = GetButtonStyle(index) & ~TBBS_PRESSED;
  SetButtonStyle(index, style);
  UpdateWindow();
  if (!on || (style & TBBS_DISABLED)) return;
  // The command goes to the frame as a menu's would (its state is checked
  // there once more before it runs).
  if (CFrameWnd* frame = GetParentFrame()) frame->PostMessage(WM_COMMAND, static_cast<WPARAM>(id), 0);
}

// Ends a press without sending the command, for instance when a dialog takes over, and then lets
// the default handling run.
void CToolBar::OnCancelMode() {
  if (tracking_ >= 0) {
    SetButtonStyle(tracking_, GetButtonStyle(tracking_) & ~TBBS_PRESSED);
    tracking_ = -1;
    if (GetCapture() == this) ReleaseCapture();
  }
  Default();
}

// One state serves all buttons; m_nIndex tells BarCmdUI which button to change and m_nID which
// command to ask about.
void CToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disable_if_no_handler) {
  BarCmdUI state(this, true);
  state.m_nIndexMax = static_cast<UINT>(GetCount());
  for (int i = 0; i < GetCount(); ++i) {
    if (items_[static_cast<size_t>(i)].style & TBBS_SEPARATOR) continue;
    state.m_nIndex = static_cast<UINT>(i);
    state.m_nID = items_[static_cast<size_t>(i)].id;
    state.DoUpdate(target, disable_if_no_handler);
  }
}

// ----------------------------------------------------------------- status bar

BEGIN_MESSAGE_MAP(CStatusBar, CControlBar)
  ON_WM_PAINT()
  ON_WM_SIZE()
  ON_MESSAGE(WM_SETTEXT, OnSetText)
  ON_MESSAGE(WM_GETTEXT, OnGetText)
  ON_MESSAGE(WM_GETTEXTLENGTH, OnGetTextLength)
END_MESSAGE_MAP()

CStatusBar::CStatusBar() = default;

CStatusBar::~CStatusBar() {
  if (font_ != 0) DeleteFont(font_);
}

BOOL CStatusBar::Create(CWnd* parent, LONG style, UINT id) {
  // The negative height asks for characters of 11 pixels without the leading, and 400 is normal
  // weight. A font from an earlier call is kept.
  if (font_ == 0) font_ = CreateFont(-11, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
  // The bar's height: the font's cell with room for the panes' edges.
  const HDC dc = win16::GetDC(0);
  const HFONT old = SelectFont(dc, font_);
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  SelectFont(dc, old);
  win16::ReleaseDC(0, dc);
  // A font cell of 13 gives 13 + 4 + 6 = 23. It is set before CreateBar, which has the frame lay
  // out its bars.
  m_cyDefault = static_cast<int16_t>(tm.tmHeight + 2 * kPaneMargin + 6);
  return CreateBar(parent, style, id);
}

// Needs the font from Create to measure the texts. An id without a text still gets its pane, but
// the result is then 0, so the caller can tell that a string is lacking.
BOOL CStatusBar::SetIndicators(const UINT* ids, int count) {
  items_.clear();
  const HDC dc = win16::GetDC(m_hWnd);
  const HFONT old = SelectFont(dc, font_);
  bool ok = true;
  for (int i = 0; i < count; ++i) {
    Item item;
    item.id = ids != nullptr ? ids[i] : ID_SEPARATOR;
    if (item.id != ID_SEPARATOR) {
      item.text = AfxLoadString(item.id).str();
      if (item.text.empty()) ok = false;
      // The low word of the extent is the width; Layout adds the margins and edges to it.
      item.width = static_cast<int16_t>(LOWORD(GetTextExtent(dc, item.text.c_str(),
                                                             static_cast<int16_t>(item.text.size()))));
    }
    items_.push_back(item);
  }
  SelectFont(dc, old);
  win16::ReleaseDC(m_hWnd, dc);
  if (!items_.empty()) {
    Item& first = items_.front();
    // The first pane takes the room the others leave, so its measured width does not matter.
    first.style |= SBPS_STRETCH | SBPS_NOBORDERS;
    if (first.id == ID_SEPARATOR) first.text = AfxLoadString(AFX_IDS_IDLEMESSAGE).str();
  }
  Layout();
  return ok;
}

// In a client area 400 wide, a last pane with a text width of 30 takes 30 + 4 + 2 = 36 and lies at
// 360 to 396. One of 24 before it lies at 326 to 356, and a stretching first pane gets 4 to 322.
void CStatusBar::Layout() {
  RECT client{0, 0, 0, 0};
  if (m_hWnd != 0) GetClientRect(&client);
  const int16_t top = 3, bottom = static_cast<int16_t>(client.bottom - 2);
  // The fixed panes from the right, then the stretching one takes the rest.
  int16_t right = static_cast<int16_t>(client.right - kPaneGap);
  int stretch = -1;
  for (int i = GetCount() - 1; i >= 0; --i) {
    Item& item = items_[static_cast<size_t>(i)];
    if (item.style & SBPS_STRETCH) {
      stretch = i;
      continue;
    }
    const int16_t width = static_cast<int16_t>(item.width + 2 * kPaneMargin + 2);
    item.rect = RECT{static_cast<int16_t>(right - width), top, right, bottom};
    right = static_cast<int16_t>(right - width - kPaneGap);
  }
  if (stretch >= 0) {
    int16_t left = kPaneGap;
    for (int i = 0; i < stretch; ++i) left = static_cast<int16_t>(items_[static_cast<size_t>(i)].rect.right + kPaneGap);
    // In a window too narrow for the fixed panes, right falls below left; the pane then becomes
    // empty instead of getting a negative width.
    items_[static_cast<size_t>(stretch)].rect = RECT{left, top, std::max(left, right), bottom};
  }
  if (m_hWnd != 0) Invalidate();
}

void CStatusBar::OnSize(UINT, int16_t, int16_t) { Layout(); }

// Claims the largest width an int16_t holds, whatever its panes need.
CSize CStatusBar::CalcFixedLayout(BOOL, BOOL) { return CSize{32767, m_cyDefault}; }

// Unlike the tool bar's search this includes separators, so ID_SEPARATOR finds the first such
// pane.
int CStatusBar::CommandToIndex(UINT id) const {
  for (int i = 0; i < GetCount(); ++i)
    if (items_[static_cast<size_t>(i)].id == id) return i;
  return -1;
}

UINT CStatusBar::GetItemID(int index) const {
  return index >= 0 && index < GetCount() ? items_[static_cast<size_t>(index)].id : 0;
}

void CStatusBar::GetItemRect(int index, RECT* rect) const {
  *rect = index >= 0 && index < GetCount() ? items_[static_cast<size_t>(index)].rect : RECT{};
}

// A null text clears the pane. The pane's width stays as it was, and an unchanged text returns 1
// without repainting.
BOOL CStatusBar::SetPaneText(int index, const char* text, BOOL update) {
  if (index < 0 || index >= GetCount()) return 0;
  Item& item = items_[static_cast<size_t>(index)];
  const std::string now = text != nullptr ? text : "";
  if (item.text == now) return 1;
  item.text = now;
  if (m_hWnd != 0) {
    InvalidateRect(&item.rect, 1);
    if (update) UpdateWindow();
  }
  return 1;
}

CString CStatusBar::GetPaneText(int index) const {
  return index >= 0 && index < GetCount() ? CString(items_[static_cast<size_t>(index)].text) : CString();
}

void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const {
  // An index out of range leaves the three results untouched, so a caller should set them
  // beforehand.
  if (index < 0 || index >= GetCount()) return;
  const Item& item = items_[static_cast<size_t>(index)];
  id = item.id;
  style = item.style;
  width = item.width;
}

// The width is that of the text alone; Layout adds 6 for margins and edges. The pane keeps its
// text.
void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width) {
  if (index < 0 || index >= GetCount()) return;
  Item& item = items_[static_cast<size_t>(index)];
  item.id = id;
  item.style = style;
  item.width = static_cast<int16_t>(width);
  Layout();
}

UINT CStatusBar::GetPaneStyle(int index) const {
  return index >= 0 && index < GetCount() ? items_[static_cast<size_t>(index)].style : 0;
}

// Repaints the one pane but does not lay out the bar, so a changed SBPS_STRETCH moves panes only
// at the next Layout.
void CStatusBar::SetPaneStyle(int index, UINT style) {
  if (index < 0 || index >= GetCount()) return;
  Item& item = items_[static_cast<size_t>(index)];
  if (item.style == style) return;
  item.style = style;
  if (m_hWnd != 0) InvalidateRect(&item.rect, 1);
}

void CStatusBar::OnPaint() {
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(m_hWnd, &ps);
  PaintBackground(dc);
  const HFONT old = SelectFont(dc, font_);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  for (const Item& item : items_) {
    // Each pane sunk into the bar; a disabled one shows no text.
    if (!(item.style & SBPS_NOBORDERS) || (item.style & SBPS_STRETCH))
      Edges(dc, item.rect, (item.style & SBPS_POPOUT) ? Highlight() : Shadow(),
            (item.style & SBPS_POPOUT) ? Shadow() : Highlight());
    if (item.style & SBPS_DISABLED) continue;
    // One pixel for the edge and two of margin put the text 3 pixels in, which matches the room
    // Layout adds on each side.
    RECT text = Inset(item.rect, 1);
    text.left = static_cast<int16_t>(text.left + kPaneMargin);
    DrawText(dc, item.text.c_str(), static_cast<int16_t>(item.text.size()), &text,
             DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  SelectFont(dc, old);
  EndPaint(m_hWnd, &ps);
}

LRESULT CStatusBar::OnSetText(WPARAM, LPARAM lparam) {
  // The frame's messages: the first pane's text.
  const char* text = lparam != 0 ? reinterpret_cast<const char*>(lparam) : "";
  // Goes through SetPaneText, so a repeated message does not flicker.
  if (!items_.empty()) SetPaneText(0, text);
  return 1;
}

LRESULT CStatusBar::OnGetText(WPARAM wparam, LPARAM lparam) {
  if (lparam == 0 || wparam == 0) return 0;
  const std::string text = items_.empty() ? std::string() : items_.front().text;
  // The buffer size counts the closing null: a text of 20 with a size of 10 gives 9 characters and
  // the null, and returns 9. A size of 0 was turned away above, so the subtraction cannot wrap.
  const size_t n = std::min<size_t>(text.size(), wparam - 1u);
  std::memcpy(reinterpret_cast<char*>(lparam), text.data(), n);
  reinterpret_cast<char*>(lparam)[n] = 0;
  return static_cast<LRESULT>(n);
}

LRESULT CStatusBar::OnGetTextLength(WPARAM, LPARAM) {
  // Counts without the closing null, so a caller needs one byte more for WM_GETTEXT.
  return items_.empty() ? 0 : static_cast<LRESULT>(items_.front().text.size());
}

void CStatusBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disable_if_no_handler) {
  BarCmdUI state(this, false);
  state.m_nIndexMax = static_cast<UINT>(GetCount());
  for (int i = 0; i < GetCount(); ++i) {
    const UINT id = items_[static_cast<size_t>(i)].id;
    // A separator pane has no command, so its text, such as the frame's messages, is left alone by
    // idle updates.
    if (id == ID_SEPARATOR) continue;
    state.m_nIndex = static_cast<UINT>(i);
    state.m_nID = id;
    state.DoUpdate(target, disable_if_no_handler);
  }
}

}  // namespace winfw
