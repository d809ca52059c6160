/*
 * Decodes TIFF fax pages into scan lines, and codes scan lines into a one-page Group 3 TIFF, one
 * line per call. For reading, OpenFile settles the byte order, OpenPage follows the directory
 * links and loads the page's tags, and ReadLine pulls rows through FileSource and the decoder. For
 * writing, CreateFile puts out a header without a directory, WriteLine gathers coded rows in
 * memory and flushes them in batches, and Close adds the directory and links it into the header.
 * The mode and page flags in Image enforce this order; a call out of turn gets kBadCall.
 */
#include "platform/imgkit/imgkit.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/ccitt/decoder.h"
#include "platform/ccitt/encoder.h"
#include "platform/dos/dos_file.h"

namespace imgkit {

namespace {

constexpr uint32_t kMagic = 0x544B4954;  // "TIKT": a live structure
// At this width a row has (65535 + 7) / 8 = 8192 bytes, so row lengths fit the 16-bit sizes of the
// interface.
constexpr uint32_t kMaxWidth = 65535;
constexpr uint32_t kMaxLength = 65535;  // a damaged length must not make a page of endless lines
// Limits the links OpenPage follows, so that a chain looping back on itself is not walked for
// long.
constexpr int kMaxPages = 4096;
constexpr int kMaxEntries = 4096;

// Coded data is read from the file in pieces of at least kReadAhead bytes
// (the strips that follow come with it) and a whole strip at a time up to
// kWholeStrip, into memory of the image's own; a longer strip, or one whose
// memory cannot be had, goes through the work area a block at a time.
constexpr uint32_t kReadAhead = 64u << 10;
constexpr uint32_t kWholeStrip = 16u << 20;

// Coded data of a strip (an image reads one file).
class FileSource : public ccitt::ByteSource {
 public:
  // Only sets the position; nothing is read until Refill. A piece already in memory is kept,
  // because the next strip may lie in it: a strip of 1000 bytes at 8 brings in up to 65536 bytes,
  // and one at 1008 is then served without another read.
  void Start(dos::Handle file, uint8_t* block, int block_size, uint32_t at, uint32_t count, bool reversed) {
    file_ = file;
    block_ = block;
    block_size_ = block_size;
    data_ = block;
    index_ = fill_ = 0;
    next_ = at;
    left_ = count;
    if (reversed != reversed_) piece_size_ = 0;  // the piece held is of the other bit order
    reversed_ = reversed;
  }

 protected:
  // Hands over the next run of the strip's bytes and answers the first of them, or -1 at the end.
  // That byte counts as taken, hence index_ is 1. The run is cut to left_, so that bytes of the
  // following strip in the same piece are not given out as this strip's.
  int Refill() override {
    if (left_ == 0) return -1;
    if (next_ < piece_at_ || next_ >= piece_at_ + piece_size_) {
      if (!ReadPiece()) return ReadBlock();
      if (piece_size_ == 0) return Stop();
    }
    const uint32_t offset = next_ - piece_at_;
    const uint32_t n = std::min(left_, piece_size_ - offset);
    data_ = piece_.data() + offset;
    next_ += n;
    left_ -= n;
    fill_ = static_cast<int>(n);
    index_ = 1;
    return data_[0];
  }

 private:
  // Zeroing left_ makes the end stick: later calls of Refill answer -1 without trying the file
  // again.
  int Stop() {
    left_ = 0;
    return -1;
  }

  // The bytes from next_ on, as many as the strip has and kReadAhead at
  // least; false when there is no memory for them.
  bool ReadPiece() {
    const uint32_t want = std::max(left_, kReadAhead);
    if (left_ > kWholeStrip) return false;
    // The buffer only grows, so later strips reuse it. A failed resize leaves the vector as it
    // was.
    if (piece_.size() < want) {
      try {
        piece_.resize(want);
      } catch (const std::bad_alloc&) {
        return false;
      }
    }
    // piece_size_ stays 0 until the read has succeeded, so that a failure cannot leave old bytes
    // passing for those at the new position. A read shorter than want is normal near the end of
    // the file; got says how much is held.
    piece_at_ = next_;
    piece_size_ = 0;
    uint32_t position = 0;
    uint32_t got = 0;
    if (dos::Seek(file_, static_cast<int32_t>(next_), dos::kSeekSet, position) != 0 ||
        dos::ReadAll(file_, piece_.data(), want, got) != 0)
      return true;  // nothing held: the strip ends here
    if (reversed_) Reverse(piece_.data(), got);
    piece_size_ = got;
    return true;
  }

