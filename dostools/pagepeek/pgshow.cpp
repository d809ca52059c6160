#include "dostools/pagepeek/pgshow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/graph/graph.h"
#include "platform/imgx/page_reader.h"
#include "platform/imgx/reader_plugin.h"

#ifndef VELMIRA_LIB_DIR
#define VELMIRA_LIB_DIR "."
#endif

namespace pagepeek {
namespace {

bool White(uint32_t rgb) { return (rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF) >= 3 * 0x80; }

uint32_t DotColour(const imgx::PageImage& image, const uint8_t* row, int32_t x) {
  const auto index = [&](uint32_t i) { return i < image.colours.size() ? image.colours[i] : 0u; };
  switch (image.bit_count) {
    case 1: return index((row[x / 8] >> (7 - x % 8)) & 1);
    case 4: return index((row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 15);
    case 8: return index(row[x]);
    case 24: return static_cast<uint32_t>(row[3 * x + 2]) << 16 | row[3 * x + 1] << 8 | row[3 * x];
    default: return 0;
  }
}

int Usage() {
  std::fprintf(stderr, "usage: PGSHOW [-rN] [-iN] file\n");
  return 3;
}

bool Number(const char* text, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && value >= 0 && value <= 32767;
}

class PgShow {
 public:
  PgShow(std::string path, int first) : path_(std::move(path)), page_(first) {}

  int Run() {
    std::string error;
    const char* setting = std::getenv("PGSHOW_READER");
    const std::string reader_path = setting != nullptr && *setting ? setting : VELMIRA_LIB_DIR "/irdtiff.so";
    if (!reader_.Load(reader_path, error)) {
      std::printf("%s: %s\n", reader_path.c_str(), error.c_str());
      return 2;
    }
    imgx::ReadFailure failure;
    if (!imgx::CountPages(reader_, path_, pages_, failure) || !Load(page_, failure)) {
      std::printf("%s: %s\n", path_.c_str(), failure.text.empty() ? failure.step.c_str() : failure.text.c_str());
      return 2;
    }
    if (graph::RegisterBGIdriver(graph::EgaVgaDriver) < 0) {
      std::printf("EGA/VGA: %s\n", graph::GraphErrorMsg(graph::GraphResult()).c_str());
      return 1;
    }
    int driver = graph::Detect, mode = 0;
    graph::InitGraph(driver, mode, "");
    if (const int result = graph::GraphResult(); result != graph::grOk) {
      std::printf("%s\n", graph::GraphErrorMsg(result).c_str());
      return 1;
    }
    for (;;) {
      DrawPanel(PanelText{page_, page_image_.geometry.ymax});
      PanelViewport();
      if (KeyLoop() == kEsc) break;
    }
    graph::CloseGraph();
    return 0;
  }

 private:
  bool Load(int page, imgx::ReadFailure& failure) {
    if (page < 1 || page > pages_) {
      failure.text = "no page " + std::to_string(page);
      return false;
    }
    imgx::PageImage image;
    imgx::ReadOptions options;
    options.page = page - 1;
    if (!imgx::ReadPage(reader_, path_, options, image, failure)) return false;
    page_image_ = MakeOneBit(image);
    page_ = page;
    return true;
  }

  // Changes to page n when it can be read; false when it stays.
  bool Change(int n) {
    if (n < 1 || n > pages_) return false;
    DrawWaitBox(n);
    imgx::ReadFailure failure;
    const bool changed = Load(n, failure);
    PanelViewport();
    return changed;
  }

  uint8_t KeyLoop() {
    view_ = View{};
    for (;;) {
      const OneBitPage& page = page_image_;
      const auto read_row = [&](int32_t row, int32_t x0, uint8_t* out, size_t count) -> size_t {
        const int32_t width = page.geometry.RowBytes();
        if (row < 0 || row > page.geometry.ymax || x0 >= width) return 0;
        const size_t n = std::min<size_t>(count, static_cast<size_t>(width - x0));
        std::memcpy(out, page.rows.data() + static_cast<size_t>(row) * width + x0, n);
        return n;
      };
      DrawView(view_, page.geometry, read_row, buffer_);
      const uint8_t command = ReadCommand();
      switch (command) {
        case kEsc: return command;
        case kF1: ShowHelp(); break;
        case kCtrlPgDn:
          if (Change(page_ + 1)) return command;
          break;
        case kCtrlPgUp:
          Change(page_ > 1 ? page_ - 1 : 1);
          return command;
        default: MoveView(command, page.geometry, view_); break;
      }
    }
  }

  std::string path_;
  int page_;
  int pages_ = 0;
  imgx::ReaderPlugin reader_;
  OneBitPage page_image_;
  View view_;
  std::vector<uint8_t> buffer_;
};

}  // namespace

OneBitPage MakeOneBit(const imgx::PageImage& image) {
  OneBitPage page;
  const int32_t width = std::max<int32_t>(image.width, 0), height = std::max<int32_t>(image.height, 0);
  const int32_t row_bytes = (width + 7) / 8;
  page.geometry.xmax = row_bytes * 8 - 1;
  page.geometry.ymax = height > 0 ? height - 1 : 0;
  page.geometry.bytes_per_line = row_bytes;
  page.rows.assign(static_cast<size_t>(row_bytes) * height, 0);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = image.Row(y);
    uint8_t* out = page.rows.data() + static_cast<size_t>(y) * row_bytes;
    for (int32_t x = 0; x < row_bytes * 8; ++x) {
      // Dots past the page's width are white, as the paper is.
      if (x >= width || White(DotColour(image, row, x))) out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  }
  return page;
}

int PgShowMain(int argc, char** argv) {
  int first = 1;
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; ++i) {
    long value = 0;
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf("usage: PGSHOW [-rN] [-iN] file\n  shows the pages of a TIFF fax file; Esc Esc ends, F1 shows the keys\n");
      return 0;
    }
    if (argv[i][1] == 'r' && Number(argv[i] + 2, value) && value == 0) continue;
    if (argv[i][1] == 'i' && Number(argv[i] + 2, value) && value >= 1) {
      first = static_cast<int>(value);
      continue;
    }
    return Usage();
  }
  if (i >= argc) return 0;
  if (i + 1 != argc) return Usage();
  if (std::strcmp(argv[i], "/?") == 0) {
    std::printf("usage: PGSHOW [-rN] [-iN] file\n");
    return 0;
  }
  PgShow viewer(argv[i], first);
  return viewer.Run();
}

}  // namespace pagepeek
