#include "platform/tui/controls.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace tui {
namespace {

const TPalette kButton("\x0A\x0B\x0C\x0D\x0E\x0E\x0E\x0F", 8);
const TPalette kStaticText("\x06", 1);
const TPalette kLabel("\x07\x08\x09\x09", 4);
const TPalette kInputLine("\x13\x13\x14\x15", 4);
const TPalette kHistory("\x16\x17", 2);
const TPalette kCluster("\x10\x11\x12\x12\x1F", 5);
const TPalette kScrollBar("\x04\x05\x05", 3);
const TPalette kListViewer("\x1A\x1A\x1B\x1C\x1D", 5);
const TPalette kScroller("\x06\x07", 2);

std::map<uint8_t, std::vector<std::string>>& Histories() {
  static std::map<uint8_t, std::vector<std::string>> histories;
  return histories;
}

// The hot key of an item: Alt with its marked letter, or the letter alone
// when typed in the post-process phase or to the focused view.
bool HotKeyHit(const TView& view, std::string_view text, const TEvent& event) {
  const uint8_t c = HotKey(text);
  if (c == 0) return false;
  if (GetAltChar(event.keyDown.keyCode) == c) return true;
  const uint8_t typed = static_cast<uint8_t>(std::toupper(event.keyDown.charCode()));
  return typed == c && view.owner != nullptr && view.owner->phase == TGroup::phPostProcess;
}

}  // namespace

// ---- TButton -------------------------------------------------------------

TButton::TButton(const TRect& bounds, std::string_view text, uint16_t cmd, uint8_t button_flags)
    : TView(bounds), title(text), command(cmd), flags(button_flags), amDefault(button_flags & bfDefault) {
  options |= ofSelectable | ofFirstClick | ofPreProcess | ofPostProcess;
  eventMask |= evBroadcast;
  if (!CommandEnabled(command)) state_ |= sfDisabled;
}

const TPalette* TButton::GetPalette() const { return &kButton; }

void TButton::Draw() {
  uint16_t c_button = GetColor(0x0501);
  if (GetState(sfDisabled)) {
    c_button = GetColor(0x0404);
  } else if (GetState(sfActive)) {
    if (GetState(sfSelected)) {
      c_button = GetColor(0x0703);
    } else if (amDefault) {
      c_button = GetColor(0x0602);
    }
  }
  const uint8_t low = static_cast<uint8_t>(c_button & 0xFF), high = static_cast<uint8_t>(c_button >> 8);
  const uint8_t c_shadow = MapColor(8);
  const int s = size.x - 1;
  const int t = size.y / 2 - 1;
  TDrawBuffer b(size.x);
  for (int y = 0; y <= size.y - 2; ++y) {
    b.MoveChar(0, ' ', low, size.x);
    b.PutAttribute(0, c_shadow);
    b.PutAttribute(s, c_shadow);
    b.PutChar(s, y == 0 ? 0xDC : 0xDB);
    if (y == t) {
      const int l = (flags & bfLeftJust) ? 1 : std::max((s - CStrLen(title) - 1) / 2, 0) + 1;
      b.MoveCStr(l, title, low, high);
    }
    WriteLine(0, y, size.x, 1, b);
  }
  b.MoveChar(0, ' ', c_shadow, 2);
  b.MoveChar(2, 0xDF, c_shadow, s - 1);
  WriteLine(0, size.y - 1, size.x, 1, b);
}

void TButton::Press() {
  Message(owner, evBroadcast, cmRecordHistory, nullptr);
  if (flags & bfBroadcast) {
    Message(owner, evBroadcast, command, this);
  } else {
    TEvent e;
    e.what = evCommand;
    e.message.command = command;
    e.message.infoPtr = this;
    PutEvent(e);
  }
}

void TButton::HandleEvent(TEvent& event) {
  if (event.what == evMouseDown) {
    if (GetState(sfDisabled)) {
      ClearEvent(event);
      return;
    }
    // Pressed when the button is released over it.
    TView::HandleEvent(event);
    if (event.what == evNothing && !(options & ofFirstClick)) return;
    TEvent up;
    bool inside = true;
    while (MouseEvent(up, evMouseMove)) inside = MouseInView(up.mouse.where);
    if (up.what == evMouseUp) inside = MouseInView(up.mouse.where);
    if (inside) Press();
    ClearEvent(event);
    return;
  }
  TView::HandleEvent(event);
  switch (event.what) {
    case evKeyDown:
      if (GetState(sfDisabled)) break;
      if (HotKeyHit(*this, title, event) ||
          (GetState(sfFocused) && (event.keyDown.keyCode == kbEnter || event.keyDown.charCode() == ' '))) {
        Press();
        ClearEvent(event);
      }
      break;
    case evBroadcast:
      if (event.message.command == cmDefault && amDefault && !GetState(sfDisabled)) {
        Press();
        ClearEvent(event);
      } else if (event.message.command == cmCommandSetChanged) {
        const bool disabled = !CommandEnabled(command);
        if (disabled != GetState(sfDisabled)) SetState(sfDisabled, disabled);
      }
      break;
    default:
      break;
  }
}

