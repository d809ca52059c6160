// UNIDRV, the universal printer driver as a minidriver's module calls it by
// ordinal. It reads the minidriver's printer description (the table of
// resource type 257 and the device fonts of type 258), keeps the page that
// GDI draws into (one bit, set bit white, rows top first, whole 16-bit
// words), and at each page end hands the page to the minidriver's band
// callback in bands of two 64 KiB segments (none for a page left white),
// then clears it. Landscape pages
// are drawn landscape and handed over as landscape bands (mode 1), their
// scan lines bottom row first: the minidriver's turn of the collected rows
// (dot x of row y to dot y of row x) then gives the page turned a quarter
// clockwise. The printer's data stream, a two-byte command for each page
// and document, goes to the output port the job names (NUL for the fax
// printer's jobs). Drawing calls that GDI makes itself on this layer answer
// that the device does not do them.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/unidrv/device_record.h"
#include "platform/unidrv/minidriver_tables.h"
#include "platform/unidrv/unidrv_entries.h"
#include "platform/win16/files.h"
#include "platform/win16/modules.h"
#include "platform/win16/printing.h"
#include "platform/win16/profile.h"

using namespace win16;

namespace unidrv {
namespace {

// What the driver keeps for one enabled device. UNIENABLE allocates it and stores its address in
// the device record, UNIDISABLE frees it, and the other entry points reach it through StateOf.
struct DeviceState {
  PrinterDescription description;
  DumpProc dump = nullptr;
  // In dots, already swapped for landscape; stride is the bytes of one scan line, an even number.
  int width = 0, height = 0, stride = 0;
  bool landscape = false;
  // The record's bitmap header points straight into this buffer, so it must not be resized while
  // the device is enabled. Clearing it in place keeps the pointer good.
  std::vector<uint8_t> page;
  std::vector<uint8_t> band;
  bool in_document = false;
  // Set between the NEXTBAND that offers the page and the one that ends it.
  bool band_started = false;
  // HFILE_ERROR stands for no open port; WriteCommand and ClosePort both test for it.
  HFILE output = HFILE_ERROR;
  std::vector<uint8_t> command;  // the placeholder command the table gives
};

struct Settings {
  int orientation = DMORIENT_PORTRAIT;
  int paper = DMPAPER_A4;
};

// Fails only when the table is missing or refused. `command` may be null for callers that send
// nothing to the printer; it is left alone when the table names no command.
bool LoadDescription(HINSTANCE module, PrinterDescription& d, std::vector<uint8_t>* command) {
  const Resource* t = FindModuleResource(module, kTableResourceType, 1);
  if (t == nullptr || !ReadTable(static_cast<const uint8_t*>(t->data), t->size, d, nullptr)) return false;
  if (command != nullptr) {
    // The model's init command: a length byte and its bytes.
    const auto* bytes = static_cast<const uint8_t*>(t->data);
    // The model is section 0, so the first word of the directory is its offset. ReadTable has
    // already found a whole model entry there, which keeps the next read inside the table.
    const size_t model = records::Le16(records::ConstBytes(bytes, t->size), table::kDirectory);
    const size_t at = records::Le16(records::ConstBytes(bytes, t->size), model + table::kModelInit.offset);
    // The command offset itself has not been checked by ReadTable: 0 means none, and both the
    // length byte and the bytes it counts must lie within the resource.
    if (at > 0 && at < t->size && at + 1 + bytes[at] <= t->size) command->assign(bytes + at + 1, bytes + at + 1 + bytes[at]);
  }
  // Font ids must run from 1 without a gap, since the first missing id ends the search. A font
  // that ReadFont refuses is skipped and does not stop the others.
  for (UINT id = 1; id <= 32; ++id) {
    const Resource* f = FindModuleResource(module, kFontResourceType, id);
    if (f == nullptr) break;
    DeviceFont font;
    if (ReadFont(static_cast<const uint8_t*>(f->data), f->size, font, nullptr)) d.fonts.push_back(font);
  }
  return true;
}

// The name is "device,port", with a null part taken as empty. Reading and writing the settings
// both go through here, so that they meet in the same section.
std::string SectionOf(const char* device, const char* port) {
  return std::string(device == nullptr ? "" : device) + "," + (port == nullptr ? "" : port);
}

// The printer's settings: WIN.INI's section for the printer and port (as
// ExtDeviceMode keeps them), then the fields the DEVMODE sets.
Settings CurrentSettings(const char* device, const char* port, const DEVMODE* dm) {
  Settings s;
  const std::string section = SectionOf(device, port);
  s.orientation = static_cast<int>(GetProfileInt(section.c_str(), "Orientation", DMORIENT_PORTRAIT));
  s.paper = static_cast<int>(GetProfileInt(section.c_str(), "Paper Size", DMPAPER_A4));
  // A DEVMODE up to four bytes shorter than the structure is still read; anything shorter is
  // ignored whole and the profile's settings stand.
  if (dm != nullptr && dm->dmSize >= sizeof(DEVMODE) - 4) {
    if ((dm->dmFields & DM_ORIENTATION) && (dm->dmOrientation == DMORIENT_PORTRAIT || dm->dmOrientation == DMORIENT_LANDSCAPE))
      s.orientation = dm->dmOrientation;
    // The code is taken as it comes; PaperOf deals with one the printer does not have.
    if (dm->dmFields & DM_PAPERSIZE) s.paper = dm->dmPaperSize;
  }
  // The profile may hold any number, so everything but landscape becomes portrait.
  if (s.orientation != DMORIENT_LANDSCAPE) s.orientation = DMORIENT_PORTRAIT;
  return s;
}

// An unknown code falls back to the first paper, so callers that need an exact match must compare
// the code themselves. The pointer leads into d and lasts only as long as its paper list.
const PaperSize* PaperOf(const PrinterDescription& d, int code) {
  for (const PaperSize& p : d.papers)
    if (p.code == code) return &p;
  return d.papers.empty() ? nullptr : &d.papers.front();
}

// The mark tells a device record from a memory bitmap, whose first word is 0, before the state
// pointer is read. After UNIDISABLE the stored pointer is null, so a disabled record gives null
// too.
DeviceState* StateOf(void* record) {
  if (record == nullptr || Get<uint16_t>(record, kMarkAt) != kDeviceMark) return nullptr;
  return Get<DeviceState*>(record, kStateAt);
}

// Points the record's bitmap header at a buffer without taking it over. The page is described as
// one run (all its lines in one segment, index 0), a band as segments 64 KiB apart (index 1).
void DescribeSurface(void* record, uint8_t* bits, int width, int lines, int stride, int per_segment,
                     int segment_index) {
  uint8_t* h = HeaderOf(record);
  Put<int16_t>(h, devbitmap::kType, 0);
  Put<int16_t>(h, devbitmap::kWidth, static_cast<int16_t>(width));
  Put<int16_t>(h, devbitmap::kHeight, static_cast<int16_t>(lines));
  Put<int16_t>(h, devbitmap::kWidthBytes, static_cast<int16_t>(stride));
  h[devbitmap::kPlanes] = 1;
  h[devbitmap::kBitsPixel] = 1;
  Put<uint8_t*>(h, devbitmap::kBits, bits);
  Put<uint32_t>(h, devbitmap::kWidthPlanes, static_cast<uint32_t>(stride) * static_cast<uint32_t>(lines));
  Put<void*>(h, devbitmap::kPDevice, record);
  Put<int16_t>(h, devbitmap::kSegmentIndex, static_cast<int16_t>(segment_index));
  Put<int16_t>(h, devbitmap::kScanSegment, static_cast<int16_t>(per_segment));
  Put<int16_t>(h, devbitmap::kFillBytes, 0);
}

void WriteCommand(DeviceState& s) {
  if (s.output != HFILE_ERROR && !s.command.empty())
    _lwrite(s.output, s.command.data(), static_cast<UINT>(s.command.size()));
}

// Hands the page to the band callback and clears it. A page nothing was
// drawn on (all white) gives no band.
void DumpPage(void* record, DeviceState& s) {
  // The page starts out as 0xFF including the padding at the end of each line, so a single black
  // dot is enough to make this false.
  const bool blank = std::all_of(s.page.begin(), s.page.end(), [](uint8_t b) { return b == 0xFF; });
  // The port still gets its command for a blank page. The header has not been moved and the page
  // is already white, so nothing else needs restoring.
  if (blank) {
    WriteCommand(s);
    return;
  }
  // Only whole scan lines go into a segment. An A4 line of 208 bytes gives 65536 / 208 = 315
  // lines, so a band has 630 and the 2338 lines of the page make four bands, the last with 448.
  const int per_segment = static_cast<int>(kSegmentBytes / static_cast<uint32_t>(s.stride));
  const int band_lines = 2 * per_segment;
  // Filled once for the page, not for each band. Behind a short last band the rows of the band
  // before it remain, and the header's height is what keeps them out.
  s.band.assign(2 * kSegmentBytes, 0xFF);
  for (int first = 0; first < s.height; first += band_lines) {
    const int lines = std::min(band_lines, s.height - first);
    for (int i = 0; i < lines; ++i) {
      // In landscape the rows are taken from the bottom up over the whole page: with 1654 rows,
      // the first row of the first band is row 1653.
      const int row = s.landscape ? s.height - 1 - (first + i) : first + i;
      // A row never crosses a segment boundary. With 315 lines of 208 bytes, row 315 goes to byte
      // 65536 and not to 65520; the 16 bytes between stay unused.
      uint8_t* dst = s.band.data() + static_cast<size_t>(i / per_segment) * kSegmentBytes +
                     static_cast<size_t>(i % per_segment) * s.stride;
      std::memcpy(dst, s.page.data() + static_cast<size_t>(row) * s.stride, s.stride);
    }
    DescribeSurface(record, s.band.data(), s.width, lines, s.stride, per_segment, 1);
    POINT cursor;
    // The band's first line, counted in the order of handing over, so in landscape it is a
    // distance from the bottom of the page.
    cursor.y = static_cast<int16_t>(first);
    if (s.dump != nullptr) s.dump(record, &cursor, s.landscape ? 1 : 0);
  }
  // The header still describes the last band here. It has to point at the page again before GDI
  // draws the next one.
  DescribeSurface(record, s.page.data(), s.width, s.height, s.stride, s.height, 0);
  std::fill(s.page.begin(), s.page.end(), 0xFF);
  WriteCommand(s);
}

// Resetting the handle lets this be called again with no port open, as UNIDISABLE does after
// ENDDOC.
void ClosePort(DeviceState& s) {
  if (s.output != HFILE_ERROR) _lclose(s.output);
  s.output = HFILE_ERROR;
}

// Names the same escapes that UNICONTROL handles. A new case there needs its entry here, or
// QUERYESCSUPPORT will deny it.
bool Supported(int16_t escape) {
  switch (escape) {
    case NEWFRAME: case ABORTDOC: case NEXTBAND: case QUERYESCSUPPORT: case SETABORTPROC:
    case STARTDOC: case ENDDOC: case GETPHYSPAGESIZE: case GETPRINTINGOFFSET: case GETSCALINGFACTOR:
    case FLUSHOUTPUT: case DRAFTMODE:
      return true;
  }
  return false;
}

// Clamps instead of wrapping: 40000 becomes 32767, not a negative size.
int16_t Word16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

}  // namespace
}  // namespace unidrv

