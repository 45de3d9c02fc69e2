// FormatSettings: the platform's own date and number formats, which the text conversions of the
// dataset framework read (a date field's text, a float field's text). The date library keeps the
// short date format in step with its own date format code. Header-only and free of other includes
// of the project, so that the core can set it too.
#pragma once

#include <string>

namespace sorvel {

struct FormatSettings {
  // d, dd, M, MM, yy and yyyy stand for the parts of a date; "/" for DateSeparator; anything else
  // is written as it stands.
  std::string ShortDateFormat = "MM/dd/yyyy";
  char DateSeparator = '/';
  char DecimalSeparator = '.';
  char ThousandsSeparator = ',';
  // A two-digit year read from a text lands in the hundred years that start this many years
  // before the current year; 0 leaves two-digit years as they are (years 0 to 99).
  int TwoDigitYearCenturyWindow = 50;
};

inline FormatSettings format_settings;

}  // namespace sorvel
