#include "readers/irdtiff/tiff_rows.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/win16/files.h"
#include "readers/imdl_common.h"
#include "readers/irdtiff/ccitt.h"
#include "readers/irdtiff/lzw.h"
#include "readers/irdtiff/tiff_buffer.h"
#include "readers/irdtiff/tiff_directory.h"

namespace irdtiff {

using namespace win16;
using imdl::Fail;

namespace {

// Strip position `index` (planes of PlanarConfiguration 2 follow each other).
uint32_t StripOffset(const TiffDirectory& dir, uint32_t index) {
  if (dir.strip_offsets == 0) return dir.strip_offset;
  return TableEntry(dir.strip_offsets, index);
}

// Where the data of strip position `index` ends, or kNoLimit.
int64_t StripEnd(const TiffImage& image, uint32_t index) {
  const TiffDirectory& dir = image.directory;
  if (dir.strip_byte_count_count == 0) return TiffBuffer::kNoLimit;
  const uint32_t count = dir.strip_byte_counts != 0 ? TableEntry(dir.strip_byte_counts, index) : dir.strip_byte_count;
  return static_cast<int64_t>(static_cast<uint32_t>(image.start)) + StripOffset(dir, index) + count;
}

void Invert(uint8_t* row, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) row[i] = static_cast<uint8_t>(~row[i]);
}

void SwapRedBlue(uint8_t* row, uint32_t length) {
  for (uint32_t i = 0; i + 2 < length; i += 3) std::swap(row[i], row[i + 2]);
}

// Photometric 0: white is 0 in the file, 1 in the DIB's grey scale; 2: the
// DIB keeps blue, green, red.
void ToDib(const TiffDirectory& dir, uint8_t* row) {
  if (dir.photometric == 0) Invert(row, dir.row_length);
  else if (dir.photometric == 2 && dir.bits_per_sample == 24) SwapRedBlue(row, dir.row_length);
}

void UndoPredictor(const TiffDirectory& dir, uint8_t* row) {
  const uint32_t step = dir.bits_per_sample == 24 ? 3 : 1;
  for (uint32_t i = step; i < dir.row_length; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - step]);
}

// One PackBits row.
int16_t PackBitsRow(TiffBuffer& in, uint8_t* row, uint32_t length) {
  uint32_t filled = 0;
  while (filled < length) {
    const int control = in.Next();
    if (control < 0) return Fail(imdl::kErrEndOfFile, kImdlReadError);
    const int n = static_cast<int8_t>(control);
    if (n >= 0) {
      if (static_cast<uint32_t>(n) + 1 > length - filled) return kImdlBadRow;
      if (in.Read(row + filled, n + 1) != n + 1) return Fail(imdl::kErrEndOfFile, kImdlReadError);
      filled += static_cast<uint32_t>(n) + 1;
    } else if (n != -128) {
      const int value = in.Next();
      if (value < 0) return Fail(imdl::kErrEndOfFile, kImdlReadError);
      if (static_cast<uint32_t>(1 - n) > length - filled) return kImdlBadRow;
      std::memset(row + filled, value, static_cast<size_t>(1 - n));
      filled += static_cast<uint32_t>(1 - n);
    }
  }
  return kImdlOk;
}

// An uncompressed row of PlanarConfiguration 2: a third of the row from each
// of the three planes' strips, interleaved.
int16_t PlanarRow(TiffImage& image, uint8_t* row) {
  const TiffDirectory& dir = image.directory;
  const uint32_t r = image.current_row;
  const uint32_t s = r / dir.rows_per_strip;
  const uint32_t k = r % dir.rows_per_strip;
  const uint32_t part = dir.row_length / 3;
  static std::vector<uint8_t> planes;
  planes.resize(3 * static_cast<size_t>(part));
  const HFILE file = image.head.file;
  for (uint32_t p = 0; p < 3; ++p) {
    const uint64_t at = static_cast<uint64_t>(static_cast<uint32_t>(image.start)) +
                        StripOffset(dir, s + p * dir.strips) + static_cast<uint64_t>(k) * dir.image_width;
    if (at > INT32_MAX || _llseek(file, static_cast<LONG>(at), SEEK_SET_ORIGIN) < 0 ||
        _lread(file, planes.data() + p * part, static_cast<UINT>(part)) != part) {
      return Fail(imdl::kErrRead, kImdlReadError);
    }
  }
  if (dir.fill_order == 2) {
    const uint8_t* rev = TiffBuffer::ReversalTable();
    for (auto& b : planes) b = rev[b];
  }
  for (uint32_t i = 0; i < part; ++i) {
    row[3 * i] = planes[i];
    row[3 * i + 1] = planes[part + i];
    row[3 * i + 2] = planes[2 * part + i];
  }
  return kImdlOk;
}

