// Metafiles: a scene recorded into a metafile and played into the 200 dpi
// page equals the same calls drawn straight into it (ImageMagick's compare
// counts the differing pixels); wmf2svg reads every metafile we write and
// finds its texts and coordinates; a metafile context answers as a 96 dpi
// display; broken metafiles are refused or stop where they break.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "platform/win16/files.h"
#include "platform/win16/fonts.h"
#include "platform/win16/gdi.h"
#include "platform/win16/global_memory.h"
#include "platform/win16/metafile.h"
#include "platform/win16/regions.h"
#include "platform/win16/tests/picture.h"

namespace {

using namespace win16;

constexpr int kPageW = 1728, kPageH = 2200;

// A packed one-bit DIB page at 200 dpi, all white.
std::vector<uint8_t> PackedPage() {
  const size_t stride = kPageW / 8;
  std::vector<uint8_t> dib(48 + stride * kPageH, 0xFF);
  std::memset(dib.data(), 0, 48);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) dib[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(0, 40);
  put32(4, kPageW);
  put32(8, kPageH);
  dib[12] = 1;
  dib[14] = 1;
  put32(20, static_cast<uint32_t>(stride * kPageH));
  put32(24, 7874);
  put32(28, 7874);
  put32(44, 0x00FFFFFF);
  return dib;
}

// The page as a binary PBM (1 = black), top row first.
std::string PageToPbm(const std::vector<uint8_t>& dib) {
  const size_t stride = kPageW / 8;
  std::string out = "P4\n" + std::to_string(kPageW) + " " + std::to_string(kPageH) + "\n";
  for (int y = 0; y < kPageH; ++y) {
    const uint8_t* row = dib.data() + 48 + stride * static_cast<size_t>(kPageH - 1 - y);
    for (size_t i = 0; i < stride; ++i) out += static_cast<char>(~row[i]);
  }
  return out;
}

int BlackDots(const std::vector<uint8_t>& dib) {
  int n = 0;
  for (size_t i = 48; i < dib.size(); ++i) n += 8 - __builtin_popcount(dib[i]);
  return n;
}

// One page unit (0.01 inch, y upward) is two dots, as cover pages are drawn.
void PageMapping(HDC dc) {
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExt(dc, 100, -100);
  SetViewportExt(dc, 200, 200);
}

HFONT Arial(int16_t height, int16_t weight = 400) {
  LOGFONT lf;
  lf.lfHeight = height;
  lf.lfWeight = weight;
  std::strcpy(lf.lfFaceName, "Arial");
  return CreateFontIndirect(&lf);
}

// Every kind of call a picture of a cover page object makes, in page units.
void DrawScene(HDC dc) {
  const HPEN thick = CreatePen(PS_SOLID, 3, 0);
  const HPEN dashed = CreatePen(PS_DASH, 1, 0);
  const HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, 0);
  const HGDIOBJ old_pen = SelectObject(dc, thick);
  const HGDIOBJ old_brush = SelectObject(dc, hatch);
  Rectangle(dc, 50, -40, 350, -240);
  Ellipse(dc, 400, -40, 700, -240);
  const POINT triangle[] = {{100, -300}, {300, -500}, {50, -480}};
  Polygon(dc, triangle, 3);
  SelectObject(dc, dashed);
  MoveTo(dc, 400, -300);
  LineTo(dc, 750, -520);
  const POINT zigzag[] = {{400, -540}, {450, -500}, {500, -540}, {550, -500}};
  Polyline(dc, zigzag, 4);
  SelectObject(dc, thick);
  DeleteObject(dashed);
  SelectObject(dc, GetStockObject(GRAY_BRUSH));
  RoundRect(dc, 50, -560, 250, -660, 40, 40);
  Arc(dc, 300, -560, 400, -660, 400, -610, 300, -610);
  Pie(dc, 420, -560, 520, -660, 520, -610, 470, -560);
  Chord(dc, 540, -560, 640, -660, 640, -610, 540, -610);
  PatBlt(dc, 660, -560, 60, -40, PATCOPY);
  const RECT box{50, -680, 300, -720};
  FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // A pattern brush: a one-bit checker in the text and background colours.
  const uint8_t checker[] = {0xCC, 0, 0xCC, 0, 0x33, 0, 0x33, 0, 0xCC, 0, 0xCC, 0, 0x33, 0, 0x33, 0};
  const HBITMAP pattern_bits = CreateBitmap(8, 8, 1, 1, checker);
  const HBRUSH pattern = CreatePatternBrush(pattern_bits);
  DeleteObject(pattern_bits);
  const HGDIOBJ plain = SelectObject(dc, pattern);
  Rectangle(dc, 320, -680, 480, -720);
  SelectObject(dc, plain);
  DeleteObject(pattern);
  SetPixel(dc, 10, -10, 0);
  SetPixel(dc, 790, -1040, 0);

