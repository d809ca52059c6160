/*
 * Turns logical fonts into FreeType faces, measures text with them and draws it as one-bit glyphs
 * on device contexts. A handle leads to a LOGFONT, and the device sizes of it are opened when a
 * context first needs them and kept until the font is deleted. Measuring and drawing both go
 * through FontOf, which picks the size from the context's font and mapping, and GlyphOf, so widths
 * and pixels come from the same cached glyphs. Layout is done in device pixels, and results handed
 * to callers are converted back to logical units. TextOut goes through ExtTextOut, which shares
 * DrawRun with DrawText; contexts that record a metafile get MetaText instead.
 */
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

// Font handles come from this range, 4096 numbers in all, which also bounds how many fonts can
// exist at once.
constexpr HFONT kFirstFont = 0x1000;
constexpr HFONT kLastFont = 0x1FFF;

// One rendered glyph: its advance, its bitmap's offset from the pen on the
// baseline, and its one-bit rows.
struct Glyph {
  // Advance in whole device pixels. A glyph without a bitmap keeps 0 rows, so the drawing loops
  // skip it while its advance still moves the pen.
  int advance = 0;
  int left = 0;
  // Rows from the baseline up to the bitmap's top edge: row 0 lands at baseline - top.
  int top = 0;
  int width = 0;
  int rows = 0;
  // Bytes from one row to the next in bits; within a byte the leftmost pixel is the highest bit.
  int pitch = 0;
  std::vector<uint8_t> bits;
};

// A font realised at one device size: its face, metrics in device pixels
// and glyph cache.
struct Real {
  // Owned, but not released by a destructor: DropSizes has to call FT_Done_Face before the Real
  // goes away.
  FT_Face face = nullptr;
  int em = 16;
  TEXTMETRIC tm;
  int underline_pos = 1, underline_size = 1;  // below the baseline
  int strike_pos = 4, strike_size = 1;        // above the baseline
  // Filled by GlyphOf on first use. A map keeps its elements in place, so a Glyph reference stays
  // valid while other characters are added.
  std::map<unsigned char, Glyph> glyphs;
};

struct Font {
  LOGFONT lf;
  // The height keeps its sign in the key, because -16 (em height) and 16 (cell height) give
  // different sizes. An entry may hold null when the face could not be opened.
  std::map<std::pair<int, int>, std::unique_ptr<Real>> sizes;  // device height, width
};

// The state behind every font handle, reached through F().
struct Fonts {
  FT_Library library = nullptr;
  std::map<HFONT, Font> fonts;
  HFONT next = kFirstFont;
  // Stands in whenever a context's handle is not in fonts, which includes handle 0.
  Font system;
};

// Builds the shared state on the first call and keeps it for the life of the process, so it can
// still be used while static objects are being destroyed.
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

// The Liberation face standing in for a Windows face name; the name GDI
// reports for it.
struct FaceName {
  // The requested name, compared without regard to case; then the family asked of fontconfig, and
  // the name GetTextFace gives back.
  const char* windows;
  const char* family;
  const char* reported;
};
const FaceName kFaces[] = {{"Times New Roman", "Liberation Serif", "Times New Roman"},
                           {"Tms Rmn", "Liberation Serif", "Tms Rmn"},
                           {"Courier New", "Liberation Mono", "Courier New"},
                           {"Courier", "Liberation Mono", "Courier"},
                           {"Arial", "Liberation Sans", "Arial"},
                           {"Helv", "Liberation Sans", "Helv"},
                           {"MS Sans Serif", "Liberation Sans", "MS Sans Serif"},
                           // The fax printer's device font, drawn by GDI in the fixed face.
                           {"Roman 10cpi", "Liberation Mono", "Roman 10cpi"}};

// Looks the name up in kFaces; an unknown or empty name gets the Arial entry. That fallback is by
// index, so reordering the table or inserting before Arial means changing the index too.
const FaceName& FaceFor(const char* face) {
  for (const auto& f : kFaces) {
    if (strcasecmp(face, f.windows) == 0) return f;
  }
  return kFaces[4];  // Arial
}

const char* FamilyFor(const char* face) { return FaceFor(face).family; }

// Asks fontconfig for the file that best matches family, weight and slant. Returns an empty string
// when there is none, which makes Realise fail.
std::string FindFile(const LOGFONT& lf) {
  // fontconfig's tables are freed at exit, so that leak checks see none.
  static bool initialised = FcInit() && std::atexit([] { FcFini(); }) == 0;
  // The static above is set once, so a failed start of fontconfig is remembered and not tried
  // again.
  if (!initialised) return "";
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY,
                     reinterpret_cast<const FcChar8*>(FamilyFor(lf.lfFaceName)));
  // Two weights are asked for: 600 and up is bold, so 700 gives the bold face and 400 or 500 the
  // regular one.
  FcPatternAddInteger(pattern, FC_WEIGHT, lf.lfWeight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, lf.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // Both substitutions have to run before FcFontMatch, which expects a pattern completed by the
  // configuration and the defaults.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string path;
  // The string belongs to the matched pattern, so it is copied into path before that pattern is
  // destroyed.
  FcChar8* file = nullptr;
  if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
    path = reinterpret_cast<const char*>(file);
  if (match != nullptr) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return path;
}

// Rounds to the nearest whole number, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int Round(double v) { return static_cast<int>(std::lround(v)); }