// ---- TStaticText, TLabel -------------------------------------------------

TStaticText::TStaticText(const TRect& bounds, std::string_view t) : TView(bounds), text(t) {
  growMode |= gfGrowHiX;
}

const TPalette* TStaticText::GetPalette() const { return &kStaticText; }

void TStaticText::Draw() {
  const uint8_t color = MapColor(1);
  // Lay out the lines first: paragraphs by "\n", wrapped at blanks.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size() && static_cast<int>(lines.size()) < size.y) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string paragraph = text.substr(start, end - start);
    const bool centre = !paragraph.empty() && paragraph[0] == '\x03';
    if (centre) paragraph.erase(0, 1);
    do {
      std::string line = paragraph;
      if (static_cast<int>(line.size()) > size.x) {
        size_t cut = line.rfind(' ', static_cast<size_t>(size.x));
        if (cut == std::string::npos || cut == 0) cut = static_cast<size_t>(size.x);
        line = paragraph.substr(0, cut);
        paragraph.erase(0, std::min(paragraph.size(), cut + (paragraph[cut] == ' ' ? 1 : 0)));
      } else {
        paragraph.clear();
      }
      lines.push_back((centre ? "\x03" : "") + line);
    } while (!paragraph.empty() && static_cast<int>(lines.size()) < size.y);
    start = end + 1;
  }
  TDrawBuffer b(size.x);
  for (int y = 0; y < size.y; ++y) {
    b.MoveChar(0, ' ', color, size.x);
    if (y < static_cast<int>(lines.size())) {
      std::string_view line = lines[static_cast<size_t>(y)];
      int x = 0;
      if (!line.empty() && line[0] == '\x03') {
        line.remove_prefix(1);
        x = (size.x - static_cast<int>(line.size())) / 2;
      }
      b.MoveStr(std::max(x, 0), line, color);
    }
    WriteLine(0, y, size.x, 1, b);
  }
}

TLabel::TLabel(const TRect& bounds, std::string_view t, TView* linked) : TStaticText(bounds, t), link(linked) {
  options |= ofPreProcess | ofPostProcess;
  eventMask |= evBroadcast;
}

const TPalette* TLabel::GetPalette() const { return &kLabel; }

void TLabel::Draw() {
  const uint16_t color = light ? GetColor(0x0402) : GetColor(0x0301);
  TDrawBuffer b(size.x);
  b.MoveChar(0, ' ', static_cast<uint8_t>(color & 0xFF), size.x);
  b.MoveCStr(1, text, static_cast<uint8_t>(color & 0xFF), static_cast<uint8_t>(color >> 8));
  WriteLine(0, 0, size.x, 1, b);
}

void TLabel::HandleEvent(TEvent& event) {
  TStaticText::HandleEvent(event);
  if (event.what == evMouseDown) {
    if (link != nullptr && !link->GetState(sfDisabled)) link->Focus();
    ClearEvent(event);
  } else if (event.what == evKeyDown) {
    if (link != nullptr && HotKeyHit(*this, text, event)) {
      link->Focus();
      ClearEvent(event);
    }
  } else if (event.what == evBroadcast && link != nullptr &&
             (event.message.command == cmReceivedFocus || event.message.command == cmReleasedFocus)) {
    light = link->GetState(sfFocused);
    DrawView();
  }
}

// ---- TInputLine ----------------------------------------------------------

TInputLine::TInputLine(const TRect& bounds, int max_length) : TView(bounds), maxLen(max_length) {
  state_ |= sfCursorVis;
  options |= ofSelectable | ofFirstClick;
}

const TPalette* TInputLine::GetPalette() const { return &kInputLine; }