  // The work area's way: a block at a time.
  int ReadBlock() {
    uint32_t position = 0;
    if (dos::Seek(file_, static_cast<int32_t>(next_), dos::kSeekSet, position) != 0) return Stop();
    // A read takes a 16-bit count. StartStrip caps the block at 65535 bytes, so the cast loses
    // nothing.
    const uint16_t want = static_cast<uint16_t>(std::min<uint32_t>(left_, static_cast<uint32_t>(block_size_)));
    uint16_t got = 0;
    if (dos::Read(file_, block_, want, got) != 0 || got == 0) return Stop();
    if (reversed_) Reverse(block_, got);
    data_ = block_;
    next_ += got;
    left_ -= got;
    fill_ = got;
    index_ = 1;
    return block_[0];
  }

  static void Reverse(uint8_t* bytes, uint32_t count) {
    const uint8_t* rev = ccitt::ReversalTable();
    for (uint32_t i = 0; i < count; ++i) bytes[i] = rev[bytes[i]];
  }

  dos::Handle file_ = 0;
  uint8_t* block_ = nullptr;
  int block_size_ = 0;
  uint32_t next_ = 0;
  uint32_t left_ = 0;
  bool reversed_ = false;
  std::vector<uint8_t> piece_;  // bytes piece_at_ on of the file, piece_size_ of them
  uint32_t piece_at_ = 0;
  uint32_t piece_size_ = 0;
};

// An image gets its mode once, from OpenFile or CreateFile, and keeps it until it is ended.
enum class Mode { kNone, kRead, kWrite };

}  // namespace

// The state of one image, built by MakeImage in the caller's buffer. It owns vectors, so it has to
// be ended through its destructor and must not be moved about as raw bytes. coded must stay
// declared ahead of encoder, which is built from it, since members are built in the order of
// declaration.
struct Image {
  uint32_t magic = kMagic;
  Mode mode = Mode::kNone;
  bool open = false;
  dos::Handle file = 0;
  uint8_t* work = nullptr;
  uint32_t work_size = 0;

  // The page being read.
  bool big_endian = false;
  bool page_open = false;
  uint32_t width = 0, length = 0;
  uint16_t compression = 1, photometric = 0, fill_order = 1, bits = 1, samples = 1;
  uint32_t t4_options = 0;
  // UINT32_MAX stands for a page in one strip; ReadLine then starts no other.
  uint32_t rows_per_strip = UINT32_MAX;
  std::vector<uint32_t> strip_offsets, strip_counts;
  uint16_t x_resolution = 0, y_resolution = 0;
  uint32_t row = 0;       // next row to read
  bool lost = false;      // the coding lost its place: the rest of the page is reported bad
  bool two_d_wait = false;  // after a bad row of two-dimensional Group 3: bad until a 1-D row
  FileSource source;
  ccitt::Decoder decoder;
  std::vector<uint8_t> dib;  // a decoded row (white 1)

