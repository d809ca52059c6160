// Metafiles: recording, the file, playing.
//
// A record is its size in 16-bit words (32 bits, the size and function
// included), its function word and its parameters, which for the drawing
// calls are the call's arguments in reverse order (LINETO: y, x). The
// metafile's own object table holds every pen, brush and font the metafile
// selects: the first selection of an object records its creation into the
// lowest free slot (created objects take slots in that order on playback
// too), and deleting it records the slot's release. The header (nine words)
// counts the words, the slots and the longest record.
#include "platform/win16/metafile.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/fields/record_layout.h"
#include "platform/win16/files.h"
#include "platform/win16/fonts.h"
#include "platform/win16/gdi_internal.h"
#include "platform/win16/regions.h"

namespace win16 {

namespace {


// Nine 16-bit words are 18 bytes, the place where the first record starts. CloseMetaFile writes
// the records there and Walk begins reading there, so both depend on this count and on the fields
// below filling exactly that room.
constexpr size_t kHeaderWords = 9;

// The header.
constexpr records::Field kMtType{"mtType", 0, 2, records::kUInt16};
constexpr records::Field kMtHeaderSize{"mtHeaderSize", 2, 2, records::kUInt16};
constexpr records::Field kMtVersion{"mtVersion", 4, 2, records::kUInt16};
constexpr records::Field kMtSize{"mtSize", 6, 4, records::kUInt32};
constexpr records::Field kMtNoObjects{"mtNoObjects", 10, 2, records::kUInt16};
constexpr records::Field kMtMaxRecord{"mtMaxRecord", 12, 4, records::kUInt32};
constexpr records::Field kMtNoParameters{"mtNoParameters", 16, 2, records::kUInt16};
// A placeable metafile carries a 22-byte prefix, which begins with this key, in front of the
// ordinary header. GetMetaFile cuts the prefix off, so no block it makes has one.
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr size_t kPlaceableBytes = 22;

// CF_METAFILEPICT's block.
constexpr size_t kPictBytes = 8;
constexpr records::Field kPictMm{"mm", 0, 2, records::kInt16};
constexpr records::Field kPictXExt{"xExt", 2, 2, records::kInt16};
constexpr records::Field kPictYExt{"yExt", 4, 2, records::kInt16};
constexpr records::Field kPictHmf{"hMF", 6, 2, records::kUInt16};

// A LOGFONT as a metafile (and Windows 3.1) keeps it: 50 bytes.
constexpr size_t kLogFontBytes = 50;
constexpr records::Field kLfHeight{"lfHeight", 0, 2, records::kInt16};
constexpr records::Field kLfWidth{"lfWidth", 2, 2, records::kInt16};
constexpr records::Field kLfEscapement{"lfEscapement", 4, 2, records::kInt16};
constexpr records::Field kLfOrientation{"lfOrientation", 6, 2, records::kInt16};
constexpr records::Field kLfWeight{"lfWeight", 8, 2, records::kInt16};
constexpr records::Field kLfItalic{"lfItalic", 10, 1, records::kUInt8};
constexpr records::Field kLfUnderline{"lfUnderline", 11, 1, records::kUInt8};
constexpr records::Field kLfStrikeOut{"lfStrikeOut", 12, 1, records::kUInt8};
constexpr records::Field kLfCharSet{"lfCharSet", 13, 1, records::kUInt8};
constexpr records::Field kLfOutPrecision{"lfOutPrecision", 14, 1, records::kUInt8};
constexpr records::Field kLfClipPrecision{"lfClipPrecision", 15, 1, records::kUInt8};
constexpr records::Field kLfQuality{"lfQuality", 16, 1, records::kUInt8};
constexpr records::Field kLfPitchAndFamily{"lfPitchAndFamily", 17, 1, records::kUInt8};
// The last field ends at byte 18 + 32 = 50, which is kLogFontBytes. A font record with fewer bytes
// is refused on playing.
constexpr records::Field kLfFaceName{"lfFaceName", 18, 32, records::kText};

// A packed DIB's header.
constexpr size_t kDibHeaderBytes = 40;
constexpr records::Field kBiSize{"biSize", 0, 4, records::kUInt32};
constexpr records::Field kBiWidth{"biWidth", 4, 4, records::kInt32};
constexpr records::Field kBiHeight{"biHeight", 8, 4, records::kInt32};
constexpr records::Field kBiPlanes{"biPlanes", 12, 2, records::kUInt16};
constexpr records::Field kBiBitCount{"biBitCount", 14, 2, records::kUInt16};
constexpr records::Field kBiCompression{"biCompression", 16, 4, records::kUInt32};
constexpr records::Field kBiSizeImage{"biSizeImage", 20, 4, records::kUInt32};
constexpr records::Field kBiClrUsed{"biClrUsed", 32, 4, records::kUInt32};

// One metafile being recorded.
struct Recorder {
  std::vector<uint16_t> words;  // the records, header left out
  // An object's index here is the number its select and delete records carry, so entries never
  // move; a deleted object leaves a 0 behind.
  std::vector<HGDIOBJ> slots;   // the metafile's object table (0: free)
  // Becomes mtNoObjects. It is the most slots ever needed, not the count of live objects, since
  // EnumMetaFile sizes the whole handle table from it before the first record.
  size_t slots_used = 0;        // the table's size so far
  // In words, with the size and function words counted, as mtMaxRecord wants it.
  size_t longest = 0;
  std::string file;             // empty: in memory
};

// An entry in this map is what makes a context a metafile context: CreateMetaFile adds it and
// CloseMetaFile takes it out. The map is allocated once and never freed, so it can still be used
// while other static objects are being destroyed.
std::map<HDC, Recorder>& Recorders() {
  static auto* recorders = new std::map<HDC, Recorder>;
  return *recorders;
}

// The pointer goes into the map's own node, so it stays good while other contexts are added or
// removed, but not after this context's entry is erased.
Recorder* RecorderOf(HDC dc) {
  auto& all = Recorders();
  if (all.empty()) return nullptr;
  auto it = all.find(dc);
  return it == all.end() ? nullptr : &it->second;
}

// Every record goes through here, which keeps `longest` right. A LINETO to (30, 20) has two
// parameters, so its size is 5 and the words are 5, 0, the function, 20, 30: the 32-bit size goes
// low word first.
void Append(Recorder& r, uint16_t function, const std::vector<uint16_t>& params) {
  const size_t size = 3 + params.size();
  r.words.push_back(static_cast<uint16_t>(size & 0xFFFF));
  r.words.push_back(static_cast<uint16_t>(size >> 16));
  r.words.push_back(function);
  r.words.insert(r.words.end(), params.begin(), params.end());
  r.longest = std::max(r.longest, size);
}

// A COLORREF is 0x00BBGGRR, so 0x00FF8040 becomes the words 0x8040 and 0x00FF. The top byte is
// dropped, and Params::Colour joins the two words again.
void PutColour(std::vector<uint16_t>& w, COLORREF c) {
  w.push_back(static_cast<uint16_t>(c & 0xFFFF));
  w.push_back(static_cast<uint16_t>((c >> 16) & 0xFF));
}

// Text bytes as words, low byte first, padded to a whole word.
void PutText(std::vector<uint16_t>& w, const char* text, size_t count) {
  for (size_t i = 0; i < count; i += 2) {
    const auto lo = static_cast<uint8_t>(text[i]);
    // An odd count gets a zero high byte in its last word: "abc" becomes 0x6261, 0x0063. The true
    // count must be stored beside the text, because the padding can't be told from a character.
    const auto hi = i + 1 < count ? static_cast<uint8_t>(text[i + 1]) : uint8_t{0};
    w.push_back(static_cast<uint16_t>(lo | (hi << 8)));
  }
}

void PutBytes(std::vector<uint16_t>& w, const std::vector<uint8_t>& bytes) {
  PutText(w, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Writes each member at its fixed offset instead of copying the structure, so the 50 bytes do not
// depend on how the compiler lays out LOGFONT. LogFontOf reads the same offsets back, and the two
// must change together.
std::vector<uint8_t> LogFontBytes(const LOGFONT& lf) {
  std::vector<uint8_t> b(kLogFontBytes, 0);
  records::PutInt(b, kLfHeight, lf.lfHeight);
  records::PutInt(b, kLfWidth, lf.lfWidth);
  records::PutInt(b, kLfEscapement, lf.lfEscapement);
  records::PutInt(b, kLfOrientation, lf.lfOrientation);
  records::PutInt(b, kLfWeight, lf.lfWeight);
  records::PutInt(b, kLfItalic, lf.lfItalic);
  records::PutInt(b, kLfUnderline, lf.lfUnderline);
  records::PutInt(b, kLfStrikeOut, lf.lfStrikeOut);
  records::PutInt(b, kLfCharSet, lf.lfCharSet);
  records::PutInt(b, kLfOutPrecision, lf.lfOutPrecision);
  records::PutInt(b, kLfClipPrecision, lf.lfClipPrecision);
  records::PutInt(b, kLfQuality, lf.lfQuality);
  records::PutInt(b, kLfPitchAndFamily, lf.lfPitchAndFamily);
  records::PutText(b, kLfFaceName, lf.lfFaceName);
  return b;
}

LOGFONT LogFontOf(records::ConstBytes b) {
  LOGFONT lf;
  lf.lfHeight = static_cast<int16_t>(records::GetInt(b, kLfHeight));
  lf.lfWidth = static_cast<int16_t>(records::GetInt(b, kLfWidth));
  lf.lfEscapement = static_cast<int16_t>(records::GetInt(b, kLfEscapement));
  lf.lfOrientation = static_cast<int16_t>(records::GetInt(b, kLfOrientation));
  lf.lfWeight = static_cast<int16_t>(records::GetInt(b, kLfWeight));
  lf.lfItalic = static_cast<uint8_t>(records::GetInt(b, kLfItalic));
  lf.lfUnderline = static_cast<uint8_t>(records::GetInt(b, kLfUnderline));
  lf.lfStrikeOut = static_cast<uint8_t>(records::GetInt(b, kLfStrikeOut));
  lf.lfCharSet = static_cast<uint8_t>(records::GetInt(b, kLfCharSet));
  lf.lfOutPrecision = static_cast<uint8_t>(records::GetInt(b, kLfOutPrecision));
  lf.lfClipPrecision = static_cast<uint8_t>(records::GetInt(b, kLfClipPrecision));
  lf.lfQuality = static_cast<uint8_t>(records::GetInt(b, kLfQuality));
  lf.lfPitchAndFamily = static_cast<uint8_t>(records::GetInt(b, kLfPitchAndFamily));
  const std::string face = records::GetText(b, kLfFaceName);
  // Copies at most one byte less than the array holds, so a longer face name is cut short.
  std::strncpy(lf.lfFaceName, face.c_str(), sizeof lf.lfFaceName - 1);
  return lf;
}

// The DIB of a w x h rectangle of a bitmap at (sx, sy):
// one bit deep (colours black, white) for a one-bit bitmap, 24 bits for
// colour; bottom row first.
std::vector<uint8_t> DibOfRect(Bitmap* b, int sx, int sy, int w, int h) {
  std::vector<uint8_t> out;
  // An empty result is the failure signal; CreationRecord and MetaBlt both test for it and then
  // record nothing.
  if (b == nullptr || w <= 0 || h <= 0) return out;
  const int bits = b->bpp == 1 ? 1 : 24;
  // DIB rows are padded to whole 32-bit units. For w = 10, one bit per pixel gives (10 + 31) / 32
  // = 1 unit, 4 bytes; 24 bits give (240 + 31) / 32 = 8 units, 32 bytes.
  const size_t stride = static_cast<size_t>((w * bits + 31) / 32) * 4;
  const size_t colours = bits == 1 ? 2 : 0;
  out.assign(kDibHeaderBytes + colours * 4 + stride * static_cast<size_t>(h), 0);
  records::PutInt(out, kBiSize, 40);
  records::PutInt(out, kBiWidth, w);
  // A positive height marks the rows as bottom-up, which the row order below must match.
  records::PutInt(out, kBiHeight, h);
  records::PutInt(out, kBiPlanes, 1);
  records::PutInt(out, kBiBitCount, bits);
  records::PutInt(out, kBiSizeImage, static_cast<int64_t>(stride * static_cast<size_t>(h)));
  records::PutInt(out, kBiClrUsed, static_cast<int64_t>(colours));
  uint8_t* table = out.data() + kDibHeaderBytes;
  if (colours == 2) table[4] = table[5] = table[6] = 0xFF;  // 0 black, 1 white
  uint8_t* rows = table + colours * 4;
  for (int y = 0; y < h; ++y) {
    // The picture's top row goes last in memory: with h = 3, y = 0 is written to row 2 and y = 2
    // to row 0.
    uint8_t* row = rows + stride * static_cast<size_t>(h - 1 - y);
    for (int x = 0; x < w; ++x) {
      const int px = sx + x, py = sy + y;
      // Pixels outside the bitmap are recorded as white, so a rectangle that hangs over the edge
      // still gives a DIB of the full w x h.
      const COLORREF c = px >= 0 && py >= 0 && px < b->width && py < b->height ? PixelAt(*b, px, py) : 0xFFFFFF;
      if (bits == 1) {
        // The leftmost pixel is the highest bit of its byte. The buffer starts as zeros, which is
        // colour 0, black, so only white pixels need a bit set.
        if (WhiteColour(c)) row[x / 8] = static_cast<uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
      } else {
        // A DIB stores blue, green, red, while a COLORREF has red in its lowest byte, so the bytes
        // are taken from the top down.
        row[x * 3] = static_cast<uint8_t>((c >> 16) & 0xFF);
        row[x * 3 + 1] = static_cast<uint8_t>((c >> 8) & 0xFF);
        row[x * 3 + 2] = static_cast<uint8_t>(c & 0xFF);
      }
    }
  }
  return out;
}

// The record that creates the object in the metafile's table; false for a
// kind the metafile cannot hold.
bool CreationRecord(HGDIOBJ object, uint16_t* function, std::vector<uint16_t>* params) {
  LOGFONT lf;
  if (IsFont(object) && GetFontObject(object, &lf)) {
    *function = kMetaCreateFontIndirect;
    PutBytes(*params, LogFontBytes(lf));
    return true;
  }
  if (IsPenObject(object)) {
    const Pen pen = PenOf(object);
    *function = kMetaCreatePenIndirect;
    *params = {static_cast<uint16_t>(pen.style), static_cast<uint16_t>(pen.width), 0};
    // The words before the colour are the style and the width as a point whose y is 0, so the
    // colour starts at word 3, where playback reads it.
    PutColour(*params, pen.colour);
    return true;
  }
  if (IsBrushObject(object)) {
    Brush brush = BrushOf(object);
    if (brush.style == BS_PATTERN) {
      // The pattern's own pixels as a DIB (one bit deep for a one-bit one,
      // which keeps drawing in the text and background colours).
      const std::vector<uint8_t> dib = DibOfRect(&brush.pattern, 0, 0, brush.pattern.width, brush.pattern.height);
      // A pattern without pixels can't be recorded; the false makes MetaSelect fail before it has
      // written or stored anything.
      if (dib.empty()) return false;
      *function = kMetaDibCreatePatternBrush;
      *params = {5 /* BS_DIBPATTERN */, static_cast<uint16_t>(DIB_RGB_COLORS)};
      // The DIB starts at word 2, after the style and the colour use, which is where playback
      // starts parsing.
      PutBytes(*params, dib);
      return true;
    }
    *function = kMetaCreateBrushIndirect;
    // Four words: style, two for the colour, hatch. Playback reads them at 0, 1 and 3, and looks
    // at the hatch only for a hatched brush.
    params->push_back(static_cast<uint16_t>(brush.style));
    PutColour(*params, brush.colour);
    params->push_back(static_cast<uint16_t>(brush.hatch));
    return true;
  }
  return false;
}

// The bytes of a packed DIB as BITMAPINFO and bits; false when they are
// short or no DIB this layer draws.
bool ParseDib(records::ConstBytes b, BITMAPINFO* info, const uint8_t** bits) {
  // The length is tested first, so the header fields are read only from bytes that are there.
  if (b.size() < kDibHeaderBytes || records::GetInt(b, kBiSize) != 40) return false;
  BITMAPINFOHEADER& h = info->bmiHeader;
  h.biWidth = static_cast<LONG>(records::GetInt(b, kBiWidth));
  h.biHeight = static_cast<LONG>(records::GetInt(b, kBiHeight));
  h.biPlanes = static_cast<WORD>(records::GetInt(b, kBiPlanes));
  h.biBitCount = static_cast<WORD>(records::GetInt(b, kBiBitCount));
  h.biCompression = static_cast<DWORD>(records::GetInt(b, kBiCompression));
  h.biClrUsed = static_cast<DWORD>(records::GetInt(b, kBiClrUsed));
  // A negative height is allowed and means the rows run top-down. The limits also keep the size
  // sums below small: the widest row is 32767 * 24 = 786408 bits, which fits an int.
  if (h.biWidth <= 0 || h.biWidth > 32767 || h.biHeight == 0 || std::abs(h.biHeight) > 32767 ||
      h.biCompression != 0)
    return false;
  const int depth = h.biBitCount;
  if (depth != 1 && depth != 4 && depth != 8 && depth != 24) return false;
  // A zero biClrUsed means the full table for the depth, so 2, 16 or 256 colours; a 24-bit DIB is
  // taken to have none.
  size_t colours = depth == 24 ? 0 : (h.biClrUsed != 0 ? h.biClrUsed : (1u << depth));
  if (colours > 256) return false;
  const size_t stride = static_cast<size_t>((h.biWidth * depth + 31) / 32) * 4;
  // The whole size is worked out before a colour or a row is touched. A 16 x 16 one-bit DIB with
  // two colours needs 40 + 8 + 4 * 16 = 112 bytes. Longer data is accepted, since a record may be
  // padded to a whole word.
  const size_t need = kDibHeaderBytes + colours * 4 + stride * static_cast<size_t>(std::abs(h.biHeight));
  if (b.size() < need) return false;
  for (size_t i = 0; i < colours; ++i) {
    const uint8_t* q = b.data() + kDibHeaderBytes + i * 4;
    info->bmiColors[i] = RGBQUAD{q[0], q[1], q[2], 0};
  }
  *bits = b.data() + kDibHeaderBytes + colours * 4;
  // `bits` now points into the bytes that were passed in and nothing was copied, so those bytes
  // must stay alive until the drawing call has used them.
  return true;
}

// The metafile's bytes as a new block.
HMETAFILE BlockOf(const std::vector<uint8_t>& bytes) {
  // The new block belongs to the caller, who releases it with DeleteMetaFile. If the allocation or
  // the lock fails, the result is 0 and no block is left behind.
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(bytes.size()));
  void* p = block == 0 ? nullptr : GlobalLock(block);
  if (p == nullptr) {
    if (block != 0) GlobalFree(block);
    return 0;
  }
  std::memcpy(p, bytes.data(), bytes.size());
  GlobalUnlock(block);
  return block;
}

// A metafile's bytes from its block; empty for a block that holds none.
std::vector<uint8_t> BytesOf(HMETAFILE metafile) {
  // Returns a copy and unlocks the block at once. Playing walks this copy, so an enumeration
  // callback that changes or frees the metafile does not disturb the records still to come.
  std::vector<uint8_t> out;
  const DWORD size = GlobalSize(metafile);
  const auto* p = static_cast<const uint8_t*>(size == 0 ? nullptr : GlobalLock(metafile));
  if (p == nullptr) return out;
  out.assign(p, p + size);
  GlobalUnlock(metafile);
  return out;
}

// Accepts type 1 (in memory) or 2 (on disk) and versions 0x0300 and 0x0100. The size, object count
// and longest record are not compared with the contents; Walk checks the length of each record
// itself.
bool GoodHeader(records::ConstBytes b) {
  if (b.size() < kHeaderWords * 2) return false;
  const auto type = records::GetInt(b, kMtType);
  return (type == 1 || type == 2) && records::GetInt(b, kMtHeaderSize) == kHeaderWords &&
         (records::GetInt(b, kMtVersion) == 0x0300 || records::GetInt(b, kMtVersion) == 0x0100);
}

bool WriteFile(const std::string& file, const std::vector<uint8_t>& bytes) {
  const HFILE f = _lcreat(file.c_str(), 0);
  if (f == HFILE_ERROR) return false;
  bool ok = true;
  for (size_t at = 0; at < bytes.size() && ok;) {
    // Writes at most 32768 bytes a call: 40000 bytes go out as 32768 and then 7232. A short write
    // ends the loop and makes the result false, but the partly written file stays.
    const UINT n = static_cast<UINT>(std::min<size_t>(bytes.size() - at, 0x8000));
    ok = _lwrite(f, bytes.data() + at, n) == n;
    at += n;
  }
  _lclose(f);
  return ok;
}

}  // namespace

// ----------------------------------------------------------------- recording

bool MetaDc(HDC dc) { return RecorderOf(dc) != nullptr; }

bool IsMetaFileDC(HDC dc) { return MetaDc(dc); }

// The caller gives the parameters already in record order, so LINETO passes y before x. Each is
// cut to 16 bits, so -1 is stored as 0xFFFF and Params::S turns it back into -1. The result is 0
// for a context that is not recording.
BOOL MetaRecord(HDC dc, uint16_t function, std::initializer_list<int> params) {
  Recorder* r = RecorderOf(dc);
  if (r == nullptr) return 0;
  std::vector<uint16_t> words;
  for (int p : params) words.push_back(static_cast<uint16_t>(p));
  Append(*r, function, words);
  return 1;
}

// The colour's two words come before the other parameters, as SETPIXEL needs: playback reads the
// colour at word 0, y at 2 and x at 3.
BOOL MetaRecordColour(HDC dc, uint16_t function, COLORREF colour, std::initializer_list<int> params) {
  Recorder* r = RecorderOf(dc);
  if (r == nullptr) return 0;
  std::vector<uint16_t> words;
  PutColour(words, colour);
  for (int p : params) words.push_back(static_cast<uint16_t>(p));
  Append(*r, function, words);
  return 1;
}

// The points are an exception to the reversed order: first the count, then x and y of each point
// from first to last. Three points make 7 parameters and a record of 10 words. A count of 0 is
// recorded too.
BOOL MetaPoints(HDC dc, uint16_t function, const POINT* points, int16_t count) {
  Recorder* r = RecorderOf(dc);
  if (r == nullptr || points == nullptr || count < 0) return 0;
  std::vector<uint16_t> words{static_cast<uint16_t>(count)};
  for (int i = 0; i < count; ++i) {
    words.push_back(static_cast<uint16_t>(points[i].x));
    words.push_back(static_cast<uint16_t>(points[i].y));
  }
  Append(*r, function, words);
  return 1;
}

bool MetaSelect(HDC dc, HGDIOBJ object) {
  Recorder* r = RecorderOf(dc);
  if (r == nullptr) return false;
  auto slot = std::find(r->slots.begin(), r->slots.end(), object);
  // A zero handle must be turned away, because 0 marks a free slot and the search above could have
  // matched one.
  if (object == 0) return false;
  if (slot == r->slots.end()) {
    uint16_t function = 0;
    std::vector<uint16_t> params;
    // Nothing has been appended or stored yet, so an object the metafile can't hold leaves the
    // recording as it was.
    if (!CreationRecord(object, &function, &params)) return false;
    Append(*r, function, params);
    // Player::Keep picks the lowest free slot in the same way, and that is the only thing that
    // makes the recorded numbers fit on playback. With slots {pen, 0, font} a new brush gets 1 in
    // both places; any other choice here would make later records select the wrong object.
    slot = std::find(r->slots.begin(), r->slots.end(), HGDIOBJ{0});
    if (slot == r->slots.end()) slot = r->slots.insert(r->slots.end(), object);
    else *slot = object;
    r->slots_used = std::max(r->slots_used, r->slots.size());
  }
  // Written on every selection, while the creation record above is written only when the object
  // has no slot yet.
  Append(*r, kMetaSelectObject, {static_cast<uint16_t>(slot - r->slots.begin())});
  return true;
}

// One object may have been selected into several metafiles that are being recorded, so each of
// them is searched. Freeing the slot also matters if the handle value is used again: the new
// object is then recorded afresh and not taken for the old one. `object` must not be 0, the mark
// of a free slot.
void MetaObjectDeleted(HGDIOBJ object) {
  for (auto& [dc, r] : Recorders()) {
    auto slot = std::find(r.slots.begin(), r.slots.end(), object);
    if (slot == r.slots.end()) continue;
    Append(r, kMetaDeleteObject, {static_cast<uint16_t>(slot - r.slots.begin())});
    *slot = 0;
  }
}

BOOL MetaText(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, UINT count,
              const int16_t* dx) {
  Recorder* r = RecorderOf(dc);
  // The limit of 0x7FFF keeps the count within the int16_t that playback passes to TextOut.
  if (r == nullptr || (text == nullptr && count > 0) || count > 0x7FFF) return 0;
  std::vector<uint16_t> words;
  // The plain form puts the position after the text. "Hello" gives the count 5, three text words,
  // y and x, so playback finds y at word 1 + (5 + 1) / 2 = 4.
  if (options == 0 && rect == nullptr && dx == nullptr) {
    words.push_back(static_cast<uint16_t>(count));
    PutText(words, text, count);
    words.push_back(static_cast<uint16_t>(y));
    words.push_back(static_cast<uint16_t>(x));
    Append(*r, kMetaTextOut, words);
    return 1;
  }
  // The two flags tell playback that four rectangle words follow, so they must not be recorded
  // without a rectangle. The other way round, a rectangle given with neither flag is not written.
  if (rect == nullptr) options &= ~(ETO_OPAQUE | ETO_CLIPPED);
  words = {static_cast<uint16_t>(y), static_cast<uint16_t>(x), static_cast<uint16_t>(count),
           static_cast<uint16_t>(options)};
  if (options & (ETO_OPAQUE | ETO_CLIPPED)) {
    for (int16_t v : {rect->left, rect->top, rect->right, rect->bottom}) words.push_back(static_cast<uint16_t>(v));
  }
  PutText(words, text, count);
  // The spacings have no flag of their own. Playback knows of them only because at least `count`
  // words remain after the text.
  if (dx != nullptr)
    for (UINT i = 0; i < count; ++i) words.push_back(static_cast<uint16_t>(dx[i]));
  Append(*r, kMetaExtTextOut, words);
  return 1;
}

BOOL MetaStretchDib(HDC dc, int x, int y, int dw, int dh, int sx, int sy, int sw, int sh,
                    const void* bits, const BITMAPINFO* info, DWORD rop) {
  Recorder* r = RecorderOf(dc);
  if (r == nullptr || bits == nullptr || info == nullptr) return 0;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const int depth = h.biBitCount;
  if (h.biCompression != 0 || h.biWidth <= 0 || h.biHeight == 0 ||
      (depth != 1 && depth != 4 && depth != 8 && depth != 24))
    return 0;
  // The colour count is always written out, so a zero biClrUsed at depth 4 becomes 16 in the
  // record, and larger counts are cut to 256.
  const size_t colours = depth == 24 ? 0 : (h.biClrUsed != 0 ? std::min<size_t>(h.biClrUsed, 256) : (1u << depth));
  const size_t stride = static_cast<size_t>((h.biWidth * depth + 31) / 32) * 4;
  // The whole DIB is stored even if the source rectangle covers only a part, so `bits` must hold
  // every row of the height in the header.
  const size_t rows = stride * static_cast<size_t>(std::abs(h.biHeight));
  std::vector<uint8_t> dib(kDibHeaderBytes + colours * 4 + rows, 0);
  records::PutInt(dib, kBiSize, 40);
  records::PutInt(dib, kBiWidth, h.biWidth);
  records::PutInt(dib, kBiHeight, h.biHeight);
  records::PutInt(dib, kBiPlanes, 1);
  records::PutInt(dib, kBiBitCount, depth);
  records::PutInt(dib, kBiSizeImage, static_cast<int64_t>(rows));
  records::PutInt(dib, kBiClrUsed, static_cast<int64_t>(colours));
  for (size_t i = 0; i < colours; ++i) {
    uint8_t* q = dib.data() + kDibHeaderBytes + i * 4;
    q[0] = info->bmiColors[i].rgbBlue;
    q[1] = info->bmiColors[i].rgbGreen;
    q[2] = info->bmiColors[i].rgbRed;
  }
  std::memcpy(dib.data() + kDibHeaderBytes + colours * 4, bits, rows);
  // Three words here and eight below make 11, so the DIB starts at word 11; playback gets the same
  // place from skip + 8 with skip = 3.
  std::vector<uint16_t> words{static_cast<uint16_t>(rop & 0xFFFF), static_cast<uint16_t>(rop >> 16),
                              static_cast<uint16_t>(DIB_RGB_COLORS)};
  for (int v : {sh, sw, sy, sx, dh, dw, y, x}) words.push_back(static_cast<uint16_t>(v));
  PutBytes(words, dib);
  Append(*r, kMetaStretchDib, words);
  return 1;
}

BOOL MetaBlt(HDC dc, int x, int y, int dw, int dh, HDC src, int sx, int sy, int sw, int sh, DWORD rop) {
  Recorder* r = RecorderOf(dc);
  if (r == nullptr) return 0;
  // The raster operation's byte in bits 16-23 is a truth table over pattern, source and
  // destination, and entries two apart differ only in the source. PATCOPY has 0xF0: 0xF0 ^ 0x3C =
  // 0xCC, masked to 0, so no source. SRCCOPY has 0xCC: 0xCC ^ 0x33 = 0xFF, masked to 0x33, so it
  // needs one.
  const bool uses_source = (((rop >> 16) ^ (rop >> 18)) & 0x33) != 0;
  if (!uses_source || src == 0) {
    std::vector<uint16_t> words{static_cast<uint16_t>(rop & 0xFFFF), static_cast<uint16_t>(rop >> 16)};
    for (int v : {dh, dw, y, x}) words.push_back(static_cast<uint16_t>(v));
    Append(*r, kMetaPatBlt, words);
    return 1;
  }
  Dc* s = DcOf(src);
  if (s == nullptr) return 0;
  // Both corners go through the source context's mapping, since its bitmap is read in device
  // pixels. The destination numbers stay logical and are mapped on playback.
  const int dsx = DeviceX(*s, sx), dsy = DeviceY(*s, sy);
  int w = DeviceX(*s, sx + sw) - dsx, h = DeviceY(*s, sy + sh) - dsy;
  int ox = dsx, oy = dsy;
  // A flipped axis or a negative size gives a negative extent, but DibOfRect wants the low corner
  // and a positive size: a start of 10 with w = -4 becomes ox = 6 and w = 4.
  if (w < 0) { ox += w; w = -w; }
  if (h < 0) { oy += h; h = -h; }
  // The pixels are copied now, so what is drawn in the source context later does not change the
  // recording.
  const std::vector<uint8_t> dib = DibOfRect(SurfaceOf(src), ox, oy, w, h);
  if (dib.empty()) return 0;
  std::vector<uint16_t> words{static_cast<uint16_t>(rop & 0xFFFF), static_cast<uint16_t>(rop >> 16)};
  // The source as the DIB's whole picture; a mirrored source keeps its
  // direction through the signs of the sizes.
  const int ssw = sw < 0 ? -w : w, ssh = sh < 0 ? -h : h;
  // The DIB holds just the copied rectangle, so the source starts at 0, or at the far edge when
  // mirrored: for sw < 0 and w = 4 the record says start 4, width -4.
  const int ssx = sw < 0 ? w : 0, ssy = sh < 0 ? h : 0;
  for (int v : {ssh, ssw, ssy, ssx, dh, dw, y, x}) words.push_back(static_cast<uint16_t>(v));
  PutBytes(words, dib);
  Append(*r, kMetaDibStretchBlt, words);
  return 1;
}

// Fills or frames a rectangle with a given brush through records that already exist: select the
// brush, PatBlt with it, select the context's own brush again. For a context that isn't recording,
// MetaSelect fails and the result is 0.
int16_t MetaBrushRects(HDC dc, const RECT* rect, HBRUSH brush, bool frame) {
  Dc* d = DcOf(dc);
  if (d == nullptr || rect == nullptr) return 0;
  const HBRUSH old = d->brush;
  if (!MetaSelect(dc, brush)) return 0;
  const int l = rect->left, t = rect->top, w = rect->right - rect->left, h = rect->bottom - rect->top;
  if (!frame) {
    MetaBlt(dc, l, t, w, h, 0, 0, 0, 0, 0, PATCOPY);
  } else {
    MetaBlt(dc, l, t, w, 1, 0, 0, 0, 0, 0, PATCOPY);
    MetaBlt(dc, l, t + h - 1, w, 1, 0, 0, 0, 0, 0, PATCOPY);
    // The sides leave out the rows that the top and bottom strips have covered, so each corner is
    // painted once. For (0, 0)-(10, 8) the strips lie at y = 0 and y = 7, and the sides start at y
    // = 1 with height 6.
    MetaBlt(dc, l, t + 1, 1, h - 2, 0, 0, 0, 0, 0, PATCOPY);
    MetaBlt(dc, l + w - 1, t + 1, 1, h - 2, 0, 0, 0, 0, 0, PATCOPY);
  }
  // Playback must go on with the brush the context had before. If that brush has no slot yet, this
  // also records its creation.
  MetaSelect(dc, old);
  return 1;
}

HDC CreateMetaFile(const char* file) {
  if (file != nullptr) {
    // The file is made now, as Windows does, so a bad name fails here.
    const HFILE f = _lcreat(file, 0);
    if (f == HFILE_ERROR) return 0;
    _lclose(f);
  }
  auto o = std::make_unique<Object>();
  o->kind = Kind::kDc;
  o->dc.pen = GetStockObject(BLACK_PEN);
  // This is the brush MetaBrushRects goes back to until another one is selected.
  o->dc.brush = GetStockObject(WHITE_BRUSH);
  const HDC dc = AddObject(std::move(o));
  if (dc == 0) return 0;
  // From here on the context records. The file name is kept because the contents are written only
  // by CloseMetaFile.
  Recorders()[dc].file = file != nullptr ? file : "";
  return dc;
}

HMETAFILE CloseMetaFile(HDC dc) {
  auto& all = Recorders();
  auto it = all.find(dc);
  if (it == all.end()) return 0;
  // The recorder is moved out and its entry erased before the context is deleted, so nothing done
  // by DeleteDC can add to the recording. The context is gone even if a later step fails.
  Recorder r = std::move(it->second);
  all.erase(it);
  DeleteDC(dc);
  // Walk needs this record to know where the metafile ends. It is appended before the sizes are
  // taken, so it counts in them.
  Append(r, kMetaEof, {});
  std::vector<uint8_t> bytes((kHeaderWords + r.words.size()) * 2, 0);
  // The same bytes go to the file and to the block, so the file also says type 1; GoodHeader takes
  // either type.
  records::PutInt(bytes, kMtType, 1);
  records::PutInt(bytes, kMtHeaderSize, kHeaderWords);
  records::PutInt(bytes, kMtVersion, 0x0300);
  // Counted in words with the header included. A metafile with a single LINETO has 9 + 5 + 3 = 17
  // words in 34 bytes.
  records::PutInt(bytes, kMtSize, static_cast<int64_t>(bytes.size() / 2));
  records::PutInt(bytes, kMtNoObjects, static_cast<int64_t>(r.slots_used));
  records::PutInt(bytes, kMtMaxRecord, static_cast<int64_t>(r.longest));
  records::PutInt(bytes, kMtNoParameters, 0);
  for (size_t i = 0; i < r.words.size(); ++i) records::PutLe16(bytes, (kHeaderWords + i) * 2, r.words[i]);
  // A failed write gives 0 and no block, although the recording itself was complete.
  if (!r.file.empty() && !WriteFile(r.file, bytes)) return 0;
  return BlockOf(bytes);
}

// GlobalFree answers 0 when it succeeds, so the result is turned round into a BOOL.
BOOL DeleteMetaFile(HMETAFILE metafile) { return GlobalFree(metafile) == 0 ? 1 : 0; }

HMETAFILE GetMetaFile(const char* file) {
  if (file == nullptr) return 0;
  const HFILE f = _lopen(file, OF_READ | OF_SHARE_DENY_WRITE);
  if (f == HFILE_ERROR) return 0;
  std::vector<uint8_t> bytes;
  uint8_t buffer[0x4000];
  while (true) {
    const UINT n = _lread(f, buffer, sizeof buffer);
    if (n == 0 || n == kReadError) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
    // Stops reading once the data is over the block limit; the size test below then refuses what
    // was read.
    if (bytes.size() > kGlobalBlockLimit) break;
  }
  _lclose(f);
  // The prefix goes before the header is tested, since GoodHeader expects the header at byte 0. A
  // file shorter than the prefix is tested as it stands.
  if (bytes.size() >= kPlaceableBytes && records::Le32(bytes, 0) == kPlaceableKey)
    bytes.erase(bytes.begin(), bytes.begin() + kPlaceableBytes);
  if (!GoodHeader(bytes) || bytes.size() > kGlobalBlockLimit) return 0;
  // A file may carry type 2, but the copy now lives in memory, so its header is made to say so.
  records::PutInt(bytes, kMtType, 1);
  return BlockOf(bytes);
}

HMETAFILE CopyMetaFile(HMETAFILE metafile, const char* file) {
  const std::vector<uint8_t> bytes = BytesOf(metafile);
  if (!GoodHeader(bytes)) return 0;
  // The file is written first, so a failure leaves no new block behind. On success the caller gets
  // a new block even when a file was named.
  if (file != nullptr && !WriteFile(file, bytes)) return 0;
  return BlockOf(bytes);
}

HGLOBAL MetaFilePictBlock(const METAFILEPICT& pict) {
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, kPictBytes);
  auto* p = static_cast<uint8_t*>(block == 0 ? nullptr : GlobalLock(block));
  if (p == nullptr) {
    if (block != 0) GlobalFree(block);
    return 0;
  }
  const records::Bytes b(p, kPictBytes);
  records::PutInt(b, kPictMm, pict.mm);
  records::PutInt(b, kPictXExt, pict.xExt);
  records::PutInt(b, kPictYExt, pict.yExt);
  // Stores the metafile's handle, not its contents. The metafile must live as long as this block
  // is in use, and freeing the block does not free it.
  records::PutInt(b, kPictHmf, pict.hMF);
  GlobalUnlock(block);
  return block;
}

bool ReadMetaFilePict(HGLOBAL block, METAFILEPICT* pict) {
  const DWORD size = GlobalSize(block);
  // The size and `pict` are tested before locking, so a refused call leaves nothing locked. A
  // block longer than eight bytes is fine; the rest is ignored.
  const auto* p = static_cast<const uint8_t*>(size < kPictBytes || pict == nullptr ? nullptr : GlobalLock(block));
  if (p == nullptr) return false;
  const records::ConstBytes b(p, kPictBytes);
  pict->mm = static_cast<int16_t>(records::GetInt(b, kPictMm));
  pict->xExt = static_cast<int16_t>(records::GetInt(b, kPictXExt));
  pict->yExt = static_cast<int16_t>(records::GetInt(b, kPictYExt));
  pict->hMF = static_cast<HMETAFILE>(records::GetInt(b, kPictHmf));
  GlobalUnlock(block);
  return true;
}

// Hands back the same handle and copies nothing: the bits and the metafile are one block, which
// must be freed only once.
HGLOBAL GetMetaFileBits(HMETAFILE metafile) { return GlobalSize(metafile) != 0 ? metafile : 0; }

HMETAFILE SetMetaFileBits(HGLOBAL bits) {
  // The copy serves only to test the header. On success the caller's own block becomes the
  // metafile.
  const std::vector<uint8_t> bytes = BytesOf(bits);
  return GoodHeader(bytes) ? bits : 0;
}

// ----------------------------------------------------------------- playing

namespace {

// One record's parameters, read with bounds checks (a word past the end
// reads as 0).
class Params {
 public:
  // Keeps only a pointer to the bytes, so they must outlive the object. `words` counts the
  // parameters without the size and function words.
  Params(const uint8_t* p, size_t words) : p_(p), words_(words) {}
  int16_t S(size_t i) const { return static_cast<int16_t>(U(i)); }
  uint16_t U(size_t i) const {
    return i < words_ ? static_cast<uint16_t>(p_[i * 2] | (p_[i * 2 + 1] << 8)) : 0;
  }
  // Clears the top byte, so a recorded colour is always taken as plain red, green and blue.
  COLORREF Colour(size_t i) const { return (U(i) | (static_cast<DWORD>(U(i + 1)) << 16)) & 0xFFFFFF; }
  DWORD Long(size_t i) const { return U(i) | (static_cast<DWORD>(U(i + 1)) << 16); }
  size_t words() const { return words_; }
  // count bytes from word i; false when they run past the record.
  bool Bytes(size_t i, size_t count, std::string* out) const {
    // `count` is in bytes while `i` is in words. The test keeps the length inside the record
    // before the pointer is used.
    if (i * 2 + count > words_ * 2) return false;
    out->assign(reinterpret_cast<const char*>(p_ + i * 2), count);
    return true;
  }
  records::ConstBytes From(size_t i) const {
    return i >= words_ ? records::ConstBytes() : records::ConstBytes(p_ + i * 2, (words_ - i) * 2);
  }

