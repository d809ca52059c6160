#include "server/status_screen.h"

#include <algorithm>
#include <string>

#include "platform/cas/cas_error.h"
#include "platform/screen/crt.h"
#include "server/console.h"
#include "server/date_text.h"
#include "server/line_slot.h"
#include "server/server_settings.h"

namespace server {
namespace {

constexpr int kMessageLeft = 3, kMessageTop = 12, kMessageRight = 78, kMessageBottom = 23;
constexpr int kPanelTop = 3;

struct MessageCursor {
  int column = 1;
  int row = 1;
};

MessageCursor& SavedCursor() {
  static MessageCursor cursor;
  return cursor;
}

void WriteAt(int column, int row, const std::string& text) {
  screen::GotoXY(column, row);
  screen::Write(text);
}

const char* DeviceName(int kind) {
  switch (kind) {
    case kDeviceCas: return "CAS";
    case kDeviceGammaFax: return "Gamma Fax";
    case kDeviceFaxination: return "Faxination";
    case kDeviceBrooktrout: return "Brooktrout";
    default: return "";
  }
}

std::string ConverterName(int type) {
  switch (type) {
    case kConverterNone: return "Not Installed";
    case kConverterUltraScript: return "UltraScript";
    case kConverterGammaScript: return "GammaScript";
    case kConverterLaserFax: return "LaserFax";
    default: return ":" + std::to_string(type);
  }
}

const char* TrueFalse(bool value) { return value ? "TRUE" : "FALSE"; }

// A failing code in light red, with what it means where a few words say it
// (the words are the CAS driver's: a board's codes have none).
void WriteError(int16_t code) {
  screen::TextColor(screen::LightRed);
  const std::string words = Settings().device_kind == kDeviceGammaFax ? std::string() : cas::ShortErrorWords(code);
  screen::Write("Error:" + std::to_string(code) + (words.empty() ? "" : " " + words));
}

}  // namespace

void DrawHeader() {
  const ServerSettings& s = Settings();
  screen::Window(1, 1, screen::kColumns, 24);
  screen::TextBackground(screen::Blue);
  screen::TextColor(screen::White);
  screen::ClrScr();

  screen::Window(1, 1, screen::kColumns, 1);
  screen::TextBackground(screen::LightGray);
  screen::TextColor(screen::Black);
  screen::ClrScr();
  WriteAt(2, 1, "[" + s.drive_list + "]");
  WriteAt(10, 1, "Velmira 3.01 Fax Server " + std::to_string(s.server_number));

  // The key bar fills row 25 to the last column, which must not scroll: it
  // is cleared through a window of its own and written cell by cell.
  screen::Window(1, 25, screen::kColumns, 25);
  screen::TextBackground(screen::LightGray);
  screen::TextColor(screen::White);
  screen::ClrScr();
  WriteAt(2, 1, "F1");
  WriteAt(12, 1, "F2");
  WriteAt(22, 1, "F10/Esc");
  screen::TextColor(screen::Black);
  WriteAt(5, 1, "Help");
  WriteAt(15, 1, "Info");
  WriteAt(30, 1, "Quit");

  DrawBox(2, 11, 79, 24, screen::Blue, screen::White, kBoxSingleDouble);
}

void DrawLinePanels() {
  const ServerSettings& s = Settings();
  DrawBox(2, kPanelTop, 79, s.panel_rows + 4, screen::Blue, screen::White, kBoxSingle);
  for (int k = 1; k <= s.FaxLines; ++k) DrawLinePanel(k, k % 2 == 1 ? 2 : 41, (k + 1) / 2);
}

void DrawLinePanel(int line, int column, int row) {
  const LineSlot& slot = Line(line);
  screen::TextColor(screen::White);
  WriteAt(column, row, std::to_string(line));
  screen::GotoXY(column + 3, row);
  if (slot.line_state == 0) {
    screen::Write("On hook");
    // The driver forgets a call once it has ended: its result stays here
    // until the next one starts.
    if (!slot.last_status.empty()) {
      screen::GotoXY(column + 12, row);
      if (slot.last_code < 0)
        WriteError(slot.last_code);
      else
        screen::Write(slot.last_status);
    }
  } else if (slot.receiving != 0) {
    screen::TextColor(screen::Yellow);
    screen::Write("Receiving");
    if (slot.pages_done > 0) {
      screen::TextColor(screen::White);
      WriteAt(column + 15, row, std::to_string(slot.pages_done) + " page(s) received");
    }
  } else if (slot.line_state < 0) {
    WriteError(slot.line_state);
  } else {
    screen::TextColor(screen::Yellow);
    switch (slot.line_state) {
      case 1: screen::Write("Waiting"); break;
      case 2: screen::Write("Dialing"); break;
      case 3: {
        screen::Write("Sending");
        screen::TextColor(screen::White);
        if (slot.pages_total > 0) {
          const int32_t page = std::min(slot.pages_done + 1, slot.pages_total);
          WriteAt(column + 15, row,
                  "Page " + std::to_string(page) + " of " + std::to_string(slot.pages_total));
        }
        if (slot.percent >= 1) WriteAt(column + 30, row, std::to_string(slot.percent) + "%");
        break;
      }
      default: screen::Write("Status:" + std::to_string(slot.line_state)); break;
    }
  }
  screen::TextColor(screen::White);
}

void ShowConfigPanel() {
  const ServerSettings& s = Settings();
  // Three columns at 1, 28 and 50 of the panel's window; a text is cut a
  // blank before the next column, so that two texts never run together.
  DrawBox(2, 3, 79, 8, screen::Black, screen::Yellow, kBoxDouble);
  const auto left = [](int row, const std::string& text) { WriteAt(1, row, text.substr(0, 26)); };
  const auto middle = [](int row, const std::string& text) { WriteAt(28, row, text.substr(0, 21)); };
  left(1, "KxPath  :" + s.root);
  left(2, "FaxPath :" + CurrentLine().cas_directory);
  left(3, "APIPath :" + s.job_directory);
  left(4, s.version_text);
  middle(1, "FaxLines :" + std::to_string(s.FaxLines));
  middle(2, "Retries  :" + std::to_string(s.Retries));
  middle(3, "Delay    :" + std::to_string(s.Delay));
  middle(4, std::string("FaxDevice:") + DeviceName(s.device_kind));
  WriteAt(50, 1, "Poll Time :" + std::to_string(s.poll_period));
  WriteAt(50, 2, std::string("ApiInUse  :") + TrueFalse(s.api));
  WriteAt(50, 3, std::string("Hard Copy :") + TrueFalse(s.hard_copy));
  WriteAt(50, 4, "Converter :" + ConverterName(s.converter_type));

  // Nothing is polled while the panel is up.
  while (!screen::KeyPressed()) screen::Delay(500);
  if (screen::ReadKey() == 0) screen::ReadKey();

  screen::Window(1, 2, screen::kColumns, 9);
  screen::TextBackground(screen::Blue);
  screen::TextColor(screen::White);
  screen::ClrScr();
}

void SetPanelRows() { Settings().panel_rows = (Settings().FaxLines + 1) / 2; }

void OpenMessageArea() {
  screen::Window(kMessageLeft, kMessageTop, kMessageRight, kMessageBottom);
  screen::TextBackground(screen::Blue);
  screen::TextColor(screen::White);
  screen::GotoXY(SavedCursor().column, SavedCursor().row);
}

void SaveMessageCursor() { SavedCursor() = {screen::WhereX(), screen::WhereY()}; }

void ResetMessageCursor() { SavedCursor() = {}; }

void OpenClockArea() {
  screen::Window(60, 1, 78, 1);
  screen::TextBackground(screen::LightGray);
  screen::TextColor(screen::Black);
}

void WriteClock() {
  screen::ClrEol();
  screen::Write(DateTimeStamp());
}

}  // namespace server