  const HFONT body = Arial(-12);
  const HFONT title = Arial(-24, 700);
  const HGDIOBJ old_font = SelectObject(dc, title);
  SetBkMode(dc, TRANSPARENT);
  TextOut(dc, 60, -740, "Velmira cover page", 18);
  SelectObject(dc, body);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(255, 255, 255));
  const RECT clip{60, -790, 200, -810};
  ExtTextOut(dc, 60, -790, ETO_CLIPPED | ETO_OPAQUE, &clip, "Clipped to its box and beyond", 29, nullptr);
  SetTextAlign(dc, TA_CENTER | TA_BASELINE);
  TextOut(dc, 400, -850, "Centred", 7);
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  const RECT lines{60, -880, 500, -1000};
  DrawText(dc, "Fax Number", -1, &lines, DT_LEFT | DT_NOCLIP);

  // A bitmap, through a memory context and as a DIB.
  picture::Canvas stamp(40, 20);
  PatBlt(stamp.dc, 0, 0, 20, 10, BLACKNESS);
  PatBlt(stamp.dc, 20, 10, 20, 10, BLACKNESS);
  StretchBlt(dc, 500, -700, 80, -40, stamp.dc, 0, 0, 40, 20, SRCCOPY);
  BitBlt(dc, 600, -720, 40, 20, stamp.dc, 0, 0, NOTSRCCOPY);
  BITMAPINFO info;
  info.bmiHeader.biWidth = 8;
  info.bmiHeader.biHeight = 2;
  info.bmiHeader.biBitCount = 1;
  info.bmiColors[1] = RGBQUAD{255, 255, 255, 0};
  const uint8_t bits[] = {0xF0, 0, 0, 0, 0x0F, 0, 0, 0};
  StretchDIBits(dc, 660, -700, 80, -20, 0, 0, 8, 2, bits, &info, DIB_RGB_COLORS, SRCCOPY);

  SelectObject(dc, old_font);
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(thick);
  DeleteObject(hatch);
  DeleteObject(body);
  DeleteObject(title);
}

HMETAFILE RecordScene() {
  const HDC meta = CreateMetaFile(nullptr);
  if (meta == 0) return 0;
  DrawScene(meta);
  return CloseMetaFile(meta);
}

std::string Command(const std::string& command, int* status) {
  const std::string out = picture::Shell(command + " 2>&1; echo \"rc=$?\"");
  const size_t at = out.rfind("rc=");
  *status = at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 3);
  return out.substr(0, at);
}

