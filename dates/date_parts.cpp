// date_parts: the weekday, month, day and year of a day number and of a display text.
#include <cstdint>
#include <string>

#include "dates/TimeDate.h"
#include "dates/date_formats.h"
#include "dates/day_numbers.h"

namespace sorvel {
namespace {

int FloorDiv(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int FloorMod(int a, int b) { return a - FloorDiv(a, b) * b; }

std::string AmericanOf(const std::string& text) {
  std::string american(dates::UpToDateLimit(text));
  ToAmericanDate(american);
  return american;
}

}  // namespace

DayParts DatePartsOf(double day_number) {
  if (!dates::IsValidDayNumber(day_number)) return {};
  const dates::CalendarDate date = dates::CalendarDateOf(day_number);
  // Day number 0 was a Monday; counted from Sunday as 1.
  const int64_t whole_days = static_cast<int64_t>(day_number);
  return {date.year, date.month, date.day, static_cast<int>((whole_days + 1) % 7) + 1};
}

int DayOfWeek(const std::string& text) {
  const std::string american = AmericanOf(text);
  int month = dates::PartValue(dates::Chars(american, 1, 2));
  const int day = dates::PartValue(dates::Chars(american, 4, 5));
  int year;
  if (american.size() == 8) {
    const std::string_view two_digits = dates::Chars(american, 7, 8);
    year = dates::PartValue(two_digits) + dates::CenturyOfYear(two_digits);
  } else {
    year = dates::PartValue(dates::Chars(american, 7, 10));
  }
  // Zeller's congruence counts January and February as months 13 and 14 of the year before.
  if (month == 1 || month == 2) {
    month += 12;
    --year;
  }
  const int k = FloorMod(year, 100);
  const int j = FloorDiv(year, 100);
  const int h = FloorMod(
      day + FloorDiv(26 * month + 26, 10) + k + FloorDiv(k, 4) + FloorDiv(j, 4) - 2 * j, 7);
  return h == 0 ? 7 : h;
}

int MonthOf(const std::string& text) {
  return dates::PartValue(dates::Chars(AmericanOf(text), 1, 2));
}

int DayOf(const std::string& text) {
  return dates::PartValue(dates::Chars(AmericanOf(text), 4, 5));
}

int YearOf(const std::string& text) {
  const std::string american = AmericanOf(text);
  return dates::PartValue(dates::Chars(american, 7, american.size()));
}

}  // namespace sorvel