using namespace unidrv;

extern "C" {

// Called in two ways. With bit 0 of style set, `device` is a GDIINFO to be filled and its size is
// returned; otherwise `device` is the record to set up and 1 is returned. Both work out paper and
// orientation from the same arguments, so the sizes reported match the page allocated later as
// long as the settings do not change between the calls. 0 means failure.
UINT UNIENABLE(void* device, UINT style, const char* device_type, const char* output, const void* data,
               const MiniDriverRecord* mini) {
  if (device == nullptr || mini == nullptr) return 0;
  PrinterDescription d;
  std::vector<uint8_t> command;
  if (!LoadDescription(mini->module, d, &command)) return 0;
  const Settings settings = CurrentSettings(device_type, output, static_cast<const DEVMODE*>(data));
  const PaperSize* paper = PaperOf(d, settings.paper);
  if (paper == nullptr) return 0;
  const bool landscape = settings.orientation == DMORIENT_LANDSCAPE;
  // Papers are described in portrait, so landscape swaps the two sides here, once, and everything
  // after works with the turned size.
  const int width = landscape ? paper->height : paper->width;
  const int height = landscape ? paper->width : paper->height;
  if (style & 1) {
    auto* info = static_cast<uint8_t*>(device);
    std::memset(info, 0, gdiinfo::kSize);
    auto put = [&](size_t at, int v) { Put<int16_t>(info, at, Word16(v)); };
    put(gdiinfo::kVersion, 0x30A);
    put(gdiinfo::kTechnology, DT_RASPRINTER);
    // Millimetres, as dots x 25.4 / dpi in whole numbers: 1654 x 254 / 2000 gives 210 for the
    // width of A4.
    put(gdiinfo::kHorzSize, width * 254 / (d.dpi_x * 10));
    put(gdiinfo::kVertSize, height * 254 / (d.dpi_y * 10));
    put(gdiinfo::kHorzRes, width);
    put(gdiinfo::kVertRes, height);
    put(gdiinfo::kBitsPixel, 1);
    put(gdiinfo::kPlanes, 1);
    put(gdiinfo::kNumBrushes, -1);
    put(gdiinfo::kNumPens, 5);
    put(gdiinfo::kNumFonts, static_cast<int>(d.fonts.size()));
    put(gdiinfo::kNumColors, 2);
    // The bytes to allocate for the device record; the set-up call below clears and fills exactly
    // this many.
    put(gdiinfo::kDeviceSize, static_cast<int>(kRecordSize));
    put(gdiinfo::kRaster, RC_BITBLT | RC_BANDING | RC_DI_BITMAP | RC_STRETCHBLT | RC_STRETCHDIB);
    put(gdiinfo::kAspectX, d.dpi_x);
    put(gdiinfo::kAspectY, d.dpi_y);
    put(gdiinfo::kAspectXY, 283);  // the diagonal of a 200 x 200 dot square
    put(gdiinfo::kStyleLen, 2 * d.dpi_x / 10);
    put(gdiinfo::kLogPixelsX, d.dpi_x);
    put(gdiinfo::kLogPixelsY, d.dpi_y);
    put(gdiinfo::kDCManage, 0);
    return gdiinfo::kSize;
  }
  auto state = std::make_unique<DeviceState>();
  state->description = d;
  state->command = command;
  state->dump = mini->dump;
  state->landscape = landscape;
  state->width = width;
  state->height = height;
  // Rounded up to whole 16-bit words: 1654 dots need 104 words, 208 bytes.
  state->stride = ((width + 15) / 16) * 2;
  state->page.assign(static_cast<size_t>(state->stride) * height, 0xFF);
  // Clearing comes before the fields are set. It also leaves the minidriver's handle and pointer
  // at zero.
  std::memset(device, 0, kRecordSize);
  Put<uint16_t>(device, kMarkAt, kDeviceMark);
  Put<uint16_t>(device, kHeaderOffsetAt, static_cast<uint16_t>(kHeaderAt));
  DescribeSurface(device, state->page.data(), width, height, state->stride, height, 0);
  // Ownership passes to the record at this point; until then the unique_ptr would free the state.
  Put<DeviceState*>(device, kStateAt, state.release());
  return 1;
}

// Closes a port left open by an unfinished document. The null put back makes a second call return
// at once.
void UNIDISABLE(void* device) {
  DeviceState* s = StateOf(device);
  if (s == nullptr) return;
  ClosePort(*s);
  delete s;
  Put<DeviceState*>(device, kStateAt, nullptr);
}

// Returns 1 for an escape it handles, 0 for one it does not know and SP_ERROR when the record has
// no state.
int16_t UNICONTROL(void* device, int16_t escape, const void* in, void* out) {
  DeviceState* s = StateOf(device);
  if (s == nullptr) return SP_ERROR;
  switch (escape) {
    case STARTDOC: {
      // For this escape the DOCINFO arrives in `out`, although it is input.
      const auto* info = static_cast<const DOCINFO*>(out);
      std::string port = info != nullptr && info->lpszOutput != nullptr ? info->lpszOutput : "nul";
      // A port name with a colon other than a DOS device discards, as NUL.
      if (!port.empty() && port.back() == ':') {
        // "LPT1:" becomes "LPT1" and "PRN:" becomes "PRN", while "FILE:" becomes "nul". A name
        // without a colon at its end is used as given, as a file name.
        const std::string name = port.substr(0, port.size() - 1);
        if (strncasecmp(name.c_str(), "LPT", 3) != 0 && strcasecmp(name.c_str(), "PRN") != 0) port = "nul";
        else port = name;
      }
      // A document that was never ended may still hold a port; its handle would be lost when the
      // next line overwrites it.
      ClosePort(*s);
      // If the port cannot be opened, output is HFILE_ERROR and the commands are dropped, while
      // the pages still reach the band callback.
      s->output = _lcreat(port.c_str(), 0);
      s->in_document = true;
      s->band_started = false;
      WriteCommand(*s);
      return 1;
    }
    // Also ends any banding under way, so the next NEXTBAND offers a new page.
    case NEWFRAME:
      DumpPage(device, *s);
      s->band_started = false;
      return 1;
    // The whole page is the one band. The first call returns its rectangle for the application to
    // draw in; the second hands the page over and returns an empty rectangle, which ends the
    // application's loop.
    case NEXTBAND: {
      auto* rect = static_cast<RECT*>(out);
      if (!s->band_started) {
        s->band_started = true;
        if (rect != nullptr) *rect = RECT{0, 0, Word16(s->width), Word16(s->height)};
        return 1;
      }
      DumpPage(device, *s);
      s->band_started = false;
      if (rect != nullptr) *rect = RECT{};
      return 1;
    }
    // Does not hand over a page: that has to be done by NEWFRAME or NEXTBAND before. The command
    // is written first, since it needs the port open.
    case ENDDOC:
      WriteCommand(*s);
      ClosePort(*s);
      s->in_document = false;
      return 1;
    case ABORTDOC:
      // Drops what was drawn without calling the band callback, so the next document starts on a
      // white page.
      std::fill(s->page.begin(), s->page.end(), 0xFF);
      ClosePort(*s);
      s->in_document = false;
      s->band_started = false;
      return 1;
    case QUERYESCSUPPORT:
      return in != nullptr && Supported(*static_cast<const int16_t*>(in)) ? 1 : 0;
    case GETPHYSPAGESIZE:
      if (out != nullptr) *static_cast<POINT*>(out) = POINT{Word16(s->width), Word16(s->height)};
      return 1;
    // The drawing area begins at the corner of the sheet, so there is no offset.
    case GETPRINTINGOFFSET:
      if (out != nullptr) *static_cast<POINT*>(out) = POINT{0, 0};
      return 1;
    // The factors are powers of two, so 0 means a scale of 1.
    case GETSCALINGFACTOR:
      if (out != nullptr) *static_cast<POINT*>(out) = POINT{0, 0};
      return 1;
    // Accepted with nothing to do.
    case SETABORTPROC: case FLUSHOUTPUT: case DRAFTMODE:
      return 1;
  }
  return 0;
}

// GDI draws on the page itself: these drawing entries answer that the
// device does not do the operation.
int16_t UNIBITBLT(void*, int16_t, int16_t, void*, int16_t, int16_t, int16_t, int16_t, DWORD, void*, void*) { return 0; }
int16_t UNIOUTPUT(void*, int16_t, int16_t, POINT*, void*, void*, void*, RECT*) { return 0; }
int16_t UNISTRBLT(void*, int16_t, int16_t, RECT*, const char*, int16_t, void*, void*, void*) { return 0; }
DWORD UNIEXTTEXTOUT(void*, int16_t, int16_t, RECT*, const char*, int16_t, void*, void*, void*, int16_t*, RECT*, UINT) { return 0; }
int16_t UNIREALIZEOBJECT(void*, int16_t, void*, void*, void*) { return 0; }
int16_t UNIENUMOBJ(void*, int16_t, void*, void*) { return 0; }
int16_t UNIDEVICEBITMAPBITS(void*, WORD, WORD, WORD, void*, void*, void*, void*) { return 0; }
int16_t UNICREATEDIBITMAP() { return 0; }
int16_t UNISETDIBITSTODEVICE(void*, WORD, WORD, WORD, WORD, RECT*, void*, void*, void*, void*) { return 0; }
int16_t UNISTRETCHDIB(void*, WORD, WORD, WORD, WORD, WORD, WORD, WORD, WORD, WORD, void*, void*, void*, DWORD, void*, void*, RECT*) { return 0; }

// The physical colour of a logical one: black or white by brightness.
DWORD UNICOLORINFO(void*, DWORD colour, DWORD* physical) {
  // Red is in the low byte, then green, then blue.
  const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  // The sum has to exceed 384: a grey of 128, 128, 128 gives exactly 384 and turns black, 129,
  // 129, 129 turns white.
  const DWORD mapped = r + g + b > 3 * 128 ? 0xFFFFFF : 0;
  if (physical != nullptr) *physical = mapped;
  return mapped;
}

// A pixel of the page: read (colour 0xFFFFFFFF) or set; 0x80000000 outside.
DWORD UNIPIXEL(void* device, int16_t x, int16_t y, DWORD colour, void*) {
  DeviceState* s = StateOf(device);
  if (s == nullptr || x < 0 || y < 0 || x >= s->width || y >= s->height) return 0x80000000;
  // Eight dots a byte, the leftmost in the top bit: x = 10 is in byte 1 under mask 0x20.
  uint8_t& byte = s->page[static_cast<size_t>(y) * s->stride + x / 8];
  const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
  if (colour == 0xFFFFFFFF) return (byte & bit) ? 0xFFFFFF : 0;
  // Setting a dot returns the colour it really got, black or white, not the one asked for.
  const DWORD white = UNICOLORINFO(device, colour, nullptr);
  byte = white ? (byte | bit) : (byte & ~bit);
  return white;
}

// The next pixel of the colour (style bit 1: leftwards) on row y from x;
// -1 when there is none.
int16_t UNISCANLR(void* device, int16_t x, int16_t y, DWORD colour, WORD style) {
  DeviceState* s = StateOf(device);
  if (s == nullptr || y < 0 || y >= s->height) return -1;
  // Mapped to black or white first, because UNIPIXEL reads back only those two values and another
  // colour would never match.
  const DWORD want = UNICOLORINFO(device, colour, nullptr);
  const int step = (style & 2) ? -1 : 1;
  // The dot at x itself is tested first. An x outside the page ends the loop before it starts and
  // gives -1.
  for (int xx = x; xx >= 0 && xx < s->width; xx += step)
    if (UNIPIXEL(device, static_cast<int16_t>(xx), y, 0xFFFFFFFF, nullptr) == want) return static_cast<int16_t>(xx);
  return -1;
}

// The device fonts, each once: the callback gets the face name, its height
// and width in dots, and the data.
int16_t UNIENUMDFONTS(void* device, const char* face, FontCallback callback, void* data) {
  DeviceState* s = StateOf(device);
  if (s == nullptr || callback == nullptr) return 1;
  int16_t result = 1;
  for (const DeviceFont& f : s->description.fonts) {
    // A null or empty face lists every font; otherwise names are compared without regard to case.
    if (face != nullptr && *face != '\0' && strcasecmp(face, f.face.c_str()) != 0) continue;
    // From font units to device dots: a height of 100 at 720 units per inch becomes 100 x 200 /
    // 720 = 27 dots on a 200 dpi page, and a width of 72 becomes 20.
    const int16_t h = Word16(f.height * s->description.dpi_y / f.units_per_inch);
    const int16_t w = Word16(f.width * s->description.dpi_x / f.units_per_inch);
    result = callback(f.face.c_str(), h, w, data);
    // A 0 from the callback stops the listing and is passed on as the result.
    if (result == 0) break;
  }
  return result;
}

// Widths in dots of the first device font's characters first..last.
int16_t UNIGETCHARWIDTH(void* device, int16_t* widths, uint8_t first, uint8_t last, void*, void*, void*) {
  DeviceState* s = StateOf(device);
  if (s == nullptr || widths == nullptr || s->description.fonts.empty() || first > last) return 0;
  const DeviceFont& f = s->description.fonts.front();
  // Every character gets the font's one width, and widths needs last - first + 1 places. The
  // counter is an int because an 8-bit one could never pass a last of 255.
  for (int c = first; c <= last; ++c) widths[c - first] = Word16(f.width * s->description.dpi_x / f.units_per_inch);
  return 1;
}

// Works out the settings once, then returns them (DM_COPY), stores them (DM_UPDATE) or both, as
// the mode bits ask. -1 means failure.
int16_t UNIEXTDEVICEMODE(HWND, HINSTANCE driver, DEVMODE* out, const char* device, const char* port,
                         const DEVMODE* in, const char* /*profile*/, UINT mode) {
  // Mode 0 asks only how large a DEVMODE to provide.
  if (mode == 0) return static_cast<int16_t>(sizeof(DEVMODE));
  PrinterDescription d;
  if (!LoadDescription(driver, d, nullptr)) return -1;
  // The caller's DEVMODE counts only with DM_MODIFY; without it the stored settings are used
  // alone.
  Settings s = CurrentSettings(device, port, (mode & DM_MODIFY) ? in : nullptr);
  // PaperOf hides an unknown code behind the first paper. Here the code is replaced as well, so
  // that what is returned or stored is a paper the printer has.
  if (PaperOf(d, s.paper) == nullptr || PaperOf(d, s.paper)->code != s.paper) s.paper = d.papers.front().code;
  if (mode & DM_COPY) {
    if (out == nullptr) return -1;
    *out = DEVMODE{};
    // The structure was just zeroed and one byte is held back, so a long name is cut but still
    // ends in 0.
    std::strncpy(out->dmDeviceName, device == nullptr ? "" : device, sizeof out->dmDeviceName - 1);
    out->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
    out->dmOrientation = static_cast<int16_t>(s.orientation);
    out->dmPaperSize = static_cast<int16_t>(s.paper);
  }
  // Writes the two keys that CurrentSettings reads, so the next UNIENABLE for this printer and
  // port picks them up.
  if (mode & DM_UPDATE) {
    const std::string section = SectionOf(device, port);
    if (!WriteProfileString(section.c_str(), "Orientation", std::to_string(s.orientation).c_str()) ||
        !WriteProfileString(section.c_str(), "Paper Size", std::to_string(s.paper).c_str()))
      return -1;
  }
  return 1;  // IDOK: no dialog is shown on this layer
}

// Without a DEVMODE or a dialog this writes the current settings back, which fills in defaults for
// missing keys and replaces a paper the printer lacks.
void UNIDEVICEMODE(HWND owner, HINSTANCE driver, const char* device, const char* port) {
  UNIEXTDEVICEMODE(owner, driver, nullptr, device, port, nullptr, nullptr, DM_UPDATE);
}

// For the lists a null output asks only for the count, so callers can size their buffer and call
// again. -1 means an unknown index or a description that cannot be read.
DWORD UNIDEVICECAPABILITIES(const char* /*device*/, const char* /*port*/, UINT index, char* output,
                            const DEVMODE* /*dm*/, HINSTANCE driver) {
  PrinterDescription d;
  if (!LoadDescription(driver, d, nullptr)) return static_cast<DWORD>(-1);
  const auto n = static_cast<DWORD>(d.papers.size());
  switch (index) {
    case DC_FIELDS: return DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
    case DC_PAPERS:
      if (output != nullptr)
        for (DWORD i = 0; i < n; ++i) Put<int16_t>(output, i * 2, Word16(d.papers[i].code));
      return n;
    case DC_PAPERSIZE:  // tenths of a millimetre
      if (output != nullptr)
        for (DWORD i = 0; i < n; ++i) {
          // Four bytes a paper, width then height. A4 gives 1654 x 254 / 200 = 2100 by 2969.
          Put<int16_t>(output, i * 4, Word16(d.papers[i].width * 254 / d.dpi_x));
          Put<int16_t>(output, i * 4 + 2, Word16(d.papers[i].height * 254 / d.dpi_y));
        }
      return n;
    case DC_PAPERNAMES:
      if (output != nullptr)
        for (DWORD i = 0; i < n; ++i) {
          const char* name = d.papers[i].code == DMPAPER_A4 ? "A4" : d.papers[i].code == DMPAPER_LETTER ? "Letter"
                             : d.papers[i].code == DMPAPER_LEGAL ? "Legal" : "Paper";
          // Each name has a 64-byte slot. Clearing it and copying at most 63 bytes keeps the
          // ending 0.
          std::memset(output + i * 64, 0, 64);
          std::strncpy(output + i * 64, name, 63);
        }
      return n;
    case DC_BINS:
      // There is one paper source, numbered 1; its name below has a 24-byte slot.
      if (output != nullptr) Put<int16_t>(output, 0, 1);
      return 1;
    case DC_BINNAMES:
      if (output != nullptr) {
        const char* name = FindStringResource(driver, static_cast<UINT>(d.source_name_id));
        std::memset(output, 0, 24);
        std::strncpy(output, name == nullptr ? "" : name, 23);
      }
      return 1;
    case DC_ENUMRESOLUTIONS:
      if (output != nullptr) {
        Put<int32_t>(output, 0, d.dpi_x);
        Put<int32_t>(output, 4, d.dpi_y);
      }
      return 1;
    case DC_ORIENTATION: return 90;
    case DC_COPIES: return static_cast<DWORD>(d.max_copies);
    case DC_SIZE: return sizeof(DEVMODE);
    case DC_EXTRA: return 0;
    case DC_VERSION: return 0x30A;
    case DC_DRIVER: return 0x30A;
    case DC_DUPLEX: return 0;
    case DC_TRUETYPE: return 0;
    case DC_MINEXTENT: case DC_MAXEXTENT: {
      // Width and height are compared separately, so the result need not be a real paper: A4 and
      // letter together have a smallest extent of A4's width and letter's height. The width goes
      // in the low word, the height in the high word.
      int w = d.papers.front().width, h = d.papers.front().height;
      for (const PaperSize& p : d.papers) {
        w = index == DC_MINEXTENT ? std::min(w, p.width) : std::max(w, p.width);
        h = index == DC_MINEXTENT ? std::min(h, p.height) : std::max(h, p.height);
      }
      return static_cast<DWORD>(MAKELPARAM(static_cast<WORD>(w * 254 / d.dpi_x), static_cast<WORD>(h * 254 / d.dpi_y)));
    }
  }
  return static_cast<DWORD>(-1);
}

// The printer's model names, each ended by a 0 and the list by one more.
int16_t UNIQUERYDEVICENAMES(HINSTANCE driver, char* names) {
  // The list has one model, so the count returned is 1, also when names is null. The buffer must
  // hold the name and two zeros.
  PrinterDescription d;
  if (!LoadDescription(driver, d, nullptr)) return 0;
  const char* model = FindStringResource(driver, static_cast<UINT>(d.model_name_id));
  const std::string name = model == nullptr ? "" : model;
  if (names != nullptr) {
    std::memcpy(names, name.c_str(), name.size() + 1);
    names[name.size() + 1] = '\0';
  }
  return 1;
}

// Shows no dialog: the settings pass through unchanged.
int16_t UNIADVANCEDSETUPDIALOG(HWND, HINSTANCE, const DEVMODE* in, DEVMODE* out) {
  if (in != nullptr && out != nullptr) *out = *in;
  return 1;
}

int16_t UNIDEVINSTALL(HWND, const char*, const char*, const char*) { return 1; }

}  // extern "C"

