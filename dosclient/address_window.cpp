#include "dosclient/address_window.h"

#include <cstring>

#include "dosclient/client_state.h"
#include "dosclient/client_util.h"
#include "dosclient/fax_app.h"
#include "dosclient/groups_window.h"
#include "dosclient/listing_print.h"
#include "dosclient/small_views.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"

namespace dosclient {

using tui::TRect;

namespace {

enum : uint16_t {
  cmBookAnswer = 1029, cmAppend = 1033, cmEdit = 1034, cmDelete = 1031, cmPrint = 1032, cmGroup = 1035,
  cmMakeTsr = 1088, cmListEnter = 1078,
};

void Warn(std::string_view text) { tui::MessageBox(text, tui::mfWarning | tui::mfOKButton); }

std::string Cut(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

bool RunAddressEntry(AddressEntry& entry) {
  auto* dialog = new TAddressEntryDialog(TRect(2, 1, 77, 22), "Address entry");
  struct Row {
    const char* label;
    TRect label_bounds, input_bounds;
    int length;
    std::string* field;
  };
  // In the order of the entry's data record: company, fax number, street ...
  // country code; the name comes after the buttons.
  const Row rows[] = {
      {"Co~m~pany", TRect(1, 3, 15, 4), TRect(15, 3, 37, 4), 32, &entry.company},
      {"~F~ax nr.", TRect(38, 1, 53, 2), TRect(53, 1, 72, 2), 47, &entry.fax_number},
      {"St~r~eet", TRect(1, 5, 15, 6), TRect(15, 5, 37, 6), 25, &entry.street},
      {"C~i~ty", TRect(1, 7, 15, 8), TRect(15, 7, 37, 8), 25, &entry.city},
      {"C~o~unty", TRect(1, 9, 15, 10), TRect(15, 9, 37, 10), 20, &entry.county},
      {"Co~u~ntry", TRect(1, 11, 15, 12), TRect(15, 11, 37, 12), 20, &entry.country},
      {"~P~ostcode", TRect(1, 13, 15, 14), TRect(15, 13, 37, 14), 10, &entry.postcode},
      {"Comm~e~nt", TRect(1, 15, 15, 16), TRect(15, 15, 37, 16), 50, &entry.comment},
      {"~S~alutation", TRect(1, 17, 15, 18), TRect(15, 17, 37, 18), 30, &entry.salutation},
      {"P~h~one nr.", TRect(38, 3, 53, 4), TRect(53, 3, 72, 4), 25, &entry.phone_number},
      {"C~a~r phone", TRect(38, 7, 53, 8), TRect(53, 7, 72, 8), 25, &entry.car_phone},
      {"Tele~x~ nr.", TRect(38, 13, 53, 14), TRect(53, 13, 72, 14), 20, &entry.telex_number},
      {"Ca~l~lback", TRect(38, 15, 53, 16), TRect(53, 15, 72, 16), 20, &entry.callback},
      {"Ct~y~. code", TRect(38, 17, 53, 18), TRect(53, 17, 72, 18), 10, &entry.country_code},
      {"~N~ame", TRect(1, 1, 15, 2), TRect(15, 1, 37, 2), 32, &entry.name},
  };
  std::vector<tui::TInputLine*> inputs;
  const auto add = [&](const Row& row) {
    auto* input = new tui::TInputLine(row.input_bounds, row.length);
    input->SetText(row.field->substr(0, static_cast<size_t>(row.length)));
    dialog->Insert(input);
    dialog->Insert(new tui::TLabel(row.label_bounds, row.label, input));
    inputs.push_back(input);
  };
  for (size_t i = 0; i + 1 < std::size(rows); ++i) add(rows[i]);
  dialog->Insert(new tui::TButton(TRect(5, 19, 15, 21), "Accep~t~", tui::cmOK, tui::bfDefault));
  dialog->Insert(new tui::TButton(TRect(60, 19, 70, 21), "~C~ancel", tui::cmCancel, tui::bfNormal));
  add(rows[std::size(rows) - 1]);
  dialog->company = inputs[0];
  dialog->fax_number = inputs[1];
  dialog->name = inputs.back();
  const uint16_t result = tui::TProgram::deskTop->ExecView(dialog);
  const bool accepted = result == tui::cmOK;
  if (accepted) {
    for (size_t i = 0; i < std::size(rows); ++i) *rows[i].field = inputs[i]->data;
    SharedListFocus().focused_text = AddressListLine(entry);
  }
  delete dialog;
  return accepted;
}

TAddressBookDialog::TAddressBookDialog(bool public_book)
    : TDialog(TRect(3, 4, 77, 22), public_book ? "Public Address Book" : "Private Address Book") {
  auto* bar = new tui::TScrollBar(TRect(60, 4, 61, 15));
  Insert(bar);
  list = new TNotifyList1078(TRect(3, 4, 60, 15), bar);
  Insert(list);
  Insert(new tui::TLabel(TRect(3, 2, 53, 3), "~N~ame                           Company", list));
  Insert(new tui::TButton(TRect(61, 4, 72, 6), "~A~ppend", cmAppend, tui::bfNormal));
  Insert(new tui::TButton(TRect(61, 6, 72, 8), "~E~dit", cmEdit, tui::bfDefault));
  Insert(new tui::TButton(TRect(61, 8, 72, 10), "~D~elete", cmDelete, tui::bfNormal));
  Insert(new tui::TButton(TRect(61, 10, 72, 12), "~P~rint", cmPrint, tui::bfNormal));
  Insert(new tui::TButton(TRect(61, 12, 72, 14), "~G~roup", cmGroup, tui::bfNormal));
  Insert(new tui::TButton(TRect(61, 14, 72, 16), "~M~ake TSR", cmMakeTsr, tui::bfNormal));
  list->Select();
  entries = new tui::TStringCollection(150, 20);
  ListAddresses(Client().root, Client().address_book, *entries);
  list->NewList(entries);
}

TAddressBookDialog::~TAddressBookDialog() {
  ClientState& client = Client();
  client.address_book = client.current_user.default_phonebook == 1 ? "Phone.dat" : client.user_id + ".Dat";
  list->NewList(nullptr);
  delete entries;
}

void TAddressBookDialog::Show() {
  list->SetRange(entries->Count());
  list->DrawView();
}

int TAddressBookDialog::ChosenItem() { return OwnFocusedItem(*list, entries->Count()); }

void TAddressBookDialog::AppendAddress() {
  AddressEntry entry;
  if (RunAddressEntry(entry)) {
    // A line equal to the new one (its stamp not yet given) is the same
    // name, company and number.
    const std::string line = SharedListFocus().focused_text;
    bool held = false;
    for (int i = 0; i < entries->Count() && !held; ++i) held = entries->Text(i).compare(0, 119, line, 0, 119) == 0;
    if (held) {
      Warn("This Name already exist");
    } else if (InsertAddress(Client().root, Client().address_book, Client().current_user.user_number, entry)) {
      entries->InsertText(AddressListLine(entry));
    }
  }
  Show();
}

void TAddressBookDialog::EditAddress() {
  const int item = ChosenItem();
  if (item < 0) return;
  AddressEntry entry;
  entry.stamp = StampOfLine(entries->Text(item), 120);
  if (!FindAddress(Client().root, Client().address_book, entry)) return;
  if (!RunAddressEntry(entry)) return;
  if (!UpdateAddress(Client().root, Client().address_book, entry)) return;
  entries->AtFree(item);
  entries->InsertText(AddressListLine(entry));
  Show();
}

void TAddressBookDialog::RemoveAddress() {
  const int item = ChosenItem();
  if (item < 0) return;
  // The box names the entry it deletes.
  if (tui::MessageBox("Delete this record ?\n" + Cut(entries->Text(item).substr(0, 32)),
                      tui::mfConfirmation | tui::mfOKButton | tui::mfCancelButton) != tui::cmOK)
    return;
  AddressEntry entry;
  entry.stamp = StampOfLine(entries->Text(item), 120);
  if (!DeleteAddress(Client().root, Client().address_book, entry)) return;
  entries->AtFree(item);
  Show();
}

void TAddressBookDialog::PrintAddressList() {
  // Said to be queued only when the listing was handed to the port.
  switch (PrintListing(*entries)) {
    case ListingResult::kPrinted:
      Warn("The Addressbook is now queued for printing ");
      break;
    case ListingResult::kNotPcl:
      Warn("The Addressbook is printed on a PCL printer only ");
      break;
    case ListingResult::kFailed:
      Warn("The Addressbook could not be printed ");
      break;
  }
}

void TAddressBookDialog::RunGroups() {
  // The book's lines are let go while the groups window runs, and read
  // again afterwards (groups are made from the book, which may have been
  // changed meanwhile by others).
  list->NewList(nullptr);
  delete entries;
  entries = new tui::TStringCollection(150, 20);
  list->NewList(entries);
  EditGroups();
  auto* fresh = new tui::TStringCollection(150, 20);
  ListAddresses(Client().root, Client().address_book, *fresh);
  list->NewList(fresh);
  delete entries;
  entries = fresh;
  Show();
}

void TAddressBookDialog::MakeTsrAddressList() {
  ClientState& client = Client();
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(entries->Count()) * 112);
  for (int i = 0; i < entries->Count(); ++i) {
    const std::string& line = entries->Text(i);
    uint8_t record[112] = {};
    const auto put = [&](size_t offset, size_t column, size_t width) {
      const std::string text = Cut(std::string_view(line).substr(column - 1, width));
      std::memcpy(record + offset, text.data(), text.size());
    };
    put(0, 1, 32);
    put(32, 33, 32);
    put(64, 70, 47);
    bytes.insert(bytes.end(), record, record + sizeof record);
  }
  // Written whole under a temporary name, then put in place: the message
  // says the list is updated only when it is.
  const std::string path = client.root + "Addrbks\\" + client.user_id + ".DOS";
  // Under path + "$" first, so that a reader never sees half a list.
  if (!WriteWholeFile(path, path + "$", bytes.data(), bytes.size())) {
    Warn("The TSR Addressbook could not be written ");
    return;
  }
  Warn("The TSR Addressbook is now updated ");
}

void TAddressBookDialog::HandleEvent(tui::TEvent& event) {
  TDialog::HandleEvent(event);
  const bool command = event.what == tui::evCommand;
  const bool broadcast = event.what == tui::evBroadcast;
  if (!command && !broadcast) return;
  const uint16_t what = event.message.command;
  if (broadcast && what == cmBookAnswer) {
    ClearEvent(event);
    return;
  }
  if (broadcast && what != cmListEnter) return;
  switch (what) {
    case cmAppend:
      ClearEvent(event);
      AppendAddress();
      break;
    case cmEdit:
    case cmListEnter:
      ClearEvent(event);
      if (entries->Count() == 0) Warn("This record has no data for editing");
      else EditAddress();
      break;
    case cmDelete:
      ClearEvent(event);
      if (entries->Count() > 0) RemoveAddress();
      else tui::MessageBox("Delete this record ?", tui::mfConfirmation | tui::mfOKButton | tui::mfCancelButton);
      break;
    case cmPrint:
      ClearEvent(event);
      PrintAddressList();
      break;
    case cmGroup:
      ClearEvent(event);
      RunGroups();
      break;
    case cmMakeTsr:
      ClearEvent(event);
      MakeTsrAddressList();
      break;
    default:
      break;
  }
}

void RegisterAddressBookWindows() {
  RegisterWindowMaker("Phone1", [] { return new TAddressBookDialog(true); });
  RegisterWindowMaker("Phone2", [] { return new TAddressBookDialog(false); });
}

}  // namespace dosclient
