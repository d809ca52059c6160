#include "platform/dos/dos_clock.h"

#include <chrono>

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

// The calendar is C++'s own (<chrono>): days since the epoch, weekdays and
// month lengths, for every moment the DOS layer and its callers carry.
namespace {

using Centiseconds = std::chrono::duration<int64_t, std::centi>;

std::chrono::sys_days DayOf(int year, int month, int day) {
  return std::chrono::sys_days{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} / 1} +
         std::chrono::days{day - 1};
}

}  // namespace

int DaysInMonth(int year, int month) {
  if (month < 1 || month > 12) return 31;
  const std::chrono::year_month_day_last last{std::chrono::year{year} /
                                              std::chrono::month{static_cast<unsigned>(month)} / std::chrono::last};
  return static_cast<int>(static_cast<unsigned>(last.day()));
}

int DayOfWeek(int year, int month, int day) {
  if (month < 1 || month > 12) return 0;
  return static_cast<int>(std::chrono::weekday{DayOf(year, month, day)}.c_encoding());  // 0 = Sunday
}

int64_t SecondsSince1980(const DateTime& t) {
  const auto day = DayOf(t.year, t.month, t.day) - DayOf(1980, 1, 1);
  return std::chrono::duration_cast<std::chrono::seconds>(day).count() + (int64_t{t.hour} * 60 + t.minute) * 60 +
         t.second;
}

DateTime AddHundredths(const DateTime& t, int64_t hundredths) {
  using namespace std::chrono;
  const auto moment = DayOf(t.year, t.month, t.day) + hours{t.hour} + minutes{t.minute} + seconds{t.second} +
                      Centiseconds{t.hundredths} + Centiseconds{hundredths};
  const sys_days day = floor<days>(moment);
  const year_month_day date{day};
  const hh_mm_ss<Centiseconds> clock{moment - day};
  DateTime r;
  r.year = static_cast<int>(date.year());
  r.month = static_cast<int>(static_cast<unsigned>(date.month()));
  r.day = static_cast<int>(static_cast<unsigned>(date.day()));
  r.hour = static_cast<int>(clock.hours().count());
  r.minute = static_cast<int>(clock.minutes().count());
  r.second = static_cast<int>(clock.seconds().count());
  r.hundredths = static_cast<int>(clock.subseconds().count());
  r.day_of_week = static_cast<int>(weekday{day}.c_encoding());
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
