#include "platform/win16/fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/win16/gdi_internal.h"

namespace win16 {
namespace {

constexpr HFONT kFirstFont = 0x1000;
constexpr HFONT kLastFont = 0x1FFF;

// One rendered glyph: its advance, its bitmap's offset from the pen on the
// baseline, and its one-bit rows.
struct Glyph {
  int advance = 0;
  int left = 0;
  int top = 0;
  int width = 0;
  int rows = 0;
  int pitch = 0;
  std::vector<uint8_t> bits;
};

struct Font {
  LOGFONT lf;
  std::map<unsigned char, Glyph> glyphs;
  FT_Face face = nullptr;
  bool tried = false;
  int em = 16;
  TEXTMETRIC tm;
};

struct Fonts {
  FT_Library library = nullptr;
  std::map<HFONT, Font> fonts;
  HFONT next = kFirstFont;
  Font system;
};

Fonts& F() {
  static Fonts* fonts = [] {
    auto* f = new Fonts;
    FT_Init_FreeType(&f->library);
    std::strcpy(f->system.lf.lfFaceName, "Arial");
    f->system.lf.lfHeight = 16;
    return f;
  }();
  return *fonts;
}

// The Liberation face standing in for a Windows face name.
const char* FamilyFor(const char* face) {
  static const struct {
    const char* windows;
    const char* family;
  } kFaces[] = {{"Times New Roman", "Liberation Serif"}, {"Tms Rmn", "Liberation Serif"},
                {"Courier New", "Liberation Mono"},      {"Courier", "Liberation Mono"},
                {"Arial", "Liberation Sans"},            {"Helv", "Liberation Sans"},
                {"MS Sans Serif", "Liberation Sans"}};
  for (const auto& f : kFaces) {
    if (strcasecmp(face, f.windows) == 0) return f.family;
  }
  return "Liberation Sans";
}

std::string FindFile(const LOGFONT& lf) {
  // fontconfig's tables are freed at exit, so that leak checks see none.
  static bool initialised = FcInit() && std::atexit([] { FcFini(); }) == 0;
  if (!initialised) return "";
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY,
                     reinterpret_cast<const FcChar8*>(FamilyFor(lf.lfFaceName)));
  FcPatternAddInteger(pattern, FC_WEIGHT, lf.lfWeight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, lf.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string path;
  FcChar8* file = nullptr;
  if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
    path = reinterpret_cast<const char*>(file);
  if (match != nullptr) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return path;
}

int Round(double v) { return static_cast<int>(std::lround(v)); }

// Opens the face and sets its size by the LOGFONT height rules.
bool Ready(Font& f) {
  if (f.tried) return f.face != nullptr;
  f.tried = true;
  const std::string path = FindFile(f.lf);
  if (path.empty() || FT_New_Face(F().library, path.c_str(), 0, &f.face) != 0) {
    f.face = nullptr;
    return false;
  }
  const double upem = f.face->units_per_EM;
  double win_ascent = f.face->ascender, win_descent = -f.face->descender;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f.face, FT_SFNT_OS2))) {
    win_ascent = os2->usWinAscent;
    win_descent = os2->usWinDescent;
  }
  const int height = f.lf.lfHeight == 0 ? 16 : f.lf.lfHeight;
  f.em = height < 0 ? -height : std::max(1, Round(height * upem / (win_ascent + win_descent)));
  FT_Set_Pixel_Sizes(f.face, 0, static_cast<FT_UInt>(f.em));
  f.tm.tmAscent = static_cast<int16_t>(Round(win_ascent * f.em / upem));
  f.tm.tmDescent = static_cast<int16_t>(Round(win_descent * f.em / upem));
  f.tm.tmHeight = static_cast<int16_t>(f.tm.tmAscent + f.tm.tmDescent);
  f.tm.tmInternalLeading = static_cast<int16_t>(f.tm.tmHeight - f.em);
  f.tm.tmWeight = f.lf.lfWeight;
  if (FT_Load_Char(f.face, 'x', FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) == 0)
    f.tm.tmAveCharWidth = static_cast<int16_t>((f.face->glyph->advance.x + 32) >> 6);
  f.tm.tmMaxCharWidth = static_cast<int16_t>(Round(
      static_cast<double>(f.face->bbox.xMax - f.face->bbox.xMin) * f.em / upem));
  return true;
}

Font* FontOf(HDC dc) {
  uint16_t* handle = DcFont(dc);
  if (handle == nullptr) return nullptr;
  auto it = F().fonts.find(*handle);
  Font* f = it == F().fonts.end() ? &F().system : &it->second;
  return Ready(*f) ? f : nullptr;
}

// Text bytes are Windows' Latin characters; the first 256 code points of
// Unicode match them closely enough for the faces' cmaps.
FT_ULong CharCode(char c) { return static_cast<unsigned char>(c); }

