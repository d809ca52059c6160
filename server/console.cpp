#include "server/console.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos/dos_clock.h"
#include "platform/screen/codepage.h"
#include "platform/screen/crt.h"
#include "platform/screen/video.h"
#include "server/server_settings.h"

namespace server {
namespace {

struct SavedScreen {
  int column = 1;
  int row = 1;
  screen::ScreenSnapshot snapshot;
  bool saved = false;
};

SavedScreen& Saved() {
  static SavedScreen saved;
  return saved;
}

struct BoxChars {
  uint8_t top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};

BoxChars CharsOf(int style) {
  switch (style) {
    case kBoxSingle: return {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
    case kBoxDouble: return {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};
    case kBoxSingleDouble: return {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3};
    case kBoxSingleTee: return {0xC2, 0xC2, 0xC0, 0xD9, 0xC4, 0xB3};
    default: return {' ', ' ', ' ', ' ', ' ', ' '};
  }
}

void PutCell(int column, int row, uint8_t ch, uint8_t attr) {
  uint8_t* cell = screen::VideoMemory() + ((row - 1) * screen::kColumns + (column - 1)) * 2;
  cell[0] = ch;
  cell[1] = attr;
}

// The console lines that went to standard output, so that the screen's
// text at the end is not told twice when it holds nothing else.
std::vector<std::string>& Echoed() {
  static std::vector<std::string> lines;
  return lines;
}

// The console's current line as written so far, told with the line: a text
// written after a move to a column replaces what stood there, as on the
// screen, so that counts written over each other are told once.
struct PendingLine {
  std::string text;
  size_t cursor = 0;
};

PendingLine& Pending() {
  static PendingLine line;
  return line;
}

void PendingWrite(std::string_view text) {
  PendingLine& line = Pending();
  if (line.cursor + text.size() > 1024) return;
  if (line.text.size() < line.cursor + text.size()) line.text.resize(line.cursor + text.size(), ' ');
  line.text.replace(line.cursor, text.size(), text);
  line.cursor += text.size();
}

// Headless without a dump, console lines go to standard output as well.
void Echo(std::string_view text) {
  if (!screen::EchoesToStandardOutput()) return;
  PendingWrite(text);
  const std::string line = screen::DosToUtf8(Pending().text);
  Pending() = {};
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  std::string kept = line;
  while (!kept.empty() && kept.back() == ' ') kept.pop_back();
  if (Echoed().size() < 100) Echoed().push_back(kept);
}

}  // namespace

void PrintLine(std::string_view text) {
  screen::WriteLn(text);
  Echo(text);
}

void PrintStatusLine(std::string_view text, long number) {
  std::string line(text);
  line += ":";
  line += std::to_string(number);
  PrintLine(line);
}

void WriteText(std::string_view text) {
  screen::Write(text);
  PendingWrite(text);
}

void WriteNumber(long number, int width) {
  std::string digits = std::to_string(number);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), ' ');
  WriteText(digits);
}

void ClearScreen() {
  screen::Window(1, 1, screen::kColumns, screen::kRows);
  screen::TextBackground(screen::Black);
  screen::TextColor(screen::White);
  screen::ClrScr();
}

void GotoColumn(int column) {
  screen::GotoXY(column, screen::WhereY());
  if (column >= 1 && column <= 1024) Pending().cursor = static_cast<size_t>(column - 1);
}

void DrawBox(int left, int top, int right, int bottom, uint8_t background, uint8_t foreground,
             int style) {
  if (left < 1 || top < 1 || right > screen::kColumns || bottom > screen::kRows || right - left < 1 ||
      bottom - top < 1)
    return;
  const uint8_t attr = static_cast<uint8_t>(((background & 0x07) << 4) | (foreground & 0x8F));
  const BoxChars c = CharsOf(style);
  for (int x = left + 1; x < right; ++x) {
    PutCell(x, top, c.horizontal, attr);
    PutCell(x, bottom, c.horizontal, attr);
  }
  for (int y = top + 1; y < bottom; ++y) {
    PutCell(left, y, c.vertical, attr);
    PutCell(right, y, c.vertical, attr);
  }
  PutCell(left, top, c.top_left, attr);
  PutCell(right, top, c.top_right, attr);
  PutCell(left, bottom, c.bottom_left, attr);
  PutCell(right, bottom, c.bottom_right, attr);
  if (right - left >= 2 && bottom - top >= 2) {
    screen::Window(left + 1, top + 1, right - 1, bottom - 1);
    screen::SetTextAttr(attr);
    screen::ClrScr();
  }
}

int VideoMode() { return screen::VideoMode(); }
void SetVideoMode(int mode) { screen::SetVideoMode(mode); }
void SetScreenSegment() { Settings().screen_segment = screen::VideoSegment(); }
void CountryDateFormat() { Settings().date_order = dos::CountryDateFormat(); }

void SaveScreen() {
  SavedScreen& saved = Saved();
  saved.column = screen::WhereX();
  saved.row = screen::WhereY();
  saved.snapshot = screen::SaveScreen();
  saved.saved = true;
  screen::Window(1, 1, screen::kColumns, screen::kRows);
  screen::ClrScr();
}

void RestoreScreen() {
  SavedScreen& saved = Saved();
  if (!saved.saved) return;
  screen::RestoreScreen(saved.snapshot);
  screen::Window(3, 12, 78, 23);
  screen::GotoXY(saved.column, saved.row);
  screen::SetCursorAddress(saved.snapshot.cursor_address);
}

uint8_t CriticalErrorHandler() { return kCriticalFail; }

void RestoreTerminal() {
  std::vector<std::string> rows;
  const bool headless = screen::IsHeadless();
  // On a terminal the last screen stays readable in the shell; headless
  // without a dump, standard output gets it as the last word.
  if (!headless || screen::EchoesToStandardOutput()) {
    const uint8_t* cells = screen::VideoMemory();
    for (int row = 0; row < screen::kRows; ++row) {
      std::string text;
      for (int column = 0; column < screen::kColumns; ++column)
        text += static_cast<char>(cells[(row * screen::kColumns + column) * 2]);
      while (!text.empty() && (text.back() == ' ' || text.back() == 0)) text.pop_back();
      rows.push_back(screen::DosToUtf8(text));
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
  }
  if (!Pending().text.empty()) Echo("");
  screen::Shutdown();
  // Headless, a screen that shows only lines already told stays untold; a
  // line longer than the screen is told whole and shown on several rows,
  // each of them a piece of it.
  bool all_told = headless;
  const auto told = [](const std::string& row) {
    return std::any_of(Echoed().begin(), Echoed().end(),
                       [&row](const std::string& line) { return line.find(row) != std::string::npos; });
  };
  for (const std::string& row : rows)
    if (!row.empty() && !told(row)) all_told = false;
  if (all_told) rows.clear();
  for (const std::string& row : rows) std::printf("%s\n", row.c_str());
  std::fflush(stdout);
}

}  // namespace server
