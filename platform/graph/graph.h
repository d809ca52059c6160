// The graphics library of the DOS fax tools: the calls of the classic
// graphics unit with its linked-in EGA/VGA driver, over the adapter model of
// vga.h. Coordinates are dots from the top left; drawing is relative to the
// current viewport and, when the viewport clips, stays inside it. The
// default colour is 15 (white) on background 0 (black); text is the default
// 8x8 font, left and top aligned; in a clipping viewport a character that
// does not fit wholly inside is left out.
//
// Programs may also write the video memory at A000h themselves (PokeVideo),
// as DOS programs do; the screen shows memory and drawing alike.
//
// Backends (GRAPH_SCREEN): "window", an SDL2 window scaled by GRAPH_SCALE
// whose keys become BIOS keys; "headless", where keys come from the text
// screen's key script and FIFO (DOS_SCREEN_KEYS, DOS_SCREEN_FIFO); "none",
// no adapter at all. Unset: the window when a display is there and it opens,
// headless otherwise. Either way the program reads keys through the text
// screen's keyboard (platform/screen/keyboard.h), and the screen is shown at
// its refresh points (every key read, KeyPressed, Delay). GRAPH_DUMP names a
// file that gets the frame (PNG, or PBM when the name ends in ".pbm") at each
// refresh point that changed it and when graphics end. GRAPH_ADAPTER=ega
// makes detection find an EGA (640 x 350) instead of a VGA (640 x 480).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/graph/vga.h"

namespace graph {

// Results of GraphResult.
enum GraphError : int {
  grOk = 0,
  grNoInitGraph = -1,
  grNotDetected = -2,
  grFileNotFound = -3,
  grInvalidDriver = -4,
  grNoLoadMem = -5,
  grInvalidMode = -10,
  grError = -11,
};

// Drivers and modes.
inline constexpr int Detect = 0;
inline constexpr int EGA = 3;
inline constexpr int VGA = 9;
inline constexpr int EGALo = 0;   // 640 x 200
inline constexpr int EGAHi = 1;   // 640 x 350
inline constexpr int VGALo = 0;   // 640 x 200
inline constexpr int VGAMed = 1;  // 640 x 350
inline constexpr int VGAHi = 2;   // 640 x 480

// PutImage operations.
enum PutOp : int { COPY_PUT = 0, XOR_PUT = 1, OR_PUT = 2, AND_PUT = 3, NOT_PUT = 4 };

// The linked-in EGA/VGA driver, for RegisterBGIdriver.
extern const uint8_t EgaVgaDriver[];

// Registers a linked-in driver; answers its driver number, or a negative
// error (grInvalidDriver for anything that is not a driver of this layer).
int RegisterBGIdriver(const void* driver);

// Starts graphics: driver Detect finds the adapter and takes its best mode.
// The EGA/VGA driver must be registered (else grFileNotFound). Failures set
// GraphResult (grNotDetected when no backend can start, grInvalidMode).
void InitGraph(int& driver, int& mode, std::string_view driver_path);
// The result of the last call that reports one, then grOk again.
int GraphResult();
// The message for a result.
std::string GraphErrorMsg(int code);
// Ends graphics: the last frame is dumped, the window closed, and the text
// screen's keyboard gets its own backend back.
void CloseGraph();
bool GraphActive();

int GetMaxX();
int GetMaxY();
int GetMaxColor();

void SetViewPort(int x1, int y1, int x2, int y2, bool clip);
// Fills the viewport with the background colour.
void ClearViewPort();
void SetColor(int colour);
void SetBkColor(int colour);
void PutPixel(int x, int y, int colour);
int GetPixel(int x, int y);
void Line(int x1, int y1, int x2, int y2);
void Rectangle(int x1, int y1, int x2, int y2);
void OutTextXY(int x, int y, std::string_view text);
int TextWidth(std::string_view text);
int TextHeight(std::string_view text);

// Bytes GetImage needs for the rectangle (0, with grError, above 64 KiB).
unsigned ImageSize(int x1, int y1, int x2, int y2);
// Saves the rectangle (viewport coordinates) into bitmap, which holds
// ImageSize bytes; PutImage draws such a block with its top left at (x, y).
void GetImage(int x1, int y1, int x2, int y2, void* bitmap);
void PutImage(int x, int y, const void* bitmap, int op);

// CPU access to video memory at A000:offset and to the adapter's ports.
void PokeVideo(uint16_t offset, uint8_t value);
uint8_t PeekVideo(uint16_t offset);
void PortOut(uint16_t port, uint8_t value);
uint8_t PortIn(uint16_t port);

// The adapter (for the backends and for tests).
const Vga& Adapter();
// Writes GRAPH_DUMP now, changed or not.
void DumpFrame();

}  // namespace graph
