// Drawing speed of the framework in the terminal it runs in: the time from
// the start to the first drawn desktop, and frames per second while a
// full-screen list of 1,000 rows scrolls one row per frame.
//   tui_bench [RESULT_FILE]   (the figures also go to standard error at the end)
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/screen/video.h"
#include "platform/tui/controls.h"

int main(int argc, char** argv) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  double first_ms = 0, fps = 0;
  {
    struct App : tui::TApplication {
      App() { InitScreenViews(); }
    } app;
    app.Redraw();
    screen::Refresh();
    first_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

    tui::TStringCollection rows(1000, 100);
    for (int i = 0; i < 1000; ++i) {
      char text[80];
      std::snprintf(text, sizeof text, "%04d  row of the list, with some text to fill the line", i);
      rows.InsertText(text);
    }
    auto* window = new tui::TWindow(tui::TRect(0, 0, 80, 23), "Rows", 1);
    auto* bar = new tui::TScrollBar(tui::TRect(79, 1, 80, 22));
    window->Insert(bar);
    auto* list = new tui::TListBox(tui::TRect(1, 1, 79, 22), 1, bar);
    window->Insert(list);
    list->NewList(&rows);
    tui::TProgram::deskTop->Insert(window);
    const int frames = 1000;
    const auto scroll_start = Clock::now();
    for (int i = 0; i < frames; ++i) {
      list->FocusItemNum(i);
      list->topItem = std::min(i, 1000 - list->size.y);
      tui::RequestRedraw();
      app.Redraw();
      screen::Refresh();
    }
    fps = frames / std::chrono::duration<double>(Clock::now() - scroll_start).count();
    list->NewList(nullptr);
  }
  screen::Shutdown();
  char result[200];
  std::snprintf(result, sizeof result, "first desktop %.1f ms, list scrolling %.0f frames/s\n", first_ms, fps);
  if (argc > 1) {
    if (FILE* out = std::fopen(argv[1], "w")) {
      std::fputs(result, out);
      std::fclose(out);
    }
  }
  std::fputs(result, stderr);
  return 0;
}
