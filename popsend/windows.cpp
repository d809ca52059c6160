#include "popsend/windows.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace popsend {
namespace {

// The window record's size in the heap: the fields of a TextWindow.
constexpr uint16_t kWindowRecordBytes = 40;
constexpr uint16_t kFieldRecordBytes = 32;

// Border characters: top-left, top-right, bottom-right, bottom-left,
// vertical, horizontal.
constexpr uint8_t kBorders[2][6] = {{0xDA, 0xBF, 0xD9, 0xC0, 0xB3, 0xC4}, {0xC9, 0xBB, 0xBC, 0xC8, 0xBA, 0xCD}};

bool IsExitKey(int k) {
  return k == key::kTab || k == key::kCtrlEnter || k == key::kEnter || k == key::kEsc ||
         (k >= key::kF1 && k <= key::kF10) || k == key::kHome || k == key::kUp || k == key::kPgUp ||
         k == key::kEnd || k == key::kDown || k == key::kPgDn;
}

}  // namespace

Windows::Windows(Runtime& runtime) : rt_(runtime) {}

Windows::~Windows() {
  while (!list_.empty()) RemoveWindow(list_.back()->handle);
}

void Windows::ChooseDisplay() {
  resident::Regs r;
  r.set_ah(0x0F);
  rt_.SoftwareInterrupt(0x10, r);
  const bool mono = r.al() == 7;
  rt_.display().segment = mono ? 0xB000 : 0xB800;
  if (mono) monochrome_ = true;
}

TextWindow* Windows::Verify(uint16_t window) {
  if (window == 0 && !list_.empty()) return list_.back().get();
  for (auto& w : list_)
    if (w->handle == window) return w.get();
  rt_.ShowError("error in verifing window - verify wnd");
  return nullptr;
}

uint16_t Windows::MakeWindow(int column, int row, int height, int width) {
  if (list_.empty()) ChooseDisplay();
  height = std::clamp(height, 2, 25);
  width = std::clamp(width, 2, 80);
  column = std::max(0, std::min(column, 80 - width));
  row = std::max(0, std::min(row, 25 - height));
  const uint16_t record = rt_.HeapAlloc(kWindowRecordBytes);
  const uint16_t save = record ? rt_.HeapAlloc(static_cast<uint16_t>((height + 1) * (width + 1) * 2)) : 0;
  if (!record || !save) {
    if (record) rt_.HeapFree(record);
    rt_.ShowError("Out of memory error in est window.");
    return 0;
  }
  auto w = std::make_unique<TextWindow>();
  w->handle = record;
  w->save = save;
  w->column = column;
  w->row = row;
  w->width = width;
  w->height = height;
  list_.push_back(std::move(w));
  return record;
}

void Windows::SetWindowAttr(uint16_t window, int which, int background, int foreground, int intensity) {
  TextWindow* w = Verify(window);
  if (!w || monochrome_) return;
  const auto value = static_cast<uint8_t>(background << 4 | intensity | foreground);
  if (which == 0 || which == 4) w->border_attr = value;
  if (which == 1 || which == 4) w->title_attr = value;
  if (which == 2 || which == 4) w->field_attr = value;
  if (which == 3 || which == 4) w->text_attr = value;
  w->saved_text_attr = w->text_attr;
}

void Windows::SetBorderStyle(uint16_t window, int style) {
  if (TextWindow* w = Verify(window)) w->border_style = style == 1 ? 1 : 0;
}

void Windows::SetTitle(uint16_t window, const std::string& title) {
  if (TextWindow* w = Verify(window)) w->title = title;
}

void Windows::DrawFrame(TextWindow& w) {
  const uint8_t* b = kBorders[w.border_style];
  const int right = w.column + w.width - 1, bottom = w.row + w.height - 1;
  for (int c = w.column + 1; c < right; ++c) {
    rt_.WriteCell(c, w.row, b[5], w.border_attr);
    rt_.WriteCell(c, bottom, b[5], w.border_attr);
  }
  for (int r = w.row + 1; r < bottom; ++r) {
    rt_.WriteCell(w.column, r, b[4], w.border_attr);
    rt_.WriteCell(right, r, b[4], w.border_attr);
  }
  rt_.WriteCell(w.column, w.row, b[0], w.border_attr);
  rt_.WriteCell(right, w.row, b[1], w.border_attr);
  rt_.WriteCell(right, bottom, b[2], w.border_attr);
  rt_.WriteCell(w.column, bottom, b[3], w.border_attr);
  if (!w.title.empty()) {
    const int n = std::min<int>(static_cast<int>(w.title.size()), w.width - 2);
    const int start = w.column + (w.width - n) / 2;
    for (int i = 0; i < n; ++i) rt_.WriteCell(start + i, w.row, static_cast<uint8_t>(w.title[static_cast<size_t>(i)]), w.title_attr);
  }
}

