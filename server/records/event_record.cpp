#include "server/records/event_record.h"

#include <string>

#include "platform/dos/dos_clock.h"

namespace records {
namespace {

// Value of the decimal digits of text[from, from + count); 0 when any of
// them is missing or no digit.
int DigitsAt(std::string_view text, size_t from, size_t count) {
  if (from + count > text.size()) return 0;
  int value = 0;
  for (size_t i = from; i < from + count; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

FileSpec EventFileSpec() {
  constexpr uint16_t kSegmentedModifiable = kKeyExtendedType | kKeySegmented | kKeyModifiable;
  FileSpec file_spec;
  file_spec.record_length = kEventRecordLength;
  file_spec.page_size = 2048;
  Key order;
  order.modifiable = true;
  order.segments = {
      {1, 2, kSegmentedModifiable, kTypeInteger},
      {3, 4, kSegmentedModifiable, kTypeDate},
      {7, 9, kSegmentedModifiable, kTypeZString},
      {16, 21, kKeyExtendedType | kKeyModifiable, kTypeZString},
  };
  Key document;
  document.duplicates = true;
  document.modifiable = true;
  document.segments = {{174, 13, kKeyExtendedType | kKeyModifiable | kKeyDuplicates, kTypeZString}};
  file_spec.keys = {order, document};
  return file_spec;
}

std::vector<uint8_t> EventCreateSpec() { return EncodeCreateSpec(EventFileSpec()); }

EventKey KeyOf(const EventForm& form) { return EventKey{form.queue_order, form.date, form.time, form.owner}; }

Date EventDateOf(std::string_view date_text) {
  Date date;
  date.day = DigitsAt(date_text, 0, 2);
  date.month = DigitsAt(date_text, 3, 2);
  // The last two digits of the year part, so "01/02/2003" reads as 03.
  const size_t year_end = date_text.size() > 8 ? date_text.size() : 8;
  date.year = dos::FullYear(DigitsAt(date_text, year_end - 2, 2));
  return date;
}

std::string EventDateText(const Date& date) {
  return dos::TwoDigits(date.day) + "/" + dos::TwoDigits(date.month) + "/" + dos::TwoDigits(date.year % 100);
}

std::string TimeOfDayText(const dos::DateTime& t) {
  return dos::TwoDigits(t.hour) + ":" + dos::TwoDigits(t.minute) + ":" + dos::TwoDigits(t.second);
}

std::array<uint8_t, kEventKeyLength> EventKeyBytes(const EventKey& key) {
  std::array<uint8_t, kEventKeyLength> bytes{};
  Bytes out(bytes);
  PutInt(out, kEventQueueOrder, key.queue_order);
  PutDate(out, kEventDate, EventDateOf(key.date));
  PutText(out, kEventSendTime, key.time);
  PutText(out, kEventOwner, key.owner);
  return bytes;
}

}  // namespace records
