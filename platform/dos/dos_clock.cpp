#include "platform/dos/dos_clock.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <sys/time.h>

namespace dos {

DateTime Now() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  tm local{};
  time_t seconds = tv.tv_sec;
  localtime_r(&seconds, &local);
  DateTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  t.hundredths = static_cast<int>(tv.tv_usec / 10000);
  t.day_of_week = local.tm_wday;
  return t;
}

uint16_t PackDate(const DateTime& t) {
  int year = t.year < 1980 ? 1980 : (t.year > 2107 ? 2107 : t.year);
  return static_cast<uint16_t>(((year - 1980) << 9) | ((t.month & 15) << 5) | (t.day & 31));
}

uint16_t PackTime(const DateTime& t) {
  return static_cast<uint16_t>(((t.hour & 31) << 11) | ((t.minute & 63) << 5) | ((t.second / 2) & 31));
}

uint32_t PackDateTime(const DateTime& t) {
  return (static_cast<uint32_t>(PackDate(t)) << 16) | PackTime(t);
}

DateTime UnpackDateTime(uint16_t date, uint16_t time) {
  DateTime t;
  t.year = 1980 + (date >> 9);
  t.month = (date >> 5) & 15;
  t.day = date & 31;
  t.hour = time >> 11;
  t.minute = (time >> 5) & 63;
  t.second = (time & 31) * 2;
  t.hundredths = 0;
  t.day_of_week = (t.month >= 1 && t.month <= 12 && t.day >= 1) ? DayOfWeek(t.year, t.month, t.day) : 0;
  return t;
}

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 31;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

int DayOfWeek(int year, int month, int day) {
  // Sakamoto's method: 0 = Sunday.
  static const int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (month < 3) year -= 1;
  return (year + year / 4 - year / 100 + year / 400 + kOffsets[(month - 1) % 12] + day) % 7;
}

namespace {

// Days since 1 January 1 (proleptic Gregorian) and back, for calendar carries.
int64_t DayNumber(int year, int month, int day) {
  int64_t y = year - (month <= 2 ? 1 : 0);
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t mp = (month + 9) % 12;
  int64_t doy = (153 * mp + 2) / 5 + day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;
}

void FromDayNumber(int64_t z, int& year, int& month, int& day) {
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2 ? 1 : 0));
}

}  // namespace

DateTime AddHundredths(const DateTime& t, int64_t hundredths) {
  int64_t total = ((static_cast<int64_t>(t.hour) * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
  total += hundredths;
  int64_t days = DayNumber(t.year, t.month, t.day);
  const int64_t kPerDay = 24LL * 60 * 60 * 100;
  int64_t carry = total >= 0 ? total / kPerDay : -((-total + kPerDay - 1) / kPerDay);
  total -= carry * kPerDay;
  days += carry;
  DateTime r;
  FromDayNumber(days, r.year, r.month, r.day);
  r.hundredths = static_cast<int>(total % 100);
  total /= 100;
  r.second = static_cast<int>(total % 60);
  total /= 60;
  r.minute = static_cast<int>(total % 60);
  r.hour = static_cast<int>(total / 60);
  r.day_of_week = DayOfWeek(r.year, r.month, r.day);
  return r;
}

DateTime AddSeconds(const DateTime& t, int64_t seconds) { return AddHundredths(t, seconds * 100); }

int CountryDateFormat() {
  const char* env = std::getenv("DOS_DATEFMT");
  if (env != nullptr && env[0] >= '0' && env[0] <= '2' && env[1] == 0) return env[0] - '0';
  // The locale's date format: whichever of day, month and year comes first.
  std::setlocale(LC_TIME, "");
  const char* fmt = nl_langinfo(D_FMT);
  int order = 0;
  if (fmt != nullptr) {
    for (const char* p = fmt; *p; ++p) {
      if (*p != '%' || p[1] == 0) continue;
      char c = p[1];
      if (c == 'd' || c == 'e') { order = 1; break; }
      if (c == 'm' || c == 'b') { order = 0; break; }
      if (c == 'y' || c == 'Y') { order = 2; break; }
      if (c == 'D') { order = 0; break; }
      if (c == 'F') { order = 2; break; }
    }
  }
  std::setlocale(LC_TIME, "C");
  return order;
}

int FullYear(int year) {
  if (year >= 100) return year;
  if (year < 0) return year;
  return year >= 80 ? 1900 + year : 2000 + year;
}

std::string TwoDigits(int value) {
  if (value < 0) value = -value;
  value %= 100;
  std::string s(2, '0');
  s[0] = static_cast<char>('0' + value / 10);
  s[1] = static_cast<char>('0' + value % 10);
  return s;
}

}  // namespace dos
