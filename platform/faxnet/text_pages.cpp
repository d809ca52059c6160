#include "platform/faxnet/text_pages.h"

#include <algorithm>

#include "platform/faxnet/font.h"

namespace faxnet {
namespace {

constexpr int kLeftMargin = (kPageWidth - kTextColumns * kCellWidth) / 2;
constexpr int kTopMargin = (kFineRows - kTextLines * kCellHeight) / 2;
constexpr int kLogoRows = 800;

class PageWriter {
 public:
  PageWriter(bool fine, const Bitmap* logo) : fine_(fine), logo_(logo) {}

  void Put(uint8_t code) {
    if (column_ >= kTextColumns) NewLine();
    Touch();
    if (code != ' ' && code != 0xFF)
      DrawChar(pages_.back(), kLeftMargin + column_ * kCellWidth, kTopMargin + line_ * kCellHeight, code);
    ++column_;
  }
  void NewLine() {
    Touch();
    column_ = 0;
    if (++line_ >= kTextLines) {
      open_ = false;
      full_ = true;
    }
  }
  void CarriageReturn() { column_ = 0; }
  void Tab() {
    if (column_ >= kTextColumns) NewLine();
    Touch();
    column_ = std::min(kTextColumns, (column_ / 8 + 1) * 8);
  }
  void Backspace() {
    if (column_ > 0) --column_;
  }
  // A form feed just after the last line of a full page has no page to end.
  void FormFeed() {
    if (!open_ && full_) {
      full_ = false;
      return;
    }
    Touch();
    open_ = false;
  }

  std::vector<Bitmap> Finish() {
    if (pages_.empty()) Touch();
    if (fine_) return std::move(pages_);
    std::vector<Bitmap> out;
    out.reserve(pages_.size());
    for (const Bitmap& p : pages_) out.push_back(HalveRows(p));
    return out;
  }

 private:
  // Makes sure a page is open to write on.
  void Touch() {
    if (open_) return;
    full_ = false;
    pages_.emplace_back(kPageWidth, kFineRows);
    open_ = true;
    line_ = 0;
    column_ = 0;
    if (pages_.size() == 1 && logo_ != nullptr) {
      const Bitmap& logo = *logo_;
      const int rows = std::min(logo.height, kLogoRows);
      const int cols = std::min(logo.width, kPageWidth - kLeftMargin);
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
          if (logo.Get(x, y)) pages_.back().Set(kLeftMargin + x, kTopMargin + y);
      line_ = std::min(kTextLines, (rows + kCellHeight - 1) / kCellHeight + 1);
      if (line_ >= kTextLines) open_ = false;
    }
  }

  bool fine_;
  const Bitmap* logo_;
  std::vector<Bitmap> pages_;
  bool open_ = false;
  bool full_ = false;
  int line_ = 0;
  int column_ = 0;
};

}  // namespace

std::vector<Bitmap> RenderText(std::string_view text, bool fine, const Bitmap* logo) {
  PageWriter w(fine, logo);
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    switch (c) {
      case 26: return w.Finish();
      case '\n': w.NewLine(); break;
      case '\r':
        if (i + 1 < text.size() && text[i + 1] == '\n') {
          w.NewLine();
          ++i;
        } else {
          w.CarriageReturn();
        }
        break;
      case '\f': w.FormFeed(); break;
      case '\t': w.Tab(); break;
      case '\b': w.Backspace(); break;
      default:
        if (c >= 0x20) w.Put(c);
        break;
    }
  }
  return w.Finish();
}

}  // namespace faxnet