TEST(Metafile, PlayedIntoThePageEqualsTheSameCallsDrawnDirectly) {
  std::vector<uint8_t> direct = PackedPage(), played = PackedPage();
  const HDC a = CreateDC("DIB", nullptr, nullptr, direct.data());
  const HDC b = CreateDC("DIB", nullptr, nullptr, played.data());
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  PageMapping(a);
  PageMapping(b);
  DrawScene(a);
  const size_t objects = GdiObjectCount();
  const HMETAFILE mf = RecordScene();
  ASSERT_NE(mf, 0);
  EXPECT_TRUE(PlayMetaFile(b, mf));
  // Playing deletes what it created and leaves the context as it was.
  EXPECT_EQ(GdiObjectCount(), objects);
  DeleteMetaFile(mf);
  const HDC meta = CreateMetaFile(nullptr);
  SetMapMode(meta, MM_TEXT);
  SetTextColor(meta, RGB(255, 0, 0));
  SelectObject(meta, GetStockObject(BLACK_PEN));
  const HMETAFILE state = CloseMetaFile(meta);
  EXPECT_TRUE(PlayMetaFile(b, state));
  DeleteMetaFile(state);
  EXPECT_EQ(GetMapMode(b), MM_ANISOTROPIC);
  EXPECT_EQ(GetTextColor(b), 0u);
  DeleteDC(a);
  DeleteDC(b);

  ASSERT_GT(BlackDots(direct), 20000);  // two blank pages cannot agree
  picture::TempDir dir;
  dir.Write("direct.pbm", PageToPbm(direct));
  dir.Write("played.pbm", PageToPbm(played));
  int status = 0;
  const std::string ae =
      Command("compare -metric AE " + dir.path + "/direct.pbm " + dir.path + "/played.pbm null:", &status);
  EXPECT_EQ(ae, "0") << "compare: " << ae;
  if (getenv("METAFILE_KEEP")) Command("cp " + dir.path + "/*.pbm /tmp/", &status);
}

TEST(Metafile, FileRoundTripKeepsTheRecordsAndTheHeaderCountsThem) {
  picture::TempDir dir;
  const std::string path = dir.path + "/SCENE.WMF";
  const HDC meta = CreateMetaFile(path.c_str());
  ASSERT_NE(meta, 0);
  DrawScene(meta);
  const HMETAFILE written = CloseMetaFile(meta);
  ASSERT_NE(written, 0);
  const HMETAFILE read = GetMetaFile(path.c_str());
  ASSERT_NE(read, 0);
  ASSERT_EQ(GlobalSize(read), GlobalSize(written));
  const auto* p = static_cast<const uint8_t*>(GlobalLock(read));
  const auto* q = static_cast<const uint8_t*>(GlobalLock(written));
  EXPECT_EQ(std::memcmp(p, q, GlobalSize(read)), 0);
  auto le16 = [&](size_t at) { return p[at] | (p[at + 1] << 8); };
  EXPECT_EQ(le16(0), 1);
  EXPECT_EQ(le16(2), 9);
  EXPECT_EQ(le16(4), 0x0300);
  EXPECT_EQ(static_cast<DWORD>(le16(6) | (le16(8) << 16)) * 2, GlobalSize(read));
  // Eight pens, brushes and fonts at most at once (nine were selected, but
  // the dashed pen's slot was freed by its deletion and taken again).
  EXPECT_EQ(le16(10), 8);
  GlobalUnlock(read);
  GlobalUnlock(written);
  // A copy into memory plays as the original does.
  const HMETAFILE copy = CopyMetaFile(read, nullptr);
  EXPECT_NE(copy, 0);
  EXPECT_EQ(GetMetaFileBits(copy), copy);
  EXPECT_EQ(SetMetaFileBits(copy), copy);
  DeleteMetaFile(copy);
  // As CF_METAFILEPICT carries it.
  const HGLOBAL pict = MetaFilePictBlock(METAFILEPICT{MM_ANISOTROPIC, 6000, -600, read});
  METAFILEPICT back;
  ASSERT_TRUE(ReadMetaFilePict(pict, &back));
  EXPECT_EQ(back.mm, MM_ANISOTROPIC);
  EXPECT_EQ(back.xExt, 6000);
  EXPECT_EQ(back.yExt, -600);
  EXPECT_EQ(back.hMF, read);
  const auto* raw = static_cast<const uint8_t*>(GlobalLock(pict));
  EXPECT_EQ(raw[2] | (raw[3] << 8), 6000);
  GlobalUnlock(pict);
  GlobalFree(pict);
  EXPECT_FALSE(ReadMetaFilePict(0, &back));
  DeleteMetaFile(read);
  DeleteMetaFile(written);
}

