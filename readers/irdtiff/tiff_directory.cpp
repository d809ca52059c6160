#include "readers/irdtiff/tiff_directory.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/win16/files.h"
#include "platform/win16/global_memory.h"
#include "platform/fields/byte_order.h"
#include "readers/imdl_common.h"

namespace irdtiff {

using namespace win16;
using imdl::Fail;

namespace {

constexpr uint16_t kIntel = 0x4949;     // "II"
constexpr uint16_t kMotorola = 0x4D4D;  // "MM"

// Reads exactly `count` bytes at start + offset.
bool ReadAt(HFILE file, int32_t start, uint64_t offset, void* out, uint32_t count) {
  const uint64_t at = static_cast<uint64_t>(static_cast<uint32_t>(start)) + offset;
  if (at > INT32_MAX) return false;
  if (_llseek(file, static_cast<LONG>(at), SEEK_SET_ORIGIN) < 0) return false;
  uint8_t* p = static_cast<uint8_t*>(out);
  while (count > 0) {
    const UINT piece = static_cast<UINT>(std::min<uint32_t>(count, 32768));
    const UINT got = _lread(file, p, piece);
    if (got != piece) return false;
    p += piece;
    count -= piece;
  }
  return true;
}

class Order {
 public:
  explicit Order(uint16_t byte_order) : big_(byte_order == kMotorola) {}
  uint32_t Get(const uint8_t* p, int width) const { return big_ ? imdl::GetBE(p, width) : imdl::GetLE(p, width); }

 private:
  bool big_;
};

int TypeSize(uint16_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 4;
  }
}

struct Entry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  const uint8_t* value;  // the 4 bytes of the value field
};

// The entry's single value: a byte, a SHORT or a LONG as its type says.
uint32_t Scalar(const Entry& e, const Order& order) {
  switch (TypeSize(e.type)) {
    case 1: return e.value[0];
    case 2: return order.Get(e.value, 2);
    default: return order.Get(e.value, 4);
  }
}

// Values [0, n) of an entry of SHORT or LONG values (BYTE too), from the value
// field when they fit there, else from the offset it holds.
bool ReadValues(HFILE file, int32_t start, const Entry& e, const Order& order, uint32_t n,
                std::vector<uint32_t>& out) {
  const int size = TypeSize(e.type) >= 4 ? 4 : TypeSize(e.type);
  const uint64_t bytes = static_cast<uint64_t>(n) * size;
  std::vector<uint8_t> raw(bytes);
  if (static_cast<uint64_t>(e.count) * size <= 4) {
    if (bytes > 4) return false;
    std::memcpy(raw.data(), e.value, bytes);
  } else if (!ReadAt(file, start, order.Get(e.value, 4), raw.data(), static_cast<uint32_t>(bytes))) {
    return false;
  }
  out.resize(n);
  for (uint32_t i = 0; i < n; ++i) out[i] = size == 1 ? raw[i] : order.Get(raw.data() + i * size, size);
  return true;
}

// A table of `count` 32-bit entries in a new global block, or 0.
HGLOBAL ReadTable(HFILE file, int32_t start, int64_t file_length, const Entry& e, const Order& order) {
  const uint64_t bytes = static_cast<uint64_t>(e.count) * std::min(TypeSize(e.type), 4);
  if (static_cast<int64_t>(bytes) > file_length) return 0;
  std::vector<uint32_t> values;
  if (!ReadValues(file, start, e, order, e.count, values)) return 0;
  const HGLOBAL table = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, 4 * e.count);
  void* p = table != 0 ? GlobalLock(table) : nullptr;
  if (p == nullptr) {
    if (table != 0) GlobalFree(table);
    return 0;
  }
  std::memcpy(p, values.data(), 4 * static_cast<size_t>(e.count));
  GlobalUnlock(table);
  return table;
}

int16_t BadHeader() { return Fail(imdl::kErrBadHeader, kImdlReadError); }

}  // namespace

uint32_t TableEntry(HGLOBAL table, uint32_t index) {
  const DWORD size = GlobalSize(table);
  if (static_cast<uint64_t>(index) * 4 + 4 > size) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(GlobalLock(table));
  if (p == nullptr) return 0;
  uint32_t v;
  std::memcpy(&v, p + 4 * static_cast<size_t>(index), 4);
  GlobalUnlock(table);
  return v;
}

