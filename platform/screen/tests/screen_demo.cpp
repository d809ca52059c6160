// A small program on the screen layer, run by the tests headless and in a
// real terminal: it draws a screen of windows, colours, box drawing and
// national letters, then reads keys and logs each as the bytes ReadKey gave
// ("00 3C" for F2, "1B" for Esc), one line per key, into the file named by
// its only argument. The log starts with "ready" once the screen is shown.
// "c" runs a child program between SuspendForChild and ResumeAfterChild and
// logs "resumed"; Alt+X ends the program.

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "platform/screen/codepage.h"
#include "platform/screen/crt.h"

extern char** environ;

namespace {

using namespace screen;

void Text(const char* utf8) { Write(Utf8ToDos(utf8)); }

void Frame(int left, int top, int right, int bottom) {
  uint8_t* video = VideoMemory();
  const auto put = [&](int column, int row, uint8_t ch) {
    video[((row - 1) * kColumns + column - 1) * 2] = ch;
    video[((row - 1) * kColumns + column - 1) * 2 + 1] = 0x1F;
  };
  for (int column = left + 1; column < right; ++column) {
    put(column, top, 0xCD);
    put(column, bottom, 0xCD);
  }
  for (int row = top + 1; row < bottom; ++row) {
    put(left, row, 0xB3);
    put(right, row, 0xB3);
  }
  put(left, top, 0xD5);
  put(right, top, 0xB8);
  put(left, bottom, 0xD4);
  put(right, bottom, 0xBE);
}

void DrawScreen() {
  TextBackground(Blue);
  TextColor(White);
  ClrScr();
  Window(1, 1, 80, 1);
  TextBackground(LightGray);
  TextColor(Black);
  ClrScr();
  GotoXY(2, 1);
  Text("[FG] Velmira 3.01 Fax Server 1");
  Window(1, 25, 80, 25);
  ClrScr();
  TextColor(White);
  GotoXY(2, 1);
  Text("F2");
  GotoXY(12, 1);
  Text("F10/Esc");
  TextColor(Black);
  GotoXY(5, 1);
  Text("Info");
  GotoXY(20, 1);
  Text("Quit");
  Frame(2, 3, 79, 10);
  Window(3, 4, 78, 9);
  TextBackground(Blue);
  TextColor(Yellow);
  for (int line = 1; line <= 8; ++line) {
    Text("Message line ");
    Write(std::to_string(line));
    Text(": Þóra Ævarsdóttir sendi fax til Ísafjarðar");
    WriteLn();
  }
  Window(10, 14, 40, 18);
  TextBackground(Red);
  TextColor(LightCyan);
  ClrScr();
  Text("╔═══╦═══╗ ░▒▓█ αßΓπ ±≥≤ ·√ⁿ²■");
  WriteLn();
  Text("A line that is longer than the window wraps at its edge.");
  Window(1, 1, 80, 25);
  GotoXY(44, 20);
  SetCursorShape(kColourCursor);
}

int RunChild() {
  char program[] = "/bin/echo";
  char text[] = "child writes over the screen";
  char* argv[] = {program, text, nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: screen_demo key-log\n", stderr);
    return 1;
  }
  std::FILE* log = std::fopen(argv[1], "w");
  if (log == nullptr) return 1;
  DrawScreen();
  Refresh();
  std::fputs("ready\n", log);
  std::fflush(log);
  for (;;) {
    const uint8_t first = ReadKey();
    if (first == 0) {
      const uint8_t scan = ReadKey();
      std::fprintf(log, "00 %02X\n", scan);
      std::fflush(log);
      if (scan == kScanAltX) break;
      continue;
    }
    std::fprintf(log, "%02X\n", first);
    if (first == 'c') {
      SuspendForChild();
      RunChild();
      ResumeAfterChild();
      std::fputs("resumed\n", log);
    }
    std::fflush(log);
  }
  std::fclose(log);
  return 0;
}
