// The file-open dialog of the send dialog: a name line with the wildcard,
// the matching files of the current directory, Open and Cancel.
#pragma once

#include <string>
#include <string_view>

#include "dosclient/notify_views.h"
#include "platform/tui/dialogs.h"

namespace dosclient {

// "Open a File": the "~N~ame" line starts with the name picked last, or
// with wildcard; the list shows the files of the directory that match the
// wildcard, then the directories and the drives, and the line below it the
// directory and wildcard listed. Open (or Enter in the list) moves into a
// directory or drive, or takes the focused file; a typed name is the file
// (a typed directory is moved into instead); a typed wildcard lists its
// files. True with the full DOS name (drive and directory added), false
// when cancelled.
bool PickFile(std::string_view wildcard, std::string& full_name);

// The wildcard of a fax type: "*.TXT" (0), "*.PCL" (1), "*.PS" (2).
std::string FaxTypeWildcard(int fax_type);

// Forgets the name picked last.
void ClearPickedFile();

// A name made full against the current drive and directory.
std::string FullDosName(std::string_view name);

class TFileDialog : public tui::TDialog {
 public:
  explicit TFileDialog(std::string_view wildcard);
  ~TFileDialog() override;
  void HandleEvent(tui::TEvent& event) override;
  bool Valid(uint16_t command) override;
  std::string Chosen() const { return chosen_; }

 private:
  void ListFiles();
  // Moves into the directory or drive of a list line; false for a file.
  bool Enter(const std::string& item);

  tui::TInputLine* name_ = nullptr;
  tui::TStaticText* where_ = nullptr;
  std::string directory_;  // "F:\DOCS\"
  std::string pattern_;    // "*.TXT"
  TPickList* list_ = nullptr;
  tui::TStringCollection* files_ = nullptr;
  std::string wildcard_;
  std::string chosen_;
};

}  // namespace dosclient
