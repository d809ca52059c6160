#include "platform/imgx/page_reader.h"

#include <algorithm>
#include <string>

#include "platform/win16/files.h"
#include "platform/win16/global_memory.h"
#include "platform/imgx/dib_header.h"

namespace imgx {

using namespace win16;

namespace {

// Pages up to this size are read in one call when asked for whole; bands of
// a larger page are about kBandBytes each.
constexpr size_t kWholeCallBytes = size_t{64} << 20;
constexpr size_t kBandBytes = size_t{1} << 20;

bool Failed(ReaderPlugin& reader, const char* step, int16_t result, ReadFailure& failure) {
  failure.step = step;
  failure.result = result;
  failure.text = reader.ErrorText();
  return false;
}

// Takes the bitmap information block the reader handed over: the header's
// facts and colours into `page`, then the block is freed.
void TakeBitmapInfo(const ImdlDibInfo& info, PageImage& page) {
  const uint8_t* header = static_cast<const uint8_t*>(info.bitmap_info);
  page.width = info.width;
  page.height = info.height;
  page.bit_count = static_cast<uint16_t>(imdl::Get(header, imdl::kBiBitCount));
  page.x_dots_per_metre = imdl::GetSigned(header, imdl::kBiXPelsPerMeter);
  page.y_dots_per_metre = imdl::GetSigned(header, imdl::kBiYPelsPerMeter);
  page.colours.clear();
  if (page.bit_count <= 8) {
    const HGLOBAL block = GlobalHandle(header);
    const uint32_t room = (GlobalSize(block) - imdl::kDibHeaderSize) / 4;
    uint32_t used = imdl::Get(header, imdl::kBiClrUsed);
    if (used == 0 || used > (1u << page.bit_count)) used = 1u << page.bit_count;
    used = std::min(used, room);
    for (uint32_t k = 0; k < used; ++k) {
      const uint8_t* e = header + imdl::kDibHeaderSize + 4 * k;
      page.colours.push_back((uint32_t{e[2]} << 16) | (uint32_t{e[1]} << 8) | e[0]);
    }
  }
  const HGLOBAL block = GlobalHandle(header);
  GlobalUnlock(block);
  GlobalFree(block);
}

// Whether the reader hands a band's rows over bottom row first: IRDBMP's
// run-length BMPs (compression 1 or 2 in a Windows information header) come
// in the file's own order, from the bottom of the image; every other reader
// and format delivers its rows from the top down.
bool RowsComeBottomFirst(const uint8_t* head, size_t size) {
  if (size < 34 || head[0] != 'B' || head[1] != 'M') return false;
  const uint32_t header_size = imdl::Get(head + 14, imdl::kBiSize);
  const uint32_t compression = imdl::Get(head + 14, imdl::kBiCompression);
  return header_size >= 40 && (compression == 1 || compression == 2);
}

// The image is open: build its header, choose the page, read it.
bool ReadOpenImage(ReaderPlugin& reader, HGLOBAL image, const ReadOptions& options, bool bottom_first,
                   PageImage& page, ReadFailure& failure) {
  ImdlDibInfo info{};
  int16_t r = reader.build_dib_head(image, &info);
  if (r != kImdlOk) return Failed(reader, "IMDLBUILDDIBHEAD", r, failure);
  page.pages = reader.set_page != nullptr ? info.pages : 1;
  TakeBitmapInfo(info, page);
  if (options.page != 0) {
    if (reader.set_page == nullptr) return Failed(reader, "IMDLSET_PAGE", kImdlNoPage, failure);
    r = reader.set_page(image, static_cast<int16_t>(options.page));
    if (r != kImdlOk) return Failed(reader, "IMDLSET_PAGE", r, failure);
    info = ImdlDibInfo{};
    r = reader.build_dib_head(image, &info);
    if (r != kImdlOk) return Failed(reader, "IMDLBUILDDIBHEAD", r, failure);
    TakeBitmapInfo(info, page);
  }
  if (page.width <= 0 || page.height <= 0 || page.height > 0xFFFF) {
    failure = {"IMDLBUILDDIBHEAD", 0, "the page has no rows the image library can hold"};
    return false;
  }
  page.stride = imdl::DibStride(static_cast<uint32_t>(page.width), page.bit_count);
  if (page.stride > 0xFFFF) {
    failure = {"IMDLBUILDDIBHEAD", 0, "the page's rows are too long for the image library"};
    return false;
  }
  r = reader.set_row(image, 0);
  if (r != kImdlOk) return Failed(reader, "IMDLSET_ROW", r, failure);
  const uint32_t height = static_cast<uint32_t>(page.height);
  uint32_t band = options.band_rows == 0 ? height : std::min<uint32_t>(options.band_rows, height);
  // A page asked for whole is read in one call when it is of a size a page
  // has; a header that claims more is read in bands of about a megabyte, so
  // that memory is taken only as the file's rows arrive.
  if (options.band_rows == 0 && static_cast<size_t>(page.stride) * height > kWholeCallBytes)
    band = std::max<uint32_t>(1, static_cast<uint32_t>(kBandBytes / page.stride));
  // Each band is a bottom-up DIB of its own rows. They are kept in the order
  // they arrive, then put in their places: from the top down, or for a
  // reader that starts at the bottom, from the bottom up.
  std::vector<uint8_t> arrived;
  std::vector<uint32_t> sizes;
  for (uint32_t done = 0; done < height; done += band) {
    const uint32_t n = std::min(band, height - done);
    const size_t at = arrived.size();
    arrived.resize(at + static_cast<size_t>(n) * page.stride);
    r = reader.read_rows(image, arrived.data() + at, static_cast<uint16_t>(n), static_cast<uint16_t>(page.stride), 0,
                         nullptr);
    if (r != kImdlOk) {
      Failed(reader, "IMDLREAD_ROWS", r, failure);
      if (failure.text.empty())
        failure.text = "rows " + std::to_string(done) + " to " + std::to_string(done + n - 1) + " of " +
                       std::to_string(height) + (bottom_first ? " (from the bottom)" : "") + " do not decode";
      return false;
    }
    sizes.push_back(n);
  }
  if (bottom_first || sizes.size() == 1) {
    page.rows = std::move(arrived);
    return true;
  }
  page.rows.resize(arrived.size());
  size_t from = 0, to = page.rows.size();
  for (uint32_t n : sizes) {
    const size_t bytes = static_cast<size_t>(n) * page.stride;
    to -= bytes;
    std::copy_n(arrived.begin() + static_cast<std::ptrdiff_t>(from), bytes, page.rows.begin() + static_cast<std::ptrdiff_t>(to));
    from += bytes;
  }
  return true;
}

// Opens the file and hands it to the reader; 0 on failure.
HGLOBAL OpenImage(ReaderPlugin& reader, const std::string& path, bool& bottom_first, ReadFailure& failure) {
  const HFILE file = _lopen(path.c_str(), OF_READ);
  if (file == HFILE_ERROR) {
    failure = {"open", 0, "Cannot open file."};
    return 0;
  }
  uint8_t first[34] = {};
  const uint16_t got = _lread(file, first, sizeof first);
  _llseek(file, 0, SEEK_SET_ORIGIN);
  bottom_first = RowsComeBottomFirst(first, got == kReadError ? 0 : got);
  if (reader.verify_img(first, 0) != 1) {
    _lclose(file);
    failure = {"IMDLVERIFY_IMG", 0, "not a file of the reader's format"};
    return 0;
  }
  HGLOBAL image = 0;
  const int16_t r = reader.init_image(path.c_str(), &image, file, 0, 0);
  if (r != kImdlOk) {
    Failed(reader, "IMDLINIT_IMAGE", r, failure);
    return 0;
  }
  return image;
}

}  // namespace

bool ReadPage(ReaderPlugin& reader, const std::string& path, const ReadOptions& options, PageImage& page,
              ReadFailure& failure) {
  bool bottom_first = false;
  const HGLOBAL image = OpenImage(reader, path, bottom_first, failure);
  if (image == 0) return false;
  const bool ok = ReadOpenImage(reader, image, options, bottom_first, page, failure);
  reader.close_image(image);
  return ok;
}

bool CountPages(ReaderPlugin& reader, const std::string& path, int& pages, ReadFailure& failure) {
  bool bottom_first = false;
  const HGLOBAL image = OpenImage(reader, path, bottom_first, failure);
  if (image == 0) return false;
  ImdlDibInfo info{};
  const int16_t r = reader.build_dib_head(image, &info);
  if (r == kImdlOk) {
    pages = reader.set_page != nullptr ? info.pages : 1;
    PageImage ignored;
    TakeBitmapInfo(info, ignored);
  } else {
    Failed(reader, "IMDLBUILDDIBHEAD", r, failure);
  }
  reader.close_image(image);
  return r == kImdlOk;
}

}  // namespace imgx
