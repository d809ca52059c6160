// IRDBMP: the reader plug-in for device-independent bitmap files (Windows
// 40-byte information header, OS/2 12-byte core header), uncompressed or
// run-length coded with 8 or 4 bits per pixel.
#include <algorithm>
#include <cstring>

#include "platform/win16/debug.h"
#include "platform/win16/files.h"
#include "platform/win16/global_memory.h"
#include "platform/fields/byte_order.h"
#include "platform/imgx/dib_header.h"
#include "readers/file_buffer.h"
#include "readers/imdl_common.h"

namespace {

using namespace win16;
using namespace imdl;

const StringResource kStrings[] = {
    {1, "Cannot open file."},
    {2, "Error reading from file."},
    {3, "Unable to allocate memory for image."},
    {4, "Invalid image handle."},
    {5, "Unexpected End of BMP File reached."},
    {6, "Image Manager Internal Error: Tried to print BMP file from DLL."},
    {7, "Invalid BMP header information."},
    {8, "Unsupported BMP version."},
    {9, "24 bit color bitmaps are not currently supported."},
    {10, "Compressed BMP images are not currently supported."},
    {kImdlFilterString, "Windows Bitmap~*.bmp;*.dib;*.rle~"},
};

// The 14-byte file header.
constexpr LayoutField kSignature{0, 2};
constexpr LayoutField kPixelOffset{10, 4};
constexpr uint16_t kFileHeaderSize = 14;
// The 12-byte core header of OS/2 bitmaps.
constexpr uint16_t kCoreHeaderSize = 12;
constexpr LayoutField kCoreWidth{4, 2};
constexpr LayoutField kCoreHeight{6, 2};
constexpr LayoutField kCoreBitCount{10, 2};

constexpr uint16_t kCompressionNone = 0;
constexpr uint16_t kCompressionRle8 = 1;
constexpr uint16_t kCompressionRle4 = 2;

using BmpBuffer = FileBuffer<1024>;

struct BmpImage {
  ImdlHead head;
  int32_t start = 0;
  int32_t size = 0;
  uint8_t file_header[kFileHeaderSize] = {};
  uint16_t height = 0;
  uint16_t stride = 0;
  uint16_t compression = 0;
  // What the headers say, checked when the image is opened.
  uint16_t header_size = 0;
  uint16_t bit_count = 0;
  int32_t width = 0;
  uint32_t colours_used = 0;
  uint32_t current_row = 0;  // uncompressed: from the top; run-length: from the bottom
  bool end_of_bitmap = false;
};

BmpBuffer& Buffer() {
  static BmpBuffer buffer;
  return buffer;
}

int64_t PixelData(const BmpImage& image) {
  return static_cast<int64_t>(static_cast<uint32_t>(image.start)) + Get(image.file_header, kPixelOffset);
}

// File position of row `row` (from the top) of an uncompressed bitmap.
int64_t RowPosition(const BmpImage& image, uint32_t row) {
  return PixelData(image) + static_cast<int64_t>(image.stride) * (image.height - 1 - static_cast<int64_t>(row));
}

bool ReadAt(HFILE file, int64_t at, void* out, UINT count, UINT* got = nullptr) {
  if (at < 0 || at > INT32_MAX || _llseek(file, static_cast<LONG>(at), SEEK_SET_ORIGIN) < 0) return false;
  const UINT n = _lread(file, out, count);
  if (got != nullptr) *got = n == kReadError ? 0 : n;
  return n == count;
}

int16_t EndOfData() { return Fail(kErrEndOfFile, kImdlReadError); }

// One run-length row into `row` (stride bytes, cleared first). Dots past the
// width are dropped.
int16_t RleRow(BmpImage& image, BmpBuffer& in, uint8_t* row) {
  std::memset(row, 0, image.stride);
  if (image.end_of_bitmap) return kImdlOk;  // the rest of the bitmap is colour 0
  const bool four = image.compression == kCompressionRle4;
  const uint32_t width = static_cast<uint32_t>(image.width);
  uint32_t x = 0;
  auto put = [&](uint32_t value) {
    if (x < width) {
      if (four) row[x / 2] |= static_cast<uint8_t>((x & 1) ? value : value << 4);
      else row[x] = static_cast<uint8_t>(value);
      ++x;
    }
  };
  for (;;) {
    const int n = in.Next();
    const int c = in.Next();
    if (n < 0 || c < 0) return EndOfData();
    if (n != 0) {
      for (int i = 0; i < n && x < width; ++i) put(four ? ((i & 1) ? (c & 15) : (c >> 4)) : static_cast<uint32_t>(c));
      continue;
    }
    if (c == 0) return kImdlOk;
    if (c == 1) {
      image.end_of_bitmap = true;
      return kImdlOk;
    }
    if (c == 2) {
      if (!four) OutputDebugString("\r\nDelta encountered in RLE Bitmap");
      if (in.Next() < 0 || in.Next() < 0) return EndOfData();
      return kImdlOk;
    }
    const int bytes = four ? (c + 1) / 2 : c;
    for (int i = 0; i < bytes; ++i) {
      const int b = in.Next();
      if (b < 0) return EndOfData();
      if (four) {
        put(static_cast<uint32_t>(b) >> 4);
        if (2 * i + 1 < c) put(static_cast<uint32_t>(b) & 15);
      } else {
        put(static_cast<uint32_t>(b));
      }
    }
    if ((bytes & 1) && in.Next() < 0) return EndOfData();
  }
}

// Positions at `row`: from the top of an uncompressed bitmap, from the bottom
// (the file's order) of a run-length one.
int16_t SetRow(BmpImage& image, uint32_t row) {
  if (row >= image.height) return EndOfData();
  if (image.compression == kCompressionNone) {
    Buffer().Position(image.head.file, RowPosition(image, row));
    image.current_row = row;
    return kImdlOk;
  }
  BmpBuffer& in = Buffer();
  in.Position(image.head.file, PixelData(image));
  image.end_of_bitmap = false;
  image.current_row = 0;
  if (row > 0) {
    const HGLOBAL scratch = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, image.stride);
    uint8_t* p = scratch != 0 ? static_cast<uint8_t*>(GlobalLock(scratch)) : nullptr;
    if (p == nullptr) {
      if (scratch != 0) GlobalFree(scratch);
      return Fail(kErrBadHandle, kImdlBadHandle);
    }
    int16_t r = kImdlOk;
    for (uint32_t i = 0; i < row && r == kImdlOk; ++i) {
      r = RleRow(image, in, p);
      if (r == kImdlOk) ++image.current_row;
    }
    GlobalUnlock(scratch);
    GlobalFree(scratch);
    if (r != kImdlOk) return r;
  }
  return kImdlOk;
}

}  // namespace

