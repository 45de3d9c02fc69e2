// date_conversions: day numbers to and from stored and display texts.
#include <string>

#include "dates/TimeDate.h"
#include "dates/date_formats.h"
#include "dates/day_numbers.h"

namespace sorvel {
namespace {

using dates::Chars;
using dates::DateTextBuilder;
using dates::PartValue;

// Sets CenturyOn for a scope and restores it, also when the scope is left early.
class CenturyFor {
 public:
  explicit CenturyFor(bool on) : previous_(date_settings.CenturyOn) {
    date_settings.CenturyOn = on;
  }
  ~CenturyFor() { date_settings.CenturyOn = previous_; }
  CenturyFor(const CenturyFor&) = delete;
  CenturyFor& operator=(const CenturyFor&) = delete;

 private:
  bool previous_;
};

}  // namespace

// A text shorter than 8 characters leaves blanks in its last parts, and PartValue turns a part
// ending in a blank into 0. No month or day is 0, so DayNumber answers kNoDate for short and empty
// texts.
double DtosToDayNumber(const std::string& text) {
  char stored[kStoredDateLength] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  text.copy(stored, kStoredDateLength);
  const std::string_view view(stored, kStoredDateLength);
  return DayNumber(PartValue(view.substr(0, 4)), PartValue(view.substr(4, 2)),
                   PartValue(view.substr(6, 2)));
}

std::string DayNumberToDtos(double day_number) {
  if (!dates::IsValidDayNumber(day_number)) return std::string(kStoredDateLength, ' ');
  const dates::CalendarDate date = dates::CalendarDateOf(day_number);
  DateTextBuilder stored;
  stored.AddDigits(date.year, 4);
  stored.AddDigits(date.month, 2);
  stored.AddDigits(date.day, 2);
  return std::string(stored.view());
}

std::string DayNumberToDisplay(double day_number) {
  if (!dates::IsValidDayNumber(day_number)) return EmptyDateText(date_settings.DateFormatCode);
  const dates::CalendarDate date = dates::CalendarDateOf(day_number);
  DateTextBuilder month, day, year;
  month.AddDigits(date.month, 2);
  day.AddDigits(date.day, 2);
  if (date_settings.CenturyOn) {
    year.AddDigits(date.year, 4);
  } else {
    // The century is lost here: 1924 and 2024 both show as 24.
    year.AddDigits(date.year % 100, 2);
  }
  return dates::JoinDateParts(dates::DateFormatOf(date_settings.DateFormatCode), month.view(),
                              day.view(), year.view());
}

std::string DayNumberToCenturyDisplay(double day_number) {
  CenturyFor four_digit_years(true);
  return DayNumberToDisplay(day_number);
}

double DisplayToDayNumber(const std::string& text) {
  std::string american(dates::UpToDateLimit(text));
  {
    // Characters 7 to 10 are read below as the whole year, so a year left at two digits, such as
    // 24, would count as the year 24. The inner scope puts the setting back as soon as the
    // conversion is done.
    CenturyFor four_digit_years(true);
    ToAmericanDate(american);
  }
  return DayNumber(PartValue(Chars(american, 7, 10)), PartValue(Chars(american, 1, 2)),
                   PartValue(Chars(american, 4, 5)));
}

std::string DateToDtos(const std::string& text) {
  std::string american(dates::UpToDateLimit(text));
  ToAmericanDate(american);
  // The empty date is stored as blanks, not as a century in front of blanks.
  if (dates::IsEmptyAmerican(american)) return std::string(kStoredDateLength, ' ');
  const std::string_view year = Chars(american, 7, 10);
  DateTextBuilder stored;
  // A two-digit year takes its century from EpochYear: with 1950, 03/15/24 gives 20 and then 24,
  // stored as 20240315.
  if (year.size() == 2) dates::AddCenturyDigits(stored, year);
  // The count includes century digits already in the builder, so a completed year gets no zeros,
  // while 987 becomes 0987 and month and day keep their places.
  for (size_t n = year.size() + stored.view().size(); n < 4; ++n) stored.Add('0');
  stored.Add(year);
  stored.Add(Chars(american, 1, 2));
  stored.Add(Chars(american, 4, 5));
  // A field holds exactly 8 characters, whatever the text was.
  std::string result = stored.text(kStoredDateLength);
  // Blanks fill the end when the American text was too short to have a month or a day.
  result.resize(kStoredDateLength, ' ');
  return result;
}

}  // namespace sorvel