int16_t ReadTiffHeader(HFILE file, int32_t start, uint16_t& byte_order, uint32_t& first) {
  uint8_t header[8];
  if (!ReadAt(file, start, 0, header, 8)) return Fail(imdl::kErrRead, kImdlReadError);
  byte_order = static_cast<uint16_t>(imdl::GetLE(header, 2));
  if (byte_order != kIntel && byte_order != kMotorola) return Fail(imdl::kErrVersion, kImdlNotTiff);
  first = Order(byte_order).Get(header + 4, 4);
  return kImdlOk;
}

int16_t WalkDirectories(HFILE file, int32_t start, uint16_t byte_order, uint32_t first, int page,
                        uint16_t& pages, uint32_t& offset) {
  const Order order(byte_order);
  std::vector<uint32_t> seen;
  uint32_t at = first;
  pages = 0;
  while (at != 0) {
    if (std::find(seen.begin(), seen.end(), at) != seen.end() || seen.size() >= kMaxPages) {
      return BadHeader();
    }
    seen.push_back(at);
    if (static_cast<int>(pages) == page) offset = at;
    ++pages;
    uint8_t count_bytes[2];
    if (!ReadAt(file, start, at, count_bytes, 2)) return Fail(imdl::kErrRead, kImdlReadError);
    const uint32_t count = order.Get(count_bytes, 2);
    uint8_t link[4];
    if (!ReadAt(file, start, static_cast<uint64_t>(at) + 2 + 12ull * count, link, 4)) {
      return Fail(imdl::kErrRead, kImdlReadError);
    }
    at = order.Get(link, 4);
  }
  if (pages == 0) return BadHeader();
  return kImdlOk;
}

void FreeDirectory(TiffDirectory& dir) {
  if (dir.strip_offsets != 0) GlobalFree(dir.strip_offsets);
  if (dir.strip_byte_counts != 0) GlobalFree(dir.strip_byte_counts);
  if (dir.colour_map != 0) GlobalFree(dir.colour_map);
  dir.strip_offsets = dir.strip_byte_counts = dir.colour_map = 0;
}

