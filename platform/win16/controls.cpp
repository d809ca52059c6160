// The standard controls' behaviour: buttons (push, check, radio, group box,
// owner-draw), edits, statics and list boxes. Each keeps its state word and
// font in its own window bytes, as Windows 3.1's did; texts and items live in
// the layer beside the window.
#include "platform/win16/controls.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/win16/user_internal.h"

namespace win16 {
namespace {

constexpr int16_t kStateWord = 0;  // buttons: check state, highlight 0x04, focus 0x08
constexpr int16_t kFontWord = 2;
constexpr int16_t kListItemHeight = 16;

void Notify(HWND hwnd, WORD code) {
  SendMessage(GetParent(hwnd), WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(hwnd)),
              MAKELPARAM(hwnd, code));
}

LONG Kind(HWND hwnd) { return GetWindowLong(hwnd, GWL_STYLE) & 0x0F; }

bool PointInClient(HWND hwnd, LPARAM lparam) {
  RECT r;
  GetClientRect(hwnd, &r);
  const auto x = static_cast<int16_t>(LOWORD(lparam));
  const auto y = static_cast<int16_t>(HIWORD(lparam));
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// A click on a button: automatic kinds change their check, every kind
// notifies its parent.
void ButtonClicked(HWND hwnd) {
  const LONG kind = Kind(hwnd);
  const WORD state = GetWindowWord(hwnd, kStateWord);
  const WORD check = state & 0x03;
  if (kind == BS_AUTOCHECKBOX) {
    SendMessage(hwnd, BM_SETCHECK, check ? 0 : 1, 0);
  } else if (kind == BS_AUTO3STATE) {
    SendMessage(hwnd, BM_SETCHECK, static_cast<WPARAM>((check + 1) % 3), 0);
  } else if (kind == BS_AUTORADIOBUTTON) {
    SendMessage(hwnd, BM_SETCHECK, 1, 0);
  }
  Notify(hwnd, BN_CLICKED);
}

LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  const LONG kind = Kind(hwnd);
  const WORD state = GetWindowWord(hwnd, kStateWord);
  switch (message) {
    case WM_GETDLGCODE:
      return DLGC_BUTTON;
    case BM_GETCHECK:
      return state & 0x03;
    case BM_SETCHECK:
      if (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON || kind == BS_GROUPBOX ||
          kind == BS_OWNERDRAW)
        return 0;
      SetWindowWord(hwnd, kStateWord, static_cast<WORD>((state & ~0x03) | (wparam & 0x03)));
      InvalidateRect(hwnd, nullptr, 0);
      return 0;
    case BM_GETSTATE:
      return state;
    case BM_SETSTATE:
      SetWindowWord(hwnd, kStateWord,
                    static_cast<WORD>(wparam ? (state | 0x04) : (state & ~0x04)));
      InvalidateRect(hwnd, nullptr, 0);
      return 0;
    case BM_SETSTYLE:
      SetWindowLong(hwnd, GWL_STYLE, (GetWindowLong(hwnd, GWL_STYLE) & ~0xFFFF) | wparam);
      InvalidateRect(hwnd, nullptr, 0);
      return 0;
    case WM_SETFONT:
      SetWindowWord(hwnd, kFontWord, wparam);
      return 0;
    case WM_GETFONT:
      return GetWindowWord(hwnd, kFontWord);
    case WM_SETFOCUS:
      SetWindowWord(hwnd, kStateWord, static_cast<WORD>(state | 0x08));
      return 0;
    case WM_KILLFOCUS:
      SetWindowWord(hwnd, kStateWord, static_cast<WORD>(state & ~0x0C));
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (kind == BS_GROUPBOX) return 0;
      SetCapture(hwnd);
      SetFocus(hwnd);
      SendMessage(hwnd, BM_SETSTATE, 1, 0);
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() != hwnd) return 0;
      ReleaseCapture();
      SendMessage(hwnd, BM_SETSTATE, 0, 0);
      if (PointInClient(hwnd, lparam)) ButtonClicked(hwnd);
      return 0;
    case WM_KEYDOWN:
      if (wparam == VK_SPACE && kind != BS_GROUPBOX) SendMessage(hwnd, BM_SETSTATE, 1, 0);
      return 0;
    case WM_KEYUP:
      if (wparam == VK_SPACE && (state & 0x04)) {
        SendMessage(hwnd, BM_SETSTATE, 0, 0);
        ButtonClicked(hwnd);
      }
      return 0;
    case WM_NCHITTEST:
      return kind == BS_GROUPBOX ? HTTRANSPARENT : HTCLIENT;
  }
  return DefWindowProc(hwnd, message, wparam, lparam);
}

