#include "platform/faxnet/pcx.h"

#include <algorithm>

#include "platform/fields/record_layout.h"

namespace faxnet {
namespace {

using records::Field;

// The PCX header.
constexpr Field kManufacturer{"manufacturer", 0, 1, records::kUInt8};
constexpr Field kVersion{"version", 1, 1, records::kUInt8};
constexpr Field kEncoding{"encoding", 2, 1, records::kUInt8};
constexpr Field kBitsPerPixel{"bits_per_pixel", 3, 1, records::kUInt8};
constexpr Field kXMin{"xmin", 4, 2, records::kUInt16};
constexpr Field kYMin{"ymin", 6, 2, records::kUInt16};
constexpr Field kXMax{"xmax", 8, 2, records::kUInt16};
constexpr Field kYMax{"ymax", 10, 2, records::kUInt16};
constexpr Field kHDpi{"hdpi", 12, 2, records::kUInt16};
constexpr Field kVDpi{"vdpi", 14, 2, records::kUInt16};
constexpr Field kColormap{"colormap", 16, 48, records::kBytes};
constexpr Field kPlanes{"planes", 65, 1, records::kUInt8};
constexpr Field kBytesPerLine{"bytes_per_line", 66, 2, records::kUInt16};
constexpr Field kPaletteInfo{"palette_info", 68, 2, records::kUInt16};

constexpr int kMaxSide = 16384;

void PutRun(Bytes& out, uint8_t value, int count) {
  while (count > 0) {
    const int n = std::min(count, 63);
    if (n > 1 || value >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | n));
    out.push_back(value);
    count -= n;
  }
}

void Fail(ImageError* error, ImageError why) {
  if (error != nullptr) *error = why;
}

}  // namespace

Bytes EncodePcx(const Bitmap& page) {
  Bytes out(kPcxHeaderSize, 0);
  records::Bytes h(out.data(), kPcxHeaderSize);
  const int bytes_per_line = (page.stride + 1) & ~1;
  records::PutInt(h, kManufacturer, 10);
  records::PutInt(h, kVersion, 5);
  records::PutInt(h, kEncoding, 1);
  records::PutInt(h, kBitsPerPixel, 1);
  records::PutInt(h, kXMin, 0);
  records::PutInt(h, kYMin, 0);
  records::PutInt(h, kXMax, page.width - 1);
  records::PutInt(h, kYMax, page.height - 1);
  records::PutInt(h, kHDpi, page.dpi_x);
  records::PutInt(h, kVDpi, page.dpi_y);
  // Palette: entry 0 black, entry 1 white.
  for (int i = 0; i < 3; ++i) out[kColormap.offset + 3 + i] = 0xFF;
  records::PutInt(h, kPlanes, 1);
  records::PutInt(h, kBytesPerLine, bytes_per_line);
  records::PutInt(h, kPaletteInfo, 1);

  Bytes line(static_cast<size_t>(bytes_per_line));
  const int tail_bits = page.width & 7;
  for (int y = 0; y < page.height; ++y) {
    const uint8_t* row = page.Row(y);
    for (int i = 0; i < bytes_per_line; ++i) {
      uint8_t v = i < page.stride ? static_cast<uint8_t>(~row[i]) : 0xFF;
      // Dots past the page's width are white.
      if (i == page.stride - 1 && tail_bits != 0) v |= static_cast<uint8_t>(0xFF >> tail_bits);
      line[i] = v;
    }
    for (int i = 0; i < bytes_per_line;) {
      int j = i + 1;
      while (j < bytes_per_line && line[j] == line[i]) ++j;
      PutRun(out, line[i], j - i);
      i = j;
    }
  }
  return out;
}

Bytes EncodeDcx(const std::vector<Bytes>& pcx_pages) {
  if (pcx_pages.empty() || pcx_pages.size() > kDcxMaxPages) return {};
  Bytes out(kDcxHeaderSize, 0);
  records::Bytes h(out.data(), out.size());
  records::PutLe32(h, 0, kDcxMagic);
  for (size_t i = 0; i < pcx_pages.size(); ++i) {
    records::PutLe32(records::Bytes(out.data(), kDcxHeaderSize), 4 + 4 * i, static_cast<uint32_t>(out.size()));
    out.insert(out.end(), pcx_pages[i].begin(), pcx_pages[i].end());
  }
  return out;
}

bool IsDcx(ByteView data) { return records::Le32(data, 0) == kDcxMagic; }

