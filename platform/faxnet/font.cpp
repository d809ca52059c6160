// Glyphs are drawn on a grid of 5 x 11 points, each point 3 x 3 dots, set
// 3 dots in from the left of the 21-dot cell. Grid rows: 0-1 accents over
// capitals, 2-8 the capital height (the baseline under row 8), 9-10
// descenders; small letters stand in rows 4-8 and carry accents in rows 0-2.
// Accented letters are composed from their base letter and an accent; a
// capital under an accent loses one of its repeated rows so that the accent
// keeps a gap. Line-drawing and shade characters are drawn from their
// strokes, so that they join from cell to cell.
#include "platform/faxnet/font.h"

#include <array>
#include <cstring>

namespace faxnet {
namespace {

constexpr int kColumns = 5;
constexpr int kRows = 11;
constexpr int kDot = 3;
constexpr int kLeft = 3;

using Grid = std::array<uint8_t, kRows>;  // bit 4 = leftmost point

struct GlyphSource {
  uint8_t code;
  const char* rows;  // rows 2-10, five points each, separated by blanks
};

// Rows 2 to 10 of each glyph ('#' a point, '.' none); rows left out are blank.
constexpr GlyphSource kGlyphs[] = {
    {'!', "..#.. ..#.. ..#.. ..#.. ..#.. ..... ..#.."},
    {'"', ".#.#. .#.#. .#.#."},
    {'#', ".#.#. .#.#. ##### .#.#. ##### .#.#. .#.#."},
    {'$', "..#.. .#### #.#.. .###. ..#.# ####. ..#.."},
    {'%', "##... ##..# ...#. ..#.. .#... #..## ...##"},
    {'&', ".##.. #..#. #.#.. .#... #.#.# #..#. .##.#"},
    {'\'', "..#.. ..#.. .#..."},
    {'(', "...#. ..#.. .#... .#... .#... ..#.. ...#."},
    {')', ".#... ..#.. ...#. ...#. ...#. ..#.. .#..."},
    {'*', "..... ..#.. #.#.# .###. #.#.# ..#.. ....."},
    {'+', "..... ..#.. ..#.. ##### ..#.. ..#.. ....."},
    {',', "..... ..... ..... ..... ..... .##.. .##.. ..#.. .#..."},
    {'-', "..... ..... ..... ##### ..... ..... ....."},
    {'.', "..... ..... ..... ..... ..... .##.. .##.."},
    {'/', "..... ....# ...#. ..#.. .#... #.... ....."},
    {'0', ".###. #...# #..## #.#.# ##..# #...# .###."},
    {'1', "..#.. .##.. ..#.. ..#.. ..#.. ..#.. .###."},
    {'2', ".###. #...# ....# ...#. ..#.. .#... #####"},
    {'3', "##### ...#. ..#.. ...#. ....# #...# .###."},
    {'4', "...#. ..##. .#.#. #..#. ##### ...#. ...#."},
    {'5', "##### #.... ####. ....# ....# #...# .###."},
    {'6', "..##. .#... #.... ####. #...# #...# .###."},
    {'7', "##### ....# ...#. ..#.. .#... .#... .#..."},
    {'8', ".###. #...# #...# .###. #...# #...# .###."},
    {'9', ".###. #...# #...# .#### ....# ...#. .##.."},
    {':', "..... .##.. .##.. ..... .##.. .##.. ....."},
    {';', "..... .##.. .##.. ..... .##.. .##.. ..#.. .#..."},
    {'<', "...#. ..#.. .#... #.... .#... ..#.. ...#."},
    {'=', "..... ..... ##### ..... ##### ..... ....."},
    {'>', ".#... ..#.. ...#. ....# ...#. ..#.. .#..."},
    {'?', ".###. #...# ....# ...#. ..#.. ..... ..#.."},
    {'@', ".###. #...# ....# .##.# #.#.# #.#.# .###."},
    {'A', ".###. #...# #...# ##### #...# #...# #...#"},
    {'B', "####. #...# #...# ####. #...# #...# ####."},
    {'C', ".###. #...# #.... #.... #.... #...# .###."},
    {'D', "###.. #..#. #...# #...# #...# #..#. ###.."},
    {'E', "##### #.... #.... ####. #.... #.... #####"},
    {'F', "##### #.... #.... ####. #.... #.... #...."},
    {'G', ".###. #...# #.... #.### #...# #...# .####"},
    {'H', "#...# #...# #...# ##### #...# #...# #...#"},
    {'I', ".###. ..#.. ..#.. ..#.. ..#.. ..#.. .###."},
    {'J', "..### ...#. ...#. ...#. ...#. #..#. .##.."},
    {'K', "#...# #..#. #.#.. ##... #.#.. #..#. #...#"},
    {'L', "#.... #.... #.... #.... #.... #.... #####"},
    {'M', "#...# ##.## #.#.# #.#.# #...# #...# #...#"},
    {'N', "#...# #...# ##..# #.#.# #..## #...# #...#"},
    {'O', ".###. #...# #...# #...# #...# #...# .###."},
    {'P', "####. #...# #...# ####. #.... #.... #...."},
    {'Q', ".###. #...# #...# #...# #.#.# #..#. .##.#"},
    {'R', "####. #...# #...# ####. #.#.. #..#. #...#"},
    {'S', ".#### #.... #.... .###. ....# ....# ####."},
    {'T', "##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#.."},
    {'U', "#...# #...# #...# #...# #...# #...# .###."},
    {'V', "#...# #...# #...# #...# #...# .#.#. ..#.."},
    {'W', "#...# #...# #...# #.#.# #.#.# #.#.# .#.#."},
    {'X', "#...# #...# .#.#. ..#.. .#.#. #...# #...#"},
    {'Y', "#...# #...# .#.#. ..#.. ..#.. ..#.. ..#.."},
    {'Z', "##### ....# ...#. ..#.. .#... #.... #####"},
    {'[', ".###. .#... .#... .#... .#... .#... .###."},
    {'\\', "..... #.... .#... ..#.. ...#. ....# ....."},
    {']', ".###. ...#. ...#. ...#. ...#. ...#. .###."},
    {'^', "..#.. .#.#. #...#"},
    {'_', "..... ..... ..... ..... ..... ..... ..... #####"},
    {'`', ".#... ..#.. ...#."},
    {'a', "..... ..... .###. ....# .#### #...# .####"},
    {'b', "#.... #.... #.##. ##..# #...# #...# ####."},
    {'c', "..... ..... .###. #.... #.... #...# .###."},
    {'d', "....# ....# .##.# #..## #...# #...# .####"},
    {'e', "..... ..... .###. #...# ##### #.... .###."},
    {'f', "..##. .#..# .#... ###.. .#... .#... .#..."},
    {'g', "..... ..... .#### #...# #...# #...# .#### ....# .###."},
    {'h', "#.... #.... #.##. ##..# #...# #...# #...#"},
    {'i', "..#.. ..... .##.. ..#.. ..#.. ..#.. .###."},
    {'j', "...#. ..... ..##. ...#. ...#. ...#. ...#. #..#. .##.."},
    {'k', "#.... #.... #..#. #.#.. ##... #.#.. #..#."},
    {'l', ".##.. ..#.. ..#.. ..#.. ..#.. ..#.. .###."},
    {'m', "..... ..... ##.#. #.#.# #.#.# #.#.# #.#.#"},
    {'n', "..... ..... #.##. ##..# #...# #...# #...#"},
    {'o', "..... ..... .###. #...# #...# #...# .###."},
    {'p', "..... ..... #.##. ##..# #...# #...# ####. #.... #...."},
    {'q', "..... ..... .##.# #..## #...# #...# .#### ....# ....#"},
    {'r', "..... ..... #.##. ##..# #.... #.... #...."},
    {'s', "..... ..... .#### #.... .###. ....# ####."},
    {'t', ".#... .#... ###.. .#... .#... .#..# ..##."},
    {'u', "..... ..... #...# #...# #...# #..## .##.#"},
    {'v', "..... ..... #...# #...# #...# .#.#. ..#.."},
    {'w', "..... ..... #...# #...# #.#.# #.#.# .#.#."},
    {'x', "..... ..... #...# .#.#. ..#.. .#.#. #...#"},
    {'y', "..... ..... #...# #...# #...# #...# .#### ....# .###."},
    {'z', "..... ..... ##### ...#. ..#.. .#... #####"},
    {'{', "...#. ..#.. ..#.. .#... ..#.. ..#.. ...#."},
    {'|', "..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ..#.."},
    {'}', ".#... ..#.. ..#.. ...#. ..#.. ..#.. .#..."},
    {'~', "..... ..... .#... #.#.# ...#. ..... ....."},
    {0x7F, "..... ..#.. .#.#. #...# #...# ##### ....."},
    // National letters of code page 861 that are not composed.
    {0x8B, "####. .#..# .#..# ###.# .#..# .#..# ####."},  // D with stroke
    {0x8C, "..##. #.#.. ...#. .#### #...# #...# .###."},  // eth
    {0x8D, "#.... ####. #...# #...# ####. #.... #...."},  // thorn
    {0x91, "..... ..... ##.#. ..#.# .#### #.#.. .##.#"},  // ae
    {0x92, ".#### #.#.. #.#.. ####. #.#.. #.#.. #.###"},  // AE
    {0x95, "#.... #.... ####. #...# #...# #...# ####. #.... #...."},  // thorn
    {0x9B, "..... ..... .#### #..## #.#.# ##..# ####."},  // o with stroke
    {0x9C, "..##. .#..# .#... ###.. .#... .#..# #.##."},  // pound
    {0x9D, ".#### #..## #.#.# #.#.# #.#.# ##..# ####."},  // O with stroke
    {0x9E, "###.. #..#. ###.. #..#. #.### #..#. #..##"},  // peseta
    {0x9F, "...## ..#.. ..#.. .###. ..#.. ..#.. ..#.. ..#.. ##..."},  // florin
    {0xA8, "..#.. ..... ..#.. .#... #.... #...# .###."},  // inverted ?
    {0xA9, "..... ..... ##### #.... #.... ..... ....."},  // reversed not
    {0xAA, "..... ..... ##### ....# ....# ..... ....."},  // not
    {0xAB, "#.... #...# #..#. ..#.. .#.## #...# ...##"},  // one half
    {0xAC, "#.... #...# #..#. ..#.# .#.## #.### ....#"},  // one quarter
    {0xAD, "..#.. ..... ..#.. ..#.. ..#.. ..#.. ..#.."},  // inverted !
    {0xAE, "..... ..#.# .#.#. #.#.. .#.#. ..#.# ....."},  // <<
    {0xAF, "..... #.#.. .#.#. ..#.# .#.#. #.#.. ....."},  // >>
    // Greek and mathematical signs.
    {0xE0, "..... ..... .##.# #..#. #..#. #..#. .##.#"},  // alpha
    {0xE1, ".###. #...# #..#. #.#.. #..#. #...# #.##. #...."},  // sharp s
    {0xE2, "##### #.... #.... #.... #.... #.... #...."},  // Gamma
    {0xE3, "..... ..... ##### .#.#. .#.#. .#.#. .#.#."},  // pi
    {0xE4, "##### #.... .#... ..#.. .#... #.... #####"},  // Sigma
    {0xE5, "..... ..... .#### #..#. #...# #...# .###."},  // sigma
    {0xE6, "..... ..... #...# #...# #...# #..## ###.# #.... #...."},  // mu
    {0xE7, "..... ..... ##### ..#.. ..#.. ..#.. ...#."},  // tau
    {0xE8, "..#.. .###. #.#.# #.#.# #.#.# .###. ..#.."},  // Phi
    {0xE9, ".###. #...# #...# ##### #...# #...# .###."},  // Theta
    {0xEA, ".###. #...# #...# #...# .#.#. .#.#. ##.##"},  // Omega
    {0xEB, "..##. .#... ..#.. .###. #...# #...# .###."},  // delta
    {0xEC, "..... ..... .#.#. #.#.# .#.#. ..... ....."},  // infinity
    {0xED, "..... ..#.. .###. #.#.# #.#.# .###. ..#.."},  // phi
    {0xEE, "..... ..... .###. #.... ###.. #.... .###."},  // epsilon
    {0xEF, "..... .###. #...# #...# #...# #...# ....."},  // intersection
    {0xF0, "..... ##### ..... ##### ..... ##### ....."},  // identical
    {0xF1, "..#.. ..#.. ##### ..#.. ..#.. ..... #####"},  // plus-minus
    {0xF2, ".#... ..#.. ...#. ..#.. .#... ..... #####"},  // >=
    {0xF3, "...#. ..#.. .#... ..#.. ...#. ..... #####"},  // <=
    {0xF4, "...## ..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ..#.."},
    {0xF5, "..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ##..."},
    {0xF6, "..... ..#.. ..... ##### ..... ..#.. ....."},  // division
    {0xF7, "..... .#... #.#.# ...#. .#... #.#.# ...#."},  // almost equal
    {0xF8, ".##.. #..#. #..#. .##.. ..... ..... ....."},  // degree
    {0xF9, "..... ..... ..... .##.. .##.. ..... ....."},  // bullet
    {0xFA, "..... ..... ..... ..#.. ..... ..... ....."},  // middle dot
    {0xFB, "..### ..#.. ..#.. #.#.. .##.. ..#.. ....."},  // square root
    {0xFC, "#.#.. ##.#. #..#. #..#. ..... ..... ....."},  // superscript n
    {0xFD, ".##.. #..#. ..#.. .#... ####. ..... ....."},  // superscript 2
    {0xFE, "..... .###. .###. .###. .###. ..... ....."},  // square
};

// Dotless i, the base of the accented i.
constexpr const char* kDotlessI = "..... ..... .##.. ..#.. ..#.. ..#.. .###.";

enum Accent { kAcute, kGrave, kCircumflex, kDiaeresis, kRing, kCedilla };

// Each accent as three rows of points, bottom row last.
constexpr const char* kAccentRows[] = {
    "..... ...#. ..#..",  // acute
    "..... .#... ..#..",  // grave
    "..... ..#.. .#.#.",  // circumflex
    "..... ..... .#.#.",  // diaeresis
    "..#.. .#.#. ..#..",  // ring
    "..#.. .##.. .....",  // cedilla: rows 9-10 (and a spare)
};

struct Composed {
  uint8_t code;
  int base;  // an ASCII letter, or 0 for the dotless i
  Accent accent;
};

constexpr Composed kComposed[] = {
    {0x80, 'C', kCedilla},   {0x81, 'u', kDiaeresis}, {0x82, 'e', kAcute},
    {0x83, 'a', kCircumflex}, {0x84, 'a', kDiaeresis}, {0x85, 'a', kGrave},
    {0x86, 'a', kRing},      {0x87, 'c', kCedilla},   {0x88, 'e', kCircumflex},
    {0x89, 'e', kDiaeresis}, {0x8A, 'e', kGrave},     {0x8E, 'A', kDiaeresis},
    {0x8F, 'A', kRing},      {0x90, 'E', kAcute},     {0x93, 'o', kCircumflex},
    {0x94, 'o', kDiaeresis}, {0x96, 'u', kCircumflex}, {0x97, 'Y', kAcute},
    {0x98, 'y', kAcute},     {0x99, 'O', kDiaeresis}, {0x9A, 'U', kDiaeresis},
    {0xA0, 'a', kAcute},     {0xA1, 0, kAcute},       {0xA2, 'o', kAcute},
    {0xA3, 'u', kAcute},     {0xA4, 'A', kAcute},     {0xA5, 'I', kAcute},
    {0xA6, 'O', kAcute},     {0xA7, 'U', kAcute},
};

// Parses rows of points into grid rows starting at first_row.
void ParseRows(const char* text, Grid& g, int first_row) {
  int row = first_row, col = 0;
  for (const char* p = text; *p && row < kRows; ++p) {
    if (*p == ' ') {
      ++row;
      col = 0;
      continue;
    }
    if (*p == '#' && col < kColumns) g[row] |= static_cast<uint8_t>(0x10 >> col);
    ++col;
  }
}

// A capital drops its first row that repeats the row under it, moving the
// rows above it down by one, so that an accent over it keeps a gap.
void LowerCapital(Grid& g) {
  for (int r = 2; r < 8; ++r) {
    if (g[r] == g[r + 1]) {
      for (int k = r; k > 2; --k) g[k] = g[k - 1];
      g[2] = 0;
      return;
    }
  }
}

struct FontTable {
  std::array<Grid, 256> grid{};
  std::array<bool, 256> present{};

