// gammad: the Gamma Fax board stand-in. "gammad CONFIG" serves the board's
// lines (the configuration's lines) for the board directory GFAX until
// SIGTERM or SIGINT.
#include <csignal>
#include <cstdio>

#include "platform/dos/help_words.h"
#include "platform/gammafax/board.h"
#include "platform/gammafax/board_process.h"

namespace {
std::atomic<bool> g_stop{false};
void OnSignal(int) { g_stop.store(true); }
}  // namespace

int main(int argc, char** argv) {
  const bool help = argc == 2 && dos::AsksForHelp(argv[1]);
  if (argc != 2 || help) {
    std::fprintf(help ? stdout : stderr, "usage: gammad CONFIG   (the board's directory in GFAX)\n");
    return help ? 0 : 2;
  }
  const std::string board = gammafax::HostBoardDirectory();
  if (board.empty()) {
    std::fprintf(stderr, "gammad: GFAX is not set\n");
    return 2;
  }
  std::vector<gammafax::BoardLine> lines;
  std::string error;
  if (!gammafax::LoadBoardConfig(argv[1], lines, &error)) {
    std::fprintf(stderr, "gammad: %s\n", error.c_str());
    return 1;
  }
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
  std::fprintf(stdout, "gammad: %zu line(s) on the board in %s\n", lines.size(), board.c_str());
  std::fflush(stdout);
  if (!gammafax::RunBoard(board, lines, g_stop, &error)) {
    std::fprintf(stderr, "gammad: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