void TInputLine::Draw() {
  const uint8_t color = MapColor(GetState(sfFocused) ? 2 : 1);
  TDrawBuffer b(size.x);
  b.MoveChar(0, ' ', color, size.x);
  std::string shown = data.substr(std::min<size_t>(static_cast<size_t>(firstPos), data.size()),
                                  static_cast<size_t>(std::max(size.x - 2, 0)));
  if (maskChar != 0) std::fill(shown.begin(), shown.end(), static_cast<char>(maskChar));
  b.MoveStr(1, shown, color);
  if (static_cast<int>(data.size()) - firstPos > size.x - 2) b.MoveChar(size.x - 1, 0x10, MapColor(4), 1);
  if (GetState(sfSelected)) {
    if (firstPos > 0) b.MoveChar(0, 0x11, MapColor(4), 1);
    const int l = std::max(selStart - firstPos, 0);
    const int r = std::min(selEnd - firstPos, size.x - 2);
    if (l < r) b.MoveChar(l + 1, 0, MapColor(3), r - l);
  }
  WriteLine(0, 0, size.x, size.y, b);
  SetCursor(curPos - firstPos + 1, 0);
}

void TInputLine::SelectAll(bool enable) {
  selStart = 0;
  curPos = enable ? static_cast<int>(data.size()) : 0;
  selEnd = curPos;
  firstPos = std::max(0, curPos - size.x + 2);
  anchor_ = -1;
  DrawView();
}

void TInputLine::SetText(std::string_view text) {
  data = std::string(text.substr(0, static_cast<size_t>(maxLen)));
  SelectAll(true);
}

void TInputLine::GetData(uint8_t* record) {
  std::memset(record, 0, DataSize());
  const size_t n = std::min<size_t>(data.size(), static_cast<size_t>(maxLen));
  record[0] = static_cast<uint8_t>(n);
  std::memcpy(record + 1, data.data(), n);
}

void TInputLine::SetData(const uint8_t* record) {
  const size_t n = std::min<size_t>(record[0], static_cast<size_t>(maxLen));
  data.assign(reinterpret_cast<const char*>(record + 1), n);
  SelectAll(true);
}

void TInputLine::SetState(uint16_t state, bool enable) {
  TView::SetState(state, enable);
  if ((state & sfSelected) || ((state & sfActive) && GetState(sfSelected))) SelectAll(enable);
}

void TInputLine::AdjustFirst() {
  if (curPos < firstPos) firstPos = curPos;
  if (curPos - firstPos > size.x - 2) firstPos = curPos - (size.x - 2);
  firstPos = std::max(firstPos, 0);
}

void TInputLine::DeleteSelection() {
  if (selStart < selEnd) {
    data.erase(static_cast<size_t>(selStart), static_cast<size_t>(selEnd - selStart));
    curPos = selStart;
  }
  selStart = selEnd = curPos;
}

void TInputLine::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  if (!GetState(sfSelected)) return;
  if (event.what == evMouseDown) {
    if (event.mouse.double_click) {
      SelectAll(true);
    } else {
      const TPoint p = MakeLocal(event.mouse.where);
      curPos = std::clamp(p.x + firstPos - 1, 0, static_cast<int>(data.size()));
      selStart = selEnd = curPos;
      AdjustFirst();
    }
    DrawView();
    ClearEvent(event);
    return;
  }
  if (event.what != evKeyDown) return;
  const uint16_t key = event.keyDown.keyCode;
  const bool shift = (event.keyDown.shift & 0x03) != 0;
  const int length = static_cast<int>(data.size());
  const auto move = [&](int to) {
    to = std::clamp(to, 0, length);
    if (shift) {
      if (anchor_ < 0) anchor_ = curPos;
      selStart = std::min(anchor_, to);
      selEnd = std::max(anchor_, to);
    } else {
      selStart = selEnd = to;
      anchor_ = -1;
    }
    curPos = to;
  };
  switch (key) {
    case kbLeft: move(curPos - 1); break;
    case kbRight: move(curPos + 1); break;
    case kbHome: move(0); break;
    case kbEnd: move(length); break;
    case kbBack:
      if (selStart < selEnd) {
        DeleteSelection();
      } else if (curPos > 0) {
        data.erase(static_cast<size_t>(curPos - 1), 1);
        --curPos;
        selStart = selEnd = curPos;
      }
      break;
    case kbDel:
      if (selStart < selEnd) {
        DeleteSelection();
      } else if (curPos < length) {
        data.erase(static_cast<size_t>(curPos), 1);
      }
      break;
    case kbIns:
      SetState(sfCursorIns, !GetState(sfCursorIns));
      break;
    case kbCtrlY:
      data.clear();
      curPos = selStart = selEnd = 0;
      break;
    default: {
      const uint8_t ch = event.keyDown.charCode();
      if (ch < ' ' || ch == 0x7F) return;
      DeleteSelection();
      const bool overwrite = GetState(sfCursorIns) && curPos < static_cast<int>(data.size());
      if (overwrite) {
        data[static_cast<size_t>(curPos)] = static_cast<char>(ch);
        ++curPos;
      } else if (static_cast<int>(data.size()) < maxLen) {
        data.insert(static_cast<size_t>(curPos), 1, static_cast<char>(ch));
        ++curPos;
      }
      selStart = selEnd = curPos;
      break;
    }
  }
  AdjustFirst();
  DrawView();
  ClearEvent(event);
}

