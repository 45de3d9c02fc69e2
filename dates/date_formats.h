// date_formats: what each date format code means, and the small text helpers the date texts share.
// Internal to the dates folder.
#pragma once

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

// Month, day and year joined in the pattern of a format.
std::string JoinDateParts(const DateFormat& format, const std::string& month, const std::string& day,
                          const std::string& year);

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
  std::string first, second, third;
  bool AllEmpty() const { return first.empty() && second.empty() && third.empty(); }
};
DateParts SplitDateText(std::string_view text, char separator);

std::string TrimControls(std::string_view text);  // characters below 33 off both ends
std::string PadTwo(std::string part);             // "1" -> "01", "" -> "00"
void CutAtNul(std::string& text);
void CutToDateLimit(std::string& text);

// "  /  /" with its year blank, trailing blanks aside: the American form of the empty date.
bool IsEmptyAmerican(const std::string& american);

}  // namespace sorvel::dates
