// The MDI client window and the default procedures of the frame and the
// children. Each client keeps its children in the order they were made
// (which numbers them in the window menu), the active one, and the frame's
// own title, so that a maximised child's name can be added to it and taken
// off again.
#include "platform/win16/mdi.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "platform/win16/menus.h"
#include "platform/win16/user_internal.h"

namespace win16 {

namespace {

// Keeps the state of each MDI client window in a map keyed by its handle, and runs activation,
// arranging, the window menu and the frame's title from it. The frame's and children's default
// procedures turn user actions into WM_MDI messages, which MdiClientProc hands to the functions
// above it. Most changes end in Activate, or in ListInMenu and Title, which bring menu, menu bar
// and title in line with the record. Sending messages or showing windows can run other window
// procedures that destroy the client, so its record is looked up again with ClientOf after many
// such calls.
struct Client {
  HWND frame = 0;
  HMENU window_menu = 0;
  // Child i has the command first_id + i, in the window menu and as its window id. DefFrameProc
  // turns a command back into a child by this rule.
  UINT first_id = 0;
  int menu_base = -1;  // where the children's items begin (-1: none listed)
  HWND active = 0;
  std::vector<HWND> children;
  std::string frame_title;
  // Without this flag DefFrameProc would take the composed title for the frame's own, and the
  // child's name would be added again at each update.
  bool titling = false;  // the frame's title is being set by the client
  // While a child is maximised, the frame's menu bar carries its system menu
  // first and its restore button last.
  HMENU system_menu = 0;
  HMENU decorated = 0;  // the bar that carries them now
};

// The map is never freed, so no destructor runs at exit while windows may still look themselves
// up. Its nodes stay in place when other clients come or go, so a Client pointer holds until its
// own entry is erased.
std::map<HWND, Client>& Clients() {
  static auto* clients = new std::map<HWND, Client>;
  return *clients;
}

// Gives nullptr for a window that is no client, or whose record WM_NCDESTROY has erased.
Client* ClientOf(HWND client) {
  auto it = Clients().find(client);
  return it == Clients().end() ? nullptr : &it->second;
}

std::string TitleOf(HWND hwnd) {
  char buffer[256];
  GetWindowText(hwnd, buffer, sizeof buffer);
  // A title longer than 255 characters is cut to fit the buffer and its terminator.
  return buffer;
}

// Rebuilds the list from nothing. With three items of the program's own and two children,
// menu_base is 3, the separator lands at position 3 and the children at 4 and 5; the next call
// deletes until three items are left. Whatever stands from menu_base on counts as the client's.
void ListInMenu(Client& c) {
  const HMENU menu = c.window_menu;
  if (menu == 0 || !IsMenu(menu)) return;
  if (c.menu_base >= 0)
    while (GetMenuItemCount(menu) > c.menu_base) DeleteMenu(menu, static_cast<UINT>(c.menu_base), MF_BYPOSITION);
  c.menu_base = -1;
  // With no children the separator goes too, and menu_base stays -1.
  if (c.children.empty()) return;
  c.menu_base = GetMenuItemCount(menu);
  AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
  for (size_t i = 0; i < c.children.size(); ++i) {
    const std::string text = "&" + std::to_string(i + 1) + " " + TitleOf(c.children[i]);
    AppendMenu(menu, MF_STRING | (c.children[i] == c.active ? MF_CHECKED : MF_UNCHECKED),
               c.first_id + static_cast<UINT>(i), text.c_str());
  }
}

void Undecorate(Client& c) {
  if (c.decorated == 0) return;
  // The bar may have been destroyed since it was decorated; then only the record is cleared.
  if (IsMenu(c.decorated)) {
    RemoveMenu(c.decorated, 0, MF_BYPOSITION);  // the pop-up stays the client's
    // The restore button is found by its command, since its position depends on the program's own
    // items.
    DeleteMenu(c.decorated, SC_RESTORE, MF_BYCOMMAND);
    if (GetMenu(c.frame) == c.decorated) DrawMenuBar(c.frame);
  }
  c.decorated = 0;
}

// The maximised child's commands on the frame's bar: its system menu (the
// commands reach the child through DefFrameProc) and the restore button.
void Decorate(Client& c) {
  const HMENU bar = GetMenu(c.frame);
  const bool maximised = c.active != 0 && IsZoomed(c.active);
  if (!maximised || bar == 0) {
    Undecorate(c);
    return;
  }
  // Title calls this at every update, so a bar that already carries the items must not get them
  // twice.
  if (c.decorated == bar) return;
  // Only one bar is recorded, so the former one gives up its additions before another is
  // decorated.
  Undecorate(c);
  // The pop-up is made when first needed, then reused until the client is destroyed.
  if (c.system_menu == 0) {
    c.system_menu = CreatePopupMenu();
    AppendMenu(c.system_menu, MF_STRING, SC_RESTORE, "&Restore\tCtrl+F5");
    AppendMenu(c.system_menu, MF_STRING, SC_MOVE, "&Move");
    AppendMenu(c.system_menu, MF_STRING, SC_SIZE, "&Size");
    AppendMenu(c.system_menu, MF_STRING, SC_MINIMIZE, "Mi&nimize");
    AppendMenu(c.system_menu, MF_STRING | MF_GRAYED, SC_MAXIMIZE, "Ma&ximize");
    AppendMenu(c.system_menu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(c.system_menu, MF_STRING, SC_CLOSE, "&Close\tCtrl+F4");
    AppendMenu(c.system_menu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(c.system_menu, MF_STRING, SC_NEXTWINDOW, "Nex&t\tCtrl+F6");
  }
  InsertMenu(bar, 0, MF_BYPOSITION | MF_POPUP, c.system_menu, "-");
  AppendMenu(bar, MF_STRING | MF_HELP, SC_RESTORE, "Restore");
  c.decorated = bar;
  DrawMenuBar(c.frame);
}

// Composes from frame_title, not from the caption shown, so an old suffix never remains: "Editor"
// with the maximised child "a.txt" gives "Editor - [a.txt]".
void Title(Client& c) {
  if (c.frame == 0) return;
  Decorate(c);
  std::string title = c.frame_title;
  if (c.active != 0 && IsZoomed(c.active)) title += " - [" + TitleOf(c.active) + "]";
  c.titling = true;
  SetWindowText(c.frame, title.c_str());
  c.titling = false;
}

void Activate(HWND client, Client& c, HWND child) {
  const HWND old = c.active;
  // A window that is not in the list is ignored, so Create must add a child before activating it.
  // A child of 0 passes and leaves none active.
  if (child != 0 && std::find(c.children.begin(), c.children.end(), child) == c.children.end()) return;
  if (old == child) {
    if (child != 0 && GetFocus() != child && !IsChild(child, GetFocus())) SetFocus(child);
    return;
  }
  // Read before anything changes, since the old child is restored further down.
  const bool maximised = old != 0 && IsZoomed(old);
  // Set before any message goes out: a nested request for the same child, as from its WM_SETFOCUS,
  // then finds it active and stops instead of starting over.
  c.active = child;
  if (old != 0 && IsWindow(old)) {
    SendMessage(old, WM_NCACTIVATE, 0, 0);
    // Both sides get the same lParam, the child activated in the low word and the one left in the
    // high word; wParam tells them apart.
    SendMessage(old, WM_MDIACTIVATE, 0, MAKELPARAM(child, old));
  }
  if (child != 0) {
    // The 0 after the child is the top of the Z-order; position and size stay.
    SetWindowPos(child, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // The maximised state goes over to the child activated.
    if (maximised && !IsZoomed(child)) {
      // The old child is restored first, so the maximised state moves over rather than being held
      // by both.
      ShowWindow(old, SW_RESTORE);
      ShowWindow(child, SW_MAXIMIZE);
    }
    SendMessage(child, WM_NCACTIVATE, 1, 0);
    SendMessage(child, WM_MDIACTIVATE, 1, MAKELPARAM(child, old));
    if (IsWindow(child) && GetFocus() != child && !IsChild(child, GetFocus())) SetFocus(child);
  }
  // The messages above may have destroyed the client, and its record with it.
  Client* now = ClientOf(client);
  if (now == nullptr) return;
  ListInMenu(*now);
  Title(*now);
}

// The children to arrange: not minimised, visible, in Z-order (the top
// first), without the disabled ones when asked.
std::vector<HWND> Arranged(HWND client, bool skip_disabled) {
  std::vector<HWND> out;
  for (HWND w = GetWindow(client, GW_CHILD); w != 0; w = GetWindow(w, GW_HWNDNEXT)) {
    if (IsIconic(w) || !(GetWindowLong(w, GWL_STYLE) & WS_VISIBLE)) continue;
    if (skip_disabled && !IsWindowEnabled(w)) continue;
    out.push_back(w);
  }
  return out;
}

// The client area left for arranging once the icons have their rows.
RECT ArrangeArea(HWND client, Client& c) {
  // A maximised child would cover the arrangement, so it goes back to its normal size first.
  if (c.active != 0 && IsZoomed(c.active)) ShowWindow(c.active, SW_RESTORE);
  RECT area;
  GetClientRect(client, &area);
  // ArrangeIconicWindows returns the height of the icon rows: a client 300 high with 40 of icons
  // leaves 260. At least one pixel is kept when the icons fill the client.
  area.bottom = static_cast<int16_t>(std::max<int>(area.top + 1, area.bottom - ArrangeIconicWindows(client)));
  return area;
}

void Tile(HWND client, Client& c, WPARAM how) {
  const std::vector<HWND> kids = Arranged(client, (how & MDITILE_SKIPDISABLED) != 0);
  const RECT area = ArrangeArea(client, c);
  const int n = static_cast<int>(kids.size());
  if (n == 0) return;
  const bool rows_first = (how & MDITILE_HORIZONTAL) != 0;
  // `lines` columns (side by side) or rows (one above the other) of `per`
  // windows each; the last line takes what is left.
  const int per = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(n))));
  // Five windows give per = 2 and lines = 2, so the lines hold 2 and 3. Three windows give per =
  // 1, three lines of one each.
  const int lines = n / per;
  const int w = area.right - area.left, h = area.bottom - area.top;
  int k = 0;
  for (int line = 0; line < lines; ++line) {
    const int in_line = line == lines - 1 ? n - per * (lines - 1) : per;
    for (int i = 0; i < in_line; ++i, ++k) {
      int x0, x1, y0, y1;
      if (rows_first) {
        // Multiplying before dividing gives neighbours a common edge, so rounding leaves no gaps:
        // a width of 100 for three windows has its edges at 0, 33, 66 and 100.
        y0 = area.top + line * h / lines, y1 = area.top + (line + 1) * h / lines;
        x0 = area.left + i * w / in_line, x1 = area.left + (i + 1) * w / in_line;
      } else {
        x0 = area.left + line * w / lines, x1 = area.left + (line + 1) * w / lines;
        y0 = area.top + i * h / in_line, y1 = area.top + (i + 1) * h / in_line;
      }
      SetWindowPos(kids[static_cast<size_t>(k)], 0, static_cast<int16_t>(x0), static_cast<int16_t>(y0),
                   static_cast<int16_t>(x1 - x0), static_cast<int16_t>(y1 - y0), SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
}

// A caption and a frame's height, so the title of each cascaded window shows above the next one.
int16_t CascadeStep() { return static_cast<int16_t>(GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME)); }

void Cascade(HWND client, Client& c, WPARAM how) {
  std::vector<HWND> kids = Arranged(client, (how & MDITILE_SKIPDISABLED) != 0);
  const RECT area = ArrangeArea(client, c);
  const int n = static_cast<int>(kids.size());
  if (n == 0) return;
  const int step = CascadeStep();
  const int w = area.right - area.left, h = area.bottom - area.top;
  // As many steps as fit while a window keeps half the area; then round again.
  const int fit = std::max(1, std::min((w / 2) / step, (h / 2) / step) + 1);
  // With an area of 600 by 400 and a step of 24, fit is 9. Three windows take 2 steps and are 552
  // by 352; twelve take 8 steps and are 408 by 208, and the tenth starts at the corner again.
  const int steps = std::min(n, fit) - 1;
  const int cx = w - steps * step, cy = h - steps * step;
  // Each SetWindowPos below lifts its window to the top, so going from the bottom up keeps the
  // Z-order as it was.
  std::reverse(kids.begin(), kids.end());  // the bottom one first, the top one last
  for (int i = 0; i < n; ++i) {
    const int at = (i % fit) * step;
    SetWindowPos(kids[static_cast<size_t>(i)], 0, static_cast<int16_t>(area.left + at), static_cast<int16_t>(area.top + at),
                 static_cast<int16_t>(cx), static_cast<int16_t>(cy), SWP_NOACTIVATE);
  }
}

HWND Create(HWND client, Client& c, const MDICREATESTRUCT* mcs) {
  if (mcs == nullptr || mcs->szClass == nullptr) return 0;
  RECT area;
  GetClientRect(client, &area);
  int16_t x = mcs->x, y = mcs->y, cx = mcs->cx, cy = mcs->cy;
  // One default coordinate replaces both. With the client 600 by 400 and a step of 24, fit is 8,
  // so a child made when ten are showing goes to 10 % 8 * 24 = 48.
  if (x == CW_USEDEFAULT || y == CW_USEDEFAULT) {
    const int step = CascadeStep();
    const int fit = std::max(1, std::min(area.right / 2, area.bottom / 2) / std::max(1, step));
    const int at = static_cast<int>(Arranged(client, false).size()) % fit * step;
    x = y = static_cast<int16_t>(at);
  }
  if (cx == CW_USEDEFAULT || cy == CW_USEDEFAULT) {
    cx = static_cast<int16_t>(area.right * 3 / 4);
    cy = static_cast<int16_t>(area.bottom * 3 / 4);
  }
  // The visible, maximised and minimised bits are held back and applied below, once the child is
  // in the list; before that Activate would ignore it.
  const LONG style = (mcs->style & ~(WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE | WS_POPUP)) | WS_CHILD |
                     WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  const UINT id = c.first_id + static_cast<UINT>(c.children.size());
  const HWND child = CreateWindowEx(0, mcs->szClass, mcs->szTitle, style, x, y, cx, cy, client,
                                    static_cast<HMENU>(id), mcs->hOwner, mcs);
  // Creating the child runs its own procedure, so from here on the record is reached through a
  // fresh lookup and not through c.
  Client* now = ClientOf(client);
  if (child == 0 || now == nullptr) return 0;
  now->children.push_back(child);
  // A new child also takes over the maximised state of the active one.
  const bool maximise = (mcs->style & WS_MAXIMIZE) || (now->active != 0 && IsZoomed(now->active));
  if (mcs->style & WS_MINIMIZE) ShowWindow(child, SW_SHOWMINNOACTIVE);
  else if (!maximise) ShowWindow(child, SW_SHOW);
  if (!IsWindow(child)) return 0;
  if (maximise) {
    ShowWindow(child, SW_SHOW);
    if ((now = ClientOf(client)) != nullptr && now->active != 0 && IsZoomed(now->active)) ShowWindow(now->active, SW_RESTORE);
    ShowWindow(child, SW_MAXIMIZE);
  }
  if ((now = ClientOf(client)) != nullptr) Activate(client, *now, child);
  // The child may have been destroyed by its own handlers while it was shown or activated; the
  // caller then gets 0.
  return IsWindow(child) ? child : 0;
}

void Destroy(HWND client, HWND child) {
  Client* c = ClientOf(client);
  if (c == nullptr) return;
  auto it = std::find(c->children.begin(), c->children.end(), child);
  // The list is cleared of the child before DestroyWindow, so a second request during its
  // destruction ends here.
  if (it == c->children.end()) return;
  if (c->active == child) {
    // The next child in Z-order takes over (keeping the maximised state).
    HWND next = 0;
    for (HWND w = GetWindow(client, GW_CHILD); w != 0; w = GetWindow(w, GW_HWNDNEXT))
      if (w != child && std::find(c->children.begin(), c->children.end(), w) != c->children.end()) {
        next = w;
        break;
      }
    if (next != 0) Activate(client, *c, next);
    else c->active = 0;
    if ((c = ClientOf(client)) == nullptr) return;
  }
  c->children.erase(std::find(c->children.begin(), c->children.end(), child));
  // Closes the gap in the ids: of 100, 101 and 102, removing the second turns 102 into 101,
  // matching the menu rebuilt below.
  for (size_t i = 0; i < c->children.size(); ++i)
    SetWindowWord(c->children[i], GWW_ID, static_cast<WORD>(c->first_id + i));
  if (c->active == child) c->active = 0;
  ListInMenu(*c);
  Title(*c);
  // Last, when list, menu and title no longer know the child, so a focus message during its
  // destruction cannot make it active again.
  DestroyWindow(child);
}

void Next(HWND client, Client& c, HWND from, bool previous) {
  std::vector<HWND> order;
  for (HWND w = GetWindow(client, GW_CHILD); w != 0; w = GetWindow(w, GW_HWNDNEXT))
    if (std::find(c.children.begin(), c.children.end(), w) != c.children.end()) order.push_back(w);
  // Fewer than two children leave nowhere to go.
  if (order.size() < 2) return;
  if (from == 0) from = c.active;
  auto it = std::find(order.begin(), order.end(), from);
  if (it == order.end()) return;
  // Next: the bottom one comes to the top, and the active one goes to the
  // bottom, so repeating walks through them all.
  const HWND target = previous ? (it == order.begin() ? order.back() : *(it - 1))
                               : (it + 1 == order.end() ? order.front() : *(it + 1));
  // Kept because Activate overwrites c.active. From the Z-order 1, 2, 3, next gives 2, 3, 1;
  // previous gives 3, 1, 2, with the child left just below the top.
  const HWND left = c.active;
  Activate(client, c, target);
  if (!previous && left != 0 && IsWindow(left))
    SetWindowPos(left, 1 /* HWND_BOTTOM */, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

LRESULT MdiClientProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lparam);
    const auto* ccs = cs == nullptr ? nullptr : static_cast<const CLIENTCREATESTRUCT*>(cs->lpCreateParams);
    Client c;
    c.frame = GetParent(hwnd);
    // The title the frame has now becomes the base; later changes arrive through WM_SETTEXT in
    // DefFrameProc.
    c.frame_title = TitleOf(c.frame);
    if (ccs != nullptr) {
      c.window_menu = ccs->hWindowMenu;
      c.first_id = ccs->idFirstChild;
    }
    Clients()[hwnd] = c;
    return 0;
  }
  Client* c = ClientOf(hwnd);
  // Messages that come before WM_CREATE have no record yet and take the default path as well;
  // erasing a missing entry does nothing.
  if (message == WM_NCDESTROY || c == nullptr) {
    if (c != nullptr) {
      // The pop-up must leave the frame's bar before it is destroyed, or the bar would keep a dead
      // handle.
      Undecorate(*c);
      if (c->system_menu != 0) DestroyMenu(c->system_menu);
    }
    Clients().erase(hwnd);
    return DefWindowProc(hwnd, message, wparam, lparam);
  }
  switch (message) {
    case WM_MDICREATE: return Create(hwnd, *c, reinterpret_cast<const MDICREATESTRUCT*>(lparam));
    case WM_MDIDESTROY: Destroy(hwnd, wparam); return 0;
    case WM_MDIACTIVATE:
      // Restoring a minimised child can itself activate it and run other code, hence the new
      // lookup; Activate then at most sets the focus.
      if (IsIconic(wparam)) ShowWindow(wparam, SW_RESTORE);
      if ((c = ClientOf(hwnd)) != nullptr) Activate(hwnd, *c, wparam);
      return 0;
    case WM_MDINEXT: Next(hwnd, *c, wparam, lparam != 0); return 0;
    case WM_MDIMAXIMIZE: ShowWindow(wparam, SW_MAXIMIZE); return 0;
    case WM_MDIRESTORE: ShowWindow(wparam, SW_RESTORE); return 0;
    case WM_MDITILE: Tile(hwnd, *c, wparam); return 1;
    case WM_MDICASCADE: Cascade(hwnd, *c, wparam); return 1;
    case WM_MDIICONARRANGE: ArrangeIconicWindows(hwnd); return 0;
    case WM_MDIGETACTIVE: return MAKELPARAM(c->active, c->active != 0 && IsZoomed(c->active) ? 1 : 0);
    case WM_MDISETMENU: {
      const HMENU old = GetMenu(c->frame);
      const HMENU frame_menu = LOWORD(lparam), window_menu = HIWORD(lparam);
      if (window_menu != 0 && window_menu != c->window_menu) {
        // The children's items move to the new window menu.
        std::vector<HWND> kids = c->children;
        // With the list empty, ListInMenu only takes the items out of the old menu. window_menu
        // may change only after that, as menu_base counts positions in the old one.
        c->children.clear();
        ListInMenu(*c);
        c->children = kids;
        c->window_menu = window_menu;
        ListInMenu(*c);
      }
      if (frame_menu != 0 && frame_menu != old) {
        // The old bar goes back to the program without the client's items, and the new one gets
        // them if a child is maximised.
        Undecorate(*c);
        SetMenu(c->frame, frame_menu);
        Decorate(*c);
      }
      return old;
    }
    case WM_SIZE:
      // Maximising again fits the child to the client's new size.
      if (c->active != 0 && IsZoomed(c->active)) ShowWindow(c->active, SW_MAXIMIZE);
      return DefWindowProc(hwnd, message, wparam, lparam);
    case WM_SETFOCUS:
      // The client does not keep the focus itself while a child is active.
      if (c->active != 0 && IsWindow(c->active)) SetFocus(c->active);
      return 0;
    default: return DefWindowProc(hwnd, message, wparam, lparam);
  }
}

// The client that holds the child, or 0.
HWND ClientOfChild(HWND child) {
  const HWND parent = GetParent(child);
  return ClientOf(parent) != nullptr ? parent : 0;
}

}  // namespace

// Walks up from the window clicked, which may be a control deep inside a child, until the parent
// is a client. The innermost client decides, and the walk ends at the first window that is not a
// child window.
void MdiActivateOnClick(HWND hwnd) {
  for (HWND w = hwnd; w != 0 && (GetWindowLong(w, GWL_STYLE) & WS_CHILD); w = GetParent(w)) {
    const HWND parent = GetParent(w);
    Client* c = ClientOf(parent);
    if (c == nullptr) continue;
    if (c->active != w && std::find(c->children.begin(), c->children.end(), w) != c->children.end())
      SendMessage(parent, WM_MDIACTIVATE, w, 0);
    return;
  }
}

// Has to run before a window of class MDICLIENT is created. The global class style lets other
// modules use it too.
void RegisterMdiClientClass() {
  WNDCLASS wc;
  wc.style = 0x4000;  // CS_GLOBALCLASS
  wc.lpfnWndProc = MdiClientProc;
  wc.hCursor = 0x7F00;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
  wc.lpszClassName = "MDICLIENT";
  RegisterClass(&wc);
}

LRESULT DefFrameProc(HWND frame, HWND client, UINT message, WPARAM wparam, LPARAM lparam) {
  Client* c = client != 0 ? ClientOf(client) : nullptr;
  if (c != nullptr) {
    switch (message) {
      case WM_COMMAND:
        // With first_id 100 and three children this takes 100 to 102; other commands go on to the
        // tests below.
        if (wparam >= c->first_id && wparam < c->first_id + c->children.size()) {
          SendMessage(client, WM_MDIACTIVATE, c->children[wparam - c->first_id], 0);
          return 0;
        }
        // The maximised child's system menu lies on the frame's menu bar.
        if ((wparam & 0xF000) == 0xF000 && c->active != 0 && IsZoomed(c->active)) {
          // Picked from a menu bar, these arrive as WM_COMMAND; the child expects them as
          // WM_SYSCOMMAND.
          SendMessage(c->active, WM_SYSCOMMAND, wparam, lparam);
          return 0;
        }
        break;
      case WM_SIZE:
        // The client takes the frame's whole client area, so a frame with a tool bar must place
        // the client itself and not pass WM_SIZE on.
        MoveWindow(client, 0, 0, static_cast<int16_t>(LOWORD(lparam)), static_cast<int16_t>(HIWORD(lparam)), 1);
        return 0;
      case WM_SETFOCUS:
        SetFocus(client);
        return 0;
      case WM_SETTEXT:
        if (!c->titling) {
          // Only a title set by the program is stored. Title then sets the composed one, which
          // comes back here with titling set and goes straight to DefWindowProc.
          c->frame_title = lparam == 0 ? "" : reinterpret_cast<const char*>(lparam);
          DefWindowProc(frame, message, wparam, lparam);
          if ((c = ClientOf(client)) != nullptr) Title(*c);
          return 1;
        }
        break;
      default: break;
    }
  }
  return DefWindowProc(frame, message, wparam, lparam);
}

LRESULT DefMDIChildProc(HWND child, UINT message, WPARAM wparam, LPARAM lparam) {
  const HWND client = ClientOfChild(child);
  Client* c = client != 0 ? ClientOf(client) : nullptr;
  if (c == nullptr) return DefWindowProc(child, message, wparam, lparam);
  switch (message) {
    case WM_SYSCOMMAND:
      // The low four bits of a system command are used by the system, so they are masked off
      // before comparing.
      switch (wparam & 0xFFF0) {
        case SC_NEXTWINDOW: SendMessage(client, WM_MDINEXT, child, 0); return 0;
        case SC_PREVWINDOW: SendMessage(client, WM_MDINEXT, child, 1); return 0;
        case SC_MAXIMIZE:
        case SC_RESTORE:
          // The child becomes active before DefWindowProc changes its size, so the title and menu
          // bar that follow are its own.
          if (c->active != child) SendMessage(client, WM_MDIACTIVATE, child, 0);
          break;
        default: break;
      }
      return DefWindowProc(child, message, wparam, lparam);
    // Closing goes through the client, so that another child takes over and the lists are put
    // right before the window is destroyed.
    case WM_CLOSE: SendMessage(client, WM_MDIDESTROY, child, 0); return 0;
    case WM_SETTEXT: {
      // The new text must be in place first, as ListInMenu and Title read it back from the window.
      const LRESULT r = DefWindowProc(child, message, wparam, lparam);
      if ((c = ClientOf(client)) != nullptr) {
        ListInMenu(*c);
        if (c->active == child) Title(*c);
      }
      return r;
    }
    case WM_CHILDACTIVATE:
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_RBUTTONDOWN:
      if (c->active != child) SendMessage(client, WM_MDIACTIVATE, child, 0);
      // A press on the frame or caption still needs DefWindowProc, which starts moving and sizing.
      return message == WM_NCLBUTTONDOWN ? DefWindowProc(child, message, wparam, lparam) : 0;
    case WM_SETFOCUS:
      if (c->active != child) SendMessage(client, WM_MDIACTIVATE, child, 0);
      return 0;
    case WM_SIZE: {
      const LRESULT r = DefWindowProc(child, message, wparam, lparam);
      if ((c = ClientOf(client)) == nullptr) return r;
      if (wparam == SIZE_MAXIMIZED && c->active != child) SendMessage(client, WM_MDIACTIVATE, child, 0);
      // Maximising and restoring both arrive as WM_SIZE, so this is where the name in the frame's
      // title and the items on its bar come and go.
      if ((c = ClientOf(client)) != nullptr && c->active == child) Title(*c);
      return r;
    }
    default: return DefWindowProc(child, message, wparam, lparam);
  }
}

// Handles Ctrl+F4, Ctrl+F6 and Ctrl+Tab for the active child. A result of 1 means the key is used
// up and the message loop should not dispatch it.
BOOL TranslateMDISysAccel(HWND client, MSG* msg) {
  Client* c = ClientOf(client);
  if (c == nullptr || msg == nullptr || c->active == 0) return 0;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return 0;
  // GetKeyState is negative while the key is down.
  if (GetKeyState(VK_CONTROL) >= 0) return 0;
  constexpr WORD kF4 = 0x73, kF6 = 0x75;
  if (msg->wParam == kF4) {
    SendMessage(c->active, WM_SYSCOMMAND, SC_CLOSE, 0);
    return 1;
  }
  if (msg->wParam == kF6 || msg->wParam == VK_TAB) {
    // Sent to the child as a system command, which DefMDIChildProc turns into WM_MDINEXT; Shift
    // reverses the direction.
    SendMessage(c->active, WM_SYSCOMMAND, GetKeyState(VK_SHIFT) < 0 ? SC_PREVWINDOW : SC_NEXTWINDOW, 0);
    return 1;
  }
  return 0;
}

}  // namespace win16