// Opens the face at a device height (by the LOGFONT rules) and width.
std::unique_ptr<Real> Realise(const LOGFONT& lf, int height, int width) {
  // A null result means no file was found or FreeType could not open it; callers see that as
  // FontOf returning null.
  auto r = std::make_unique<Real>();
  const std::string path = FindFile(lf);
  if (path.empty() || FT_New_Face(F().library, path.c_str(), 0, &r->face) != 0) return nullptr;
  FT_Face face = r->face;
  const double upem = face->units_per_EM;
  // FreeType gives the descender as a negative number, while the Windows measures count it as
  // positive. These are the values for a face without an OS/2 table; otherwise that table's
  // Windows ascent and descent replace them.
  double win_ascent = face->ascender, win_descent = -face->descender;
  double strike_pos = upem * 0.26, strike_size = face->underline_thickness;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 != nullptr) {
    win_ascent = os2->usWinAscent;
    win_descent = os2->usWinDescent;
    strike_pos = os2->yStrikeoutPosition;
    strike_size = os2->yStrikeoutSize;
  }
  // Height 0 asks for the default size, taken here as a cell of 16 pixels.
  if (height == 0) height = 16;
  // A negative height is the em size itself; a positive one is the whole cell, ascent plus
  // descent, and is scaled down to an em. With 2048 units per em, ascent 1854 and descent 434,
  // height 16 gives 16 * 2048 / 2288 = 14.3, so an em of 14.
  r->em = height < 0 ? -height : std::max(1, Round(height * upem / (win_ascent + win_descent)));
  // Glyphs are cached as bitmaps: beyond 2048 pixels (ten inches at 200 dpi)
  // a font is drawn at 2048, so a huge height cannot exhaust memory.
  r->em = std::min(r->em, 2048);
  width = std::min(width, 2048);
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(r->em));
  // Half the em serves as the average width if the face cannot load an 'x'.
  int average = r->em / 2;
  // Advances are in 1/64 pixel; adding 32 before the shift rounds to the nearest pixel, so 480
  // (7.5 pixels) becomes 8.
  if (FT_Load_Char(face, 'x', FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) == 0)
    average = static_cast<int>((face->glyph->advance.x + 32) >> 6);
  // The natural average has to be measured first, since the horizontal em is scaled by width /
  // average: em 14, average 7 and width 10 give 20 across, still 14 high.
  if (width > 0 && average > 0) {
    // lfWidth is the average character width: the glyphs are scaled across.
    FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(std::max(1, Round(1.0 * r->em * width / average))),
                       static_cast<FT_UInt>(r->em));
    // Measured again at the new size, so that tmAveCharWidth reports what the glyphs really have
    // after hinting and rounding.
    if (FT_Load_Char(face, 'x', FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) == 0)
      average = static_cast<int>((face->glyph->advance.x + 32) >> 6);
  }
  TEXTMETRIC& tm = r->tm;
  // Ascent and descent are rounded separately and the height is their sum, so the cell DrawRun
  // fills fits them exactly. With the numbers above: 13 + 3 = 16, and internal leading 16 - 14 =
  // 2.
  tm.tmAscent = static_cast<int16_t>(Round(win_ascent * r->em / upem));
  tm.tmDescent = static_cast<int16_t>(Round(win_descent * r->em / upem));
  tm.tmHeight = static_cast<int16_t>(tm.tmAscent + tm.tmDescent);
  tm.tmInternalLeading = static_cast<int16_t>(tm.tmHeight - r->em);
  tm.tmWeight = lf.lfWeight;
  tm.tmAveCharWidth = static_cast<int16_t>(average);
  const double x_scale = width > 0 && average > 0 ? 1.0 * width / average : 1.0;
  tm.tmMaxCharWidth = static_cast<int16_t>(
      Round(static_cast<double>(face->bbox.xMax - face->bbox.xMin) * r->em / upem * x_scale));
  // FreeType's underline position is negative below the baseline, hence the sign change. Positions
  // and sizes are at least 1, so the lines do not vanish at small sizes.
  r->underline_pos = std::max(1, Round(-face->underline_position * r->em / upem));
  r->underline_size = std::max(1, Round(face->underline_thickness * r->em / upem));
  r->strike_pos = std::max(1, Round(strike_pos * r->em / upem));
  r->strike_size = std::max(1, Round(strike_size * r->em / upem));
  return r;
}

// The logical font a context draws with, or null for a context without a font slot. A handle that
// is 0 or has been deleted falls back to the system font.
Font* LogicalFontOf(HDC dc) {
  uint16_t* handle = DcFont(dc);
  if (handle == nullptr) return nullptr;
  auto it = F().fonts.find(*handle);
  return it == F().fonts.end() ? &F().system : &it->second;
}

// The font of the context realised at its mapping's device size.
Real* FontOf(HDC h) {
  Font* f = LogicalFontOf(h);
  Dc* dc = DcOf(h);
  if (f == nullptr || dc == nullptr) return nullptr;
  int height = f->lf.lfHeight, width = std::abs(f->lf.lfWidth);
  // Logical heights go through the context's mapping. The system font is left out and stays 16
  // device pixels high in whatever mapping; height 0 is left for Realise to default.
  if (height != 0 && f != &F().system) {
    // The mapping may flip the axis, so only the magnitude is taken from it, at least 1 because 0
    // would mean the default size. The caller's sign is then put back, as it chooses between em
    // and cell height.
    const int device = std::max(1, std::abs(DeviceDY(*dc, height)));
    height = height < 0 ? -device : device;
  }
  if (width != 0) width = std::max(1, std::abs(DeviceDX(*dc, width)));
  // Looking the key up creates an empty slot, which is filled at once. If Realise fails the slot
  // stays null, and the next call for this size tries again.
  auto& slot = f->sizes[{height, width}];
  if (slot == nullptr) slot = Realise(f->lf, height, width);
  // The pointer stays good until DropSizes runs for this font, that is, until DeleteFont.
  return slot.get();
}

// Text bytes are Windows' Latin characters; the first 256 code points of
// Unicode match them closely enough for the faces' cmaps.
FT_ULong CharCode(char c) { return static_cast<unsigned char>(c); }

