// Collecting the bands of a page and writing it as a fax image: rows cut or
// padded to the fax width (portrait) or kept whole and turned (landscape).
#include <algorithm>
#include <cstring>

#include "faxdrv/fax_page.h"
#include "faxdrv/kxfax.h"
#include "platform/unidrv/device_record.h"
#include "platform/win16/modules.h"
#include "platform/win16/printing.h"
#include "platform/win16/profile.h"

using namespace win16;

namespace faxdrv {
namespace {

// One step of 32768 bytes holds 151 portrait rows of 216 bytes (32616 bytes); row 152 calls for
// the next step.
constexpr DWORD kGrowStep = 0x8000;
// 207 bytes are taken from the scan line, one more rounds them up to 208, and the 8 extra bytes
// make 216, which is 1728 dots.
constexpr int kPortraitBytes = 207, kPortraitExtra = 8;
constexpr int kFaxRows = 1728;  // a landscape page's collected rows become the fax width
constexpr UINT kStopIcon = 0x0010;

// The image library's entry points by ordinal.
using OptionsProc = WORD (*)(const char*);
using FreeOptionsProc = void (*)(WORD);
using OpenProc = WORD (*)(const char*, const void*, WORD, void*);
using RowsProc = void (*)(WORD, WORD, const void*, void*);
using CloseProc = void (*)(WORD, void*);
using ReportProc = void (*)(WORD);

template <typename P>
P Imgx(int ordinal) {
  const HINSTANCE m = Driver().imgx;
  // In Win16 a module handle below 32 is a load error code, so no procedure is looked up through
  // it.
  return m < 32 ? nullptr : reinterpret_cast<P>(GetProcAddress(m, MAKEINTRESOURCE(static_cast<UINT>(ordinal))));
}

// The spreading tables of the 8 x 8 turn: entry n of table k has 1 << k in
// byte i for each set bit i of the nibble n.
struct TurnTables {
  // For example t[2][5] is 0x00040004: the nibble 5 has bits 0 and 2 set, so bytes 0 and 2 each
  // receive 1 << 2.
  uint32_t t[8][16];
  TurnTables() {
    for (int k = 0; k < 8; ++k)
      for (int n = 0; n < 16; ++n) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
          if (n & (1 << i)) v |= static_cast<uint32_t>(1u << k) << (8 * i);
        t[k][n] = v;
      }
  }
};
const TurnTables& Tables() {
  static const TurnTables tables;
  return tables;
}

}  // namespace

// Moves by whole segments. Rows of a bitmap larger than one segment do not run on in a single
// stretch, so FnDump calls this at each segment's end.
uint8_t* HugeStep(uint8_t* pointer, int segment_index) {
  return pointer + static_cast<ptrdiff_t>(segment_index) * unidrv::kSegmentBytes;
}

// Takes one rendered band and appends its scan lines to the page, top line first. It returns 1
// even when rows could not be stored; that failure stays in rows_lost until Dib2Fax sees it.
int16_t FnDump(void* device, POINT* /*cursor*/, WORD mode) {
  DriverState& d = Driver();
  // Set before the rows are added, because AppendBandRow chooses the row layout by it and Dib2Fax
  // later decides by it whether to turn the page.
  d.band_orientation = mode;
  const uint8_t* h = unidrv::HeaderOf(device);
  const int width = unidrv::Get<int16_t>(h, devbitmap::kWidth);
  const int height = unidrv::Get<int16_t>(h, devbitmap::kHeight);
  const int width_bytes = unidrv::Get<int16_t>(h, devbitmap::kWidthBytes);
  uint8_t* bits = unidrv::Get<uint8_t*>(h, devbitmap::kBits);
  const int segment_index = unidrv::Get<int16_t>(h, devbitmap::kSegmentIndex);
  int per_segment = unidrv::Get<int16_t>(h, devbitmap::kScanSegment);
  if (bits == nullptr || width <= 0 || height <= 0) return 1;
  // With no count of lines per segment the whole band lies in one segment.
  if (per_segment <= 0) per_segment = height;
  // Partly used bytes count as whole ones: 1654 dots give 207 bytes and 2338 dots give 293.
  const DWORD count = static_cast<DWORD>((width + 7) / 8);
  uint8_t* segment = bits;
  int in_segment = 0;
  for (int line = 0; line < height; ++line) {
    AppendBandRow(device, segment + static_cast<size_t>(in_segment) * width_bytes, count);
    if (++in_segment == per_segment) {
      segment = HugeStep(segment, segment_index);
      in_segment = 0;
    }
  }
  return 1;
}

