/*
 * Fills a collection with lines, lets the user choose one in a modal dialog and broadcasts a
 * command to the desktop when the dialog was not cancelled. The choice itself is not returned: the
 * list box leaves it in the shared focus state, where the receiver of the broadcast reads it.
 */
#include "dosclient/pickers.h"

#include "dosclient/address_book.h"
#include "dosclient/address_groups.h"
#include "dosclient/client_state.h"
#include "dosclient/cover_pages.h"
#include "dosclient/notify_views.h"

namespace dosclient {

using tui::TRect;

void TPickDialog::HandleEvent(tui::TEvent& event) {
  TDialog::HandleEvent(event);
  // The list answers Enter or a double click with broadcast 11, which is turned into the end of
  // the modal run here.
  if (event.what == tui::evBroadcast && event.message.command == 11) {
    ClearEvent(event);
    EndModal(tui::cmOK);
  }
}

// The dialog is created and deleted here, but lines stays the caller's and has to outlive the
// call.
bool RunPicker(const TRect& bounds, std::string_view title, const TRect& bar_bounds, const TRect& list_bounds,
               tui::TStringCollection& lines) {
  auto* dialog = new TPickDialog(bounds, title);
  auto* bar = new tui::TScrollBar(bar_bounds);
  dialog->Insert(bar);
  auto* list = new TPickList(list_bounds, bar);
  dialog->Insert(list);
  list->NewList(&lines);
  const uint16_t result = tui::TProgram::deskTop->ExecView(dialog);
  delete dialog;
  return result != tui::cmCancel;
}

void PickCoverPage(std::string_view root) {
  tui::TStringCollection names(100, 20);
  ListCoverPages(root, names);
  if (RunPicker(TRect(20, 10, 36, 20), "Cover Pages", TRect(14, 1, 15, 9), TRect(1, 1, 14, 9), names))
    tui::Message(tui::TProgram::deskTop, tui::evBroadcast, 1073, nullptr);
}

void PickBookAddress(std::string_view root, const UserRecord& user) {
  std::string title, book;
  if (user.default_phonebook == 1) {
    title = "Public Addressbook";
    book = "Phone.dat";
  } else if (user.default_phonebook == 0) {
    title = "Private Addressbook";
    book = user.user_id + ".Dat";
  } else {
    return;
  }
  ClientState& client = Client();
  const std::string saved = client.address_book;
  client.address_book = book;
  tui::TStringCollection lines(150, 20);
  ListAddresses(root, book, lines);
  const bool picked = RunPicker(TRect(10, 4, 67, 12), title, TRect(55, 1, 56, 7), TRect(1, 1, 55, 7), lines);
  // The book is put back before the broadcast, so receivers of 1042 already see the former current
  // book.
  client.address_book = saved;
  // An empty book has no line to take.
  if (picked && lines.Count() > 0) tui::Message(tui::TProgram::deskTop, tui::evBroadcast, 1042, nullptr);
}

void PickGroup(std::string_view root, const UserRecord& user) {
  const bool private_groups = Client().address_book != "Phone.dat";
  tui::TStringCollection lines(100, 20);
  // "None" stays the first line whatever the groups are called.
  tui::TStringCollection groups(100, 20);
  ListGroups(root, user.user_number, private_groups, groups);
  lines.duplicates = true;
  lines.InsertText("None");
  // Inserting at Count() appends without sorted placement, so a group called "ABC" still comes
  // after "None". Each line is a new string because groups keeps its own.
  for (int i = 0; i < groups.Count(); ++i) lines.AtInsert(lines.Count(), new std::string(groups.Text(i)));
  if (RunPicker(TRect(48, 10, 72, 20), private_groups ? "Private Groups" : "Public Groups", TRect(22, 1, 23, 9),
                TRect(1, 1, 22, 9), lines))
    tui::Message(tui::TProgram::deskTop, tui::evBroadcast, 1073, nullptr);
}

}  // namespace dosclient
