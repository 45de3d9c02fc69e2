// date_texts: display text and American text, and the empty forms of both.
#include <string>

#include "dates/TimeDate.h"
#include "dates/date_formats.h"

namespace sorvel {

using dates::DateFormat;
using dates::DateParts;
using dates::PartOrder;

std::string EmptyDateText(uint8_t code) {
  const DateFormat& format = dates::DateFormatOf(code);
  const std::string year_blank(date_settings.CenturyOn ? 4 : 2, ' ');
  return dates::JoinDateParts(format, "  ", "  ", year_blank);
}

int CenturyOf(const std::string& year_text) {
  const int value = dates::PartValue(dates::Chars(year_text, 1, 2));
  const int epoch = date_settings.EpochYear;
  return epoch / 100 * 100 + (value < epoch % 100 ? 100 : 0);
}

std::string CompleteYear(const std::string& year_text) {
  if (!date_settings.CenturyOn) return year_text;
  std::string year = year_text;
  if (year.size() == 2) year = std::to_string(CenturyOf(year)).substr(0, 2) + year;
  if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
  return year;
}

void ToAmericanDate(std::string& text) {
  dates::CutToDateLimit(text);
  char separator = 0;
  for (char candidate : {'/', '-', '.'}) {
    if (text.find(candidate) != std::string::npos) {
      separator = candidate;
      break;
    }
  }
  if (separator == 0) return;
  dates::CutAtNul(text);

  DateParts parts = dates::SplitDateText(text, separator);
  if (parts.AllEmpty()) {
    text = EmptyDateText(0);
    return;
  }
  std::string a = dates::PadTwo(parts.first), b = dates::PadTwo(parts.second),
              c = dates::PadTwo(parts.third);
  std::string month = a, day = b, year = c;
  switch (dates::DateFormatOf(date_settings.DateFormatCode).order) {
    case PartOrder::kMonthDayYear: break;
    case PartOrder::kYearMonthDay: year = a, month = b, day = c; break;
    case PartOrder::kDayMonthYear: day = a, month = b, year = c; break;
  }
  text = (month + "/" + day + "/" + CompleteYear(year)).substr(0, kDateTextLimit);
}

void ToDisplayDate(std::string& text) {
  dates::CutToDateLimit(text);
  dates::CutAtNul(text);
  DateParts parts = dates::SplitDateText(text, '/');
  if (parts.AllEmpty()) {
    text = EmptyDateText(date_settings.DateFormatCode);
    return;
  }
  const DateFormat& format = dates::DateFormatOf(date_settings.DateFormatCode);
  text = dates::JoinDateParts(format, dates::PadTwo(parts.first), dates::PadTwo(parts.second),
                              CompleteYear(dates::PadTwo(parts.third)))
             .substr(0, kDateTextLimit);
}

}  // namespace sorvel
