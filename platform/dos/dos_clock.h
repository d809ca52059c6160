// The clock, packed DOS dates and times, the country's date order and the
// year rule.
#pragma once

#include <cstdint>
#include <string>

namespace dos {

struct DateTime {
  int year = 1980;   // full year
  int month = 1;     // 1-12
  int day = 1;       // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
  int day_of_week = 2;  // 0 Sunday (1 January 1980 was a Tuesday)
};

// The host clock with hundredths (DOS functions 2Ah and 2Ch together).
DateTime Now();

// Packed DOS forms: date = (year-1980)<<9 | month<<5 | day,
// time = hour<<11 | minute<<5 | second/2. Years outside 1980-2107 are clamped.
uint16_t PackDate(const DateTime& t);
uint16_t PackTime(const DateTime& t);
// Date in the high word, time in the low word: compares in time order.
uint32_t PackDateTime(const DateTime& t);
DateTime UnpackDateTime(uint16_t date, uint16_t time);

// The moment moved on by the given number of hundredths (may be negative),
// carrying into seconds, minutes, hours and the calendar.
DateTime AddHundredths(const DateTime& t, int64_t hundredths);
DateTime AddSeconds(const DateTime& t, int64_t seconds);
int DaysInMonth(int year, int month);
int DayOfWeek(int year, int month, int day);  // 0 = Sunday
// Seconds from 1 January 1980 00:00 to the moment (hundredths left out).
int64_t SecondsSince1980(const DateTime& t);

// Country date order (DOS function 38h): 0 month first, 1 day first, 2 year
// first. DOS_DATEFMT (0, 1, 2) when set, else from the host locale's date
// format (LC_TIME), else 0.
int CountryDateFormat();

// A two-digit year text means 19yy for yy >= 80 and 20yy otherwise. Years of
// three or more digits are taken as they stand.
int FullYear(int year);

// Two decimal digits with a leading zero (0-99; larger values keep their last two).
std::string TwoDigits(int value);

}  // namespace dos