// ---- History -------------------------------------------------------------

void HistoryAdd(uint8_t id, std::string_view text) {
  if (text.empty()) return;
  auto& list = Histories()[id];
  list.erase(std::remove(list.begin(), list.end(), std::string(text)), list.end());
  list.emplace_back(text);
  if (list.size() > 32) list.erase(list.begin());
}

const std::vector<std::string>& HistoryList(uint8_t id) { return Histories()[id]; }

void HistoryClear() { Histories().clear(); }

THistory::THistory(const TRect& bounds, TInputLine* linked, uint8_t id)
    : TView(bounds), link(linked), historyId(id) {
  options |= ofPostProcess;
  eventMask |= evBroadcast;
}

const TPalette* THistory::GetPalette() const { return &kHistory; }

void THistory::Draw() {
  TDrawBuffer b(size.x);
  b.MoveCStr(0, "\xDE~\x19~\xDD", MapColor(2), MapColor(1));
  WriteLine(0, 0, size.x, size.y, b);
}

namespace {

// The list of a history: a small window with one list box; Enter or a
// double click takes the focused text.
class THistoryWindow : public TWindow {
 public:
  THistoryWindow(const TRect& bounds, uint8_t id) : TWindow(bounds, "", wnNoNumber), texts_(10, 10) {
    flags = wfClose;
    palette = wpCyanWindow;
    for (const std::string& text : HistoryList(id)) texts_.AtInsert(0, new std::string(text));
    TRect r = GetExtent();
    r.Grow(-1, -1);
    auto* bar = new TScrollBar(TRect(r.b.x, r.a.y, r.b.x + 1, r.b.y));
    Insert(bar);
    list_ = new TListBox(r, 1, bar);
    list_->NewList(&texts_);
    Insert(list_);
  }
  ~THistoryWindow() override { texts_.FreeAll(); }
  void HandleEvent(TEvent& event) override {
    if ((event.what == evMouseDown && event.mouse.double_click && list_->MouseInView(event.mouse.where)) ||
        (event.what == evKeyDown && event.keyDown.keyCode == kbEnter)) {
      if (event.what == evMouseDown) list_->HandleEvent(event);
      EndModal(cmOK);
      ClearEvent(event);
      return;
    }
    if (event.what == evKeyDown && event.keyDown.keyCode == kbEsc) {
      EndModal(cmCancel);
      ClearEvent(event);
      return;
    }
    TWindow::HandleEvent(event);
    if (event.what == evBroadcast && event.message.command == cmListItemSelected) {
      EndModal(cmOK);
      ClearEvent(event);
    }
  }
  std::string Selection() const {
    if (list_->focused < 0 || list_->focused >= list_->range) return {};
    return *static_cast<std::string*>(texts_.At(list_->focused));
  }

 private:
  // Texts kept in the order given (newest first), not sorted.
  class Texts : public TCollection {
   public:
    using TCollection::TCollection;
    void FreeItem(void* item) override { delete static_cast<std::string*>(item); }
  } texts_;
  TListBox* list_;
};

}  // namespace

void THistory::Open() {
  if (link == nullptr || owner == nullptr) return;
  if (!link->Focus()) return;
  HistoryAdd(historyId, link->data);
  TRect r = link->GetBounds();
  r.a.x -= 1;
  r.b.x += 1;
  r.b.y += 7;
  r.a.y -= 1;
  TRect limit = owner->GetExtent();
  limit.Grow(-1, -1);
  r.Intersect(limit);
  r.b.y -= 1;
  auto* window = new THistoryWindow(r, historyId);
  const uint16_t c = owner->ExecView(window);
  if (c == cmOK) {
    const std::string chosen = window->Selection();
    if (!chosen.empty()) link->SetText(chosen);
  }
  delete window;
  link->DrawView();
}

void THistory::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  if ((event.what == evMouseDown) ||
      (event.what == evKeyDown && link != nullptr && link->GetState(sfFocused) &&
       event.keyDown.keyCode == kbDown)) {
    ClearEvent(event);
    Open();
  } else if (event.what == evBroadcast && link != nullptr) {
    if ((event.message.command == cmReleasedFocus && event.message.infoPtr == link) ||
        event.message.command == cmRecordHistory) {
      HistoryAdd(historyId, link->data);
    }
  }
}

