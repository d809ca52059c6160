// The page view of the DOS fax file viewers: a window of 640 dots by 400 rows
// of a one-bit page (eight dots a byte, a set bit white) in the upper part of
// the screen, an information panel in the bottom 80 screen lines, the wait
// box, the help screen, the commands read from the keyboard and how they move
// the window. PAGEPEEK (DCX pages) and PGSHOW (TIFF pages) share it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pagepeek {

inline constexpr int32_t kViewWidth = 640;
inline constexpr int32_t kViewHeight = 400;
inline constexpr int32_t kStepX = 40;
inline constexpr int32_t kStepY = 120;
inline constexpr int kPanelLines = 80;
inline constexpr size_t kBufferSize = 32768;

// Commands: the second code of an extended key, or Esc.
enum Command : uint8_t {
  kEsc = 27,
  kF1 = 0x3B,
  kHome = 0x47,
  kUp = 0x48,
  kPgUp = 0x49,
  kLeft = 0x4B,
  kRight = 0x4D,
  kEnd = 0x4F,
  kDown = 0x50,
  kPgDn = 0x51,
  kCtrlEnd = 0x75,
  kCtrlPgDn = 0x76,
  kCtrlHome = 0x77,
  kCtrlPgUp = 0x84,
};

// The window over the page: x0 a byte offset into the row, x1 = x0 + 640
// (counted in dots); rows y0 to y1 - 1.
struct View {
  int32_t x0 = 0, y0 = 0, x1 = kViewWidth, y1 = kViewHeight;
  bool operator==(const View&) const = default;
};

// What the view needs of the page: its PCX-style geometry.
struct PageGeometry {
  int32_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  int32_t bytes_per_line = 0;
  // Bytes of a decoded row: (xmax + 1) / 8.
  int32_t RowBytes() const { return (xmax + 1) / 8; }
  // The right-most view position: RowBytes() - 79, or 0.
  int32_t RightMost() const;
};

// Reads a key command: a first key of 0 or Esc is followed by the key that is
// the command; any other first key gives 0. Commands the viewer does not
// know are skipped.
uint8_t ReadCommand();
bool IsCommand(uint8_t code);

// Moves the view for Home, End, Ctrl+Home, Ctrl+End, Left, Right, Up, Down;
// other commands leave it. The top never goes above the page's first row.
void MoveView(uint8_t command, const PageGeometry& page, View& view);

// Reads up to count bytes of a page row from byte column x0 into out;
// answers the bytes read, 0 when the row is not there.
using RowReader = std::function<size_t(int32_t row, int32_t x0, uint8_t* out, size_t count)>;

// Draws the view into video memory: the rows y0 .. y1 - 1, up to 79 bytes of
// each from x0, one screen line a row from line ymin. Stops at the first row
// that is not there, at the panel, at the end of video memory and at the end
// of the buffer. buffer holds kBufferSize bytes.
void DrawView(const View& view, const PageGeometry& page, const RowReader& read_row, std::vector<uint8_t>& buffer);

// The panel's texts.
struct PanelText {
  int page = 1;
  int32_t ymax = 0;
};
// Viewport of the panel (the bottom 80 lines, clipping).
void PanelViewport();
// Clears and draws the panel; the viewport stays on it.
void DrawPanel(const PanelText& text);
// Draws the wait box for reading page n; the viewport stays on it.
void DrawWaitBox(int page);
// Shows the help screen until a key is pressed (the key is left for the next
// command), then puts back what it covered; the viewport is the panel's.
void ShowHelp();

// The panel's product line and its second line.
extern const char kProductLine[];
extern const char kNoticeLine[];

}  // namespace pagepeek