int16_t DecodeRow(TiffImage& image, uint8_t* row) {
  const TiffDirectory& dir = image.directory;
  TiffBuffer& in = Buffer();
  CcittDecoder& ccitt = Ccitt();
  const int width = static_cast<int>(dir.image_width);
  const int length = static_cast<int>(dir.row_length);
  switch (dir.compression) {
    case 1: {
      if (dir.planar_configuration == 2) {
        const int16_t r = PlanarRow(image, row);
        if (r != kImdlOk) return r;
      } else if (in.Read(row, length) != length) {
        return Fail(imdl::kErrRead, kImdlReadError);
      }
      ToDib(dir, row);
      return kImdlOk;
    }
    case 2:
      return ccitt.MhRow(in, row, length, width, true, image.current_row % dir.rows_per_strip == 0);
    case 3:
      if (dir.group3_options & 1) return ccitt.G3Row2D(in, row, length, width);
      return ccitt.G3Row(in, row, length, width);
    case 4:
      return ccitt.G4Row(in, row, length, width);
    case 5: {
      const int16_t r = LzwRow(image.lzw, in, row, dir.row_length);
      if (r != kImdlOk) return r;
      if (dir.predictor == 2) UndoPredictor(dir, row);
      ToDib(dir, row);
      return kImdlOk;
    }
    case 32773: {
      const int16_t r = PackBitsRow(in, row, dir.row_length);
      if (r != kImdlOk) return r;
      ToDib(dir, row);
      return kImdlOk;
    }
    default:
      return Fail(imdl::kErrCompression, kImdlUnsupported);
  }
}

}  // namespace

int16_t StartStrip(TiffImage& image, uint32_t strip) {
  const TiffDirectory& dir = image.directory;
  TiffBuffer& in = Buffer();
  in.SetReversed(dir.fill_order == 2);
  const int64_t at = static_cast<int64_t>(static_cast<uint32_t>(image.start)) + StripOffset(dir, strip);
  in.Position(image.head.file, at, StripEnd(image, strip));
  Ccitt().Reset(static_cast<int>(dir.image_width));
  ResetLzwState(image.lzw);
  return kImdlOk;
}

int16_t SetRow(TiffImage& image, uint32_t row) {
  const TiffDirectory& dir = image.directory;
  if (row >= dir.image_length) return Fail(imdl::kErrEndOfFile, kImdlReadError);
  const uint32_t rows = dir.rows_per_strip;
  const uint32_t strip = (dir.strips > 1 && row >= rows) ? row / rows : 0;
  StartStrip(image, strip);
  const uint32_t n = row % rows;
  image.current_row = row - n;
  if (n != 0 && dir.planar_configuration != 2) {
    if (dir.compression == 1) {
      const int64_t at = static_cast<int64_t>(static_cast<uint32_t>(image.start)) + StripOffset(dir, strip) +
                         static_cast<int64_t>(n) * dir.row_length;
      Buffer().Position(image.head.file, at, StripEnd(image, strip));
    } else {
      uint8_t* work = imdl::RowBuffer(dir.row_length);
      if (work == nullptr) return kImdlNoMemory;
      for (uint32_t i = 0; i < n; ++i) {
        const int16_t r = DecodeRow(image, work);
        if (r != kImdlOk) return r;
        ++image.current_row;
      }
    }
  }
  image.current_row = row;
  return kImdlOk;
}

int16_t ReadRow(TiffImage& image, uint8_t* row) {
  const TiffDirectory& dir = image.directory;
  if (image.current_row >= dir.image_length) return Fail(imdl::kErrEndOfFile, kImdlReadError);
  const int16_t r = DecodeRow(image, row);
  if (r != kImdlOk) return r;
  ++image.current_row;
  if (dir.strips > 1 && image.current_row % dir.rows_per_strip == 0 &&
      image.current_row / dir.rows_per_strip < dir.strips) {
    StartStrip(image, image.current_row / dir.rows_per_strip);
  }
  return kImdlOk;
}

}  // namespace irdtiff
