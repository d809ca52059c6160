/*
 * Keeps the program's menus in one table, from handles to lists of items, and runs them for the
 * user. The functions that build, change and query menus take one lock, find their item through
 * Locate and work on the table directly; a menu resource goes through Build into the same table.
 * Running a menu is a message loop of its own, which draws through menu_window.h on a screen,
 * tells the owner what opens and what is lit, and ends by posting WM_COMMAND. Messages are sent to
 * owners with the lock released, because their handlers may change or destroy menus, so items are
 * looked up again afterwards rather than kept by pointer.
 */
#include "platform/win16/menus.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win16/display.h"
#include "platform/win16/menu_window.h"
#include "platform/win16/modules.h"
#include "platform/win16/resources.h"
#include "platform/win16/user_internal.h"

namespace win16 {
namespace {

// Put fills either id or popup, never both. Pointers to items point into their menu's vector, so
// inserting or erasing there makes them invalid.
struct Item {
  UINT flags = 0;
  UINT id = 0;      // the command
  HMENU popup = 0;  // with MF_POPUP
  std::string text;
};

struct Menu {
  bool popup = false;
  std::vector<Item> items;
};

// The mutex is recursive so that code reached while it is held, such as RecalcFrame from SetMenu,
// can take it again on the same thread. Several windows may have the same menu as their bar.
struct Menus {
  std::recursive_mutex mutex;
  std::map<HMENU, Menu> menus;
  std::map<HWND, HMENU> bars;
  HMENU next = 0x5000;
};

// Never freed, so menus can still be used while other static objects are being destroyed.
Menus& M() {
  static Menus* m = new Menus;
  return *m;
}

// The caller holds the lock. The pointer stays good while other menus are made, as map nodes do
// not move, but not after this menu is erased.
Menu* Find(HMENU h) {
  auto it = M().menus.find(h);
  return it == M().menus.end() ? nullptr : &it->second;
}

// Handles run from 0x5000 to 0x5FFF and then start again, so a freed one is not given out again
// until the counter comes round. The 0x1000 tries look at each handle once; 0 means that all are
// in use.
HMENU Make(bool popup) {
  Menus& m = M();
  for (int tries = 0; tries < 0x1000; ++tries) {
    const HMENU h = m.next;
    m.next = static_cast<HMENU>(m.next >= 0x5FFF ? 0x5000 : m.next + 1);
    if (!m.menus.count(h)) {
      m.menus[h].popup = popup;
      return h;
    }
  }
  return 0;
}

// The item and the menu that holds it, by command (pop-ups searched depth
// first) or by position.
Item* Locate(HMENU h, UINT item, UINT flags, HMENU* holder = nullptr, int* position = nullptr) {
  Menu* menu = Find(h);
  if (menu == nullptr) return nullptr;
  // A position counts in this menu alone; pop-ups are not searched.
  if (flags & MF_BYPOSITION) {
    if (item >= menu->items.size()) return nullptr;
    if (holder) *holder = h;
    if (position) *position = item;
    return &menu->items[item];
  }
  for (size_t i = 0; i < menu->items.size(); ++i) {
    Item& it = menu->items[i];
    // A pop-up item has no command of its own, so it is searched but never matched, and can be
    // found by position only. When two items share a command, the first on this path wins: one
    // inside the first pop-up comes before one standing later in the bar.
    if (it.flags & MF_POPUP) {
      if (Item* found = Locate(it.popup, item, flags, holder, position)) return found;
    } else if (!(it.flags & MF_SEPARATOR) && it.id == item) {
      if (holder) *holder = h;
      if (position) *position = static_cast<int>(i);
      return &it;
    }
  }
  return nullptr;
}

// Inserts before position, or appends when it is negative or past the end. Flag bits that are not
// listed are dropped, MF_BYPOSITION and MF_END among them, since they describe the call or the
// template and not the item.
bool Put(HMENU h, int position, UINT flags, UINT id, const char* text) {
  Menu* menu = Find(h);
  if (menu == nullptr) return false;
  Item item;
  item.flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_MENUBARBREAK | MF_MENUBREAK |
                        MF_SEPARATOR | MF_HELP);
  if (flags & MF_POPUP) {
    // With MF_POPUP the id is the handle of the menu to hang in, which has to exist already. This
    // is why Build fills a pop-up before putting it into its parent.
    if (Find(id) == nullptr) return false;
    item.popup = id;
  } else {
    item.id = id;
  }
  if (!(flags & MF_SEPARATOR) && text != nullptr) item.text = text;
  if (position < 0 || static_cast<size_t>(position) > menu->items.size()) {
    menu->items.push_back(item);
  } else {
    menu->items.insert(menu->items.begin() + position, item);
  }
  return true;
}

// The pop-ups' handles are copied out first, because erasing the menu frees the items that hold
// them. As a menu is erased before its pop-ups are visited, meeting the same handle again ends at
// once.
void Destroy(HMENU h) {
  Menu* menu = Find(h);
  if (menu == nullptr) return;
  std::vector<HMENU> popups;
  for (const Item& it : menu->items) {
    if (it.flags & MF_POPUP) popups.push_back(it.popup);
  }
  M().menus.erase(h);
  for (HMENU p : popups) Destroy(p);
}

// The template is one flat array: a pop-up's items follow it directly, and the last item of each
// level has MF_END. For File (pop-up), Open, Exit (end), Help (end), the inner call takes Open and
// Exit and returns the address of Help, where the outer loop goes on. Nothing but MF_END stops a
// level.
const MenuItemTemplate* Build(HMENU h, const MenuItemTemplate* items) {
  for (;;) {
    const MenuItemTemplate& t = *items++;
    if (t.flags & MF_POPUP) {
      const HMENU popup = Make(true);
      // Done even if Make gave 0: the walk must still pass the pop-up's items to reach the next
      // one of this level, while Put refuses them.
      items = Build(popup, items);
      Put(h, -1, t.flags, popup, t.text);
    } else {
      Put(h, -1, t.flags, t.id, t.text);
    }
    // t still refers to the item read at the top of this pass, so a pop-up that is the last of its
    // level ends that level after its own items were read.
    if (t.flags & MF_END) return items;
  }
}

// The text as a person reads it: "&Open\tCtrl+O" becomes "Open". In "A&&B" the first & is kept and
// the second dropped, giving "A&B".
std::string Plain(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] != '&') continue;
    if (text[i] == '\t') break;  // the accelerator's text after a tab
    out += text[i];
  }
  return out;
}

