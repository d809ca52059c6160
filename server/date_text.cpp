#include "server/date_text.h"

#include "server/server_settings.h"

namespace server {

using dos::TwoDigits;

std::string DateText(const dos::DateTime& moment) {
  const std::string day = TwoDigits(moment.day);
  const std::string month = TwoDigits(moment.month);
  const std::string year = TwoDigits(moment.year % 100);
  if (Settings().date_order >= 1) return day + "." + month + "." + year;
  return month + "/" + day + "/" + year;
}

std::string TimeText(const dos::DateTime& moment) {
  return TwoDigits(moment.hour) + ":" + TwoDigits(moment.minute);
}

std::string DateTimeStamp(const dos::DateTime& moment) {
  return DateText(moment) + " " + TimeText(moment) + ":" + TwoDigits(moment.second);
}

std::string DateTimeStamp() { return DateTimeStamp(dos::Now()); }
std::string DateText() { return DateText(dos::Now()); }
std::string TimeText() { return TimeText(dos::Now()); }

}  // namespace server
