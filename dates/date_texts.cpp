// date_texts: display text and American text, and the empty forms of both.
#include <cstring>
#include <string>
#include <string_view>

#include "dates/TimeDate.h"
#include "dates/date_formats.h"

namespace sorvel {

using dates::DateFormat;
using dates::DateParts;
using dates::DateTextBuilder;
using dates::PartOrder;

// The pattern code is a parameter, not read from the settings, because ToAmericanDate and
// ValidateDate need the blank American form (code 0) whatever pattern is on display. The year's
// blanks follow CenturyOn, so an empty date is as wide as a filled one.
std::string EmptyDateText(uint8_t code) {
  const std::string_view year_blank = date_settings.CenturyOn ? "    " : "  ";
  return dates::JoinDateParts(dates::DateFormatOf(code), "  ", "  ", year_blank);
}

// Reads exactly kStoredDateLength characters, so `stored` needs no terminator, and writes none to
// `display`: the returned length is the only mark of the end. Digits are rearranged without a
// calendar check.
size_t StoredToDisplayText(const char* stored, char* display) {
  const std::string_view text(stored, kStoredDateLength);
  std::string_view month = "  ", day = "  ", year = date_settings.CenturyOn ? "    " : "  ";
  bool digits = true, blanks = true;
  for (const char c : text) {
    digits = digits && c >= '0' && c <= '9';
    blanks = blanks && c == ' ';
  }
  if (digits) {
    month = text.substr(4, 2);
    day = text.substr(6, 2);
    // The stored year has four digits; without the century, 19870412 shows only 87.
    year = date_settings.CenturyOn ? text.substr(0, 4) : text.substr(2, 2);
  } else if (!blanks) {
    // A mix of digits and other characters clears both flags. The 0 is returned before anything is
    // written and differs from a blank date, which still yields its separators.
    return 0;
  }
  // At most 2 + 1 + 2 + 1 + 4 characters.
  const DateFormat& format = dates::DateFormatOf(date_settings.DateFormatCode);
  char* out = display;
  for (const std::string_view part : dates::InPatternOrder(format, month, day, year)) {
    if (out != display) *out++ = format.separator;
    std::memcpy(out, part.data(), part.size());
    out += part.size();
  }
  return static_cast<size_t>(out - display);
}

// Accepts both year widths whatever CenturyOn says. `stored` is written only after the last check,
// so a refused text leaves it untouched; on success it receives eight characters and no
// terminator.
bool DisplayToStoredText(std::string_view display, char* stored) {
  // Four-digit years, or two that take their century from the epoch year.
  constexpr size_t kPartsLength = 6;  // months, days and the two separators
  if (display.size() != kPartsLength + 4 && display.size() != kPartsLength + 2) return false;
  const size_t year_length = display.size() - kPartsLength;
  const DateFormat& format = dates::DateFormatOf(date_settings.DateFormatCode);
  const bool year_first = format.order == PartOrder::kYearMonthDay;
  // Separators sit at 4 and 7 in 2023-04-12, but at 2 and 5 in 04/12/2023. The second is three
  // places after the first in either case, since the middle part is two characters wide.
  const size_t first_separator = year_first ? year_length : 2;
  if (display[first_separator] != format.separator ||
      display[first_separator + 3] != format.separator) {
    return false;
  }
  const std::string_view first = display.substr(0, first_separator);
  const std::string_view second = display.substr(first_separator + 1, 2);
  const std::string_view third = display.substr(first_separator + 4);
  std::string_view year = third, month = first, day = second;
  if (year_first) year = first, month = second, day = third;
  if (format.order == PartOrder::kDayMonthYear) day = first, month = second;
  if (!dates::AllDigits(year) || !dates::AllDigits(month) || !dates::AllDigits(day)) return false;
  int year_value = dates::PartValue(year);
  if (year_length == 2) year_value += dates::CenturyOfYear(year);
  // The day number itself is not kept: DayNumber serves as the calendar check, giving kNoDate for
  // April 31 or for February 29 in a common year.
  const double day_number = DayNumber(year_value, dates::PartValue(month), dates::PartValue(day));
  if (year_value < 1 || year_value > 9999 || day_number == kNoDate) return false;
  DateTextBuilder year_digits;
  // The year is written from its value, not copied from the text, because a two-digit year has
  // gained its century by now.
  year_digits.AddDigits(year_value, 4);
  std::memcpy(stored, year_digits.view().data(), 4);
  std::memcpy(stored + 4, month.data(), 2);
  std::memcpy(stored + 6, day.data(), 2);
  return true;
}

int CenturyOf(const std::string& year_text) { return dates::CenturyOfYear(year_text); }

// Only a two-digit year takes its century from the epoch year. Other short ones are filled with
// zeros on the left, so 987 becomes 0987; four or more characters pass unchanged.
std::string CompleteYear(const std::string& year_text) {
  if (!date_settings.CenturyOn) return year_text;
  DateTextBuilder year;
  if (year_text.size() == 2) dates::AddCenturyDigits(year, year_text);
  for (size_t n = year_text.size() + year.view().size(); n < 4; ++n) year.Add('0');
  year.Add(year_text);
  return std::string(year.view());
}

void ToAmericanDate(std::string& text) {
  if (text.size() > kDateTextLimit) text.resize(kDateTextLimit);
  char separator = 0;
  // The separator is looked for in the text, not taken from the settings, so 12.04.2023 is also
  // read under a pattern that uses slashes. The order of the parts still comes from the settings.
  for (char candidate : {'/', '-', '.'}) {
    if (text.find(candidate) != std::string::npos) {
      separator = candidate;
      break;
    }
  }
  // Text without a separator is left as it is; ValidateDate then refuses it, since IsValidAmerican
  // wants slashes at positions 2 and 5.
  if (separator == 0) return;

  const DateParts parts = dates::SplitDateText(dates::UpToNul(text), separator);
  if (parts.AllEmpty()) {
    text = EmptyDateText(0);
    return;
  }
  std::string_view month = parts.first, day = parts.second, year = parts.third;
  // Under day-month-year, 12.04.2023 has 12 as its day and becomes 04/12/2023.
  switch (dates::DateFormatOf(date_settings.DateFormatCode).order) {
    case PartOrder::kMonthDayYear:
      break;
    case PartOrder::kYearMonthDay:
      year = parts.first, month = parts.second, day = parts.third;
      break;
    case PartOrder::kDayMonthYear:
      day = parts.first, month = parts.second, year = parts.third;
      break;
  }
  DateTextBuilder american;
  american.AddPadded(month, 2);
  american.Add('/');
  american.AddPadded(day, 2);
  american.Add('/');
  american.AddYear(year);
  text = american.text(kDateTextLimit);
}

// The way back from ToAmericanDate. It splits at slashes only and takes the parts as month, day,
// year, so the text must already be in American form, as it is when ValidateDate calls it.
void ToDisplayDate(std::string& text) {
  if (text.size() > kDateTextLimit) text.resize(kDateTextLimit);
  const DateParts parts = dates::SplitDateText(dates::UpToNul(text), '/');
  if (parts.AllEmpty()) {
    text = EmptyDateText(date_settings.DateFormatCode);
    return;
  }
  DateTextBuilder month, day, year;
  month.AddPadded(parts.first, 2);
  day.AddPadded(parts.second, 2);
  year.AddYear(parts.third);
  DateTextBuilder display;
  dates::AddDateParts(display, dates::DateFormatOf(date_settings.DateFormatCode), month.view(),
                      day.view(), year.view());
  text = display.text(kDateTextLimit);
}

}  // namespace sorvel
