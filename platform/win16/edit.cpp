// The edit class: single-line and multi-line edits with their selection,
// caret, scrolling and keys. The text is the window's text; the selection,
// the scroll position and the limit live beside the window; the font is
// the edit's first word.
#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "platform/win16/caret.h"
#include "platform/win16/controls_internal.h"
#include "platform/win16/look.h"

namespace win16 {
namespace {

// Runs the edit control's window procedure: messages enter EditProc, and helpers read the window
// text afresh, split it into lines and measure them with the control's font. Selection and scroll
// state sit in a map keyed by window handle, created on WM_CREATE and erased on WM_NCDESTROY.
// Typing, deleting and EM_REPLACESEL all go through ReplaceSelection, while arrow keys and the
// mouse go through MoveCaret. Both then scroll the caret into view before any repaint and place
// the system caret last. Positions are byte offsets into the text, with a line break counting as
// two.
constexpr int16_t kFontWord = 0;
constexpr int kMargin = 1;  // pixels between the edge and the text
constexpr WORD VK_END = 0x23, VK_HOME = 0x24, VK_DELETE = 0x2E;

// Anchor and caret may stand in either order, so code that needs a range takes their min and max.
// Equal values mean there is no selection.
struct EditState {
  size_t anchor = 0;  // where the selection started
  size_t caret = 0;   // where it ends, and the caret stands
  size_t first_char = 0;   // single line: the first character shown
  size_t first_line = 0;   // multi-line: the first line shown
  // Checked only in ReplaceSelection; WM_SETTEXT stores its text without looking at it.
  size_t limit = 30000;
  // Zero means the text is shown as it is.
  char password = 0;
  // True from a left button press until its release, while mouse moves extend the selection.
  bool tracking = false;
};

// The map is allocated once and not deleted, so it outlives every window. Indexing it with an
// unknown handle creates a default entry. References to an entry stay valid while other windows'
// entries come and go, which lets callers hold one across calls.
std::map<HWND, EditState>& Edits() {
  static auto* edits = new std::map<HWND, EditState>;
  return *edits;
}

LONG Style(HWND hwnd) { return GetWindowLong(hwnd, GWL_STYLE); }
bool Multiline(HWND hwnd) { return (Style(hwnd) & ES_MULTILINE) != 0; }

// Calls DefWindowProc directly instead of sending a message to the window. The buffer has one
// extra byte for the terminating zero, and the resize to the copied count drops it again.
std::string RawText(HWND hwnd) {
  std::string text(static_cast<size_t>(DefWindowProc(hwnd, WM_GETTEXTLENGTH, 0, 0)) + 1, '\0');
  text.resize(static_cast<size_t>(DefWindowProc(hwnd, WM_GETTEXT, static_cast<WPARAM>(text.size()),
                                                reinterpret_cast<LPARAM>(text.data()))));
  return text;
}

// What is shown of the text (the password character in place of each one).
std::string Shown(HWND hwnd, const std::string& text) {
  const char p = Edits()[hwnd].password;
  return p ? std::string(text.size(), p) : text;
}

// The length leaves out a closing CR LF but includes the space at which a line was wrapped.
struct Line {
  size_t start = 0, length = 0;
};

// A context with the edit's font selected, for measuring.
class Measure {
 public:
  explicit Measure(HWND hwnd) : hwnd_(hwnd), dc_(GetDC(hwnd)) { old_ = SelectFont(dc_, ControlFont(hwnd)); }
  // The old font goes back before the context is released, so the control's font is not left
  // selected in it.
  ~Measure() {
    SelectFont(dc_, old_);
    ReleaseDC(hwnd_, dc_);
  }
  // A copy would release the same context twice.
  Measure(const Measure&) = delete;
  Measure& operator=(const Measure&) = delete;
  int Width(const std::string& s, size_t from, size_t n) const {
    if (n == 0) return 0;
    return LOWORD(GetTextExtent(dc_, s.c_str() + from, static_cast<int16_t>(n)));
  }
  int Height() const {
    TEXTMETRIC tm;
    GetTextMetrics(dc_, &tm);
    // At least 1, because VisibleLines and PositionAt divide by it.
    return std::max<int>(tm.tmHeight, 1);
  }

