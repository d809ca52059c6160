/*
 * Turns a PCL byte stream into fax bitmaps in a single pass. Run sends ESC to Escape, which parses
 * each command with ReadCommand and carries it out in Apply; other bytes go to Control, which
 * draws text or moves the cursor. Text and raster rows mark the same canvas, and EndPage moves it
 * to the page list when marked_ is set. Positions stay in 300-per-inch units until something is
 * drawn. Binary data is consumed through the same at_, so a command must step past its data before
 * parsing goes on.
 */
#include "platform/converters/pcl.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/faxnet/font.h"

namespace converters {

namespace {

// One unit is 2/3 of a fax dot, so positions are kept in units and rounded down only when drawing.
constexpr int kUnits = 300;          // PCL units (dots) per inch
constexpr int kFaxDpi = 200;
constexpr size_t kMaxRasterBytes = 1024;  // 8192 dots: wider rows are cut

// One parsed command: ESC &l1O gives parameter '&', group 'l', value 1 and terminator 'O'.
// has_sign is kept apart from value because "+0" is a relative move and "0" an absolute one.
struct Command {
  char parameter = 0;  // the character after ESC ("&", "*", "(" ...)
  char group = 0;      // lower case, or 0
  char terminator = 0; // upper case
  double value = 0;
  bool has_sign = false;
  bool has_value = false;
};

class Interpreter {
 public:
  explicit Interpreter(std::string_view data) : data_(data) { Reset(); }

  std::vector<faxnet::Bitmap> Run() {
    while (at_ < data_.size()) {
      const uint8_t c = static_cast<uint8_t>(data_[at_++]);
      if (c == 27) {
        Escape();
        continue;
      }
      Control(c);
    }
    // Data need not end with a form feed; this sends the last page if it has marks.
    EndPage();
    return std::move(pages_);
  }

 private:
  // Rows of the current page size, portrait.
  int PageRows() const {
    switch (page_size_) {
      case 1: return 2100;   // executive, 10.5 in
      case 3: return 2800;   // legal, 14 in
      case 26: return 2339;  // A4, 11.69 in
      default: return 2200;  // letter, 11 in
    }
  }
  // Logical page in PCL units.
  int LogicalHeight() const { return (landscape_ ? faxnet::kPageWidth : PageRows()) * kUnits / kFaxDpi; }
  // In landscape the page's rows run across, so a letter page is 2200 * 300 / 200 = 3300 units
  // wide.
  int LogicalWidth() const { return (landscape_ ? PageRows() : faxnet::kPageWidth) * kUnits / kFaxDpi; }

  // Discards the current canvas, so callers end a marked page first. The page size, orientation,
  // margin and line height must already be set, as they decide the canvas and the cursor.
  void NewCanvas() {
    if (landscape_)
      canvas_ = faxnet::Bitmap(PageRows(), faxnet::kPageWidth);
    else
      canvas_ = faxnet::Bitmap(faxnet::kPageWidth, PageRows());
    marked_ = false;
    x_ = 0;
    // y_ is a text baseline, three quarters of a line below the margin: 150 + 50 * 3 / 4 = 187
    // with the defaults.
    y_ = top_margin_ + vmi_ * 3 / 4;
  }

  void Reset() {
    // The marked page must go out before the settings change, since EndPage still needs its
    // orientation and raster resolution.
    if (marked_) EndPage();
    page_size_ = 2;
    landscape_ = false;
    top_margin_ = 150;
    vmi_ = 50;
    hmi_ = 30;
    raster_resolution_ = 75;
    compression_ = 0;
    raster_active_ = false;
    NewCanvas();
  }

  // The page ends (form feed, reset, the end of the data, a line past the
  // bottom): a page with anything on it becomes a fax page; an empty one is
  // not sent.
  void EndPage() {
    // Raster mode ends first because EndRaster moves y_; NewCanvas below then puts the cursor at
    // the top of the new page.
    EndRaster();
    if (marked_) {
      if (landscape_) {
        // Turned a quarter: the logical top edge becomes the right edge.
        faxnet::Bitmap page(faxnet::kPageWidth, canvas_.width);
        // On a canvas 1728 dots high, the dot (0, 0) goes to (1727, 0) and (5, 0) to (1727, 5).
        for (int y = 0; y < canvas_.height; ++y)
          for (int x = 0; x < canvas_.width; ++x)
            if (canvas_.Get(x, y)) page.Set(canvas_.height - 1 - y, x);
        pages_.push_back(std::move(page));
      } else {
        pages_.push_back(std::move(canvas_));
      }
    }
    NewCanvas();
  }

