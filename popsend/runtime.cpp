/*
 * Draws text straight into display memory, formats printf-style and escape-coded text, keeps a
 * small heap in one machine segment and wraps the DOS file calls. DetectDisplay fills the shared
 * display_ state that the drawing code computes from, so it has to run first. Text output moves
 * only the logical cursor in display_; the visible cursor follows when PlaceCursor or SetCursorAt
 * is called. Heap blocks and the DOS name buffer share one segment, the names lying just past the
 * heap. The file calls go through DosCall, which resets dos_error_, so a result must be checked
 * before the next call.
 */
#include "popsend/runtime.h"

#include <algorithm>
#include <cstring>

namespace popsend {
namespace {

using resident::kBiosDataSegment;
using resident::Regs;

constexpr uint16_t kHeapBytes = 8192;
// Top bit of a block's header word. The low 15 bits hold the block's length in words, header
// included, and adding that length leads to the next header.
constexpr uint16_t kInUse = 0x8000;
// The heap segment must therefore be at least 8448 bytes long. DosRename uses the full 256 bytes,
// 128 for each of its two names.
constexpr uint16_t kScratch = kHeapBytes;  // 256 bytes after the heap for DOS names

}  // namespace

Runtime::Runtime(resident::Machine& machine, uint16_t heap_segment) : m_(machine), heap_(heap_segment) {
  m_.Poke16(heap_, 0, static_cast<uint16_t>(kHeapBytes / 2));  // one free block
}

// --- display ------------------------------------------------------------------------

void Runtime::DetectDisplay() {
  // The mode and page come first because the cursor query needs the page, and the segment and
  // default cursor shape depend on the mode.
  Regs r;
  r.set_ah(0x0F);
  m_.Interrupt(0x10, r);
  display_.mode = r.al();
  display_.page = r.bh();
  Regs c;
  c.set_ah(0x03);
  c.set_bh(display_.page);
  m_.Interrupt(0x10, c);
  const uint8_t start = c.cx >> 8, end = c.cx & 0xFF;
  // A shape of 0, or one with a start or end byte of 0Fh or more, is replaced by an underline for
  // the mode. A hidden cursor reported as 2000h has start 20h, so it is made visible too.
  if (c.cx == 0 || start >= 0x0F || end >= 0x0F) {
    Regs s;
    s.set_ah(0x01);
    s.cx = display_.mode == 7 ? 0x0B0C : 0x0607;
    m_.Interrupt(0x10, s);
  }
  // The status port lies 6 above the CRT index port: 3D4h gives 3DAh, 3B4h gives 3BAh. SetCursorAt
  // subtracts the 6 again to get the index port back.
  display_.status_port = static_cast<uint16_t>(m_.Peek16(kBiosDataSegment, resident::kCrtBaseWord) + 6);
  display_.segment = display_.mode == 7 ? 0xB000 : 0xB800;
  display_.page_start = m_.Peek16(kBiosDataSegment, resident::kPageOffsetWord);
  display_.columns = m_.Peek16(kBiosDataSegment, resident::kColumnsWord);
  if (display_.columns <= 0 || display_.columns > 132) display_.columns = 80;
  const uint8_t rows = m_.Peek8(kBiosDataSegment, resident::kRowsByte);
  // The BIOS byte holds the last row number, so 24 means 25 rows. Values outside 8 to 69, such as
  // 0, fall back to 25.
  display_.rows = rows >= 8 && rows <= 69 ? rows + 1 : 25;
  // The BIOS keeps one cursor word for each page, with the column in the low byte and the row in
  // the high byte.
  const uint16_t cursor = m_.Peek16(kBiosDataSegment, static_cast<uint16_t>(resident::kCursorWords + display_.page * 2));
  display_.column = cursor & 0xFF;
  display_.row = cursor >> 8;

  display_.retrace = false;
  if (display_.mode != 7) {
    // An adapter that knows this call changes BL; if BL is still 10h there is no EGA or later.
    // Waiting for retrace is slow, so it is turned on only for a colour mode without EGA on the
    // listed machine models, where writing during display would show as snow.
    Regs ega;
    ega.set_ah(0x12);
    ega.set_bl(0x10);
    m_.Interrupt(0x10, ega);
    const bool no_ega = ega.bl() == 0x10;
    const bool compaq = m_.Peek16(resident::kRomSegment, 0xFFEA) == 0x4F43;
    const uint8_t model = m_.Peek8(resident::kRomSegment, 0xFFFE);
    display_.retrace = no_ega && !compaq && (model == 0xFF || model == 0xFE || model == 0xFB);
  }
}

// Byte offset of a cell in the display segment, two bytes a cell. With 80 columns and page_start
// 0, column 5 of row 2 is (2 * 80 + 5) * 2 = 330. It does no range check; the callers clip first.
uint32_t Runtime::CellOffset(int column, int row) const {
  return static_cast<uint32_t>(display_.page_start + (row * display_.columns + column) * 2);
}

void Runtime::WaitRetrace() {
  // While a retrace is under way wait for its end, then for the next start.
  for (int guard = 0; guard < 100000 && (m_.In(display_.status_port) & 1); ++guard) {
  }
  // Waiting for a fresh start gives the write the whole blanking period, not the tail of one. Both
  // loops stop after 100000 reads, so a status bit that never changes causes a delay and not a
  // hang.
  for (int guard = 0; guard < 100000 && !(m_.In(display_.status_port) & 1); ++guard) {
  }
}

void Runtime::WriteCellWord(int column, int row, uint16_t cell) {
  // Cells outside the screen are dropped silently. PutText and FillRun rely on this, since they
  // can run past the right edge.
  if (column < 0 || row < 0 || column >= display_.columns || row >= display_.rows) return;
  const uint32_t at = CellOffset(column, row);
  if (display_.retrace) {
    // With interrupts off no handler can run between the start of the retrace and the write. They
    // are turned on again only if they were on, so a caller that had them off keeps them off.
    const bool was = m_.InterruptsEnabled();
    m_.DisableInterrupts();
    WaitRetrace();
    m_.Poke16(display_.segment, static_cast<uint16_t>(at), cell);
    if (was) m_.EnableInterrupts();
  } else {
    m_.Poke16(display_.segment, static_cast<uint16_t>(at), cell);
  }
}

void Runtime::WriteCell(int column, int row, uint8_t ch, uint8_t attr) {
  WriteCellWord(column, row, static_cast<uint16_t>(ch | attr << 8));
}

void Runtime::WriteAttr(int column, int row, uint8_t attr) {
  WriteCell(column, row, static_cast<uint8_t>(ReadCell(column, row) & 0xFF), attr);
}

uint16_t Runtime::ReadCell(int column, int row) {
  // Outside the screen the answer is a blank in attribute 07h, so callers need no check of their
  // own.
  if (column < 0 || row < 0 || column >= display_.columns || row >= display_.rows) return 0x0720;
  return m_.Peek16(display_.segment, static_cast<uint16_t>(CellOffset(column, row)));
}

void Runtime::ScrollScreenUp() {
  // Rows are copied from the top down, so each row is read before it is overwritten. The old top
  // row is lost, and the logical cursor does not move.
  for (int row = 1; row < display_.rows; ++row)
    for (int column = 0; column < display_.columns; ++column)
      WriteCellWord(column, row - 1, ReadCell(column, row));
  for (int column = 0; column < display_.columns; ++column)
    WriteCell(column, display_.rows - 1, ' ', display_.attribute);
}

void Runtime::PutChar(uint8_t ch) {
  // Moves down one row. On the last row the cursor stays there and the screen scrolls instead.
  auto down = [this] {
    if (++display_.row >= display_.rows) {
      display_.row = display_.rows - 1;
      ScrollScreenUp();
    }
  };
  if (echo_) echo_(ch);
  switch (ch) {
    case 13:
      display_.column = 0;
      return;
    // A line feed also returns to column 0, so a lone 10 is a full line end.
    case 10:
      display_.column = 0;
      down();
      return;
    case 9: {
      auto echo = std::move(echo_);  // the tab itself was echoed
      // At least one space is drawn: column 5 takes three, column 8 takes eight. On an 80-column
      // screen a wrap at the right edge also ends the loop, because column 0 is a multiple of 8.
      do {
        PutChar(' ');
      } while (display_.column % 8 != 0);
      echo_ = std::move(echo);
      return;
    }
    case 8:
      if (display_.column > 0) --display_.column;
      return;
    case 7: {
      Regs r;
      r.ax = 0x0E07;
      m_.Interrupt(0x10, r);
      return;
    }
    default:
      WriteCell(display_.column, display_.row, ch, display_.attribute);
      // The wrap happens as soon as the last column is filled, so writing the bottom right cell
      // scrolls the screen at once.
      if (++display_.column >= display_.columns) {
        display_.column = 0;
        down();
      }
      return;
  }
}

void Runtime::PutText(std::string_view text, int n) {
  // Control codes are drawn as characters here, and there is no wrap. The column goes on counting
  // past the edge, so the caller has to bring it back, as ShowCoded does.
  for (int i = 0; i < n && i < static_cast<int>(text.size()); ++i) {
    if (echo_) echo_(static_cast<uint8_t>(text[static_cast<size_t>(i)]));
    WriteCell(display_.column, display_.row, static_cast<uint8_t>(text[static_cast<size_t>(i)]), display_.attribute);
    ++display_.column;
  }
}

void Runtime::FillRun(uint8_t ch, int n) {
  for (int i = 0; i < n; ++i) {
    if (echo_) echo_(ch);
    WriteCell(display_.column, display_.row, ch, display_.attribute);
    ++display_.column;
  }
}

void Runtime::ClearScreen() {
  for (int row = 0; row < display_.rows; ++row)
    for (int column = 0; column < display_.columns; ++column) WriteCell(column, row, ' ', display_.attribute);
}

void Runtime::SetCursorAt(int column, int row) {
  const bool was = m_.InterruptsEnabled();
  // The CRT takes a register index on one port and its value on the next. An interrupt handler
  // that selected another register between the two would misdirect the value.
  m_.DisableInterrupts();
  // The CRT counts cells, so the byte offset page_start is halved. With 80 columns and page_start
  // 4096, column 5 of row 2 gives 165 + 2048 = 2213, or 08A5h, sent as 08h and A5h.
  const auto offset = static_cast<uint16_t>(row * display_.columns + column + display_.page_start / 2);
  const uint16_t crt = static_cast<uint16_t>(display_.status_port - 6);
  m_.Out(crt, 0x0E);
  m_.Out(static_cast<uint16_t>(crt + 1), static_cast<uint8_t>(offset >> 8));
  m_.Out(crt, 0x0F);
  m_.Out(static_cast<uint16_t>(crt + 1), static_cast<uint8_t>(offset & 0xFF));
  // The BIOS did not move the cursor itself, so its own record is updated too; otherwise
  // SaveCursor would read an old position.
  m_.Poke16(kBiosDataSegment, static_cast<uint16_t>(resident::kCursorWords + display_.page * 2),
            static_cast<uint16_t>(row << 8 | column));
  if (was) m_.EnableInterrupts();
}

void Runtime::PlaceCursor() { SetCursorAt(display_.column, display_.row); }

void Runtime::SaveCursor() {
  // The nesting count is -1 when nothing is saved. Only the outermost call, which takes it from -1
  // to 0, reads the cursor; inner calls just count, so they cannot overwrite the saved values.
  if (++cursor_nesting_ != 0) return;
  Regs r;
  r.set_ah(0x03);
  r.set_bh(display_.page);
  m_.Interrupt(0x10, r);
  saved_shape_ = r.cx;
  saved_position_ = r.dx;
}

void Runtime::RestoreCursor() {
  // A restore without a matching save does nothing. After two saves the first restore takes the
  // count from 1 to 0, and only the second, from 0 to -1, sets the cursor. The logical cursor in
  // display_ is left alone.
  if (cursor_nesting_ < 0) return;
  if (cursor_nesting_-- != 0) return;
  Regs shape;
  shape.set_ah(0x01);
  shape.cx = saved_shape_;
  m_.Interrupt(0x10, shape);
  Regs position;
  position.set_ah(0x02);
  position.set_bh(display_.page);
  position.dx = saved_position_;
  m_.Interrupt(0x10, position);
}

void Runtime::ShowError(std::string_view text) {
  for (char c : text) PutChar(static_cast<uint8_t>(c));
  PutChar(10);
  PlaceCursor();
}

// --- formatted output ------------------------------------------------------------------

namespace {

template <typename Emit>
int FormatCore(const char* format, FormatArgs args, Emit emit) {
  // Interprets the format once for both the screen and the string version, handing each character
  // to emit. The result is the number of characters emitted, or -1 for an unknown or unfinished
  // conversion; whatever came before it has already been emitted.
  int written = 0;
  auto next = args.begin();
  auto put = [&](char c) {
    emit(c);
    ++written;
  };
  auto pad = [&](int n, char c) {
    for (int i = 0; i < n; ++i) put(c);
  };
  for (const char* p = format; *p; ++p) {
    if (*p != '%') {
      put(*p);
      continue;
    }
    bool left = false, plus = false, space = false, alternate = false, zero = false, is_long = false;
    int width = 0, precision = -1;
    bool in_precision = false;
    char conversion = 0;
    for (++p; *p; ++p) {
      const char c = *p;
      if (c == '-') left = true;
      else if (c == '+') plus = true;
      else if (c == ' ') space = true;
      else if (c == '#') alternate = true;
      else if (c == '0' && !in_precision) zero = true;
      else if (c == '.') {
        in_precision = true;
        precision = 0;
      } else if (c >= '0' && c <= '9') {
        int v = 0;
        while (*p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
        --p;
        (in_precision ? precision : width) = v;
      } else if (c == '*') {
        // A negative width from an argument means left alignment in the absolute width; a negative
        // precision counts as none given.
        const int v = next != args.end() ? (next++)->value : 0;
        if (in_precision) {
          precision = v < 0 ? -1 : v;
        } else if (v < 0) {
          left = true;
          width = -v;
        } else {
          width = v;
        }
      } else if (c == 'l') is_long = true;
      else if (c == 'h') {
      } else {
        conversion = c;
        break;
      }
    }
    if (!*p) return -1;
    // Stands in for each argument the caller did not supply, so a short list is never read past
    // its end.
    const FormatArg none(0);
    switch (conversion) {
      case '%':
        put('%');
        continue;
      case 'n': {
        const FormatArg& a = next != args.end() ? *next++ : none;
        if (a.kind == FormatArg::kCount && a.count) *a.count = written;
        continue;
      }
      case 'c': {
        const FormatArg& a = next != args.end() ? *next++ : none;
        if (!left) pad(width - 1, ' ');
        put(static_cast<char>(a.value & 0xFF));
        if (left) pad(width - 1, ' ');
        continue;
      }
      case 's': {
        const FormatArg& a = next != args.end() ? *next++ : none;
        // An argument that is not text, or a null pointer, prints as "(null)". A precision cuts
        // either one short, so "%.3s" prints "abcdef" as "abc".
        const char* text = a.kind == FormatArg::kText && a.text ? a.text : "(null)";
        int n = static_cast<int>(std::strlen(text));
        if (precision >= 0) n = std::min(n, precision);
        if (!left) pad(width - n, ' ');
        for (int i = 0; i < n; ++i) put(text[i]);
        if (left) pad(width - n, ' ');
        continue;
      }
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        const FormatArg& a = next != args.end() ? *next++ : none;
        const bool is_signed = conversion == 'd' || conversion == 'i';
        // Plain integers are 16 bits wide, as in the resident program, unless l is given. So 40000
        // prints as -25536 with %d and as 40000 with %u; h changes nothing.
        int64_t value = is_long ? static_cast<int64_t>(a.value) : static_cast<int64_t>(static_cast<int16_t>(a.value));
        uint64_t magnitude;
        bool negative = false;
        if (is_signed) {
          negative = value < 0;
          magnitude = static_cast<uint64_t>(negative ? -value : value);
        } else {
          magnitude = is_long ? static_cast<uint32_t>(a.value) : static_cast<uint16_t>(a.value);
        }
        const int base = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X') ? 16 : 10;
        const char* digits_set = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
        char digits[24];
        int n = 0;
        for (uint64_t v = magnitude; v; v /= static_cast<uint64_t>(base)) digits[n++] = digits_set[v % static_cast<uint64_t>(base)];
        // The digits are gathered lowest first, and zero yields none. It prints as "0" unless a
        // precision was given, so "%.0d" of 0 prints nothing.
        if (precision < 0 && n == 0) digits[n++] = '0';
        int zeros = precision > n ? precision - n : 0;
        // The # flag for octal needs one leading zero: 8 prints as 010. A value whose first digit
        // is already 0, which is 0 itself, gets no second one.
        if (alternate && base == 8 && zeros == 0 && (n == 0 || digits[n - 1] != '0')) zeros = 1;
        std::string prefix;
        if (is_signed) {
          if (negative) prefix = "-";
          else if (plus) prefix = "+";
          else if (space) prefix = " ";
        }
        if (alternate && base == 16 && magnitude != 0) prefix = conversion == 'X' ? "0X" : "0x";
        const int body = static_cast<int>(prefix.size()) + zeros + n;
        // Zeros go between the sign or 0x and the digits: "%06d" of -42 has a body of 3
        // characters, so three zeros follow the sign and give -00042. Left alignment or a
        // precision turns this off.
        if (zero && !left && precision < 0) {
          for (char c : prefix) put(c);
          pad(width - body, '0');
        } else {
          if (!left) pad(width - body, ' ');
          for (char c : prefix) put(c);
        }
        pad(zeros, '0');
        while (n) put(digits[--n]);
        if (left) pad(width - body, ' ');
        continue;
      }
      default:
        return -1;
    }
  }
  return written;
}

}  // namespace

int Runtime::ScreenPrintf(const char* format, FormatArgs args) {
  const int n = FormatCore(format, args, [this](char c) { PutChar(static_cast<uint8_t>(c)); });
  // The visible cursor is moved once at the end, also when the format failed partway.
  PlaceCursor();
  return n;
}

int Runtime::FormatText(std::string& buffer, const char* format, FormatArgs args) {
  buffer.clear();
  return FormatCore(format, args, [&buffer](char c) { buffer.push_back(c); });
}

// --- the escape-coded writer -----------------------------------------------------------

void Runtime::ShowCoded(std::string_view text, const uint8_t* attributes, uint8_t* positions) {
  // Text is drawn literally except for a backquote, which makes the next byte a command. The
  // margins, last character and remembered position are shared by the whole call, including
  // repeated pieces. The attributes table is indexed from 0 to 15, and positions needs two bytes
  // for each p command that runs, repeats included.
  const int start_column = display_.column;
  int left_margin = start_column;
  int right_margin = -1;
  bool remembered = false;
  int remembered_column = 0, remembered_row = 0;
  bool restore_at_end = false;
  uint8_t last = ' ';

  auto new_line = [this](int column) {
    display_.column = column;
    if (++display_.row >= display_.rows) {
      display_.row = display_.rows - 1;
      ScrollScreenUp();
    }
  };
  auto keep_in_width = [this] {
    // Text past the right edge does not wrap: the column is held at the last one, so further
    // characters overwrite that cell.
    if (display_.column >= display_.columns) display_.column = display_.columns - 1;
  };
  auto repeat_to = [&](int column) {
    if (column > display_.columns) column = display_.columns;
    while (display_.column < column) FillRun(last, 1);
  };

  // Each piece is run again for the repeat escapes; depth keeps a text that
  // repeats itself from recursing without end.
  auto run = [&](auto&& self, std::string_view piece, int depth) -> void {
    size_t mark = 0;
    for (size_t i = 0; i < piece.size(); ++i) {
      const auto ch = static_cast<uint8_t>(piece[i]);
      if (ch != 0x60) {
        PutText(piece.substr(i, 1), 1);
        keep_in_width();
        last = ch;
        continue;
      }
      // A backquote at the very end of a piece has no command and is ignored.
      if (++i >= piece.size()) break;
      const auto e = static_cast<uint8_t>(piece[i]);
      if (e == 0x60) {
        PutText("`", 1);
        keep_in_width();
        last = e;
      } else if (e == '\\') {
        if (++i < piece.size()) {
          PutText(piece.substr(i, 1), 1);
          keep_in_width();
          last = static_cast<uint8_t>(piece[i]);
        }
      } else if (e >= 0x01 && e <= 0x2F) {
        // Draws 1 to 47 blanks. last is not changed, so a later fill still repeats the character
        // drawn before the gap.
        FillRun(' ', e);
        keep_in_width();
      } else if (e >= '0' && e <= '?') {
        if (attributes) display_.attribute = attributes[e & 0x0F];
      } else if (e == 0x40) {
        mark = i + 1;
      } else if (e >= 'A' && e <= 'Z') {
        // The piece runs from the mark up to this escape's backquote and has been shown once
        // already. A adds one more showing, C three, so "ab`C" gives "abababab". The mark then
        // moves past the escape, so the next repeat covers only what follows.
        const std::string_view repeated = piece.substr(mark, i - 1 - mark);
        if (depth < 4)
          for (int k = 0; k < e - 0x40; ++k) self(self, repeated, depth + 1);
        mark = i + 1;
      } else if (e == '[') {
        left_margin = display_.column;
      } else if (e == ']') {
        right_margin = display_.column;
      } else if (e == 'n') {
        // The first n fixes the right margin at the end of its line if none is set, which r and w
        // then fill to. It returns to column 0, while m returns to the left margin.
        if (right_margin < 0) right_margin = display_.column;
        new_line(0);
      } else if (e == 'm') {
        new_line(left_margin);
      } else if (e == 'e') {
        repeat_to(display_.columns);
        keep_in_width();
      } else if (e == 'r' || e == 'w') {
        if (right_margin >= 0) repeat_to(right_margin);
        if (e == 'w') new_line(left_margin);
      } else if (e == 'c') {
        // The position serves g and also the end of the call, where the cursor goes back to it. A
        // later c replaces an earlier one.
        remembered = restore_at_end = true;
        remembered_column = display_.column;
        remembered_row = display_.row;
      } else if (e == 'g') {
        if (remembered) {
          display_.column = remembered_column;
          display_.row = remembered_row;
        }
      } else if (e == 'p') {
        if (positions) {
          positions[0] = static_cast<uint8_t>(display_.column);
          positions[1] = static_cast<uint8_t>(display_.row);
          positions += 2;
        }
      } else if (e >= 0x80 && e <= 0xCF) {
        // The low seven bits are the count, 0 to 79: 85h draws the last character five more times.
        FillRun(last, e & 0x7F);
        keep_in_width();
      } else if (e >= 0xD0) {
        // Fills up to a column counted from the right edge. DAh gives 5Ah - 50h = 10, so on 80
        // columns the fill stops before column 70; D0h fills the whole line.
        repeat_to(display_.columns - ((e & 0x7F) - 0x50));
        keep_in_width();
      }
    }
  };
  run(run, text, 0);
  if (restore_at_end) {
    display_.column = remembered_column;
    display_.row = remembered_row;
  }
}

// --- the window heap -----------------------------------------------------------------

std::vector<std::pair<bool, uint16_t>> Runtime::HeapBlocks() const {
  std::vector<std::pair<bool, uint16_t>> blocks;
  for (uint16_t at = 0; at < kHeapBytes;) {
    const uint16_t h = m_.Peek16(heap_, at);
    const uint16_t words = h & 0x7FFF;
    // A zero length would keep the walk on the same header for ever, so it ends the list.
    if (words == 0) break;
    blocks.emplace_back((h & kInUse) != 0, words);
    at = static_cast<uint16_t>(at + words * 2);
  }
  return blocks;
}

uint16_t Runtime::HeapAlloc(uint16_t n) {
  if (n == 0 || n > kHeapBytes - 2) return 0;
  // Adds the two-byte header and rounds up to whole words: 5 bytes need (5 + 3) / 2 = 4 words. The
  // first free block that is long enough is taken.
  const auto words = static_cast<uint16_t>((n + 2 + 1) / 2);
  for (uint16_t at = 0; at < kHeapBytes;) {
    const uint16_t h = m_.Peek16(heap_, at);
    const uint16_t length = h & 0x7FFF;
    if (length == 0) break;
    if (!(h & kInUse) && length >= words) {
      m_.Poke16(heap_, at, static_cast<uint16_t>(kInUse | words));
      // The rest becomes a free block of its own; on a fresh heap a 4-word request leaves 4092
      // words at offset 8. A rest of one word is only a header, too small for any request until it
      // merges with a neighbour.
      if (length > words)
        m_.Poke16(heap_, static_cast<uint16_t>(at + words * 2), static_cast<uint16_t>(length - words));
      // The caller gets the offset just past the header, at least 2, which leaves 0 free to mean
      // failure. The block's bytes are not cleared.
      return static_cast<uint16_t>(at + 2);
    }
    at = static_cast<uint16_t>(at + length * 2);
  }
  return 0;
}

void Runtime::HeapFree(uint16_t pointer) {
  uint16_t previous = 0xFFFF;
  for (uint16_t at = 0; at < kHeapBytes;) {
    const uint16_t h = m_.Peek16(heap_, at);
    const uint16_t length = h & 0x7FFF;
    if (length == 0) return;
    // Only the exact offset HeapAlloc returned, in a block still in use, matches. For 0, an
    // unknown offset or a block already freed, the walk ends without a change.
    if (at + 2 == pointer && (h & kInUse)) {
      uint16_t start = at, words = length;
      const uint16_t after = static_cast<uint16_t>(at + length * 2);
      // Free neighbours on both sides are joined at once, so two free blocks never lie next to
      // each other and HeapAlloc need not join any. The previous header needs no mask, as its
      // in-use bit is known to be clear.
      if (after < kHeapBytes && !(m_.Peek16(heap_, after) & kInUse)) words = static_cast<uint16_t>(words + (m_.Peek16(heap_, after) & 0x7FFF));
      if (previous != 0xFFFF && !(m_.Peek16(heap_, previous) & kInUse)) {
        start = previous;
        words = static_cast<uint16_t>(words + m_.Peek16(heap_, previous));
      }
      m_.Poke16(heap_, start, words);
      return;
    }
    previous = at;
    at = static_cast<uint16_t>(at + length * 2);
  }
}

// --- string helpers ----------------------------------------------------------------

namespace str {
size_t Length(const char* s) { return std::strlen(s); }
void Copy(char* to, const char* from) { std::strcpy(to, from); }
// Fills exactly n bytes. If from has n or more characters, no terminating zero is written, so the
// result is a fixed-width field and not always a string.
void CopyPadded(char* to, const char* from, size_t n) {
  size_t i = 0;
  for (; i < n && from[i]; ++i) to[i] = from[i];
  for (; i < n; ++i) to[i] = 0;
}
void Append(char* to, const char* from) { std::strcat(to, from); }
// Up to n characters are added and then a zero, so the target needs room for n + 1 bytes past its
// present end.
void AppendN(char* to, const char* from, size_t n) { std::strncat(to, from, n); }
int Position(const char* s, char c) {
  const char* p = std::strchr(s, c);
  // Positions count from 1: 'b' in "abc" gives 2, and 0 means not found. Looking for the zero byte
  // also gives 0, although strchr would find the terminator.
  return p && c ? static_cast<int>(p - s) + 1 : 0;
}
void LowerCase(char* s) {
  for (; *s; ++s)
    if (*s >= 'A' && *s <= 'Z') *s = static_cast<char>(*s + 32);
}
// Unlike Position this counts from 0 and answers -1 for no match. An empty needle counts as no
// match.
long Search(const uint8_t* block, size_t size, const uint8_t* needle, size_t needle_size) {
  if (needle_size == 0 || needle_size > size) return -1;
  for (size_t i = 0; i + needle_size <= size; ++i)
    if (std::memcmp(block + i, needle, needle_size) == 0) return static_cast<long>(i);
  return -1;
}
}  // namespace str

// --- DOS wrappers --------------------------------------------------------------------

uint16_t Runtime::PutName(std::string_view name) {
  // Names are cut to 127 bytes to leave room for the zero. The next PutName overwrites the same
  // place, so the offset is good for one call only.
  const size_t n = std::min<size_t>(name.size(), 127);
  for (size_t i = 0; i < n; ++i) m_.Poke8(heap_, static_cast<uint16_t>(kScratch + i), static_cast<uint8_t>(name[i]));
  m_.Poke8(heap_, static_cast<uint16_t>(kScratch + n), 0);
  return kScratch;
}

uint16_t Runtime::DosCall(Regs& r) {
  dos_error_ = 0;
  m_.Interrupt(0x21, r);
  // DOS returns a handle or count and an error code in the same register, so the returned value
  // alone cannot tell success from failure; dos_error_ can.
  if (r.carry) dos_error_ = r.ax;
  return r.ax;
}

uint16_t Runtime::DosOpenReadWrite(std::string_view name) { return DosOpen(name, 0x02); }

uint16_t Runtime::DosOpen(std::string_view name, uint8_t mode) {
  Regs r;
  r.set_ah(0x3D);
  r.set_al(mode);
  r.ds = heap_;
  r.dx = PutName(name);
  return DosCall(r);
}

uint16_t Runtime::DosCreate(std::string_view name, uint16_t attribute) {
  Regs r;
  r.set_ah(0x3C);
  r.cx = attribute;
  r.ds = heap_;
  r.dx = PutName(name);
  return DosCall(r);
}

uint16_t Runtime::DosCreateUnique(std::string& name, uint16_t attribute) {
  Regs r;
  r.set_ah(0x5A);
  r.cx = attribute;
  r.ds = heap_;
  r.dx = PutName(name);
  const uint16_t ax = DosCall(r);
  // DOS appends the file name it made up to the path in the scratch area, so the full name is read
  // back from there. After an error the caller's name stays as it was.
  if (!dos_error_) {
    name.clear();
    for (uint16_t i = 0; i < 127; ++i) {
      const uint8_t c = m_.Peek8(heap_, static_cast<uint16_t>(kScratch + i));
      if (!c) break;
      name.push_back(static_cast<char>(c));
    }
  }
  return ax;
}

uint16_t Runtime::DosClose(uint16_t handle) {
  Regs r;
  r.set_ah(0x3E);
  r.bx = handle;
  return DosCall(r);
}

uint16_t Runtime::DosTransfer(uint8_t function, uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count) {
  // The result is the number of bytes moved, which can be less than count without an error, at the
  // end of a file or on a full disk. A write of 0 bytes sets the file's length to the current
  // position.
  Regs r;
  r.set_ah(function);
  r.bx = handle;
  r.cx = count;
  r.ds = segment;
  r.dx = offset;
  return DosCall(r);
}

uint16_t Runtime::DosRead(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count) {
  return DosTransfer(0x3F, handle, segment, offset, count);
}

uint16_t Runtime::DosWrite(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count) {
  return DosTransfer(0x40, handle, segment, offset, count);
}

uint16_t Runtime::DosSeek(uint16_t handle, uint8_t method, int32_t offset, uint32_t& position) {
  Regs r;
  r.set_ah(0x42);
  r.set_al(method);
  r.bx = handle;
  r.cx = static_cast<uint16_t>(static_cast<uint32_t>(offset) >> 16);
  r.dx = static_cast<uint16_t>(offset & 0xFFFF);
  const uint16_t ax = DosCall(r);
  // DOS returns the new position in DX:AX. It is valid only when dos_error_ is 0, since AX holds
  // the error code otherwise; the return value is just the low word.
  position = static_cast<uint32_t>(r.dx) << 16 | r.ax;
  return ax;
}

uint16_t Runtime::DosDelete(std::string_view name) {
  Regs r;
  r.set_ah(0x41);
  r.ds = heap_;
  r.dx = PutName(name);
  return DosCall(r);
}

uint16_t Runtime::DosRename(std::string_view from, std::string_view to) {
  // The second name goes behind the first in the scratch area.
  const uint16_t first = PutName(to);
  const uint16_t second = static_cast<uint16_t>(first + 128);
  // PutName writes to one fixed place, so the new name is moved up 128 bytes before the old name
  // is put there. The other way round, the second PutName would destroy the first name.
  for (uint16_t i = 0; i < 128; ++i) m_.Poke8(heap_, static_cast<uint16_t>(second + i), m_.Peek8(heap_, static_cast<uint16_t>(first + i)));
  Regs r;
  r.set_ah(0x56);
  r.ds = heap_;
  r.dx = PutName(from);
  r.es = heap_;
  r.di = second;
  return DosCall(r);
}

// Passes the registers straight through and leaves dos_error_ unchanged, so the caller checks the
// carry itself.
void Runtime::SoftwareInterrupt(int number, Regs& regs) { m_.Interrupt(number, regs); }

}  // namespace popsend