// Every export has the prototype its callers forward with.
static_assert(std::is_same_v<decltype(&UNIBITBLT), BitBltProc>);
static_assert(std::is_same_v<decltype(&UNICOLORINFO), ColorInfoProc>);
static_assert(std::is_same_v<decltype(&UNICONTROL), unidrv::ControlProc>);
static_assert(std::is_same_v<decltype(&UNIDISABLE), unidrv::DisableProc>);
static_assert(std::is_same_v<decltype(&UNIENABLE), unidrv::EnableProc>);
static_assert(std::is_same_v<decltype(&UNIENUMDFONTS), EnumDFontsProc>);
static_assert(std::is_same_v<decltype(&UNIENUMOBJ), EnumObjProc>);
static_assert(std::is_same_v<decltype(&UNIOUTPUT), OutputProc>);
static_assert(std::is_same_v<decltype(&UNIPIXEL), PixelProc>);
static_assert(std::is_same_v<decltype(&UNIREALIZEOBJECT), RealizeObjectProc>);
static_assert(std::is_same_v<decltype(&UNISTRBLT), StrBltProc>);
static_assert(std::is_same_v<decltype(&UNISCANLR), ScanLRProc>);
static_assert(std::is_same_v<decltype(&UNIDEVICEMODE), unidrv::DeviceModeProc>);
static_assert(std::is_same_v<decltype(&UNIEXTTEXTOUT), ExtTextOutProc>);
static_assert(std::is_same_v<decltype(&UNIGETCHARWIDTH), GetCharWidthProc>);
static_assert(std::is_same_v<decltype(&UNIDEVICEBITMAPBITS), DeviceBitmapBitsProc>);
static_assert(std::is_same_v<decltype(&UNICREATEDIBITMAP), CreateDIBitmapProc>);
static_assert(std::is_same_v<decltype(&UNISETDIBITSTODEVICE), SetDIBitsToDeviceProc>);
static_assert(std::is_same_v<decltype(&UNISTRETCHDIB), StretchDIBProc>);
static_assert(std::is_same_v<decltype(&UNIEXTDEVICEMODE), unidrv::ExtDeviceModeProc>);
static_assert(std::is_same_v<decltype(&UNIDEVICECAPABILITIES), unidrv::DeviceCapabilitiesProc>);
static_assert(std::is_same_v<decltype(&UNIQUERYDEVICENAMES), QueryDeviceNamesProc>);
static_assert(std::is_same_v<decltype(&UNIADVANCEDSETUPDIALOG), AdvancedSetupDialogProc>);
static_assert(std::is_same_v<decltype(&UNIDEVINSTALL), DevInstallProc>);

