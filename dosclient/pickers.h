// The generic picker dialog and the pickers built on it: cover pages,
// address book entries and address groups. Each picker runs modally and,
// unless it is cancelled, announces the pick as a broadcast to the desktop;
// the picked line is the shared focus state's focused text.
#pragma once

#include <string_view>

#include "dosclient/user_record.h"
#include "platform/tui/views.h"

namespace dosclient {

// A dialog that ends with OK when its pick list broadcasts 11.
class TPickDialog : public tui::TDialog {
 public:
  using TDialog::TDialog;
  void HandleEvent(tui::TEvent& event) override;
};

// "Cover Pages" (20, 10, 36, 20) with the names ListCoverPages gives; when
// it ends with anything but Cancel, 1073 is broadcast to the desktop (the
// focus state holds the chosen name).
void PickCoverPage(std::string_view root);

// The user's default book: "Public Addressbook" (Phone.dat) for
// default_phonebook 1, "Private Addressbook" (<user>.Dat) for 0, none for
// any other value. The client's current book is that one while the picker
// runs and is restored after it. Broadcasts 1042 (an address line).
void PickBookAddress(std::string_view root, const UserRecord& user);

// "Private Groups" when the current address book is not "Phone.dat", else
// "Public Groups": "None" first, then the groups. Broadcasts 1073 (a group
// line, or "None").
void PickGroup(std::string_view root, const UserRecord& user);

// Runs a picker over lines at the given bounds (list and bar inside it);
// true unless it was cancelled.
bool RunPicker(const tui::TRect& bounds, std::string_view title, const tui::TRect& bar_bounds,
               const tui::TRect& list_bounds, tui::TStringCollection& lines);

}  // namespace dosclient