  // The page being written.
  bool page_created = false;
  uint16_t line_bytes = 0;
  uint16_t out_x = 0, out_y = 0;
  uint32_t out_rows = 0;
  uint32_t out_bytes = 0;
  std::vector<uint8_t> coded;  // coded bytes not yet written
  std::vector<uint8_t> out_row;  // a short line made line_bytes long
  ccitt::G3Encoder encoder{coded};
  bool write_failed = false;
};

namespace {

// out = in ^ mask, byte for byte (out may be in), eight bytes at a time.
void XorCopy(uint8_t* out, const uint8_t* in, int count, uint8_t mask) {
  // The product repeats the mask in each byte. memcpy allows rows at any alignment; a row of 19
  // bytes goes as two words and three single bytes.
  const uint64_t wide = 0x0101010101010101ull * mask;
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t v;
    std::memcpy(&v, in + i, 8);
    v ^= wide;
    std::memcpy(out + i, &v, 8);
  }
  for (; i < count; ++i) out[i] = static_cast<uint8_t>(in[i] ^ mask);
}

// Reads up to four bytes as a number in the file's byte order: 01h 02h is 258 in an MM file and
// 513 in an II file.
uint32_t Get(const Image& im, const uint8_t* p, int width) {
  uint32_t v = 0;
  if (im.big_endian) {
    for (int i = 0; i < width; ++i) v = (v << 8) | p[i];
  } else {
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | p[i];
  }
  return v;
}

// All or nothing: a read short of count fails, so a directory cut off by the end of the file is
// refused, not parsed half filled. Offsets above INT32_MAX are refused because the seek takes a
// signed 32-bit position.
bool ReadAt(Image& im, uint32_t at, void* out, uint32_t count) {
  uint32_t position = 0;
  if (at > INT32_MAX || dos::Seek(im.file, static_cast<int32_t>(at), dos::kSeekSet, position) != 0) return false;
  uint32_t got = 0;
  return dos::ReadAll(im.file, out, count, got) == 0 && got == count;
}

int TypeSize(uint16_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
  }
}

// The values of a SHORT or LONG entry.
bool Values(Image& im, const uint8_t* entry, std::vector<uint32_t>& out) {
  const uint16_t type = static_cast<uint16_t>(Get(im, entry + 2, 2));
  const uint32_t count = Get(im, entry + 4, 4);
  // The cap on the count keeps a damaged entry from asking for gigabytes; a million LONGs take 4
  // MB.
  if ((type != 3 && type != 4) || count == 0 || count > 1000000) return false;
  const int size = TypeSize(type);
  std::vector<uint8_t> bytes(static_cast<size_t>(count) * size);
  // Values of up to four bytes lie in the entry itself, longer ones at the offset it holds: two
  // SHORTs are inline, three (6 bytes) are read from elsewhere in the file.
  if (bytes.size() <= 4) {
    std::memcpy(bytes.data(), entry + 8, bytes.size());
  } else if (!ReadAt(im, Get(im, entry + 8, 4), bytes.data(), static_cast<uint32_t>(bytes.size()))) {
    return false;
  }
  out.resize(count);
  for (uint32_t i = 0; i < count; ++i) out[i] = Get(im, bytes.data() + static_cast<size_t>(i) * size, size);
  return true;
}

// A RATIONAL entry as whole dots per inch (centimetres converted at the end).
bool Rational(Image& im, const uint8_t* entry, double& value) {
  // value is set only on success, so a resolution that is absent, damaged or has a zero
  // denominator stays at the 0 ParsePage gave it.
  if (Get(im, entry + 2, 2) != 5 || Get(im, entry + 4, 4) < 1) return false;
  uint8_t r[8];
  if (!ReadAt(im, Get(im, entry + 8, 4), r, 8)) return false;
  const uint32_t den = Get(im, r + 4, 4);
  if (den == 0) return false;
  value = static_cast<double>(Get(im, r, 4)) / den;
  return true;
}

// Rounds to the nearest whole number, with 0 for unknown: 203.2 gives 203, and anything over 65535
// gives 0 instead of a wrapped number.
uint16_t Dpi(double value) {
  if (!(value > 0) || value > 65535) return 0;
  return static_cast<uint16_t>(value + 0.5);
}

