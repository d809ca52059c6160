// PAGEDESK, the cover page editor: `pagedesk` edits a new cover page,
// `pagedesk FILE.VCP` opens one. Started with "/Embedding" or "-Embedding"
// it runs the rasterise run for its partner and ends.
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>

#include "coverpages/editor/editor_app.h"

int main(int argc, char** argv) {
  const char* usage =
      "usage: pagedesk [FILE.VCP]     the cover page editor, on a new or the named cover page\n"
      "       pagedesk /Embedding     the rasterise run for the Windows client\n";
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
                    std::strcmp(argv[1], "/?") == 0)) {
    std::fputs(usage, stdout);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-' && strcasecmp(argv[i], "-Embedding") != 0) {
      std::fputs(usage, stderr);
      return 2;
    }
  }
  std::string command_line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_line += ' ';
    command_line += argv[i];
  }
  cover::CEditorApp app(command_line);
  winfw::AfxWinInit(cover::EditorInstance());
  if (!app.InitInstance()) {
    const int code = app.ExitInstance();
    (void)code;
    return app.embedding() ? 0 : 1;
  }
  return app.Run();
}
