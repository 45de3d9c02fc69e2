// day_numbers: the proleptic Gregorian calendar counted in Julian Day Numbers.
#include "dates/day_numbers.h"

#include <cmath>

#include "dates/TimeDate.h"

namespace sorvel {
namespace {

// Days before the first of each month in a common year; the thirteenth entry is the year.
constexpr int kDaysBeforeMonth[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr int kDayNumberBase = 1721425;  // day number of the day before 0001-01-01
constexpr int kLastYear = 9999;

int YearLength(int year) { return IsLeapYear(year) ? 366 : 365; }

int MonthLength(int year, int month) {
  int length = kDaysBeforeMonth[month] - kDaysBeforeMonth[month - 1];
  return month == 2 && IsLeapYear(year) ? length + 1 : length;
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DayOfYear(int year, int month, int day) {
  // There is no year 0: it would count the same days as year 1.
  if (year < 1 || month < 1 || month > 12 || day < 1) return -1;
  if (day > MonthLength(year, month)) return -1;
  int day_of_year = day + kDaysBeforeMonth[month - 1];
  return month > 2 && IsLeapYear(year) ? day_of_year + 1 : day_of_year;
}

int64_t DaysBeforeYear(int year) {
  if (year <= 1) return 0;
  int64_t n = year - 1;
  return n * 365 + n / 4 - n / 100 + n / 400;
}

double DayNumber(int year, int month, int day) {
  int day_of_year = DayOfYear(year, month, day);
  if (day_of_year < 0) return kNoDate;
  return static_cast<double>(day_of_year + DaysBeforeYear(year) + kDayNumberBase);
}

namespace dates {

bool IsValidDayNumber(double day_number) {
  // Written so that NaN is out of range too.
  return day_number >= kFirstDayNumber && day_number < kLastDayNumber + 1;
}

CalendarDate CalendarDateOf(double day_number) {
  const int days = static_cast<int>(std::trunc(day_number)) - kDayNumberBase;  // 1 is 0001-01-01
  // 400 years hold 146097 days; the estimate is off by at most one year either way.
  int year = static_cast<int>(static_cast<int64_t>(days) * 400 / 146097) + 1;
  if (year > kLastYear) year = kLastYear;
  while (year > 1 && DaysBeforeYear(year) >= days) --year;
  while (days - DaysBeforeYear(year) > YearLength(year)) ++year;
  int day_of_year = static_cast<int>(days - DaysBeforeYear(year));

  CalendarDate date;
  date.year = year;
  if (IsLeapYear(year) && day_of_year >= 60) {
    if (day_of_year == 60) return {year, 2, 29};
    --day_of_year;
  }
  int month = 1;
  while (month < 12 && day_of_year > kDaysBeforeMonth[month]) ++month;
  date.month = month;
  date.day = day_of_year - kDaysBeforeMonth[month - 1];
  return date;
}

}  // namespace dates
}  // namespace sorvel