// Loads one directory into the Image. The page's fields get their defaults first, because the
// Image is reused from page to page and a tag may be absent or of a type not taken. Whether the
// values can be decoded is judged by OpenPage.
bool ParsePage(Image& im, uint32_t ifd) {
  uint8_t c[2];
  if (!ReadAt(im, ifd, c, 2)) return false;
  const uint32_t n = Get(im, c, 2);
  if (n == 0 || n > kMaxEntries) return false;
  // An entry has 12 bytes: tag at 0, type at 2, count at 4, value or offset at 8.
  std::vector<uint8_t> entries(static_cast<size_t>(n) * 12);
  if (!ReadAt(im, ifd + 2, entries.data(), static_cast<uint32_t>(entries.size()))) return false;
  im.width = im.length = 0;
  im.compression = 1;
  im.photometric = 0;
  im.fill_order = 1;
  im.bits = im.samples = 1;
  im.t4_options = 0;
  im.rows_per_strip = UINT32_MAX;
  im.strip_offsets.clear();
  im.strip_counts.clear();
  double xres = 0, yres = 0;
  uint32_t unit = 2;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* e = entries.data() + static_cast<size_t>(i) * 12;
    const uint16_t tag = static_cast<uint16_t>(Get(im, e, 2));
    std::vector<uint32_t> v;
    switch (tag) {
      // Values refuses a count of 0, so v[0] exists whenever it answers true.
      case 256: if (Values(im, e, v)) im.width = v[0]; break;
      case 257: if (Values(im, e, v)) im.length = v[0]; break;
      case 258: if (Values(im, e, v)) im.bits = static_cast<uint16_t>(v[0]); break;
      case 259: if (Values(im, e, v)) im.compression = static_cast<uint16_t>(v[0]); break;
      case 262: if (Values(im, e, v)) im.photometric = static_cast<uint16_t>(v[0]); break;
      case 266: if (Values(im, e, v)) im.fill_order = static_cast<uint16_t>(v[0]); break;
      case 273: Values(im, e, im.strip_offsets); break;
      case 277: if (Values(im, e, v)) im.samples = static_cast<uint16_t>(v[0]); break;
      case 278: if (Values(im, e, v)) im.rows_per_strip = v[0]; break;
      case 279: Values(im, e, im.strip_counts); break;
      case 282: Rational(im, e, xres); break;
      case 283: Rational(im, e, yres); break;
      case 292: if (Values(im, e, v)) im.t4_options = v[0]; break;
      case 296: if (Values(im, e, v)) unit = v[0]; break;
      default: break;
    }
  }
  // Unit 3 is dots per centimetre: 80 becomes 203.2, which Dpi makes 203. This waits for the end
  // of the loop because the unit's tag, 296, follows the resolutions' 282 and 283.
  if (unit == 3) {
    xres *= 2.54;
    yres *= 2.54;
  }
  im.x_resolution = Dpi(xres);
  im.y_resolution = Dpi(yres);
  return true;
}

// Sets the source and the decoder up for a strip. One beyond the offsets gets a count of 0, so its
// rows meet the end of the data and are not decoded from offset 0 of the file.
void StartStrip(Image& im, uint32_t strip) {
  const uint32_t at = strip < im.strip_offsets.size() ? im.strip_offsets[strip] : 0;
  uint32_t count = strip < im.strip_counts.size() ? im.strip_counts[strip] : 0;
  if (strip >= im.strip_offsets.size()) count = 0;
  im.source.Start(im.file, im.work, static_cast<int>(std::min<uint32_t>(im.work_size, 65535)), at, count,
                  im.fill_order == 2);
  im.decoder.Reset(static_cast<int>(im.width));
}

// Writes what the encoder has gathered and adds it to out_bytes, which becomes the strip's byte
// count in the directory. coded is emptied even on failure; write_failed then makes later
// WriteLine calls answer kWriteFailed.
bool Flush(Image& im) {
  if (im.coded.empty()) return true;
  uint32_t written = 0;
  const uint16_t r = dos::WriteAll(im.file, im.coded.data(), static_cast<uint32_t>(im.coded.size()), written);
  im.out_bytes += written;
  const bool ok = r == 0 && written == im.coded.size();
  im.coded.clear();
  if (!ok) im.write_failed = true;
  return ok;
}

// Ends a structure without finishing its page: the file is closed, but one being written gets no
// directory. Close is the way to finish it.
void End(Image& im) {
  if (im.open) dos::Close(im.file);
  im.open = false;
  im.magic = 0;
  im.~Image();
}

}  // namespace

uint32_t StructureSize() { return sizeof(Image); }