void Windows::DisplayWindow(uint16_t window) {
  TextWindow* w = Verify(window);
  if (!w) return;
  if (w->shown) {
    rt_.ShowError("window not verified in display window");
    return;
  }
  // The screen under the window with the shadow's row and column.
  resident::Machine& m = rt_.machine();
  uint16_t at = w->save;
  for (int r = 0; r <= w->height; ++r)
    for (int c = 0; c <= w->width; ++c, at = static_cast<uint16_t>(at + 2))
      m.Poke16(rt_.heap_segment(), at, rt_.ReadCell(w->column + c, w->row + r));
  for (int r = 1; r < w->height - 1; ++r)
    for (int c = 1; c < w->width - 1; ++c) rt_.WriteCell(w->column + c, w->row + r, ' ', w->text_attr);
  DrawFrame(*w);
  w->shown = true;
}

void Windows::DrawShadow(uint16_t window) {
  TextWindow* w = Verify(window);
  if (!w) return;
  for (int r = 1; r <= w->height - 1; ++r) rt_.WriteAttr(w->column + w->width, w->row + r, 0x07);
  for (int c = 2; c <= w->width; ++c) rt_.WriteAttr(w->column + c, w->row + w->height, 0x07);
}

void Windows::RemoveWindow(uint16_t window) {
  TextWindow* w = Verify(window);
  if (!w) return;
  if (w->shown) {
    resident::Machine& m = rt_.machine();
    uint16_t at = w->save;
    for (int r = 0; r <= w->height; ++r)
      for (int c = 0; c <= w->width; ++c, at = static_cast<uint16_t>(at + 2))
        rt_.WriteCellWord(w->column + c, w->row + r, m.Peek16(rt_.heap_segment(), at));
  }
  FreeFields(w->handle);
  rt_.HeapFree(w->save);
  rt_.HeapFree(w->handle);
  const uint16_t handle = w->handle;
  list_.erase(std::remove_if(list_.begin(), list_.end(), [handle](const auto& p) { return p->handle == handle; }),
              list_.end());
}

void Windows::PutInterior(TextWindow& w, int column, int row, uint8_t ch, uint8_t attr) {
  if (column < 0 || row < 0 || column >= w.width - 2 || row >= w.height - 2) return;
  rt_.WriteCell(w.column + 1 + column, w.row + 1 + row, ch, attr);
}

void Windows::MoveCursor(TextWindow& w) { rt_.SetCursorAt(w.column + 1 + w.cursor_column, w.row + 1 + w.cursor_row); }

void Windows::SetWindowCursor(uint16_t window, int column, int row) {
  TextWindow* w = Verify(window);
  if (!w) return;
  if (column < 0 || row < 0 || column >= w->width - 2 || row >= w->height - 2) return;
  w->cursor_column = column;
  w->cursor_row = row;
  MoveCursor(*w);
}

void Windows::WindowPrint(uint16_t window, int column, int row, const std::string& text) {
  TextWindow* w = Verify(window);
  if (!w) return;
  SetWindowCursor(window, column, row);
  for (char c : text) WindowPutChar(window, static_cast<uint8_t>(c));
}

void Windows::WindowPutChar(uint16_t window, uint8_t ch) {
  TextWindow* w = Verify(window);
  if (!w) return;
  const int inner_width = w->width - 2, inner_height = w->height - 2;
  if (ch == 10) {
    w->cursor_column = 0;
    if (w->cursor_row >= inner_height - 1) {
      ScrollInterior(window, true);
    } else {
      ++w->cursor_row;
    }
  } else if (ch == 9) {
    do {
      if (w->cursor_column >= inner_width) break;
      PutInterior(*w, w->cursor_column, w->cursor_row, ' ', w->text_attr);
      ++w->cursor_column;
    } while (w->cursor_column % 4 != 0);
  } else {
    PutInterior(*w, w->cursor_column, w->cursor_row, ch, w->text_attr);
    if (w->cursor_column < inner_width) ++w->cursor_column;
  }
  if (w->cursor_column < inner_width) MoveCursor(*w);
}