 private:
  HWND hwnd_;
  HDC dc_;
  HFONT old_ = 0;
};

// The lines of the text: broken at CR LF, and in a multi-line edit without
// ES_AUTOHSCROLL also after the last space that fits the width.
std::vector<Line> Lines(HWND hwnd, const std::string& text, const Measure& m) {
  std::vector<Line> lines;
  if (!Multiline(hwnd)) return {Line{0, text.size()}};
  RECT r;
  GetClientRect(hwnd, &r);
  const int width = r.right - 2 * kMargin;
  const bool wrap = !(Style(hwnd) & ES_AUTOHSCROLL);
  size_t at = 0;
  for (;;) {
    size_t end = text.find("\r\n", at);
    const size_t stop = end == std::string::npos ? text.size() : end;
    size_t from = at;
    // Each pass cuts one row off the front until the rest fits. With room for four equal
    // characters, "ab cd" breaks after the space: the scan sets cut to 3 and stops at the fifth
    // character, giving {0,3} and then {3,2}.
    while (wrap && m.Width(text, from, stop - from) > width) {
      size_t cut = from;
      for (size_t i = from; i < stop; ++i) {
        if (m.Width(text, from, i - from + 1) > width) break;
        if (text[i] == ' ') cut = i + 1;
      }
      // Taking at least one character guarantees progress when even a single one is wider than the
      // control.
      if (cut == from) {  // no space: as many characters as fit, at least one
        cut = from + 1;
        while (cut < stop && m.Width(text, from, cut - from + 1) <= width) ++cut;
      }
      lines.push_back(Line{from, cut - from});
      from = cut;
    }
    lines.push_back(Line{from, stop - from});
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return lines;
}

// Scans from the end, so an offset where one wrapped row stops and the next starts belongs to the
// later row. Offsets inside a CR LF count to the line before it.
size_t LineOf(const std::vector<Line>& lines, size_t pos) {
  for (size_t i = lines.size(); i-- > 0;)
    if (pos >= lines[i].start) return i;
  return 0;
}

int VisibleLines(HWND hwnd, const Measure& m) {
  RECT r;
  GetClientRect(hwnd, &r);
  // Counts whole rows only, though Paint also draws a partly visible last one. A control lower
  // than one row still counts as 1.
  return std::max(1, r.bottom / m.Height());
}

// The caret's place in client coordinates.
POINT CaretPoint(HWND hwnd, const std::string& shown, const std::vector<Line>& lines, const Measure& m) {
  const EditState& e = Edits()[hwnd];
  const size_t line = LineOf(lines, e.caret);
  const Line& l = lines[line];
  if (Multiline(hwnd)) {
    // Signed arithmetic, since scrolling can leave the caret's line above the first one shown, and
    // y must then be negative.
    const int y = static_cast<int>(line) - static_cast<int>(e.first_line);
    return POINT{static_cast<int16_t>(kMargin + m.Width(shown, l.start, e.caret - l.start)),
                 static_cast<int16_t>(y * m.Height())};
  }
  // If the caret is before the first character shown, the measured length is zero and x falls on
  // the margin.
  const size_t from = std::min(e.first_char, e.caret);
  return POINT{static_cast<int16_t>(kMargin + m.Width(shown, from, e.caret - from)), 0};
}

// Scrolls so that the caret is in view.
void KeepCaretInView(HWND hwnd) {
  EditState& e = Edits()[hwnd];
  const std::string shown = Shown(hwnd, RawText(hwnd));
  Measure m(hwnd);
  const std::vector<Line> lines = Lines(hwnd, shown, m);
  RECT r;
  GetClientRect(hwnd, &r);
  if (Multiline(hwnd)) {
    const size_t line = LineOf(lines, e.caret);
    const auto rows = static_cast<size_t>(VisibleLines(hwnd, m));
    if (line < e.first_line) e.first_line = line;
    if (line >= e.first_line + rows) e.first_line = line - rows + 1;
    if (Style(hwnd) & WS_VSCROLL) {
      // The range is set without a redraw, and SetScrollPos then draws the bar once with both
      // values in place.
      SetScrollRange(hwnd, SB_VERT, 0, static_cast<int16_t>(std::max<size_t>(lines.size(), 1) - 1), 0);
      SetScrollPos(hwnd, SB_VERT, static_cast<int16_t>(e.first_line), 1);
    }
    return;
  }
  const int width = r.right - 2 * kMargin;
  if (e.caret < e.first_char) {
    // Back a quarter of the width before the caret, as Windows does.
    size_t from = e.caret;
    while (from > 0 && m.Width(shown, from - 1, e.caret - from + 1) < width / 4) --from;
    e.first_char = from;
  }
  // Drops characters on the left until the text up to the caret fits; it stops at the caret at the
  // latest.
  while (e.first_char < e.caret && m.Width(shown, e.first_char, e.caret - e.first_char) > width)
    ++e.first_char;
}

void PlaceCaret(HWND hwnd) {
  // The system has a single caret, so it is moved only while this window has the focus and owns
  // it.
  if (GetFocus() != hwnd || CaretOwner() != hwnd) return;
  const std::string shown = Shown(hwnd, RawText(hwnd));
  Measure m(hwnd);
  const POINT p = CaretPoint(hwnd, shown, Lines(hwnd, shown, m), m);
  SetCaretPos(p.x, p.y);
}

// Scrolling comes first so that the repaint already uses the new position. UpdateWindow paints at
// once, and the caret is set on the finished picture.
void Changed(HWND hwnd) {
  KeepCaretInView(hwnd);
  InvalidateRect(hwnd, nullptr, 1);
  UpdateWindow(hwnd);
  PlaceCaret(hwnd);
}

void Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(hwnd, &ps);
  RECT all;
  GetClientRect(hwnd, &all);
  const HBRUSH back = ControlColour(hwnd, dc, CTLCOLOR_EDIT);
  FillRect(dc, &all, back);
  // Read after ControlColour, so that a text colour set in the context by that call is the one
  // used.
  const COLORREF ink = IsWindowEnabled(hwnd) ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
  const EditState e = Edits()[hwnd];
  const std::string shown = Shown(hwnd, RawText(hwnd));
  {
    // Widths come from a separate context with the same font as the painting one. The block ends
    // its life before EndPaint.
    Measure m(hwnd);
    const std::vector<Line> lines = Lines(hwnd, shown, m);
    const HFONT old = SelectFont(dc, ControlFont(hwnd));
    // Keeps TextOut from painting a background over the highlight or the brush fill.
    SetBkMode(dc, TRANSPARENT);
    const size_t a = std::min(e.anchor, e.caret), b = std::max(e.anchor, e.caret);
    // A selection is highlighted only with the focus, unless ES_NOHIDESEL is set. That is why both
    // focus messages invalidate a window that has one.
    const bool show_selection = a != b && (GetFocus() == hwnd || (Style(hwnd) & ES_NOHIDESEL));
    const int height = m.Height();
    const size_t first = Multiline(hwnd) ? e.first_line : 0;
    for (size_t i = first; i < lines.size(); ++i) {
      const int y = static_cast<int>(i - first) * height;
      if (y >= all.bottom) break;
      const Line& l = lines[i];
      const size_t from = Multiline(hwnd) ? l.start : std::min(e.first_char, shown.size());
      const size_t end = l.start + l.length;
      int x = kMargin;
      if (Multiline(hwnd) || (Style(hwnd) & (ES_CENTER | ES_RIGHT)) == 0) {
      } else {
        const int w = m.Width(shown, from, end - from);
        x = (Style(hwnd) & ES_RIGHT) ? all.right - kMargin - w : (all.right - w) / 2;
      }
      // The line in up to three runs: before, inside and after the selection.
      const size_t cuts[] = {from, std::clamp(a, from, end), std::clamp(b, from, end), end};
      for (int run = 0; run < 3; ++run) {
        const size_t s = cuts[run], n = cuts[run + 1] - cuts[run];
        if (n == 0) continue;
        const int w = m.Width(shown, s, n);
        const bool selected = run == 1 && show_selection;
        if (selected) {
          FillColour(dc, RECT{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + w),
                              static_cast<int16_t>(y + height)}, GetSysColor(COLOR_HIGHLIGHT));
        }
        SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : ink);
        TextOut(dc, static_cast<int16_t>(x), static_cast<int16_t>(y), shown.c_str() + s, static_cast<int16_t>(n));
        x += w;
      }
    }
    SelectFont(dc, old);
  }
  EndPaint(hwnd, &ps);
}