Image* MakeImage(void* structure, uint32_t structure_size, void* work, uint32_t work_size) {
  // The Image is built right in the buffer, so a misaligned buffer gets null just as a small one
  // does.
  if (structure == nullptr || work == nullptr || structure_size < sizeof(Image) || work_size < kMinWorkSize ||
      reinterpret_cast<uintptr_t>(structure) % alignof(Image) != 0) {
    return nullptr;
  }
  auto* old = static_cast<Image*>(structure);
  if (old->magic == kMagic) End(*old);
  auto* im = new (structure) Image;
  im->decoder.set_strict_eol(true);
  im->work = static_cast<uint8_t*>(work);
  im->work_size = work_size;
  return im;
}

int16_t OpenFile(Image* im, std::string_view path) {
  if (im == nullptr || im->mode != Mode::kNone) return kBadCall;
  if (dos::Open(path, dos::kRead | dos::kDenyWrite, im->file) != 0) return kNoFile;
  // Set before the header is checked: a file that proves not to be TIFF still belongs to the
  // structure, and Close closes it. Another OpenFile on the structure is refused.
  im->open = true;
  im->mode = Mode::kRead;
  uint8_t h[4];
  if (!ReadAt(*im, 0, h, 4) || !((h[0] == 'I' && h[1] == 'I') || (h[0] == 'M' && h[1] == 'M'))) return kNotTiff;
  // Must come before the 42 is read, as Get depends on it.
  im->big_endian = h[0] == 'M';
  if (Get(*im, h + 2, 2) != 42) return kNotTiff;
  return kOk;
}

// Finds the page, counted from 0, by following the links from the start each time. page_open goes
// false first and true only at the end, so after a failure ReadLine answers kBadCall and does not
// read a half-parsed page.
int16_t OpenPage(Image* im, int page) {
  if (im == nullptr || im->mode != Mode::kRead || page < 0) return kBadCall;
  im->page_open = false;
  uint8_t o[4];
  if (!ReadAt(*im, 4, o, 4)) return kNotTiff;
  uint32_t ifd = Get(*im, o, 4);
  for (int i = 0; i < page; ++i) {
    if (ifd == 0 || i > kMaxPages) return kNotTiff;
    uint8_t c[2];
    // The link to the next directory follows the entries: for a directory at 8 with 11 entries it
    // is at 8 + 2 + 132 = 142. A link of 0 ends the chain, so a page past the last one is
    // kNotTiff.
    if (!ReadAt(*im, ifd, c, 2) || !ReadAt(*im, ifd + 2 + 12 * Get(*im, c, 2), o, 4)) return kNotTiff;
    ifd = Get(*im, o, 4);
  }
  if (ifd == 0 || !ParsePage(*im, ifd)) return kNotTiff;
  if (im->width == 0 || im->width > kMaxWidth || im->length > kMaxLength || im->bits != 1 || im->samples != 1 || im->strip_offsets.empty())
    return kUnsupported;
  if (im->compression != 1 && im->compression != 2 && im->compression != 3 && im->compression != 4)
    return kUnsupported;
  // ReadLine divides by this number, so it must not be 0.
  if (im->rows_per_strip == 0) im->rows_per_strip = UINT32_MAX;
  if (im->strip_counts.size() < im->strip_offsets.size()) {
    // Without byte counts a strip reaches the end of the file.
    uint32_t size = 0;
    dos::FileSize(im->file, size);
    // All counts are worked out anew, even any the file gave. They may run on over later strips;
    // ReadLine changes strips by row number, not when a count is used up.
    im->strip_counts.resize(im->strip_offsets.size());
    for (size_t i = 0; i < im->strip_offsets.size(); ++i)
      im->strip_counts[i] = size > im->strip_offsets[i] ? size - im->strip_offsets[i] : 0;
  }
  im->dib.assign((im->width + 7) / 8, 0xFF);
  im->row = 0;
  im->lost = im->two_d_wait = false;
  StartStrip(*im, 0);
  im->page_open = true;
  return kOk;
}