void Windows::ScrollInterior(uint16_t window, bool up) {
  TextWindow* w = Verify(window);
  if (!w) return;
  const int left = w->column + 1, top = w->row + 1, right = w->column + w->width - 2, bottom = w->row + w->height - 2;
  if (right < left || bottom < top) return;
  if (w == list_.back().get() && w->shown && w->height > 3) {
    resident::Regs r;
    r.set_ah(up ? 0x06 : 0x07);
    r.set_al(1);
    r.set_bh(w->text_attr);
    r.cx = static_cast<uint16_t>(top << 8 | left);
    r.dx = static_cast<uint16_t>(bottom << 8 | right);
    rt_.SoftwareInterrupt(0x10, r);
    return;
  }
  const int height = bottom - top + 1;
  for (int i = 0; i < height - 1; ++i) {
    const int to = up ? top + i : bottom - i;
    const int from = up ? to + 1 : to - 1;
    for (int c = left; c <= right; ++c) rt_.WriteCellWord(c, to, rt_.ReadCell(c, from));
  }
  const int freed = up ? bottom : top;
  for (int c = left; c <= right; ++c) rt_.WriteCell(c, freed, ' ', w->text_attr);
}

// --- message box and row selector ------------------------------------------------------

int Windows::ReadKey() {
  resident::Regs r;
  r.set_ah(0x00);
  rt_.SoftwareInterrupt(0x16, r);
  if (r.al() != 0) return r.al();
  return 0x80 + (r.ah() & 0x7F);
}

int Windows::MessageWindow(const std::string& text, int kind) {
  const int width = std::max<int>(static_cast<int>(text.size()) + 2, 30);
  const uint16_t box = MakeWindow(25, 12, 7, width);
  if (!box) return 2;
  const bool two = kind == 1 || kind == 4;
  const uint16_t first = MakeWindow(27, 15, 3, 8);
  const uint16_t second = two ? MakeWindow(15 + width, 15, 3, 8) : 0;
  if (!first || (two && !second)) {
    if (second) RemoveWindow(second);
    if (first) RemoveWindow(first);
    RemoveWindow(box);
    return 2;
  }
  auto set = [this](uint16_t w, uint8_t text_attr, uint8_t border_attr) {
    if (monochrome_) return;
    TextWindow* p = Verify(w);
    p->text_attr = p->saved_text_attr = text_attr;
    p->border_attr = border_attr;
  };
  set(box, 0x0B, 0x01);
  DisplayWindow(box);
  DrawShadow(box);
  set(first, 0x13, 0x01);
  SetBorderStyle(first, 1);
  DisplayWindow(first);
  if (two) {
    set(second, 0x34, 0x3F);
    DisplayWindow(second);
  }
  WindowPrint(box, 0, 0, text);
  WindowPrint(first, 0, 0, kind == 1 ? "OK" : kind == 4 ? "YES" : "OK");
  if (two) WindowPrint(second, 0, 0, kind == 1 ? "CANCEL" : "NO");

  int focused = 0, result = -1;
  while (result < 0) {
    const int k = ReadKey();
    if (k == key::kEsc) {
      result = 2;
    } else if (k == key::kEnter) {
      result = focused;
    } else if (two && (k == key::kTab || k == key::kShiftTab || k == key::kLeft || k == key::kRight)) {
      TextWindow* old_w = Verify(focused == 0 ? first : second);
      TextWindow* new_w = Verify(focused == 0 ? second : first);
      old_w->border_style = 0;
      DrawFrame(*old_w);
      new_w->border_style = 1;
      DrawFrame(*new_w);
      focused ^= 1;
    }
  }
  if (two) RemoveWindow(second);
  RemoveWindow(first);
  RemoveWindow(box);
  return result;
}

int Windows::SelectRow(uint16_t window, int first, const char* letters) {
  TextWindow* w = Verify(window);
  if (!w) return 0;
  int selected = std::max(first, 1);
  auto paint = [&](uint8_t attr) {
    for (int c = 0; c < w->width - 2; ++c) {
      const int x = w->column + 1 + c, y = w->row + selected;
      rt_.WriteAttr(x, y, attr);
    }
  };
  for (;;) {
    const int last = w->cursor_row + 1;
    paint(w->field_attr);
    const int k = ReadKey();
    paint(w->text_attr);
    if (k == key::kUp) {
      selected = selected <= 1 ? last : selected - 1;
    } else if (k == key::kDown) {
      selected = selected >= last ? 1 : selected + 1;
    } else if (k == key::kEnter) {
      return selected;
    } else if (k == key::kEsc) {
      return 0;
    } else if (k == key::kPgUp || k == key::kPgDn) {
      return k;
    } else if (letters && k < 128) {
      const int upper = std::toupper(k);
      for (int n = 0; letters[n]; ++n)
        if (std::toupper(static_cast<unsigned char>(letters[n])) == upper) return n + 1;
    }
  }
}

// --- forms ---------------------------------------------------------------------------

