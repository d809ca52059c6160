// The send road's logic under the "Send a fax" dialog: the barred-prefix
// rule on the number that will be dialled, the dialog's checks of "Send",
// and the event of a fax to a typed number, its document copied into the
// shared tree and the event put into the queue.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dosclient/user_record.h"
#include "server/records/event_record.h"

namespace dosclient {

// What the dialog holds when "Send" is pressed (texts as typed, code page
// 861).
struct SendFields {
  std::string fax_number;
  std::string file;
  std::string subject;
  std::string name;
  std::string company;
  std::string folder;  // a folder line: name from column 1, folder id from column 40
  uint16_t options = 0;  // bit 0 cover page, bit 1 priority, bit 2 hard copy
  std::string day, month, year, hour, minute;
  std::string group = "None";
  std::vector<std::string> attachments;
};

// The number as the modem dials it: digits only (blanks, dashes, brackets
// and other codes removed).
std::string DialledNumber(std::string_view number);

// True when the user's barred prefix (itself reduced to its digits) is not
// empty and the dialled form of number begins with it.
bool IsBarredNumber(std::string_view barred_prefix, std::string_view number);

// The warnings "Send" shows, in order; empty when the dialog may end.
std::vector<std::string> SendProblems(const SendFields& fields, const UserRecord& user);

// The event of a fax to the typed number without its document (steps of
// the form: dates, owner, texts converted to ISO 8859-1, options, folder,
// cover page).
records::EventForm TypedFaxForm(const SendFields& fields, const UserRecord& user);

// Sends to the typed number: the number is checked again, the document is
// copied as an ASCII body (fax type 0) into Docs\, the entry id taken from
// the folder's counter and the event inserted with SubmitEvent. False (with
// its warning) when nothing was queued.
bool SubmitTypedFax(std::string_view root, const SendFields& fields, const UserRecord& user, records::EventForm& form);

}  // namespace dosclient
