// IRDPCX: the reader plug-in for PCX images and DCX files (a table of up to
// 1024 page offsets, each page a PCX image).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/win16/files.h"
#include "platform/win16/global_memory.h"
#include "platform/imgx/dib_header.h"
#include "readers/imdl_common.h"
#include "readers/irdpcx/pcx_format.h"

namespace {

using namespace win16;
using namespace imdl;
using namespace irdpcx;

const StringResource kStrings[] = {
    {1, "Cannot open file."},
    {2, "Error reading from file."},
    {3, "Unable to allocate memory for image."},
    {4, "Invalid image handle."},
    {5, "Unexpected End of PCX File reached."},
    {6, "Image Manager Internal Error: Tried to print PCX file from DLL."},
    {7, "Invalid PCX header information."},
    {8, "Unsupported PCX version in file."},
    {15, "Seek to non-existent page."},
    {kImdlFilterString, "Zsoft PCX/DCX~*.pcx;*.dcx~"},
};

struct PcxImage {
  ImdlHead head;
  int32_t start = 0;
  int32_t size = 0;  // as given, or the file's length less the start
  uint16_t current_row = 0;
  int64_t data_position = 0;  // file position of the next coded byte of the page
  uint32_t line_length = 0;
  uint8_t header[kPcxHeaderSize] = {};
  uint16_t current_page = 0;
  uint16_t pages = 0;
  HGLOBAL page_table = 0;  // 32-bit offsets from the start
  int64_t page_length = 0;
  bool page_usable = false;
};

PcxBuffer& Buffer() {
  static PcxBuffer buffer;
  return buffer;
}

bool ReadAt(HFILE file, int64_t at, void* out, UINT count, UINT* got = nullptr) {
  if (at < 0 || at > INT32_MAX || _llseek(file, static_cast<LONG>(at), SEEK_SET_ORIGIN) < 0) return false;
  const UINT n = _lread(file, out, count);
  if (got != nullptr) *got = n == kReadError ? 0 : n;
  return n == count;
}

uint32_t PageOffset(const PcxImage& image, uint32_t page) {
  const uint8_t* table = static_cast<const uint8_t*>(GlobalLock(image.page_table));
  if (table == nullptr) return 0;
  uint32_t v = 0;
  if (GlobalSize(image.page_table) >= 4 * (page + 1)) v = GetLE(table + 4 * page, 4);
  GlobalUnlock(image.page_table);
  return v;
}

int64_t PageStart(const PcxImage& image, uint32_t page) {
  return static_cast<int64_t>(static_cast<uint32_t>(image.start)) + PageOffset(image, page);
}

int64_t PageLength(const PcxImage& image, uint32_t page) {
  if (image.pages == 1) return image.size;
  if (page + 1 == image.pages) {
    return static_cast<int64_t>(static_cast<uint32_t>(image.start)) + image.size - PageStart(image, page);
  }
  return static_cast<int64_t>(PageOffset(image, page + 1)) - PageOffset(image, page);
}

// The page's header is in the record: the rest of its state follows it.
void EnterPage(PcxImage& image, uint16_t page) {
  image.current_page = page;
  image.current_row = 0;
  image.line_length = ShapeOf(image.header).line_length;
  image.page_length = PageLength(image, page);
  image.data_position = PageStart(image, page) + kPcxHeaderSize;
  Buffer().Position(image.head.file, image.data_position);
}

}  // namespace

namespace imdl {
const ReaderIdentity kReader = {
    "IRDPCX", "PCX/DCX File Reader V2.0", kStrings, sizeof kStrings / sizeof kStrings[0],
    1024,     10,                         0x20584350 /* "PCX " */, nullptr,
};
}  // namespace imdl

