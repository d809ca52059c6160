#include "platform/screen/crt.h"

#include <algorithm>

#include "platform/screen/screen_state.h"

namespace screen {

using detail::Screen;
using detail::State;

namespace {

void PutCell(State& s, int column, int row, uint8_t ch, uint8_t attr) {
  uint8_t* cell = s.cells + (row * kColumns + column) * 2;
  cell[0] = ch;
  cell[1] = attr;
}

}  // namespace

void Window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kColumns || bottom > kRows || left > right ||
      top > bottom) {
    return;
  }
  State& s = Screen();
  s.window_left = left - 1;
  s.window_top = top - 1;
  s.window_right = right - 1;
  s.window_bottom = bottom - 1;
  GotoXY(1, 1);
}

int WindowLeft() { return Screen().window_left + 1; }
int WindowTop() { return Screen().window_top + 1; }
int WindowRight() { return Screen().window_right + 1; }
int WindowBottom() { return Screen().window_bottom + 1; }

void GotoXY(int x, int y) {
  State& s = Screen();
  const int column = s.window_left + x - 1;
  const int row = s.window_top + y - 1;
  if (x < 1 || y < 1 || column > s.window_right || row > s.window_bottom) return;
  s.cursor_address = static_cast<uint16_t>(row * kColumns + column);
}

int WhereX() {
  const State& s = Screen();
  return s.cursor_address % kColumns - s.window_left + 1;
}

int WhereY() {
  const State& s = Screen();
  return s.cursor_address / kColumns - s.window_top + 1;
}

uint8_t TextAttr() { return Screen().text_attr; }
void SetTextAttr(uint8_t attr) { Screen().text_attr = attr; }

void TextColor(uint8_t colour) {
  State& s = Screen();
  s.text_attr = static_cast<uint8_t>((s.text_attr & 0x70) | (colour & 0x8F));
}

void TextBackground(uint8_t colour) {
  State& s = Screen();
  s.text_attr = static_cast<uint8_t>((s.text_attr & 0x8F) | ((colour & 0x07) << 4));
}

void ClrScr() {
  State& s = Screen();
  ScrollUp(s.window_left, s.window_top, s.window_right, s.window_bottom, 0, s.text_attr);
  GotoXY(1, 1);
}

void ClrEol() {
  State& s = Screen();
  const int row = s.cursor_address / kColumns;
  if (row < s.window_top || row > s.window_bottom) return;
  for (int column = std::max<int>(s.cursor_address % kColumns, s.window_left);
       column <= s.window_right; ++column) {
    PutCell(s, column, row, ' ', s.text_attr);
  }
}

void Write(std::string_view text) {
  State& s = Screen();
  // A cursor put outside the window by other code is brought inside it
  // first, so that writing never leaves the window.
  int column = std::clamp<int>(s.cursor_address % kColumns, s.window_left, s.window_right);
  int row = std::clamp<int>(s.cursor_address / kColumns, s.window_top, s.window_bottom);
  for (char c : text) {
    const auto ch = static_cast<uint8_t>(c);
    switch (ch) {
      case 7:
        Beep();
        break;
      case 8:
        if (column > s.window_left) --column;
        break;
      case 10:
        ++row;
        break;
      case 13:
        column = s.window_left;
        break;
      default:
        PutCell(s, column, row, ch, s.text_attr);
        if (++column > s.window_right) {
          column = s.window_left;
          ++row;
        }
        break;
    }
    if (row > s.window_bottom) {
      ScrollUp(s.window_left, s.window_top, s.window_right, s.window_bottom, 1,
               s.text_attr);
      row = s.window_bottom;
    }
  }
  s.cursor_address = static_cast<uint16_t>(row * kColumns + column);
}

void Write(char ch) { Write(std::string_view(&ch, 1)); }

void WriteLn(std::string_view text) {
  Write(text);
  Write("\r\n");
}

}  // namespace screen