const Glyph& GlyphOf(Font& f, char c) {
  const auto code = static_cast<unsigned char>(c);
  auto it = f.glyphs.find(code);
  if (it != f.glyphs.end()) return it->second;
  Glyph g;
  if (FT_Load_Char(f.face, CharCode(c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0) {
    const FT_GlyphSlot slot = f.face->glyph;
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    if (slot->bitmap.pixel_mode == FT_PIXEL_MODE_MONO && slot->bitmap.pitch > 0) {
      g.left = slot->bitmap_left;
      g.top = slot->bitmap_top;
      g.width = static_cast<int>(slot->bitmap.width);
      g.rows = static_cast<int>(slot->bitmap.rows);
      g.pitch = slot->bitmap.pitch;
      g.bits.assign(slot->bitmap.buffer, slot->bitmap.buffer + static_cast<size_t>(g.pitch) * g.rows);
    }
  }
  return f.glyphs.emplace(code, std::move(g)).first->second;
}

}  // namespace

int16_t GetDeviceCaps(HDC, int16_t index) {
  return index == LOGPIXELSX || index == LOGPIXELSY ? 96 : 0;
}

HFONT CreateFontIndirect(const LOGFONT* lf) {
  if (lf == nullptr) return 0;
  Fonts& fonts = F();
  if (fonts.fonts.size() > static_cast<size_t>(kLastFont - kFirstFont)) return 0;
  HFONT h = fonts.next;
  while (fonts.fonts.count(h)) h = static_cast<HFONT>(h >= kLastFont ? kFirstFont : h + 1);
  fonts.next = static_cast<HFONT>(h >= kLastFont ? kFirstFont : h + 1);
  Font f;
  f.lf = *lf;
  f.lf.lfFaceName[sizeof f.lf.lfFaceName - 1] = '\0';
  fonts.fonts[h] = f;
  return h;
}

HFONT CreateFont(int16_t height, int16_t width, int16_t escapement, int16_t orientation,
                 int16_t weight, uint8_t italic, uint8_t underline, uint8_t strike_out,
                 uint8_t charset, uint8_t out_precision, uint8_t clip_precision,
                 uint8_t quality, uint8_t pitch_and_family, const char* face) {
  LOGFONT lf;
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight == 0 ? 400 : weight;
  lf.lfItalic = italic;
  lf.lfUnderline = underline;
  lf.lfStrikeOut = strike_out;
  lf.lfCharSet = charset;
  lf.lfOutPrecision = out_precision;
  lf.lfClipPrecision = clip_precision;
  lf.lfQuality = quality;
  lf.lfPitchAndFamily = pitch_and_family;
  if (face != nullptr) std::strncpy(lf.lfFaceName, face, sizeof lf.lfFaceName - 1);
  return CreateFontIndirect(&lf);
}

HFONT SelectFont(HDC dc, HFONT font) {
  uint16_t* current = DcFont(dc);
  if (current == nullptr || (font != 0 && F().fonts.count(font) == 0)) return 0;
  const HFONT old = *current;
  *current = font;
  return old;
}

BOOL DeleteFont(HFONT font) {
  auto it = F().fonts.find(font);
  if (it == F().fonts.end()) return 0;
  if (it->second.face != nullptr) FT_Done_Face(it->second.face);
  F().fonts.erase(it);
  return 1;
}

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* tm) {
  Font* f = FontOf(dc);
  if (f == nullptr || tm == nullptr) return 0;
  *tm = f->tm;
  return 1;
}

DWORD GetTextExtent(HDC dc, const char* text, int16_t count) {
  Font* f = FontOf(dc);
  if (f == nullptr || text == nullptr || count < 0) return 0;
  int width = 0;
  for (int16_t i = 0; i < count; ++i) width += GlyphOf(*f, text[i]).advance;
  return static_cast<DWORD>(MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(f->tm.tmHeight)));
}