bool DecodePcx(ByteView data, Bitmap& page, ImageError* error) {
  page = Bitmap();
  Fail(error, ImageError::kNone);
  if (data.size() < kPcxHeaderSize) {
    Fail(error, ImageError::kBadHeader);
    return false;
  }
  const int manufacturer = static_cast<int>(records::GetInt(data, kManufacturer));
  const int encoding = static_cast<int>(records::GetInt(data, kEncoding));
  const int bpp = static_cast<int>(records::GetInt(data, kBitsPerPixel));
  const int planes = static_cast<int>(records::GetInt(data, kPlanes));
  const int xmin = static_cast<int>(records::GetInt(data, kXMin));
  const int ymin = static_cast<int>(records::GetInt(data, kYMin));
  const int xmax = static_cast<int>(records::GetInt(data, kXMax));
  const int ymax = static_cast<int>(records::GetInt(data, kYMax));
  const int bytes_per_line = static_cast<int>(records::GetInt(data, kBytesPerLine));
  const int width = xmax - xmin + 1, height = ymax - ymin + 1;
  const bool mono = bpp == 1 && planes == 1;
  const bool eight = bpp == 8 && (planes == 1 || planes == 3 || planes == 4);  // 4: RGB and alpha
  if (manufacturer != 10 || encoding > 1 || !(mono || eight) || width <= 0 || height <= 0 ||
      width > kMaxSide || height > kMaxSide || bytes_per_line < (width * bpp + 7) / 8) {
    Fail(error, ImageError::kBadHeader);
    return false;
  }

  // Which values are black.
  const uint8_t* pal = data.data() + kColormap.offset;
  uint8_t black_value[256] = {};
  if (mono) {
    const bool empty = std::all_of(pal, pal + 6, [](uint8_t b) { return b == 0; });
    for (int v = 0; v < 2; ++v) {
      const int luma = pal[3 * v] * 3 + pal[3 * v + 1] * 6 + pal[3 * v + 2];
      black_value[v] = empty ? (v == 0) : (luma < 128 * 10);
    }
  } else if (planes == 1) {
    // VGA palette after the image: 0x0C and 768 bytes.
    if (data.size() < kPcxHeaderSize + 769 || data[data.size() - 769] != 0x0C) {
      // No palette: grey levels.
      for (int v = 0; v < 256; ++v) black_value[v] = v < 128;
    } else {
      const uint8_t* vga = data.data() + data.size() - 768;
      for (int v = 0; v < 256; ++v) {
        const int luma = vga[3 * v] * 3 + vga[3 * v + 1] * 6 + vga[3 * v + 2];
        black_value[v] = luma < 128 * 10;
      }
    }
  }

  Bitmap out(width, height, 200);
  out.dpi_x = static_cast<int>(records::GetInt(data, kHDpi));
  out.dpi_y = static_cast<int>(records::GetInt(data, kVDpi));
  if (out.dpi_x <= 0 || out.dpi_x > 1200) out.dpi_x = 200;
  if (out.dpi_y <= 0 || out.dpi_y > 1200) out.dpi_y = 200;
  const size_t line_bytes = static_cast<size_t>(bytes_per_line) * planes;
  Bytes line(line_bytes);
  size_t pos = kPcxHeaderSize;
  for (int y = 0; y < height; ++y) {
    size_t n = 0;
    while (n < line_bytes) {
      if (pos >= data.size()) {
        Fail(error, ImageError::kTruncated);
        return false;
      }
      uint8_t b = data[pos++];
      size_t count = 1;
      if (encoding == 1 && (b & 0xC0) == 0xC0) {
        count = b & 0x3F;
        if (pos >= data.size()) {
          Fail(error, ImageError::kTruncated);
          return false;
        }
        b = data[pos++];
      }
      // A run may carry over into the next line; keep what fits.
      for (size_t k = 0; k < count && n < line_bytes; ++k) line[n++] = b;
    }
    for (int x = 0; x < width; ++x) {
      bool black;
      if (mono) {
        black = black_value[(line[x >> 3] >> (7 - (x & 7))) & 1];
      } else if (planes == 1) {
        black = black_value[line[x]];
      } else {
        const int luma = line[x] * 3 + line[bytes_per_line + x] * 6 + line[2 * bytes_per_line + x];
        black = luma < 128 * 10;
      }
      if (black) out.Set(x, y);
    }
  }
  page = std::move(out);
  return true;
}

bool SplitDcx(ByteView data, std::vector<ByteView>& pages, ImageError* error) {
  pages.clear();
  Fail(error, ImageError::kNone);
  if (!IsDcx(data) || data.size() < 8) {
    Fail(error, ImageError::kBadHeader);
    return false;
  }
  std::vector<uint32_t> offsets;
  for (size_t i = 0;; ++i) {
    const size_t at = 4 + 4 * i;
    if (at + 4 > data.size()) {
      Fail(error, ImageError::kTruncated);
      return false;
    }
    const uint32_t off = records::Le32(data, at);
    if (off == 0) break;
    if (i >= kDcxMaxPages) {
      Fail(error, ImageError::kTooManyPages);
      return false;
    }
    offsets.push_back(off);
  }
  if (offsets.empty()) {
    Fail(error, ImageError::kBadHeader);
    return false;
  }
  const size_t table_end = 4 + 4 * (offsets.size() + 1);
  for (size_t i = 0; i < offsets.size(); ++i) {
    // A page runs to the next page that starts after it, or to the end.
    const size_t begin = offsets[i];
    size_t end = data.size();
    for (uint32_t other : offsets)
      if (other > begin && other < end) end = other;
    if (begin < table_end || begin >= data.size()) {
      Fail(error, ImageError::kBadHeader);
      pages.clear();
      return false;
    }
    pages.push_back(data.subspan(begin, end - begin));
  }
  return true;
}

}  // namespace faxnet