namespace {

// Callers bind to the numbers, so an entry must keep its ordinal; 16 to 18, 22 to 27 and 29 to 89
// are not assigned here.
const ExportOrdinal kOrdinals[] = {
    {1, "UNIBITBLT"},          {2, "UNICOLORINFO"},       {3, "UNICONTROL"},
    {4, "UNIDISABLE"},         {5, "UNIENABLE"},          {6, "UNIENUMDFONTS"},
    {7, "UNIENUMOBJ"},         {8, "UNIOUTPUT"},          {9, "UNIPIXEL"},
    {10, "UNIREALIZEOBJECT"},  {11, "UNISTRBLT"},         {12, "UNISCANLR"},
    {13, "UNIDEVICEMODE"},     {14, "UNIEXTTEXTOUT"},     {15, "UNIGETCHARWIDTH"},
    {19, "UNIDEVICEBITMAPBITS"}, {20, "UNICREATEDIBITMAP"}, {21, "UNISETDIBITSTODEVICE"},
    {28, "UNISTRETCHDIB"},     {90, "UNIEXTDEVICEMODE"},  {91, "UNIDEVICECAPABILITIES"},
    {92, "UNIQUERYDEVICENAMES"}, {93, "UNIADVANCEDSETUPDIALOG"}, {94, "UNIDEVINSTALL"},
};

// Runs when the binary is loaded, so no other code has to call it. The module is registered first
// because the ordinals are attached to its instance.
__attribute__((constructor)) void LoadUnidrv() {
  const HINSTANCE instance = RegisterModule("UNIDRV", nullptr, 0);
  RegisterExportOrdinals(instance, kOrdinals, sizeof kOrdinals / sizeof kOrdinals[0]);
}

}  // namespace