 private:
  const uint8_t* p_;
  size_t words_;
};

struct Player {
  HDC dc;
  int base;                       // the context's saved level before playing
  // A reference, so the caller owns the table and sees every change. PlayMetaFile starts with an
  // empty one that grows, while EnumMetaFile passes the callback's own handle table.
  std::vector<HGDIOBJ>& objects;  // the metafile's table
  std::vector<HGDIOBJ>& retired;  // deleted by the records, freed at the end

  void Keep(HGDIOBJ object) {
    if (object == 0) return;
    // The lowest free slot, as in MetaSelect, so the object lands at the number the later records
    // use. The table grows only when it has no free slot.
    auto free = std::find(objects.begin(), objects.end(), HGDIOBJ{0});
    if (free == objects.end()) objects.push_back(object);
    else *free = object;
  }

  void Play(uint16_t function, const Params& p) {
    switch (function) {
      case kMetaSaveDc: SaveDC(dc); break;
      case kMetaRestoreDc: {
        // Never below the level the playing started from.
        const int depth = static_cast<int>(DcOf(dc)->saved.size());
        const int n = p.S(0);
        // A negative number counts back from the newest save. With base 1, a SAVEDC record makes
        // the depth 2, and -1 then means 2 + 1 - 1 = 2, which is restored. Another -1 at depth 1
        // gives level 1, which is the player's own save, and is ignored.
        const int level = n < 0 ? depth + 1 + n : n;
        if (level > base) RestoreDC(dc, static_cast<int16_t>(level));
        break;
      }
      case kMetaSetBkMode: SetBkMode(dc, p.S(0)); break;
      case kMetaSetMapMode: SetMapMode(dc, p.S(0)); break;
      case kMetaSetRop2: SetROP2(dc, p.S(0)); break;
      case kMetaSetPolyFillMode: SetPolyFillMode(dc, p.S(0)); break;
      case kMetaSetStretchBltMode: SetStretchBltMode(dc, p.S(0)); break;
      case kMetaSetTextCharExtra: SetTextCharacterExtra(dc, p.S(0)); break;
      case kMetaSetTextAlign: SetTextAlign(dc, p.U(0)); break;
      case kMetaSetBkColor: SetBkColor(dc, p.Colour(0)); break;
      case kMetaSetTextColor: SetTextColor(dc, p.Colour(0)); break;
      // Parameters are stored last to first, so y is word 0 and x word 1. The calls below count
      // their indices down for the same reason.
      case kMetaSetWindowOrg: SetWindowOrg(dc, p.S(1), p.S(0)); break;
      case kMetaSetWindowExt: SetWindowExt(dc, p.S(1), p.S(0)); break;
      case kMetaSetViewportOrg: SetViewportOrg(dc, p.S(1), p.S(0)); break;
      case kMetaSetViewportExt: SetViewportExt(dc, p.S(1), p.S(0)); break;
      case kMetaOffsetWindowOrg: OffsetWindowOrg(dc, p.S(1), p.S(0)); break;
      case kMetaOffsetViewportOrg: OffsetViewportOrg(dc, p.S(1), p.S(0)); break;
      case kMetaMoveTo: MoveTo(dc, p.S(1), p.S(0)); break;
      case kMetaLineTo: LineTo(dc, p.S(1), p.S(0)); break;
      case kMetaExcludeClipRect: ExcludeClipRect(dc, p.S(3), p.S(2), p.S(1), p.S(0)); break;
      case kMetaIntersectClipRect: IntersectClipRect(dc, p.S(3), p.S(2), p.S(1), p.S(0)); break;
      case kMetaRectangle: Rectangle(dc, p.S(3), p.S(2), p.S(1), p.S(0)); break;
      case kMetaEllipse: Ellipse(dc, p.S(3), p.S(2), p.S(1), p.S(0)); break;
      case kMetaRoundRect: RoundRect(dc, p.S(5), p.S(4), p.S(3), p.S(2), p.S(1), p.S(0)); break;
      case kMetaArc: Arc(dc, p.S(7), p.S(6), p.S(5), p.S(4), p.S(3), p.S(2), p.S(1), p.S(0)); break;
      case kMetaPie: Pie(dc, p.S(7), p.S(6), p.S(5), p.S(4), p.S(3), p.S(2), p.S(1), p.S(0)); break;
      case kMetaChord: Chord(dc, p.S(7), p.S(6), p.S(5), p.S(4), p.S(3), p.S(2), p.S(1), p.S(0)); break;
      case kMetaSetPixel: SetPixel(dc, p.S(3), p.S(2), p.Colour(0)); break;
      case kMetaPatBlt: PatBlt(dc, p.S(5), p.S(4), p.S(3), p.S(2), p.Long(0)); break;
      case kMetaPolygon:
      case kMetaPolyline: {
        const size_t count = p.U(0);
        // Tested before the vector is made, so a count larger than the record can hold is skipped
        // and not allocated.
        if (1 + count * 2 > p.words()) break;
        std::vector<POINT> points(count);
        for (size_t i = 0; i < count; ++i) points[i] = POINT{p.S(1 + 2 * i), p.S(2 + 2 * i)};
        if (function == kMetaPolygon) Polygon(dc, points.data(), static_cast<int16_t>(count));
        else Polyline(dc, points.data(), static_cast<int16_t>(count));
        break;
      }
      case kMetaTextOut: {
        const size_t count = p.U(0);
        std::string text;
        // The text takes whole words, so the length is rounded up: 5 characters fill three words,
        // and y and x follow at words 4 and 5.
        const size_t after = 1 + (count + 1) / 2;
        if (!p.Bytes(1, count, &text) || after + 2 > p.words()) break;
        TextOut(dc, p.S(after + 1), p.S(after), text.data(), static_cast<int16_t>(count));
        break;
      }
      case kMetaExtTextOut: {
        const size_t count = p.U(2);
        const UINT options = p.U(3);
        size_t at = 4;
        RECT rect{};
        const bool has_rect = (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
        if (has_rect) {
          // The rectangle is stored left, top, right, bottom, not reversed, and moves the text
          // from word 4 to word 8.
          rect = RECT{p.S(4), p.S(5), p.S(6), p.S(7)};
          at = 8;
        }
        std::string text;
        if (!p.Bytes(at, count, &text)) break;
        at += (count + 1) / 2;
        std::vector<int16_t> dx;
        // The spacings are used only if there is one for every character; otherwise the text is
        // drawn with the font's own widths.
        if (at + count <= p.words())
          for (size_t i = 0; i < count; ++i) dx.push_back(p.S(at + i));
        ExtTextOut(dc, p.S(1), p.S(0), options, has_rect ? &rect : nullptr, text.data(),
                   static_cast<UINT>(count), dx.empty() ? nullptr : dx.data());
        break;
      }
      case kMetaStretchDib:
      case kMetaDibStretchBlt: {
        // STRETCHDIB carries a colour use word after the raster operation.
        const size_t skip = function == kMetaStretchDib ? 3 : 2;
        BITMAPINFO info;
        const uint8_t* bits = nullptr;
        // `bits` points into the record, which stays in place for the call below. A DIB that can't
        // be read skips just this record.
        if (!ParseDib(p.From(skip + 8), &info, &bits)) break;
        // STRETCHDIB keeps StretchDIBits' source y (from the bottom row of a
        // bottom-up DIB); DIBSTRETCHBLT a source context's (from the top).
        const int16_t sy = function == kMetaStretchDib ? p.S(skip + 2) : DibSourceY(info, p.S(skip + 2), p.S(skip + 0));
        StretchDIBits(dc, p.S(skip + 7), p.S(skip + 6), p.S(skip + 5), p.S(skip + 4), p.S(skip + 3), sy,
                      p.S(skip + 1), p.S(skip + 0), bits, &info, DIB_RGB_COLORS, p.Long(0));
        break;
      }
      // Word 2, the unused y of the width, is passed over; the colour is at word 3.
      case kMetaCreatePenIndirect: Keep(CreatePen(p.S(0), p.S(1), p.Colour(3))); break;
      case kMetaCreateBrushIndirect: {
        const int16_t style = p.S(0);
        if (style == BS_NULL) Keep(GetStockObject(NULL_BRUSH));
        else if (style == BS_HATCHED) Keep(CreateHatchBrush(p.S(3), p.Colour(1)));
        else Keep(CreateSolidBrush(p.Colour(1)));
        break;
      }
      case kMetaDibCreatePatternBrush: {
        BITMAPINFO info;
        const uint8_t* bits = nullptr;
        if (!ParseDib(p.From(2), &info, &bits) || info.bmiHeader.biWidth > 64 || std::abs(info.bmiHeader.biHeight) > 64) {
          Keep(GetStockObject(NULL_BRUSH));  // the slot is taken all the same
          break;
        }
        const auto w = static_cast<int16_t>(info.bmiHeader.biWidth);
        const auto h = static_cast<int16_t>(std::abs(info.bmiHeader.biHeight));
        // A one-bit pattern stays one bit deep, so it is still drawn in the text and background
        // colours; every other depth is turned into 32 bits.
        const HBITMAP pattern = CreateBitmap(w, h, 1, info.bmiHeader.biBitCount == 1 ? 1 : 32, nullptr);
        SetDIBits(0, pattern, 0, static_cast<UINT>(h), bits, &info, DIB_RGB_COLORS);
        Keep(CreatePatternBrush(pattern));
        // The brush keeps its own copy of the pattern, so the bitmap is needed only up to here.
        DeleteObject(pattern);
        break;
      }
      case kMetaCreateFontIndirect: {
        if (p.words() * 2 < kLogFontBytes) break;
        const LOGFONT lf = LogFontOf(p.From(0));
        Keep(CreateFontIndirect(&lf));
        break;
      }
      case kMetaSelectObject:
        // The number comes from the record, so it is checked against the table; a free or unknown
        // slot leaves the current object selected.
        if (p.U(0) < objects.size() && objects[p.U(0)] != 0) SelectObject(dc, objects[p.U(0)]);
        break;
      case kMetaDeleteObject:
        if (p.U(0) < objects.size() && objects[p.U(0)] != 0) {
          // The object leaves the table; it is deleted once the context's
          // state is restored, since it may still be selected.
          retired.push_back(objects[p.U(0)]);
          objects[p.U(0)] = 0;
        }
        break;
      default: break;  // a record this layer does not draw
    }
  }

  // The source's y for StretchDIBits, which counts from the bottom row of a
  // bottom-up DIB, from the record's y counted from the top.
  static int16_t DibSourceY(const BITMAPINFO& info, int16_t y, int16_t h) {
    const LONG height = info.bmiHeader.biHeight;
    // For a DIB 100 rows high, 20 rows from y = 10 at the top are the rows from 100 - 10 - 20 = 70
    // at the bottom. A top-down DIB or a mirrored height keeps y unchanged.
    return height > 0 && h > 0 ? static_cast<int16_t>(height - y - h) : y;
  }
};

// Calls f(function, parameters) for each record up to the end record; false
// when the records run past the metafile's end or it has no end record.
template <typename F>
bool Walk(const std::vector<uint8_t>& bytes, F f) {
  size_t at = kHeaderWords * 2;
  while (true) {
    if (at + 6 > bytes.size()) return false;
    const uint32_t size = records::Le32(bytes, at);
    const uint16_t function = records::Le16(bytes, at + 4);
    // A size under 3 would make the parameter count wrap round, and a size of 0 would never move
    // on. Comparing with the words left, instead of adding to `at`, keeps a huge 32-bit size from
    // overflowing.
    if (size < 3 || size > (bytes.size() - at) / 2) return false;
    if (function == kMetaEof) return true;
    // A stop asked for by f also answers true, since the records read so far were sound. A caller
    // that needs to know about the stop must remember it, as EnumMetaFile does.
    if (!f(function, Params(bytes.data() + at + 6, size - 3))) return true;
    at += static_cast<size_t>(size) * 2;
  }
}

// The saved level each context's enumeration started from, so that records
// played one by one never restore below it.
std::map<HDC, int>& Enumerating() {
  static auto* levels = new std::map<HDC, int>;
  return *levels;
}
// Objects deleted by PlayMetaFileRecord wait here, by context, because each call builds a new
// Player. EnumMetaFile collects them when it ends.
std::map<HDC, std::vector<HGDIOBJ>>& Retired() {
  static auto* retired = new std::map<HDC, std::vector<HGDIOBJ>>;
  return *retired;
}

void Finish(HDC dc, int base, const std::vector<HGDIOBJ>& objects, const std::vector<HGDIOBJ>& retired) {
  // Must come before the deletions: it puts back the objects that were selected before playing, so
  // none of the metafile's own is still in use. It also drops saves that the records never
  // restored.
  RestoreDC(dc, static_cast<int16_t>(base));
  // Whatever the records created and did not delete is freed here, so playing leaves no objects
  // behind.
  for (HGDIOBJ o : objects)
    if (o != 0) DeleteObject(o);
  for (HGDIOBJ o : retired) DeleteObject(o);
}

}  // namespace

BOOL PlayMetaFile(HDC dc, HMETAFILE metafile) {
  if (DcOf(dc) == nullptr) return 0;
  const std::vector<uint8_t> bytes = BytesOf(metafile);
  if (!GoodHeader(bytes)) return 0;
  // Everything the records change in the context is undone by going back to this level in Finish.
  const int base = SaveDC(dc);
  if (base == 0) return 0;
  std::vector<HGDIOBJ> objects, retired;
  Player player{dc, base, objects, retired};
  const bool ok = Walk(bytes, [&](uint16_t function, const Params& p) {
    player.Play(function, p);
    // The lambda always goes on, so `ok` is false only for a broken or unfinished metafile. The
    // records before the break have been drawn by then.
    return true;
  });
  Finish(dc, base, objects, retired);
  return ok ? 1 : 0;
}

BOOL EnumMetaFile(HDC dc, HMETAFILE metafile, MFENUMPROC proc, LPARAM data) {
  if (DcOf(dc) == nullptr || proc == nullptr) return 0;
  const std::vector<uint8_t> bytes = BytesOf(metafile);
  if (!GoodHeader(bytes)) return 0;
  const int base = SaveDC(dc);
  if (base == 0) return 0;
  // A callback may enumerate another metafile on the same context. The outer level is kept and put
  // back afterwards; -1 means there was none.
  const int outer = Enumerating().count(dc) ? Enumerating()[dc] : -1;
  Enumerating()[dc] = base;
  HANDLETABLE table;
  // Byte 10 is mtNoObjects. The slots all start free, and PlayMetaFileRecord fills them as the
  // creation records come by.
  table.objectHandle.assign(records::Le16(bytes, 10), 0);
  bool stopped = false;
  const bool ok = Walk(bytes, [&](uint16_t function, const Params& p) {
    METARECORD record;
    record.rdSize = static_cast<DWORD>(3 + p.words());
    record.rdFunction = function;
    for (size_t i = 0; i < p.words(); ++i) record.rdParm.push_back(p.U(i));
    // The callback decides what is drawn: a record has an effect only if it passes it to
    // PlayMetaFileRecord or acts on it itself. A result of 0 ends the enumeration, and the
    // function then answers 0.
    stopped = proc(dc, &table, &record, static_cast<int16_t>(table.objectHandle.size()), data) == 0;
    return !stopped;
  });
  if (outer >= 0) Enumerating()[dc] = outer;
  else Enumerating().erase(dc);
  // Taken out of the shared map before Finish, which frees these objects after the context is
  // restored.
  std::vector<HGDIOBJ> retired = std::move(Retired()[dc]);
  Retired().erase(dc);
  Finish(dc, base, table.objectHandle, retired);
  return ok && !stopped ? 1 : 0;
}

void PlayMetaFileRecord(HDC dc, HANDLETABLE* table, const METARECORD* record, UINT) {
  if (DcOf(dc) == nullptr || table == nullptr || record == nullptr) return;
  // The words are turned back into low-byte-first bytes, so the record runs through the same
  // Params and Player code as in PlayMetaFile.
  std::vector<uint8_t> bytes;
  for (WORD w : record->rdParm) {
    bytes.push_back(static_cast<uint8_t>(w & 0xFF));
    bytes.push_back(static_cast<uint8_t>(w >> 8));
  }
  auto level = Enumerating().find(dc);
  // Inside an enumeration a RESTOREDC record can't go below the level that EnumMetaFile saved.
  // Outside one the base is 0, so every level from 1 up may be restored.
  Player player{dc, level == Enumerating().end() ? 0 : level->second, table->objectHandle, Retired()[dc]};
  player.Play(record->rdFunction, Params(bytes.data(), record->rdParm.size()));
}

BOOL PlayMetaFileInRect(HDC dc, HMETAFILE metafile, const RECT* rect) {
  if (DcOf(dc) == nullptr || rect == nullptr) return 0;
  const std::vector<uint8_t> bytes = BytesOf(metafile);
  if (!GoodHeader(bytes)) return 0;
  // The picture's own logical space: its first window origin and extent.
  POINT org{0, 0}, ext{0, 0};
  bool has_org = false;
  // A first pass that draws nothing and only looks for the picture's size. Its result isn't
  // needed, because the second pass meets the same records and reports a break.
  Walk(bytes, [&](uint16_t function, const Params& p) {
    if (function == kMetaSetWindowOrg && !has_org) {
      org = POINT{p.S(1), p.S(0)};
      has_org = true;
    }
    if (function == kMetaSetWindowExt && ext.x == 0) ext = POINT{p.S(1), p.S(0)};
    return true;
  });
  POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
  // The rectangle is in the caller's logical units, so it must be turned into device units before
  // the mapping is changed below.
  LPtoDP(dc, corners, 2);
  // Either size may be negative when the caller's axes are flipped; the picture is then mirrored
  // to match. Only a size of zero is refused.
  const int16_t w = static_cast<int16_t>(corners[1].x - corners[0].x), h = static_cast<int16_t>(corners[1].y - corners[0].y);
  if (w == 0 || h == 0) return 0;
  if (ext.x == 0 || ext.y == 0) ext = POINT{w, h};  // no space of its own: device pixels
  const int base = SaveDC(dc);
  if (base == 0) return 0;
  // Must come before the extents, which take effect only in a mapping mode that lets them be set.
  // With a window extent of 1000 and a viewport extent of 200, x = 500 lands 100 device units from
  // the rectangle's left edge.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowOrg(dc, org.x, org.y);
  SetWindowExt(dc, ext.x, ext.y);
  SetViewportOrg(dc, corners[0].x, corners[0].y);
  SetViewportExt(dc, w, h);
  std::vector<HGDIOBJ> objects, retired;
  Player player{dc, base, objects, retired};
  // The rectangle decides the mapping: the picture's own mapping mode and
  // viewport are left out.
  const bool ok = Walk(bytes, [&](uint16_t function, const Params& p) {
    // Window origin and extent records are still played, so a picture that changes its logical
    // space midway keeps doing so inside the rectangle.
    if (function != kMetaSetMapMode && function != kMetaSetViewportOrg && function != kMetaSetViewportExt &&
        function != kMetaOffsetViewportOrg)
      player.Play(function, p);
    return true;
  });
  Finish(dc, base, objects, retired);
  return ok ? 1 : 0;
}

}  // namespace win16
