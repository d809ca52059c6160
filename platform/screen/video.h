// The text screen as the BIOS and the display adapter present it: 80 x 25
// cells of a character byte and an attribute byte in video memory, a video
// mode (3 colour, 7 monochrome), one hardware cursor with its shape.
//
// Code reads and writes VideoMemory() directly, as DOS programs write the
// screen segment; the backend shows the memory at refresh points (Refresh,
// a key read that waits, Delay, KeyPressed), never byte by byte.
//
// The screen starts on first use. DOS_SCREEN selects the backend:
// "headless", "terminal", or unset for the terminal when standard input and
// output are one and headless otherwise. DOS_VIDEO_MODE=7 starts in the
// monochrome mode. DOS_SCREEN_DUMP names a file that receives the screen
// (format in dump.h) at each refresh point that changed it and at the end;
// it works with both backends. Headless keys: keyboard.h.
#pragma once

#include <array>
#include <cstdint>

namespace screen {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr int kVideoBytes = kColumns * kRows * 2;

inline constexpr int kColourMode = 3;
inline constexpr int kMonoMode = 7;

// Cursor shapes (start scan line << 8 | end scan line). Bit 5 of the start
// line hides the cursor, as does a start line below the end line.
inline constexpr uint16_t kColourCursor = 0x0607;
inline constexpr uint16_t kMonoCursor = 0x0B0C;
inline constexpr uint16_t kHiddenCursor = 0x2000;

// The 4000 bytes of video memory: the cell of column c, row r (from 0) is
// at (r * 80 + c) * 2, its character first, then its attribute.
uint8_t* VideoMemory();

// Segment the screen has on a PC in the current mode: B000h in mode 7,
// else B800h.
uint16_t VideoSegment();

// BIOS video mode (interrupt 10h function 0Fh).
int VideoMode();
// Sets the mode as BIOS function 00h does: 7 is monochrome, any other value
// gives the colour mode 3. Clears the screen to blanks in attribute 07h,
// homes the cursor and gives it the mode's default shape.
void SetVideoMode(int mode);

// The cursor, from 0. Rows from 25 on (and column values past the row, as
// the hardware counts) put the cursor off the screen, which hides it.
void SetCursorPosition(int column, int row);
int CursorColumn();
int CursorRow();

// Cursor address of the CRT controller (registers 14 and 15):
// row * 80 + column.
uint16_t CursorAddress();
void SetCursorAddress(uint16_t address);

uint16_t CursorShape();
void SetCursorShape(uint16_t shape);

// BIOS functions 06h and 07h: scroll the rectangle (from 0, inclusive) up or
// down by lines, filling the freed rows with blanks in attr; lines 0, or
// lines at least the height, clears the rectangle. Coordinates are clipped
// to the screen.
void ScrollUp(int left, int top, int right, int bottom, int lines, uint8_t attr);
void ScrollDown(int left, int top, int right, int bottom, int lines, uint8_t attr);

// The whole screen with its mode, cursor and cursor shape.
struct ScreenSnapshot {
  std::array<uint8_t, kVideoBytes> cells{};
  int mode = kColourMode;
  uint16_t cursor_address = 0;
  uint16_t cursor_shape = kColourCursor;
};
ScreenSnapshot SaveScreen();
// Puts the snapshot's mode, cells, cursor and shape back.
void RestoreScreen(const ScreenSnapshot& snapshot);

// Shows the video memory and the cursor now.
void Refresh();
// Writes DOS_SCREEN_DUMP now, whether or not the screen changed.
void DumpScreen();
// Sounds the speaker's beep.
void Beep();

// True when the screen has no terminal.
bool IsHeadless();
// True when headless without DOS_SCREEN_DUMP: nobody sees the screen, so a
// program's console lines (and at its end the text its screen showed) go to
// standard output as well, for the script or service manager that started it.
bool EchoesToStandardOutput();

// Hands the terminal to a child program and takes it back afterwards; the
// screen is shown again whole on resume. Nested calls are counted.
void SuspendForChild();
void ResumeAfterChild();
// Makes the program-execution layer call the two functions above around
// every child program.
void RegisterChildHooks();

// Ends the screen: writes the last dump and gives the terminal back. The
// next use starts the screen afresh from the settings. Runs at exit too.
void Shutdown();

}  // namespace screen