  // Adds a fixed left offset in dots: in portrait 30 units give 50 + 20 = 70.
  int FaxX(long units) const { return static_cast<int>((landscape_ ? 40 : 50) + units * kFaxDpi / kUnits); }
  int FaxY(long units) const { return static_cast<int>(units * kFaxDpi / kUnits); }

  void Control(uint8_t c) {
    switch (c) {
      case '\r': x_ = 0; return;
      case '\n':
        y_ += vmi_;
        // A line feed into the last quarter inch ends the page. On portrait letter the limit is
        // 3300 - 75 = 3225, so with the defaults the 61st line feed starts a new page.
        if (y_ > LogicalHeight() - 75) EndPage();
        return;
      case '\f': EndPage(); return;
      case '\b': x_ = std::max<long>(0, x_ - hmi_); return;
      // Moves to the next multiple of eight columns: with hmi_ 30, x_ 100 goes to 240, and 240
      // goes on to 480. hmi_ must never be 0 here.
      case '\t': x_ = (x_ / (8 * hmi_) + 1) * 8 * hmi_; return;
      default: break;
    }
    if (c < 32) return;
    // Text past the right edge is dropped, not wrapped, though the cursor still advances. A space
    // counts as a mark like other characters.
    if (x_ < LogicalWidth()) {
      // FaxY gives the baseline and DrawChar gets a point 24 dots higher: the first default line
      // is at 124 - 24 = 100.
      faxnet::DrawChar(canvas_, FaxX(x_), FaxY(y_) - 24, c);
      marked_ = true;
    }
    x_ += hmi_;
  }

  bool ReadCommand(Command& command) {
    // A value: optional sign, digits, optional fraction.
    command.has_value = false;
    command.has_sign = false;
    command.value = 0;
    bool negative = false;
    if (at_ < data_.size() && (data_[at_] == '+' || data_[at_] == '-')) {
      command.has_sign = true;
      negative = data_[at_] == '-';
      ++at_;
    }
    double fraction = 0;
    while (at_ < data_.size() && ((data_[at_] >= '0' && data_[at_] <= '9') || data_[at_] == '.')) {
      command.has_value = true;
      if (data_[at_] == '.') {
        // A nonzero fraction means the dot has been seen and is the weight of the next digit:
        // "12.5" adds 5 * 0.1 to 12.
        fraction = 0.1;
      } else if (fraction > 0) {
        command.value += (data_[at_] - '0') * fraction;
        fraction /= 10;
      } else {
        command.value = command.value * 10 + (data_[at_] - '0');
        // The cap keeps a long run of digits within what Apply can cast to long.
        if (command.value > 1e9) command.value = 1e9;
      }
      ++at_;
    }
    if (negative) command.value = -command.value;
    // Data that ends before the terminator drops the unfinished command.
    if (at_ >= data_.size()) return false;
    command.terminator = data_[at_++];
    return true;
  }

  void Escape() {
    if (at_ >= data_.size()) return;
    const char parameter = data_[at_++];
    if (parameter < 33 || parameter > 47) {
      if (parameter == 'E') Reset();
      return;  // other two-character sequences change nothing here
    }
    Command command;
    command.parameter = parameter;
    if (at_ < data_.size() && data_[at_] >= 96 && data_[at_] <= 126) command.group = data_[at_++];
    // Combined sequences: lower-case terminators go on with the same group.
    for (;;) {
      // In ESC &l1o2E the lower-case 'o' is applied as "O" with value 1, then "E" with value 2 in
      // the same group 'l'. An upper-case terminator ends the sequence.
      if (!ReadCommand(command)) return;
      const char t = command.terminator;
      const bool last = !(t >= 96 && t <= 126);
      command.terminator = static_cast<char>(last ? t : t - 32);
      Apply(command);
      if (last) return;
    }
  }

  // A signed value moves from the current position and an unsigned one replaces it; moves before
  // the edge stop at 0.
  void Move(long& position, const Command& c, long units) {
    if (c.has_sign)
      position += units;
    else
      position = units;
    if (position < 0) position = 0;
  }

