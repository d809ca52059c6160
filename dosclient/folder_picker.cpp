#include "dosclient/folder_picker.h"

#include <string>

#include "dosclient/folders.h"
#include "dosclient/pickers.h"

namespace dosclient {

void PickFolder(std::string_view root, std::string_view user_id) {
  tui::TStringCollection lines(100, 20);
  ListFolders(root, user_id, lines, false);
  if (RunPicker(tui::TRect(48, 8, 75, 18), "Folders", tui::TRect(25, 1, 26, 9), tui::TRect(1, 1, 25, 9), lines) &&
      lines.Count() > 0)
    tui::Message(tui::TProgram::deskTop, tui::evBroadcast, 1072, nullptr);
}

std::string PickedFolderText(std::string_view line) {
  if (line.starts_with("-<s>-") || line.starts_with("-<R>-")) line.remove_prefix(5);
  std::string text(line.substr(0, 50));
  // Only the trailing blanks go: the folder id keeps its column 40.
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace dosclient
