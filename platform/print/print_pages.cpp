/*
 * Prints fax images on a parallel port as PCL or PostScript raster. PrintPages walks a numbered
 * series of files, reads each one whole, waits for the port, then drives one RasterPrinter per
 * file through StartPage, DecodeBlock and EndPage for each page. That order matters, since
 * StartPage sets the row length and skip modulus that the later calls use. DecodeBlock builds each
 * row in row_ and PrintRow sends it through Raster, byte by byte, while other commands go through
 * Text to the open device. Both fall silent once given_up_ is set.
 */
#include "platform/print/print_pages.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/dos/dos_env.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/printer.h"
#include "platform/faxnet/bitmap.h"
#include "platform/faxnet/pcx.h"

namespace print {

namespace {

constexpr char kEsc = 27;
constexpr size_t kPostScriptRowBytes = 204;  // 1632 dots of a 1728-dot row
constexpr uint8_t kRetryStatus = 0x01 | 0x04 | 0x20;  // time-out, bit 2, out of paper
constexpr int kRetryStepMs = 10;

// S_IMAGEMASK pops its arguments last first, so a call gives x0 y0 dw dh w h. imbuf holds one row:
// 1632 dots make 204 bytes. imagemask reads exactly h such rows of hex from the job itself, so a
// missing row would make it read the commands that follow as image data.
const char* const kPostScriptProlog[] = {
    "/S_IMAGEMASK {/here save def ",
    "/h exch def  /w exch def ",
    "/dh exch def  /dw exch def ",
    "/y0 exch def  /x0 exch def ",
    "/sx w dw div def ",
    "/sy h dh div def ",
    "/imbuf w 7 add 8 idiv string def ",
    "0 setgray ",
    "x0 y0 translate w h true [sx 0 0 sy neg 0 sy] ",
    "{currentfile imbuf readhexstring pop} imagemask ",
    "here restore ",
    "} def ",
};

std::string Padded(long number, int width) {
  std::string text = std::to_string(number);
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// The printer number counts from zero: 0 is LPT1.
std::string PortName(int printer) { return "LPT" + std::to_string(printer + 1); }

// The next file of a numbered series: the second- and third-last characters
// become the page number.
std::string NextSeriesName(const std::string& name, int k) {
  // With k = 2, F:\BENCH.DCX becomes F:\BENCH.02X. A name under three characters gives an empty
  // one, which ends the loop in PrintPages.
  std::string next = name;
  if (next.size() < 3) return {};
  const int number = k % 100;
  next[next.size() - 3] = static_cast<char>('0' + number / 10);
  next[next.size() - 2] = static_cast<char>('0' + number % 10);
  return next;
}

bool Exists(const std::string& path) {
  uint8_t attributes = 0;
  return dos::GetAttributes(path, attributes) == 0;
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

int PrintWaitSeconds() {
  const std::string text = dos::GetEnv("VELMIRA_PRINT_WAIT");
  if (text.empty()) return 30;
  int seconds = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 30;
    seconds = seconds * 10 + (c - '0');
    // Capping inside the loop keeps a long run of digits from overflowing the int.
    if (seconds > 86400) return 86400;
  }
  return seconds;
}

RasterPrinter::RasterPrinter(Language language, int resolution, int printer, uint16_t device, bool show_progress,
                             const Console& console, int wait_seconds)
    : language_(language),
      resolution_(resolution),
      printer_(printer),
      device_(device),
      show_progress_(show_progress),
      console_(console),
      wait_seconds_(wait_seconds) {}

void RasterPrinter::Text(std::string_view text) {
  uint16_t written = 0;
  // The length travels as 16 bits, so one call must stay under 65536 bytes.
  if (!given_up_ && dos::Write(device_, text.data(), static_cast<uint16_t>(text.size()), written) != 0)
    given_up_ = true;
}

void RasterPrinter::Line(std::string_view text) {
  Text(text);
  Text("\r\n");
}

void RasterPrinter::Raster(const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count && !given_up_; ++i) {
    // A port that reports time-out or no paper gets the character again,
    // for as long as the wait allows.
    while ((dos::PrinterWriteChar(printer_, bytes[i]) & kRetryStatus) != 0) {
      // waited_ms_ adds up over all bytes sent by this object and is not restarted for each one. A
      // wait of 0 seconds gives up at the first retry status.
      if (waited_ms_ >= static_cast<long>(wait_seconds_) * 1000) {
        given_up_ = true;
        return;
      }
      Sleep(kRetryStepMs);
      waited_ms_ += kRetryStepMs;
    }
  }
}

void RasterPrinter::StartRow() {
  row_.clear();
  blank_ = true;
  if (language_ == Language::kPcl) {
    // The command is part of the row, so pcl_row_length_ must be set before this runs; StartPage
    // therefore calls it last.
    const std::string command = std::string(1, kEsc) + "*b" + std::to_string(pcl_row_length_) + "W";
    row_.assign(command.begin(), command.end());
  }
}

void RasterPrinter::StartPage(int width, int height, bool first) {
  height_ = height;
  rows_done_ = 0;
  const size_t a = static_cast<size_t>(width) / 8;
  if (language_ == Language::kPcl) {
    // A 1728-dot row is 216 bytes, and 216 - 54 = 162 at 150 dpi. Dropping every fourth row as
    // well keeps the picture's proportions.
    pcl_row_length_ = resolution_ == 150 ? a - a / 4 : a;
    skip_modulus_ = resolution_ == 150 ? 4 : 32000;
    Text(std::string(1, kEsc) + "E");
    Text(std::string(1, kEsc) + "&l1E" + kEsc + "*t" + std::to_string(resolution_) + "R" + kEsc + "*r0A");
  } else {
    skip_modulus_ = 32000;
    if (first)
      for (const char* line : kPostScriptProlog) Line(line);
    // The image is scaled to 580 by 778 units whatever its height; 2200 rows give about 2.83 rows
    // to the unit.
    Line("16 778 580 778 1632 " + std::to_string(height) + " S_IMAGEMASK");
  }
  StartRow();
}

void RasterPrinter::DecodeBlock(const uint8_t* rows, int stride, int row_count) {
  const size_t source_bytes = static_cast<size_t>(stride);
  for (int y = 0; y < row_count && !given_up_; ++y) {
    const uint8_t* source = rows + static_cast<size_t>(y) * stride;
    if (language_ == Language::kPcl && resolution_ == 150) {
      // Four bytes (32 dots) become three: the first of every four dots
      // (bits 7 and 3 of each byte) is dropped.
      for (size_t g = 0; g < source_bytes; g += 4) {
        uint32_t packed = 0;
        for (size_t i = 0; i < 4; ++i) {
          const uint8_t b = g + i < source_bytes ? source[g + i] : 0;
          // Tested before dots are dropped, so a row whose only dots are dropped ones still goes
          // out at full length.
          if (b != 0) blank_ = false;
          // Each byte leaves six bits: 0x35 gives 3 and 5, packed as 0x1D. Followed by three zero
          // bytes, it comes out as 0x74 0 0.
          packed = (packed << 6) | ((b >> 4) & 0x07) << 3 | (b & 0x07);
        }
        row_.push_back(static_cast<uint8_t>(packed >> 16));
        row_.push_back(static_cast<uint8_t>(packed >> 8));
        row_.push_back(static_cast<uint8_t>(packed));
      }
    } else {
      for (size_t i = 0; i < source_bytes; ++i) {
        if (source[i] != 0) blank_ = false;
        row_.push_back(source[i]);
      }
    }
    if (language_ == Language::kPostScript) blank_ = false;
    ++rows_done_;
    if (show_progress_ && rows_done_ % 150 == 0 && console_.goto_column != nullptr) {
      console_.goto_column(50);
      console_.write_text(Padded(rows_done_, 5));
    }
    // At 150 dpi rows 4, 8, 12 and so on are left out. For PCL the length covers the command too:
    // 162 data bytes plus the 7 characters of its prefix make 169.
    if (rows_done_ % skip_modulus_ != 0)
      PrintRow(language_ == Language::kPcl ? pcl_row_length_ + 4 + std::to_string(pcl_row_length_).size()
                                           : kPostScriptRowBytes);
    StartRow();
  }
}

void RasterPrinter::PrintRow(size_t n) {
  ++rows_printed_;
  if (language_ == Language::kPcl) {
    if (blank_) {
      // A single zero byte stands for the whole row, as the printer fills the rest with white. The
      // row can't be omitted, or those below would move up.
      const uint8_t blank_row[] = {kEsc, '*', 'b', '1', 'W', 0};
      Raster(blank_row, sizeof blank_row);
      return;
    }
    row_.resize(n, 0);  // a narrow squeezed row is padded to its command's length
    Raster(row_.data(), n);
    return;
  }
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    // Bytes past the 204th are cut and missing ones become 0, which imagemask leaves unpainted, so
    // a row is always 408 digits.
    const uint8_t b = i < row_.size() ? row_[i] : 0;
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  Raster(reinterpret_cast<const uint8_t*>(hex.data()), hex.size());
}

void RasterPrinter::EndPage(bool last) {
  if (language_ == Language::kPcl) {
    Text(std::string(1, kEsc) + "*rB\f" + kEsc + "E");
    return;
  }
  // StartPage promised height_ rows to imagemask, so a short page is filled with white before
  // showpage.
  while (rows_done_ < height_ && !given_up_) {
    row_.assign(kPostScriptRowBytes, 0);
    PrintRow(kPostScriptRowBytes);
    ++rows_done_;
  }
  Line("showpage");
  if (last) Text("\x04");
}

bool PrintPages(std::string_view file, Language language, int resolution, int printer, bool show_progress,
                const Console& console, int wait_seconds) {
  if (file.empty()) {
    console.print_line("No FileName for printing");
    return false;
  }
  const std::string port = PortName(printer);
  std::string name(file);
  bool printed = false;
  for (int k = 1; !name.empty() && Exists(name); name = NextSeriesName(name, ++k)) {
    uint16_t error = dos::SetAttributes(name, 0);
    if (error != 0) console.print_line("Error:Attrib " + name + "::" + std::to_string(error));
    dos::Handle handle = 0;
    if (dos::Open(name, dos::kRead, handle) != 0) break;
    uint32_t size = 0;
    std::vector<uint8_t> data;
    bool read_ok = dos::FileSize(handle, size) == 0;
    if (read_ok) {
      data.resize(size);
      uint32_t read = 0;
      // A short read counts as a failure.
      read_ok = dos::ReadAll(handle, data.data(), size, read) == 0 && read == size;
    }
    dos::Close(handle);
    dos::SetAttributes(name, dos::kAttrReadOnly);

    // The pages: a DCX file's, or a single PCX page. They are decoded one at
    // a time (a file may hold a thousand of them); the first before the
    // printer is opened.
    std::vector<faxnet::ByteView> views;
    const faxnet::ByteView bytes(data.data(), data.size());
    if (read_ok && faxnet::IsDcx(bytes)) read_ok = faxnet::SplitDcx(bytes, views);
    else views.push_back(bytes);
    faxnet::Bitmap page;
    // Decoding before the port is touched means an unreadable file costs no wait and sends
    // nothing.
    if (!read_ok || views.empty() || !faxnet::DecodePcx(views[0], page)) {
      console.print_line("Error reading fax file " + name + ": not printed");
      break;
    }

    // The printer: opened, and ready, within the wait.
    dos::Handle device = 0;
    long waited_ms = 0;
    for (;;) {
      // The port is opened only after the status equals 0x90; any other value means another try in
      // 100 ms.
      if (dos::PrinterStatus(printer) == 0x90 && dos::Create(port, 0, device) == 0) break;
      if (waited_ms >= static_cast<long>(wait_seconds) * 1000) {
        console.print_line("Printer " + port + " not ready: " + name + " not printed");
        return false;
      }
      Sleep(100);
      waited_ms += 100;
    }

    RasterPrinter printer_state(language, resolution, printer, device, show_progress, console, wait_seconds);
    bool bad_page = false;
    for (size_t p = 0; p < views.size() && !printer_state.given_up(); ++p) {
      printer_state.StartPage(page.width, page.height, p == 0);
      if (show_progress && console.write_text != nullptr) {
        if (p == 0) console.write_text((language == Language::kPcl ? "HP-Printing=>" : "Post-Printing=>") + name);
        console.goto_column(50);
        console.write_text(Padded(0, 5) + "  Page # " + Padded(static_cast<long>(p) + 1, 2));
      }
      printer_state.DecodeBlock(page.bits.data(), page.stride, page.height);
      // The next page is read before this one ends, so that the job's end
      // follows the last page that can be printed.
      faxnet::Bitmap next;
      const bool more = p + 1 < views.size();
      if (more && !faxnet::DecodePcx(views[p + 1], next)) bad_page = true;
      // If the next page can't be decoded, this one is closed as the last, so a PostScript job
      // still gets its end mark.
      printer_state.EndPage(!more || bad_page);
      if (bad_page) {
        if (show_progress) console.print_line("");
        // p counts from zero and the bad page is the one after it, hence p + 2.
        console.print_line("Error reading fax file " + name + ": page " + std::to_string(p + 2) +
                           " and those after it not printed");
        break;
      }
      page = std::move(next);
    }
    // Closed before given_up is checked, so the handle is released on failure too.
    const uint16_t closed = dos::Close(device);
    if (printer_state.given_up()) {
      console.print_line("Printer " + port + " not ready: " + name + " not printed");
      return false;
    }
    if (closed != 0) {
      console.print_line("Printer " + port + " error " + std::to_string(closed) + ": " + name + " not printed");
      return false;
    }
    printed = true;
    if (show_progress) console.print_line("");
  }
  // True once one file has printed, even if a later one could not be read or a bad page cut it
  // short. A printer failure has already returned false, whatever was printed before.
  return printed;
}

}  // namespace print
