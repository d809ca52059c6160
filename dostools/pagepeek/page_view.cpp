#include "dostools/pagepeek/page_view.h"

#include <algorithm>

#include "platform/graph/graph.h"
#include "platform/screen/keyboard.h"

namespace pagepeek {

const char kProductLine[] = "PAGEPEEK 1.0 - fax page viewer";
const char kNoticeLine[] = "Velmira network fax";

int32_t PageGeometry::RightMost() const { return std::max<int32_t>(RowBytes() - 79, 0); }

bool IsCommand(uint8_t code) {
  switch (code) {
    case kEsc: case kF1: case kHome: case kUp: case kPgUp: case kLeft: case kRight: case kEnd:
    case kDown: case kPgDn: case kCtrlEnd: case kCtrlPgDn: case kCtrlHome: case kCtrlPgUp:
      return true;
    default:
      return false;
  }
}

uint8_t ReadCommand() {
  for (;;) {
    uint8_t command = screen::ReadKey();
    command = command == 0 || command == kEsc ? screen::ReadKey() : 0;
    if (IsCommand(command)) return command;
  }
}

void MoveView(uint8_t command, const PageGeometry& page, View& view) {
  const int32_t right = page.RightMost();
  const auto bottom = [&] {
    view.y1 = page.ymax;
    view.y0 = std::max<int32_t>(page.ymax - kViewHeight, 0);
  };
  const auto end_of_line = [&] {
    view.x0 = right;
    view.x1 = view.x0 + kViewWidth;
  };
  switch (command) {
    case kHome: view = View{}; break;
    case kEnd: end_of_line(); bottom(); break;
    case kCtrlHome: view.x0 = 0; view.x1 = kViewWidth; break;
    case kCtrlEnd: end_of_line(); break;
    case kLeft:
      if (view.x0 >= kStepX) {
        view.x0 -= kStepX;
        view.x1 -= kStepX;
      }
      break;
    case kRight:
      if (view.x0 + kStepX < right) {
        view.x0 += kStepX;
        view.x1 += kStepX;
      } else {
        end_of_line();
      }
      break;
    case kUp:
      if (view.y0 >= kStepY) {
        view.y0 -= kStepY;
        view.y1 -= kStepY;
      } else {
        view.y0 = 0;
        view.y1 = kViewHeight;
      }
      break;
    case kDown:
      if (view.y1 + kStepY < page.ymax) {
        view.y0 += kStepY;
        view.y1 += kStepY;
      } else {
        bottom();
      }
      break;
    default: break;
  }
}

void DrawView(const View& view, const PageGeometry& page, const RowReader& read_row, std::vector<uint8_t>& buffer) {
  int32_t n = (view.x1 - view.x0) / 8;
  if (n != 0) --n;
  n = std::clamp<int32_t>(n, 0, 79);
  // A row ends at the row's width, so a narrow page never shows the start of
  // the next row.
  const int32_t count = std::clamp<int32_t>(page.RowBytes() - view.x0, 0, n);
  const int32_t line_bytes = std::min<int32_t>(count, page.bytes_per_line);
  if (count == 0 || line_bytes <= 0) return;
  buffer.resize(kBufferSize);
  const int32_t last_line = std::min<int32_t>(graph::GetMaxY() - kPanelLines, page.ymax);
  int32_t line = page.ymin;
  size_t used = 0;
  for (int32_t row = view.y0; row < view.y1; ++row, ++line) {
    if (line > last_line || used + count > kBufferSize) break;
    const size_t got = read_row(row, view.x0, buffer.data() + used, static_cast<size_t>(count));
    if (got == 0) break;
    for (size_t j = 0; j < std::min<size_t>(got, line_bytes); ++j) {
      const int64_t offset = int64_t{graph::kBytesPerLine} * line + static_cast<int64_t>(j);
      if (offset > 0xFFFF) return;
      graph::PokeVideo(static_cast<uint16_t>(offset), buffer[used + j]);
    }
    used += got;
  }
}

void PanelViewport() {
  graph::SetViewPort(0, graph::GetMaxY() - (kPanelLines - 1), graph::GetMaxX(), graph::GetMaxY(), true);
}

void DrawPanel(const PanelText& text) {
  PanelViewport();
  graph::ClearViewPort();
  graph::Rectangle(0, 0, graph::GetMaxX(), kPanelLines - 1);
  const int middle = graph::GetMaxX() / 2;
  graph::OutTextXY(middle, 10, "Information");
  graph::OutTextXY(middle, 25, "Page #" + std::to_string(text.page));
  graph::OutTextXY(middle, 40, "Scanline #" + std::to_string(text.ymax));
  graph::OutTextXY(middle, 55, "Press F1 for help");
  graph::OutTextXY(10, 40, kProductLine);
  graph::OutTextXY(10, 60, kNoticeLine);
}

void DrawWaitBox(int page) {
  // On a screen too short for the box above the panel (EGA: 350 lines) the
  // box moves up, so that it never covers the panel's page number.
  const int bottom = std::min(300, graph::GetMaxY() - kPanelLines);
  graph::SetViewPort(200, bottom - 100, 400, bottom, true);
  graph::ClearViewPort();
  graph::OutTextXY(50, 50, "Please wait!");
  graph::OutTextXY(30, 65, "while reading page#" + std::to_string(page));
}

void ShowHelp() {
  static constexpr const char* kLines[] = {
      "<CTRL>+<PGDN>    --> for next page",
      "<CTRL>+<PGUP>    --> for previous page",
      "<END>            --> to lower right corner",
      "<HOME>           --> to upper left corner",
      "<CTRL>+<END>     --> to end of line",
      "<CTRL>+<HOME>    --> to beginning of line",
      "<RIGHT ARROW>    --> a bit to right",
      "<LEFT ARROW>     --> a bit to left",
      "<UP ARROW>       --> a bit up",
      "<DOWN ARROW>     --> a bit down",
  };
  // The box is tall enough for all ten lines (the last one at 165).
  graph::SetViewPort(50, 50, 400, 240, true);
  std::vector<uint8_t> saved(graph::ImageSize(0, 0, 350, 190));
  if (!saved.empty()) graph::GetImage(0, 0, 350, 190, saved.data());
  graph::ClearViewPort();
  graph::Rectangle(1, 1, 349, 189);
  graph::OutTextXY(110, 10, "Help Information");
  int y = 30;
  for (const char* line : kLines) {
    graph::OutTextXY(10, y, line);
    y += 15;
  }
  screen::WaitForKey();
  if (!saved.empty()) graph::PutImage(0, 0, saved.data(), graph::COPY_PUT);
  PanelViewport();
}

}  // namespace pagepeek