extern "C" {

int16_t IMDLVERIFY_IMG(const uint8_t* bytes, int16_t) {
  if (bytes == nullptr) return 0;
  if (bytes[0] == 10 && bytes[2] == 1) return 1;
  return GetLE(bytes, 4) == kDcxMagic ? 1 : 0;
}

int16_t IMDLINIT_IMAGE(const char* name, HGLOBAL* image_out, HFILE file, int32_t start, int32_t size) {
  auto fail = [&](uint16_t error, int16_t result) {
    if (file > 0) _lclose(file);
    return Fail(error, result);
  };
  if (image_out == nullptr) return fail(kErrBadHandle, kImdlBadHandle);
  const int64_t base = static_cast<uint32_t>(start);
  uint8_t magic[4];
  if (!ReadAt(file, base, magic, 4)) return fail(kErrRead, kImdlReadError);
  std::vector<uint32_t> offsets;
  if (GetLE(magic, 4) == kDcxMagic) {
    std::vector<uint8_t> table(kDcxHeaderSize, 0);
    UINT got = 0;
    ReadAt(file, base, table.data(), kDcxHeaderSize, &got);  // a short table ends where the file does
    for (int i = 0; i < kDcxMaxPages && 4 + 4 * (i + 1) <= static_cast<int>(got); ++i) {
      const uint32_t offset = GetLE(table.data() + 4 + 4 * i, 4);
      if (offset == 0) break;
      offsets.push_back(offset);
    }
    if (offsets.empty()) return fail(kErrBadHeader, kImdlReadError);
  } else {
    offsets.push_back(0);
  }
  uint8_t header[kPcxHeaderSize];
  if (!ReadAt(file, base + offsets[0], header, kPcxHeaderSize)) return fail(kErrRead, kImdlReadError);
  if (const uint16_t error = CheckHeader(header)) return fail(error, kImdlReadError);

  const HGLOBAL table = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, 4 * offsets.size());
  uint8_t* entries = table != 0 ? static_cast<uint8_t*>(GlobalLock(table)) : nullptr;
  if (entries == nullptr) {
    if (table != 0) GlobalFree(table);
    return fail(kErrNoMemory, kImdlNoMemory);
  }
  for (size_t i = 0; i < offsets.size(); ++i) PutLE(entries + 4 * i, 4, offsets[i]);
  GlobalUnlock(table);

  int32_t stored_size = size;
  if (size == 0) {
    const LONG end = _llseek(file, 0, SEEK_END_ORIGIN);
    stored_size = end < 0 ? 0 : static_cast<int32_t>(std::max<int64_t>(0, end - base));
  }
  HGLOBAL handle = 0;
  PcxImage* image = CreateImage<PcxImage>(name, image_out, file, handle);
  if (image == nullptr) {
    GlobalFree(table);
    return kImdlNoMemory;
  }
  image->start = start;
  image->size = stored_size;
  image->pages = static_cast<uint16_t>(offsets.size());
  image->page_table = table;
  std::memcpy(image->header, header, kPcxHeaderSize);
  image->page_usable = true;
  EnterPage(*image, 0);
  ReleaseNewImage(handle);
  return kImdlOk;
}

int16_t IMDLCLOSE_IMAGE(HGLOBAL handle) {
  ImageLock<PcxImage> image(handle);
  if (!image) return BadHandle();
  if (image->page_table != 0) GlobalFree(image->page_table);
  image->page_table = 0;
  DestroyImage(handle, image->head);
  image.Forget();
  return kImdlOk;
}

int16_t IMDLOPEN(HGLOBAL handle, int16_t) {
  ImageLock<PcxImage> image(handle);
  if (!image) return BadHandle();
  const int16_t r = ReopenFile(image->head);
  if (r != kImdlOk) return r;
  Buffer().Position(image->head.file, image->data_position);
  return kImdlOk;
}

int16_t IMDLSET_PAGE(HGLOBAL handle, int16_t page) {
  ImageLock<PcxImage> image(handle);
  if (!image) return BadHandle();
  if (page < 0 || page >= image->pages) return Fail(kErrNoPage, kImdlNoPage);
  image->page_usable = false;
  if (!ReadAt(image->head.file, PageStart(*image, static_cast<uint32_t>(page)), image->header, kPcxHeaderSize)) {
    return Fail(kErrRead, kImdlReadError);
  }
  const uint16_t error = CheckHeader(image->header);
  EnterPage(*image, static_cast<uint16_t>(page));
  if (error != 0) return Fail(error, kImdlReadError);
  image->page_usable = true;
  return kImdlOk;
}

int16_t IMDLGET_PAGE(HGLOBAL handle, int16_t* page) {
  ImageLock<PcxImage> image(handle);
  if (!image) return BadHandle();
  if (page != nullptr) *page = static_cast<int16_t>(image->current_page);
  return kImdlOk;
}