// Replaces the selected range, or inserts at the caret when nothing is selected; an empty string
// deletes. The caret ends up after the new text with no selection left.
void ReplaceSelection(HWND hwnd, const std::string& with) {
  EditState& e = Edits()[hwnd];
  std::string text = RawText(hwnd);
  const size_t a = std::min({e.anchor, e.caret, text.size()});
  const size_t b = std::min(std::max(e.anchor, e.caret), text.size());
  std::string put = with;
  if (text.size() - (b - a) + put.size() > e.limit) {
    // Room is what the limit leaves once the selection is gone. With "hello", 1 to 3 selected, a
    // limit of 4 and "xyz" to insert, 3 characters remain, room is 1, and the result is "hxlo"
    // with the caret at 2. Text already over the limit gives 0 instead of wrapping below zero.
    const size_t room = e.limit > text.size() - (b - a) ? e.limit - (text.size() - (b - a)) : 0;
    put.resize(std::min(put.size(), room));
    NotifyParent(hwnd, EN_MAXTEXT);
    if (put.empty() && a == b) return;
  }
  text.replace(a, b - a, put);
  if (text.size() > 0xFFFE) return;  // an edit holds less than 64 KiB
  // Goes to DefWindowProc, not through EditProc, whose WM_SETTEXT case would reset the selection
  // and scroll position to 0.
  DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  e.anchor = e.caret = a + put.size();
  Changed(hwnd);
  NotifyParent(hwnd, EN_CHANGE);
}

