// Fonts and text on one-bit device contexts: the faces through fontconfig
// (Arial, Helv and MS Sans Serif as Liberation Sans, Times New Roman and
// Tms Rmn as Liberation Serif, Courier New and Courier as Liberation Mono),
// glyphs through FreeType rendered one bit deep.
//
// Heights follow LOGFONT: a negative lfHeight is the character height (the
// em, in pixels), a positive one the cell height (the face's Windows ascent
// plus descent), 0 the system font's 16-pixel cell. The null display has 96
// pixels per inch each way (LOGPIXELSX/Y), so 12 points is lfHeight -16.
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

// 96 for LOGPIXELSX and LOGPIXELSY, 0 otherwise.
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
// Width (low word) and height (high word) of the text in the selected font:
// the sum of the glyphs' advance widths, and the cell height.
DWORD GetTextExtent(HDC dc, const char* text, int16_t count);
// Draws the text with the cell's top-left corner at x, y, in black; with
// the OPAQUE background mode (the default) the cell is filled white first.
BOOL TextOut(HDC dc, int16_t x, int16_t y, const char* text, int16_t count);
int16_t SetBkMode(HDC dc, int16_t mode);

// DrawText formats (those the system uses: one line, alignment, tabs, the
// "&" mnemonic, which is drawn underlined).
constexpr UINT DT_LEFT = 0x0000, DT_CENTER = 0x0001, DT_RIGHT = 0x0002, DT_VCENTER = 0x0004,
               DT_BOTTOM = 0x0008, DT_SINGLELINE = 0x0020, DT_EXPANDTABS = 0x0040,
               DT_NOCLIP = 0x0100, DT_NOPREFIX = 0x0800;
// Draws one line of text in the rectangle (a count of -1 means up to the
// terminator); tabs become spaces to the next multiple of eight average
// widths with DT_EXPANDTABS. DT_VCENTER and DT_BOTTOM act only with
// DT_SINGLELINE, as in Windows. Returns the text's height. Lines are not
// broken and drawing is never clipped to the rectangle.
int16_t DrawText(HDC dc, const char* text, int16_t count, const RECT* rect, UINT format);
// Text in grey at x, y: on one bit, every other pixel of the glyphs (a
// checkerboard), whatever the brush. The output procedure is not supported
// (null only); w and h are ignored.
BOOL GrayString(HDC dc, HBRUSH brush, void* output, const char* text, int16_t count, int16_t x,
                int16_t y, int16_t w, int16_t h);

}  // namespace win16