// Numbers of an SVG attribute, in document order.
std::vector<double> Attribute(const std::string& svg, const std::string& name) {
  std::vector<double> out;
  const std::regex re(" " + name + "=\"(-?[0-9.]+)\"");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), re); it != std::sregex_iterator(); ++it)
    out.push_back(std::stod((*it)[1]));
  return out;
}

// A text object's picture as its server draws it: its own box as window
// and viewport extent, text from the top left.
void DrawTextBox(HDC dc) {
  SetBkMode(dc, TRANSPARENT);
  const HFONT font = Arial(-16);
  const HGDIOBJ old = SelectObject(dc, font);
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, 0, 0, 236, 24);
  TextOut(dc, 2, 2, "Quarterly figures", 17);
  SelectObject(dc, old);
  DeleteObject(font);
}

HMETAFILE TextPicture() {
  const HDC meta = CreateMetaFile(nullptr);
  SetMapMode(meta, MM_ANISOTROPIC);
  SetWindowOrg(meta, 0, 0);
  SetWindowExt(meta, 236, 24);
  SetViewportExt(meta, 236, 24);
  DrawTextBox(meta);
  return CloseMetaFile(meta);
}

TEST(Metafile, Wmf2svgReadsWhatWeWriteWithItsTextsAndCoordinates) {
  picture::TempDir dir;
  // The scene (every record kind we write) and a picture of distinct
  // rectangles and texts in a mapping of its own, as object servers make.
  const std::string scene = dir.path + "/SCENE.WMF", boxes = dir.path + "/BOXES.WMF";
  HDC meta = CreateMetaFile(scene.c_str());
  ASSERT_NE(meta, 0);
  DrawScene(meta);
  DeleteMetaFile(CloseMetaFile(meta));

  struct Box {
    int16_t left, top, right, bottom;
  };
  const Box kBoxes[] = {{0, 0, 1000, 600}, {100, 50, 300, 250}, {420, 130, 910, 170}, {37, 480, 611, 577}};
  const char* kTexts[] = {"@To", "Subject: quarterly figures", "Page 1 of 3"};
  const int16_t kTextX[] = {120, 450, 60};
  meta = CreateMetaFile(boxes.c_str());
  ASSERT_NE(meta, 0);
  SetMapMode(meta, MM_ANISOTROPIC);
  SetWindowOrg(meta, 0, 0);
  SetWindowExt(meta, 1000, 600);
  SetViewportExt(meta, 1000, 600);
  SelectObject(meta, GetStockObject(NULL_BRUSH));
  for (const Box& b : kBoxes) Rectangle(meta, b.left, b.top, b.right, b.bottom);
  const POINT kLine[] = {{100, 100}, {200, 300}, {400, 150}, {933, 41}};
  Polyline(meta, kLine, 4);
  Ellipse(meta, 500, 300, 700, 500);
  const HFONT font = Arial(-20);
  SelectObject(meta, font);
  SetBkMode(meta, TRANSPARENT);
  for (size_t i = 0; i < 3; ++i)
    TextOut(meta, kTextX[i], static_cast<int16_t>(300 + 60 * i), kTexts[i], static_cast<int16_t>(std::strlen(kTexts[i])));
  DeleteMetaFile(CloseMetaFile(meta));
  DeleteObject(font);

  // A text object's picture, copied from memory into a file.
  const HMETAFILE text_picture = TextPicture();
  const std::string note = dir.path + "/NOTE.WMF";
  DeleteMetaFile(CopyMetaFile(text_picture, note.c_str()));
  DeleteMetaFile(text_picture);
  int status = -1;
  Command("wmf2svg -o " + dir.path + "/note.svg " + note, &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(picture::Shell("cat " + dir.path + "/note.svg").find("Quarterly figures"), std::string::npos);

  const std::string out = Command("wmf2svg -o " + dir.path + "/scene.svg " + scene, &status);
  EXPECT_EQ(status, 0) << out;
  std::string svg = picture::Shell("cat " + dir.path + "/scene.svg");
  for (const char* text : {"Velmira cover page", "Centred", "Fax Number"})
    EXPECT_NE(svg.find(text), std::string::npos) << text;

  Command("wmf2svg -o " + dir.path + "/boxes.svg " + boxes, &status);
  ASSERT_EQ(status, 0);
  svg = picture::Shell("cat " + dir.path + "/boxes.svg");
  for (const char* text : kTexts) EXPECT_NE(svg.find(text), std::string::npos) << text;
  // Its coordinates are ours under one scale and offset per axis: fitted
  // on the first rectangle, every other edge must land where the scale puts it.
  const std::vector<double> x = Attribute(svg, "x"), y = Attribute(svg, "y"), w = Attribute(svg, "width"),
                            h = Attribute(svg, "height");
  ASSERT_GE(x.size(), 4u);
  ASSERT_GE(w.size(), 5u);  // the svg element's own width comes first
  const double sx = w[1] / 1000.0, ox = x[0], sy = h[1] / 600.0, oy = y[0];
  ASSERT_GT(sx, 0.1);
  for (size_t i = 1; i < 4; ++i) {
    const Box& b = kBoxes[i];
    EXPECT_NEAR(x[i], ox + b.left * sx, 0.01 * 1000 * sx) << "box " << i;
    EXPECT_NEAR(y[i], oy + b.top * sy, 0.01 * 600 * sy) << "box " << i;
    EXPECT_NEAR(w[i + 1], (b.right - b.left) * sx, 0.01 * 1000 * sx) << "box " << i;
    EXPECT_NEAR(h[i + 1], (b.bottom - b.top) * sy, 0.01 * 600 * sy) << "box " << i;
  }
  const std::regex points("points=\"([^\"]*)\"");
  std::smatch found;
  ASSERT_TRUE(std::regex_search(svg, found, points));
  std::vector<double> xy;
  const std::string list = found[1];
  const std::regex number("-?[0-9.]+");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), number); it != std::sregex_iterator(); ++it)
    xy.push_back(std::stod(it->str()));
  ASSERT_EQ(xy.size(), 8u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(xy[2 * i], ox + kLine[i].x * sx, 0.01 * 1000 * sx) << "point " << i;
    EXPECT_NEAR(xy[2 * i + 1], oy + kLine[i].y * sy, 0.01 * 600 * sy) << "point " << i;
  }
  const std::vector<double> cx = Attribute(svg, "cx"), cy = Attribute(svg, "cy"), rx = Attribute(svg, "rx");
  ASSERT_EQ(cx.size(), 1u);
  EXPECT_NEAR(cx[0], ox + 600 * sx, 0.01 * 1000 * sx);
  EXPECT_NEAR(cy[0], oy + 400 * sy, 0.01 * 600 * sy);
  EXPECT_NEAR(rx[0], 100 * sx, 0.01 * 1000 * sx);
  // Texts: their x in the translation of their transform.
  const std::regex matrix("transform=\"matrix\\([^ ]+ [^ ]+ [^ ]+ [^ ]+ (-?[0-9.]+) (-?[0-9.]+)\\)\"");
  std::vector<double> tx;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), matrix); it != std::sregex_iterator(); ++it)
    tx.push_back(std::stod((*it)[1]));
  ASSERT_EQ(tx.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(tx[i], ox + kTextX[i] * sx, 0.01 * 1000 * sx) << kTexts[i];
}