// ---- Clusters ------------------------------------------------------------

TCluster::TCluster(const TRect& bounds, std::vector<std::string> items) : TView(bounds), strings(std::move(items)) {
  options |= ofSelectable | ofFirstClick | ofPreProcess | ofPostProcess;
  state_ |= sfCursorVis;
}

const TPalette* TCluster::GetPalette() const { return &kCluster; }

void TCluster::GetData(uint8_t* record) {
  record[0] = static_cast<uint8_t>(value & 0xFF);
  record[1] = static_cast<uint8_t>(value >> 8);
}

void TCluster::SetData(const uint8_t* record) {
  value = static_cast<uint16_t>(record[0] | record[1] << 8);
  DrawView();
}

void TCluster::SetState(uint16_t state, bool enable) {
  TView::SetState(state, enable);
  if (state & sfSelected) DrawView();
}

int TCluster::Column(int item) const {
  const int rows = std::max(size.y, 1);
  if (item < rows) return 0;
  int width = 0, column = -6, l = 0;
  for (int i = 0; i <= item; ++i) {
    if (i % rows == 0) {
      column += width + 6;
      width = 0;
    }
    if (i < static_cast<int>(strings.size())) l = CStrLen(strings[static_cast<size_t>(i)]);
    width = std::max(width, l);
  }
  return column;
}

int TCluster::FindSel(TPoint p) const {
  if (!GetExtent().Contains(p)) return -1;
  int i = 0;
  while (p.x >= Column(i + size.y)) i += size.y;
  const int s = i + p.y;
  return s < static_cast<int>(strings.size()) ? s : -1;
}

void TCluster::DrawBox(std::string_view icon, uint8_t marker) {
  const uint16_t normal = GetColor(0x0301), selected = GetColor(0x0402), disabled = GetColor(0x0505);
  TDrawBuffer b(size.x);
  const int count = static_cast<int>(strings.size());
  for (int i = 0; i < size.y; ++i) {
    const uint16_t base = GetState(sfDisabled) ? disabled : normal;
    b.MoveChar(0, ' ', static_cast<uint8_t>(base & 0xFF), size.x);
    for (int j = 0; j <= (count - 1) / std::max(size.y, 1) + 1; ++j) {
      const int cur = j * size.y + i;
      if (cur >= count) continue;
      const int column = Column(cur);
      if (column >= size.x) continue;
      const uint16_t color = (cur == sel && GetState(sfFocused)) ? selected : base;
      const uint8_t low = static_cast<uint8_t>(color & 0xFF), high = static_cast<uint8_t>(color >> 8);
      b.MoveChar(column, ' ', low, Column(cur + size.y) - column);
      b.MoveStr(column, icon, low);
      if (Mark(cur)) b.PutChar(column + 2, marker);
      b.MoveCStr(column + 5, strings[static_cast<size_t>(cur)], low, high);
    }
    WriteLine(0, i, size.x, 1, b);
  }
  SetCursor(Column(sel) + 2, Row(sel));
}

void TCheckBoxes::Draw() { DrawBox(" [ ] ", 'X'); }
void TRadioButtons::Draw() { DrawBox(" ( ) ", 0x07); }

void TCluster::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  if (GetState(sfDisabled)) return;
  const int count = static_cast<int>(strings.size());
  if (event.what == evMouseDown) {
    const int s = FindSel(MakeLocal(event.mouse.where));
    if (s >= 0) {
      sel = s;
      TEvent up;
      while (MouseEvent(up, evMouseMove)) {
      }
      if (FindSel(MakeLocal(up.mouse.where)) == s) {
        Press(s);
        MovedTo(s);
      }
      DrawView();
    }
    ClearEvent(event);
    return;
  }
  if (event.what != evKeyDown) return;
  if (GetState(sfFocused)) {
    int s = sel;
    switch (event.keyDown.keyCode) {
      case kbUp: s = (s - 1 + count) % count; break;
      case kbDown: s = (s + 1) % count; break;
      case kbRight: s = std::min(s + size.y, count - 1); break;
      case kbLeft: s = std::max(s - size.y, 0); break;
      default: s = -1; break;
    }
    if (s >= 0) {
      sel = s;
      MovedTo(sel);
      DrawView();
      ClearEvent(event);
      return;
    }
    if (event.keyDown.charCode() == ' ') {
      Press(sel);
      DrawView();
      ClearEvent(event);
      return;
    }
  }
  for (int i = 0; i < count; ++i) {
    const uint8_t c = HotKey(strings[static_cast<size_t>(i)]);
    if (c == 0) continue;
    const uint8_t typed = static_cast<uint8_t>(std::toupper(event.keyDown.charCode()));
    if (GetAltChar(event.keyDown.keyCode) == c ||
        ((owner->phase == TGroup::phPostProcess || GetState(sfFocused)) && typed == c)) {
      if (Focus()) {
        sel = i;
        Press(sel);
        MovedTo(sel);
        DrawView();
      }
      ClearEvent(event);
      return;
    }
  }
}