  void Apply(const Command& c) {
    const long n = static_cast<long>(c.value);
    // A command without a group gets a space as its middle character, so it cannot match the
    // three-character keys of grouped ones.
    const std::string key{c.parameter, c.group ? c.group : ' ', c.terminator};
    if (key == "&lA") {
      if (marked_) EndPage();
      page_size_ = static_cast<int>(n);
      NewCanvas();
    } else if (key == "&lO") {
      if (marked_) EndPage();
      landscape_ = n == 1 || n == 3;
      NewCanvas();
    } else if (key == "&lE") {
      // The margin is stored in units at the current line height. The cursor stays where it is;
      // the margin counts from the next canvas or absolute row move.
      top_margin_ = std::clamp<long>(n, 0, 100) * vmi_;
    } else if (key == "&lD") {
      // Lines per inch, rounded down: 6 gives 50 units and 8 gives 37. Zero is refused because it
      // would divide by zero.
      if (n > 0 && n <= 48) vmi_ = kUnits / n;
    } else if (key == "&lC") {
      // The value is in 1/48 inch: 8 gives 50 units.
      vmi_ = std::clamp<long>(static_cast<long>(c.value * kUnits / 48), 0, kUnits * 5);
    } else if (key == "&aC") {
      Move(x_, c, static_cast<long>(c.value * hmi_));
    } else if (key == "&aR") {
      // An absolute row counts from the first baseline, so row 0 is where NewCanvas puts the
      // cursor; a relative one adds only the line distance.
      Move(y_, c, static_cast<long>(c.value * vmi_) + (c.has_sign ? 0 : top_margin_ + vmi_ * 3 / 4));
    } else if (key == "&aH") {
      Move(x_, c, static_cast<long>(c.value * kUnits / 720));
    } else if (key == "&aV") {
      Move(y_, c, static_cast<long>(c.value * kUnits / 720));
    } else if (key == "*pX") {
      Move(x_, c, n);
    } else if (key == "*pY") {
      Move(y_, c, n);
    } else if (key == "(sH" || key == ")sH") {
      // Characters per inch: 10 gives 30 units. The bounds keep hmi_ between 5 and 599, and the
      // clamp in &kH keeps it at 1 or more, as tabs divide by it.
      if (c.value > 0.5 && c.value <= 60) hmi_ = static_cast<long>(kUnits / c.value);
    } else if (key == "&kH") {
      hmi_ = std::clamp<long>(static_cast<long>(c.value * kUnits / 120), 1, kUnits * 5);
    } else if (key == "*tR") {
      if (n == 75 || n == 100 || n == 150 || n == 200 || n == 300) raster_resolution_ = static_cast<int>(n);
    } else if (key == "*rA") {
      StartRaster(n == 1 ? x_ : 0);
    } else if (key == "*rB" || key == "*rC") {
      EndRaster();
    } else if (key == "*bM") {
      if (n >= 0 && n <= 3) compression_ = static_cast<int>(n);
    } else if (key == "*bY") {
      if (!raster_active_) StartRaster(0);
      raster_row_ += std::max<long>(0, n);
    } else if (key == "*bW") {
      RasterData(static_cast<size_t>(std::max<long>(0, n)));
    } else if (c.terminator == 'W' || key == "&pX") {
      // Without this skip the binary data would be read as text and escape sequences.
      at_ = std::min(data_.size(), at_ + static_cast<size_t>(std::max<long>(0, n)));  // data we do not use
    }
  }

  void StartRaster(long x) {
    // Closing an open raster first moves y_ below it, so the new one starts there.
    EndRaster();
    raster_active_ = true;
    raster_x_ = x;
    raster_y_ = y_;
    raster_row_ = 0;
    seed_.assign(kMaxRasterBytes, 0);
  }

  void EndRaster() {
    if (!raster_active_) return;
    raster_active_ = false;
    // Leaves the cursor below the picture: 10 rows at 75 dpi move it 10 * 300 / 75 = 40 units.
    y_ = raster_y_ + raster_row_ * kUnits / raster_resolution_;
  }

