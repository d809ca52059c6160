// Text windows in the manner of the classic text-screen library: a current
// window (columns and rows from 1, inclusive, in screen coordinates), text
// written at the cursor with the current attribute, colours 0-15 on 0-7.
//
// The cursor is the hardware cursor (video.h); positions given to GotoXY and
// answered by WhereX/WhereY are relative to the window, from 1. Write
// handles CR (to the window's left edge), LF (down one row, same column),
// BS (left one column, not past the edge, nothing erased) and BEL (beep);
// every other byte is a glyph. Text wraps at the window's right edge, and a
// cursor leaving the bottom row scrolls the window's contents up one row,
// the new row blank in the current attribute.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/screen/keyboard.h"
#include "platform/screen/video.h"

namespace screen {

enum Colour : uint8_t {
  Black, Blue, Green, Cyan, Red, Magenta, Brown, LightGray,
  DarkGray, LightBlue, LightGreen, LightCyan, LightRed, LightMagenta, Yellow, White,
};
inline constexpr uint8_t Blink = 0x80;

// Sets the current window and homes the cursor in it. A window that does
// not fit the screen (or whose corners are reversed) is ignored.
void Window(int left, int top, int right, int bottom);
// The current window's corners, from 1.
int WindowLeft();
int WindowTop();
int WindowRight();
int WindowBottom();

// Moves the cursor within the window; a position outside it is ignored.
void GotoXY(int x, int y);
int WhereX();
int WhereY();

uint8_t TextAttr();
void SetTextAttr(uint8_t attr);
// Foreground 0-15, plus Blink.
void TextColor(uint8_t colour);
// Background 0-7.
void TextBackground(uint8_t colour);

// Fills the window with blanks in the current attribute; cursor home.
void ClrScr();
// Blanks from the cursor to the window's right edge; the cursor stays.
void ClrEol();

// Writes screen bytes at the cursor.
void Write(std::string_view text);
void Write(char ch);
// Write, then CR LF.
void WriteLn(std::string_view text = {});

}  // namespace screen