TEST(Metafile, ContextAnswersAsA96DpiDisplayThroughItsMapping) {
  const HDC meta = CreateMetaFile(nullptr);
  picture::Canvas screen(8, 8);
  ASSERT_NE(meta, 0);
  EXPECT_TRUE(IsMetaFileDC(meta));
  EXPECT_FALSE(IsMetaFileDC(screen.dc));
  EXPECT_EQ(GetDeviceCaps(meta, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(meta, LOGPIXELSY), 96);
  EXPECT_EQ(GetDeviceCaps(meta, TECHNOLOGY), DT_METAFILE);
  EXPECT_EQ(GetDeviceCaps(screen.dc, TECHNOLOGY), DT_RASDISPLAY);
  const HFONT font = Arial(-12 * 96 / 72);
  for (HDC dc : {meta, screen.dc}) {
    SelectObject(dc, font);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExt(dc, 100, 100);
    SetViewportExt(dc, 200, 200);  // two device pixels a unit
  }
  const DWORD on_meta = GetTextExtent(meta, "Velmira", 7);
  const DWORD on_screen = GetTextExtent(screen.dc, "Velmira", 7);
  EXPECT_GT(LOWORD(on_meta), 20);
  EXPECT_EQ(on_meta, on_screen);
  TEXTMETRIC a, b;
  ASSERT_TRUE(GetTextMetrics(meta, &a));
  ASSERT_TRUE(GetTextMetrics(screen.dc, &b));
  EXPECT_EQ(a.tmHeight, b.tmHeight);
  SelectObject(screen.dc, 0);
  DeleteMetaFile(CloseMetaFile(meta));
  DeleteObject(font);
  // A closed metafile context is no context any more.
  EXPECT_EQ(CloseMetaFile(meta), 0);
  EXPECT_FALSE(IsMetaFileDC(meta));
}

TEST(Metafile, PlayedIntoAnItemsRectangleOnThePage) {
  std::vector<uint8_t> played = PackedPage(), direct = PackedPage();
  const HDC a = CreateDC("DIB", nullptr, nullptr, played.data());
  const HDC b = CreateDC("DIB", nullptr, nullptr, direct.data());
  PageMapping(a);
  const HMETAFILE mf = TextPicture();
  // The item's rectangle in page units (y upward): 236 by 24 at (100, -100).
  const RECT item{100, -100, 336, -124};
  ASSERT_TRUE(PlayMetaFileInRect(a, mf, &item));
  EXPECT_EQ(GetMapMode(a), MM_ANISOTROPIC);
  EXPECT_EQ(GetWindowExt(a), static_cast<DWORD>(MAKELPARAM(100, static_cast<WORD>(-100))));
  // The same calls with the mapping the rectangle gives: 2 dots a unit at
  // (200, 200).
  SetMapMode(b, MM_ANISOTROPIC);
  SetWindowExt(b, 236, 24);
  SetViewportOrg(b, 200, 200);
  SetViewportExt(b, 472, 48);
  DrawTextBox(b);
  EXPECT_GT(BlackDots(played), 1000);
  EXPECT_EQ(played, direct);
  // The frame's corners where the rectangle puts them.
  auto black = [&](int x, int y) {
    return !((played[48 + static_cast<size_t>(kPageH - 1 - y) * (kPageW / 8) + x / 8] >> (7 - x % 8)) & 1);
  };
  EXPECT_TRUE(black(200, 200));
  EXPECT_TRUE(black(671, 247));
  EXPECT_FALSE(black(199, 199));
  EXPECT_FALSE(black(672, 248));
  DeleteDC(a);
  DeleteDC(b);
  DeleteMetaFile(mf);
}

struct Filter {
  int seen = 0;
  int stop_after = 1000;
};

int16_t SkipRectangles(HDC dc, HANDLETABLE* table, const METARECORD* record, int16_t objects, LPARAM data) {
  auto* f = reinterpret_cast<Filter*>(data);
  if (++f->seen > f->stop_after) return 0;
  if (record->rdFunction != 0x041B) PlayMetaFileRecord(dc, table, record, static_cast<UINT>(objects));
  return 1;
}

TEST(Metafile, EnumeratedRecordsArePlayedOrLeftOutByTheCaller) {
  const HMETAFILE mf = TextPicture();
  picture::Canvas canvas(240, 30);
  Filter all;
  const size_t objects = GdiObjectCount();
  EXPECT_TRUE(EnumMetaFile(canvas.dc, mf, SkipRectangles, reinterpret_cast<LPARAM>(&all)));
  EXPECT_EQ(all.seen, 12);  // mapping 4, mode, font and brush made and selected, rectangle, text, the font deleted
  const std::vector<std::string> rows = canvas.Rows();
  EXPECT_EQ(rows[0].find('1'), std::string::npos);  // no frame
  EXPECT_GT(picture::Ink(rows), 50);                // the text
  EXPECT_EQ(GdiObjectCount(), objects);
  Filter early;
  early.stop_after = 3;
  EXPECT_FALSE(EnumMetaFile(canvas.dc, mf, SkipRectangles, reinterpret_cast<LPARAM>(&early)));
  DeleteMetaFile(mf);
}

// A metafile's bytes as a block.
HMETAFILE Block(const std::vector<uint8_t>& bytes) {
  const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes.size()));
  std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  return h;
}

