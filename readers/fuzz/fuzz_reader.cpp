// libFuzzer target for one reader plug-in (READER_HAS_PAGES for IRDTIFF and
// IRDPCX): the input is written to a file, which the reader verifies, opens
// and reads page by page and row by row, in bands, with a progress record,
// repositioning and a pause (IMDLCLOSE_KEEP, IMDLOPEN) on the way.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win16/files.h"
#include "platform/win16/global_memory.h"
#include "platform/imgx/dib_header.h"
#include "readers/imdl_common.h"

namespace {

using namespace win16;

const std::string& InputPath() {
  static const std::string path = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base ? base : "/tmp") + "/reader-fuzz-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkstemp(buffer.data());
    if (fd >= 0) close(fd);
    return std::string(buffer.data());
  }();
  return path;
}

void Progress(uint16_t, uint16_t, uint32_t) {}

// Takes the header block the reader handed over; false when there is none.
bool TakeHeader(const ImdlDibInfo& info, uint16_t& bits) {
  if (info.bitmap_info == nullptr) return false;
  bits = static_cast<uint16_t>(imdl::Get(static_cast<const uint8_t*>(info.bitmap_info), imdl::kBiBitCount));
  const HGLOBAL block = GlobalHandle(info.bitmap_info);
  GlobalUnlock(block);
  GlobalFree(block);
  return true;
}

void ReadPage(HGLOBAL image, const ImdlDibInfo& info, uint16_t bits, uint8_t variant) {
  const uint32_t width = static_cast<uint32_t>(std::max(info.width, 0));
  const uint32_t height = std::min<uint32_t>(static_cast<uint32_t>(std::max(info.height, 0)), 1024);
  uint32_t stride = imdl::DibStride(width, bits);
  if (stride == 0 || stride > 0xFFFF) return;
  if (variant & 1) stride = std::max<uint32_t>(1, stride / 3);  // fewer bytes than a row holds
  const uint16_t offset = (variant & 2) ? static_cast<uint16_t>(stride / 2) : 0;
  const uint32_t band = 1 + (variant >> 4);
  if (static_cast<uint64_t>(stride) * band > (4u << 20)) return;
  std::vector<uint8_t> buffer(static_cast<size_t>(stride) * band);
  ImdlProgress progress{Progress, (variant & 4) ? 0 : 100, (variant & 8) ? 0 : 1000, 0, 0, 0, 0};
  if (IMDLSET_ROW(image, 0) != kImdlOk) return;
  for (uint32_t top = 0; top < height; top += band) {
    const uint32_t n = std::min(band, height - top);
    if (IMDLREAD_ROWS(image, buffer.data(), static_cast<uint16_t>(n), static_cast<uint16_t>(stride), offset,
                      &progress) != kImdlOk) {
      break;
    }
    if (top == band) {
      IMDLCLOSE_KEEP(image);
      if (IMDLOPEN(image, 0) != kImdlOk) return;
    }
  }
  if (height > 2) IMDLSET_ROW(image, static_cast<uint16_t>(height / 2));
  IMDLREAD_ROWS(image, buffer.data(), 1, static_cast<uint16_t>(stride), 0, nullptr);
  IMDLSET_ROW(image, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = InputPath();
  {
    OFSTRUCT created;
    const HFILE out = OpenFile(path.c_str(), created, OF_CREATE);
    if (out == HFILE_ERROR) return 0;
    for (size_t done = 0; done < size;) {
      const UINT piece = static_cast<UINT>(std::min<size_t>(size - done, 32768));
      _lwrite(out, data + done, piece);
      done += piece;
    }
    _lclose(out);
  }
  uint8_t first[4] = {};
  std::memcpy(first, data, std::min<size_t>(size, 4));
  IMDLVERIFY_IMG(first, 0);
  const uint8_t variant = size > 0 ? data[size - 1] : 0;

  // Every block and file an image takes is given back when it closes.
  const size_t blocks = GlobalBlockCount();
  const int files = OpenFileCount();
  const HFILE file = _lopen(path.c_str(), OF_READ);
  if (file == HFILE_ERROR) return 0;
  HGLOBAL image = 0;
  if (IMDLINIT_IMAGE(path.c_str(), &image, file, 0, 0) != kImdlOk) {
    if (GlobalBlockCount() != blocks || OpenFileCount() != files) std::abort();
    return 0;
  }
  ImdlDibInfo info{};
  uint16_t bits = 1;
  if (IMDLBUILDDIBHEAD(image, &info) == kImdlOk && TakeHeader(info, bits)) {
    ReadPage(image, info, bits, variant);
  }
#ifdef READER_HAS_PAGES
  const int pages = std::min<int>(info.pages, 6);
  for (int p = 1; p <= pages; ++p) {  // one past the last as well
    if (IMDLSET_PAGE(image, static_cast<int16_t>(p)) != kImdlOk) continue;
    int16_t current = 0;
    IMDLGET_PAGE(image, &current);
    ImdlDibInfo page_info{};
    if (IMDLBUILDDIBHEAD(image, &page_info) == kImdlOk && TakeHeader(page_info, bits)) {
      ReadPage(image, page_info, bits, static_cast<uint8_t>(variant ^ p));
    }
  }
#endif
  char text[64];
  IMDLERROR_STRING(text, sizeof text);
  IMDLCLOSE_IMAGE(image);
  if (GlobalBlockCount() != blocks || OpenFileCount() != files) std::abort();
  return 0;
}
