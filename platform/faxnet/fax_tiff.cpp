#include "platform/faxnet/fax_tiff.h"

#include <algorithm>

#include "platform/ccitt/encoder.h"

namespace faxnet {
namespace {

void Put(std::vector<uint8_t>& out, uint32_t v, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Patch32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr uint16_t kShort = 3, kLong = 4, kRational = 5;

struct Entry {
  uint16_t tag, type;
  uint32_t count;
  uint32_t value;  // the value itself, or the offset of its values
};

// Appends the pages' strips and directories to `file`, the first directory's
// offset written at `link`.
void EncodeInto(std::vector<uint8_t>& file, size_t link, const std::vector<Bitmap>& pages,
                const FaxTiffOptions& options) {
  const bool g4 = options.compression == 4;
  for (size_t p = 0; p < pages.size(); ++p) {
    const Bitmap& page = pages[p];
    const int per_strip = options.rows_per_strip > 0 ? options.rows_per_strip : std::max(page.height, 1);
    std::vector<uint32_t> offsets, counts;
    for (int first = 0; first < page.height || (first == 0 && page.height == 0); first += per_strip) {
      std::vector<uint8_t> coded;
      const int last = std::min(page.height, first + per_strip);
      if (g4) {
        ccitt::G4Encoder encoder(coded, page.width);
        for (int y = first; y < last; ++y) encoder.Row(page.Row(y), true);
        encoder.Finish();
      } else {
        ccitt::G3Encoder encoder(coded);
        for (int y = first; y < last; ++y) encoder.Row(page.Row(y), page.width, true);
        encoder.Finish();
      }
      offsets.push_back(static_cast<uint32_t>(file.size()));
      counts.push_back(static_cast<uint32_t>(coded.size()));
      file.insert(file.end(), coded.begin(), coded.end());
      if (file.size() & 1) file.push_back(0);
      if (page.height == 0) break;
    }
    // Arrays of more than one strip lie before the directory.
    uint32_t offsets_at = offsets[0], counts_at = counts[0];
    if (offsets.size() > 1) {
      offsets_at = static_cast<uint32_t>(file.size());
      for (uint32_t v : offsets) Put(file, v, 4);
      counts_at = static_cast<uint32_t>(file.size());
      for (uint32_t v : counts) Put(file, v, 4);
    }
    const auto strips = static_cast<uint32_t>(offsets.size());
    std::vector<Entry> entries = {
        {254, kLong, 1, 2},  // NewSubfileType: a page of a multi-page document
        {256, kLong, 1, static_cast<uint32_t>(page.width)},
        {257, kLong, 1, static_cast<uint32_t>(page.height)},
        {258, kShort, 1, 1},
        {259, kShort, 1, g4 ? 4u : 3u},
        {262, kShort, 1, 0},  // min-is-white
        {266, kShort, 1, 1},  // FillOrder: most significant bit first
        {273, kLong, strips, offsets_at},
        {277, kShort, 1, 1},
        {278, kLong, 1, static_cast<uint32_t>(per_strip)},
        {279, kLong, strips, counts_at},
        {282, kRational, 1, 0},
        {283, kRational, 1, 0},
        {static_cast<uint16_t>(g4 ? 293 : 292), kLong, 1, 0},  // T4/T6 options: none
        {296, kShort, 1, 2},  // ResolutionUnit: inch
    };
    if (options.page_numbers)
      entries.push_back({297, kShort, 2, static_cast<uint32_t>(p) | static_cast<uint32_t>(pages.size()) << 16});
    const uint32_t ifd = static_cast<uint32_t>(file.size());
    Patch32(file, link, ifd);
    const uint32_t rationals = ifd + 2 + static_cast<uint32_t>(entries.size()) * 12 + 4;
    Put(file, static_cast<uint32_t>(entries.size()), 2);
    for (Entry e : entries) {
      if (e.tag == 282) e.value = rationals;
      if (e.tag == 283) e.value = rationals + 8;
      Put(file, e.tag, 2);
      Put(file, e.type, 2);
      Put(file, e.count, 4);
      if (e.type == kShort && e.count == 1) {
        Put(file, e.value, 2);
        Put(file, 0, 2);
      } else {
        Put(file, e.value, 4);
      }
    }
    link = file.size();
    Put(file, 0, 4);
    Put(file, static_cast<uint32_t>(page.dpi_x), 4);
    Put(file, 1, 4);
    Put(file, static_cast<uint32_t>(page.dpi_y), 4);
    Put(file, 1, 4);
  }
}

uint32_t Get32(const std::vector<uint8_t>& f, size_t at) {
  return static_cast<uint32_t>(f[at] | (f[at + 1] << 8) | (f[at + 2] << 16)) |
         (static_cast<uint32_t>(f[at + 3]) << 24);
}

}  // namespace

std::vector<uint8_t> EncodeFaxTiff(const std::vector<Bitmap>& pages, const FaxTiffOptions& options) {
  std::vector<uint8_t> file;
  if (pages.empty()) return file;
  file = {'I', 'I', 42, 0, 0, 0, 0, 0};
  EncodeInto(file, 4, pages, options);
  return file;
}

bool AppendFaxTiff(std::vector<uint8_t>& file, const std::vector<Bitmap>& pages, const FaxTiffOptions& options) {
  if (file.size() < 8 || file[0] != 'I' || file[1] != 'I' || file[2] != 42 || file[3] != 0) return false;
  // Walk the directories to the last one's link; a chain that runs outside
  // the file or longer than the file could hold is not a file of ours.
  size_t link = 4;
  for (size_t steps = 0;; ++steps) {
    const uint32_t ifd = Get32(file, link);
    if (ifd == 0) break;
    if (steps > file.size() / 14 || ifd + 2u > file.size()) return false;
    const size_t count = static_cast<size_t>(file[ifd] | (file[ifd + 1] << 8));
    link = ifd + 2 + count * 12;
    if (link + 4 > file.size()) return false;
  }
  if (file.size() & 1) file.push_back(0);
  EncodeInto(file, link, pages, options);
  return true;
}

}  // namespace faxnet
