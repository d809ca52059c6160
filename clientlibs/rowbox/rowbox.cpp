// ROWBOX: the control window, its list pane, the type-ahead box and the
// library's exports, on the class library layer.
//
// Each control is a CVirtualListCtrl whose window holds a vertical scroll bar
// and a CVirtualListPane that shows the rows. The pane keeps only the keys of
// its visible rows and of its selected rows; every key comes from the owner
// through AskOwner, and every row is painted by the owner's draw callback.
#include "clientlibs/rowbox/rowbox.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "clientlibs/rowbox/rowbox_internal.h"
#include "platform/win16/controls.h"
#include "platform/win16/cursor.h"
#include "platform/win16/dialogs.h"
#include "platform/win16/global_memory.h"
#include "platform/win16/modules.h"
#include "platform/winfw/winfw.h"

using namespace win16;
using namespace winfw;

namespace rowbox {

bool SameKey(const ListKey& a, const ListKey& b) { return std::memcmp(a.bytes, b.bytes, 7) == 0; }

// A zero key means "no item" throughout the library. It ends walks through the owner's list, marks
// an unset anchor or range end, and is what a row outside the page gives, so an owner cannot use
// it for a real item.
bool IsZeroKey(const ListKey& key) {
  static const ListKey zero;
  return SameKey(key, zero);
}

// The numbers are laid out low byte first whatever the machine's own byte order.
// MakeKey(0x01020304, 5, 0x0607) gives the bytes 04 03 02 01 05 07 06, and KeyFirst turns the
// first four back into 0x01020304.
ListKey MakeKey(uint32_t first, uint8_t second, uint16_t third) {
  ListKey key;
  for (int i = 0; i < 4; ++i) key.bytes[i] = static_cast<uint8_t>(first >> (8 * i));
  key.bytes[4] = second;
  key.bytes[5] = static_cast<uint8_t>(third);
  key.bytes[6] = static_cast<uint8_t>(third >> 8);
  return key;
}

uint32_t KeyFirst(const ListKey& key) {
  uint32_t first = 0;
  for (int i = 0; i < 4; ++i) first |= static_cast<uint32_t>(key.bytes[i]) << (8 * i);
  return first;
}

namespace {

constexpr WORD VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
constexpr int16_t kScrollLimit = 32700;
constexpr UINT kAutoScrollTimer = 1;
// Values for the pane's last_move. KeyboardExtend compares them to see whether a Shift move
// repeats the one before; the timer and click values differ from both Shift values, so a Shift key
// after a drag or a click works its range out anew.
constexpr int16_t kMoveShiftUp = 150, kMoveShiftDown = 140, kMoveTimerUp = 100,
                  kMoveTimerDown = 110, kMoveClick = -1;
constexpr LONG WS_CLIPCHILDREN = 0x02000000;
constexpr LONG DS_SETFONT = 0x40, ES_AUTOHSCROLL = 0x80;
constexpr int16_t SM_CXFULLSCREEN = 16, SM_CYFULLSCREEN = 17;

// A count as the 16-bit answers give it: never negative, at most 32767, and
// a list with items never answers 0.
constexpr int kMaxCountAnswer = 32767;
// Clamping comes before the cast: a count of 65,536 cast straight to 16 bits would be 0, and a
// million would be 16,960, while both are answered here as 32,767.
int16_t CountAnswer(intptr_t count) {
  return static_cast<int16_t>(std::clamp<intptr_t>(count, 0, kMaxCountAnswer));
}

// The one all-zero key of the library: every NULL answer of the owner becomes it.
ListKey ZeroKey;

// Orders keys by raw bytes for the maps, which has nothing to do with the order of the list.
// Because the low byte comes first, the key of number 256 sorts before that of number 1. Only the
// owner can say which item follows another.
struct KeyLess {
  bool operator()(const ListKey& a, const ListKey& b) const {
    return std::memcmp(a.bytes, b.bytes, 7) < 0;
  }
};

// One key in the selection list.
class CKeyNode : public CObject {
 public:
  // The selection list holds plain pointers, so a node has to be deleted by hand wherever it is
  // taken off the list.
  explicit CKeyNode(const ListKey& k) : key(k) {}
  ListKey key;
};

class CVirtualListCtrl;
class CTypeAheadDlg;

// The pane inside a control: its page of keys, the single-selection caret,
// and the multiple selection with its anchor, range end and pending range.
class CVirtualListPane : public CWnd {
 public:
  explicit CVirtualListPane(CVirtualListCtrl* control);
  ~CVirtualListPane() override;

  int16_t visible_rows = 0;
  int16_t client_height = 0;
  CVirtualListCtrl* control;
  int16_t row_height;
  // The selected key in single selection. Scroll keeps it when its row leaves the page and sets
  // caret_row to -1, so the selection can outlive its visibility; FillPage clears it when a row
  // that was showing is no longer on the new page.
  ListKey current;
  int16_t caret_row = -1;
  // Keys of neighbouring items, top row first. It holds at most max(visible_rows, 1) keys once a
  // fill or scroll step is done, and fewer when the list is shorter than the pane.
  std::deque<ListKey> page;
  // Zero when no timer runs. The sign gives the side the mouse left the pane by (positive is
  // below) and the size gives the speed, 1 or 2.
  int16_t auto_scroll = 0;
  CPtrList selection{10};  // CKeyNode*, in the order selected
  // The fixed end of a multiple selection. SelectRow and a Ctrl click set it; extending a range
  // moves range_end and leaves this where it was.
  ListKey anchor;
  ListKey range_end;
  // Which way the range lies from the anchor: 1 towards the first item (walked with RBC_PREV), -1
  // towards the last (walked with RBC_NEXT), 0 not known. The sign is the opposite of what row
  // numbers suggest.
  int16_t direction = 0;
  // The anchor for which an Extend with replace has already cleared the keys outside the range. A
  // zero key here makes the next such Extend clear them again.
  ListKey saved_anchor;
  int16_t last_move = 0;
  // Set by Shift+Home (-1, from the anchor to the first item) or Shift+End (1, to the last) when
  // the anchor is not on the page. While it is set, the selection list lacks the keys between the
  // page and the anchor, so code that needs them all calls ResolvePending first.
  int16_t pending = 0;
  int16_t drag_value = 0;
  int16_t dragging = 0;
  int16_t drag_started = 0;
  HWND drag_target_window = 0;
  HCURSOR saved_cursor = 0;
  HCURSOR cursors[3] = {};  // no drop, several items, one item
  CVirtualListCtrl* drag_target = nullptr;
  // Guards FillPage against itself: the owner's callback runs in the middle of a fill and may call
  // an export that would fill the page again.
  int16_t filling = 0;
  UINT timer_ms = 0;

  void FillPage(const ListKey* top);
  int16_t Scroll(WPARAM code);
  void SelectRow(int16_t row);
  void SetCurrentKey(const ListKey& key);
  void Reset();
  int16_t RowOfKey(const ListKey& key) const;
  int16_t RowOfKeyWithRefill(const ListKey& key);
  ListKey KeyOfRow(int row) const {
    return row >= 0 && static_cast<size_t>(row) < page.size() ? page[static_cast<size_t>(row)]
                                                              : ZeroKey;
  }
  // An empty page gives 0 as well, not -1. Callers can pass the result on, because KeyOfRow(0) of
  // an empty page is the zero key.
  int16_t LastRow() const { return static_cast<int16_t>(std::max<int>(0, page.size() - 1)); }
  void DrawRow(HDC dc, int16_t row, BOOL selected, WORD action);
  void RepaintRowOfKey(const ListKey& key, WORD action);
  bool IsSelected(const ListKey& key) const;
  // Adds or removes one key of the selection and tells the owner; returns
  // whether it was selected before. Does not repaint.
  bool SetSel(bool select, const ListKey& key);
  // SetSel when the state differs, with the row repainted.
  void ChangeSel(bool select, const ListKey& key);
  void EmptySelection();
  int SelectionCount() const { return selection.GetCount(); }
  BOOL SelItemRange(const ListKey& from, const ListKey& to, bool select, bool clear_first,
                    int16_t* dir);
  void ResolvePending();
  void Extend(const ListKey& end, bool replace);
  void KeyboardExtend(const ListKey& end, int16_t move);
  int16_t ShiftKeyMove(WPARAM vk);
  void FindText(const char* text);

  void OnPaint();
  // Moves the page's rows on the screen by dy pixels (a row scrolled).
  void ScrollRows(int16_t dy);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnSize(UINT type, int cx, int cy);
  void OnTimer(UINT id);
  void OnChar(UINT ch, UINT repeat, UINT flags);
  void OnCancelMode();
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnRButtonDown(UINT flags, CPoint point);
  UINT OnGetDlgCode() { return DLGC_WANTALLKEYS; }

 private:
  void ResizeRows();
  void ClickSelect(int16_t row, const ListKey& key);
  void DragLoop(CPoint press);
  HCURSOR ItemsCursor();
  void KillAutoScroll();
  void EnteredPage(const ListKey& key, bool at_top);

  // Must stay in step with the selection list: each key here has one node there. It makes
  // IsSelected a lookup rather than a walk and gives SetSel the position to remove, while the list
  // itself keeps the order in which keys were selected.
  std::map<ListKey, POSITION, KeyLess> selected_;  // the selection list's nodes by key

  DECLARE_MESSAGE_MAP()
};

class CVirtualListCtrl : public CWnd {
 public:
  CVirtualListCtrl();
  ~CVirtualListCtrl() override;

  CVirtualListPane* pane = nullptr;
  CScrollBar scroll_bar;
  // Set for as long as the box's modal loop runs. It blocks a second box and keeps FindListControl
  // from deleting the control under the running loop.
  CTypeAheadDlg* type_ahead = nullptr;
  ListDataProc data = nullptr;
  ListDrawProc draw = nullptr;
  int16_t multiple = 0;
  int16_t created = 0;
  int16_t row_height = 0;
  int32_t item_count = 0;
  uint32_t user_value = 0;
  CFont* font = nullptr;
  // One global block lent to the owner for both the data and the draw callback. The owner gets a
  // copy of the key there, so writing to it cannot change the page or the selection, and its
  // contents hold only until the next call.
  HGLOBAL key_block = 0;