struct EditState {
  size_t start = 0;
  size_t end = 0;
};

std::map<HWND, EditState>& Edits() {
  static auto* edits = new std::map<HWND, EditState>;
  return *edits;
}

std::string WindowText(HWND hwnd) {
  std::string text(static_cast<size_t>(GetWindowTextLength(hwnd)) + 1, '\0');
  text.resize(static_cast<size_t>(DefWindowProc(hwnd, WM_GETTEXT, static_cast<WPARAM>(text.size()),
                                                reinterpret_cast<LPARAM>(text.data()))));
  return text;
}

void ReplaceSelection(HWND hwnd, const std::string& with) {
  EditState& e = Edits()[hwnd];
  std::string text = WindowText(hwnd);
  const size_t a = std::min({e.start, e.end, text.size()});
  const size_t b = std::min(std::max(e.start, e.end), text.size());
  text.replace(a, b - a, with);
  if (text.size() > 0xFFFE) return;  // an edit holds less than 64 KiB
  DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  e.start = e.end = a + with.size();
  InvalidateRect(hwnd, nullptr, 1);
  Notify(hwnd, EN_CHANGE);
}

LRESULT EditProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  const bool multiline = (GetWindowLong(hwnd, GWL_STYLE) & ES_MULTILINE) != 0;
  switch (message) {
    case WM_NCDESTROY:
      Edits().erase(hwnd);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_WANTARROWS;
    case WM_SETTEXT: {
      DefWindowProc(hwnd, message, wparam, lparam);
      Edits()[hwnd] = EditState{};
      InvalidateRect(hwnd, nullptr, 1);
      return 1;
    }
    case WM_CHAR: {
      if (wparam == VK_BACK) {
        EditState& e = Edits()[hwnd];
        if (e.start == e.end && e.start > 0) --e.start;
        ReplaceSelection(hwnd, "");
        return 0;
      }
      if (wparam == '\r') {
        if (multiline) ReplaceSelection(hwnd, "\r\n");
        return 0;
      }
      if (wparam == '\t' || wparam >= 0x20) ReplaceSelection(hwnd, std::string(1, static_cast<char>(wparam)));
      return 0;
    }
    case EM_GETSEL: {
      const EditState& e = Edits()[hwnd];
      return MAKELPARAM(static_cast<WORD>(e.start), static_cast<WORD>(e.end));
    }
    case EM_SETSEL: {
      const size_t size = WindowText(hwnd).size();
      EditState& e = Edits()[hwnd];
      e.start = std::min<size_t>(LOWORD(lparam), size);
      e.end = HIWORD(lparam) == 0xFFFF ? size : std::min<size_t>(HIWORD(lparam), size);
      return 0;
    }
    case EM_REPLACESEL:
      ReplaceSelection(hwnd, lparam == 0 ? "" : reinterpret_cast<const char*>(lparam));
      return 0;
    case WM_SETFONT:
      SetWindowWord(hwnd, 0, wparam);
      return 0;
    case WM_GETFONT:
      return GetWindowWord(hwnd, 0);
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      return 0;
    case WM_SETFOCUS:
      Notify(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      Notify(hwnd, EN_KILLFOCUS);
      return 0;
  }
  return DefWindowProc(hwnd, message, wparam, lparam);
}

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SETTEXT:
      DefWindowProc(hwnd, message, wparam, lparam);
      InvalidateRect(hwnd, nullptr, 1);
      return 1;
    case WM_SETFONT:
      SetWindowWord(hwnd, 0, wparam);
      return 0;
    case WM_GETFONT:
      return GetWindowWord(hwnd, 0);
    case WM_NCHITTEST:
      return HTTRANSPARENT;
  }
  return DefWindowProc(hwnd, message, wparam, lparam);
}

struct ListState {
  std::vector<std::string> items;
  LRESULT current = LB_ERR;
};

std::map<HWND, ListState>& Lists() {
  static auto* lists = new std::map<HWND, ListState>;
  return *lists;
}