// Returns the bytes the row takes in the page buffer, or 0 when it was not stored: no buffer, rows
// already lost, or no memory to grow.
DWORD AppendBandRow(void* /*device*/, const uint8_t* scan_line, DWORD byte_count) {
  DriverState& d = Driver();
  JobState& j = d.job;
  if (j.buffer == 0 || j.rows_lost) return 0;
  const bool landscape = d.band_orientation == 1;
  // A portrait row is the first 207 bytes of the scan line (fewer from a
  // narrower band, white after them), then white to 216 bytes.
  const DWORD copy = landscape ? byte_count : std::min<DWORD>(byte_count, kPortraitBytes);
  const DWORD count = landscape ? byte_count : kPortraitBytes;
  const DWORD extra = landscape ? 0 : kPortraitExtra;
  // Rows are rounded up to four bytes, as a DIB requires: 207 becomes 208 and a landscape row of
  // 293 becomes 296.
  const DWORD stored = (count + 3) & ~3u;
  // A row that fills the buffer exactly still fits; growth starts with the first byte beyond it.
  if (j.bytes_used + stored + extra > j.buffer_size) {
    const DWORD size = j.buffer_size + kGrowStep;
    // The block is unlocked so that it may move while it grows. Its address can change, which is
    // why the write pointer is worked out again from the new base.
    GlobalUnlock(j.buffer);
    HGLOBAL grown = GlobalReAlloc(j.buffer, size, GMEM_MOVEABLE | GMEM_ZEROINIT);
    if (grown == 0) {
      GlobalCompact(size);
      grown = GlobalReAlloc(j.buffer, size, GMEM_MOVEABLE | GMEM_ZEROINIT);
    }
    auto* base = static_cast<uint8_t*>(GlobalLock(j.buffer));
    if (grown == 0) {
      // One box for the page; the page then fails at its end.
      j.write_pointer = base + j.bytes_used;
      // Makes the later calls for this page return at once, so the message box appears once, and
      // makes Dib2Fax refuse the page.
      j.rows_lost = true;
      MessageBox(GetFocus(), "Warning. Low on memory. Please close some other applications and retry.",
                 "Velmira Driver", MB_OK | kStopIcon);
      return 0;
    }
    j.buffer_size = size;
    j.write_pointer = base + j.bytes_used;
  }
  std::memcpy(j.write_pointer, scan_line, copy);
  // Set bits are white. In portrait with 207 bytes copied this fills nine bytes: one of rounding
  // and eight of margin.
  std::memset(j.write_pointer + copy, 0xFF, stored - copy + extra);
  j.write_pointer += stored + extra;
  j.bytes_used += stored + extra;
  // The line count and the byte count must advance together, since Dib2Fax gets the row length by
  // dividing one by the other.
  j.scan_lines += 1;
  return stored + extra;
}