int16_t CreateFile(Image* im, std::string_view path, uint16_t flags) {
  // Flag bit 0100h is required, and kCreateOverwrite has it; the other bits are not looked at.
  if (im == nullptr || im->mode != Mode::kNone || (flags & 0x0100) == 0) return kBadCall;
  if (dos::Create(path, 0, im->file) != 0) return kNoFile;
  im->open = true;
  im->mode = Mode::kWrite;
  // The header; the directory's offset is filled in on closing.
  static const uint8_t header[8] = {'I', 'I', 42, 0, 0, 0, 0, 0};
  uint32_t written = 0;
  if (dos::WriteAll(im->file, header, 8, written) != 0 || written != 8) return kWriteFailed;
  im->out_bytes = 0;
  return kOk;
}

// A created file takes one page; a second call is refused.
int16_t CreatePage(Image* im) {
  if (im == nullptr || im->mode != Mode::kWrite || im->page_created) return kBadCall;
  im->page_created = true;
  return kOk;
}

int16_t SetAttribute(Image* im, int attribute, int count, uint16_t value) {
  if (im == nullptr || im->mode != Mode::kWrite || !im->page_created || count != 1) return kBadCall;
  switch (attribute) {
    // Checked but not stored, as WriteLine has just this one coding.
    case kAttrPageType: return value == kTypeGroup3OneD ? kOk : kUnsupported;
    case kAttrXResolution: im->out_x = value; return kOk;
    case kAttrYResolution: im->out_y = value; return kOk;
    case kAttrLineBytes:
      // The directory gives one width for the whole page, so it cannot change once a row is coded.
      if (im->out_rows > 0 || value == 0 || value > 8192) return kBadCall;
      im->line_bytes = value;
      return kOk;
    default: return kBadCall;
  }
}

int16_t GetAttribute(Image* im, int attribute, int count, uint16_t* value) {
  if (im == nullptr || value == nullptr || count != 1) return kBadCall;
  if (im->mode == Mode::kWrite) {
    switch (attribute) {
      case kAttrPageType: *value = kTypeGroup3OneD; return kOk;
      case kAttrXResolution: *value = im->out_x; return kOk;
      case kAttrYResolution: *value = im->out_y; return kOk;
      case kAttrLineBytes: *value = im->line_bytes; return kOk;
      default: return kBadCall;
    }
  }
  if (im->mode != Mode::kRead || !im->page_open) return kBadCall;
  switch (attribute) {
    case kAttrPageType: {
      // Indexed by compression, which OpenPage has limited to 1 to 4. Compression 3 covers two
      // types, told apart by bit 0 of the T4 options.
      static const uint16_t types[] = {0, kTypeUncompressed, kTypeModifiedHuffman, kTypeGroup3OneD, kTypeGroup4};
      *value = im->compression == 3 && (im->t4_options & 1) ? kTypeGroup3TwoD : types[im->compression];
      return kOk;
    }
    case kAttrXResolution: *value = im->x_resolution; return kOk;
    case kAttrYResolution: *value = im->y_resolution; return kOk;
    case kAttrLineBytes: *value = static_cast<uint16_t>((im->width + 7) / 8); return kOk;
    default: return kBadCall;
  }
}

