// TextConversions: the text forms of numbers and dates.
#include "platform/data/TextConversions.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/data/DatabaseError.h"

namespace sorvel {
namespace {

// Turns numbers and dates into text and back, using the separators and short date format of the
// settings passed in. Parsers trim spaces, must consume the whole remaining text, and report
// failure through ConvertError with the caller's untrimmed text. Both date directions follow
// ShortDateFormat: DateToStr walks its letters, while StrToDate collects the numbers first and
// then assigns them by the order of the format's parts.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The order of day, month and year in a short date format: "dmy", "mdy", "ymd", ...
std::string DatePartOrder(const std::string& format) {
  std::string order;
  for (char c : format) {
    const char part = UpperAscii(c) == 'D'   ? 'd'
                      : UpperAscii(c) == 'M' ? 'm'
                      : UpperAscii(c) == 'Y' ? 'y'
                                             : 0;
    if (part != 0 && order.find(part) == std::string::npos) order += part;
  }
  // A format lacking a part, such as "MM/yyyy", falls back to month, day, year, so callers can
  // rely on three distinct letters.
  return order.size() == 3 ? order : "mdy";
}

int CurrentYear() {
  int year = 0, month = 0, day = 0;
  DecodeDate(CurrentDate(), year, month, day);
  return year;
}

// Places a year typed with one or two digits in the hundred years starting at first. With current
// year 2024 and a window of 50, first is 1974: 74 becomes 1974, while 73 gives 1973, which is too
// early, and moves to 2073. Since typed digits are counted, "0073" stays year 73.
int WidenYear(int year, int digits, const FormatSettings& settings) {
  if (digits > 2 || settings.TwoDigitYearCenturyWindow <= 0) return year;
  const int first = CurrentYear() - settings.TwoDigitYearCenturyWindow;
  int widened = first / 100 * 100 + year;
  if (widened < first) widened += 100;
  return widened;
}

}  // namespace

std::string IntToStr(int64_t value) { return std::to_string(value); }

int64_t StrToInt(const std::string& text) {
  const std::string digits = TrimBlanks(text);
  int64_t value = 0;
  const char* first = digits.data();
  const char* last = digits.data() + digits.size();
  // std::from_chars accepts a leading minus but not a plus, so the plus is skipped by hand.
  if (first != last && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  // The error code covers overflow and missing digits; comparing end with last rejects trailing
  // characters, as in "12a".
  if (digits.empty() || error != std::errc() || end != last)
    ConvertError(kTextInvalidInteger, text);
  return value;
}

std::string FloatToStr(double value, const FormatSettings& settings) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  char buffer[64];
  // Fifteen significant digits hide binary rounding noise, so 0.1 + 0.2 prints as 0.3. From 1e15
  // on the exponent form keeps its zeros: 1.00000000000000E+15.
  std::snprintf(buffer, sizeof buffer, std::fabs(value) < 1e15 ? "%.15g" : "%.14E", value);
  std::string text(buffer);
  for (char& c : text) {
    if (c == '.') c = settings.DecimalSeparator;
  }
  return text;
}

double StrToFloat(const std::string& text, const FormatSettings& settings) {
  std::string number = TrimBlanks(text);
  // std::from_chars knows only "." as the point, whatever the settings. With "," as
  // DecimalSeparator, "1,5" becomes "1.5" and parses, while "1.5" is refused.
  for (char& c : number) {
    if (c == settings.DecimalSeparator)
      c = '.';
    else if (c == '.')
      c = '\x01';  // a point that is not the separator makes the text invalid
  }
  double value = 0;
  const char* first = number.data();
  const char* last = number.data() + number.size();
  if (first != last && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  // The finite check is needed because std::from_chars also accepts "inf" and "nan".
  if (number.empty() || error != std::errc() || end != last || !std::isfinite(value)) {
    ConvertError(kTextInvalidFloat, text);
  }
  return value;
}

std::string DateToStr(TDateTime date, const FormatSettings& settings) {
  int year = 0, month = 0, day = 0;
  DecodeDate(date, year, month, day);
  std::string text;
  const std::string& format = settings.ShortDateFormat;
  for (size_t i = 0; i < format.size();) {
    const char letter = UpperAscii(format[i]);
    // Repeated letters count as one part, whose length picks the padding: for 5 March 2024,
    // "MM/dd/yyyy" gives 03/05/2024 and "M/d/yy" gives 3/5/24, with "/" as DateSeparator.
    size_t run = 1;
    while (i + run < format.size() && UpperAscii(format[i + run]) == letter) ++run;
    char part[16];
    if (letter == 'D' || letter == 'M') {
      std::snprintf(part, sizeof part, run >= 2 ? "%02d" : "%d", letter == 'D' ? day : month);
      text += part;
    } else if (letter == 'Y') {
      std::snprintf(part, sizeof part, run <= 2 ? "%02d" : "%04d", run <= 2 ? year % 100 : year);
      text += part;
    } else if (format[i] == '/') {
      text.append(run, settings.DateSeparator);
    } else {
      text.append(format, i, run);
    }
    i += run;
  }
  return text;
}

TDateTime StrToDate(const std::string& text, const FormatSettings& settings) {
  const std::string trimmed = TrimBlanks(text);
  std::vector<int> numbers;
  std::vector<int> digit_counts;
  bool expect_number = true;
  for (size_t i = 0; i < trimmed.size();) {
    const char c = trimmed[i];
    if (IsDigit(c)) {
      if (!expect_number || numbers.size() == 3) ConvertError(kTextInvalidDate, text);
      size_t run = 0;
      int value = 0;
      while (i + run < trimmed.size() && IsDigit(trimmed[i + run])) {
        // Accumulation stops after five digits so a long run cannot overflow int; runs over four
        // digits are rejected below anyway.
        if (run < 5) value = value * 10 + (trimmed[i + run] - '0');
        ++run;
      }
      if (run > 4) ConvertError(kTextInvalidDate, text);
      numbers.push_back(value);
      digit_counts.push_back(static_cast<int>(run));
      expect_number = false;
      i += run;
    } else if (c == ' ') {
      // A space is skipped without counting as a separator: "1 / 2 / 2024" is read, "1 2 2024" is
      // refused.
      ++i;
    } else if (!expect_number &&
               (c == settings.DateSeparator || c == '/' || c == '-' || c == '.')) {
      expect_number = true;
      ++i;
    } else {
      ConvertError(kTextInvalidDate, text);
    }
  }
  // A number still being expected means the text was empty or ended in a separator, as in "1/2/".
  if (expect_number || numbers.size() < 2) ConvertError(kTextInvalidDate, text);

  std::string order = DatePartOrder(settings.ShortDateFormat);
  int year = 0, month = 0, day = 0;
  if (numbers.size() == 2) {
    year = CurrentYear();
    // Dropping the year keeps the order aligned with the two numbers: "dmy" becomes "dm", so
    // "24.12" is 24 December of the current year.
    order.erase(order.find('y'), 1);
  }
  for (size_t k = 0; k < numbers.size(); ++k) {
    switch (order[k]) {
      case 'd':
        day = numbers[k];
        break;
      case 'm':
        month = numbers[k];
        break;
      default:
        year = WidenYear(numbers[k], digit_counts[k], settings);
        break;
    }
  }
  TDateTime date = 0;
  // Day and month have not been range-checked before this point; whatever TryEncodeDate refuses
  // becomes a conversion error.
  if (!TryEncodeDate(year, month, day, date)) ConvertError(kTextInvalidDate, text);
  return date;
}

// Only ASCII letters are folded; other bytes, accented letters included, must match exactly.
bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

std::string UpperCase(std::string text) {
  for (char& c : text) c = UpperAscii(c);
  return text;
}

// Strips spaces only, so a tab or line break stays and makes the number and date parsers fail.
std::string TrimBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace sorvel
