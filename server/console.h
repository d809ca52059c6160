// The server's console: lines written at the cursor of the current text
// window, the screen helpers of the status screen, the screen save around
// child programs, and the way the server gives the terminal back when it
// ends.
//
// Texts are screen bytes (code page 861); callers convert record texts
// first (ToDosText).
#pragma once

#include <cstdint>
#include <string_view>

namespace server {

// Text and a line end.
void PrintLine(std::string_view text);
// text + ":" + number, and a line end.
void PrintStatusLine(std::string_view text, long number);
// Text without a line end.
void WriteText(std::string_view text);
// number right-aligned in width columns (wider numbers take what they need).
void WriteNumber(long number, int width);

// The whole screen as the current window, white on black, cleared.
void ClearScreen();
// The cursor to column (of the current window) in its current row.
void GotoColumn(int column);

enum BoxStyle : int {
  kBoxSingle = 1,
  kBoxDouble = 2,
  kBoxSingleDouble = 3,  // single verticals, double horizontals
  kBoxSingleTee = 4,     // single lines, T-shaped top corners
};
// A frame from (left, top) to (right, bottom), screen columns and rows from
// 1, in background and foreground colours; its inside becomes the current
// window, cleared in the same colours. Any other style draws blanks. A frame
// that does not fit the screen draws nothing and leaves the window.
void DrawBox(int left, int top, int right, int bottom, uint8_t background, uint8_t foreground,
             int style);

// BIOS video mode and mode set; the screen segment of the current mode into
// the settings; the country's date order into the settings.
int VideoMode();
void SetVideoMode(int mode);
void SetScreenSegment();
void CountryDateFormat();

// Around a child program: SaveScreen keeps the cursor, the mode, the
// hardware cursor and the text screen and clears the screen; RestoreScreen
// puts them back and makes the message area (columns 3 to 78, rows 12 to
// 23) the window, with the cursor where it was.
void SaveScreen();
void RestoreScreen();

// The answer of the critical-error handler while a child runs: 3, fail the
// call, so that a child's failing disk access never waits for an operator.
inline constexpr uint8_t kCriticalFail = 3;
uint8_t CriticalErrorHandler();

// The exit hook of the server (see counter_error.h, SetExitHook): ends the
// screen (headless: the last dump) and, on a terminal, writes what the
// screen showed as plain lines once the terminal is given back, so that the
// last messages stay readable in the shell as they would on DOS.
void RestoreTerminal();

}  // namespace server