// Does nothing unless WIN16_LOG names a file. The file is opened and closed for each line, so a
// line is written out even if the program stops soon after.
void Log(const std::string& line) {
  const char* sink = std::getenv("WIN16_LOG");
  if (sink == nullptr || *sink == '\0') return;
  if (std::FILE* f = std::fopen(sink, "ab")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

// Enabled means it can be taken as a command, so separators and pop-ups do not count.
bool Enabled(const Item& it) { return !(it.flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR | MF_POPUP)); }

// The enabled command items of a pop-up and its pop-ups, in order.
void Commands(HMENU h, std::vector<const Item*>& out) {
  Menu* menu = Find(h);
  if (menu == nullptr) return;
  for (const Item& it : menu->items) {
    if (it.flags & MF_POPUP) Commands(it.popup, out);
    else if (Enabled(it)) out.push_back(&it);
  }
}

// Writes a menu on one line, for instance "&Open|-|Recent(a|b[off])|&Grid[x]". A bar goes before
// an item unless the text is empty or has just opened a bracket, so pop-ups need no special case.
void Describe(HMENU h, std::string& out) {
  Menu* menu = Find(h);
  if (menu == nullptr) return;
  for (const Item& it : menu->items) {
    if (!out.empty() && out.back() != '(') out += "|";
    if (it.flags & MF_SEPARATOR) {
      out += "-";
    } else if (it.flags & MF_POPUP) {
      out += it.text + "(";
      Describe(it.popup, out);
      out += ")";
    } else {
      out += it.text;
      if (it.flags & (MF_GRAYED | MF_DISABLED)) out += "[off]";
      if (it.flags & MF_CHECKED) out += "[x]";
    }
  }
}

}  // namespace

HMENU CreateMenu() {
  std::lock_guard<std::recursive_mutex> lock(M().mutex);
  return Make(false);
}

HMENU CreatePopupMenu() {
  std::lock_guard<std::recursive_mutex> lock(M().mutex);
  return Make(true);
}

BOOL DestroyMenu(HMENU menu) {
  std::lock_guard<std::recursive_mutex> lock(M().mutex);
  if (Find(menu) == nullptr) return 0;
  // Windows that have the menu as their bar lose it first; otherwise they would keep a handle that
  // Make may later give to another menu.
  for (auto it = M().bars.begin(); it != M().bars.end();) {
    it = it->second == menu ? M().bars.erase(it) : std::next(it);
  }
  Destroy(menu);
  return 1;
}

