// The file-open dialog of the send dialog: a name line with the wildcard,
// the matching files of the current directory, Open and Cancel.
#pragma once

#include <string>
#include <string_view>

#include "dosclient/notify_views.h"
#include "platform/tui/dialogs.h"

namespace dosclient {

// "Open a File": the "~N~ame" line starts with the name picked last, or
// with wildcard; the list shows the files of the current directory that
// match the line's wildcard. Open (or Enter in the list) takes the focused
// file, or the typed name when it has no wildcard; a typed wildcard lists
// its files instead. True with the full DOS name (drive and directory
// added), false when cancelled.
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

  tui::TInputLine* name_ = nullptr;
  TPickList* list_ = nullptr;
  tui::TStringCollection* files_ = nullptr;
  std::string wildcard_;
  std::string chosen_;
};

}  // namespace dosclient