TEST(Metafile, BrokenMetafilesAreRefusedOrStopWhereTheyBreak) {
  const HDC meta = CreateMetaFile(nullptr);
  Rectangle(meta, 2, 2, 10, 10);
  const HMETAFILE good = CloseMetaFile(meta);
  std::vector<uint8_t> bytes(GlobalSize(good));
  std::memcpy(bytes.data(), GlobalLock(good), bytes.size());
  GlobalUnlock(good);
  DeleteMetaFile(good);
  ASSERT_EQ(bytes.size(), 18u + 14u + 6u);  // header, RECTANGLE, end

  struct Case {
    const char* what;
    size_t at;          // byte changed (or the size cut, for `cut`)
    uint8_t value;
    bool cut;
    BOOL played;        // PlayMetaFile's answer
    bool drawn;         // the rectangle reached the bitmap
  };
  const Case kCases[] = {
      {"intact", 0, 1, false, 1, true},
      {"wrong header size", 2, 8, false, 0, false},
      {"wrong version", 5, 0x07, false, 0, false},
      {"record size past the end", 18, 0xF0, false, 0, false},
      {"record size below three words", 18, 2, false, 0, false},
      {"no end record", 32, 0, true, 0, true},
      {"header only, cut", 10, 0, true, 0, false},
      {"unknown record skipped", 22, 0x77, false, 1, false},
  };
  for (const Case& c : kCases) {
    std::vector<uint8_t> b = bytes;
    if (c.cut) b.resize(c.at);
    else b[c.at] = c.value;
    picture::Canvas canvas(16, 16);
    const HMETAFILE mf = Block(b);
    EXPECT_EQ(PlayMetaFile(canvas.dc, mf), c.played) << c.what;
    EXPECT_EQ(canvas.Rows()[2][2] == '1', c.drawn) << c.what;
    GlobalFree(mf);
  }
  EXPECT_EQ(SetMetaFileBits(0), 0);
  EXPECT_EQ(PlayMetaFile(0, 0), 0);
}