namespace imdl {
const ReaderIdentity kReader = {
    "IRDBMP", "Bitmap File Reader V1.0", kStrings, sizeof kStrings / sizeof kStrings[0],
    1024,     0,                         0x20504D42 /* "BMP " */, nullptr,
};
}  // namespace imdl

extern "C" {

int16_t IMDLVERIFY_IMG(const uint8_t* bytes, int16_t) {
  if (bytes == nullptr) return 0;
  return bytes[0] == 'B' && bytes[1] == 'M' ? 1 : 0;
}

int16_t IMDLINIT_IMAGE(const char* name, HGLOBAL* image_out, HFILE file, int32_t start, int32_t size) {
  auto fail = [&](uint16_t error, int16_t result) {
    if (file > 0) _lclose(file);
    return Fail(error, result);
  };
  if (image_out == nullptr) return fail(kErrBadHandle, kImdlBadHandle);
  const int64_t base = static_cast<uint32_t>(start);
  uint8_t file_header[kFileHeaderSize];
  if (!ReadAt(file, base, file_header, kFileHeaderSize)) return fail(kErrRead, kImdlReadError);
  if (Get(file_header, kSignature) != 0x4D42) return fail(kErrBadHeader, kImdlReadError);
  uint8_t info[kDibHeaderSize] = {};
  UINT got = 0;
  ReadAt(file, base + kFileHeaderSize, info, kDibHeaderSize, &got);
  const uint32_t header_size = got >= 4 ? Get(info, kBiSize) : 0;
  if (got >= 4 && header_size != kDibHeaderSize && header_size != kCoreHeaderSize) {
    return fail(kErrOption10, kImdlReadError);
  }
  if (got < 4 || got < header_size) return fail(kErrRead, kImdlReadError);

  // The bitmap must be one whose rows the reader hands over as they are or
  // expands correctly; a header that contradicts itself or the file is
  // refused.
  const bool core = header_size == kCoreHeaderSize;
  const int64_t width = core ? static_cast<int64_t>(Get(info, kCoreWidth)) : GetSigned(info, kBiWidth);
  const int64_t height = core ? static_cast<int64_t>(Get(info, kCoreHeight)) : GetSigned(info, kBiHeight);
  const uint32_t bits = core ? Get(info, kCoreBitCount) : Get(info, kBiBitCount);
  const uint32_t compression = core ? 0 : Get(info, kBiCompression);
  const uint32_t used = core ? 0 : Get(info, kBiClrUsed);
  const LONG end = _llseek(file, 0, SEEK_END_ORIGIN);
  const int64_t pixel_offset = Get(file_header, kPixelOffset);
  if (pixel_offset < kFileHeaderSize + header_size || end < 0 || base + pixel_offset > end) {
    return fail(kErrBadHeader, kImdlReadError);
  }
  const bool known_bits = bits == 1 || bits == 4 || bits == 8 || bits == 24 || (!core && (bits == 16 || bits == 32));
  if (!known_bits || height < 0) return fail(kErrVersion, kImdlReadError);
  if (compression > kCompressionRle4) return fail(kErrOption10, kImdlReadError);
  if ((compression == kCompressionRle8 && bits != 8) || (compression == kCompressionRle4 && bits != 4)) {
    return fail(kErrBadHeader, kImdlReadError);
  }
  const uint32_t stride = DibStride(static_cast<uint32_t>(std::max<int64_t>(width, 0)), bits);
  if (width <= 0 || height == 0 || height > 0xFFFF || width > 0xFFFF || stride > 0xFFFF ||
      (bits <= 8 && used > (1u << bits))) {
    return fail(kErrBadHeader, kImdlReadError);
  }

  HGLOBAL handle = 0;
  BmpImage* image = CreateImage<BmpImage>(name, image_out, file, handle);
  if (image == nullptr) return kImdlNoMemory;
  image->start = start;
  image->size = size;
  std::memcpy(image->file_header, file_header, kFileHeaderSize);
  image->header_size = static_cast<uint16_t>(header_size);
  image->bit_count = static_cast<uint16_t>(bits);
  image->width = static_cast<int32_t>(width);
  image->colours_used = used;
  image->height = static_cast<uint16_t>(height);
  image->stride = static_cast<uint16_t>(stride);
  image->compression = static_cast<uint16_t>(compression);
  SetRow(*image, 0);
  ReleaseNewImage(handle);
  return kImdlOk;
}

int16_t IMDLCLOSE_IMAGE(HGLOBAL handle) {
  ImageLock<BmpImage> image(handle);
  if (!image) return BadHandle();
  DestroyImage(handle, image->head);
  image.Forget();
  return kImdlOk;
}

int16_t IMDLOPEN(HGLOBAL handle, int16_t) {
  ImageLock<BmpImage> image(handle);
  if (!image) return BadHandle();
  const int16_t r = ReopenFile(image->head);
  if (r != kImdlOk) return r;
  // Reading resumes at the current row.
  if (image->current_row < image->height) return SetRow(*image, image->current_row);
  Buffer().Position(image->head.file, RowPosition(*image, 0));
  return kImdlOk;
}

int16_t IMDLSET_ROW(HGLOBAL handle, uint16_t row) {
  ImageLock<BmpImage> image(handle);
  if (!image) return BadHandle();
  return SetRow(*image, row);
}

int16_t IMDLREAD_ROWS(HGLOBAL handle, uint8_t* buffer, uint16_t rows, uint16_t bytes_per_row,
                      uint16_t byte_offset, ImdlProgress* progress) {
  ImageLock<BmpImage> image(handle);
  if (!image) return BadHandle();
  if (buffer == nullptr && rows > 0) return BadHandle();
  BmpImage& bmp = *image;
  const HFILE file = bmp.head.file;
  if (bmp.compression == kCompressionNone) {
    if (rows == bmp.height && bytes_per_row == bmp.stride && byte_offset == 0) {
      // The whole bitmap: the file's order, bottom row first, is the DIB's.
      if (!ReadAt(file, PixelData(bmp), buffer, 0)) return EndOfData();
      uint32_t left = static_cast<uint32_t>(rows) * bytes_per_row;
      uint8_t* p = buffer;
      while (left > 0) {
        const UINT piece = static_cast<UINT>(std::min<uint32_t>(left, 32000));
        if (_lread(file, p, piece) != piece) return EndOfData();
        p += piece;
        left -= piece;
      }
      bmp.current_row = bmp.height;
      return kImdlOk;
    }
    const uint32_t n = byte_offset < bmp.stride ? std::min<uint32_t>(bytes_per_row, bmp.stride - byte_offset) : 0;
    for (uint32_t i = 0; i < rows; ++i) {
      if (bmp.current_row >= bmp.height) return EndOfData();
      uint8_t* slot = buffer + static_cast<size_t>(rows - 1 - i) * bytes_per_row;
      if (!ReadAt(file, RowPosition(bmp, bmp.current_row) + byte_offset, slot, static_cast<UINT>(n))) {
        return EndOfData();
      }
      ++bmp.current_row;
      ProgressStep(progress, bytes_per_row);
    }
    return kImdlOk;
  }
  // Run-length rows in the file's order, into the band's slots from the first.
  const bool direct = bytes_per_row == bmp.stride;
  HGLOBAL scratch = 0;
  uint8_t* row = nullptr;
  if (!direct) {
    scratch = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bmp.stride);
    row = scratch != 0 ? static_cast<uint8_t*>(GlobalLock(scratch)) : nullptr;
    if (row == nullptr) {
      if (scratch != 0) GlobalFree(scratch);
      return Fail(kErrBadHandle, kImdlBadHandle);
    }
  }
  int16_t r = kImdlOk;
  BmpBuffer& in = Buffer();
  for (uint32_t i = 0; i < rows; ++i) {
    if (bmp.current_row >= bmp.height) {
      r = EndOfData();
      break;
    }
    uint8_t* slot = buffer + static_cast<size_t>(i) * bytes_per_row;
    r = RleRow(bmp, in, direct ? slot : row);
    if (r != kImdlOk) break;
    if (!direct && byte_offset < bmp.stride) {
      std::memcpy(slot, row + byte_offset, std::min<uint32_t>(bytes_per_row, bmp.stride - byte_offset));
    }
    ++bmp.current_row;
    ProgressStep(progress, bytes_per_row);
  }
  if (scratch != 0) {
    GlobalUnlock(scratch);
    GlobalFree(scratch);
  }
  return r;
}

