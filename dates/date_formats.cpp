// date_formats: the table of format codes and the helpers shared by the date texts.
#include "dates/date_formats.h"

#include <cstdint>

#include "dates/TimeDate.h"

namespace sorvel::dates {
namespace {

// Row 0 has to stay first, because DateFormatOf falls back to it. Code 4 has no row and so behaves
// like code 0.
const DateFormat kDateFormats[] = {
    {0, PartOrder::kMonthDayYear, '/', Language::kEnglish},
    {1, PartOrder::kYearMonthDay, '.', Language::kEnglish},
    {2, PartOrder::kDayMonthYear, '/', Language::kEnglish},
    {3, PartOrder::kDayMonthYear, '-', Language::kItalian},
    {5, PartOrder::kDayMonthYear, '.', Language::kGerman},
};

constexpr size_t kPartLimit = 4;

// Without the cast, bytes above 127 would be negative where char is signed and would count as
// controls. The blank, 32, counts too, so TrimControls also strips spaces.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 33; }

}  // namespace

const DateFormat& DateFormatOf(uint8_t code) {
  for (const DateFormat& format : kDateFormats) {
    if (format.code == code) return format;
  }
  return kDateFormats[0];
}

bool IsKnownDateFormat(uint8_t code) { return DateFormatOf(code).code == code; }

// Blanks are skipped only in front: " 5" reads as 5, but "5 " is not a number. A lone sign or a
// blank text leaves no digits, which AllDigits rejects.
PartNumber ReadPartNumber(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  std::string_view digits = text.substr(at);
  // Date parts are a few characters; anything long enough to overflow is not a date part.
  if (digits.size() > 9 || !AllDigits(digits)) return {};
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return {negative ? -value : value, true};
}

int PartValue(std::string_view text) { return ReadPartNumber(text).value; }

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string_view Chars(std::string_view text, size_t first, size_t last) {
  // substr throws when its start lies past the end, and a first of 0 would wrap around; both give
  // an empty view instead. A last beyond the end is harmless: 7 to 10 of 03/15/24 gives 24.
  if (first < 1 || first > text.size() || last < first) return {};
  return text.substr(first - 1, last - first + 1);
}

std::string_view TrimControls(std::string_view text) {
  while (!text.empty() && IsControl(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsControl(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

std::string_view UpToDateLimit(std::string_view text) { return text.substr(0, kDateTextLimit); }

DateParts SplitDateText(std::string_view text, char separator) {
  // Trimming comes before the cut, so leading blanks don't use up the four characters.
  auto part = [](std::string_view piece) { return TrimControls(piece).substr(0, kPartLimit); };
  DateParts parts;
  size_t first = text.find(separator);
  if (first == std::string_view::npos) {
    parts.first = part(text);
    return parts;
  }
  parts.first = part(text.substr(0, first));
  std::string_view rest = text.substr(first + 1);
  size_t second = rest.find(separator);
  if (second == std::string_view::npos) {
    parts.second = part(rest);
    return parts;
  }
  parts.second = part(rest.substr(0, second));
  // Later separators stay in the third part: 1/2/3/4 ends in 3/4.
  parts.third = part(rest.substr(second + 1));
  return parts;
}

void DateTextBuilder::Add(std::string_view text) {
  for (char c : text) Add(c);
}

void DateTextBuilder::Add(char c) {
  if (size_ < sizeof data_) data_[size_++] = c;
}

// Digits fill the array from the right and the last width of them are kept: 7 at width 2 gives 07,
// 2024 would give 24. The width must not exceed 4, the size of the array.
void DateTextBuilder::AddDigits(int value, size_t width) {
  char digits[4] = {'0', '0', '0', '0'};
  for (size_t at = 4; at > 0 && value > 0; value /= 10)
    digits[--at] = static_cast<char>('0' + value % 10);
  Add(std::string_view(digits + 4 - width, width));
}

void DateTextBuilder::AddPadded(std::string_view part, size_t width) {
  for (size_t n = part.size(); n < width; ++n) Add('0');
  Add(part);
}

void DateTextBuilder::AddYear(std::string_view part) {
  DateTextBuilder padded;
  // An empty year becomes 00 here, so with CenturyOn it still gets a century; 5 becomes 05 and,
  // with EpochYear 1900, 1905.
  padded.AddPadded(part, 2);
  const std::string_view year = padded.view();
  if (!date_settings.CenturyOn) return Add(year);
  if (year.size() == 2) {
    // Two digits take their century; anything else is only widened to four.
    AddCenturyDigits(*this, year);
  } else {
    for (size_t n = year.size(); n < 4; ++n) Add('0');
  }
  Add(year);
}

std::array<std::string_view, 3> InPatternOrder(const DateFormat& format, std::string_view month,
                                               std::string_view day, std::string_view year) {
  switch (format.order) {
    case PartOrder::kYearMonthDay: return {year, month, day};
    case PartOrder::kDayMonthYear: return {day, month, year};
    default: return {month, day, year};
  }
}

void AddDateParts(DateTextBuilder& out, const DateFormat& format, std::string_view month,
                  std::string_view day, std::string_view year) {
  const auto [first, second, third] = InPatternOrder(format, month, day, year);
  out.Add(first);
  out.Add(format.separator);
  out.Add(second);
  out.Add(format.separator);
  out.Add(third);
}

std::string JoinDateParts(const DateFormat& format, std::string_view month, std::string_view day,
                          std::string_view year) {
  DateTextBuilder out;
  AddDateParts(out, format, month, day, year);
  return std::string(out.view());
}

int CenturyOfYear(std::string_view year_text) {
  const int value = PartValue(Chars(year_text, 1, 2));
  const int epoch = date_settings.EpochYear;
  // The epoch opens a window of one hundred years: with 1950, 50 to 99 fall in the 1900s and 00 to
  // 49 in the 2000s. With 1900 no two digits are below 00, so they stay in the 1900s.
  return epoch / 100 * 100 + (value < epoch % 100 ? 100 : 0);
}

void AddCenturyDigits(DateTextBuilder& out, std::string_view year_text) {
  const int century = CenturyOfYear(year_text);
  // Written with four digits first, so that an epoch before 1000 still gives "00" or "01".
  DateTextBuilder digits;
  if (century < 10000) {
    digits.AddDigits(century, 4);
  } else {
    // Only an EpochYear above 9900 leads here. AddDigits would keep just the last four digits, and
    // 10000 has to give 10, not 00.
    digits.Add(std::to_string(century));
  }
  out.Add(digits.view().substr(0, 2));
}

bool IsEmptyAmerican(std::string_view american) {
  while (!american.empty() && american.back() == ' ') american.remove_suffix(1);
  // Only the end was trimmed, so the blank month and day must still be there: a text of blanks
  // alone has become empty and does not match.
  return american == "  /  /";
}

}  // namespace sorvel::dates
