// The address book window of the public or the private book (append, edit,
// delete and print entries, the groups window, the pop-up sender's address
// list) and its entry dialog.
#pragma once

#include <string>
#include <string_view>

#include "dosclient/address_book.h"
#include "dosclient/notify_views.h"
#include "platform/tui/dialogs.h"

namespace dosclient {

// The entry dialog over entry: on Accept the inputs go back into entry and
// FocusedText becomes the entry's list line (with entry's stamp). True when
// Accept was chosen.
bool RunAddressEntry(AddressEntry& entry);

// The non-modal book window over the current book (Client().address_book);
// its end sets the current book back to the user's default book.
class TAddressBookDialog : public tui::TDialog {
 public:
  explicit TAddressBookDialog(bool public_book);
  ~TAddressBookDialog() override;
  void HandleEvent(tui::TEvent& event) override;

  void AppendAddress();
  void EditAddress();
  void RemoveAddress();
  void MakeTsrAddressList();
  void PrintAddressList();
  void RunGroups();

  tui::TStringCollection* entries = nullptr;
  TNotifyList1078* list = nullptr;

 private:
  // The item focused in this window's list; -1 for an empty list.
  int ChosenItem();
  void Show();
};

// Registers the makers of the window kinds "Phone1" and "Phone2".
void RegisterAddressBookWindows();

}  // namespace dosclient
