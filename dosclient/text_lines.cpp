#include "dosclient/text_lines.h"

#include "platform/dos/text_file.h"
#include "platform/tui/dialogs.h"

namespace dosclient {

namespace {

constexpr size_t kLineLimit = 255;

std::vector<std::string>& Held() {
  static std::vector<std::string> lines;
  return lines;
}

void Warn(std::string_view text) { tui::MessageBox(text, tui::mfWarning | tui::mfOKButton); }

}  // namespace

const std::vector<std::string>& TextLines() { return Held(); }

void LoadTextLines(std::string_view path) {
  std::vector<std::string>& lines = Held();
  lines.clear();
  if (path.empty()) {
    Warn("Error No FileName");
    return;
  }
  dos::TextFile file;
  file.Assign(path);
  if (file.Reset() != 0) {
    Warn("Error Reading >" + std::string(path));
    return;
  }
  std::string line;
  while (lines.size() < kMaxTextLines && file.ReadLine(line)) {
    if (line.size() > kLineLimit) line.resize(kLineLimit);
    lines.push_back(line);
  }
  file.Close();
}

void FreeTextLines() { Held().clear(); }

}  // namespace dosclient
