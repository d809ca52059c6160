// PAGEDESK, the cover page editor. Started with "/Embedding" or
// "-Embedding" it runs the rasterise run for its partner and ends.
#include <cstdio>
#include <cstring>
#include <string>

#include "coverpages/editor/editor_app.h"

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "/?") == 0)) {
    std::puts("usage: pagedesk /Embedding   (the rasterise run for the Windows client)");
    return 0;
  }
  std::string command_line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_line += ' ';
    command_line += argv[i];
  }
  cover::CEditorApp app(command_line);
  winfw::AfxWinInit(0x0400);
  bool started = app.InitInstance() != 0;
  int code = app.ExitInstance();
  if (!started) return app.embedding() ? 0 : 1;
  return code;
}