// Swaps the axes: the dot at column x of row y lands at column y of row x. It works on blocks of 8
// x 8 dots, so only whole groups of eight in either direction are turned. The caller owns the
// returned block, which comes back unlocked.
HGLOBAL RotatePage(const uint8_t* rows, uint8_t* header) {
  records::Bytes h(header, fax_page_dib::kSize);
  const int w = static_cast<int>(records::GetInt(h, fax_page_dib::kWidth));
  const int hgt = static_cast<int>(records::GetInt(h, fax_page_dib::kHeight));
  const DWORD out_row = static_cast<DWORD>(((hgt + 31) / 32) * 4);
  const DWORD in_row = static_cast<DWORD>(((w + 31) / 32) * 4);
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, out_row * static_cast<DWORD>(w + 1) + 16);
  if (block == 0) return 0;
  auto* out = static_cast<uint8_t*>(GlobalLock(block));
  if (out == nullptr) {
    GlobalFree(block);
    return 0;
  }
  const TurnTables& tt = Tables();
  const int groups = hgt / 8, columns = w / 8;
  for (int g = groups - 1; g >= 0; --g) {
    const int y0 = g * 8;
    for (int c = 0; c < columns; ++c) {
      uint32_t lo = 0, hi = 0;
      for (int k = 0; k < 8; ++k) {
        // Row y0 + 7 - k supplies bit k of the output bytes. For dot x = 10, y = 3 this is k = 4,
        // and the dot is bit 5 of byte 1 in its row.
        const uint8_t b = rows[static_cast<size_t>(y0 + 7 - k) * in_row + c];
        lo |= tt.t[k][b & 15];
        hi |= tt.t[k][b >> 4];
      }
      for (int j = 7; j >= 0; --j) {
        // Byte j gathers bit j of the eight source bytes, with bits 0 to 3 in lo and 4 to 7 in hi.
        // The dot at x = 10, y = 3 arrives with c = 1 and j = 5, so it goes to row 8 + 7 - 5 = 10,
        // byte 0, bit 4, which is column 3.
        const uint8_t v = static_cast<uint8_t>(j < 4 ? lo >> (8 * j) : hi >> (8 * (j - 4)));
        out[static_cast<size_t>(c * 8 + 7 - j) * out_row + g] = v;
      }
    }
  }
  records::PutInt(h, fax_page_dib::kWidth, hgt);
  records::PutInt(h, fax_page_dib::kHeight, w);
  GlobalUnlock(block);
  return block;
}