// Decodes the next row into dib, settles whether it can be relied on, then copies it out with
// black as 1. The row number moves on for a bad line too, so a page gives its full count of lines
// before kEndOfPage.
int16_t ReadLine(Image* im, uint8_t* line, uint16_t size, uint16_t* length) {
  if (im == nullptr || line == nullptr || length == nullptr || im->mode != Mode::kRead || !im->page_open)
    return kBadCall;
  if (im->row >= im->length) return kEndOfPage;
  const uint32_t rows = im->rows_per_strip;
  // OpenPage has started strip 0, hence the test for row > 0. With 100 rows per strip, row 200
  // starts strip 2.
  if (im->row > 0 && rows != UINT32_MAX && im->row % rows == 0) StartStrip(*im, im->row / rows);
  const int width = static_cast<int>(im->width);
  const int row_bytes = static_cast<int>(im->dib.size());
  uint8_t* dib = im->dib.data();
  ccitt::Result r = ccitt::kOk;
  switch (im->compression) {
    case 1: {
      // Uncompressed rows, in the decoder's layout (white 1) like the others.
      const int got = im->source.Take(dib, row_bytes);
      XorCopy(dib, dib, got, 0xFF);
      if (got < row_bytes) {
        r = ccitt::kEndOfData;
        std::memset(dib + got, 0xFF, static_cast<size_t>(row_bytes - got));
      }
      break;
    }
    case 2:
      r = im->decoder.MhRow(im->source, dib, row_bytes, width, true, rows == UINT32_MAX ? im->row == 0 : im->row % rows == 0);
      break;
    case 3:
      r = (im->t4_options & 1) ? im->decoder.G3Row2D(im->source, dib, row_bytes, width)
                               : im->decoder.G3Row(im->source, dib, row_bytes, width);
      break;
    case 4:
      r = im->decoder.G4Row(im->source, dib, row_bytes, width);
      break;
  }
  bool bad = r != ccitt::kOk || im->lost;
  // A row coded against a bad reference can decode without an error and still be wrong. It is
  // reported bad until a row arrives that was coded without a reference.
  if (im->compression == 3 && (im->t4_options & 1) && r == ccitt::kOk && im->two_d_wait) {
    if (im->decoder.last_row_one_dimensional()) im->two_d_wait = false;
    else bad = true;
  }
  if (r == ccitt::kBadRow) {
    // Group 3 can find its place again at an end-of-line code; the other codings here cannot, so
    // the page is lost. Either way the row as far as it was decoded becomes the reference for the
    // next one.
    if (im->compression == 3) {
      im->decoder.SetReference(dib, width);
      im->decoder.SkipToEol(im->source);
      if (im->t4_options & 1) im->two_d_wait = true;
    } else {
      im->decoder.SetReference(dib, width);
      im->lost = true;
    }
  } else if (r == ccitt::kEndOfData) {
    im->lost = true;
    im->decoder.SetReference(dib, width);
  }
  ++im->row;
  // Scan lines have black 1; the decoder's rows have black 0, unless the
  // page is min-is-black, where the coding's white is the page's black.
  const uint8_t invert = im->photometric == 1 ? 0x00 : 0xFF;
  const int n = std::min<int>(row_bytes, size);
  XorCopy(line, dib, n, invert);
  // Clears the padding after the last dot: a width of 10 gives two bytes, the second masked with
  // C0h. If the row was cut to size, its last byte holds real dots and is left alone.
  if (width % 8 && n == row_bytes) line[n - 1] &= static_cast<uint8_t>(0xFF << (8 - width % 8));
  *length = static_cast<uint16_t>(n);
  // Reported ahead of a bad line. The row is used up, so its remaining bytes cannot be fetched by
  // another call.
  if (row_bytes > size) return kLineTooLong;
  return bad ? kBadLine : kOk;
}

// Codes a row into memory and writes to the file only when 32768 bytes have gathered, so a disk
// error may show some lines later or at Close. If kAttrLineBytes was not set, the first line's
// length becomes the page's width.
int16_t WriteLine(Image* im, const uint8_t* line, uint16_t length) {
  if (im == nullptr || line == nullptr || im->mode != Mode::kWrite || !im->page_created) return kBadCall;
  if (im->write_failed) return kWriteFailed;
  if (im->line_bytes == 0) im->line_bytes = length;
  const uint8_t* coded_from = line;
  if (length < im->line_bytes) {
    // A short line: white to the page's width.
    std::vector<uint8_t>& row = im->out_row;
    // 0 is white, as lines have black 1.
    row.assign(im->line_bytes, 0);
    std::memcpy(row.data(), line, length);
    coded_from = row.data();
  }
  im->encoder.Row(coded_from, 8 * im->line_bytes, true);
  ++im->out_rows;
  if (im->coded.size() >= 32768 && !Flush(*im)) return kWriteFailed;
  return kOk;
}

