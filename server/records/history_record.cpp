#include "server/records/history_record.h"

#include "server/records/event_record.h"

namespace records {

FileSpec HistoryFileSpec() {
  FileSpec file_spec;
  file_spec.record_length = kHistoryRecordLength;
  file_spec.page_size = 2048;
  Key moment;
  moment.modifiable = true;
  moment.segments = {{1, 4, kKeyExtendedType | kKeySegmented | kKeyModifiable, kTypeDate},
                     {5, 9, kKeyExtendedType | kKeyModifiable, kTypeZString}};
  file_spec.keys = {moment};
  return file_spec;
}

std::vector<uint8_t> EncodeHistory(const server::DeviceResult& result, const EventForm& event,
                                   const dos::DateTime& written) {
  std::vector<uint8_t> record(kHistoryRecordLength, 0);
  Bytes r(record);
  PutDate(r, kHistDate, {written.day, written.month, written.year});
  PutText(r, kHistTime, TimeOfDayText(written));
  PutText(r, kHistStatus, result.status);
  PutText(r, kHistFaxNumber, result.fax_number);
  PutInt(r, kHistDuration, result.duration);
  PutText(r, kHistOwner, event.owner);
  PutText(r, kHistRecipient, event.recipient);
  PutText(r, kHistSenderName, event.sender_name);
  PutText(r, kHistCompany, event.company);
  PutInt(r, kHistPages, result.pages);
  PutText(r, kHistDocument, event.document);
  return record;
}

}  // namespace records