  void RasterData(size_t count) {
    if (!raster_active_) StartRaster(0);
    // A count beyond the end of the data is cut to what is there, and at_ moves past the data
    // before decoding.
    const size_t end = std::min(data_.size(), at_ + count);
    const std::string_view bytes = data_.substr(at_, end - at_);
    at_ = end;
    std::vector<uint8_t> row(kMaxRasterBytes, 0);
    switch (compression_) {
      case 0:
        for (size_t i = 0; i < bytes.size() && i < row.size(); ++i) row[i] = static_cast<uint8_t>(bytes[i]);
        break;
      // Pairs of repeat count and byte, the count one less than the copies: 2, 0xFF gives three
      // bytes 0xFF.
      case 1: {
        size_t out = 0;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
          for (int k = 0; k <= static_cast<uint8_t>(bytes[i]) && out < row.size(); ++k)
            row[out++] = static_cast<uint8_t>(bytes[i + 1]);
        break;
      }
      case 2: {
        size_t out = 0;
        for (size_t i = 0; i < bytes.size();) {
          // A signed control byte: 2 copies the next three bytes, -3 repeats the next byte four
          // times, and -128 does nothing.
          const int control = static_cast<int8_t>(bytes[i++]);
          if (control >= 0) {
            for (int k = 0; k <= control && i < bytes.size(); ++k, ++i)
              if (out < row.size()) row[out++] = static_cast<uint8_t>(bytes[i]);
          } else if (control != -128 && i < bytes.size()) {
            for (int k = 0; k < 1 - control && out < row.size(); ++k) row[out++] = static_cast<uint8_t>(bytes[i]);
            ++i;
          }
        }
        break;
      }
      case 3: {
        // Starts from the previous row and changes only some bytes. 0x41 means skip one byte, then
        // replace (0x41 >> 5) + 1 = 3.
        row = seed_;
        size_t out = 0;
        for (size_t i = 0; i < bytes.size();) {
          const uint8_t command = static_cast<uint8_t>(bytes[i++]);
          const int replace = (command >> 5) + 1;
          size_t offset = command & 31;
          // An offset of 31 goes on in further bytes until one is below 255: 31, 255, 4 skips 290
          // bytes.
          if (offset == 31) {
            uint8_t more = 255;
            while (more == 255 && i < bytes.size()) {
              more = static_cast<uint8_t>(bytes[i++]);
              offset += more;
            }
          }
          out += offset;
          for (int k = 0; k < replace && i < bytes.size(); ++k, ++i, ++out)
            if (out < row.size()) row[out] = static_cast<uint8_t>(bytes[i]);
        }
        break;
      }
    }
    // Kept in every mode, so a mode 3 row may follow a row sent in another mode.
    seed_ = row;
    DrawRasterRow(row);
    ++raster_row_;
  }

  void DrawRasterRow(const std::vector<uint8_t>& row) {
    const long r = raster_resolution_;
    const int y0 = FaxY(raster_y_) + static_cast<int>(raster_row_ * kFaxDpi / r);
    // A row ends where the next begins, so scaling up leaves no gaps: at 75 dpi row 0 covers fax
    // rows 0 and 1, row 1 covers 2 to 4.
    int y1 = FaxY(raster_y_) + static_cast<int>((raster_row_ + 1) * kFaxDpi / r);
    // At 300 dpi some rows shrink to nothing; each keeps at least one fax row, so thin lines
    // survive.
    if (y1 <= y0) y1 = y0 + 1;
    const int base = FaxX(raster_x_);
    for (size_t byte = 0; byte < row.size(); ++byte) {
      if (row[byte] == 0) continue;
      for (int bit = 0; bit < 8; ++bit) {
        if ((row[byte] & (0x80 >> bit)) == 0) continue;
        const long i = static_cast<long>(byte) * 8 + bit;
        const int x0 = base + static_cast<int>(i * kFaxDpi / r);
        int x1 = base + static_cast<int>((i + 1) * kFaxDpi / r);
        if (x1 <= x0) x1 = x0 + 1;
        if (x0 >= canvas_.width || y0 >= canvas_.height) continue;
        canvas_.Fill(x0, y0, x1 - x0, y1 - y0);
        marked_ = true;
      }
    }
  }

  // Only a view: the caller's bytes must stay alive until Run returns.
  std::string_view data_;
  size_t at_ = 0;
  std::vector<faxnet::Bitmap> pages_;
  faxnet::Bitmap canvas_;
  bool marked_ = false;
  int page_size_ = 2;
  bool landscape_ = false;
  long top_margin_ = 150;
  long vmi_ = 50;
  long hmi_ = 30;
  // The cursor in PCL units; y_ is the baseline for text and the top edge for raster data.
  long x_ = 0, y_ = 0;
  int raster_resolution_ = 75;
  int compression_ = 0;
  bool raster_active_ = false;
  // The origin is in PCL units, but raster_row_ counts rows at the raster resolution.
  long raster_x_ = 0, raster_y_ = 0, raster_row_ = 0;
  std::vector<uint8_t> seed_;
};

}  // namespace

std::vector<faxnet::Bitmap> InterpretPcl(std::string_view data) { return Interpreter(data).Run(); }

}  // namespace converters
