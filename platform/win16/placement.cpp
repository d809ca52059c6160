// Minimised, maximised and restored windows. The state lives in the style
// bits (WS_MINIMIZE, WS_MAXIMIZE); the place a window is restored to is kept
// here, taken when it leaves its normal state.
#include "platform/win16/placement.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/win16/user_internal.h"

namespace win16 {

namespace {

// `rect` is in the coordinates PlaceOf gives, so Restore can hand it to Place unchanged. The flag
// is only of use while the window is an icon: Minimise sets it and Restore clears it.
struct Normal {
  RECT rect;
  bool maximised_before_icon = false;
};

// Made on first use and never deleted, so the map outlives the destructors of other static
// objects.
std::map<HWND, Normal>& Normals() {
  static auto* normals = new std::map<HWND, Normal>;
  return *normals;
}

bool IsChildWindow(HWND hwnd) { return (GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD) != 0; }

// The window's rectangle where SetWindowPos takes it: in its parent's client
// coordinates for a child, on the screen otherwise.
RECT PlaceOf(HWND hwnd) {
  RECT r;
  GetWindowRect(hwnd, &r);
  if (IsChildWindow(hwnd)) {
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(GetParent(hwnd), &a);
    ScreenToClient(GetParent(hwnd), &b);
    r = RECT{a.x, a.y, b.x, b.y};
  }
  return r;
}

// The area a window is maximised into and arranged in: its parent's client
// area, or the screen.
RECT AreaOf(HWND hwnd) {
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (IsChildWindow(hwnd)) GetClientRect(GetParent(hwnd), &area);
  return area;
}

// The list includes `hwnd` itself, so callers that look for other windows must skip it.
std::vector<HWND> Siblings(HWND hwnd) {
  std::vector<HWND> out;
  if (!IsChildWindow(hwnd)) return LocalTopWindows();
  for (HWND w = GetWindow(GetParent(hwnd), GW_CHILD); w != 0; w = GetWindow(w, GW_HWNDNEXT)) out.push_back(w);
  return out;
}

// Must run before SetState, while the style still shows the normal state. A window already
// minimised or maximised keeps its older entry: maximised from (10,10,210,110) and then minimised,
// it still has (10,10,210,110) saved, not the maximised rectangle.
void Keep(HWND hwnd) {
  const LONG style = GetWindowLong(hwnd, GWL_STYLE);
  if (style & (WS_MINIMIZE | WS_MAXIMIZE)) return;
  Normals()[hwnd] = Normal{PlaceOf(hwnd), false};
}

// Both bits are cleared before the new one is set, so a window is never marked minimised and
// maximised at once; 0 gives the normal state.
void SetState(HWND hwnd, LONG state) {
  const LONG style = GetWindowLong(hwnd, GWL_STYLE);
  SetWindowLong(hwnd, GWL_STYLE, (style & ~(WS_MINIMIZE | WS_MAXIMIZE)) | state);
}

// Moves the window and tells it its new state, also when its size stays.
void Place(HWND hwnd, const RECT& r) {
  RECT before;
  GetWindowRect(hwnd, &before);
  SetWindowPos(hwnd, 0, r.left, r.top, static_cast<int16_t>(r.right - r.left),
               static_cast<int16_t>(r.bottom - r.top), SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  // Moving the window can run its message handlers, and one of them may destroy it.
  if (!IsWindow(hwnd)) return;
  RECT after;
  GetWindowRect(hwnd, &after);
  // Only an unchanged outer size gets its WM_SIZE from here. SizeType reads the style bits, so
  // callers must have called SetState before Place.
  if (after.right - after.left == before.right - before.left && after.bottom - after.top == before.bottom - before.top) {
    RECT client;
    GetClientRect(hwnd, &client);
    SendMessage(hwnd, WM_SIZE, SizeType(hwnd), MAKELPARAM(client.right, client.bottom));
  }
}

RECT IconSlot(const RECT& area, int index) {
  // At least one slot per row, so an area narrower than a slot does not lead to a division by
  // zero. Rows fill from the left and stack upwards: in an area 640 wide, 640 / 75 gives 8 per
  // row, so index 9 is column 1 of row 1, the second row from the bottom.
  const int per_row = std::max(1, (area.right - area.left) / kIconSlotWidth);
  const int column = index % per_row, row = index / per_row;
  const int16_t x = static_cast<int16_t>(area.left + column * kIconSlotWidth + (kIconSlotWidth - GetSystemMetrics(SM_CXICON)) / 2);
  const int16_t y = static_cast<int16_t>(area.bottom - (row + 1) * kIconSlotHeight + 4);
  return RECT{x, y, static_cast<int16_t>(x + GetSystemMetrics(SM_CXICON)),
              static_cast<int16_t>(y + GetSystemMetrics(SM_CYICON))};
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Restore passes `keep` as false for an icon that was maximised before, so the saved rectangle
// stays the one from the normal state.
void Maximise(HWND hwnd, bool keep = true) {
  if (keep) Keep(hwnd);
  // Set before the window is moved, so that a WM_SIZE sent on the way reports SIZE_MAXIMIZED.
  SetState(hwnd, WS_MAXIMIZE);
  const LONG style = GetWindowLong(hwnd, GWL_STYLE);
  const RECT area = AreaOf(hwnd);
  RECT r = area;
  if (IsChildWindow(hwnd)) {
    // The client area covers the parent's; the frame and caption lie outside.
    AdjustWindowRect(&r, style, 0);
  } else {
    // The screen, with only the borders outside it.
    int16_t bx = 0, by = 0;
    if (style & WS_THICKFRAME) {
      bx = GetSystemMetrics(SM_CXFRAME);
      by = GetSystemMetrics(SM_CYFRAME);
    } else if ((style & WS_DLGFRAME) && !(style & WS_BORDER)) {
      // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so a captioned window without a thick
      // frame goes on to the thin border below; only a dialog frame without WS_BORDER ends here.
      bx = GetSystemMetrics(SM_CXDLGFRAME);
      by = GetSystemMetrics(SM_CYDLGFRAME);
    } else if (style & WS_BORDER) {
      bx = GetSystemMetrics(SM_CXBORDER);
      by = GetSystemMetrics(SM_CYBORDER);
    }
    // With borders of 4 on a 640 x 480 screen this gives (-4,-4,644,484), a window of 648 x 488.
    r = RECT{static_cast<int16_t>(-bx), static_cast<int16_t>(-by), static_cast<int16_t>(area.right + bx),
             static_cast<int16_t>(area.bottom + by)};
  }
  MINMAXINFO mmi;
  mmi.ptMaxSize = POINT{static_cast<int16_t>(r.right - r.left), static_cast<int16_t>(r.bottom - r.top)};
  mmi.ptMaxPosition = POINT{r.left, r.top};
  mmi.ptMaxTrackSize = mmi.ptMaxSize;
  // The window may overwrite the proposed size and position, so both are read back from `mmi`
  // afterwards, and `r` is no longer used.
  SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  if (!IsWindow(hwnd)) return;
  Place(hwnd, RECT{mmi.ptMaxPosition.x, mmi.ptMaxPosition.y,
                   static_cast<int16_t>(mmi.ptMaxPosition.x + mmi.ptMaxSize.x),
                   static_cast<int16_t>(mmi.ptMaxPosition.y + mmi.ptMaxSize.y)});
}

// A window that is already an icon is left alone, which also keeps its maximised_before_icon flag
// for the later Restore.
void Minimise(HWND hwnd) {
  const bool was_maximised = IsZoomed(hwnd) != 0;
  if (IsIconic(hwnd)) return;
  Keep(hwnd);
  // Has to follow Keep, which replaces the whole entry and resets the flag to false.
  Normals()[hwnd].maximised_before_icon = was_maximised;
  SetState(hwnd, WS_MINIMIZE);
  // The first slot no other icon holds.
  const RECT area = AreaOf(hwnd);
  std::vector<RECT> taken;
  for (HWND w : Siblings(hwnd))
    if (w != hwnd && IsIconic(w)) taken.push_back(PlaceOf(w));
  RECT slot;
  // Each icon can rule out only one index, so the search ends after at most one more try than
  // there are icons. The match is exact: an icon moved off its slot by even a pixel leaves that
  // slot free.
  for (int i = 0;; ++i) {
    slot = IconSlot(area, i);
    if (std::none_of(taken.begin(), taken.end(), [&](const RECT& t) { return SameRect(t, slot); })) break;
  }
  // An icon has no children to type into.
  const HWND focus = GetFocus();
  if (focus != 0 && IsChild(hwnd, focus)) SetFocus(hwnd);
  Place(hwnd, slot);
}

void Restore(HWND hwnd) {
  const LONG style = GetWindowLong(hwnd, GWL_STYLE);
  if (!(style & (WS_MINIMIZE | WS_MAXIMIZE))) return;
  auto it = Normals().find(hwnd);
  // The flag is cleared as it is used, so the first Restore maximises the window again and the
  // next one brings back the saved rectangle.
  if ((style & WS_MINIMIZE) && it != Normals().end() && it->second.maximised_before_icon) {
    it->second.maximised_before_icon = false;
    Maximise(hwnd, false);
    return;
  }
  SetState(hwnd, 0);
  // Without a saved entry only the style bits change and the window stays where it is.
  if (it != Normals().end()) Place(hwnd, it->second.rect);
}

}  // namespace

BOOL IsIconic(HWND hwnd) { return IsWindow(hwnd) && (GetWindowLong(hwnd, GWL_STYLE) & WS_MINIMIZE) ? 1 : 0; }
BOOL IsZoomed(HWND hwnd) { return IsWindow(hwnd) && (GetWindowLong(hwnd, GWL_STYLE) & WS_MAXIMIZE) ? 1 : 0; }

WPARAM SizeType(HWND hwnd) {
  return IsIconic(hwnd) ? SIZE_MINIMIZED : IsZoomed(hwnd) ? SIZE_MAXIMIZED : SIZE_RESTORED;
}

// SW_SHOWMAXIMIZED has the same value as SW_MAXIMIZE and so is covered too.
bool IsPlacementCommand(int16_t command) {
  return command == SW_SHOWMINIMIZED || command == SW_MAXIMIZE || command == SW_MINIMIZE ||
         command == SW_SHOWMINNOACTIVE || command == SW_RESTORE;
}

// Expects a command that IsPlacementCommand accepts, since whatever is not SW_MAXIMIZE or
// SW_RESTORE minimises the window. The result is whether the window was visible before, read ahead
// of the state change.
BOOL ShowWindowPlacement(HWND hwnd, int16_t command) {
  if (!IsWindow(hwnd)) return 0;
  const BOOL was = (GetWindowLong(hwnd, GWL_STYLE) & WS_VISIBLE) ? 1 : 0;
  const bool activate = command != SW_SHOWMINNOACTIVE && command != SW_MINIMIZE;
  switch (command) {
    case SW_MAXIMIZE: Maximise(hwnd); break;
    case SW_RESTORE: Restore(hwnd); break;
    default: Minimise(hwnd); break;
  }
  if (!IsWindow(hwnd)) return was;
  if (!was) ShowWindow(hwnd, activate ? SW_SHOW : SW_SHOWNA);
  else if (activate && !IsChildWindow(hwnd)) SetActiveWindow(hwnd);
  return was;
}

LRESULT DefSysCommand(HWND hwnd, WPARAM command) {
  // The low four bits of a system command are not part of its code: 0xF032 is masked to 0xF030 and
  // maximises.
  switch (command & 0xFFF0) {
    case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
    case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
    case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
    case SC_CLOSE: SendMessage(hwnd, WM_CLOSE, 0, 0); break;
    default: break;
  }
  return 0;
}

// Without this, a later window given the same handle value would find the old window's rectangle.
void ForgetPlacement(HWND hwnd) { Normals().erase(hwnd); }

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  if (!IsWindow(hwnd) || placement == nullptr) return 0;
  placement->showCmd = IsIconic(hwnd) ? SW_SHOWMINIMIZED : IsZoomed(hwnd) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  auto it = Normals().find(hwnd);
  // Entries stay in the map after a restore, so for a normal window the saved one may be out of
  // date and the live position is used.
  placement->rcNormalPosition = placement->showCmd != SW_SHOWNORMAL && it != Normals().end() ? it->second.rect : PlaceOf(hwnd);
  return 1;
}

int16_t ArrangeIconicWindows(HWND parent) {
  std::vector<HWND> icons;
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (parent != 0) {
    GetClientRect(parent, &area);
    for (HWND w = GetWindow(parent, GW_CHILD); w != 0; w = GetWindow(w, GW_HWNDNEXT))
      if (IsIconic(w)) icons.push_back(w);
  } else {
    for (HWND w : LocalTopWindows())
      if (IsIconic(w)) icons.push_back(w);
  }
  if (icons.empty()) return 0;
  // Bottom of the Z-order first, so the slots keep the order of creation.
  std::reverse(icons.begin(), icons.end());
  for (size_t i = 0; i < icons.size(); ++i) {
    const RECT slot = IconSlot(area, static_cast<int>(i));
    SetWindowPos(icons[i], 0, slot.left, slot.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  const int per_row = std::max(1, (area.right - area.left) / kIconSlotWidth);
  // Rounds up to whole rows: 9 icons at 8 per row give (9 + 7) / 8 = 2 rows, and the result is
  // 144.
  const int rows = (static_cast<int>(icons.size()) + per_row - 1) / per_row;
  return static_cast<int16_t>(rows * kIconSlotHeight);
}

}  // namespace win16