int16_t ParseDirectory(HFILE file, int32_t start, int64_t file_length, uint16_t byte_order,
                       uint32_t offset, TiffDirectory& dir) {
  FreeDirectory(dir);
  dir = TiffDirectory{};
  dir.byte_order = byte_order;
  const Order order(byte_order);
  uint8_t count_bytes[2];
  if (!ReadAt(file, start, offset, count_bytes, 2)) return Fail(imdl::kErrRead, kImdlReadError);
  const uint32_t count = order.Get(count_bytes, 2);
  std::vector<uint8_t> entries(12 * static_cast<size_t>(count));
  if (count > 0 && !ReadAt(file, start, static_cast<uint64_t>(offset) + 2, entries.data(), 12 * count)) {
    return Fail(imdl::kErrRead, kImdlReadError);
  }
  uint32_t width = 100, length = 100;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* raw = entries.data() + 12 * i;
    const Entry e{static_cast<uint16_t>(order.Get(raw, 2)), static_cast<uint16_t>(order.Get(raw + 2, 2)),
                  order.Get(raw + 4, 4), raw + 8};
    const uint32_t value = Scalar(e, order);
    const uint16_t low = static_cast<uint16_t>(value);
    switch (e.tag) {
      case 255: dir.subfile_type = low; break;
      case 256: width = value; break;
      case 257: length = value; break;
      case 263: dir.threshholding = low; break;
      case 266: dir.fill_order = low; break;
      case 277: dir.samples_per_pixel = low; break;
      case 280: dir.min_sample_value = low; break;
      case 281: dir.max_sample_value = low; break;
      case 296: dir.resolution_unit = low; break;
      case 258:
        if (e.count <= 1) {
          dir.bits_per_sample = low;
        } else if (e.count == 3) {
          std::vector<uint32_t> v;
          if (!ReadValues(file, start, e, order, 3, v)) return Fail(imdl::kErrRead, kImdlReadError);
          dir.bits_per_sample = static_cast<uint16_t>(v[0] + v[1] + v[2]);
        } else {
          return Fail(imdl::kErrOption10, kImdlUnsupported);
        }
        break;
      case 259:
        if (low != 1 && low != 2 && low != 3 && low != 4 && low != 5 && low != 32773) {
          return Fail(imdl::kErrCompression, kImdlUnsupported);
        }
        dir.compression = low;
        break;
      case 262:
        if (low > 3) return Fail(imdl::kErrPhotometric, kImdlUnsupported);
        dir.photometric = low;
        break;
      case 273:
      case 279: {
        uint32_t& one = e.tag == 273 ? dir.strip_offset : dir.strip_byte_count;
        HGLOBAL& table = e.tag == 273 ? dir.strip_offsets : dir.strip_byte_counts;
        uint32_t& n = e.tag == 273 ? dir.strip_offset_count : dir.strip_byte_count_count;
        if (table != 0) GlobalFree(table);
        table = 0;
        n = e.count;
        if (e.count == 1) {
          one = e.type == 4 ? value : low;
        } else if (e.count > 1) {
          table = ReadTable(file, start, file_length, e, order);
          if (table == 0) return Fail(imdl::kErrNoMemory, kImdlNoMemory);
        }
        break;
      }
      case 278: dir.rows_per_strip = e.type == 4 ? value : low; break;
      case 282:
      case 283: {
        uint8_t rational[8];
        if (!ReadAt(file, start, order.Get(e.value, 4), rational, 8)) {
          return Fail(imdl::kErrNoMemory, kImdlNoMemory);
        }
        uint32_t* r = e.tag == 282 ? dir.x_resolution : dir.y_resolution;
        r[0] = order.Get(rational, 4);
        r[1] = order.Get(rational + 4, 4);
        if (r[1] == 0) r[1] = 1;
        break;
      }
      case 284:
        if (dir.bits_per_sample >= 2) {
          if (low != 1 && low != 2) return Fail(imdl::kErrPhotometric, kImdlUnsupported);
          dir.planar_configuration = low;
        }
        break;
      case 292: dir.group3_options = value; break;
      case 293: dir.group4_options = value; break;
      case 317:
        if (low != 1 && low != 2) return Fail(imdl::kErrPredictor, kImdlUnsupported);
        dir.predictor = low;
        break;
      case 320:
        if (dir.bits_per_sample <= 8) {
          // A colour map that cannot be read leaves the page without one.
          Entry map = e;
          map.count = 3u << dir.bits_per_sample;
          if (dir.colour_map != 0) GlobalFree(dir.colour_map);
          dir.colour_map = e.count >= map.count ? ReadTable(file, start, file_length, map, order) : 0;
        }
        break;
      default:
        break;
    }
  }

  // The image must be one whose rows the reader can address (16-bit rows,
  // 16-bit row lengths) and decode into the DIB that IMDLBUILDDIBHEAD
  // describes; anything else is refused rather than returned as wrong rows.
  if (width == 0 || width > 0xFFFF || length == 0 || length > 0xFFFF) return BadHeader();
  dir.image_width = width;
  dir.image_length = length;
  if (dir.samples_per_pixel == 1 && dir.planar_configuration == 2) dir.planar_configuration = 1;
  const uint16_t bits = dir.bits_per_sample;
  const bool pixel_ok = ((bits == 1 || bits == 4 || bits == 8) && dir.samples_per_pixel == 1) ||
                        (bits == 24 && (dir.samples_per_pixel == 3 || dir.samples_per_pixel == 1));
  if (!pixel_ok) return Fail(imdl::kErrOption10, kImdlUnsupported);
  const bool ccitt = dir.compression >= 2 && dir.compression <= 4;
  if (ccitt && bits != 1) return Fail(imdl::kErrOption10, kImdlUnsupported);
  if (dir.compression == 5 && dir.predictor == 2 && bits != 8 && bits != 24) {
    return Fail(imdl::kErrPredictor, kImdlUnsupported);
  }
  if (dir.planar_configuration == 2 && (dir.compression != 1 || bits != 24)) {
    return Fail(imdl::kErrPlanar, kImdlUnsupported);
  }
  if (dir.rows_per_strip == 0) return BadHeader();
  if (dir.rows_per_strip > dir.image_length) dir.rows_per_strip = dir.image_length;
  const uint64_t row_length = (static_cast<uint64_t>(width) * bits + 7) / 8;
  if (row_length > 0xFFFF) return BadHeader();
  dir.row_length = static_cast<uint32_t>(row_length);
  dir.strips = (dir.image_length + dir.rows_per_strip - 1) / dir.rows_per_strip;
  if (dir.strips == 0) dir.strips = 1;
  const uint32_t positions = dir.strips * (dir.planar_configuration == 2 ? 3 : 1);
  if (dir.strip_offset_count == 0 || (positions >= 2 && dir.strip_offset_count < positions)) return BadHeader();
  if (dir.strip_byte_count_count != 0 && dir.strip_byte_count_count < positions) {
    // Byte counts that do not cover every strip bound nothing.
    if (dir.strip_byte_counts != 0) GlobalFree(dir.strip_byte_counts);
    dir.strip_byte_counts = 0;
    dir.strip_byte_count_count = 0;
  }
  return kImdlOk;
}

}  // namespace irdtiff
