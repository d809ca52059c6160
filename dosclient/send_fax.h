// The send road's logic under the "Send a fax" dialog: the barred-prefix
// rule on the number that will be dialled, the dialog's checks of "Send",
// and the event of a fax to a typed number, its document copied into the
// shared tree and the event put into the queue.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dosclient/user_record.h"
#include "platform/tui/objects.h"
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

// Sends the fax the dialog holds: the typed number is checked again, a group
// text other than "None" names the group's member file, the entry id is
// taken from the folder's counter, and the document is either the stored
// one (stored_document not empty: nothing copied) or copied as a new file:
// fax type 0 (ASCII) into Docs\ as a ready body, 1 (PCL5) and 2
// (PostScript) into FaxOut\ under a stamped name for the server to convert.
// Then one event through SubmitEvent, or one per group member through
// SendToGroup and the body handed to the first of them; the members not
// sent are named in one warning at the end. A copy that leads
// to no event is removed again. False (with its warnings) when nothing was
// queued.
bool SubmitFax(std::string_view root, const SendFields& fields, const UserRecord& user, int fax_type,
               std::string_view stored_document, records::EventForm& form);
// SubmitFax of an ASCII document chosen in the dialog.
bool SubmitTypedFax(std::string_view root, const SendFields& fields, const UserRecord& user, records::EventForm& form);

// One event per member of the group's member file (form.group_name), in the
// file's key-0 order: each gets the member's name, company and fax number
// and kind 2. A member whose dialled number begins with the user's barred
// prefix is not queued; it and every member whose event could not be
// inserted are added to not_sent (by name, or number when it has none).
// inserted counts the events stored. False when the member file cannot be
// read or holds no member.
bool SendToGroup(std::string_view root, const records::EventForm& form, const UserRecord& user, int& inserted,
                 std::vector<std::string>& not_sent);

// The names in root + "Attach\" matching *.FAX, then *.PCX, into names.
bool ListAttachFiles(std::string_view root, tui::TStringCollection& names);

}  // namespace dosclient
