#include "dosclient/record_status.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/screen/crt.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/video.h"
#include "server/records/record_manager.h"

namespace dosclient {
namespace {

WarningBoxHandler g_warning_box = &DrawWarningBox;

constexpr uint8_t kBoxAttr = 0x4F;     // white on red
constexpr uint8_t kButtonAttr = 0x70;  // black on light grey

void Put(int column, int row, uint8_t ch, uint8_t attr) {
  uint8_t* cell = screen::VideoMemory() + (row * screen::kColumns + column) * 2;
  cell[0] = ch;
  cell[1] = attr;
}

void PutText(int column, int row, std::string_view text, uint8_t attr) {
  for (size_t i = 0; i < text.size() && column + static_cast<int>(i) < screen::kColumns; ++i)
    Put(column + static_cast<int>(i), row, static_cast<uint8_t>(text[i]), attr);
}

}  // namespace

void SetWarningBoxHandler(WarningBoxHandler handler) {
  g_warning_box = handler != nullptr ? handler : &DrawWarningBox;
}

void WarningBox(std::string_view text) { g_warning_box(text); }

void DrawWarningBox(std::string_view text) {
  // A double frame around a blank row, the text, a blank row and the button,
  // in the middle of the screen; what was under it comes back afterwards.
  constexpr int kMaxInside = screen::kColumns - 6;
  std::string shown(text.substr(0, kMaxInside));
  const int inside = std::max<int>(static_cast<int>(shown.size()) + 4, 20);
  const int left = (screen::kColumns - inside - 2) / 2;
  const int top = 9;
  const int bottom = top + 6;
  const int right = left + inside + 1;
  screen::ScreenSnapshot saved = screen::SaveScreen();
  for (int row = top; row <= bottom; ++row)
    for (int column = left; column <= right; ++column) {
      uint8_t ch = ' ';
      if (row == top || row == bottom) ch = 0xCD;
      if (column == left || column == right) ch = 0xBA;
      if (row == top && column == left) ch = 0xC9;
      if (row == top && column == right) ch = 0xBB;
      if (row == bottom && column == left) ch = 0xC8;
      if (row == bottom && column == right) ch = 0xBC;
      Put(column, row, ch, kBoxAttr);
    }
  PutText(left + 1 + (inside - static_cast<int>(shown.size())) / 2, top + 2, shown, kBoxAttr);
  PutText(left + 1 + (inside - 6) / 2, top + 4, "  OK  ", kButtonAttr);
  screen::SetCursorShape(screen::kHiddenCursor);
  for (;;) {
    uint8_t key = screen::ReadKey();
    if (key == 0) {
      screen::ReadKey();  // the scan code of an extended key
      continue;
    }
    if (key == 13 || key == 27) break;
  }
  screen::RestoreScreen(saved);
  screen::Refresh();
}

bool ShowRecordStatus(std::string_view label, uint16_t status) {
  if (status != records::kSuccess && status != records::kEndOfFile && status != records::kFileNotFound)
    WarningBox(std::string(label) + ":" + std::to_string(status));
  return status != records::kSuccess;
}

bool RecordManagerPresent() {
  records::PositionBlock block{};
  std::array<uint8_t, 32> data{};
  std::array<uint8_t, 255> key{};
  uint16_t length = 31;
  return records::RecordManagerCall(records::kOpVersion, block, data.data(), length, key.data(), 0) ==
         records::kSuccess;
}

}  // namespace dosclient
