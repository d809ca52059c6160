// IRDTIFF: the reader plug-in for TIFF files (TIFF 5.0): pages, strips,
// uncompressed, Modified Huffman, Group 3, Group 4, LZW and PackBits rows.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/win16/files.h"
#include "platform/win16/global_memory.h"
#include "platform/imgx/dib_header.h"
#include "readers/imdl_common.h"
#include "readers/irdtiff/ccitt.h"
#include "readers/irdtiff/lzw.h"
#include "readers/irdtiff/tiff_buffer.h"
#include "readers/irdtiff/tiff_directory.h"
#include "readers/irdtiff/tiff_image.h"
#include "readers/irdtiff/tiff_rows.h"

namespace {

using namespace win16;
using namespace imdl;
using irdtiff::TiffImage;

const StringResource kStrings[] = {
    {1, "Cannot open file."},
    {2, "Error reading from file."},
    {3, "Unable to allocate memory for image."},
    {4, "Invalid image handle."},
    {5, "Unexpected End of File reached."},
    {6, "Image Manager Internal Error: Tried to print TIFF file from DLL."},
    {7, "Invalid TIFF header information."},
    {8, "Invalid TIFF Header Info (Byte Order)."},
    {9, "Error processing TIFF Image Lines."},
    {10, "Unsupported TIFF Option (Bits/Sample)."},
    {11, "Unsupported TIFF Option (Compression)."},
    {12, "Unsupported TIFF Option (Photometric Interpretation)."},
    {13, "Unsupported TIFF Option (Planar Configuration)."},
    {14, "Unsupported TIFF Option (LZW Predictor)."},
    {15, "Seek to non-existent page."},
    {kImdlFilterString, "TIFF 5.0 Images~*.tif~"},
};

bool LoadTiff() {
  irdtiff::TiffBuffer::ReversalTable();
  return irdtiff::Ccitt().Load();
}

// The length of the file, or -1.
int64_t FileLength(HFILE file) {
  const LONG here = _llseek(file, 0, SEEK_CUR_ORIGIN);
  const LONG end = _llseek(file, 0, SEEK_END_ORIGIN);
  if (here < 0 || end < 0) return -1;
  _llseek(file, here, SEEK_SET_ORIGIN);
  return end;
}

// Parses the directory of page `page` into the image record.
int16_t LoadPage(TiffImage& image, int page) {
  uint16_t byte_order = 0, pages = 0;
  uint32_t first = 0, offset = 0;
  int16_t r = irdtiff::ReadTiffHeader(image.head.file, image.start, byte_order, first);
  if (r == kImdlOk) r = irdtiff::WalkDirectories(image.head.file, image.start, byte_order, first, page, pages, offset);
  if (r == kImdlOk) {
    r = irdtiff::ParseDirectory(image.head.file, image.start, image.file_length, byte_order, offset,
                                image.directory);
  }
  image.row_length = r == kImdlOk ? image.directory.row_length : 0;
  return r;
}

// The page's directory did not parse: rows of it are refused.
bool PageUsable(const TiffImage& image) { return image.row_length != 0; }

}  // namespace

namespace imdl {
const ReaderIdentity kReader = {
    "IRDTIFF", "TIFF File Reader V1.2", kStrings, sizeof kStrings / sizeof kStrings[0],
    1024,      500,                     0x46464954 /* "TIFF" */, LoadTiff,
};
}  // namespace imdl