// ---- TScrollBar ----------------------------------------------------------

TScrollBar::TScrollBar(const TRect& bounds) : TView(bounds) {
  growMode = Vertical() ? static_cast<uint8_t>(gfGrowLoX | gfGrowHiX | gfGrowHiY)
                        : static_cast<uint8_t>(gfGrowLoY | gfGrowHiX | gfGrowHiY);
}

const TPalette* TScrollBar::GetPalette() const { return &kScrollBar; }

void TScrollBar::Draw() {
  const char* chars = Vertical() ? "\x1E\x1F\xB1\xFE\xB2" : "\x11\x10\xB1\xFE\xB2";
  const int length = std::max(3, Vertical() ? size.y : size.x);
  const int range = maxVal - minVal;
  const int pos = range == 0 ? 1 : static_cast<int>(((static_cast<long>(value - minVal) * (length - 3)) + (range >> 1)) / range) + 1;
  const auto cell = [&](int i) -> std::pair<uint8_t, uint8_t> {
    if (i == 0) return {static_cast<uint8_t>(chars[0]), MapColor(2)};
    if (i == length - 1) return {static_cast<uint8_t>(chars[1]), MapColor(2)};
    if (range == 0) return {static_cast<uint8_t>(chars[4]), MapColor(1)};
    if (i == pos) return {static_cast<uint8_t>(chars[3]), MapColor(3)};
    return {static_cast<uint8_t>(chars[2]), MapColor(1)};
  };
  if (Vertical()) {
    for (int y = 0; y < size.y; ++y) {
      TDrawBuffer b(1);
      const auto [ch, attr] = cell(y);
      b.MoveChar(0, ch, attr, 1);
      WriteLine(0, y, 1, 1, b);
    }
  } else {
    TDrawBuffer b(size.x);
    for (int x = 0; x < size.x; ++x) {
      const auto [ch, attr] = cell(x);
      b.MoveChar(x, ch, attr, 1);
    }
    WriteLine(0, 0, size.x, 1, b);
  }
}

void TScrollBar::SetParams(int v, int min, int max, int page_step, int arrow_step) {
  max = std::max(max, min);
  v = std::clamp(v, min, max);
  const bool changed = v != value;
  const bool redraw = changed || min != minVal || max != maxVal;
  value = v;
  minVal = min;
  maxVal = max;
  pgStep = page_step;
  arStep = arrow_step;
  if (redraw) DrawView();
  if (changed) Message(owner, evBroadcast, cmScrollBarChanged, this);
}

void TScrollBar::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  if (event.what == evMouseDown) {
    Message(owner, evBroadcast, cmScrollBarClicked, this);
    const TPoint p = MakeLocal(event.mouse.where);
    const int at = Vertical() ? p.y : p.x;
    const int length = Vertical() ? size.y : size.x;
    const int range = maxVal - minVal;
    const int pos = range == 0 ? 1 : static_cast<int>(((static_cast<long>(value - minVal) * (length - 3)) + (range >> 1)) / range) + 1;
    if (at == 0) {
      SetValue(value - arStep);
    } else if (at == length - 1) {
      SetValue(value + arStep);
    } else if (at < pos) {
      SetValue(value - pgStep);
    } else if (at > pos) {
      SetValue(value + pgStep);
    } else {
      TEvent drag;
      while (MouseEvent(drag, evMouseMove)) {
        const TPoint q = MakeLocal(drag.mouse.where);
        const int to = std::clamp((Vertical() ? q.y : q.x), 1, std::max(length - 2, 1));
        if (length > 3) SetValue(minVal + static_cast<int>((static_cast<long>(to - 1) * range + (length - 3) / 2) / (length - 3)));
      }
    }
    ClearEvent(event);
    return;
  }
  if (event.what == evKeyDown && GetState(sfVisible) && (options & ofPostProcess)) {
    int v = value;
    const uint16_t k = event.keyDown.keyCode;
    if (Vertical()) {
      switch (k) {
        case kbUp: v -= arStep; break;
        case kbDown: v += arStep; break;
        case kbPgUp: v -= pgStep; break;
        case kbPgDn: v += pgStep; break;
        case kbCtrlPgUp: v = minVal; break;
        case kbCtrlPgDn: v = maxVal; break;
        default: return;
      }
    } else {
      switch (k) {
        case kbLeft: v -= arStep; break;
        case kbRight: v += arStep; break;
        case kbCtrlLeft: v -= pgStep; break;
        case kbCtrlRight: v += pgStep; break;
        case kbHome: v = minVal; break;
        case kbEnd: v = maxVal; break;
        default: return;
      }
    }
    Message(owner, evBroadcast, cmScrollBarClicked, this);
    SetValue(v);
    ClearEvent(event);
  }
}