FormField* Windows::AddField(uint16_t window, int row, int column, const std::string& templ, char* buffer, char type) {
  TextWindow* w = Verify(window);
  if (!w) return nullptr;
  const uint16_t block = rt_.HeapAlloc(kFieldRecordBytes);
  if (!block) {
    rt_.ShowError("Out of memory error in est window.");
    return nullptr;
  }
  auto* f = new FormField();
  f->templ = templ;
  f->buffer = buffer;
  f->type = type;
  f->row = row;
  f->column = column;
  f->block = block;
  w->fields.push_back(f);
  return f;
}

void Windows::FreeFields(uint16_t window) {
  TextWindow* w = Verify(window);
  if (!w) return;
  for (FormField* f : w->fields) {
    rt_.HeapFree(f->block);
    delete f;
  }
  w->fields.clear();
}

void Windows::WriteField(TextWindow& w, const FormField& f) {
  int k = 0;
  for (size_t i = 0; i < f.templ.size(); ++i) {
    char ch = f.templ[i];
    if (ch == '_') {
      ch = f.buffer[k] ? f.buffer[k] : ' ';
      ++k;
    }
    PutInterior(w, f.column + static_cast<int>(i), f.row, static_cast<uint8_t>(ch), w.text_attr);
  }
}

void Windows::ShowFields(uint16_t window) {
  TextWindow* w = Verify(window);
  if (!w) return;
  for (const FormField* f : w->fields) WriteField(*w, *f);
}

int Windows::EditField(uint16_t window, FormField* field) {
  TextWindow* w = Verify(window);
  if (!w || !field) return key::kEsc;
  std::vector<int> slots;  // template index of each "_"
  for (size_t i = 0; i < field->templ.size(); ++i)
    if (field->templ[i] == '_') slots.push_back(static_cast<int>(i));
  const int n = static_cast<int>(slots.size());
  if (n == 0) return key::kRight;
  int pos = 0;
  for (;;) {
    if (pos >= n) return key::kRight;
    rt_.SetCursorAt(w->column + 1 + field->column + slots[static_cast<size_t>(pos)], w->row + 1 + field->row);
    int k = ReadKey();
    if (field->type == 'A' && k < 128) k = std::toupper(k);
    if (k == key::kBackspace) {
      if (pos == 0) continue;
      --pos;
      std::memmove(field->buffer + pos, field->buffer + pos + 1, static_cast<size_t>(n - pos - 1));
      field->buffer[n - 1] = ' ';
      WriteField(*w, *field);
    } else if (k == key::kLeft) {
      if (pos == 0) return key::kLeft;
      --pos;
    } else if (k == key::kDel) {
      std::memmove(field->buffer + pos, field->buffer + pos + 1, static_cast<size_t>(n - pos - 1));
      field->buffer[n - 1] = ' ';
      WriteField(*w, *field);
    } else if (k == key::kRight) {
      ++pos;
    } else if (k == key::kIns) {
    } else if (k == '.' && (field->type == 'a' || field->type == 'A')) {
    } else if (IsExitKey(k)) {
      return k;
    } else if (k < 256) {
      field->buffer[pos] = static_cast<char>(k);
      PutInterior(*w, field->column + slots[static_cast<size_t>(pos)], field->row, static_cast<uint8_t>(k), w->text_attr);
      ++pos;
    }
  }
}

int Windows::RunForm(uint16_t window) {
  TextWindow* w = Verify(window);
  if (!w || w->fields.empty()) return key::kEsc;
  ShowFields(window);
  const int count = static_cast<int>(w->fields.size());
  int current = 0;
  for (;;) {
    FormField* f = w->fields[static_cast<size_t>(current)];
    int k;
    if (f->protect) {
      k = key::kRight;
    } else {
      for (;;) {
        w->text_attr = w->field_attr;
        WriteField(*w, *f);
        k = EditField(window, f);
        if (k == key::kEsc || !f->check || f->check(f->buffer) == 0) break;
      }
      w->text_attr = w->saved_text_attr;
      WriteField(*w, *f);
    }
    if (k == key::kTab || k == key::kCtrlEnter || k == key::kEnter || k == key::kRight || k == key::kDown) {
      current = (current + 1) % count;
    } else if (k == key::kUp || k == key::kLeft) {
      current = (current + count - 1) % count;
    } else if (k == key::kF1) {
      if (f->f1) f->f1(f->buffer);
      WriteField(*w, *f);
    } else if (k == key::kF3) {
      if (f->f3) {
        FormField* next = w->fields[static_cast<size_t>((current + 1) % count)];
        FormField* after = w->fields[static_cast<size_t>((current + 2) % count)];
        f->f3(f->buffer, next->buffer, after->buffer);
      }
      ShowFields(window);
    } else {
      return k;
    }
  }
}

}  // namespace popsend