namespace {

void PutLE(std::vector<uint8_t>& out, uint32_t v, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The page's directory after its coded data: one strip, Group 3
// one-dimensional, min-is-white, with its resolutions when it has them.
bool WriteDirectory(Image& im) {
  // Finish comes before the flush, so that whatever it adds to coded is written and counted with
  // the strip.
  im.encoder.Finish();
  if (!Flush(im)) return false;
  const uint32_t strip_bytes = im.out_bytes;
  // The strip starts right after the 8-byte header, and a directory has to begin at an even
  // offset. A strip of 1001 bytes ends at 1009, so one pad byte, not counted in strip_bytes, puts
  // the directory at 1010.
  uint32_t at = 8 + strip_bytes;
  std::vector<uint8_t> tail;
  if (at & 1) {
    tail.push_back(0);
    ++at;
  }
  struct Entry {
    uint16_t tag, type;
    uint32_t value;
  };
  const bool res = im.out_x != 0 && im.out_y != 0;
  // TIFF wants ascending tags, so the resolutions are pushed between 279 and 292 and the unit
  // comes last.
  std::vector<Entry> e = {{256, 4, 8u * im.line_bytes}, {257, 4, im.out_rows}, {258, 3, 1}, {259, 3, 3},
                          {262, 3, 0}, {266, 3, 1}, {273, 4, 8}, {277, 3, 1},
                          {278, 4, std::max<uint32_t>(im.out_rows, 1)}, {279, 4, strip_bytes}};
  // Resolutions do not fit in an entry and go behind the directory. With them there are 10 + 4
  // entries, so for a directory at 1010 they start at 1010 + 2 + 168 + 4 = 1184. The 4 and the 1
  // must match the entries pushed below.
  const uint32_t rationals = at + 2 + 12 * static_cast<uint32_t>(e.size() + (res ? 4 : 1)) + 4;
  if (res) {
    e.push_back({282, 5, rationals});
    e.push_back({283, 5, rationals + 8});
  }
  e.push_back({292, 4, 0});
  if (res) e.push_back({296, 3, 2});
  PutLE(tail, static_cast<uint32_t>(e.size()), 2);
  for (const Entry& x : e) {
    PutLE(tail, x.tag, 2);
    PutLE(tail, x.type, 2);
    PutLE(tail, 1, 4);
    // A SHORT fills the first two of the four value bytes; the padding keeps each entry at 12
    // bytes.
    PutLE(tail, x.value, x.type == 3 ? 2 : 4);
    if (x.type == 3) PutLE(tail, 0, 2);
  }
  PutLE(tail, 0, 4);  // no next page
  if (res) {
    PutLE(tail, im.out_x, 4);
    PutLE(tail, 1, 4);
    PutLE(tail, im.out_y, 4);
    PutLE(tail, 1, 4);
  }
  uint32_t written = 0;
  if (dos::WriteAll(im.file, tail.data(), static_cast<uint32_t>(tail.size()), written) != 0 ||
      written != tail.size()) {
    return false;
  }
  // The header's link is filled in last. Until then it is 0, so a file whose directory could not
  // be written names no page.
  uint8_t offset[4];
  for (int i = 0; i < 4; ++i) offset[i] = static_cast<uint8_t>(at >> (8 * i));
  uint32_t position = 0;
  return dos::Seek(im.file, 4, dos::kSeekSet, position) == 0 && dos::WriteAll(im.file, offset, 4, written) == 0 &&
         written == 4;
}

}  // namespace

// Finishes a written file and ends the structure, which is gone afterwards whatever the result. A
// created file without a page or a width gets no directory and answers kWriteFailed. The file is
// closed even when the directory could not be written.
int16_t Close(Image* im) {
  if (im == nullptr || im->magic != kMagic) return kBadCall;
  int16_t result = kOk;
  if (im->mode == Mode::kWrite && im->open) {
    if (!im->page_created || im->line_bytes == 0 || !WriteDirectory(*im)) result = kWriteFailed;
  }
  if (im->open && dos::Close(im->file) != 0) result = kWriteFailed;
  im->open = false;
  im->magic = 0;
  im->~Image();
  return result;
}

}  // namespace imgkit
