// Fonts and text on one-bit device contexts: the faces through fontconfig
// (Arial, Helv and MS Sans Serif as Liberation Sans, Times New Roman and
// Tms Rmn as Liberation Serif, Courier New and Courier as Liberation Mono),
// glyphs through FreeType rendered one bit deep.
//
// Heights follow LOGFONT: a negative lfHeight is the character height (the
// em), a positive one the cell height (the face's Windows ascent plus
// descent), 0 the system font's 16-pixel cell; in logical units of the
// context the font is used in, so one font object gives each mapping its own
// size. The null display has 96 pixels per inch each way (LOGPIXELSX/Y), so
// 12 points is lfHeight -16. lfWidth is the average character width (0: the
// face's own); lfEscapement turns the text counter-clockwise in tenths of a
// degree (right angles exactly); lfUnderline and lfStrikeOut draw their
// lines from the face's metrics.
#pragma once

#include "platform/win16/gdi.h"

namespace win16 {

using HFONT = uint16_t;

struct LOGFONT {
  int16_t lfHeight = 0;
  int16_t lfWidth = 0;
  int16_t lfEscapement = 0;
  int16_t lfOrientation = 0;
  int16_t lfWeight = 400;
  uint8_t lfItalic = 0;
  uint8_t lfUnderline = 0;
  uint8_t lfStrikeOut = 0;
  uint8_t lfCharSet = 0;
  uint8_t lfOutPrecision = 0;
  uint8_t lfClipPrecision = 0;
  uint8_t lfQuality = 0;
  uint8_t lfPitchAndFamily = 0;
  char lfFaceName[32] = {};
};

struct TEXTMETRIC {
  int16_t tmHeight = 0;
  int16_t tmAscent = 0;
  int16_t tmDescent = 0;
  int16_t tmInternalLeading = 0;
  int16_t tmExternalLeading = 0;
  int16_t tmAveCharWidth = 0;
  int16_t tmMaxCharWidth = 0;
  int16_t tmWeight = 0;
};

constexpr int16_t LOGPIXELSX = 88, LOGPIXELSY = 90;
constexpr int16_t TRANSPARENT = 1, OPAQUE = 2;

// The device's resolution (LOGPIXELSX/Y), size and colours (the indexes in
// gdi.h): the null display is 640 x 480 at 96 dpi; a context of the DIB
// driver, or one whose bitmap has a dimension (SetBitmapDimension), reports
// that page and its resolution.
int16_t GetDeviceCaps(HDC dc, int16_t index);

// A font object; its face is found when it is first used. 0 when the table
// is full.
HFONT CreateFontIndirect(const LOGFONT* lf);
HFONT CreateFont(int16_t height, int16_t width, int16_t escapement, int16_t orientation,
                 int16_t weight, uint8_t italic, uint8_t underline, uint8_t strike_out,
                 uint8_t charset, uint8_t out_precision, uint8_t clip_precision,
                 uint8_t quality, uint8_t pitch_and_family, const char* face);
// Selects the font into the context (every context starts with the system
// font, Arial with a 16-pixel cell); returns the previous one.
HFONT SelectFont(HDC dc, HFONT font);
BOOL DeleteFont(HFONT font);

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* tm);
// Width (low word) and height (high word) of the text in the selected font,
// in logical units: the sum of the glyphs' advance widths (plus the
// character extra), and the cell height.
DWORD GetTextExtent(HDC dc, const char* text, int16_t count);
// Advance widths of the characters first..last (at most 255), logical.
BOOL GetCharWidth(HDC dc, UINT first, UINT last, int16_t* widths);
// The selected font's face name ("Arial" for the system font); its length.
int16_t GetTextFace(HDC dc, int16_t count, char* face);

// Text alignment of TextOut and ExtTextOut: the reference point is the
// cell's left, centre or right, and its top, baseline or bottom; with
// TA_UPDATECP the current position is the reference point and moves on.
constexpr UINT TA_NOUPDATECP = 0, TA_UPDATECP = 1, TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6,
               TA_TOP = 0, TA_BOTTOM = 8, TA_BASELINE = 24;
UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);
// Logical units added after every character.
int16_t SetTextCharacterExtra(HDC dc, int16_t extra);
int16_t GetTextCharacterExtra(HDC dc);

// Draws the text at the reference point x, y in the text colour; with the
// OPAQUE background mode (the default) the cell is filled with the
// background colour first. Drawing honours the context's clip.
BOOL TextOut(HDC dc, int16_t x, int16_t y, const char* text, int16_t count);
// ETO_OPAQUE fills the rectangle with the background colour first,
// ETO_CLIPPED clips the text to it; `dx` (or null) gives each character's
// advance in logical units.
constexpr UINT ETO_OPAQUE = 0x0002, ETO_CLIPPED = 0x0004;
BOOL ExtTextOut(HDC dc, int16_t x, int16_t y, UINT options, const RECT* rect, const char* text,
                UINT count, const int16_t* dx);
int16_t SetBkMode(HDC dc, int16_t mode);
// Whether the handle is a font object (SelectObject and DeleteObject take
// fonts too).
bool IsFont(uint16_t handle);

// DrawText formats (the "&" mnemonic is drawn underlined).
constexpr UINT DT_TOP = 0x0000, DT_LEFT = 0x0000, DT_CENTER = 0x0001, DT_RIGHT = 0x0002,
               DT_VCENTER = 0x0004, DT_BOTTOM = 0x0008, DT_WORDBREAK = 0x0010,
               DT_SINGLELINE = 0x0020, DT_EXPANDTABS = 0x0040, DT_NOCLIP = 0x0100,
               DT_EXTERNALLEADING = 0x0200, DT_CALCRECT = 0x0400, DT_NOPREFIX = 0x0800;
// Draws text in the rectangle (a count of -1 means up to the terminator):
// each line end (CR LF, LF or CR) starts a line, and DT_WORDBREAK breaks
// lines at spaces to fit the width (a longer word keeps its own line);
// DT_SINGLELINE draws the first line only. Tabs become spaces to the next
// multiple of eight average widths with DT_EXPANDTABS. DT_VCENTER and
// DT_BOTTOM act only with DT_SINGLELINE, as in Windows. Drawing is clipped
// to the rectangle unless DT_NOCLIP. DT_CALCRECT draws nothing and sets the
// rectangle's right and bottom to the text's extent. Returns the text's
// height.
int16_t DrawText(HDC dc, const char* text, int16_t count, const RECT* rect, UINT format);
// Text in grey at x, y: on one bit, every other pixel of the glyphs (a
// checkerboard), whatever the brush. The output procedure is not supported
// (null only); w and h are ignored.
BOOL GrayString(HDC dc, HBRUSH brush, void* output, const char* text, int16_t count, int16_t x,
                int16_t y, int16_t w, int16_t h);

}  // namespace win16