// The character position at a client point.
size_t PositionAt(HWND hwnd, int x, int y) {
  const EditState& e = Edits()[hwnd];
  const std::string shown = Shown(hwnd, RawText(hwnd));
  Measure m(hwnd);
  const std::vector<Line> lines = Lines(hwnd, shown, m);
  size_t line = 0;
  size_t from = 0;
  if (Multiline(hwnd)) {
    // A point above the client area counts as the first visible row. One below it may reach a
    // hidden line, which lets a drag scroll downwards through MoveCaret.
    const int row = std::max(0, y) / m.Height();
    line = std::min(lines.size() - 1, e.first_line + static_cast<size_t>(row));
    from = lines[line].start;
  } else {
    from = std::min(e.first_char, shown.size());
  }
  const size_t end = lines[line].start + lines[line].length;
  for (size_t p = from; p < end; ++p) {
    const int left = kMargin + m.Width(shown, from, p - from);
    const int right = kMargin + m.Width(shown, from, p - from + 1);
    // The nearer side of a character wins. With 8-pixel characters the first spans 1 to 9, so x =
    // 4 gives position 0 and x = 5 gives position 1.
    if (x < (left + right) / 2) return p;
  }
  return end;
}

void MoveCaret(HWND hwnd, size_t to, bool extend) {
  EditState& e = Edits()[hwnd];
  const size_t size = RawText(hwnd).size();
  to = std::min(to, size);
  // Taken before the move, because a selection that is about to vanish must be repainted as well.
  const bool had_selection = e.anchor != e.caret;
  e.caret = to;
  // Without extend the anchor follows and the selection collapses; with it the anchor stays put.
  if (!extend) e.anchor = to;
  KeepCaretInView(hwnd);
  if (had_selection || e.anchor != e.caret || !Multiline(hwnd)) {
    InvalidateRect(hwnd, nullptr, 1);
    UpdateWindow(hwnd);
  }
  PlaceCaret(hwnd);
}

void Key(HWND hwnd, WORD vk) {
  EditState& e = Edits()[hwnd];
  // The raw text, because a password mask would hide the CR LF pairs that the arrow and delete
  // keys step over as one.
  const std::string text = RawText(hwnd);
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  Measure m(hwnd);
  const std::vector<Line> lines = Lines(hwnd, Shown(hwnd, text), m);
  const size_t line = LineOf(lines, e.caret);
  const Line& l = lines[line];
  switch (vk) {
    case VK_LEFT: {
      size_t to = e.caret;
      if (to > 0) to -= (to >= 2 && text.compare(to - 2, 2, "\r\n") == 0) ? 2 : 1;
      MoveCaret(hwnd, to, shift);
      return;
    }
    case VK_RIGHT: {
      size_t to = e.caret;
      if (to < text.size()) to += text.compare(to, 2, "\r\n") == 0 ? 2 : 1;
      MoveCaret(hwnd, to, shift);
      return;
    }
    case VK_HOME: MoveCaret(hwnd, l.start, shift); return;
    case VK_END: MoveCaret(hwnd, l.start + l.length, shift); return;
    case VK_UP:
    case VK_DOWN: {
      if (!Multiline(hwnd)) return;
      if ((vk == VK_UP && line == 0) || (vk == VK_DOWN && line + 1 >= lines.size())) return;
      const Line& to = lines[vk == VK_UP ? line - 1 : line + 1];
      // Keeps the column in characters, not pixels, and cuts it to the target line: from column 10
      // to a line of 4 characters the caret lands at its end.
      MoveCaret(hwnd, to.start + std::min(e.caret - l.start, to.length), shift);
      return;
    }
    case VK_DELETE: {
      if (Style(hwnd) & ES_READONLY) return;
      // With no selection, the caret moves over the next character or CR LF pair to make one,
      // which ReplaceSelection then removes.
      if (e.anchor == e.caret && e.caret < text.size())
        e.caret += text.compare(e.caret, 2, "\r\n") == 0 ? 2 : 1;
      ReplaceSelection(hwnd, "");
      return;
    }
  }
}