// ---- TListViewer, TListBox -------------------------------------------------

TListViewer::TListViewer(const TRect& bounds, int num_cols, TScrollBar* h_bar, TScrollBar* v_bar)
    : TView(bounds), hScrollBar(h_bar), vScrollBar(v_bar), numCols(std::max(num_cols, 1)) {
  options |= ofFirstClick | ofSelectable;
  eventMask |= evBroadcast;
  if (vScrollBar != nullptr) vScrollBar->SetParams(0, 0, 0, size.y - 1, 1);
  if (hScrollBar != nullptr) hScrollBar->SetParams(0, 0, size.x / numCols, 1, 1);
}

const TPalette* TListViewer::GetPalette() const { return &kListViewer; }

std::string TListViewer::GetText(int, int) { return {}; }

void TListViewer::Draw() {
  const bool active = GetState(sfSelected | sfActive);
  const uint8_t normal = MapColor(active ? 1 : 2);
  const uint8_t focused_color = MapColor(3);
  const uint8_t selected_color = MapColor(4);
  const int indent = hScrollBar != nullptr ? hScrollBar->value : 0;
  const int col_width = size.x / numCols + 1;
  TDrawBuffer b(size.x + col_width);
  for (int i = 0; i < size.y; ++i) {
    for (int j = 0; j < numCols; ++j) {
      const int item = j * size.y + i + topItem;
      const int cur_col = j * col_width;
      uint8_t color = normal;
      if (active && focused == item && range > 0) {
        color = focused_color;
        SetCursor(cur_col + 1, i);
      } else if (item < range && IsSelected(item)) {
        color = selected_color;
      }
      b.MoveChar(cur_col, ' ', color, col_width);
      if (item < range) {
        const std::string text = GetText(item, col_width + indent);
        if (static_cast<int>(text.size()) > indent)
          b.MoveStr(cur_col + 1, std::string_view(text).substr(static_cast<size_t>(indent), static_cast<size_t>(col_width - 1)), color);
      } else if (i == 0 && j == 0) {
        b.MoveStr(cur_col + 1, "<empty>", MapColor(1));
      }
      b.MoveChar(cur_col + col_width - 1, 0xB3, MapColor(5), 1);
    }
    WriteLine(0, i, size.x, 1, b);
  }
}

void TListViewer::FocusItem(int item) {
  focused = item;
  if (vScrollBar != nullptr) vScrollBar->SetValue(item);
  if (item < topItem) {
    topItem = numCols == 1 ? item : item - item % size.y;
  } else if (item >= topItem + size.y * numCols) {
    topItem = numCols == 1 ? item - size.y + 1 : item - item % size.y - size.y * (numCols - 1);
  }
  topItem = std::max(topItem, 0);
  DrawView();
}

void TListViewer::FocusItemNum(int item) {
  if (item < 0) item = 0;
  if (item >= range && range > 0) item = range - 1;
  if (range != 0) FocusItem(item);
}

void TListViewer::SelectItem(int) { Message(owner, evBroadcast, cmListItemSelected, this); }

void TListViewer::SetRange(int r) {
  range = r;
  if (focused >= r) focused = std::max(r - 1, 0);
  if (topItem >= r) topItem = std::max(r - 1, 0);
  if (vScrollBar != nullptr) vScrollBar->SetParams(focused, 0, std::max(r - 1, 0), size.y - 1, 1);
  DrawView();
}

void TListViewer::SetState(uint16_t state, bool enable) {
  TView::SetState(state, enable);
  if (state & (sfSelected | sfActive)) {
    if (hScrollBar != nullptr) {
      if (GetState(sfActive)) hScrollBar->Show(); else hScrollBar->Hide();
    }
    if (vScrollBar != nullptr) {
      if (GetState(sfActive)) vScrollBar->Show(); else vScrollBar->Hide();
    }
    DrawView();
  }
}

