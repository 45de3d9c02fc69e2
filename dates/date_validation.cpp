// date_validation: checking and normalising a date as a user typed it.
#include <string>

#include "dates/TimeDate.h"
#include "dates/date_formats.h"

namespace sorvel {
namespace {

// The longest day of each month; February's 29th is checked against the year afterwards.
constexpr int kLongestMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Only digits count: a sign would pass as a number and end up in the stored field.
bool ReadDigits(std::string_view text, int& value) {
  if (!dates::AllDigits(text)) return false;
  value = dates::PartValue(text);
  return true;
}

bool IsValidAmerican(const std::string& american) {
  if (american.size() != 8 && american.size() != 10) return false;
  if (american[2] != '/' || american[5] != '/') return false;
  int month = 0, day = 0, year = 0;
  if (!ReadDigits(dates::Chars(american, 1, 2), month) ||
      !ReadDigits(dates::Chars(american, 4, 5), day) ||
      !ReadDigits(dates::Chars(american, 7, american.size()), year)) {
    return false;
  }
  if (month < 1 || month > 12 || day < 1 || day > kLongestMonth[month - 1]) return false;
  if (american.size() == 8) year += dates::CenturyOfYear(dates::Chars(american, 7, 8));
  if (year < 1) return false;  // there is no year 0
  return !(month == 2 && day == 29 && !IsLeapYear(year));
}

}  // namespace

bool ValidateDate(std::string& text) {
  std::string american(dates::UpToDateLimit(dates::TrimControls(text)));
  ToAmericanDate(american);

  if (american != EmptyDateText(0)) {
    if (!IsValidAmerican(american)) return false;
    if (american.size() == 10 && !date_settings.CenturyOn) american.erase(6, 2);
  }
  if (date_settings.DateFormatCode != 0) ToDisplayDate(american);
  text = american;
  return true;
}

}  // namespace sorvel