// Returns the cached glyph, rendering it on first use. A character that fails to load is cached as
// well, with advance 0 and no rows, so it is not tried again.
const Glyph& GlyphOf(Real& f, char c) {
  // Through unsigned char, so that bytes from 128 up become codes 128 to 255 and not negative
  // numbers.
  const auto code = static_cast<unsigned char>(c);
  auto it = f.glyphs.find(code);
  if (it != f.glyphs.end()) return it->second;
  Glyph g;
  if (FT_Load_Char(f.face, CharCode(c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0) {
    const FT_GlyphSlot slot = f.face->glyph;
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    // A positive pitch means the rows run from top to bottom, the order the drawing loops rely on.
    // Without such a bitmap the glyph keeps its advance alone.
    if (slot->bitmap.pixel_mode == FT_PIXEL_MODE_MONO && slot->bitmap.pitch > 0) {
      g.left = slot->bitmap_left;
      g.top = slot->bitmap_top;
      g.width = static_cast<int>(slot->bitmap.width);
      g.rows = static_cast<int>(slot->bitmap.rows);
      g.pitch = slot->bitmap.pitch;
      // Copied, because FreeType reuses the glyph slot's buffer at the next load.
      g.bits.assign(slot->bitmap.buffer, slot->bitmap.buffer + static_cast<size_t>(g.pitch) * g.rows);
    }
  }
  return f.glyphs.emplace(code, std::move(g)).first->second;
}

// Closes every face opened for the font and empties the cache; pointers from FontOf to these sizes
// are invalid afterwards.
void DropSizes(Font& f) {
  for (auto& [key, r] : f.sizes)
    if (r != nullptr && r->face != nullptr) FT_Done_Face(r->face);
  f.sizes.clear();
}

}  // namespace

HFONT CreateFontIndirect(const LOGFONT* lf) {
  if (lf == nullptr) return 0;
  Fonts& fonts = F();
  // Refuses the 4097th font. This also guarantees that the search below finds a free number and
  // ends.
  if (fonts.fonts.size() > static_cast<size_t>(kLastFont - kFirstFont)) return 0;
  HFONT h = fonts.next;
  while (fonts.fonts.count(h)) h = static_cast<HFONT>(h >= kLastFont ? kFirstFont : h + 1);
  // The next search starts after this handle, so the number of a deleted font is not handed out
  // again until the range has wrapped round.
  fonts.next = static_cast<HFONT>(h >= kLastFont ? kFirstFont : h + 1);
  Font& f = fonts.fonts[h];
  f.lf = *lf;
  // The caller's name may fill the whole array; the lookups and string calls elsewhere need it
  // terminated.
  f.lf.lfFaceName[sizeof f.lf.lfFaceName - 1] = '\0';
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
  // Weight 0 means "don't care" in Windows and becomes regular, 400.
  lf.lfWeight = weight == 0 ? 400 : weight;
  lf.lfItalic = italic;
  lf.lfUnderline = underline;
  lf.lfStrikeOut = strike_out;
  lf.lfCharSet = charset;
  lf.lfOutPrecision = out_precision;
  lf.lfClipPrecision = clip_precision;
  lf.lfQuality = quality;
  lf.lfPitchAndFamily = pitch_and_family;
  // At most size - 1 characters are copied; CreateFontIndirect sets the final terminator. A null
  // face leaves the LOGFONT's own default name.
  if (face != nullptr) std::strncpy(lf.lfFaceName, face, sizeof lf.lfFaceName - 1);
  return CreateFontIndirect(&lf);
}

// Returns the handle selected before, which the caller can select again later. Font 0 is accepted
// and brings back the system font; an unknown handle changes nothing and returns 0.
HFONT SelectFont(HDC dc, HFONT font) {
  uint16_t* current = DcFont(dc);
  if (current == nullptr || (font != 0 && F().fonts.count(font) == 0)) return 0;
  // The metafile has to accept the font before the selection changes, so a refusal leaves the
  // context as it was.
  if (MetaDc(dc) && font != 0 && !MetaSelect(dc, font)) return 0;
  const HFONT old = *current;
  *current = font;
  return old;
}

// A context that still holds the handle is not touched: LogicalFontOf no longer finds the font
// there and uses the system font.
BOOL DeleteFont(HFONT font) {
  auto it = F().fonts.find(font);
  if (it == F().fonts.end()) return 0;
  MetaObjectDeleted(font);
  // Must come before the erase, since destroying a Real does not close its FreeType face.
  DropSizes(it->second);
  F().fonts.erase(it);
  return 1;
}

// Handle 0, though selectable, is not counted as a font here.
bool IsFont(uint16_t handle) { return F().fonts.count(handle) != 0; }

bool GetFontObject(HFONT font, LOGFONT* lf) {
  auto it = F().fonts.find(font);
  if (it == F().fonts.end() || lf == nullptr) return false;
  *lf = it->second.lf;
  return true;
}

BOOL GetTextMetrics(HDC h, TEXTMETRIC* tm) {
  Real* f = FontOf(h);
  Dc* dc = DcOf(h);
  // FontOf gives null for an unknown context too, so dc needs no test of its own.
  if (f == nullptr || tm == nullptr) return 0;
  // In logical units.
  auto ly = [&](int v) { return static_cast<int16_t>(std::abs(LogicalDY(*dc, v))); };
  // Widths use the horizontal scale and heights the vertical one, which can differ. The absolute
  // value keeps measures positive when an axis is flipped.
  auto lx = [&](int v) { return static_cast<int16_t>(std::abs(LogicalDX(*dc, v))); };
  *tm = f->tm;
  tm->tmHeight = ly(f->tm.tmHeight);
  tm->tmAscent = ly(f->tm.tmAscent);
  tm->tmDescent = ly(f->tm.tmDescent);
  tm->tmInternalLeading = ly(f->tm.tmInternalLeading);
  tm->tmExternalLeading = ly(f->tm.tmExternalLeading);
  tm->tmAveCharWidth = lx(f->tm.tmAveCharWidth);
  tm->tmMaxCharWidth = lx(f->tm.tmMaxCharWidth);
  return 1;
}

namespace {

// Device advances of the characters: the glyphs' (or the caller's widths)
// plus the character extra.
std::vector<int> Advances(Real& f, const Dc& dc, const char* text, int count, const int16_t* dx) {
  std::vector<int> out;
  // The extra is held in logical units and may be negative. It is added to glyph advances, but
  // caller-given widths replace both the advance and the extra.
  const int extra = DeviceDX(dc, dc.char_extra);
  for (int i = 0; i < count; ++i)
    out.push_back(dx != nullptr ? std::abs(DeviceDX(dc, dx[i])) : GlyphOf(f, text[i]).advance + extra);
  return out;
}

int Sum(const std::vector<int>& v) {
  int s = 0;
  for (int a : v) s += a;
  return s;
}

}  // namespace

// Returns the width in the low word and the height in the high word, or 0 on failure. The advances
// are summed in device pixels and converted once, so that rounding does not add up over the
// characters.
DWORD GetTextExtent(HDC h, const char* text, int16_t count) {
  Real* f = FontOf(h);
  Dc* dc = DcOf(h);
  if (f == nullptr || text == nullptr || count < 0) return 0;
  const int width = std::abs(LogicalDX(*dc, Sum(Advances(*f, *dc, text, count, nullptr))));
  const int height = std::abs(LogicalDY(*dc, f->tm.tmHeight));
  return static_cast<DWORD>(MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
}

BOOL GetCharWidth(HDC h, UINT first, UINT last, int16_t* widths) {
  Real* f = FontOf(h);
  Dc* dc = DcOf(h);
  // The range includes both ends, so widths needs room for last - first + 1 values. The limit of
  // 255 keeps each code within one byte.
  if (f == nullptr || widths == nullptr || first > last || last > 255) return 0;
  for (UINT c = first; c <= last; ++c)
    widths[c - first] = static_cast<int16_t>(
        std::abs(LogicalDX(*dc, GlyphOf(*f, static_cast<char>(c)).advance)));
  return 1;
}

// Gives the name in the table's spelling: a font created as "ARIAL", or with an unknown name,
// reports "Arial". Returns the length without the terminator.
int16_t GetTextFace(HDC h, int16_t count, char* face) {
  Font* f = LogicalFontOf(h);
  if (f == nullptr || face == nullptr || count <= 0) return 0;
  const char* name = FaceFor(f->lf.lfFaceName).reported;
  std::strncpy(face, name, static_cast<size_t>(count));
  // strncpy leaves a cut name unterminated. With count 4, "Arial" is returned as "Ari" with length
  // 3.
  face[count - 1] = '\0';
  return static_cast<int16_t>(std::strlen(face));
}

int16_t SetBkMode(HDC dc, int16_t mode) {
  int16_t* current = DcBkMode(dc);
  // Tested before recording, so an invalid mode reaches neither the metafile nor the context.
  if (current == nullptr || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  MetaRecord(dc, kMetaSetBkMode, {mode});
  const int16_t old = *current;
  *current = mode;
  return old;
}

UINT SetTextAlign(HDC h, UINT align) {
  Dc* dc = DcOf(h);
  if (dc == nullptr) return 0;
  MetaRecord(h, kMetaSetTextAlign, {static_cast<int>(align)});
  const UINT old = dc->text_align;
  dc->text_align = align;
  return old;
}

UINT GetTextAlign(HDC h) {
  Dc* dc = DcOf(h);
  return dc == nullptr ? 0 : dc->text_align;
}

int16_t SetTextCharacterExtra(HDC h, int16_t extra) {
  Dc* dc = DcOf(h);
  // Failure is 0x8000, because 0 is an ordinary value of the extra.
  if (dc == nullptr) return static_cast<int16_t>(0x8000);
  MetaRecord(h, kMetaSetTextCharExtra, {extra});
  const int old = dc->char_extra;
  dc->char_extra = extra;
  return static_cast<int16_t>(old);
}

int16_t GetTextCharacterExtra(HDC h) {
  Dc* dc = DcOf(h);
  return dc == nullptr ? static_cast<int16_t>(0x8000) : static_cast<int16_t>(dc->char_extra);
}

namespace {

// The geometry of one run of text in device pixels: the pen starts on the
// baseline at (ox, oy) and moves along (ax, ay); "down" is (-ay, ax) turned
// to point below the baseline.
struct Run {
  // (ax, ay) has length 1. In run coordinates u counts along the text and v downwards from the
  // baseline, so points above the baseline have a negative v.
  double ox = 0, oy = 0, ax = 1, ay = 0;
  // True for unturned text, which lets FillBand and DrawRun work in whole rows.
  bool upright = true;
  // Floor and not a plain cast, which would round towards zero: -0.5 has to land in pixel -1, not
  // in pixel 0.
  int Dx(double u, double v) const { return static_cast<int>(std::floor(ox + u * ax + v * -ay)); }
  int Dy(double u, double v) const { return static_cast<int>(std::floor(oy + u * ay + v * ax)); }
};

Run RunAt(const LOGFONT& lf, double x, double y) {
  Run r;
  r.ox = x;
  r.oy = y;
  // Brings any escapement into 0 to 3599 tenths of a degree; -900 becomes 2700.
  const int tenths = ((lf.lfEscapement % 3600) + 3600) % 3600;
  switch (tenths) {  // the right angles exactly
    case 0: break;
    case 900: r.ax = 0; r.ay = -1; break;
    case 1800: r.ax = -1; r.ay = 0; break;
    case 2700: r.ax = 0; r.ay = 1; break;
    default: {
      const double a = tenths * M_PI / 1800.0;
      r.ax = std::cos(a);
      // Escapement turns counter-clockwise while device y grows downwards, hence the minus: 900
      // points the run straight up, along (0, -1).
      r.ay = -std::sin(a);
    }
  }
  r.upright = tenths == 0;
  return r;
}

// Fills the run's band [u0, u1) x [v0, v1) (along, below the baseline).
void FillBand(Target& t, const Run& run, double u0, double u1, double v0, double v1, COLORREF c) {
  // Empty bands draw nothing, for example the background of a run whose advances add up to 0.
  if (u1 <= u0 || v1 <= v0) return;
  if (run.upright) {
    for (int y = run.Dy(0, v0); y < run.Dy(0, v1); ++y) t.Solid(y, run.Dx(u0, 0), run.Dx(u1, 0), c);
    return;
  }
  // Turned: every device pixel of the band's bounding box whose centre
  // lies in the band.
  const double xs[4] = {run.ox + u0 * run.ax - v0 * run.ay, run.ox + u1 * run.ax - v0 * run.ay,
                        run.ox + u0 * run.ax - v1 * run.ay, run.ox + u1 * run.ax - v1 * run.ay};
  // Corners of the band in device pixels; their smallest and largest values bound the pixels to
  // test.
  const double ys[4] = {run.oy + u0 * run.ay + v0 * run.ax, run.oy + u1 * run.ay + v0 * run.ax,
                        run.oy + u0 * run.ay + v1 * run.ax, run.oy + u1 * run.ay + v1 * run.ax};
  const int x0 = static_cast<int>(std::floor(*std::min_element(xs, xs + 4)));
  const int x1 = static_cast<int>(std::ceil(*std::max_element(xs, xs + 4)));
  const int y0 = static_cast<int>(std::floor(*std::min_element(ys, ys + 4)));
  const int y1 = static_cast<int>(std::ceil(*std::max_element(ys, ys + 4)));
  for (int y = y0; y < y1; ++y)
    t.Span(y, x0, x1, [&](int x) {
      // Turns the pixel's centre back into run coordinates, as dot products with the run's two
      // axes. For a run pointing up, (0, -1), a centre 5 pixels above the origin gives u = 5 and v
      // = 0.
      const double px = x + 0.5 - run.ox, py = y + 0.5 - run.oy;
      const double u = px * run.ax + py * run.ay, v = -px * run.ay + py * run.ax;
      if (u >= u0 && u < u1 && v >= v0 && v < v1) PutPixel(t.bitmap(), x, y, c);
    });
}

// A masked value has to be compared whole, not bit by bit: in Windows TA_CENTER (6) contains the
// bit of TA_RIGHT (2), and TA_BASELINE (24) that of TA_BOTTOM (8).
constexpr UINT kHorizontal = TA_CENTER | TA_RIGHT;  // TA_LEFT is 0
constexpr UINT kVertical = TA_BASELINE | TA_BOTTOM;  // TA_TOP is 0

// Draws the text with the reference point at device (x, y), aligned by
// `align`; returns the run's device advance.
int DrawRun(Target& t, Real& f, const LOGFONT& lf, int x, int y, UINT align, const char* text,
            int count, const std::vector<int>& advances, bool opaque) {
  Dc& dc = t.dc();
  const int total = Sum(advances);
  const int ascent = f.tm.tmAscent, descent = f.tm.tmDescent;
  // The shifts lead from the reference point to the start of the baseline: down by the ascent for
  // TA_TOP, up by the descent for TA_BOTTOM, not at all for TA_BASELINE.
  double u_shift = 0, v_shift = ascent;  // TA_LEFT, TA_TOP
  if ((align & kHorizontal) == TA_CENTER) u_shift = -total / 2;
  else if ((align & kHorizontal) == TA_RIGHT) u_shift = -total;
  if ((align & kVertical) == TA_BASELINE) v_shift = 0;
  else if ((align & kVertical) == TA_BOTTOM) v_shift = -descent;
  Run run = RunAt(lf, x, y);
  // Applied along the run's own axes, so the alignment turns with the text.
  run.ox += u_shift * run.ax - v_shift * run.ay;
  run.oy += u_shift * run.ay + v_shift * run.ax;
  // The background goes first, or it would cover the glyphs.
  if (opaque) FillBand(t, run, 0, total, -ascent, descent, dc.bk_colour);
  const COLORREF ink = dc.text_colour;
  int pen = 0;
  if (run.upright) {
    // Upright text: glyph rows straight onto the surface's rows.
    const int ox = run.Dx(0.5, 0), oy = run.Dy(0, 0.5);
    Bitmap& b = t.bitmap();
    // On a one-bit surface the ink comes down to setting or clearing bits, so this is decided once
    // for the run.
    const bool white = WhiteColour(ink);
    for (int i = 0; i < count; ++i) {
      const Glyph& g = GlyphOf(f, text[i]);
      for (int row = 0; row < g.rows; ++row) {
        const int py = oy - g.top + row;
        const uint8_t* line = g.bits.data() + static_cast<size_t>(row) * g.pitch;
        const int gx = ox + pen + g.left;
        // The callback gets stretches [a, z) of the row, which may begin inside the glyph; px - gx
        // recovers the glyph column.
        t.Runs(py, gx, gx + g.width, [&](int a, int z) {
          uint8_t* out = b.Row(py);
          for (int px = a; px < z; ++px) {
            const int col = px - gx;
            // The highest bit is the leftmost pixel: column 10 is bit 5 of byte 1.
            if (!((line[col / 8] >> (7 - col % 8)) & 1)) continue;
            if (b.bpp != 1) {
              PutPixel(b, px, py, ink);
            } else if (white) {
              out[px / 8] = static_cast<uint8_t>(out[px / 8] | (0x80 >> (px % 8)));
            } else {
              out[px / 8] = static_cast<uint8_t>(out[px / 8] & ~(0x80 >> (px % 8)));
            }
          }
        });
      }
      pen += advances[static_cast<size_t>(i)];
    }
    // Skips the loop for turned text, while the underline and strike-out below still apply.
    count = 0;  // drawn
  }
  for (int i = 0; i < count; ++i) {
    const Glyph& g = GlyphOf(f, text[i]);
    for (int row = 0; row < g.rows; ++row) {
      const uint8_t* line = g.bits.data() + static_cast<size_t>(row) * g.pitch;
      for (int col = 0; col < g.width; ++col) {
        if (!((line[col / 8] >> (7 - col % 8)) & 1)) continue;
        // Uses the centre of the glyph's pixel, so that floor in Dx and Dy picks the device pixel
        // it falls in.
        const double u = pen + g.left + col + 0.5, v = -g.top + row + 0.5;
        const int px = run.Dx(u, v), py = run.Dy(u, v);
        if (t.Visible(px, py)) PutPixel(t.bitmap(), px, py, ink);
      }
    }
    pen += advances[static_cast<size_t>(i)];
  }
  if (lf.lfUnderline)
    FillBand(t, run, 0, total, f.underline_pos, f.underline_pos + f.underline_size, ink);
  // The position is measured upwards, so v starts negative: position 4 and size 1 fill the row
  // from -4 to -3.
  if (lf.lfStrikeOut)
    FillBand(t, run, 0, total, -f.strike_pos, -f.strike_pos + f.strike_size, ink);
  return total;
}

}  // namespace

BOOL ExtTextOut(HDC h, int16_t x, int16_t y, UINT options, const RECT* rect, const char* text,
                UINT count, const int16_t* dx) {
  // A recording context takes the call in logical units and needs no realised font or surface.
  if (MetaDc(h)) return MetaText(h, x, y, options, rect, text, count, dx);
  Real* f = FontOf(h);
  Dc* dc = DcOf(h);
  // Null text is allowed with count 0, which is how a caller fills a rectangle without drawing
  // text.
  if (f == nullptr || (text == nullptr && count > 0) || count > 0x7FFF) return 0;
  RECT device{};
  if (rect != nullptr) {
    int l = DeviceX(*dc, rect->left), r = DeviceX(*dc, rect->right);
    int tp = DeviceY(*dc, rect->top), b = DeviceY(*dc, rect->bottom);
    // A mapping with a flipped axis swaps the edges, and the loops and the clip below expect them
    // in order.
    if (l > r) std::swap(l, r);
    if (tp > b) std::swap(tp, b);
    device = RECT{static_cast<int16_t>(l), static_cast<int16_t>(tp), static_cast<int16_t>(r),
                  static_cast<int16_t>(b)};
  }
  if ((options & ETO_OPAQUE) && rect != nullptr) {
    // Filled through a target of its own, before the text, so that the glyphs end up on top.
    Target whole(h);
    if (!whole.ok()) return 0;
    for (int yy = device.top; yy < device.bottom; ++yy)
      whole.Span(yy, device.left, device.right,
                 [&](int xx) { PutPixel(whole.bitmap(), xx, yy, dc->bk_colour); });
  }
  Target t(h, (options & ETO_CLIPPED) && rect != nullptr ? &device : nullptr);
  if (!t.ok()) return 0;
  const Font* logical = LogicalFontOf(h);
  // With TA_UPDATECP the text starts at the context's current position and the x and y arguments
  // are ignored.
  const bool update = (dc->text_align & TA_UPDATECP) != 0;
  const int lx = update ? dc->pos_x : x, ly = update ? dc->pos_y : y;
  const std::vector<int> advances = Advances(*f, *dc, text, static_cast<int>(count), dx);
  const int total = DrawRun(t, *f, logical->lf, DeviceX(*dc, lx), DeviceY(*dc, ly), dc->text_align,
                            text, static_cast<int>(count), advances, dc->bk_mode == OPAQUE);
  // Centred text leaves the current position where it was.
  if (update && (dc->text_align & kHorizontal) != TA_CENTER) {
    // The current position moves past the text along its direction (back
    // for TA_RIGHT).
    const Run along = RunAt(logical->lf, 0, 0);
    // For a run of 50 pixels: unturned, x moves by the logical size of 50; at 900 tenths, y moves
    // by that of -50. TA_RIGHT reverses the sign, so the next right-aligned text ends where this
    // one begins.
    const int sign = (dc->text_align & kHorizontal) == TA_RIGHT ? -1 : 1;
    dc->pos_x += sign * LogicalDX(*dc, static_cast<int>(std::lround(total * along.ax)));
    dc->pos_y += sign * LogicalDY(*dc, static_cast<int>(std::lround(total * along.ay)));
  }
  return 1;
}

BOOL TextOut(HDC dc, int16_t x, int16_t y, const char* text, int16_t count) {
  if (text == nullptr || count < 0) return 0;
  return ExtTextOut(dc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

namespace {

// A line of DrawText after the prefix and tab rules: the text drawn and the
// index of the underlined mnemonic (-1 for none).
struct Line {
  std::string text;
  int mnemonic = -1;
};

Line Prepare(Real& f, const Dc& dc, std::string line, UINT format) {
  Line out;
  if (!(format & DT_NOPREFIX)) {
    std::string drawn;
    for (size_t i = 0; i < line.size(); ++i) {
      // "&&" draws one "&", and a lone "&" at the end of the line is drawn as it is. "Save &As"
      // becomes "Save As" with mnemonic 5; of several mnemonics the first counts.
      if (line[i] == '&' && i + 1 < line.size()) {
        ++i;
        if (line[i] != '&' && out.mnemonic < 0) out.mnemonic = static_cast<int>(drawn.size());
      }
      drawn += line[i];
    }
    line = drawn;
  }
  if (format & DT_EXPANDTABS) {
    // Tab stops lie 8 average widths apart, in device pixels; the average is at least 1 so the
    // division below is valid.
    const int tab = 8 * std::max<int>(f.tm.tmAveCharWidth, 1);
    std::string expanded;
    int width = 0;
    const int extra = DeviceDX(dc, dc.char_extra);
    for (char c : line) {
      if (c != '\t') {
        expanded += c;
        width += GlyphOf(f, c).advance + extra;
        continue;
      }
      // At least 1, since a negative character extra could otherwise keep the filling loop from
      // ever reaching the stop.
      const int space = std::max(GlyphOf(f, ' ').advance + extra, 1);
      // The next stop strictly beyond the current width: with stops every 56 pixels, width 60
      // leads to (1 + 1) * 56 = 112. Whole spaces fill the gap, so the text may end slightly past
      // the stop.
      const int target = (width / tab + 1) * tab;
      while (width < target) {
        expanded += ' ';
        width += space;
      }
    }
    line = expanded;
  }
  out.text = line;
  return out;
}

int Width(Real& f, const Dc& dc, const std::string& s) {
  return Sum(Advances(f, dc, s.data(), static_cast<int>(s.size()), nullptr));
}

// Splits a paragraph into lines no wider than `width` at spaces; a word
// wider than the width stands on its own line.
std::vector<std::string> WordBreak(Real& f, const Dc& dc, const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string current;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find(' ', i);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(i, end - i);
    const std::string tried = current.empty() ? word : current + " " + word;
    // The break happens only when the line already holds something, which is how an overlong word
    // gets a line to itself. At width 50, with words of 20 and spaces of 5, two words (45) fit and
    // the third (70) starts a new line.
    if (!current.empty() && Width(f, dc, tried) > width) {
      lines.push_back(current);
      current = word;
    } else {
      current = tried;
    }
    i = end + 1;
    if (end == text.size()) break;
  }
  // Pushed even when empty, so a blank paragraph still yields one line and keeps its height.
  lines.push_back(current);
  return lines;
}

}  // namespace

// Splits the text into paragraphs, applies the prefix and tab rules, breaks lines if asked, then
// measures, records or draws them. Returns the height of the lines in logical units, or 0 on
// failure.
int16_t DrawText(HDC h, const char* text, int16_t count, const RECT* rect, UINT format) {
  Real* f = FontOf(h);
  Dc* dc = DcOf(h);
  if (f == nullptr || text == nullptr || rect == nullptr) return 0;
  // A negative count means the text ends at its terminator; a count of 0 is taken literally, as
  // empty text.
  const std::string all(text, count < 0 ? std::strlen(text) : static_cast<size_t>(count));
  // The rectangle in device pixels, as laid out.
  int left = DeviceX(*dc, rect->left), right = DeviceX(*dc, rect->right);
  int top = DeviceY(*dc, rect->top), bottom = DeviceY(*dc, rect->bottom);
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  std::vector<std::string> paragraphs;
  if (format & DT_SINGLELINE) {
    // A single line ends at the first CR or LF; what follows is dropped.
    paragraphs.push_back(all.substr(0, all.find_first_of("\r\n")));
  } else {
    size_t at = 0;
    while (true) {
      const size_t end = all.find_first_of("\r\n", at);
      paragraphs.push_back(all.substr(at, end == std::string::npos ? std::string::npos : end - at));
      if (end == std::string::npos) break;
      // CR LF counts as one break, a lone CR or LF as one each. Text that ends in a break gets a
      // final empty paragraph, so "a\n" makes two lines.
      at = end + (all.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
  }
  std::vector<Line> lines;
  for (const std::string& p : paragraphs) {
    const Line prepared = Prepare(*f, *dc, p, format);
    // DT_SINGLELINE takes precedence over DT_WORDBREAK.
    if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE)) {
      lines.push_back(prepared);
      continue;
    }
    // Broken at spaces; each break drops one space.
    int offset = 0;
    for (const std::string& piece : WordBreak(*f, *dc, prepared.text, right - left)) {
      Line l{piece, -1};
      // Moves the mnemonic to the piece that holds it: in "Save As" broken in two, index 5 becomes
      // index 0 of "As", whose offset is 4 + 1.
      if (prepared.mnemonic >= offset && prepared.mnemonic < offset + static_cast<int>(piece.size()))
        l.mnemonic = prepared.mnemonic - offset;
      offset += static_cast<int>(piece.size()) + 1;
      lines.push_back(l);
    }
  }
  const int line_height = f->tm.tmHeight + ((format & DT_EXTERNALLEADING) ? f->tm.tmExternalLeading : 0);
  const int height = line_height * static_cast<int>(lines.size());
  const int logical_height = std::abs(LogicalDY(*dc, height));
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const Line& l : lines) widest = std::max(widest, Width(*f, *dc, l.text));
    // DT_CALCRECT writes through the const pointer, so the caller has to pass a RECT that may be
    // modified. Left and top stay, and nothing is drawn.
    RECT* out = const_cast<RECT*>(rect);
    // The signed conversion is kept here, so the corner moves in the mapping's own direction,
    // which may be towards smaller values.
    out->right = static_cast<int16_t>(out->left + LogicalDX(*dc, widest));
    out->bottom = static_cast<int16_t>(out->top + LogicalDY(*dc, height));
    return static_cast<int16_t>(logical_height);
  }
  int y = top;
  if ((format & DT_SINGLELINE) && ((format & DT_VCENTER) || (format & DT_BOTTOM))) {
    // Vertical placement applies to single lines, and DT_BOTTOM wins over DT_VCENTER. For top 10,
    // bottom 50 and a height of 16, centring gives y = 22 and the bottom gives 34.
    y = (format & DT_BOTTOM) ? bottom - f->tm.tmHeight : (top + bottom - f->tm.tmHeight) / 2;
  }
  const RECT clip{static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
                  static_cast<int16_t>(bottom)};
  Target t(h, (format & DT_NOCLIP) ? nullptr : &clip);
  // A metafile context records each line as text at its place.
  // A metafile context records each line as text at its place, laid out in
  // logical units from the rectangle's top towards its bottom, so that the
  // lines keep their places in whatever mapping the metafile is played.
  const bool meta = MetaDc(h);
  // Recording needs no usable surface, so a failed target stops only direct drawing.
  if (!t.ok() && !meta) return 0;
  const UINT align = dc->text_align;
  // The positions recorded below are top left corners, so the alignment is changed for the lines
  // and put back after the loop; a return added in between would have to restore it.
  if (meta && align != (TA_LEFT | TA_TOP)) SetTextAlign(h, TA_LEFT | TA_TOP);
  // The rectangle's own order tells which way its logical axes run: where y grows upwards, bottom
  // is less than top and the lines step by negative amounts.
  const int down = rect->bottom >= rect->top ? 1 : -1, across = rect->right >= rect->left ? 1 : -1;
  const int logical_line = std::abs(LogicalDY(*dc, line_height));
  int meta_y = rect->top;
  if ((format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM))) {
    // Space left beside the line in logical units: a rectangle 40 high with a line of 16 leaves
    // 24, so centring moves it by 12.
    const int room = std::abs(rect->bottom - rect->top) - logical_line;
    meta_y += down * ((format & DT_BOTTOM) ? room : room / 2);
  }
  const LOGFONT& lf = LogicalFontOf(h)->lf;
  for (const Line& l : lines) {
    const int width = Width(*f, *dc, l.text);
    int x = left;
    if (format & DT_CENTER) x = (left + right - width) / 2;
    else if (format & DT_RIGHT) x = right - width;
    if (meta) {
      const int room = std::abs(rect->right - rect->left) - std::abs(LogicalDX(*dc, width));
      int meta_x = rect->left;
      if (format & DT_CENTER) meta_x += across * (room / 2);
      else if (format & DT_RIGHT) meta_x += across * room;
      const bool clipped = (format & DT_NOCLIP) == 0;
      MetaText(h, meta_x, meta_y, clipped ? ETO_CLIPPED : 0, clipped ? rect : nullptr, l.text.data(),
               static_cast<UINT>(l.text.size()), nullptr);
      meta_y += down * logical_line;
      // The line is recorded, not drawn; the device position y is not used on this path.
      continue;
    }
    const std::vector<int> advances = Advances(*f, *dc, l.text.data(), static_cast<int>(l.text.size()), nullptr);
    DrawRun(t, *f, lf, x, y, TA_LEFT | TA_TOP, l.text.data(), static_cast<int>(l.text.size()), advances,
            dc->bk_mode == OPAQUE);
    if (l.mnemonic >= 0 && l.mnemonic < static_cast<int>(l.text.size())) {
      int ux = x;
      // The mnemonic starts after the advances of the characters before it, the same advances
      // DrawRun used, so the mark sits under its letter.
      for (int i = 0; i < l.mnemonic; ++i) ux += advances[static_cast<size_t>(i)];
      const int uw = GlyphOf(*f, l.text[static_cast<size_t>(l.mnemonic)]).advance;
      // The row at y + ascent is the first below the baseline; the mark goes one further down.
      const int uy = y + f->tm.tmAscent + 1;
      t.Span(uy, ux, ux + uw, [&](int px) { PutPixel(t.bitmap(), px, uy, dc->text_colour); });
    }
    y += line_height;
  }
  if (meta && align != (TA_LEFT | TA_TOP)) SetTextAlign(h, align);
  return static_cast<int16_t>(logical_height);
}

BOOL GrayString(HDC h, HBRUSH, void* output, const char* text, int16_t count, int16_t x,
                int16_t y, int16_t, int16_t) {
  // Handles plain text only: a call with an output procedure is refused with 0.
  if (output != nullptr || text == nullptr) return 0;
  Real* f = FontOf(h);
  Dc* dc = DcOf(h);
  Target t(h);
  if (f == nullptr || !t.ok()) return 0;
  // Here a count of 0 also means up to the terminator, unlike in DrawText.
  const std::string line(text, count <= 0 ? std::strlen(text) : static_cast<size_t>(count));
  // Every other pixel of the glyphs (a checkerboard) in the text colour.
  const int baseline = DeviceY(*dc, y) + f->tm.tmAscent;
  int pen = DeviceX(*dc, x);
  for (char c : line) {
    const Glyph& g = GlyphOf(*f, c);
    for (int row = 0; row < g.rows; ++row) {
      const uint8_t* bits = g.bits.data() + static_cast<size_t>(row) * g.pitch;
      for (int col = 0; col < g.width; ++col) {
        if (!((bits[col / 8] >> (7 - col % 8)) & 1)) continue;
        const int px = pen + g.left + col, py = baseline - g.top + row;
        // The pattern follows device coordinates and not glyph columns, so it runs on unbroken
        // from one character to the next.
        if (((px + py) & 1) == 0 && t.Visible(px, py)) PutPixel(t.bitmap(), px, py, dc->text_colour);
      }
    }
    // Moves by the glyph's advance alone; the context's character extra is not applied.
    pen += g.advance;
  }
  return 1;
}

}  // namespace win16