void TListViewer::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  if (event.what == evMouseDown) {
    const TPoint p = MakeLocal(event.mouse.where);
    const int col_width = size.x / numCols + 1;
    const int item = topItem + p.y + (p.x / col_width) * size.y;
    if (item < range) {
      FocusItemNum(item);
      if (event.mouse.double_click) SelectItem(focused);
    }
    ClearEvent(event);
    return;
  }
  if (event.what == evKeyDown) {
    if (event.keyDown.charCode() == ' ' && focused < range) {
      SelectItem(focused);
      ClearEvent(event);
      return;
    }
    int item = focused;
    switch (event.keyDown.keyCode) {
      case kbUp: item -= 1; break;
      case kbDown: item += 1; break;
      case kbRight: if (numCols == 1) return; item += size.y; break;
      case kbLeft: if (numCols == 1) return; item -= size.y; break;
      case kbPgDn: item += size.y * numCols; break;
      case kbPgUp: item -= size.y * numCols; break;
      case kbHome: item = topItem; break;
      case kbEnd: item = topItem + size.y * numCols - 1; break;
      case kbCtrlPgDn: item = range - 1; break;
      case kbCtrlPgUp: item = 0; break;
      default: return;
    }
    FocusItemNum(item);
    ClearEvent(event);
    return;
  }
  if (event.what == evBroadcast && (options & ofSelectable)) {
    if (event.message.command == cmScrollBarClicked &&
        (event.message.infoPtr == hScrollBar || event.message.infoPtr == vScrollBar)) {
      Focus();
    } else if (event.message.command == cmScrollBarChanged) {
      if (vScrollBar != nullptr && event.message.infoPtr == vScrollBar && vScrollBar->value != focused) {
        FocusItemNum(vScrollBar->value);
      } else if (hScrollBar != nullptr && event.message.infoPtr == hScrollBar) {
        DrawView();
      }
    }
  }
}

TListBox::TListBox(const TRect& bounds, int num_cols, TScrollBar* v_bar)
    : TListViewer(bounds, num_cols, nullptr, v_bar) {}

std::string TListBox::GetText(int item, int) {
  if (items_ == nullptr) return {};
  const auto* text = static_cast<const std::string*>(items_->At(item));
  return text != nullptr ? *text : std::string();
}

void TListBox::NewList(TCollection* list) {
  items_ = list;
  topItem = 0;
  focused = 0;
  SetRange(list != nullptr ? list->Count() : 0);
  if (range > 0) FocusItem(0);
  DrawView();
}

void TListBox::GetData(uint8_t* record) {
  TListBoxRec rec{items_, static_cast<uint16_t>(focused)};
  std::memcpy(record, &rec.items, sizeof(void*));
  std::memcpy(record + sizeof(void*), &rec.selection, 2);
}

void TListBox::SetData(const uint8_t* record) {
  TListBoxRec rec;
  std::memcpy(&rec.items, record, sizeof(void*));
  std::memcpy(&rec.selection, record + sizeof(void*), 2);
  NewList(rec.items);
  FocusItemNum(rec.selection);
}

// ---- TScroller -------------------------------------------------------------

TScroller::TScroller(const TRect& bounds, TScrollBar* h_bar, TScrollBar* v_bar)
    : TView(bounds), hScrollBar(h_bar), vScrollBar(v_bar) {
  options |= ofSelectable;
  eventMask |= evBroadcast;
}

const TPalette* TScroller::GetPalette() const { return &kScroller; }

void TScroller::ScrollTo(int x, int y) {
  if (hScrollBar != nullptr) hScrollBar->SetValue(x);
  if (vScrollBar != nullptr) vScrollBar->SetValue(y);
  delta = {hScrollBar != nullptr ? hScrollBar->value : x, vScrollBar != nullptr ? vScrollBar->value : y};
  DrawView();
}

void TScroller::SetLimit(int x, int y) {
  limit = {x, y};
  if (hScrollBar != nullptr) hScrollBar->SetParams(hScrollBar->value, 0, std::max(x - size.x, 0), std::max(size.x - 1, 1), 1);
  if (vScrollBar != nullptr) vScrollBar->SetParams(vScrollBar->value, 0, std::max(y - size.y, 0), std::max(size.y - 1, 1), 1);
  delta = {hScrollBar != nullptr ? hScrollBar->value : 0, vScrollBar != nullptr ? vScrollBar->value : 0};
  DrawView();
}

void TScroller::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  if (event.what == evBroadcast && event.message.command == cmScrollBarChanged &&
      (event.message.infoPtr == hScrollBar || event.message.infoPtr == vScrollBar)) {
    delta = {hScrollBar != nullptr ? hScrollBar->value : 0, vScrollBar != nullptr ? vScrollBar->value : 0};
    DrawView();
  }
}

}  // namespace tui