  // Calls the owner's data callback with a copy of `key` in the key block.
  // Key codes answered with zero give the ZeroKey's address.
  intptr_t AskOwner(uint32_t code, const ListKey* key, intptr_t param);
  // Use this with key codes alone, since AskOwner turns a zero answer into the ZeroKey's address
  // for those and into a null pointer for others. The key is copied at once, which lets an owner
  // answer every call from one static buffer.
  ListKey AskKey(uint32_t code, const ListKey* key, intptr_t param = 0) {
    return *reinterpret_cast<const ListKey*>(AskOwner(code, key, param));
  }
  ListKey* KeyBlock() { return static_cast<ListKey*>(GlobalLock(key_block)); }
  WORD Id() const { return GetWindowWord(m_hWnd, GWW_ID); }
  void Recount();
  // The thumb stands for the index of the top row. A scroll bar's range is
  // 16 bits, so for a list whose rows beyond a page (the span) are more than
  // the range holds, the thumb's position is the index scaled to the range,
  // and a position the user gives back is scaled to an index.
  int32_t thumb_count = 0;  // the count the range was last set from
  int32_t thumb_index = 0;
  // The range ends at the last index that can be a top row. For 1,000 items and 20 rows it is 0 to
  // 980; for a million items it stops at kScrollLimit and SetThumb begins to scale.
  void SetThumbRange(int32_t count, int32_t rows) {
    thumb_count = std::max<int32_t>(0, count);
    const int32_t top = std::max<int32_t>(0, std::min<int32_t>(kScrollLimit, thumb_count - rows));
    scroll_bar.SetScrollRange(0, static_cast<int16_t>(top), FALSE);
  }
  int32_t ThumbSpan() const;
  // The exact index is kept in thumb_index, and only the position is rounded. With a million items
  // and 20 rows the span is 999,980, so index 500,000 lands on position 16,350. The product passes
  // 32 bits, hence the 64-bit step. Line scrolls add to thumb_index, so they add up correctly even
  // when the thumb does not visibly move.
  void SetThumb(int32_t index) {
    const int32_t span = ThumbSpan();
    thumb_index = std::clamp<int32_t>(index, 0, span > kScrollLimit ? span : thumb_count);
    const int32_t pos =
        span > kScrollLimit
            ? static_cast<int32_t>((static_cast<int64_t>(thumb_index) * kScrollLimit + span / 2) / span)
            : std::min<int32_t>(thumb_index, kScrollLimit);
    scroll_bar.SetScrollPos(static_cast<int16_t>(pos), TRUE);
  }
  // The inverse of SetThumb's scaling, as near as 16 bits allow. For a span of 999,980, position
  // 16,350 gives index 499,990; neighbouring positions are about 30 items apart, so dragging the
  // thumb cannot reach every item as top row.
  int32_t IndexOfThumb(int16_t pos) const {
    const int32_t span = ThumbSpan();
    const int32_t p = std::clamp<int32_t>(pos, 0, kScrollLimit);
    return span > kScrollLimit ? static_cast<int32_t>(static_cast<int64_t>(p) * span / kScrollLimit)
                               : p;
  }
  int16_t ScrollAndThumb(WPARAM code);

  int OnCreate(CREATESTRUCT* cs);
  void OnSize(UINT type, int cx, int cy);
  void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnChar(UINT ch, UINT repeat, UINT flags);
  void OnKeyDown(UINT vk, UINT repeat, UINT flags);
  UINT OnGetDlgCode() { return DLGC_WANTALLKEYS; }
  LRESULT OnCloseFind(WPARAM, LPARAM);

 private:
  void OpenTypeAhead(char first);

  DECLARE_MESSAGE_MAP()
};

// The type-ahead box: an edit field over the list's parent; each change of
// its text asks the owner where to move the list.
class CTypeAheadDlg : public CDialog {
 public:
  CTypeAheadDlg(CWnd* parent, char first, const char* caption, CVirtualListCtrl* control);

  int16_t closed_by_focus = 0;
  // Set before EndDialog by OK and Cancel, so that the edit field losing the focus while the box
  // closes is not taken for the user clicking elsewhere.
  int16_t ended = 0;
  char text[80] = {};
  char caption[80] = {};
  CVirtualListCtrl* control;

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void OnEditChange();
  LRESULT OnUser101(WPARAM, LPARAM) { return 0; }
  void OnEditKillFocus();
  void OnDestroy() {}