extern "C" {

int16_t IMDLVERIFY_IMG(const uint8_t* bytes, int16_t) {
  if (bytes == nullptr) return 0;
  const uint32_t order = GetLE(bytes, 2);
  return order == 0x4949 || order == 0x4D4D ? 1 : 0;
}

int16_t IMDLINIT_IMAGE(const char* name, HGLOBAL* image_out, HFILE file, int32_t start, int32_t size) {
  if (image_out == nullptr) {
    if (file > 0) _lclose(file);
    return BadHandle();
  }
  // The header, the page count and the first directory are read before the
  // record exists; on any failure the file handle is closed.
  TiffImage probe;
  probe.head.file = file;
  probe.start = start;
  probe.file_length = FileLength(file);
  uint16_t byte_order = 0, pages = 0;
  uint32_t first = 0, offset = 0;
  int16_t r = irdtiff::ReadTiffHeader(file, start, byte_order, first);
  if (r == kImdlOk) r = irdtiff::WalkDirectories(file, start, byte_order, first, 0, pages, offset);
  if (r == kImdlOk) r = irdtiff::ParseDirectory(file, start, probe.file_length, byte_order, offset, probe.directory);
  if (r != kImdlOk) {
    irdtiff::FreeDirectory(probe.directory);
    if (file > 0) _lclose(file);
    return r;
  }
  HGLOBAL handle = 0;
  TiffImage* image = CreateImage<TiffImage>(name, image_out, file, handle);
  if (image == nullptr) {
    irdtiff::FreeDirectory(probe.directory);
    return kImdlNoMemory;
  }
  image->start = start;
  image->size = size;
  image->file_length = probe.file_length;
  image->directory = probe.directory;
  image->row_length = probe.directory.row_length;
  image->pages = pages;
  image->current_page = 0;
  image->current_row = 0;
  image->lzw = irdtiff::NewLzwState();
  irdtiff::StartStrip(*image, 0);
  ReleaseNewImage(handle);
  return kImdlOk;
}

int16_t IMDLCLOSE_IMAGE(HGLOBAL handle) {
  ImageLock<TiffImage> image(handle);
  if (!image) return BadHandle();
  irdtiff::FreeDirectory(image->directory);
  irdtiff::FreeLzwState(image->lzw);
  image->lzw = 0;
  DestroyImage(handle, image->head);
  image.Forget();
  return kImdlOk;
}

int16_t IMDLOPEN(HGLOBAL handle, int16_t) {
  ImageLock<TiffImage> image(handle);
  if (!image) return BadHandle();
  const int16_t r = ReopenFile(image->head);
  if (r != kImdlOk) return r;
  if (!PageUsable(*image)) return kImdlOk;
  // Reading resumes at the current row.
  if (image->current_row < image->directory.image_length) return irdtiff::SetRow(*image, image->current_row);
  return irdtiff::StartStrip(*image, 0);
}

int16_t IMDLSET_PAGE(HGLOBAL handle, int16_t page) {
  ImageLock<TiffImage> image(handle);
  if (!image) return BadHandle();
  irdtiff::FreeLzwState(image->lzw);
  image->lzw = irdtiff::NewLzwState();
  if (page < 0 || page >= image->pages) return Fail(kErrNoPage, kImdlNoPage);
  image->current_page = static_cast<uint16_t>(page);
  image->current_row = 0;
  const int16_t r = LoadPage(*image, page);
  if (r == kImdlOk) irdtiff::StartStrip(*image, 0);
  return r;
}

int16_t IMDLGET_PAGE(HGLOBAL handle, int16_t* page) {
  ImageLock<TiffImage> image(handle);
  if (!image) return BadHandle();
  if (page != nullptr) *page = static_cast<int16_t>(image->current_page);
  return kImdlOk;
}

int16_t IMDLSET_ROW(HGLOBAL handle, uint16_t row) {
  ImageLock<TiffImage> image(handle);
  if (!image) return BadHandle();
  if (!PageUsable(*image)) return Fail(kErrBadHeader, kImdlReadError);
  return irdtiff::SetRow(*image, row);
}

int16_t IMDLREAD_ROWS(HGLOBAL handle, uint8_t* buffer, uint16_t rows, uint16_t bytes_per_row,
                      uint16_t byte_offset, ImdlProgress* progress) {
  ImageLock<TiffImage> image(handle);
  if (!image) return BadHandle();
  if (!PageUsable(*image)) return Fail(kErrBadHeader, kImdlReadError);
  const uint32_t length = image->row_length;
  uint8_t* work = RowBuffer(length);
  if (work == nullptr) return kImdlNoMemory;
  if (buffer == nullptr && rows > 0) return BadHandle();
  for (uint32_t i = 0; i < rows; ++i) {
    uint8_t* slot = buffer + static_cast<size_t>(rows - 1 - i) * bytes_per_row;
    if (bytes_per_row < length) {
      const int16_t r = irdtiff::ReadRow(*image, work);
      if (r != kImdlOk) return r;
      if (byte_offset < length) {
        const uint32_t n = std::min<uint32_t>(bytes_per_row, length - byte_offset);
        std::memcpy(slot, work + byte_offset, n);
      }
    } else {
      const int16_t r = irdtiff::ReadRow(*image, slot);
      if (r != kImdlOk) return r;
    }
    ProgressStep(progress, bytes_per_row);
  }
  return kImdlOk;
}

int16_t IMDLBUILDDIBHEAD(HGLOBAL handle, ImdlDibInfo* info) {
  ImageLock<TiffImage> image(handle);
  if (!image) return BadHandle();
  const irdtiff::TiffDirectory& dir = image->directory;
  DibFacts facts;
  facts.width = static_cast<int32_t>(dir.image_width);
  facts.height = static_cast<int32_t>(dir.image_length);
  facts.bits_per_dot = static_cast<uint32_t>(dir.bits_per_sample) * dir.samples_per_pixel;
  auto per_metre = [&](const uint32_t* r) {
    const double numerator = dir.resolution_unit == 2 ? std::floor(r[0] * 39.37) : r[0] * 100.0;
    return ClampToLong(std::floor(numerator / r[1]));
  };
  facts.x_dots_per_metre = per_metre(dir.x_resolution);
  facts.y_dots_per_metre = per_metre(dir.y_resolution);
  const HGLOBAL map = dir.colour_map;
  const bool palette = dir.photometric == 3;
  return BuildDibHead(
      info, facts,
      [&](uint8_t* header, int colours) {
        if (colours == 2) {
          PutColour(header, 0, 0, 0, 0);
          PutColour(header, 1, 255, 255, 255);
          return;
        }
        const bool from_map = map != 0 && (colours == 256 || palette) &&
                              GlobalSize(map) >= static_cast<DWORD>(3 * 4 * colours);
        for (int k = 0; k < colours; ++k) {
          if (from_map) {
            PutColour(header, k, static_cast<uint8_t>(irdtiff::TableEntry(map, k) / 256),
                      static_cast<uint8_t>(irdtiff::TableEntry(map, k + colours) / 256),
                      static_cast<uint8_t>(irdtiff::TableEntry(map, k + 2 * colours) / 256));
          } else {
            const uint8_t grey = static_cast<uint8_t>(colours == 16 ? 16 * k : k);
            PutColour(header, k, grey, grey, grey);
          }
        }
      },
      image->pages);
}

int16_t IMDLPRINT(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) { return Fail(kErrPrint, kImdlNoPrint); }

int16_t WGETC(HFILE file) {
  irdtiff::TiffBuffer& in = irdtiff::Buffer();
  in.Use(file);
  return static_cast<int16_t>(in.Next());
}

}  // extern "C"
