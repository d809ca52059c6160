#include "server/conversion_step.h"

#include "platform/dos/dos_clock.h"
#include "server/console.h"
#include "server/conversion.h"
#include "server/outgoing.h"
#include "server/records/doc_tracking.h"
#include "server/records/event_queue.h"
#include "server/records/record_manager.h"
#include "server/server_log.h"
#include "server/server_settings.h"

namespace server {
namespace {

using records::EventForm;
using records::StatusWords;

// Held: the status with its trailing blanks cut is "Hold" (the DOS client
// writes the word padded to its field).
bool IsHold(const EventForm& form) {
  std::string_view status = form.status;
  while (!status.empty() && status.back() == ' ') status.remove_suffix(1);
  return status == StatusWords[records::kStatusHold];
}

int PartOf(const std::string& text, size_t at) {
  int value = 0;
  for (size_t i = at; i < at + 2 && i < text.size(); ++i)
    if (text[i] >= '0' && text[i] <= '9') value = value * 10 + (text[i] - '0');
  return value;
}

// The event's moment (dd.mm.yy, hh:mm) has passed.
bool MomentPassed(const EventForm& form) {
  dos::DateTime moment;
  moment.day = PartOf(form.date, 0);
  moment.month = PartOf(form.date, 3);
  moment.year = dos::FullYear(PartOf(form.date, 6));
  moment.hour = PartOf(form.time, 0);
  moment.minute = PartOf(form.time, 3);
  return dos::PackDateTime(moment) < dos::PackDateTime(dos::Now());
}

// A conversion that failed is a failed try: the claim is given up, the
// event shows "Retry" and waits the retry delay before it is converted
// again; once its tries are used up the queue walk files it as "Error".
void ConversionFailed(EventForm& form) {
  PrintLine("Error Converting " + form.document);
  if (!records::FindEvent("Convert Error", records::KeyOf(form))) return;
  records::LoadEvent(form);
  if (!IsHold(form)) form.status = StatusWords[records::kStatusRetry];
  form.slave_number = 0;
  ++form.retry_count;
  records::UpdateEvent(form, records::kEventRetry);
  records::ShowEvent(form);
}

}  // namespace

GroupConversion& CurrentGroupConversion() {
  static GroupConversion group;
  return group;
}

void ConvertEvents() {
  if (!records::OpenEventFile()) return;
  // The walk shares the pass's view of the queue with the lines' walks, so
  // a queue with nothing to convert is not read again for every drive.
  uint16_t status = ConversionWalkFirst();
  if (LogRecordStatus("Convert 28", status)) return;
  EventForm form;
  bool converted = false;
  // A conversion that failed has read and stored its event again (most
  // often under a later moment): the walk goes on from there in the file,
  // as a walk of the file alone would, without the view.
  bool moved = false;
  while (status == records::kSuccess) {
    records::LoadEvent(form);
    if (SelectForConversion(form)) {
      if (StartConversion(form)) {
        converted = true;
        break;
      }
      moved = true;
    }
    status = moved ? records::EventFileCall(records::kOpGetNext, 0) : ConversionWalkNext();
  }
  if (!converted) {
    if (status != records::kEndOfFile) LogRecordStatus("Convert 28", status);
    return;
  }
  if (!form.group_name.empty()) {
    PrintLine("UpdateGroup");
    UpdateGroup(CurrentGroupConversion(), form);
  }
}

bool AwaitsConversion(const EventForm& form) {
  const int claim = form.slave_number & 0xFF;
  return (!IsHold(form) || !form.group_name.empty()) && (claim == 0 || claim == Settings().server_number) &&
         form.kind == 1 && form.ready == 0;
}

bool SelectForConversion(const EventForm& form) {
  return AwaitsConversion(form) && (form.retry_count == 0 || MomentPassed(form));
}

bool StartConversion(EventForm& form) {
  if (!records::FindEvent("Convert Start", records::KeyOf(form))) return false;
  // The walk read the event without a lock; the copy read under it decides.
  EventForm locked;
  records::LoadEvent(locked);
  if (!SelectForConversion(locked)) {
    LogRecordStatus("Convert Start", records::EventFileCall(records::kOpUnlock, 0));
    return false;
  }
  form = locked;
  if (!IsHold(form)) form.status = StatusWords[records::kStatusConverting];
  form.slave_number = Settings().server_number;
  if (!records::UpdateEvent(form, records::kEventUpdate)) return false;
  records::ShowEvent(form);

  const std::string old_document = form.document;
  int16_t pages = 0;
  if (!MakeConvert(form.owner, form.user_number, false, pages, form.document)) {
    form.document = old_document;
    ConversionFailed(form);
    return false;
  }

  if (!records::FindEvent("Convert END", records::KeyOf(form))) return false;
  records::DocTrackInsert(form);
  records::DocTrackDeleteEqual(old_document);
  if (!IsHold(form)) form.status = StatusWords[records::kStatusReady];
  form.ready = 1;
  form.slave_number = 0;
  records::UpdateEvent(form, records::kEventUpdate);

  if (!form.group_name.empty()) {
    GroupConversion& group = CurrentGroupConversion();
    group.converted = true;
    group.new_document = form.document;
    group.owner = form.owner;
    group.group_name = form.group_name;
    group.entry_id = form.entry_id;
    group.api_job = form.api_job;
    group.old_document = old_document;
  }
  return true;
}

void UpdateGroup(const GroupConversion& group, const EventForm&) {
  uint16_t status = records::EventFileCall(records::kOpGetFirst, 0);
  if (LogRecordStatus("GROUP Get_first 27", status)) return;
  EventForm member;
  while (status == records::kSuccess) {
    records::LoadEvent(member);
    if (member.document == group.old_document) {
      member.document = group.new_document;
      if (member.cover_page.empty()) member.ready = 1;
      if (!IsHold(member)) member.status = StatusWords[records::kStatusReady];
      member.kind = 1;
      records::DocTrackInsert(member);
      records::UpdateEvent(member, records::kEventUpdate);
      records::DocTrackDeleteEqual(group.old_document);
    }
    status = records::EventFileCall(records::kOpGetNext, 0);
  }
  if (status != records::kEndOfFile) LogRecordStatus("GROUP Get_first 27", status);
}

}  // namespace server