  DECLARE_MESSAGE_MAP()
};

// Every control the library made, newest first.
CPtrList LiveControlList(10);

class CVirtualListApp : public CWinApp {
 public:
  CVirtualListApp() : CWinApp("rowbox.dll") {}
  BOOL InitInstance() override {
    SetDialogBkColor(RGB(192, 192, 192), RGB(0, 0, 0));
    return TRUE;
  }
  // Deletes, head first, every control still alive.
  int ExitInstance() override;
};
CVirtualListApp theApp;

std::string ClassName;  // the module's window class, registered on first use

int CVirtualListApp::ExitInstance() {
  // The control is taken off the list before it is deleted, so the loop moves on whatever the
  // destructor does, and window messages sent during destruction find no entry for it.
  while (!LiveControlList.IsEmpty())
    delete static_cast<CVirtualListCtrl*>(LiveControlList.RemoveHead());
  // With the name empty, RegisterListClass registers the class again, which lets controls be
  // created after a WEP call.
  ClassName.clear();  // the class goes with the base's exit
  return CWinApp::ExitInstance();
}
int16_t PendingCx = 0, PendingCy = 0;  // a size that arrived before creation finished

// Controls and panes share this class. CS_DBLCLKS is required for the pane to receive
// WM_LBUTTONDBLCLK, on which it activates an item.
bool RegisterListClass() {
  if (!ClassName.empty()) return true;
  const char* name = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(0, MAKEINTRESOURCE(IDC_ARROW)),
                                         GetStockObject(LTGRAY_BRUSH), 0);
  if (name == nullptr) return false;
  ClassName = name;
  return true;
}

// ---------------------------------------------------------------- the control

BEGIN_MESSAGE_MAP(CVirtualListCtrl, CWnd)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_WM_VSCROLL()
  ON_WM_CHAR()
  ON_WM_KEYDOWN()
  ON_WM_GETDLGCODE()
  ON_MESSAGE(WM_RBCLOSEFIND, OnCloseFind)
END_MESSAGE_MAP()

CVirtualListCtrl::CVirtualListCtrl() { key_block = GlobalAlloc(GMEM_DDESHARE | GMEM_ZEROINIT, 8); }

CVirtualListCtrl::~CVirtualListCtrl() {
  if (key_block) GlobalFree(key_block);
  key_block = 0;
  delete font;
  font = nullptr;
  // The window goes before the pane object, because destroying it takes the pane's child window
  // down too and that window's messages still need the object.
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow();
  delete pane;
}

// Every question to the owner but RBGETCOUNT's passes through here. The callback may call the
// library's exports and so come back into this control before it answers; values read from the
// page or the selection before the call may be out of date after it.
intptr_t CVirtualListCtrl::AskOwner(uint32_t code, const ListKey* key, intptr_t param) {
  ListKey* block = nullptr;
  if (key) {
    block = KeyBlock();
    *block = *key;
  }
  const intptr_t answer = data ? data(Id(), code, block, param) : 0;
  if (block) GlobalUnlock(key_block);
  if (answer) return answer;
  // Codes that ask for a key never give null, so AskKey can read through the answer without a
  // test. A missing callback looks the same as an owner with no items.
  const bool key_code = code == RBC_FIRST || code == RBC_NEXT || code == RBC_LAST ||
                        code == RBC_PREV || code == RBC_ATINDEX || code == RBC_FIND;
  return key_code ? reinterpret_cast<intptr_t>(&ZeroKey) : 0;
}

void CVirtualListCtrl::Recount() {
  // The whole answer is kept: a count cut to its low 16 bits would put the
  // thumb of a list of a million items at 16960.
  item_count = static_cast<int32_t>(
      std::clamp<intptr_t>(AskOwner(RBC_COUNT, nullptr, 0), 0, INT32_MAX));
  const int16_t rows = pane ? pane->visible_rows : 0;
  SetThumbRange(item_count, rows);
  SetThumb(thumb_index);
  scroll_bar.EnableWindow(item_count != 0);
}

int32_t CVirtualListCtrl::ThumbSpan() const {
  return std::max<int32_t>(0, thumb_count - (pane ? pane->visible_rows : 0));
}

// The thumb moves by the rows that really came onto the page, not by those asked for, so it stands
// still when the owner has no further item. Scroll reports 0 for the jumps to either end, which is
// why those set the thumb themselves.
int16_t CVirtualListCtrl::ScrollAndThumb(WPARAM code) {
  const int16_t scrolled = pane->Scroll(code);
  if (code == SB_TOP)
    SetThumb(0);
  else if (code == SB_BOTTOM)
    SetThumb(item_count);
  else
    SetThumb(thumb_index + scrolled);
  return scrolled;
}

int CVirtualListCtrl::OnCreate(CREATESTRUCT*) {
  // The scroll bar must exist before Recount sets its range, and the pane before Recount reads its
  // row count. The first Reset runs with no height yet, so it fetches a single key; the real page
  // is filled by the OnSize call below.
  if (!scroll_bar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(0, 0, 0, 0), this, 0)) return -1;
  pane = new (std::nothrow) CVirtualListPane(this);
  if (!pane || !pane->CreateEx(0, ClassName.c_str(), "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, m_hWnd, 0))
    return -1;
  pane->Reset();
  Recount();
  Invalidate();
  // From here on OnSize lays the children out. Until then it can only store the size, since the
  // scroll bar and pane may not exist.
  created = 1;
  OnSize(0, PendingCx, PendingCy);
  return 0;
}

void CVirtualListCtrl::OnSize(UINT, int cx, int cy) {
  if (!created) {
    PendingCx = static_cast<int16_t>(cx);
    PendingCy = static_cast<int16_t>(cy);
    return;
  }
  const int16_t bar = GetSystemMetrics(SM_CXVSCROLL);
  scroll_bar.MoveWindow(static_cast<int16_t>(cx - bar), 0, bar, static_cast<int16_t>(cy));
  // Moving the pane sends it WM_SIZE, where it works out visible_rows. FillPage below depends on
  // that number, so the move has to come first.
  pane->MoveWindow(0, 0, static_cast<int16_t>(std::max(0, cx - bar)), static_cast<int16_t>(cy));
  scroll_bar.ShowWindow(SW_SHOW);
  pane->ShowWindow(SW_SHOW);
  pane->FillPage(nullptr);
}

void CVirtualListCtrl::OnVScroll(UINT code, UINT pos, CScrollBar*) {
  if (code == 5) return;  // SB_THUMBTRACK: nothing until the thumb is released
  // When the owner has no key for the index the page stays as it is, and the ScrollAndThumb call
  // at the end still has a purpose: Scroll does nothing for this code and returns 0, so the thumb
  // is put back at the old thumb_index.
  if (code == SB_THUMBPOSITION) {
    // The index goes to the owner whole: past 65,535 it fills the high word.
    const int32_t index = IndexOfThumb(static_cast<int16_t>(pos));
    const ListKey key = AskKey(RBC_ATINDEX, nullptr, index);
    if (!IsZeroKey(key)) {
      pane->FillPage(&key);
      pane->Invalidate();
      SetThumb(index);
    }
  }
  ScrollAndThumb(code);
}

LRESULT CVirtualListCtrl::OnCloseFind(WPARAM, LPARAM) {
  // The box's modal run ends when its window is gone; OpenTypeAhead then
  // deletes it.
  // The focus comes back to the list first: the box's field losing it to
  // its own destruction would leave it nowhere.
  if (type_ahead && type_ahead->m_hWnd) SetFocus();
  // Tested again because taking the focus above can already have run the box's kill-focus handler,
  // which ends the dialog.
  if (type_ahead && type_ahead->m_hWnd) type_ahead->DestroyWindow();
  return 0;
}

void CVirtualListCtrl::OnKeyDown(UINT key, UINT, UINT) {
  // The control claims all keys through WM_GETDLGCODE, so the dialog manager no longer moves the
  // focus on Tab and it has to be done here. With Shift down the search goes backwards.
  if (key == VK_TAB) {
    const HWND next = GetNextDlgTabItem(::win16::GetParent(m_hWnd), m_hWnd, GetKeyState(VK_SHIFT) < 0);
    if (next) ::win16::SetFocus(next);
    return;
  }
  if (key != VK_PRIOR && key != VK_NEXT && key != VK_END && key != VK_HOME && key != VK_UP &&
      key != VK_DOWN && key != VK_LEFT && key != VK_RIGHT)
    return;
  CVirtualListPane& p = *pane;
  // Multiple selection has its own key handling in the pane, which reports the rows scrolled. Home
  // and End report 0 there, so the thumb is set to the end directly.
  if (multiple) {
    const int16_t scrolled = p.ShiftKeyMove(key);
    if (key == VK_HOME)
      SetThumb(0);
    else if (key == VK_END)
      SetThumb(item_count);
    else
      SetThumb(std::max<int32_t>(0, std::min<int32_t>(thumb_index + scrolled, item_count)));
    return;
  }
  if (key == VK_LEFT || key == VK_RIGHT) return;
  int16_t row = p.RowOfKeyWithRefill(p.current);
  switch (key) {
    case VK_PRIOR:
      // The highlight is taken off before scrolling because Scroll moves the pixels already on the
      // screen; a row still drawn as selected would be carried along with them. Home and End need
      // no such step, as they repaint the whole pane.
      p.SelectRow(-1);
      ScrollAndThumb(SB_PAGEUP);
      p.SelectRow(0);
      p.UpdateWindow();
      break;
    case VK_NEXT:
      p.SelectRow(-1);
      ScrollAndThumb(SB_PAGEDOWN);
      p.SelectRow(p.LastRow());
      p.UpdateWindow();
      break;
    case VK_END:
      ScrollAndThumb(SB_BOTTOM);
      p.SelectRow(p.LastRow());
      p.Invalidate();
      break;
    case VK_HOME:
      ScrollAndThumb(SB_TOP);
      p.SelectRow(0);
      p.Invalidate();
      break;
    case VK_UP:
      if (row < 0) row = 0;
      if (row > 0) {
        --row;
      } else {
        p.SelectRow(-1);
        ScrollAndThumb(SB_LINEUP);
        p.UpdateWindow();
      }
      p.SelectRow(row);
      break;
    case VK_DOWN:
      if (row < 0) row = 0;
      if (row == p.LastRow()) {
        p.SelectRow(-1);
        ScrollAndThumb(SB_LINEDOWN);
        p.UpdateWindow();
      }
      // After a scroll the new item is in the last row, and the limit keeps the selection there.
      // With 20 rows and the caret in row 19, row + 1 is 20 and is cut to 19; from row 5 it simply
      // becomes 6.
      row = std::min<int16_t>(static_cast<int16_t>(row + 1), p.LastRow());
      p.SelectRow(row);
      break;
  }
  AskOwner(RBC_SELCHANGE, nullptr, 0);
}

void CVirtualListCtrl::OnChar(UINT ch, UINT, UINT) {
  if (ch == 27 || ch == 9) {
    const WORD shift = GetKeyState(VK_SHIFT) < 0 ? 1 : 0;
    // The low word tells whether Shift was down and the high word is the character, so the owner
    // can tell Tab from Shift+Tab.
    AskOwner(RBC_TABESC, nullptr, MAKELPARAM(shift, static_cast<WORD>(ch)));
    return;
  }
  if (ch == 13) {
    if (!multiple) {
      if (!IsZeroKey(pane->current)) {
        const ListKey key = pane->current;
        AskOwner(RBC_ACTIVATE, &key, 0);
      }
    } else {
      // The first key in order of selection is activated, which need not be the topmost one. A
      // pending range is walked out beforehand, and that can ask the owner about every item up to
      // the end of the list.
      if (pane->pending) pane->ResolvePending();
      if (!pane->selection.IsEmpty()) {
        const ListKey first = static_cast<CKeyNode*>(pane->selection.GetHead())->key;
        AskOwner(RBC_ACTIVATE, &first, 0);
      }
    }
    return;
  }
  // Backspace, Space and codes beyond one byte never open the box; other characters, including
  // control characters not handled above, do.
  if (ch == 8 || ch == 32 || ch == 0 || ch > 0xFF) return;
  OpenTypeAhead(static_cast<char>(ch));
}

void CVirtualListCtrl::OpenTypeAhead(char first) {
  if (type_ahead) return;  // one box per control
  const auto* caption = reinterpret_cast<const char*>(AskOwner(RBC_FINDCAPTION, nullptr, 0));
  auto* box = new (std::nothrow) CTypeAheadDlg(GetParent(), first, caption, this);
  if (!box) return;  // the character is lost
  type_ahead = box;
  // Runs a message loop until the box ends, so keys, paints and calls to the exports reach this
  // control meanwhile. type_ahead has to be set before it, because OnCloseFind and FindListControl
  // look at it during the loop.
  box->DoModal();
  // The box goes first (its window with it, and the activation it held),
  // then the focus comes back to the list.
  const bool by_focus = box->closed_by_focus != 0;
  delete box;
  type_ahead = nullptr;
  // If the box closed because the focus went elsewhere, the focus is left where the user put it.
  // The window is checked because the control's own window can be gone by now.
  if (!by_focus && m_hWnd) SetFocus();
}

// ---------------------------------------------------------------- the type-ahead box

const DialogItem kTypeAheadItems[] = {
    {"edit", "", kTypeAheadEdit, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 3,
     5, 77, 12}};
// The box has no caption bar; its font would be 8-point MS Sans Serif where
// templates carry fonts.
const DialogTemplate kTypeAheadBox = {WS_POPUP | WS_VISIBLE | DS_MODALFRAME | DS_SETFONT, 0, 0, 83,
                                      21, "", kTypeAheadItems, 1};

BEGIN_MESSAGE_MAP(CTypeAheadDlg, CDialog)
  ON_EN_CHANGE(kTypeAheadEdit, OnEditChange)
  ON_MESSAGE(WM_USER + 101, OnUser101)
  ON_EN_KILLFOCUS(kTypeAheadEdit, OnEditKillFocus)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CTypeAheadDlg::CTypeAheadDlg(CWnd* parent, char first, const char* caption_text,
                             CVirtualListCtrl* owner)
    : CDialog(kTypeAheadTemplate, parent), control(owner) {
  text[0] = first;
  text[1] = '\0';
  if (caption_text) {
    std::strncpy(caption, caption_text, sizeof caption - 1);
    caption[sizeof caption - 1] = '\0';
  }
}

BOOL CTypeAheadDlg::OnInitDialog() {
  // Centred over the parent's client area, and kept on the screen.
  RECT parent_client, box;
  // The box is centred on its client size. For a parent 400 pixels wide and a box of 166, the left
  // edge is (400 - 166) / 2 = 117 in the parent's coordinates, which ClientToScreen then turns
  // into a screen position.
  m_pParentWnd->GetClientRect(&parent_client);
  GetClientRect(&box);
  const int box_w = box.right - box.left, box_h = box.bottom - box.top;
  POINT p{static_cast<int16_t>((parent_client.right - box_w) / 2),
          static_cast<int16_t>((parent_client.bottom - box_h) / 2)};
  m_pParentWnd->ClientToScreen(&p);
  int16_t full_x = GetSystemMetrics(SM_CXFULLSCREEN);
  int16_t full_y = GetSystemMetrics(SM_CYFULLSCREEN);
  if (full_x <= 0) full_x = GetSystemMetrics(SM_CXSCREEN);
  if (full_y <= 0)
    full_y = static_cast<int16_t>(GetSystemMetrics(SM_CYSCREEN) - GetSystemMetrics(SM_CYCAPTION));
  if (p.x < 0) p.x = 0;
  if (p.y < 0) p.y = 0;
  if (p.x >= full_x - box_w) p.x = static_cast<int16_t>(full_x - box_w);
  if (p.y >= full_y - box_h) p.y = static_cast<int16_t>(full_y - box_h);
  SetWindowPos(0, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // The first character is posted to the field as if typed, instead of being set as its text. It
  // arrives once the dialog runs, raises the same change notice as later typing, and so starts the
  // first search through OnEditChange.
  GetDlgItem(kTypeAheadEdit)->PostMessage(WM_CHAR, static_cast<uint8_t>(text[0]), 1);
  text[0] = '\0';
  if (caption[0]) SetWindowText(caption);
  // A modal dialog disables its owner window. Enabling it again lets the user click in the parent,
  // which takes the focus from the field and closes the box through OnEditKillFocus.
  m_pParentWnd->EnableWindow(TRUE);
  return TRUE;
}

void CTypeAheadDlg::OnEditChange() {
  GetDlgItem(kTypeAheadEdit)->GetWindowText(text, sizeof text);
  // Deleting the last character asks nothing and leaves the list where the previous search put it.
  if (!text[0]) return;
  control->pane->FindText(text);
}

void CTypeAheadDlg::OnOK() {
  GetDlgItem(kTypeAheadEdit)->GetWindowText(text, sizeof text);
  ended = 1;
  EndDialog(1);
}

void CTypeAheadDlg::OnCancel() {
  ended = 1;
  EndDialog(0);
}

void CTypeAheadDlg::OnEditKillFocus() {
  // Reached during OK or Cancel as well, where EndDialog has been called already. Otherwise the
  // loss of focus itself closes the box, and closed_by_focus tells OpenTypeAhead not to pull the
  // focus back.
  if (ended) return;
  closed_by_focus = 1;
  EndDialog(0);
}

// ---------------------------------------------------------------- the pane

BEGIN_MESSAGE_MAP(CVirtualListPane, CWnd)
  ON_WM_PAINT()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
  ON_WM_SIZE()
  ON_WM_TIMER()
  ON_WM_CHAR()
  ON_WM_CANCELMODE()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_RBUTTONDOWN()
  ON_WM_GETDLGCODE()
END_MESSAGE_MAP()

HINSTANCE hModule = 0;

CVirtualListPane::CVirtualListPane(CVirtualListCtrl* owner)
    : control(owner), row_height(owner->row_height) {
  cursors[0] = LoadCursor(hModule, MAKEINTRESOURCE(kCursorNoDrop));
  cursors[1] = LoadCursor(hModule, MAKEINTRESOURCE(kCursorItems));
  cursors[2] = LoadCursor(hModule, MAKEINTRESOURCE(kCursorItem));
}

CVirtualListPane::~CVirtualListPane() {
  EmptySelection();
  page.clear();
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow();
}

// With 16-pixel rows a height of 327 gives (327 + 8) / 16 = 20 rows and 328 gives 21. OnPaint
// rounds its last row in the same manner, so the two belong together.
void CVirtualListPane::ResizeRows() {
  // A last row at least half visible counts. A row height of 0 never
  // divides: the page then holds one row when the pane has any height.
  int rows = row_height > 0 ? (client_height + row_height - row_height / 2) / row_height : 0;
  if (rows == 0 && client_height > 0) rows = 1;
  visible_rows = static_cast<int16_t>(rows);
}

int16_t CVirtualListPane::RowOfKey(const ListKey& key) const {
  if (IsZeroKey(key)) return -1;
  for (size_t i = 0; i < page.size(); ++i)
    if (SameKey(page[i], key)) return static_cast<int16_t>(i);
  return -1;
}

// Used before a key press moves from a selected row that may have been scrolled away: if the key
// is not on the page, the page is filled again from it, so the move starts from the selection and
// not from what happens to be visible.
int16_t CVirtualListPane::RowOfKeyWithRefill(const ListKey& key) {
  const int16_t row = RowOfKey(key);
  if (row >= 0 || IsZeroKey(key)) return row;
  const ListKey top = key;
  FillPage(&top);
  Invalidate();
  return 0;
}

// A non-zero top becomes the first key without asking whether it still exists. With no top, the
// page keeps its position: keys the owner no longer has are dropped from the front until one
// exists, and with none left the fill starts at RBC_FIRST.
void CVirtualListPane::FillPage(const ListKey* top) {
  if (filling) return;
  filling = 1;
  const size_t wanted = static_cast<size_t>(std::max<int16_t>(visible_rows, 1));
  bool dropped_all = false;
  if (top && !IsZeroKey(*top)) {
    page.clear();
    page.push_back(*top);
  } else {
    const bool had = !page.empty();
    while (!page.empty() && !control->AskOwner(RBC_EXISTS, &page.front(), 0)) page.pop_front();
    dropped_all = had && page.empty();
  }
  ListKey start;
  if (!page.empty()) {
    start = page.front();
  } else {
    // Every key of the old page is gone, so the stored item count is surely out of date too and
    // the scroll bar is set anew.
    if (dropped_all) control->Recount();
    start = control->AskKey(RBC_FIRST, nullptr);
  }
  page.clear();
  if (!IsZeroKey(start)) {
    page.push_back(start);
    while (page.size() < wanted) {
      const ListKey next = control->AskKey(RBC_NEXT, &page.back());
      if (IsZeroKey(next)) break;
      page.push_back(next);
    }
    // Fewer items follow than the pane has rows, so the page is completed upwards. With 20 rows
    // and item 995 of 1,000 as top, six keys come from the first loop and 14 from this one, and
    // the page starts at item 981.
    while (page.size() < wanted) {
      const ListKey prev = control->AskKey(RBC_PREV, &page.front());
      if (IsZeroKey(prev)) break;
      page.push_front(prev);
    }
  }
  // Single selection has to follow its key onto the new page. If the key is gone from it, the
  // selection is dropped; if it sits in another row, caret_row is corrected, since SelectRow later
  // uses that number to take the highlight off.
  if (!control->multiple && caret_row != -1) {
    const int16_t row = RowOfKey(current);
    if (row < 0) {
      RECT rect{0, static_cast<int16_t>(caret_row * row_height), 0x7FFF,
                static_cast<int16_t>((caret_row + 1) * row_height)};
      current = ZeroKey;
      caret_row = -1;
      InvalidateRect(&rect);
    } else if (row != caret_row) {
      caret_row = row;
      RECT rect{0, static_cast<int16_t>(row * row_height), 0x7FFF,
                static_cast<int16_t>((row + 1) * row_height)};
      InvalidateRect(&rect);
    }
  }
  filling = 0;
}

// A key scrolled onto the page at the side a pending range extends to is
// selected; the anchor coming on ends the pending range.
void CVirtualListPane::EnteredPage(const ListKey& key, bool at_top) {
  if (!control->multiple || !pending) return;
  // Shift+End leaves the page at the end of the list with the range running up to the anchor, so
  // keys arriving at the top belong to it. After Shift+Home the same holds for keys arriving at
  // the bottom. Scrolling the other way adds nothing.
  const bool extends = at_top ? (pending == 1 && direction == -1) : (pending == -1 && direction == 1);
  if (!extends) return;
  if (!IsSelected(key)) {
    SetSel(true, key);
    RepaintRowOfKey(key, kDrawState);
  }
  if (SameKey(key, anchor)) pending = 0;
}

// Gives the number of rows moved, negative towards the first item, and 0 for jumps to either end.
// Page keys are replaced one at a time, one question to the owner for each, so the cost depends on
// the pane's height and not on the length of the list.
int16_t CVirtualListPane::Scroll(WPARAM code) {
  if (page.empty()) return 0;
  int16_t scrolled = 0;
  const size_t wanted = static_cast<size_t>(std::max<int16_t>(visible_rows, 1));
  if (code == SB_LINEUP || code == SB_PAGEUP) {
    const size_t times = code == SB_LINEUP ? 1 : page.size() + 1;
    for (size_t i = 0; i < times; ++i) {
      const ListKey prev = control->AskKey(RBC_PREV, &page.front());
      if (IsZeroKey(prev)) continue;  // asked again, as many times as requested
      page.push_front(prev);
      if (page.size() > wanted) page.pop_back();
      --scrolled;
      // The rows on the screen move with the page; the one uncovered is
      // painted when the pane is next painted.
      ScrollRows(row_height);
      EnteredPage(prev, true);
    }
    if (page.size() < wanted) FillPage(nullptr);
  } else if (code == SB_LINEDOWN || code == SB_PAGEDOWN) {
    // One step fewer than the page has rows: a full page of 20 moves by 19, so the item that was
    // last becomes the first and the user keeps a line of context.
    const size_t times = code == SB_LINEDOWN ? 1 : page.size() - 1;
    for (size_t i = 0; i < times; ++i) {
      const ListKey next = control->AskKey(RBC_NEXT, &page.back());
      if (IsZeroKey(next)) continue;
      page.push_back(next);
      ++scrolled;
      if (page.size() > wanted) {
        page.pop_front();
        ScrollRows(static_cast<int16_t>(-row_height));
      } else {
        // A page not yet full grows at its end: only the new row is painted.
        RECT rect{0, static_cast<int16_t>((page.size() - 1) * row_height), 0x7FFF,
                  static_cast<int16_t>(page.size() * row_height)};
        InvalidateRect(&rect);
      }
      EnteredPage(next, false);
    }
  } else if (code == SB_TOP) {
    page.clear();
    FillPage(nullptr);
  } else if (code == SB_BOTTOM) {
    // The last item is put in the bottom row and the page is built upwards from it with RBC_PREV,
    // so reaching the end of a million items takes about as many calls as filling one page.
    page.clear();
    const ListKey last = control->AskKey(RBC_LAST, nullptr);
    if (!IsZeroKey(last)) {
      page.push_back(last);
      while (page.size() < wanted) {
        const ListKey prev = control->AskKey(RBC_PREV, &page.front());
        if (IsZeroKey(prev)) break;
        page.push_front(prev);
      }
    }
    Invalidate();
  } else {
    return 0;
  }
  // current itself is kept when it leaves the page; only the row number becomes -1, and a later
  // scroll that brings the key back finds its row again.
  if (!control->multiple && !IsZeroKey(current)) caret_row = RowOfKey(current);
  return scrolled;
}

// Shifts what is on the screen instead of asking the owner to draw all rows again. Call it after
// the page has changed, with dy positive when a key was added at the top.
void CVirtualListPane::ScrollRows(int16_t dy) {
  // Only the page's rows move: below them the pane shows no item.
  const RECT rows{0, 0, 0x7FFF, static_cast<int16_t>(std::min<size_t>(page.size() * row_height, 0x7FFF))};
  win16::ScrollWindow(m_hWnd, 0, dy, &rows, &rows);
}

// The owner paints the whole row, selected look included, into a device context that carries the
// control's font if one is set. Nothing is drawn without a callback, without a row height or for a
// row outside the page, so callers may pass -1.
void CVirtualListPane::DrawRow(HDC dc, int16_t row, BOOL selected, WORD action) {
  if (row < 0 || static_cast<size_t>(row) >= page.size() || !control->draw || row_height <= 0)
    return;
  RECT rect;
  GetClientRect(&rect);
  rect.top = static_cast<int16_t>(row * row_height);
  rect.bottom = static_cast<int16_t>(rect.top + row_height);
  const HFONT old = control->font ? SelectFont(dc, control->font->m_hObject) : 0;
  ListKey* block = control->KeyBlock();
  *block = page[static_cast<size_t>(row)];
  control->draw(control->Id(), block, dc, rect, selected, action);
  GlobalUnlock(control->key_block);
  if (old) SelectFont(dc, old);
}

// Draws at once rather than waiting for WM_PAINT, and reads the selection state itself. The state
// must therefore be changed before this is called.
void CVirtualListPane::RepaintRowOfKey(const ListKey& key, WORD action) {
  const int16_t row = RowOfKey(key);
  if (row < 0) return;
  const HDC dc = GetDC();
  DrawRow(dc, row, IsSelected(key), action);
  ReleaseDC(dc);
}

bool CVirtualListPane::IsSelected(const ListKey& key) const {
  if (!control->multiple) return !IsZeroKey(current) && SameKey(current, key);
  return !IsZeroKey(key) && selected_.count(key) != 0;
}

// The owner hears RBC_SELCHANGE even when the state was already as asked, and once per key, so a
// long range means many calls. Loops that may meet selected keys use ChangeSel, which skips them.
bool CVirtualListPane::SetSel(bool select, const ListKey& key) {
  if (IsZeroKey(key)) return false;
  const auto it = selected_.find(key);
  const bool was = it != selected_.end();
  if (select && !was) {
    auto* node = new (std::nothrow) CKeyNode(key);
    if (node) selected_[key] = selection.AddTail(node);  // out of memory: stays unselected
  } else if (!select && was) {
    delete static_cast<CKeyNode*>(selection.GetAt(it->second));
    selection.RemoveAt(it->second);
    selected_.erase(it);
  }
  control->AskOwner(RBC_SELCHANGE, nullptr, 0);
  return was;
}

void CVirtualListPane::ChangeSel(bool select, const ListKey& key) {
  if (IsZeroKey(key) || IsSelected(key) == select) return;
  SetSel(select, key);
  RepaintRowOfKey(key, kDrawState);
}

void CVirtualListPane::EmptySelection() {
  while (!selection.IsEmpty()) delete static_cast<CKeyNode*>(selection.RemoveHead());
  selected_.clear();
}

void CVirtualListPane::SelectRow(int16_t row) {
  if (control->multiple) {
    const ListKey key = KeyOfRow(row);
    bool invalidated = false, row_was_selected = false;
    // A pending range may cover any number of rows on the screen, so everything is cleared and the
    // pane repainted as a whole. Without one, the rows that lose their highlight are redrawn
    // singly.
    if (pending) {
      pending = 0;
      EmptySelection();
      Invalidate();
      invalidated = true;
    } else {
      while (!selection.IsEmpty()) {
        auto* node = static_cast<CKeyNode*>(selection.RemoveHead());
        const ListKey old = node->key;
        delete node;
        // The key leaves the map before its row is repainted, because RepaintRowOfKey asks
        // IsSelected. The target row is skipped when it was already selected: it stays
        // highlighted, and redrawing it twice would flicker.
        selected_.erase(old);
        const int16_t at = RowOfKey(old);
        if (at >= 0 && at == row)
          row_was_selected = true;
        else if (at >= 0)
          RepaintRowOfKey(old, kDrawState);
      }
    }
    // Row -1 gives the zero key here, so SelectRow(-1) clears the anchor along with the selection.
    anchor = key;
    range_end = ZeroKey;
    if (!IsZeroKey(key)) SetSel(true, key);
    if (!invalidated && !row_was_selected && !IsZeroKey(key)) {
      const HDC dc = GetDC();
      DrawRow(dc, row, TRUE, kDrawState);
      ReleaseDC(dc);
    }
    return;
  }
  // Compares row numbers, not keys. That works because FillPage and Scroll bring caret_row into
  // line whenever the keys under the rows change.
  if (row == caret_row) return;
  const HDC dc = GetDC();
  if (caret_row != -1) DrawRow(dc, caret_row, 0, kDrawState);
  current = KeyOfRow(row);
  if (IsZeroKey(current)) {
    caret_row = -1;
  } else {
    caret_row = row;
    DrawRow(dc, row, 1, kDrawState);
  }
  ReleaseDC(dc);
}

void CVirtualListPane::SetCurrentKey(const ListKey& key) {
  SelectRow(-1);
  FillPage(&key);
  if (!control->multiple)
    SelectRow(RowOfKey(key));
  else
    SetSel(true, key);
  Invalidate();
  control->AskOwner(RBC_SELCHANGE, nullptr, 0);
}

void CVirtualListPane::Reset() {
  // The anchor, the range end and a pending range survive a reset.
  page.clear();
  EmptySelection();
  current = ZeroKey;
  caret_row = -1;
  FillPage(nullptr);
  Invalidate();
}

BOOL CVirtualListPane::SelItemRange(const ListKey& from, const ListKey& to, bool select,
                                    bool clear_first, int16_t* dir) {
  if (clear_first) {
    // A pending range is dropped, not walked: the keys it stands for are
    // about to be cleared anyway, and walking them could take the whole list.
    pending = 0;
    // The keys are copied out first so that the selection is already empty when the rows are
    // repainted; otherwise IsSelected would have them drawn as still selected.
    std::vector<ListKey> old;
    for (POSITION p = selection.GetHeadPosition(); p;)
      old.push_back(static_cast<CKeyNode*>(selection.GetNext(p))->key);
    EmptySelection();
    for (const ListKey& key : old) RepaintRowOfKey(key, kDrawState);
    if (!select) {
      Invalidate();
      return 1;
    }
  }
  if (*dir == 0) {
    if (SameKey(from, to)) {
      *dir = 1;
    } else {
      // The owner cannot say which of two keys comes first, so the search steps outwards from
      // `from` in both directions in turn. If `to` is three items further on, it is found after
      // five calls, whatever the length of the list. If it is not in the list at all, both walks
      // run to the ends.
      ListKey forward = from, backward = from;
      while (!IsZeroKey(forward) || !IsZeroKey(backward)) {
        if (!IsZeroKey(forward)) {
          forward = control->AskKey(RBC_NEXT, &forward);
          if (!IsZeroKey(forward) && SameKey(forward, to)) {
            *dir = -1;
            break;
          }
        }
        if (!IsZeroKey(backward)) {
          backward = control->AskKey(RBC_PREV, &backward);
          if (!IsZeroKey(backward) && SameKey(backward, to)) {
            *dir = 1;
            break;
          }
        }
      }
    }
  }
  // No path between the two keys was found, so nothing is selected.
  if (*dir == 0) return 0;
  const uint32_t step = *dir == 1 ? RBC_PREV : RBC_NEXT;
  ListKey key = from;
  while (!IsZeroKey(key)) {
    ChangeSel(select, key);
    if (SameKey(key, to)) return 1;
    key = control->AskKey(step, &key);
  }
  // The walk left the list without meeting `to`, as happens when the caller gives a direction that
  // leads away from it. The keys passed on the way have been changed already.
  return 0;
}

void CVirtualListPane::ResolvePending() {
  if (!pending) return;
  // A range towards the first item is walked with direction 1, one towards the last with -1. Keys
  // selected while they were on the page are met again and skipped by ChangeSel.
  direction = pending == -1 ? 1 : -1;
  const ListKey end = control->AskKey(pending == -1 ? RBC_FIRST : RBC_LAST, nullptr);
  int16_t dir = direction;
  SelItemRange(anchor, end, true, false, &dir);
}

void CVirtualListPane::Extend(const ListKey& end, bool replace) {
  if (replace) {
    if (SameKey(saved_anchor, anchor))
      replace = false;  // only the first Shift extension from a new anchor replaces
    else
      saved_anchor = anchor;
  } else {
    saved_anchor = ZeroKey;
  }
  // With no earlier range end to compare against, or one that equals the new end or the anchor,
  // there is nothing to shrink: the range is simply selected from the anchor.
  if (IsZeroKey(range_end) || SameKey(end, range_end) || SameKey(range_end, anchor)) {
    direction = 0;
    SelItemRange(anchor, end, true, replace, &direction);
    range_end = end;
    return;
  }
  // Where the new end and the old range end lie from the anchor: two cursors
  // step out from it in turn, remembering the keys they pass.
  std::vector<ListKey> ahead{anchor}, behind{anchor};
  // Signed distances from the anchor, positive towards the last item, with INT_MIN for not found
  // yet. With the anchor at item 10, the old end at 13 and the new end at 8, old_at becomes 3 and
  // new_at -2; items 10, 9 and 8 are then selected and 11, 12 and 13 released.
  int new_at = SameKey(end, anchor) ? 0 : INT_MIN;
  int old_at = SameKey(range_end, anchor) ? 0 : INT_MIN;
  bool forward_alive = true, backward_alive = true;
  while ((new_at == INT_MIN || old_at == INT_MIN) && (forward_alive || backward_alive)) {
    if (forward_alive) {
      const ListKey k = control->AskKey(RBC_NEXT, &ahead.back());
      if (IsZeroKey(k)) {
        forward_alive = false;
      } else {
        ahead.push_back(k);
        const int d = static_cast<int>(ahead.size()) - 1;
        if (new_at == INT_MIN && SameKey(k, end)) new_at = d;
        if (old_at == INT_MIN && SameKey(k, range_end)) old_at = d;
      }
    }
    if (backward_alive && (new_at == INT_MIN || old_at == INT_MIN)) {
      const ListKey k = control->AskKey(RBC_PREV, &behind.back());
      if (IsZeroKey(k)) {
        backward_alive = false;
      } else {
        behind.push_back(k);
        const int d = -(static_cast<int>(behind.size()) - 1);
        if (new_at == INT_MIN && SameKey(k, end)) new_at = d;
        if (old_at == INT_MIN && SameKey(k, range_end)) old_at = d;
      }
    }
  }
  if (new_at == INT_MIN) return;  // the new end is not in the list: nothing changes
  // The old range end is no longer in the list. A distance of 0 leaves just the anchor in the old
  // range, and the anchor is in the new one too, so nothing is released on its account.
  if (old_at == INT_MIN) old_at = 0;
  direction = new_at < 0 ? 1 : (new_at > 0 ? -1 : 0);
  const auto span = [&](int to) {
    std::vector<ListKey> keys;
    const std::vector<ListKey>& side = to >= 0 ? ahead : behind;
    for (int i = 0; i <= std::abs(to); ++i) keys.push_back(side[static_cast<size_t>(i)]);
    return keys;
  };
  const std::vector<ListKey> wanted = span(new_at);
  std::map<ListKey, bool, KeyLess> in_range;
  for (const ListKey& k : wanted) in_range[k] = true;
  for (const ListKey& k : wanted) ChangeSel(true, k);
  for (const ListKey& k : span(old_at))
    if (!in_range.count(k)) ChangeSel(false, k);
  if (replace) {
    // Keys selected outside the range, by Ctrl clicks for instance, go as well. They are collected
    // first because ChangeSel removes nodes from the very list this loop walks.
    std::vector<ListKey> others;
    for (POSITION p = selection.GetHeadPosition(); p;) {
      const ListKey& k = static_cast<CKeyNode*>(selection.GetNext(p))->key;
      if (!in_range.count(k)) others.push_back(k);
    }
    for (const ListKey& k : others) ChangeSel(false, k);
  }
  range_end = end;
}

void CVirtualListPane::KeyboardExtend(const ListKey& end, int16_t move) {
  // The shortcut for a held Shift key: only the keys between the old and the new range end are
  // asked for, so the cost does not grow with the distance to the anchor as it does in Extend.
  if (move == last_move && !IsZeroKey(range_end)) {
    // The previous Shift move went the same way: walk from the range end.
    const uint32_t step = move == kMoveShiftUp ? RBC_PREV : RBC_NEXT;
    const int16_t away_direction = move == kMoveShiftUp ? 1 : -1;
    if (direction == 0) direction = away_direction;
    // True when the move lengthens the range. With the anchor at 10 and the range end at 12, a
    // repeated Shift+Up shortens it: 12 is released and the walk stops at 11. Later moves reach 10
    // and then turn to selecting 9, 8 and so on.
    bool away = direction == away_direction;
    ListKey k = range_end;
    while (!SameKey(k, end)) {
      if (away) {
        k = control->AskKey(step, &k);
        if (IsZeroKey(k)) break;
        if (SameKey(k, anchor))
          pending = 0;
        else
          ChangeSel(true, k);
      } else if (SameKey(k, anchor)) {
        // Past the anchor the walk selects again; the anchor stays as it is.
        pending = 0;
        direction = away_direction;
        away = true;
      } else {
        ChangeSel(false, k);
        k = control->AskKey(step, &k);
        if (IsZeroKey(k)) break;
      }
    }
    range_end = end;
    return;
  }
  if (pending && !SameKey(end, anchor)) {
    const ListKey real = anchor;
    // The true anchor may be a million items away. The key just beyond the page stands in for it
    // while Extend runs, so the walk stays about a page long; the real anchor is put back
    // afterwards and the range remains pending.
    if (pending == -1) {
      if (!page.empty() && !SameKey(page.back(), anchor)) anchor = control->AskKey(RBC_NEXT, &page.back());
    } else if (!page.empty() && !SameKey(page.front(), anchor)) {
      anchor = control->AskKey(RBC_PREV, &page.front());
    }
    if (IsZeroKey(anchor)) anchor = real;
    Extend(end, true);
    anchor = real;
    direction = pending == -1 ? 1 : -1;
    return;
  }
  pending = 0;
  Extend(end, true);
}

int16_t CVirtualListPane::ShiftKeyMove(WPARAM vk) {
  // Moves start from the range end, the part of the range the user is moving, or from the anchor
  // when there is no range yet.
  const ListKey reference = IsZeroKey(range_end) ? anchor : range_end;
  int16_t ref_row = RowOfKeyWithRefill(reference);
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  int16_t scrolled = 0;
  int16_t move = static_cast<int16_t>(vk);
  // A plain key, or a Shift key with nothing to extend from, selects a single row and thereby sets
  // a new anchor.
  if (!shift || IsZeroKey(anchor)) {
    int16_t row = std::max<int16_t>(ref_row, 0);
    switch (vk) {
      case VK_PRIOR:
        SelectRow(-1);
        scrolled = Scroll(SB_PAGEUP);
        SelectRow(0);
        break;
      case VK_NEXT:
        SelectRow(-1);
        scrolled = Scroll(SB_PAGEDOWN);
        SelectRow(LastRow());
        break;
      case VK_HOME:
        Scroll(SB_TOP);
        SelectRow(0);
        Invalidate();
        break;
      case VK_END:
        Scroll(SB_BOTTOM);
        SelectRow(LastRow());
        Invalidate();
        break;
      case VK_UP:
        if (row > 0) {
          --row;
        } else {
          SelectRow(-1);
          scrolled = Scroll(SB_LINEUP);
        }
        SelectRow(row);
        break;
      case VK_DOWN:
        if (row == LastRow()) {
          SelectRow(-1);
          scrolled = Scroll(SB_LINEDOWN);
        }
        SelectRow(std::min<int16_t>(static_cast<int16_t>(row + 1), LastRow()));
        break;
    }
    // Here last_move holds the key code itself, which matches neither Shift value, so the next
    // Shift move goes through Extend. Left and Right have no case of their own and end up here
    // too, or at the same assignment below.
    last_move = move;
    return scrolled;
  }
  switch (vk) {
    case VK_UP: {
      int16_t row;
      if (ref_row > 0) {
        row = static_cast<int16_t>(ref_row - 1);
      } else {
        scrolled = Scroll(SB_LINEUP);
        row = 0;
      }
      KeyboardExtend(KeyOfRow(row), kMoveShiftUp);
      move = kMoveShiftUp;
      break;
    }
    case VK_DOWN: {
      int16_t row;
      if (ref_row < LastRow()) {
        row = static_cast<int16_t>(std::max<int16_t>(ref_row, -1) + 1);
      } else {
        scrolled = Scroll(SB_LINEDOWN);
        row = LastRow();
      }
      KeyboardExtend(KeyOfRow(row), kMoveShiftDown);
      move = kMoveShiftDown;
      break;
    }
    case VK_PRIOR:
      scrolled = Scroll(SB_PAGEUP);
      UpdateWindow();
      KeyboardExtend(KeyOfRow(0), kMoveShiftUp);
      move = kMoveShiftUp;
      break;
    case VK_NEXT:
      scrolled = Scroll(SB_PAGEDOWN);
      UpdateWindow();
      KeyboardExtend(KeyOfRow(LastRow()), kMoveShiftDown);
      move = kMoveShiftDown;
      break;
    case VK_HOME:
    case VK_END: {
      // Everything to the first (last) item: only what is on the page is
      // selected now; the rest stays pending until the owner asks.
      const bool home = vk == VK_HOME;
      Scroll(home ? SB_TOP : SB_BOTTOM);
      pending = home ? -1 : 1;
      direction = home ? 1 : -1;
      EmptySelection();
      const int count = static_cast<int>(page.size());
      // Runs from the list's end inwards and stops at the anchor. With the anchor on item 5,
      // Shift+Home selects items 1 to 5 and nothing stays pending; with it on item 500 the whole
      // page is selected and the rest is left to EnteredPage or ResolvePending.
      for (int i = 0; i < count; ++i) {
        const ListKey k = page[static_cast<size_t>(home ? i : count - 1 - i)];
        SetSel(true, k);
        if (SameKey(k, anchor)) {
          pending = 0;  // the whole range is on the page
          break;
        }
      }
      range_end = page.empty() ? ZeroKey : (home ? page.front() : page.back());
      Invalidate();
      break;
    }
  }
  last_move = move;
  return scrolled;
}

// The text is handed to the owner, who decides what matches. With no match the answer is the zero
// key: FillPage then keeps the present position, and no row is given to SelectRow.
void CVirtualListPane::FindText(const char* text) {
  const ListKey key = control->AskKey(RBC_FIND, nullptr, reinterpret_cast<intptr_t>(text));
  bool refilled = false;
  if (control->multiple && SelectionCount() > 1) {
    SelectRow(-1);
    FillPage(&key);
    refilled = true;
  } else if (RowOfKey(key) < 0) {
    FillPage(&key);
    refilled = true;
  }
  SelectRow(RowOfKey(key));
  if (refilled) Invalidate();
  // The owner answers with a key and not with an index, so the true position is unknown here and
  // the thumb is put in the middle. Later scrolling counts on from there until the thumb is set
  // absolutely again.
  control->SetThumb(control->item_count / 2);
}

void CVirtualListPane::OnPaint() {
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(m_hWnd, &ps);
  if (row_height > 0) {
    const int first = ps.rcPaint.top / row_height;
    const int last = ps.rcPaint.bottom ? (ps.rcPaint.bottom + row_height - row_height / 2) / row_height
                                       : static_cast<int>(page.size());
    for (int row = first; row <= last; ++row) {
      // The first row without an item ends the loop, and everything below it is filled with grey
      // in one go. With 20 rows of 16 pixels and a paint area down to 320, row 20 starts at 320
      // and nothing is left to fill.
      if (static_cast<size_t>(row) >= page.size()) {
        RECT rest = ps.rcPaint;
        rest.top = static_cast<int16_t>(row * row_height);
        if (rest.top < rest.bottom) FillRect(dc, &rest, GetStockObject(LTGRAY_BRUSH));
        break;
      }
      DrawRow(dc, static_cast<int16_t>(row), IsSelected(page[static_cast<size_t>(row)]), kDrawRow);
    }
  }
  EndPaint(m_hWnd, &ps);
}

void CVirtualListPane::OnSize(UINT, int, int cy) {
  client_height = static_cast<int16_t>(cy);
  ResizeRows();
}

void CVirtualListPane::OnChar(UINT ch, UINT repeat, UINT flags) { control->OnChar(ch, repeat, flags); }

void CVirtualListPane::ClickSelect(int16_t row, const ListKey& key) {
  // Ctrl is tested first, so Ctrl+Shift toggles like Ctrl alone. A toggle keeps the other selected
  // keys and makes the clicked one the new anchor, even if the click released it.
  if (GetKeyState(VK_CONTROL) < 0) {
    const bool now = !IsSelected(key);
    SetSel(now, key);
    const HDC dc = GetDC();
    DrawRow(dc, row, now, kDrawRow);
    ReleaseDC(dc);
    anchor = key;
    range_end = ZeroKey;
  } else if (IsZeroKey(anchor) || GetKeyState(VK_SHIFT) >= 0) {
    SelectRow(row);
  } else {
    Extend(key, true);
  }
  last_move = kMoveClick;
}

void CVirtualListPane::OnLButtonDown(UINT, CPoint point) {
  // The control takes the focus, not the pane, because the movement keys are handled there.
  if (::win16::GetFocus() != control->m_hWnd) control->SetFocus();
  if (row_height <= 0 || point.y < 0) return;
  const int index = point.y / row_height;
  if (static_cast<size_t>(index) >= page.size()) return;
  const auto row = static_cast<int16_t>(index);
  const ListKey key = page[static_cast<size_t>(row)];
  if (control->multiple)
    ClickSelect(row, key);
  else
    SelectRow(row);
  control->AskOwner(RBC_SELCHANGE, nullptr, 0);
  // With dragging enabled, the press runs its own message loop until the button is released.
  // Otherwise the mouse is captured and later moves extend or move the selection in OnMouseMove.
  if (drag_value)
    DragLoop(point);
  else
    SetCapture();
}

void CVirtualListPane::KillAutoScroll() {
  if (auto_scroll) KillTimer(kAutoScrollTimer);
  auto_scroll = 0;
}

void CVirtualListPane::OnLButtonUp(UINT, CPoint) {
  KillAutoScroll();
  if (::win16::GetCapture() == m_hWnd) ReleaseCapture();
  if (control->multiple) control->AskOwner(RBC_SELCHANGE, nullptr, 0);
}

void CVirtualListPane::OnCancelMode() {
  KillAutoScroll();
  dragging = 0;
  if (::win16::GetCapture() == m_hWnd) ReleaseCapture();
  if (drag_started) {
    ::win16::SetCursor(saved_cursor);
    drag_started = 0;
  }
}

void CVirtualListPane::OnMouseMove(UINT, CPoint point) {
  // Without the capture the button is not held on this pane, and during a drag the moves belong to
  // DragLoop.
  if (::win16::GetCapture() != m_hWnd || dragging) return;
  if (page.empty()) FillPage(nullptr);
  if (page.empty()) return;
  const int by_y = row_height > 0 ? point.y / row_height : 0;
  const auto row = static_cast<int16_t>(std::clamp<int>(by_y, 0, LastRow()));
  if (point.y > 0 && point.y < client_height) {
    KillAutoScroll();
    if (control->multiple) {
      Extend(KeyOfRow(row), false);
    } else {
      SelectRow(row);
      control->AskOwner(RBC_SELCHANGE, nullptr, 0);
    }
    return;
  }
  // Less than 10 pixels below the pane gives 1 and farther gives 2, with the same steps negative
  // above it. The delay below is 500 - 200 = 300 ms for the slow step and 500 - 400 = 100 ms for
  // the fast one.
  int16_t code;
  if (point.y >= client_height)
    code = point.y - client_height < 10 ? 1 : 2;
  else
    code = point.y > -10 ? -1 : -2;
  const bool same_side = auto_scroll != 0 && ((auto_scroll > 0) == (code > 0));
  if (auto_scroll && auto_scroll != code) KillTimer(kAutoScrollTimer);
  // When the mouse leaves by a new side, the range is first taken to that edge of the page. Fast
  // movement can skip the rows in between, and the timer goes on from the edge one row at a time.
  if (control->multiple && !IsZeroKey(anchor) && !same_side)
    Extend(KeyOfRow(code > 0 ? LastRow() : 0), false);
  timer_ms = static_cast<UINT>(500 - 200 * std::abs(code));
  auto_scroll = SetTimer(kAutoScrollTimer, timer_ms) ? code : 0;
}

void CVirtualListPane::OnTimer(UINT id) {
  if (id != kAutoScrollTimer || !auto_scroll) return;
  const bool down = auto_scroll > 0;
  control->ScrollAndThumb(down ? SB_LINEDOWN : SB_LINEUP);
  if (page.empty()) return;
  const int16_t edge = down ? std::min<int16_t>(static_cast<int16_t>(visible_rows - 1), LastRow()) : 0;
  if (!control->multiple) {
    SelectRow(edge);
    return;
  }
  const ListKey key = KeyOfRow(edge);
  // Scrolling down lengthens a range that lies after the anchor and shortens one that lies before
  // it; upwards it is the other way round. When the anchor itself comes to the edge, the range
  // turns over there, so the direction changes sign and keys are selected from then on.
  bool select = down ? direction == -1 : direction == 1;
  if (SameKey(key, anchor)) {
    select = true;
    direction = static_cast<int16_t>(-direction);
  }
  ChangeSel(select, key);
  if (!SameKey(key, anchor) && !IsZeroKey(range_end) && IsSelected(range_end) != select)
    ChangeSel(select, range_end);
  range_end = key;
  last_move = down ? kMoveTimerDown : kMoveTimerUp;
}

void CVirtualListPane::OnLButtonDblClk(UINT, CPoint point) {
  if (row_height <= 0 || point.y < 0) return;
  const int row = point.y / row_height;
  if (static_cast<size_t>(row) >= page.size()) return;
  const ListKey key = page[static_cast<size_t>(row)];
  // The point is in the pane's own coordinates, as it is for RBC_RBUTTON; RBC_DROP gives screen
  // coordinates.
  control->AskOwner(RBC_ACTIVATE, &key,
                    MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
}

void CVirtualListPane::OnRButtonDown(UINT, CPoint point) {
  // A click below the last item, or with no row height, is reported too, with a zero key in place
  // of an item.
  const int row = row_height > 0 && point.y >= 0 ? point.y / row_height : -1;
  const ListKey key = KeyOfRow(row);
  control->AskOwner(RBC_RBUTTON, &key,
                    MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
}

HCURSOR CVirtualListPane::ItemsCursor() {
  // The selection list is incomplete while a range is pending, so the owner's item count stands in
  // for it. In single selection the figure is 0, which gives the cursor for one item.
  const intptr_t items = pending ? control->AskOwner(RBC_COUNT, nullptr, 0)
                                 : (control->multiple ? SelectionCount() : 0);
  return items < 2 ? cursors[2] : cursors[1];
}

// A modal loop inside the button-down handler. It ends on button release, on WM_QUIT, or when
// OnCancelMode clears `dragging` during a dispatched message. The release is consumed here, so
// OnLButtonUp does not run for it.
void CVirtualListPane::DragLoop(CPoint press) {
  const int16_t fx = static_cast<int16_t>(2 * GetSystemMetrics(SM_CXFRAME));
  const int16_t fy = static_cast<int16_t>(2 * GetSystemMetrics(SM_CYFRAME));
  // The mouse must leave this box before a drag begins. With a frame width of 4, that is 8 pixels
  // to a side, so a click with a slightly moving hand stays a click.
  const CRect start(static_cast<int16_t>(press.x - fx), static_cast<int16_t>(press.y - fy),
                    static_cast<int16_t>(press.x + fx), static_cast<int16_t>(press.y + fy));
  dragging = 1;
  UpdateWindow();
  SetCapture();
  bool drop = false;
  POINT drop_point;
  while (dragging) {
    MSG msg;
    if (!PeekMessage(&msg, 0, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE) &&
        !PeekMessage(&msg, 0, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
      // Other messages keep the owner's windows working meanwhile.
      if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
          // The quit message has been taken from the queue, so it is posted again for the outer
          // message loop to see.
          PostQuitMessage(static_cast<int16_t>(msg.wParam));
          break;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      } else {
        WaitMessage();
      }
      continue;
    }
    POINT screen{static_cast<int16_t>(LOWORD(msg.lParam)), static_cast<int16_t>(HIWORD(msg.lParam))};
    if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST)
      ::win16::ClientToScreen(msg.hwnd, &screen);
    if (msg.message == WM_MOUSEMOVE) {
      POINT here = screen;
      ScreenToClient(&here);
      if (!drag_started && !start.PtInRect(here)) {
        saved_cursor = ::win16::SetCursor(ItemsCursor());
        drag_started = 1;
      }
      if (drag_started) {
        const HWND under = CWnd::WindowFromPointHandle(screen);
        // The cursor shows that carrying is possible over the source list as well, but a drop is
        // made only over the target window.
        const bool over_list = under == m_hWnd || (drag_target_window && under == drag_target_window);
        ::win16::SetCursor(over_list ? ItemsCursor() : cursors[0]);
      }
    } else if (msg.message == WM_LBUTTONUP) {
      dragging = 0;
      if (drag_target_window && CWnd::WindowFromPointHandle(screen) == drag_target_window) {
        drop = true;
        drop_point = screen;
      }
    } else {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  dragging = 0;
  if (::win16::GetCapture() == m_hWnd) ReleaseCapture();
  // Nothing was dragged, so a release over the target window is an ordinary click and no drop is
  // reported, even if `drop` was set above.
  if (!drag_started) return;
  ::win16::SetCursor(saved_cursor);
  if (drop)
    control->AskOwner(RBC_DROP, nullptr,
                      MAKELPARAM(static_cast<WORD>(drop_point.x), static_cast<WORD>(drop_point.y)));
  drag_started = 0;
}

// Looks a control up by its window, deleting on the way every control whose
// window no longer exists.
CVirtualListCtrl* FindListControl(HWND hwnd) {
  // Nearly every export comes through here, and this is where controls whose windows the owner
  // destroyed are freed. The position is advanced before the node is removed, since removal ends
  // the life of that position.
  for (POSITION p = LiveControlList.GetHeadPosition(); p;) {
    const POSITION at = p;
    auto* control = static_cast<CVirtualListCtrl*>(LiveControlList.GetNext(p));
    // A control whose type-ahead box still runs is deleted once the box
    // has returned, not from under it.
    if ((!control->m_hWnd || !IsWindow(control->m_hWnd)) && !control->type_ahead) {
      LiveControlList.RemoveAt(at);
      delete control;
      continue;
    }
    if (control->m_hWnd == hwnd) return control;
  }
  return nullptr;
}

CVirtualListCtrl* FindMultiple(HWND hwnd) {
  CVirtualListCtrl* control = FindListControl(hwnd);
  return control && control->multiple ? control : nullptr;
}

// ---------------------------------------------------------------- the module

const ExportOrdinal kOrdinals[] = {
    {1, "WEP"},           {2, "RBSELITEMRANGE"}, {3, "RBUPDATEPAGE"},  {4, "RBGETSEL"},
    {5, "RBSETSEL"},      {6, "RBENABLEDRAGDROP"}, {7, "RBRESET"},     {8, "RBSETFONT"},
    {9, "RBSELECTFIRST"}, {12, "SETUSERDATA"},   {13, "GETUSERDATA"},  {14, "DATEADD"},
    {15, "RBGETCOUNT"},   {16, "RBGETCURSEL"},   {17, "RBSETCURSEL"},  {18, "RBGETSELCOUNT"},
    {19, "RBGETSELITEMS"}, {20, "CREATEQUENLORLISTBOX"}};

// Cursors 75-77, 32 x 32, the AND mask then the XOR mask: a slashed circle
// (no drop), a stack of pages (several items) and one page (one item).
std::vector<uint8_t> MakeCursor(int kind) {
  // Each mask is 32 rows of 4 bytes, 128 bytes in all. AND bits of 1 with XOR bits of 0 leave the
  // screen unchanged, so the cursor starts out transparent, and clearing an AND bit makes a pixel
  // black. Pixel (10, 2) is bit 0x20 of byte 9.
  std::vector<uint8_t> bits(2 * 128, 0xFF);
  std::fill(bits.begin() + 128, bits.end(), 0);
  const auto black = [&bits](int x, int y) {
    if (x >= 0 && x < 32 && y >= 0 && y < 32) bits[y * 4 + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
  };
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      if (kind == 0) {
        // Squared distances avoid a root: 100 to 144 is a ring of radius 10 to 12 around (15, 15),
        // and the second test adds a three-pixel diagonal within it.
        const int dx = x - 15, dy = y - 15, r2 = dx * dx + dy * dy;
        if ((r2 <= 144 && r2 >= 100) || (r2 <= 144 && std::abs(dx - dy) <= 1)) black(x, y);
      } else {
        const bool edge = (x == 8 || x == 22 || y == 6 || y == 24) && x >= 8 && x <= 22 && y >= 6 && y <= 24;
        if (edge) black(x, y);
        if (kind == 1 && edge) black(x + 3, y + 3);
      }
    }
  }
  return bits;
}

const Resource* Resources() {
  // Static, because the table registered with the module points into these vectors and into the
  // table itself for as long as the module is in use. The count given to RegisterResources must
  // match the entries below.
  static const std::vector<uint8_t> no_drop = MakeCursor(0), items = MakeCursor(1), item = MakeCursor(2);
  static const Resource table[] = {{RT_CURSOR, kCursorNoDrop, no_drop.data(), no_drop.size()},
                                   {RT_CURSOR, kCursorItems, items.data(), items.size()},
                                   {RT_CURSOR, kCursorItem, item.data(), item.size()},
                                   {RT_DIALOG, kTypeAheadTemplate, &kTypeAheadBox, sizeof kTypeAheadBox}};
  return table;
}

// The module's start, after the list, the application object and the class
// name string above it: the instance, the exports and resources, then the
// application's own start.
struct ModuleStart {
  ModuleStart() {
    // The handle must be set before the first pane is made, since the pane's constructor loads its
    // cursors through it.
    hModule = RegisterModule("ROWBOX", nullptr, 0);
    RegisterExportOrdinals(hModule, kOrdinals, sizeof kOrdinals / sizeof kOrdinals[0]);
    RegisterResources(hModule, Resources(), 4);
    AfxWinInit(hModule);
    theApp.InitInstance();
  }
} module_start;

}  // namespace

bool GetPaneState(HWND hwnd, PaneState* state) {
  CVirtualListCtrl* control = FindListControl(hwnd);
  if (!control || !state) return false;
  const CVirtualListPane& p = *control->pane;
  state->auto_scroll = p.auto_scroll;
  state->timer_ms = p.timer_ms;
  state->pending = p.pending;
  state->direction = p.direction;
  state->anchor = p.anchor;
  state->range_end = p.range_end;
  state->dragging = p.dragging;
  return true;
}

}  // namespace rowbox

using namespace rowbox;

extern "C" {

HWND CREATEQUENLORLISTBOX(HWND parent, UINT id, uint32_t style, int16_t row_height, BOOL multiple,
                          ListDataProc data, ListDrawProc draw) {
  auto* control = new (std::nothrow) CVirtualListCtrl;
  if (!control) return 0;
  if (!control->key_block) {
    delete control;
    return 0;
  }
  // All of this is set before CreateEx, because OnCreate runs inside it, hands the row height to
  // the pane and already asks the owner for the first key and the count. Owners must be ready for
  // callbacks before this function returns.
  control->data = data;
  control->draw = draw;
  control->multiple = multiple ? 1 : 0;
  control->row_height = row_height;
  if (!RegisterListClass()) {
    delete control;
    return 0;
  }
  // Other style bits from the caller are dropped without notice. The window starts with no size;
  // the caller moves it into place afterwards.
  const LONG kept = static_cast<LONG>(style) & (WS_VISIBLE | WS_BORDER | WS_TABSTOP);
  control->CreateEx(0, ClassName.c_str(), "", kept | WS_CHILD | WS_CLIPCHILDREN, 0, 0, 0, 0, parent,
                    id);
  // Entered after creation, so an export called with this window from a callback during creation
  // does not find the control.
  LiveControlList.AddHead(control);
  return control->m_hWnd;
}

int16_t RBGETCOUNT(HWND hwnd) {
  CVirtualListCtrl* control = FindListControl(hwnd);
  if (!control || !control->data) return 0;
  return CountAnswer(control->data(control->Id(), RBC_COUNT, nullptr, 0));
}

const ListKey* RBGETCURSEL(HWND hwnd) {
  CVirtualListCtrl* control = FindListControl(hwnd);
  if (!control || control->multiple) return &ZeroKey;
  // Points at the control's own field, not at a copy: the contents change with the selection and
  // the pointer dies with the control. Callers who need the key later must copy it.
  return &control->pane->current;
}

BOOL RBSETCURSEL(HWND hwnd, const ListKey* key) {
  CVirtualListCtrl* control = FindListControl(hwnd);
  if (!control) return 0;
  control->pane->SetCurrentKey(key ? *key : ZeroKey);
  return 1;
}

BOOL RBSELECTFIRST(HWND hwnd) {
  CVirtualListCtrl* control = FindListControl(hwnd);
  if (!control || control->pane->page.empty()) return 0;
  control->pane->SelectRow(0);
  return 1;
}

void RBRESET(HWND hwnd) {
  CVirtualListCtrl* control = FindListControl(hwnd);
  if (!control) return;
  control->pane->Reset();
  control->Recount();
  control->pane->Invalidate();
}

void RBUPDATEPAGE(HWND hwnd, const ListKey* top) {
  CVirtualListCtrl* control = FindListControl(hwnd);
  if (!control) return;
  const int32_t count = static_cast<int32_t>(
      std::clamp<intptr_t>(control->AskOwner(RBC_COUNT, nullptr, 0), 0, INT32_MAX));
  const auto rows = static_cast<int32_t>(control->pane->page.size());
  control->SetThumbRange(count, rows);
  control->SetThumb(control->thumb_index);
  // Here the bar is enabled only when there are more items than rows on the page, while Recount
  // enables it for any list with items.
  control->scroll_bar.EnableWindow(count - rows > 0);
  const ListKey copy = top ? *top : ZeroKey;
  control->pane->FillPage(top ? &copy : nullptr);
  control->pane->Invalidate();
}

BOOL RBSETFONT(HWND hwnd, const LOGFONT* font) {
  CVirtualListCtrl* control = FindListControl(hwnd);
  if (!control || !font) return 0;
  // The old font goes first, so a failed creation leaves the control with none and rows are drawn
  // in the device context's own font. DrawRow picks the font up at the next drawing.
  delete control->font;
  control->font = new (std::nothrow) CFont;
  if (control->font && !control->font->CreateFontIndirect(font)) {
    delete control->font;
    control->font = nullptr;
  }
  return control->font != nullptr;
}

uint32_t SETUSERDATA(HWND hwnd, uint32_t value) {
  CVirtualListCtrl* control = FindListControl(hwnd);
  if (!control) return 0;
  control->user_value = value;
  return value;
}

uint32_t GETUSERDATA(HWND hwnd) {
  CVirtualListCtrl* control = FindListControl(hwnd);
  return control ? control->user_value : 0;
}

BOOL RBSETSEL(HWND hwnd, BOOL select, const ListKey* key) {
  CVirtualListCtrl* control = FindMultiple(hwnd);
  if (!control || !key) return 0;
  const ListKey copy = *key;
  // The answer is whether the key was selected before the call, not whether the change worked. The
  // row is not redrawn here; the owner repaints, for example with RBUPDATEPAGE.
  return control->pane->SetSel(select != 0, copy) ? 1 : 0;
}

BOOL RBGETSEL(HWND hwnd, const ListKey* key) {
  CVirtualListCtrl* control = FindMultiple(hwnd);
  return control && key && control->pane->IsSelected(*key);
}

int16_t RBGETSELCOUNT(HWND hwnd) {
  CVirtualListCtrl* control = FindMultiple(hwnd);
  if (!control) return 0;
  // With a range pending, the list holds only the keys that have been on the page, so the count of
  // all items is given instead of walking the range.
  if (control->pane->pending) return CountAnswer(control->AskOwner(RBC_COUNT, nullptr, 0));
  return CountAnswer(static_cast<intptr_t>(control->pane->SelectionCount()));
}

int16_t RBGETSELITEMS(HWND hwnd, WORD max, ListKey* buffer) {
  CVirtualListCtrl* control = FindMultiple(hwnd);
  if (!control || !buffer) return 0;
  // The caller wants actual keys, so the pending range is walked now; for a long list this can
  // mean a call to the owner for every item. Keys come out in the order they were selected, not in
  // list order.
  control->pane->ResolvePending();
  // The answer is a 16-bit count of the keys written, so no more are written
  // than it can say.
  const int limit = std::min<int>(max, kMaxCountAnswer);
  int copied = 0;
  for (POSITION p = control->pane->selection.GetHeadPosition(); p && copied < limit;)
    buffer[copied++] = static_cast<CKeyNode*>(control->pane->selection.GetNext(p))->key;
  return static_cast<int16_t>(copied);
}

BOOL RBSELITEMRANGE(HWND hwnd, const ListKey* from, const ListKey* to, BOOL select,
                    BOOL clear_first, int16_t* direction) {
  if (!direction || !from || !to) return 0;
  CVirtualListCtrl* control = FindMultiple(hwnd);
  if (!control) return 0;
  // The direction is both input and output: 0 asks for it to be found and written back, 1 walks
  // towards the first item and any other value towards the last.
  const ListKey start = *from, end = *to;
  return control->pane->SelItemRange(start, end, select != 0, clear_first != 0, direction);
}

int16_t RBENABLEDRAGDROP(HWND source, HWND target, int16_t enable) {
  CVirtualListCtrl* from = FindListControl(source);
  CVirtualListCtrl* to = FindListControl(target);
  if (!from || !to) return 0;
  const int16_t previous = from->pane->drag_value;
  // Any non-zero value makes a press run DragLoop, but only 1 names a target, so with other values
  // the drag runs and nothing can be dropped. A return of 0 means either disabled before or an
  // unknown window.
  from->pane->drag_value = enable;
  from->pane->drag_target = enable == 1 ? to : nullptr;
  from->pane->drag_target_window = enable == 1 ? to->pane->m_hWnd : 0;
  return previous;
}

BOOL DATEADD(DateRec* date, int32_t seconds) {
  if (!date) return 1;
  std::tm t{};
  // The fields go into std::tm unchanged, so year counts from 1900 and month from 0. mktime puts
  // overflowing fields in order and, with -1 below, works out daylight saving itself. Adding 45
  // seconds to 23:59:30 gives 00:00:15 on the next day.
  t.tm_year = date->year;
  t.tm_mon = date->month;
  t.tm_mday = date->day;
  t.tm_hour = date->hours;
  t.tm_min = date->minutes;
  t.tm_sec = date->seconds;
  t.tm_isdst = -1;
  const std::time_t when = std::mktime(&t);
  if (when == static_cast<std::time_t>(-1)) return 1;  // outside the calendar: left as it is
  const std::time_t later = when + seconds;
  const std::tm* out = std::localtime(&later);
  // Checked before the first field is written, so the record is either changed completely or left
  // alone. The answer is 1 in both cases.
  if (!out || out->tm_year > INT16_MAX || out->tm_year < INT16_MIN) return 1;
  date->seconds = static_cast<int16_t>(out->tm_sec);
  date->minutes = static_cast<int16_t>(out->tm_min);
  date->hours = static_cast<int16_t>(out->tm_hour);
  date->day = static_cast<int16_t>(out->tm_mday);
  date->month = static_cast<int16_t>(out->tm_mon);
  date->year = static_cast<int16_t>(out->tm_year);
  return 1;
}

// The module's exit: the application's ExitInstance deletes, newest first,
// every control still alive.
int16_t WEP(int16_t /*exit_type*/) {
  theApp.ExitInstance();
  return 1;
}

}  // extern "C"