void Char(HWND hwnd, WPARAM ch) {
  // Read-only stops typed input here and the delete key in Key; EM_REPLACESEL does not test the
  // style.
  if (Style(hwnd) & ES_READONLY) return;
  EditState& e = Edits()[hwnd];
  // Backspace is itself below 0x20, so it must be handled before the control characters are
  // dropped. It selects backwards from the caret and lets ReplaceSelection delete.
  if (ch == VK_BACK) {
    if (e.anchor == e.caret && e.caret > 0) {
      const std::string text = RawText(hwnd);
      e.caret -= (e.caret >= 2 && text.compare(e.caret - 2, 2, "\r\n") == 0) ? 2 : 1;
    }
    ReplaceSelection(hwnd, "");
    return;
  }
  if (ch == '\r') {
    if (Multiline(hwnd)) ReplaceSelection(hwnd, "\r\n");
    return;
  }
  if (ch == '\t' && !Multiline(hwnd)) return;
  if (ch != '\t' && ch < 0x20) return;
  char c = static_cast<char>(ch);
  // The cast to unsigned char matters: toupper is undefined for negative values other than EOF,
  // which a signed char above 0x7F would give.
  if (Style(hwnd) & ES_UPPERCASE) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (Style(hwnd) & ES_LOWERCASE) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ReplaceSelection(hwnd, std::string(1, c));
}