int16_t SetBkMode(HDC dc, int16_t mode) {
  int16_t* current = DcBkMode(dc);
  if (current == nullptr || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  const int16_t old = *current;
  *current = mode;
  return old;
}

namespace {

// Draws the glyphs with the cell's top-left at x, y; `keep` says which black
// pixels are drawn (all, or a grey's checkerboard).
template <typename Keep>
bool DrawGlyphs(HDC dc, int x, int y, const std::string& text, Keep keep) {
  Font* f = FontOf(dc);
  SurfaceView s;
  if (f == nullptr || !DcSurface(dc, &s)) return false;
  const int baseline = y + f->tm.tmAscent;
  int pen = x;
  for (char c : text) {
    const Glyph& g = GlyphOf(*f, c);
    for (int row = 0; row < g.rows; ++row) {
      const uint8_t* line = g.bits.data() + static_cast<size_t>(row) * g.pitch;
      for (int col = 0; col < g.width; ++col) {
        if (!((line[col / 8] >> (7 - col % 8)) & 1)) continue;
        const int px = pen + g.left + col, py = baseline - g.top + row;
        if (px < 0 || py < 0 || px >= s.width || py >= s.height || !keep(px, py)) continue;
        s.bits[static_cast<size_t>(py) * s.stride + px / 8] &= static_cast<uint8_t>(~(0x80 >> (px % 8)));
      }
    }
    pen += g.advance;
  }
  return true;
}

}  // namespace

int16_t DrawText(HDC dc, const char* text, int16_t count, const RECT* rect, UINT format) {
  Font* f = FontOf(dc);
  if (f == nullptr || text == nullptr || rect == nullptr) return 0;
  std::string line(text, count < 0 ? std::strlen(text) : static_cast<size_t>(count));
  line = line.substr(0, line.find_first_of("\r\n"));
  int mnemonic = -1;  // index in the drawn text of the character after "&"
  if (!(format & DT_NOPREFIX)) {
    std::string drawn;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '&' && i + 1 < line.size()) {
        ++i;
        if (line[i] != '&' && mnemonic < 0) mnemonic = static_cast<int>(drawn.size());
      }
      drawn += line[i];
    }
    line = drawn;
  }
  if (format & DT_EXPANDTABS) {
    const int tab = 8 * std::max<int>(f->tm.tmAveCharWidth, 1);
    std::string expanded;
    int width = 0;
    for (char c : line) {
      if (c != '\t') {
        expanded += c;
        width += GlyphOf(*f, c).advance;
        continue;
      }
      const int space = std::max(GlyphOf(*f, ' ').advance, 1);
      const int target = (width / tab + 1) * tab;
      while (width < target) {
        expanded += ' ';
        width += space;
      }
    }
    line = expanded;
  }
  const int width = LOWORD(static_cast<LPARAM>(GetTextExtent(dc, line.c_str(), static_cast<int16_t>(line.size()))));
  int x = rect->left;
  if (format & DT_CENTER) x = (rect->left + rect->right - width) / 2;
  else if (format & DT_RIGHT) x = rect->right - width;
  int y = rect->top;
  if ((format & DT_SINGLELINE) && ((format & DT_VCENTER) || (format & DT_BOTTOM))) {
    y = (format & DT_BOTTOM) ? rect->bottom - f->tm.tmHeight
                             : (rect->top + rect->bottom - f->tm.tmHeight) / 2;
  }
  TextOut(dc, static_cast<int16_t>(x), static_cast<int16_t>(y), line.c_str(),
          static_cast<int16_t>(line.size()));
  if (mnemonic >= 0 && mnemonic < static_cast<int>(line.size())) {
    const int ux = x + LOWORD(static_cast<LPARAM>(GetTextExtent(dc, line.c_str(), static_cast<int16_t>(mnemonic))));
    const int uw = GlyphOf(*f, line[mnemonic]).advance;
    const int uy = y + f->tm.tmAscent + 1;
    SurfaceView s;
    if (DcSurface(dc, &s) && uy >= 0 && uy < s.height) {
      for (int px = std::max(ux, 0); px < std::min(ux + uw, s.width); ++px)
        s.bits[static_cast<size_t>(uy) * s.stride + px / 8] &= static_cast<uint8_t>(~(0x80 >> (px % 8)));
    }
  }
  return f->tm.tmHeight;
}

BOOL GrayString(HDC dc, HBRUSH, void* output, const char* text, int16_t count, int16_t x,
                int16_t y, int16_t, int16_t) {
  if (output != nullptr || text == nullptr) return 0;
  const std::string line(text, count <= 0 ? std::strlen(text) : static_cast<size_t>(count));
  return DrawGlyphs(dc, x, y, line, [](int px, int py) { return ((px + py) & 1) == 0; }) ? 1 : 0;
}

BOOL TextOut(HDC dc, int16_t x, int16_t y, const char* text, int16_t count) {
  Font* f = FontOf(dc);
  SurfaceView s;
  if (f == nullptr || text == nullptr || count < 0 || !DcSurface(dc, &s)) return 0;
  auto put = [&](int px, int py, bool white) {
    if (px < 0 || py < 0 || px >= s.width || py >= s.height) return;
    uint8_t& byte = s.bits[static_cast<size_t>(py) * s.stride + px / 8];
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (px % 8));
    byte = white ? (byte | mask) : static_cast<uint8_t>(byte & ~mask);
  };
  if (*DcBkMode(dc) == OPAQUE) {
    const int width = LOWORD(static_cast<LPARAM>(GetTextExtent(dc, text, count)));
    for (int py = y; py < y + f->tm.tmHeight; ++py)
      for (int px = x; px < x + width; ++px) put(px, py, true);
  }
  const int baseline = y + f->tm.tmAscent;
  int pen = x;
  for (int16_t i = 0; i < count; ++i) {
    const Glyph& g = GlyphOf(*f, text[i]);
    for (int row = 0; row < g.rows; ++row) {
      const uint8_t* line = g.bits.data() + static_cast<size_t>(row) * g.pitch;
      for (int col = 0; col < g.width; ++col) {
        if ((line[col / 8] >> (7 - col % 8)) & 1) put(pen + g.left + col, baseline - g.top + row, false);
      }
    }
    pen += g.advance;
  }
  return 1;
}

}  // namespace win16