BOOL IsMenu(HMENU menu) {
  std::lock_guard<std::recursive_mutex> lock(M().mutex);
  return Find(menu) != nullptr;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT id, const char* text) {
  std::lock_guard<std::recursive_mutex> lock(M().mutex);
  return Put(menu, -1, flags, id, text);
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT id, const char* text) {
  std::lock_guard<std::recursive_mutex> lock(M().mutex);
  int at = -1;
  if (flags & MF_BYPOSITION) {
    // 0xFFFF, which is -1 in 16 bits, asks for the end of the menu.
    at = position == 0xFFFF ? -1 : position;
  } else {
    HMENU holder = 0;
    // By command, the new item goes in front of the one found and into the menu that holds it,
    // which may be a pop-up deep below the menu passed in.
    if (Locate(menu, position, MF_BYCOMMAND, &holder, &at) == nullptr) return 0;
    menu = holder;
  }
  return Put(menu, at, flags & ~MF_BYPOSITION, id, text);
}

// Takes the item out but leaves its pop-up alive, so the caller can hang it in elsewhere or has to
// destroy it. DeleteMenu destroys the pop-up too.
BOOL RemoveMenu(HMENU menu, UINT item, UINT flags) {
  std::lock_guard<std::recursive_mutex> lock(M().mutex);
  HMENU holder = 0;
  int position = 0;
  if (Locate(menu, item, flags, &holder, &position) == nullptr) return 0;
  Menu* m = Find(holder);
  m->items.erase(m->items.begin() + position);
  return 1;
}

BOOL DeleteMenu(HMENU menu, UINT item, UINT flags) {
  std::lock_guard<std::recursive_mutex> lock(M().mutex);
  HMENU holder = 0;
  int position = 0;
  Item* it = Locate(menu, item, flags, &holder, &position);
  if (it == nullptr) return 0;
  // Read before the erase, after which the item is gone.
  const HMENU popup = (it->flags & MF_POPUP) ? it->popup : 0;
  Menu* m = Find(holder);
  m->items.erase(m->items.begin() + position);
  if (popup != 0) Destroy(popup);
  return 1;
}

int CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  std::lock_guard<std::recursive_mutex> lock(M().mutex);
  Item* it = Locate(menu, item, flags);
  if (it == nullptr) return -1;
  // The state before the change is the answer, so 0 means unchecked and -1 that there is no such
  // item.
  const int before = it->flags & MF_CHECKED;
  it->flags = (it->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  return before;
}

int EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  std::lock_guard<std::recursive_mutex> lock(M().mutex);
  Item* it = Locate(menu, item, flags);
  if (it == nullptr) return -1;
  const int before = it->flags & (MF_GRAYED | MF_DISABLED);
  // Both bits are cleared before the new ones are set, so flags with neither of them enable the
  // item.
  it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return before;
}

int GetMenuState(HMENU menu, UINT item, UINT flags) {
  std::lock_guard<std::recursive_mutex> lock(M().mutex);
  Item* it = Locate(menu, item, flags);
  if (it == nullptr) return -1;
  if (it->flags & MF_POPUP) {
    const Menu* sub = Find(it->popup);
    // A pop-up answers with its item count in the high byte: three items and MF_POPUP (0x10) give
    // 0x0310.
    return static_cast<int>(it->flags | ((sub ? sub->items.size() : 0) << 8));
  }
  return it->flags;
}

// Flags without the count. A pop-up of eight items has the state 0x0810, whose 0x0800 would read
// as MF_SEPARATOR; masking leaves 0x10. The -1 for a missing item passes through, and with all its
// bits set it too reads as a separator in a plain bit test.
int MenuItemFlags(HMENU menu, UINT position) {
  const int state = GetMenuState(menu, position, MF_BYPOSITION);
  return state != -1 && (state & MF_POPUP) ? state & 0xFF : state;
}

// The -1 for an unknown menu makes a counting loop over the items run zero times, which the
// painting and the step functions rely on.
int GetMenuItemCount(HMENU menu) {
  std::lock_guard<std::recursive_mutex> lock(M().mutex);
  const Menu* m = Find(menu);
  return m == nullptr ? -1 : static_cast<int>(m->items.size());
}

// A pop-up has no command and gives -1, as a missing item does.
int GetMenuItemID(HMENU menu, int position) {
  std::lock_guard<std::recursive_mutex> lock(M().mutex);
  Item* it = position < 0 ? nullptr : Locate(menu, static_cast<UINT>(position), MF_BYPOSITION);
  if (it == nullptr || (it->flags & MF_POPUP)) return -1;
  return it->id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  std::lock_guard<std::recursive_mutex> lock(M().mutex);
  Item* it = position < 0 ? nullptr : Locate(menu, static_cast<UINT>(position), MF_BYPOSITION);
  return it != nullptr && (it->flags & MF_POPUP) ? it->popup : 0;
}

