// date_conversions: day numbers to and from stored and display texts.
#include <cstdio>
#include <string>

#include "dates/TimeDate.h"
#include "dates/date_formats.h"
#include "dates/day_numbers.h"

namespace sorvel {
namespace {

std::string Digits(int value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
  return buffer;
}

// Sets CenturyOn for a scope and restores it, also when the scope is left early.
class CenturyFor {
 public:
  explicit CenturyFor(bool on) : previous_(date_settings.CenturyOn) { date_settings.CenturyOn = on; }
  ~CenturyFor() { date_settings.CenturyOn = previous_; }
  CenturyFor(const CenturyFor&) = delete;
  CenturyFor& operator=(const CenturyFor&) = delete;

 private:
  bool previous_;
};

}  // namespace

double DtosToDayNumber(const std::string& text) {
  std::string stored = text.substr(0, kStoredDateLength);
  stored.resize(kStoredDateLength, ' ');
  return DayNumber(dates::PartValue(dates::Chars(stored, 1, 4)),
                   dates::PartValue(dates::Chars(stored, 5, 6)),
                   dates::PartValue(dates::Chars(stored, 7, 8)));
}

std::string DayNumberToDtos(double day_number) {
  if (!dates::IsValidDayNumber(day_number)) return std::string(kStoredDateLength, ' ');
  dates::CalendarDate date = dates::CalendarDateOf(day_number);
  return Digits(date.year, 4) + Digits(date.month, 2) + Digits(date.day, 2);
}

std::string DayNumberToDisplay(double day_number) {
  if (!dates::IsValidDayNumber(day_number)) return EmptyDateText(date_settings.DateFormatCode);
  dates::CalendarDate date = dates::CalendarDateOf(day_number);
  std::string year =
      date_settings.CenturyOn ? Digits(date.year, 4) : Digits(date.year % 100, 2);
  return dates::JoinDateParts(dates::DateFormatOf(date_settings.DateFormatCode),
                              Digits(date.month, 2), Digits(date.day, 2), year);
}

double DisplayToDayNumber(const std::string& text) {
  std::string american = text;
  {
    CenturyFor four_digit_years(true);
    ToAmericanDate(american);
  }
  return DayNumber(dates::PartValue(dates::Chars(american, 7, 10)),
                   dates::PartValue(dates::Chars(american, 1, 2)),
                   dates::PartValue(dates::Chars(american, 4, 5)));
}

std::string DateToDtos(const std::string& text) {
  std::string american = text;
  ToAmericanDate(american);
  // The empty date is stored as blanks, not as a century in front of blanks.
  if (dates::IsEmptyAmerican(american)) return std::string(kStoredDateLength, ' ');
  std::string year(dates::Chars(american, 7, 10));
  if (year.size() == 2) year = std::to_string(CenturyOf(year)).substr(0, 2) + year;
  if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
  std::string stored =
      year + std::string(dates::Chars(american, 1, 2)) + std::string(dates::Chars(american, 4, 5));
  // A field holds exactly 8 characters, whatever the text was.
  stored.resize(kStoredDateLength, ' ');
  return stored;
}

}  // namespace sorvel