LRESULT EditProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      Edits()[hwnd] = EditState{};
      if (Style(hwnd) & ES_PASSWORD) Edits()[hwnd].password = '*';
      return 0;
    case WM_NCDESTROY:
      Edits().erase(hwnd);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_WANTARROWS;
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_ERASEBKGND:
      // Reports the background as erased, since Paint fills the whole client area itself.
      return 1;
    case WM_ENABLE:
      // Paint picks grey or normal ink by the enabled state.
      InvalidateRect(hwnd, nullptr, 1);
      return 0;
    case WM_SIZE:
      KeepCaretInView(hwnd);
      return 0;
    case WM_SETTEXT: {
      DefWindowProc(hwnd, message, wparam, lparam);
      EditState& e = Edits()[hwnd];
      e.anchor = e.caret = e.first_char = e.first_line = 0;
      Changed(hwnd);
      return 1;
    }
    case WM_CHAR:
      Char(hwnd, wparam);
      return 0;
    case WM_KEYDOWN:
      Key(hwnd, wparam);
      return 0;
    case EM_GETSEL: {
      const EditState& e = Edits()[hwnd];
      return MAKELPARAM(static_cast<WORD>(std::min(e.anchor, e.caret)), static_cast<WORD>(std::max(e.anchor, e.caret)));
    }
    case EM_SETSEL: {
      const size_t size = RawText(hwnd).size();
      EditState& e = Edits()[hwnd];
      e.anchor = std::min<size_t>(LOWORD(lparam), size);
      // An end of 0xFFFF means the end of the text, so a start of 0 with it selects everything.
      e.caret = HIWORD(lparam) == 0xFFFF ? size : std::min<size_t>(HIWORD(lparam), size);
      Changed(hwnd);
      return 0;
    }
    case EM_REPLACESEL:
      ReplaceSelection(hwnd, lparam == 0 ? "" : reinterpret_cast<const char*>(lparam));
      return 0;
    case EM_LIMITTEXT:
      // Zero asks for the largest size, the same 0xFFFE that ReplaceSelection accepts at most.
      Edits()[hwnd].limit = wparam == 0 ? 0xFFFE : wparam;
      return 0;
    case EM_SETREADONLY:
      SetWindowLong(hwnd, GWL_STYLE, wparam ? (Style(hwnd) | ES_READONLY) : (Style(hwnd) & ~ES_READONLY));
      return 1;
    case EM_SETPASSWORDCHAR:
      Edits()[hwnd].password = static_cast<char>(wparam);
      Changed(hwnd);
      return 0;
    case EM_GETLINECOUNT: {
      Measure m(hwnd);
      return static_cast<LRESULT>(Lines(hwnd, Shown(hwnd, RawText(hwnd)), m).size());
    }
    case EM_LINEINDEX: {
      Measure m(hwnd);
      const std::vector<Line> lines = Lines(hwnd, Shown(hwnd, RawText(hwnd)), m);
      const auto n = static_cast<int16_t>(wparam);
      // A negative index, such as 0xFFFF read as -1, asks for the caret's line. An index past the
      // last line returns -1.
      const size_t line = n < 0 ? LineOf(lines, Edits()[hwnd].caret) : static_cast<size_t>(n);
      return line < lines.size() ? static_cast<LRESULT>(lines[line].start) : -1;
    }
    case EM_GETFIRSTVISIBLELINE:
      return static_cast<LRESULT>(Multiline(hwnd) ? Edits()[hwnd].first_line : 0);
    case EM_LINESCROLL:
    case WM_VSCROLL: {
      if (!Multiline(hwnd)) return 0;
      EditState& e = Edits()[hwnd];
      Measure m(hwnd);
      const size_t count = Lines(hwnd, Shown(hwnd, RawText(hwnd)), m).size();
      long to = static_cast<long>(e.first_line);
      if (message == EM_LINESCROLL) to += static_cast<int16_t>(HIWORD(lparam));
      else if (wparam == SB_LINEUP) --to;
      else if (wparam == SB_LINEDOWN) ++to;
      else if (wparam == SB_PAGEUP) to -= VisibleLines(hwnd, m);
      else if (wparam == SB_PAGEDOWN) to += VisibleLines(hwnd, m);
      else if (wparam == SB_THUMBPOSITION) to = LOWORD(lparam);
      else return 0;
      e.first_line = static_cast<size_t>(std::clamp<long>(to, 0, static_cast<long>(count) - 1));
      if (Style(hwnd) & WS_VSCROLL) SetScrollPos(hwnd, SB_VERT, static_cast<int16_t>(e.first_line), 1);
      InvalidateRect(hwnd, nullptr, 1);
      UpdateWindow(hwnd);
      // The view moves without the caret's offset changing, so the caret may now be placed outside
      // the client area.
      PlaceCaret(hwnd);
      return message == EM_LINESCROLL ? 1 : 0;
    }
    case WM_SETFONT:
    case WM_GETFONT:
      return FontMessage(hwnd, message, wparam, lparam, kFontWord);
    case WM_LBUTTONDOWN: {
      // Comes first so that WM_SETFOCUS has created the caret by the time MoveCaret places it.
      SetFocus(hwnd);
      const size_t at = PositionAt(hwnd, static_cast<int16_t>(LOWORD(lparam)), static_cast<int16_t>(HIWORD(lparam)));
      MoveCaret(hwnd, at, GetKeyState(VK_SHIFT) < 0);
      Edits()[hwnd].tracking = true;
      SetCapture(hwnd);
      return 0;
    }
    case WM_MOUSEMOVE:
      // The capture test ends the drag's effect if another window has taken the capture. While
      // captured, coordinates can be negative, hence the signed casts.
      if (Edits()[hwnd].tracking && GetCapture() == hwnd)
        MoveCaret(hwnd, PositionAt(hwnd, static_cast<int16_t>(LOWORD(lparam)), static_cast<int16_t>(HIWORD(lparam))), true);
      return 0;
    case WM_LBUTTONUP:
      Edits()[hwnd].tracking = false;
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_SETFOCUS: {
      Measure m(hwnd);
      CreateCaret(hwnd, 0, 1, static_cast<int16_t>(m.Height()));
      // Must follow CreateCaret, because PlaceCaret does nothing until this window owns the caret;
      // showing it last avoids a flash at the wrong place.
      PlaceCaret(hwnd);
      ShowCaret(hwnd);
      if (Edits()[hwnd].anchor != Edits()[hwnd].caret) InvalidateRect(hwnd, nullptr, 1);
      NotifyParent(hwnd, EN_SETFOCUS);
      return 0;
    }
    case WM_KILLFOCUS:
      // Another window may already have made its own caret, which must not be destroyed here.
      if (CaretOwner() == hwnd) DestroyCaret();
      if (Edits()[hwnd].anchor != Edits()[hwnd].caret) InvalidateRect(hwnd, nullptr, 1);
      NotifyParent(hwnd, EN_KILLFOCUS);
      return 0;
  }
  return DefWindowProc(hwnd, message, wparam, lparam);
}

}  // namespace

WNDPROC EditClassProc() { return EditProc; }

}  // namespace win16