// Writes the collected page to page_file_name and returns 1, or 0 when the page failed. The steps
// are: fill the header, for landscape pad and turn the rows, then open the image, write the rows
// and close it.
int Dib2Fax() {
  DriverState& d = Driver();
  JobState& j = d.job;
  if (j.rows_lost) return 0;
  // The key is still read for its check; the fax type of the handshake names
  // the files and chooses the writer, so both agree.
  if (GetPrivateProfileInt("Quenlor", "FaxTypePCX", 3, "KX2.INI") == 3) {
    // 3 is the default handed to the lookup, so it stands for a missing file or key; a stored 3 is
    // treated the same way.
    MessageBox(GetFocus(), "Fatal Error: Unable to read KX2.INI", "Error", MB_OK);
    return 0;
  }
  j.bitmap_header_size = fax_page_dib::kSize;
  const HGLOBAL header_block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, fax_page_dib::kSize);
  auto* header = header_block == 0 ? nullptr : static_cast<uint8_t*>(GlobalLock(header_block));
  if (header == nullptr) {
    if (header_block != 0) GlobalFree(header_block);
    MessageBox(0, "Error allocating Memory", "KXFAX Driver", MB_OK);
    return 0;
  }
  auto free_header = [&] {
    GlobalUnlock(header_block);
    GlobalFree(header_block);
  };
  // Keeps the divisions below from dividing by zero on a page with no rows.
  const DWORD lines = j.scan_lines == 0 ? 1 : j.scan_lines;
  // The width comes from the stored row length, padding included: 216 bytes give 1728 dots, 296
  // give 2368. This relies on all rows of a page having the same length.
  FillFaxPageDib(header, static_cast<int32_t>((j.bytes_used / lines) * 8), static_cast<int32_t>(j.scan_lines));
  auto* rows = static_cast<uint8_t*>(GlobalLock(j.buffer));
  GlobalUnlock(j.buffer);
  const bool landscape = d.band_orientation == 1;
  HGLOBAL turned = 0;
  const uint8_t* image_rows = rows;
  if (landscape) {
    // The rows become the columns of the turned page, so more than 1728 of them would not fit the
    // fax width.
    if (j.scan_lines > static_cast<DWORD>(kFaxRows)) {
      MessageBox(GetFocus(), "Now we have REAL problems!", "Debug", MB_OK);
      free_header();
      return 0;
    }
    records::Bytes h(header, fax_page_dib::kSize);
    const int width = static_cast<int>(records::GetInt(h, fax_page_dib::kWidth));
    if (j.scan_lines < static_cast<DWORD>(kFaxRows)) {
      const DWORD pad = kFaxRows - j.scan_lines;
      const DWORD row_length = static_cast<DWORD>(width / 8);
      // A landscape page of 1654 rows at 296 bytes needs 74 more rows, or 21904 bytes. Adding them
      // to the full buffer size leaves room wherever the collected rows end.
      const DWORD size = j.buffer_size + pad * row_length;
      GlobalUnlock(j.buffer);
      if (GlobalReAlloc(j.buffer, size, GMEM_MOVEABLE | GMEM_ZEROINIT) == 0) {
        GlobalLock(j.buffer);
        MessageBox(GetFocus(), "Not enough memory to print in Landscape mode", "Debug", MB_OK);
        free_header();
        return 0;
      }
      j.buffer_size = size;
      rows = static_cast<uint8_t*>(GlobalLock(j.buffer));
      j.write_pointer = rows + j.bytes_used;
      records::PutInt(h, fax_page_dib::kHeight, kFaxRows);
      // The added memory is zeroed, which would print as black, so the missing rows are painted
      // white.
      std::memset(rows + j.bytes_used, 0xFF, pad * row_length);
    }
    turned = RotatePage(rows, header);
    if (turned == 0) {
      MessageBox(GetFocus(), "Not enough memory to print in Landscape mode", "Debug", MB_OK);
      free_header();
      return 0;
    }
    image_rows = static_cast<const uint8_t*>(GlobalLock(turned));
  }
  auto options_proc = Imgx<OptionsProc>(2);
  auto free_options = Imgx<FreeOptionsProc>(5);
  auto open = Imgx<OpenProc>(6);
  auto write_rows = Imgx<RowsProc>(7);
  auto close = Imgx<CloseProc>(8);
  auto report = Imgx<ReportProc>(9);
  auto free_turned = [&] {
    if (turned != 0) {
      GlobalUnlock(turned);
      GlobalFree(turned);
    }
  };
  // All the procedures are checked before the image is opened, so a missing one cannot leave a
  // file half written.
  if (!options_proc || !free_options || !open || !write_rows || !close || !report) {
    free_turned();
    free_header();
    return 0;
  }
  const WORD options = options_proc(d.fax_type != 0 ? kDriverDcxOptions : kDriverTiffOptions);
  uint8_t work[16] = {};
  const WORD image = open(j.page_file_name, header, options, work);
  if (image == 0) {
    report(0);
    free_options(options);
    free_turned();
    free_header();
    return 0;
  }
  if (landscape) {
    records::Bytes h(header, fax_page_dib::kSize);
    // After the turn the header's height is the old row width, for example 2368, and the turned
    // rows go out in a single call.
    write_rows(image, static_cast<WORD>(records::GetInt(h, fax_page_dib::kHeight)), image_rows, work);
  } else {
    const DWORD row_length = j.bytes_used / lines;
    for (DWORD y = 0; y < j.scan_lines; ++y) write_rows(image, 1, rows + y * row_length, work);
  }
  free_turned();
  free_options(options);
  close(image, work);
  free_header();
  // Reached only after the image is closed, so a failed page is not counted.
  ++d.pages_written;
  return 1;
}

}  // namespace faxdrv