int GetMenuString(HMENU menu, UINT item, char* buffer, int size, UINT flags) {
  std::lock_guard<std::recursive_mutex> lock(M().mutex);
  Item* it = Locate(menu, item, flags);
  if (it == nullptr || buffer == nullptr || size <= 0) return 0;
  // The text is cut to leave room for the zero: "Save &As" into a buffer of 5 gives "Save" and the
  // answer 4. When no item is found the buffer is not touched, so callers here clear theirs first.
  const size_t n = std::min(it->text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, it->text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

HMENU LoadMenuIndirect(const MenuItemTemplate* items) {
  if (items == nullptr) return 0;
  std::lock_guard<std::recursive_mutex> lock(M().mutex);
  const HMENU menu = Make(false);
  if (menu != 0) Build(menu, items);
  return menu;
}

HMENU LoadMenu(HINSTANCE instance, const char* name) {
  const Resource* r = FindNamedResource(instance, RT_MENU, name);
  // At least one whole item is needed, because Build reads the first before it tests for an end.
  if (r == nullptr || r->size < sizeof(MenuItemTemplate)) return 0;
  return LoadMenuIndirect(static_cast<const MenuItemTemplate*>(r->data));
}

HMENU GetMenu(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(M().mutex);
  if (!IsWindow(hwnd)) {
    // The entry of a destroyed window is dropped here, so a later window with the same handle does
    // not inherit its bar.
    M().bars.erase(hwnd);
    return 0;
  }
  auto it = M().bars.find(hwnd);
  return it == M().bars.end() ? 0 : it->second;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  // A child window has no menu bar, so it is refused. The bar the window had before is only
  // detached, never destroyed.
  if (!IsWindow(hwnd) || (GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD)) return 0;
  std::unique_lock<std::recursive_mutex> lock(M().mutex);
  if (menu == 0) {
    M().bars.erase(hwnd);
  } else {
    if (Find(menu) == nullptr) return 0;
    M().bars[hwnd] = menu;
  }
  RecalcFrame(hwnd);  // the menu bar is part of the frame
  return 1;
}

// Unlike SetMenu this neither looks at the window nor recalculates its frame; an unknown menu is
// ignored.
void AttachMenuBar(HWND hwnd, HMENU menu) {
  std::lock_guard<std::recursive_mutex> lock(M().mutex);
  if (Find(menu) != nullptr) M().bars[hwnd] = menu;
}

// With destroy the menu goes too, along with the pop-ups below it; without, it lives on for
// whoever holds the handle.
void DetachMenuBar(HWND hwnd, bool destroy) {
  std::lock_guard<std::recursive_mutex> lock(M().mutex);
  auto it = M().bars.find(hwnd);
  if (it == M().bars.end()) return;
  const HMENU menu = it->second;
  M().bars.erase(it);
  if (destroy) Destroy(menu);
}

// A plain look into the table: unlike GetMenu, it does not ask whether the window still exists.
HMENU MenuBarOf(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(M().mutex);
  auto it = M().bars.find(hwnd);
  return it == M().bars.end() ? 0 : it->second;
}

void DrawMenuBar(HWND) {}  // the null display draws no menu bar

// Takes a command as if a person had chosen it: the owner gets the same WM_INITMENU and
// WM_INITMENUPOPUP as when the menu opens, and can enable or disable items in answer, before the
// command is posted.
BOOL ChooseMenuCommand(HWND hwnd, UINT command) {
  const HMENU bar = GetMenu(hwnd);
  if (bar == 0) return 0;
  HMENU holder = 0;
  int position = 0;
  {
    // The block ends the lock before the messages go out. The item pointer is not used after it,
    // as the owner may rebuild the menu.
    std::lock_guard<std::recursive_mutex> lock(M().mutex);
    Item* it = Locate(bar, command, MF_BYCOMMAND, &holder, &position);
    if (it == nullptr || !Enabled(*it)) return 0;
  }
  SendMessage(hwnd, WM_INITMENU, bar, 0);
  // An item directly in the bar opens no pop-up, so there is none to announce.
  if (holder != bar) {
    // The pop-up's place in the bar (or in the pop-up above it).
    int index = 0;
    {
      std::lock_guard<std::recursive_mutex> lock(M().mutex);
      const Menu* b = Find(bar);
      for (size_t i = 0; b != nullptr && i < b->items.size(); ++i) {
        if (b->items[i].popup == holder) index = static_cast<int>(i);
      }
    }
    SendMessage(hwnd, WM_INITMENUPOPUP, holder, MAKELPARAM(index, 0));
  }
  // The pop-up's owner may have disabled the item meanwhile.
  {
    std::lock_guard<std::recursive_mutex> lock(M().mutex);
    Item* it = Locate(bar, command, MF_BYCOMMAND);
    if (it == nullptr || !Enabled(*it)) return 0;
  }
  PostMessage(hwnd, WM_COMMAND, command, 0);
  return 1;
}

namespace {

// A pop-up menu on a screen, its top left at the point: the mouse is the
// menu's meanwhile (captured by the owner). A press beside the menu ends
// it; the release of a button (the left, or with TPM_RIGHTBUTTON the right
// too) on an item takes it, so the release of the press that opened the
// menu, beside it, leaves it open. Arrow keys move the light, Enter takes,
// Esc ends, a letter takes the item it marks. An item with a pop-up opens
// that pop-up in its place.
BOOL RunPopupMenu(HWND owner, HMENU menu, POINT at, bool right_button, std::string* chosen) {
  // Changes when a nested pop-up is opened; highlight is -1 until the mouse or a key lights an
  // item.
  HMENU current = menu;
  int highlight = -1;
  // The owner hears of each item lit (WM_MENUSELECT), and of the end.
  HMENU selected_menu = 0;
  int selected_item = -1;
  const auto select = [&] {
    // Called on every pass of the loop, so it sends nothing unless the lit item has changed.
    if (highlight < 0 || !IsWindow(owner) || (current == selected_menu && highlight == selected_item)) return;
    const int state = MenuItemFlags(current, static_cast<UINT>(highlight));
    if (state == -1) return;
    selected_menu = current;
    selected_item = highlight;
    const bool popup = (state & MF_POPUP) != 0;
    // A pop-up is named by its handle, a command by its id; the MF_POPUP flag in the message tells
    // the owner which it is.
    const WPARAM item = popup ? GetSubMenu(current, highlight) : static_cast<WPARAM>(GetMenuItemID(current, highlight));
    SendMessage(owner, WM_MENUSELECT, item, MAKELPARAM(static_cast<WORD>(popup ? (state & 0xFF) : state), current));
  };
  // The clean-up runs on whichever return ends the loop. selected is a reference, so it sees the
  // last value: if no item was ever lit, the owner gets no end message. The capture is released
  // only if the owner still has it.
  struct Ending {
    HWND owner;
    const HMENU& selected;
    ~Ending() {
      if (selected != 0 && IsWindow(owner)) SendMessage(owner, WM_MENUSELECT, 0, MAKELPARAM(0xFFFF, 0));
      MenuHidePopup();
      if (GetCapture() == owner) ReleaseCapture();
    }
  } ending{owner, selected_menu};
  // The item taken: a command ends the menu (true), a pop-up opens.
  auto choose = [&](int index) -> int {
    // Answers 1 just when a command was posted. Grey items and separators give 0 and so leave the
    // menu open.
    const int state = MenuItemFlags(current, static_cast<UINT>(index));
    if (state == -1 || (state & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR))) return 0;
    if (state & MF_POPUP) {
      current = GetSubMenu(current, index);
      // Sent before the pop-up is drawn, so what the owner changes in it already shows.
      SendMessage(owner, WM_INITMENUPOPUP, current, MAKELPARAM(static_cast<WORD>(index), 0));
      highlight = 0;
      return 0;
    }
    char text[128] = {};
    GetMenuString(current, static_cast<UINT>(index), text, sizeof text, MF_BYPOSITION);
    *chosen = text;
    PostMessage(owner, WM_COMMAND, static_cast<WPARAM>(GetMenuItemID(current, index)), 0);
    return 1;
  };
  auto step = [&](int from, int by) {
    const int count = GetMenuItemCount(current);
    for (int k = 1; k <= count; ++k) {
      // Adding count makes the remainder positive: with four items, up from 0 is (-1 % 4 + 4) % 4
      // = 3, and down from 3 is 0. After count tries the search is back at from, so it ends even
      // when all the others are separators.
      const int i = ((from + by * k) % count + count) % count;
      if (!(MenuItemFlags(current, static_cast<UINT>(i)) & MF_SEPARATOR)) return i;
    }
    return from;
  };
  SetCapture(owner);
  MSG m;
  for (;;) {
    // Any message handled in the last pass may have destroyed the owner.
    if (!IsWindow(owner)) return 0;
    select();
    MenuShowPopup(owner, current, highlight, at);
    // The queue is emptied before waiting, and the light is brought up to date before each look at
    // it.
    if (!PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
      WaitMessage();
      continue;
    }
    if (m.message == WM_QUIT) {
      // PeekMessage has taken the quit message out of the queue; it is posted again so that the
      // program's own loop sees it too.
      PostQuitMessage(static_cast<int16_t>(m.wParam));
      return 0;
    }
    if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) {
      // The casts keep the sign: with the mouse captured, a point 10 pixels left of the window
      // arrives as 0xFFF6 and must become -10.
      POINT p{static_cast<int16_t>(LOWORD(static_cast<DWORD>(m.lParam))),
              static_cast<int16_t>(HIWORD(static_cast<DWORD>(m.lParam)))};
      ClientToScreen(m.hwnd, &p);
      const int item = MenuPopupItemAt(p);
      const bool press = m.message == WM_LBUTTONDOWN || m.message == WM_RBUTTONDOWN ||
                         m.message == WM_LBUTTONDBLCLK || m.message == WM_RBUTTONDBLCLK;
      const bool release = m.message == WM_LBUTTONUP || (right_button && m.message == WM_RBUTTONUP);
      // Outside the items the light stays where it was.
      if (item >= 0) highlight = item;
      if (press && item == -2) return 0;
      if (release && item >= 0 && choose(item)) return 1;
      continue;
    }
    if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
      switch (m.wParam) {
        case VK_ESCAPE: return 0;
        case VK_RETURN:
          if (highlight >= 0 && choose(highlight)) return 1;
          continue;
        // With nothing lit, down starts from -1 and reaches item 0, while up starts from 0 and
        // goes round to the last item.
        case VK_DOWN: highlight = step(highlight < 0 ? -1 : highlight, 1); continue;
        case VK_UP: highlight = step(highlight < 0 ? 0 : highlight, -1); continue;
        default: break;
      }
      // Turns the key into a WM_CHAR, which a later pass compares with the items' marked letters.
      TranslateMessage(&m);
      continue;
    }
    if (m.message == WM_CHAR || m.message == WM_SYSCHAR) {
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(m.wParam)));
      for (int i = 0; i < GetMenuItemCount(current); ++i) {
        char text[128] = {};
        GetMenuString(current, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        const char* amp = std::strchr(text, '&');
        if (amp != nullptr && std::tolower(static_cast<unsigned char>(amp[1])) == c) {
          if (choose(i)) return 1;
          // The first item with the letter decides; if it is disabled, later ones with the same
          // letter are not tried.
          break;
        }
      }
      continue;
    }
    // Other key messages, such as releases, are dropped so that the owner does not act on keys
    // meant for the menu.
    if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) continue;
    DispatchMessage(&m);  // the screen's own messages (paint, timers) go on
  }
}

}  // namespace