  FontTable() {
    present[' '] = true;
    present[0xFF] = true;  // no-break space
    for (const GlyphSource& s : kGlyphs) {
      ParseRows(s.rows, grid[s.code], 2);
      present[s.code] = true;
    }
    for (const Composed& c : kComposed) {
      Grid g{};
      if (c.base == 0) {
        ParseRows(kDotlessI, g, 2);
      } else {
        g = grid[c.base];
      }
      const bool capital = c.base >= 'A' && c.base <= 'Z';
      Grid accent{};
      if (c.accent == kCedilla) {
        ParseRows(kAccentRows[c.accent], accent, 9);
      } else if (!capital) {
        // Over a small letter: rows 0-2, a blank row 3 above the letter.
        ParseRows(kAccentRows[c.accent], accent, 0);
      } else if (c.accent == kRing) {
        // A ring sits on the lowered capital, rows 0-2.
        LowerCapital(g);
        ParseRows(kAccentRows[c.accent], accent, 0);
      } else {
        // Over a lowered capital: the accent's lower two rows in rows 0-1.
        LowerCapital(g);
        Grid three{};
        ParseRows(kAccentRows[c.accent], three, 0);
        accent[0] = three[1];
        accent[1] = three[2];
      }
      for (int r = 0; r < kRows; ++r) g[r] |= accent[r];
      grid[c.code] = g;
      present[c.code] = true;
    }
  }
};

const FontTable& Table() {
  static const FontTable table;
  return table;
}

// Strokes of a line-drawing character: up, down, left, right; 0 none,
// 1 single, 2 double.
struct Strokes {
  uint8_t up, down, left, right;
};

bool BoxStrokes(uint8_t code, Strokes& s) {
  static const Strokes kBox[] = {
      {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 2, 0}, {2, 2, 1, 0}, {0, 2, 1, 0},  // B3-B7
      {0, 1, 2, 0}, {2, 2, 2, 0}, {2, 2, 0, 0}, {0, 2, 2, 0}, {2, 0, 2, 0},  // B8-BC
      {2, 0, 1, 0}, {1, 0, 2, 0}, {0, 1, 1, 0}, {1, 0, 0, 1}, {1, 0, 1, 1},  // BD-C1
      {0, 1, 1, 1}, {1, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}, {1, 1, 0, 2},  // C2-C6
      {2, 2, 0, 1}, {2, 0, 0, 2}, {0, 2, 0, 2}, {2, 0, 2, 2}, {0, 2, 2, 2},  // C7-CB
      {2, 2, 0, 2}, {0, 0, 2, 2}, {2, 2, 2, 2}, {1, 0, 2, 2}, {2, 0, 1, 1},  // CC-D0
      {0, 1, 2, 2}, {0, 2, 1, 1}, {2, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 2},  // D1-D5
      {0, 2, 0, 1}, {2, 2, 1, 1}, {1, 1, 2, 2}, {1, 0, 1, 0}, {0, 1, 0, 1},  // D6-DA
  };
  if (code < 0xB3 || code > 0xDA) return false;
  s = kBox[code - 0xB3];
  return true;
}

void DrawBox(Bitmap& page, int x, int y, const Strokes& s) {
  const int cx = x + kCellWidth / 2, cy = y + kCellHeight / 2;
  // Vertical strokes.
  auto vertical = [&](int from, int to, uint8_t kind) {
    if (kind == 1) page.Fill(cx - 1, from, 3, to - from);
    if (kind == 2) {
      page.Fill(cx - 4, from, 2, to - from);
      page.Fill(cx + 3, from, 2, to - from);
    }
  };
  auto horizontal = [&](int from, int to, uint8_t kind) {
    if (kind == 1) page.Fill(from, cy - 1, to - from, 3);
    if (kind == 2) {
      page.Fill(from, cy - 4, to - from, 2);
      page.Fill(from, cy + 3, to - from, 2);
    }
  };
  vertical(y, cy + 2, s.up);
  vertical(cy - 1, y + kCellHeight, s.down);
  horizontal(x, cx + 2, s.left);
  horizontal(cx - 1, x + kCellWidth, s.right);
}

void DrawShade(Bitmap& page, int x, int y, uint8_t code) {
  switch (code) {
    case 0xB0: case 0xB1: case 0xB2: {
      // Light, medium and dark shade: one dot in four, in two, three in four.
      for (int yy = 0; yy < kCellHeight; ++yy)
        for (int xx = 0; xx < kCellWidth; ++xx) {
          const bool odd_row = yy & 1, odd_col = xx & 1;
          bool on = false;
          if (code == 0xB0) on = !odd_row && !odd_col;
          if (code == 0xB1) on = odd_row != odd_col;
          if (code == 0xB2) on = !(odd_row && odd_col);
          if (on) page.Set(x + xx, y + yy);
        }
      break;
    }
    case 0xDB: page.Fill(x, y, kCellWidth, kCellHeight); break;
    case 0xDC: page.Fill(x, y + kCellHeight / 2, kCellWidth, kCellHeight - kCellHeight / 2); break;
    case 0xDD: page.Fill(x, y, kCellWidth / 2 + 1, kCellHeight); break;
    case 0xDE: page.Fill(x + kCellWidth / 2 + 1, y, kCellWidth - kCellWidth / 2 - 1, kCellHeight); break;
    case 0xDF: page.Fill(x, y, kCellWidth, kCellHeight / 2); break;
    default: break;
  }
}

bool IsShade(uint8_t code) { return (code >= 0xB0 && code <= 0xB2) || (code >= 0xDB && code <= 0xDF); }

}  // namespace

bool HasGlyph(uint8_t code) {
  Strokes s;
  return Table().present[code] || BoxStrokes(code, s) || IsShade(code);
}

void DrawChar(Bitmap& page, int x, int y, uint8_t code) {
  Strokes s;
  if (BoxStrokes(code, s)) return DrawBox(page, x, y, s);
  if (IsShade(code)) return DrawShade(page, x, y, code);
  const FontTable& t = Table();
  if (!t.present[code]) {
    // Hollow box over rows 4-8 of the grid.
    const int bx = x + kLeft + kDot, by = y + 4 * kDot;
    const int bw = 3 * kDot, bh = 5 * kDot;
    page.Fill(bx, by, bw, 1);
    page.Fill(bx, by + bh - 1, bw, 1);
    page.Fill(bx, by, 1, bh);
    page.Fill(bx + bw - 1, by, 1, bh);
    return;
  }
  const Grid& g = t.grid[code];
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c)
      if (g[r] & (0x10 >> c)) page.Fill(x + kLeft + c * kDot, y + r * kDot, kDot, kDot);
}

}  // namespace faxnet