LRESULT ListBoxProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NCDESTROY:
      Lists().erase(hwnd);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
      SetWindowWord(hwnd, 0, wparam);
      return 0;
    case WM_GETFONT:
      return GetWindowWord(hwnd, 0);
  }
  ListState& l = Lists()[hwnd];
  const auto count = static_cast<LRESULT>(l.items.size());
  switch (message) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
      const char* text = lparam == 0 ? "" : reinterpret_cast<const char*>(lparam);
      LRESULT at = message == LB_ADDSTRING ? count : static_cast<int16_t>(wparam);
      if (at < 0 || at > count) at = count;
      if (count >= 0x7FFF) return LB_ERR;
      l.items.insert(l.items.begin() + at, text);
      if (l.current >= at) ++l.current;
      InvalidateRect(hwnd, nullptr, 1);
      return at;
    }
    case LB_DELETESTRING: {
      const LRESULT at = static_cast<int16_t>(wparam);
      if (at < 0 || at >= count) return LB_ERR;
      l.items.erase(l.items.begin() + at);
      if (l.current == at) l.current = LB_ERR;
      else if (l.current > at) --l.current;
      InvalidateRect(hwnd, nullptr, 1);
      return count - 1;
    }
    case LB_RESETCONTENT:
      l = ListState{};
      InvalidateRect(hwnd, nullptr, 1);
      return 0;
    case LB_SETCURSEL: {
      const LRESULT at = static_cast<int16_t>(wparam);
      l.current = at >= 0 && at < count ? at : LB_ERR;
      InvalidateRect(hwnd, nullptr, 1);
      return at == -1 ? 0 : l.current;
    }
    case LB_GETCURSEL:
      return l.current;
    case LB_GETCOUNT:
      return count;
    case LB_GETITEMHEIGHT:
      return kListItemHeight;
    case LB_GETTEXT: {
      const LRESULT at = static_cast<int16_t>(wparam);
      if (at < 0 || at >= count || lparam == 0) return LB_ERR;
      const std::string& item = l.items[at];
      std::copy(item.begin(), item.end(), reinterpret_cast<char*>(lparam));
      reinterpret_cast<char*>(lparam)[item.size()] = '\0';
      return static_cast<LRESULT>(item.size());
    }
    case WM_LBUTTONDOWN: {
      SetFocus(hwnd);
      const auto y = static_cast<int16_t>(HIWORD(lparam));
      const LRESULT row = y / kListItemHeight;
      if (y >= 0 && row < count && row != l.current) {
        l.current = row;
        InvalidateRect(hwnd, nullptr, 1);
        if (GetWindowLong(hwnd, GWL_STYLE) & LBS_NOTIFY) Notify(hwnd, LBN_SELCHANGE);
      }
      return 0;
    }
    case WM_LBUTTONDBLCLK:
      if (GetWindowLong(hwnd, GWL_STYLE) & LBS_NOTIFY) Notify(hwnd, LBN_DBLCLK);
      return 0;
  }
  return DefWindowProc(hwnd, message, wparam, lparam);
}

// A combo box keeps its list as a list box's state, its text as its window's.
LRESULT ComboBoxProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NCDESTROY:
      Lists().erase(hwnd);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case CB_ADDSTRING: return ListBoxProc(hwnd, LB_ADDSTRING, wparam, lparam);
    case CB_INSERTSTRING: return ListBoxProc(hwnd, LB_INSERTSTRING, wparam, lparam);
    case CB_DELETESTRING: return ListBoxProc(hwnd, LB_DELETESTRING, wparam, lparam);
    case CB_RESETCONTENT: return ListBoxProc(hwnd, LB_RESETCONTENT, wparam, lparam);
    case CB_GETCOUNT: return ListBoxProc(hwnd, LB_GETCOUNT, wparam, lparam);
    case CB_GETCURSEL: return ListBoxProc(hwnd, LB_GETCURSEL, wparam, lparam);
    case CB_GETLBTEXT: return ListBoxProc(hwnd, LB_GETTEXT, wparam, lparam);
    case CB_SETCURSEL: {
      const LRESULT r = ListBoxProc(hwnd, LB_SETCURSEL, wparam, lparam);
      const ListState& l = Lists()[hwnd];
      DefWindowProc(hwnd, WM_SETTEXT, 0,
                    reinterpret_cast<LPARAM>(l.current >= 0 ? l.items[l.current].c_str() : ""));
      return r;
    }
    case WM_KEYDOWN: {  // Up and Down step through the list
      const ListState& l = Lists()[hwnd];
      const auto count = static_cast<LRESULT>(l.items.size());
      LRESULT at = l.current;
      if (wparam == VK_DOWN && at + 1 < count) ++at;
      else if (wparam == VK_UP && at > 0) --at;
      else if (wparam == VK_DOWN && at < 0 && count > 0) at = 0;
      if (at != l.current) {
        ComboBoxProc(hwnd, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
        Notify(hwnd, CBN_SELCHANGE);
      }
      return 0;
    }
    case WM_CHAR:
      if ((GetWindowLong(hwnd, GWL_STYLE) & 0x03) != CBS_DROPDOWNLIST && wparam >= 0x20) {
        const std::string text = WindowText(hwnd) + static_cast<char>(wparam);
        DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
      }
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      return 0;
  }
  return DefWindowProc(hwnd, message, wparam, lparam);
}