int16_t IMDLBUILDDIBHEAD(HGLOBAL handle, ImdlDibInfo* info) {
  ImageLock<BmpImage> image(handle);
  if (!image) return BadHandle();
  if (info == nullptr) return BadHandle();
  BmpImage& bmp = *image;
  const uint32_t pixel_offset = Get(bmp.file_header, kPixelOffset);
  // Room for the file's headers and colours, and for a full 256-colour table
  // however few colours the file holds.
  const DWORD size = std::max<DWORD>(pixel_offset + 270, kDibHeaderSize + 4 * 256 + 270);
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  uint8_t* header = block != 0 ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr;
  if (header == nullptr) {
    if (block != 0) GlobalFree(block);
    return Fail(kErrNoMemory, kImdlNoMemory);
  }
  const int64_t at = static_cast<int64_t>(static_cast<uint32_t>(bmp.start)) + kFileHeaderSize;
  const uint32_t wanted = pixel_offset - kFileHeaderSize;
  uint32_t done = 0;
  bool ok = bmp.head.file > 0 && ReadAt(bmp.head.file, at, header, 0);
  while (ok && done < wanted) {
    const UINT piece = static_cast<UINT>(std::min<uint32_t>(wanted - done, 32000));
    ok = _lread(bmp.head.file, header + done, piece) == piece;
    done += piece;
  }
  if (!ok) {
    GlobalUnlock(block);
    GlobalFree(block);
    return Fail(kErrRead, kImdlReadError);
  }
  if (bmp.header_size == kCoreHeaderSize) {
    const int colours = bmp.bit_count == 24 ? 0 : bmp.bit_count == 4 ? 16 : bmp.bit_count == 8 ? 256 : 2;
    for (int k = colours - 1; k >= 0; --k) {
      const uint8_t b = header[kCoreHeaderSize + 3 * k], g = header[kCoreHeaderSize + 3 * k + 1],
                    r = header[kCoreHeaderSize + 3 * k + 2];
      uint8_t* e = header + kDibHeaderSize + 4 * k;
      e[0] = b;
      e[1] = g;
      e[2] = r;
      e[3] = 0;
    }
    std::memset(header, 0, kDibHeaderSize);
    Put(header, kBiSize, kDibHeaderSize);
    Put(header, kBiWidth, static_cast<uint32_t>(bmp.width));
    Put(header, kBiHeight, bmp.height);
    Put(header, kBiPlanes, 1);
    Put(header, kBiBitCount, bmp.bit_count);
  }
  Put(header, kBiSizeImage, 0);
  Put(header, kBiCompression, 0);
  info->bitmap_info = header;
  info->zero = 0;
  info->width = bmp.width;
  info->height = bmp.height;
  // The header read moved the file: reading goes on at the current row.
  if (bmp.current_row < bmp.height) SetRow(bmp, bmp.current_row);
  return kImdlOk;
}

int16_t IMDLPRINT(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) { return 0; }

}  // extern "C"
