// date_formats: what each date format code means, and the small text helpers the date texts share.
// Date texts are a handful of characters, so parts are views into the text and results are put
// together in a fixed buffer. Internal to the dates folder.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace sorvel::dates {

enum class PartOrder { kMonthDayYear, kYearMonthDay, kDayMonthYear };
enum class Language { kEnglish, kItalian, kGerman };

struct DateFormat {
  uint8_t code;
  PartOrder order;
  char separator;
  Language language;
};

// The row of a code; an unknown code reads and writes like code 0, so a text always converts back.
const DateFormat& DateFormatOf(uint8_t code);
bool IsKnownDateFormat(uint8_t code);

// A number as date parts hold it: leading spaces, an optional sign, then digits only.
struct PartNumber {
  int value = 0;  // 0 when not a number
  bool ok = false;
};
PartNumber ReadPartNumber(std::string_view text);
int PartValue(std::string_view text);
bool AllDigits(std::string_view text);

// Characters `first` (from 1) to `last` of a text, as much of them as it has.
std::string_view Chars(std::string_view text, size_t first, size_t last);

// The three parts of a date text split at a separator: before the first, between the first and
// the second, and the rest; each trimmed of characters below 33 and cut to 4 characters.
struct DateParts {
  std::string_view first, second, third;
  bool AllEmpty() const { return first.empty() && second.empty() && third.empty(); }
};
DateParts SplitDateText(std::string_view text, char separator);

std::string_view TrimControls(std::string_view text);  // characters below 33 off both ends
std::string_view UpToNul(std::string_view text);
std::string_view UpToDateLimit(std::string_view text);

// A short text put together in place.
class DateTextBuilder {
 public:
  void Add(std::string_view text);
  void Add(char c);
  void AddDigits(int value, size_t width);              // leading zeros; value 0 .. 9999
  void AddPadded(std::string_view part, size_t width);  // left-padded with "0" to the width
  // A year part padded to 2 characters, then given its century when CenturyOn is set.
  void AddYear(std::string_view part);
  std::string_view view() const { return {data_, size_}; }
  std::string text(size_t limit) const { return std::string(view().substr(0, limit)); }

 private:
  char data_[32];
  size_t size_ = 0;
};

// Month, day and year in the order of a format's pattern.
std::array<std::string_view, 3> InPatternOrder(const DateFormat& format, std::string_view month,
                                               std::string_view day, std::string_view year);
// Month, day and year joined in the pattern of a format.
void AddDateParts(DateTextBuilder& out, const DateFormat& format, std::string_view month,
                  std::string_view day, std::string_view year);
std::string JoinDateParts(const DateFormat& format, std::string_view month, std::string_view day,
                          std::string_view year);

int CenturyOfYear(std::string_view year_text);  // CenturyOf without a copy
// The first two digits of CenturyOf a year text: "19" or "20".
void AddCenturyDigits(DateTextBuilder& out, std::string_view year_text);

// "  /  /" with its year blank, trailing blanks aside: the American form of the empty date.
bool IsEmptyAmerican(std::string_view american);

}  // namespace sorvel::dates