int16_t IMDLSET_ROW(HGLOBAL handle, uint16_t row) {
  ImageLock<PcxImage> image(handle);
  if (!image) return BadHandle();
  if (!image->page_usable) return Fail(kErrBadHeader, kImdlReadError);
  const PcxShape shape = ShapeOf(image->header);
  if (row >= shape.height) return Fail(kErrEndOfFile, kImdlReadError);
  PcxBuffer& in = Buffer();
  uint32_t skip = row;
  if (row == 0 || row < image->current_row) {
    in.Position(image->head.file, PageStart(*image, image->current_page) + kPcxHeaderSize);
  } else {
    in.Position(image->head.file, image->data_position);
    skip = row - image->current_row;
  }
  if (row == 0) skip = 0;
  for (uint32_t i = 0; i < skip; ++i) {
    const int16_t r = SkipScanLine(in, image->line_length);
    if (r != kImdlOk) return r;
  }
  image->current_row = row;
  image->data_position = in.Consumed();
  return kImdlOk;
}

int16_t IMDLREAD_ROWS(HGLOBAL handle, uint8_t* buffer, uint16_t rows, uint16_t bytes_per_row,
                      uint16_t byte_offset, ImdlProgress* progress) {
  ImageLock<PcxImage> image(handle);
  if (!image) return BadHandle();
  if (!image->page_usable) return Fail(kErrBadHeader, kImdlReadError);
  uint8_t* line = RowBuffer(image->line_length);
  if (line == nullptr) return kImdlNoMemory;
  if (buffer == nullptr && rows > 0) return BadHandle();
  const PcxShape shape = ShapeOf(image->header);
  const uint32_t plane_offset = PlaneOffset(shape, byte_offset);
  PcxBuffer& in = Buffer();
  int16_t result = kImdlOk;
  for (uint32_t i = 0; i < rows; ++i) {
    if (image->current_row >= shape.height) {
      result = Fail(kErrEndOfFile, kImdlReadError);
      break;
    }
    result = DecodeScanLine(in, line, image->line_length);
    if (result != kImdlOk) break;
    ConvertLine(shape, line, plane_offset, buffer + static_cast<size_t>(rows - 1 - i) * bytes_per_row, bytes_per_row);
    ++image->current_row;
    ProgressStep(progress, bytes_per_row);
  }
  image->data_position = in.Consumed();
  return result;
}

int16_t IMDLBUILDDIBHEAD(HGLOBAL handle, ImdlDibInfo* info) {
  ImageLock<PcxImage> image(handle);
  if (!image) return BadHandle();
  const PcxShape shape = ShapeOf(image->header);
  const uint8_t* header = image->header;
  DibFacts facts;
  facts.width = shape.width;
  facts.height = shape.height;
  facts.bits_per_dot = shape.bits_per_pixel * shape.planes;
  facts.x_dots_per_metre = ClampToLong(std::floor(Get(header, kHorizontalDpi) * 39.37));
  facts.y_dots_per_metre = ClampToLong(std::floor(Get(header, kVerticalDpi) * 39.37));
  const uint32_t version = Get(header, kVersion);
  const HFILE file = image->head.file;
  const int64_t palette_at = PageStart(*image, image->current_page) + image->page_length - 769;
  const int16_t r = BuildDibHead(
      info, facts,
      [&](uint8_t* dib, int colours) {
        if (colours == 2) {
          PutColour(dib, 0, 0, 0, 0);
          PutColour(dib, 1, 255, 255, 255);
          return;
        }
        if (version == 3 || version == 4) {
          for (int k = 0; k < 16; ++k) PutColour(dib, k, kFixedPalette[k][0], kFixedPalette[k][1], kFixedPalette[k][2]);
          return;
        }
        if (version == 5 && colours > 16) {
          uint8_t marker = 0;
          uint8_t palette[768];
          if (file > 0 && ReadAt(file, palette_at, &marker, 1) && marker == 12 && ReadAt(file, palette_at + 1, palette, 768)) {
            for (int k = 0; k < 256; ++k) PutColour(dib, k, palette[3 * k], palette[3 * k + 1], palette[3 * k + 2]);
            return;
          }
        }
        for (int k = 0; k < 16 && k < colours; ++k) {
          const uint8_t* c = header + kHeaderPalette + 3 * k;
          PutColour(dib, k, c[0], c[1], c[2]);
        }
      },
      image->pages);
  // The palette read moved the file: reading goes on where it was.
  if (file > 0) Buffer().Position(file, image->data_position);
  return r;
}

int16_t IMDLPRINT(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) { return Fail(kErrPrint, kImdlNoPrint); }

}  // extern "C"
