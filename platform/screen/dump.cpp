#include "platform/screen/dump.h"

#include <cstdio>
#include <unistd.h>

#include "platform/screen/codepage.h"
#include "platform/screen/video.h"

namespace screen {

std::string FormatDump(const uint8_t* cells, uint16_t cursor_address,
                       uint16_t cursor_shape, int mode) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(kRows * (kColumns * 3 + 1) + kRows * (kColumns * 2 + 1) + 40);
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      AppendUtf8(out, DosToUnicode(cells[(row * kColumns + column) * 2]));
    }
    out += '\n';
  }
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const uint8_t attr = cells[(row * kColumns + column) * 2 + 1];
      out += kHex[attr >> 4];
      out += kHex[attr & 15];
    }
    out += '\n';
  }
  char last[64];
  std::snprintf(last, sizeof last, "cursor %d,%d shape %04X mode %d\n",
                cursor_address % kColumns, cursor_address / kColumns,
                cursor_shape, mode);
  out += last;
  return out;
}

bool ReplaceFile(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".tmp" + std::to_string(getpid());
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace screen