BOOL TrackPopupMenu(HMENU menu, UINT flags, int16_t x, int16_t y, int16_t, HWND owner, const RECT*) {
  if (!IsMenu(menu) || !IsWindow(owner)) return 0;
  // Comes before Describe, so the logged picture shows the items as the owner has just set them.
  SendMessage(owner, WM_INITMENUPOPUP, menu, 0);
  std::string picture;
  if (ActiveDisplay() != nullptr) {
    {
      std::lock_guard<std::recursive_mutex> lock(M().mutex);
      Describe(menu, picture);
    }
    std::string chosen;
    const BOOL taken = RunPopupMenu(owner, menu, POINT{x, y}, (flags & TPM_RIGHTBUTTON) != 0, &chosen);
    Log("TrackPopupMenu: " + picture + " -> " + (taken ? chosen : std::string("(none)")));
    return taken;
  }
  const Item* chosen = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(M().mutex);
    Describe(menu, picture);
    std::vector<const Item*> commands;
    Commands(menu, commands);
    // Without a display nobody can click, so WIN16_POPUP_CHOICE names the item, by command number
    // or by its plain text. Unset, it chooses nothing and the answer is 0.
    const char* choice = std::getenv("WIN16_POPUP_CHOICE");
    if (choice != nullptr && *choice != '\0') {
      char* end = nullptr;
      const long number = std::strtol(choice, &end, 10);
      for (const Item* it : commands) {
        // *end is zero when the whole text was a number: "12" can match the command 12, "12a" only
        // an item with that text.
        const bool by_number = *end == '\0' && it->id == number;
        if (by_number || Plain(it->text) == choice) {
          chosen = it;
          break;
        }
      }
    }
    Log("TrackPopupMenu: " + picture + " -> " + (chosen ? chosen->text : std::string("(none)")));
    if (chosen == nullptr) return 0;
    // Posted while the lock is still held, since chosen points into the menu's items.
    PostMessage(owner, WM_COMMAND, chosen->id, 0);
  }
  return 1;
}

