// The conversion step of a pass: one body waiting in "FaxOut\" is claimed
// ("Converting", slave_number = this server's number), converted into page
// files in "Docs\" and marked "Ready"; the members of a group fax that share
// the body take the new pages too.
//
// A conversion that fails is a failed try: the event is released as
// "Retry" (a held group body stays "Hold"), its moment moved on by the retry
// delay, the body kept in "FaxOut\"; it is converted again once that moment
// has passed, and filed as "Error" by the queue walk when its tries are used
// up.
#pragma once

#include <cstdint>
#include <string>

#include "server/records/event_record.h"

namespace server {

// How a converted group body is handed to UpdateGroup.
struct GroupConversion {
  bool converted = false;
  std::string new_document;  // 12
  std::string owner;         // 20
  std::string group_name;    // 20
  std::string entry_id;      // 8
  int16_t api_job = 0;
  std::string old_document;  // 12
};
GroupConversion& CurrentGroupConversion();

// One step: the first event in key 0 order that SelectForConversion
// accepts and StartConversion converts; then its group, if it has one.
void ConvertEvents();

// True for a kind-1 event with ready 0 that is not exactly "Hold" (a held
// group event is converted all the same), is claimed by no other server,
// and, after a failed conversion, whose retry moment has passed.
bool SelectForConversion(const records::EventForm& form);
// SelectForConversion but for the moment: the event is converted once its
// retry moment (if it has one) has passed.
bool AwaitsConversion(const records::EventForm& form);

// Claims, converts and releases the event; true when it was converted.
bool StartConversion(records::EventForm& form);

// Every event whose document is the group's old body gets the new one,
// ready (when it has no cover page of its own), "Ready" (unless "Hold")
// and kind 1.
void UpdateGroup(const GroupConversion& group, const records::EventForm& form);

}  // namespace server
