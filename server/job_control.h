// Job control files and the mail gateway: the intake of "*.CTL" job files
// (switch /API) and the status files written back to mail users.
//
// Not built yet: the intake reads nothing, no mail user is found, and no
// status file is written.
#pragma once

#include <string>
#include <string_view>

#include "server/device_result.h"
#include "server/records/event_record.h"

namespace server {

// One intake step: at most 10 job control files become events.
void ReadJobFiles();

// Finds the mail user whose user name (key 1) or joined address lines
// (key 2) is key into the mail record; true when found.
bool FindMailRec(std::string_view key, int key_number);

// The first address line ("M:") of the mail record last found.
std::string MailFirstAddress();

// Writes one JobStatusFile for the mail record last found; direction 0 for
// a sent fax, 1 for a received one. True when it was written.
bool WriteStatusBack(const DeviceResult& result, const records::EventForm& event, int direction);

}  // namespace server