void RunKeyboardMenu(HWND top, HMENU bar, char first) { RunMenu(top, bar, first, -1); }

void RunMenu(HWND top, HMENU bar, char first, int open_item) {
  // The item of a menu whose "&" letter is c, or -1.
  auto mnemonic = [](HMENU menu, char c) {
    // The first item with the letter is taken, in either case: for "E&xit" both x and X match.
    std::lock_guard<std::recursive_mutex> lock(M().mutex);
    const Menu* m = Find(menu);
    for (size_t i = 0; m != nullptr && i < m->items.size(); ++i) {
      const std::string& t = m->items[i].text;
      const size_t amp = t.find('&');
      if (amp != std::string::npos && amp + 1 < t.size() &&
          std::tolower(static_cast<unsigned char>(t[amp + 1])) == std::tolower(static_cast<unsigned char>(c)))
        return static_cast<int>(i);
    }
    return -1;
  };
  SendMessage(top, WM_INITMENU, bar, 0);
  HMENU current = bar;
  int highlight = 0;   // the item Enter takes, moved by the arrow keys
  int bar_index = -1;  // the bar's item whose pop-up is open
  auto open_popup = [&](HMENU from, int index) {
    const HMENU popup = GetSubMenu(from, index);
    SendMessage(top, WM_INITMENUPOPUP, popup, MAKELPARAM(static_cast<WORD>(index), 0));
    // Set only for a pop-up opened from the bar. One opened from another pop-up leaves it alone,
    // so it appears under the same bar item, and left and right still move from there.
    if (from == bar) bar_index = index;
    current = popup;
    highlight = 0;
  };
  // Takes the item at a place: false when the menu is over.
  auto choose = [&](int index) {
    const int state = MenuItemFlags(current, static_cast<UINT>(index));
    // Nonzero means the menu goes on: a separator leaves it open, while a disabled item gives 0
    // and ends it.
    if (state == -1 || (state & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR))) return state & MF_SEPARATOR;
    if (state & MF_POPUP) {
      open_popup(current, index);
      return 1;
    }
    PostMessage(top, WM_COMMAND, static_cast<WPARAM>(GetMenuItemID(current, index)), 0);
    return 0;
  };
  auto take = [&](char c) {
    const int index = mnemonic(current, c);
    if (index < 0) {
      // A letter that no item marks ends the menu after the beep, as false does for the callers.
      MessageBeep(0);
      return false;
    }
    return choose(index) != 0;
  };
  // The next item along that is no separator, going round.
  auto step = [&](int from, int by) {
    const int count = GetMenuItemCount(current);
    for (int k = 1; k <= count; ++k) {
      const int i = ((from + by * k) % count + count) % count;
      if (!(MenuItemFlags(current, static_cast<UINT>(i)) & MF_SEPARATOR)) return i;
    }
    return from;
  };
  // On a screen the person sees the menu and the loop waits for them: the
  // mouse is the menu's meanwhile (captured), a click on an item takes it,
  // on a bar item opens its pop-up, anywhere else ends the menu. On the
  // null display only the keys already queued are taken.
  const bool screen = ActiveDisplay() != nullptr;
  const auto show = [&] {
    if (!screen || !IsWindow(top)) return;
    // While the bar itself is in use the lit item is the one moved by the keys; with a pop-up open
    // it is the item the pop-up belongs to.
    MenuShowBarItem(top, current == bar ? highlight : bar_index);
    if (current != bar && bar_index >= 0) MenuShowPopup(top, current, highlight, MenuPopupPlace(top, bar_index));
    else MenuHidePopup();
  };
  // The owner hears of each item that becomes the highlighted one
  // (WM_MENUSELECT: the command, or the pop-up with MF_POPUP), and of the
  // menu's end (flags 0xFFFF, no menu).
  HMENU selected_menu = 0;
  int selected_item = -1;
  const auto select = [&] {
    if (!IsWindow(top) || (current == selected_menu && highlight == selected_item)) return;
    const int state = MenuItemFlags(current, static_cast<UINT>(highlight));
    if (state == -1) return;
    selected_menu = current;
    selected_item = highlight;
    const bool popup = (state & MF_POPUP) != 0;
    const WPARAM item = popup ? GetSubMenu(current, highlight) : static_cast<WPARAM>(GetMenuItemID(current, highlight));
    const WORD flags = static_cast<WORD>(popup ? (state & 0xFF) : state);
    SendMessage(top, WM_MENUSELECT, item, MAKELPARAM(flags, current));
  };
  struct Ending {
    HWND top;
    bool screen;
    const HMENU& selected;
    ~Ending() {
      if (selected != 0 && IsWindow(top)) SendMessage(top, WM_MENUSELECT, 0, MAKELPARAM(0xFFFF, 0));
      // Without a screen nothing was drawn or captured, so there is only the message to send.
      if (!screen) return;
      MenuHidePopup();
      if (IsWindow(top)) MenuShowBarItem(top, -1);
      if (GetCapture() == top) ReleaseCapture();
    }
  } ending{top, screen, selected_menu};
  if (open_item >= 0) {
    // If the item is a pop-up it opens and its first item is lit; a plain command is just lit, not
    // taken.
    highlight = open_item;
    if (MenuItemFlags(bar, static_cast<UINT>(open_item)) & MF_POPUP) open_popup(bar, open_item);
  }
  // Comes before the capture: the letter may already take a command or match nothing, and then the
  // menu is over.
  if (first != 0 && !take(first)) return;
  if (screen) SetCapture(top);
  MSG m;
  for (;;) {
    if (!IsWindow(top)) return;
    show();
    select();
    if (!screen) {
      // Other messages stay in the queue for the program's own loop. With no key left the menu
      // ends instead of waiting.
      if (!PeekMessage(&m, 0, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) return;
    } else if (!PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
      WaitMessage();
      continue;
    }
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int16_t>(m.wParam));
      return;
    }
    if (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONUP || m.message == WM_RBUTTONDOWN ||
        m.message == WM_NCLBUTTONDOWN || m.message == WM_NCLBUTTONUP) {
      POINT p{static_cast<int16_t>(LOWORD(static_cast<DWORD>(m.lParam))),
              static_cast<int16_t>(HIWORD(static_cast<DWORD>(m.lParam)))};
      // Non-client messages already carry screen coordinates; client ones have to be converted.
      if (m.message < WM_NCLBUTTONDOWN || m.message > WM_NCLBUTTONUP) ClientToScreen(m.hwnd, &p);
      const bool down = m.message != WM_LBUTTONUP && m.message != WM_NCLBUTTONUP;
      const int item = MenuPopupItemAt(p);
      const int bar_item = MenuBarItemAt(top, p);
      if (item >= 0) {
        // Items are taken on release, so a person can press on the bar, drag down and let go on an
        // item. A press on an item does nothing yet.
        if (!down) {
          highlight = item;
          if (!choose(item)) return;
        }
      } else if (bar_item >= 0) {
        // The release of the press that opened the pop-up also lands here and is ignored, which
        // keeps it open.
        if (down) {
          current = bar;
          highlight = bar_item;
          if (MenuItemFlags(bar, static_cast<UINT>(bar_item)) & MF_POPUP) {
            open_popup(bar, bar_item);
          } else if (!choose(bar_item)) {
            return;
          }
        }
      } else if (item == -2 && down) {
        return;  // beside the menu
      }
      continue;
    }
    if (m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE) {
      POINT p{static_cast<int16_t>(LOWORD(static_cast<DWORD>(m.lParam))),
              static_cast<int16_t>(HIWORD(static_cast<DWORD>(m.lParam)))};
      if (m.message == WM_MOUSEMOVE) ClientToScreen(m.hwnd, &p);
      const int item = MenuPopupItemAt(p);
      // Moving over the bar or outside changes nothing; another bar item opens by a press or by
      // the arrow keys.
      if (item >= 0) highlight = item;
      continue;
    }
    if (m.message < WM_KEYFIRST || m.message > WM_KEYLAST) {
      DispatchMessage(&m);  // the screen's own messages (paint, timers) go on
      continue;
    }
    if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
      const bool in_bar = current == bar;
      switch (m.wParam) {
        case VK_ESCAPE:
          return;
        case VK_RETURN:
          if (!choose(highlight)) return;
          continue;
        case VK_DOWN:
          // A bar item that is a plain command is taken at once, which ends the menu.
          if (in_bar) {
            if (!choose(highlight)) return;  // opens the pop-up
          } else {
            highlight = step(highlight, 1);
          }
          continue;
        case VK_UP:
          if (!in_bar) highlight = step(highlight, -1);
          continue;
        case VK_LEFT:
        case VK_RIGHT: {
          const int by = m.wParam == VK_RIGHT ? 1 : -1;
          if (in_bar) {
            highlight = step(highlight, by);
          } else if (bar_index >= 0) {  // the neighbouring pop-up of the bar
            // step counts in the current menu, so the bar must be made current before looking for
            // the neighbour. If that one has no pop-up it is just lit, and show closes the old
            // pop-up.
            current = bar;
            const int next = step(bar_index, by);
            if (MenuItemFlags(bar, static_cast<UINT>(next)) & MF_POPUP) {
              open_popup(bar, next);
            } else {
              highlight = next;
            }
          }
          continue;
        }
      }
      // The letter comes back as WM_CHAR, itself a key message, so it is found on the null display
      // too.
      TranslateMessage(&m);
    } else if ((m.message == WM_CHAR || m.message == WM_SYSCHAR) && !take(static_cast<char>(m.wParam))) {
      return;
    }
  }
}

}  // namespace win16