// A scroll bar keeps its range and position in its window words: minimum
// at 0, maximum at 2, position at 4.
LRESULT ScrollBarProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      SetWindowWord(hwnd, 2, 100);
      return 0;
    case WM_KEYDOWN: {
      const bool vertical = (GetWindowLong(hwnd, GWL_STYLE) & SBS_VERT) != 0;
      WPARAM code = 0xFFFF;
      if (wparam == VK_UP || wparam == VK_LEFT) code = SB_LINEUP;
      if (wparam == VK_DOWN || wparam == VK_RIGHT) code = SB_LINEDOWN;
      if (code != 0xFFFF)
        SendMessage(GetParent(hwnd), vertical ? WM_VSCROLL : WM_HSCROLL, code, MAKELPARAM(0, hwnd));
      return 0;
    }
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      return 0;
  }
  return DefWindowProc(hwnd, message, wparam, lparam);
}

}  // namespace

int16_t SetScrollPos(HWND hwnd, int16_t bar, int16_t pos, BOOL redraw) {
  if (bar != SB_CTL) {  // the window's own scroll bar
    ScrollState* s = WindowScrollBar(hwnd, bar);
    if (s == nullptr) return 0;
    const int16_t old = s->pos;
    s->pos = std::clamp<int16_t>(pos, std::min(s->min, s->max), std::max(s->min, s->max));
    return old;
  }
  const auto old = static_cast<int16_t>(GetWindowWord(hwnd, 4));
  const auto lo = static_cast<int16_t>(GetWindowWord(hwnd, 0));
  const auto hi = static_cast<int16_t>(GetWindowWord(hwnd, 2));
  pos = std::clamp<int16_t>(pos, std::min(lo, hi), std::max(lo, hi));
  SetWindowWord(hwnd, 4, static_cast<WORD>(pos));
  if (redraw) InvalidateRect(hwnd, nullptr, 1);
  return old;
}

int16_t GetScrollPos(HWND hwnd, int16_t bar) {
  if (bar != SB_CTL) {
    const ScrollState* s = WindowScrollBar(hwnd, bar);
    return s == nullptr ? 0 : s->pos;
  }
  return static_cast<int16_t>(GetWindowWord(hwnd, 4));
}

void SetScrollRange(HWND hwnd, int16_t bar, int16_t min, int16_t max, BOOL redraw) {
  if (bar != SB_CTL) {
    ScrollState* s = WindowScrollBar(hwnd, bar);
    if (s == nullptr) return;
    s->min = min;
    s->max = max;
    s->pos = std::clamp<int16_t>(s->pos, std::min(min, max), std::max(min, max));
    ShowWindowScrollBar(hwnd, bar, min != max);  // an empty range takes the bar away
    return;
  }
  SetWindowWord(hwnd, 0, static_cast<WORD>(min));
  SetWindowWord(hwnd, 2, static_cast<WORD>(max));
  SetScrollPos(hwnd, bar, GetScrollPos(hwnd, bar), redraw);
}

void GetScrollRange(HWND hwnd, int16_t bar, int16_t* min, int16_t* max) {
  if (bar != SB_CTL) {
    const ScrollState* s = WindowScrollBar(hwnd, bar);
    if (min != nullptr) *min = s == nullptr ? 0 : s->min;
    if (max != nullptr) *max = s == nullptr ? 0 : s->max;
    return;
  }
  if (min != nullptr) *min = static_cast<int16_t>(GetWindowWord(hwnd, 0));
  if (max != nullptr) *max = static_cast<int16_t>(GetWindowWord(hwnd, 2));
}

void EnsureStandardClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  struct Standard {
    const char* name;
    WNDPROC proc;
    int16_t wnd_extra;
  };
  const Standard kClasses[] = {{"button", ButtonProc, kButtonWndExtra},
                               {"edit", EditProc, kEditWndExtra},
                               {"static", StaticProc, kStaticWndExtra},
                               {"listbox", ListBoxProc, kListBoxWndExtra},
                               {"combobox", ComboBoxProc, kComboBoxWndExtra},
                               {"scrollbar", ScrollBarProc, kScrollBarWndExtra}};
  for (const Standard& s : kClasses) {
    WNDCLASS wc;
    wc.style = 0x4000;  // CS_GLOBALCLASS
    wc.lpfnWndProc = s.proc;
    wc.cbWndExtra = s.wnd_extra;
    wc.hCursor = 0x7F00;  // the arrow
    wc.lpszClassName = s.name;
    RegisterClass(&wc);
  }
  RegisterMdiClientClass();
}

}  // namespace win16