TEST(Metafile, FilesThatAreNoMetafilesAreRefused) {
  picture::TempDir dir;
  dir.Write("EMPTY.WMF", "");
  dir.Write("TEXT.WMF", "This is no metafile at all, just words.");
  // A placeable header in front of a good metafile is skipped.
  std::string placeable(22, '\0');
  placeable[0] = '\xD7';
  placeable[1] = '\xCD';
  placeable[2] = '\xC6';
  placeable[3] = '\x9A';
  const HDC meta = CreateMetaFile(nullptr);
  Rectangle(meta, 0, 0, 4, 4);
  const HMETAFILE mf = CloseMetaFile(meta);
  const std::string body(static_cast<const char*>(GlobalLock(mf)), GlobalSize(mf));
  GlobalUnlock(mf);
  DeleteMetaFile(mf);
  dir.Write("PLACED.WMF", placeable + body);
  EXPECT_EQ(GetMetaFile((dir.path + "/EMPTY.WMF").c_str()), 0);
  EXPECT_EQ(GetMetaFile((dir.path + "/TEXT.WMF").c_str()), 0);
  EXPECT_EQ(GetMetaFile((dir.path + "/NONE.WMF").c_str()), 0);
  const HMETAFILE placed = GetMetaFile((dir.path + "/PLACED.WMF").c_str());
  EXPECT_NE(placed, 0);
  EXPECT_EQ(GlobalSize(placed), body.size());
  DeleteMetaFile(placed);
  EXPECT_EQ(CreateMetaFile((dir.path + "/NO/SUCH/DIR.WMF").c_str()), 0);
}

}  // namespace
