// date_formats: the table of format codes and the helpers shared by the date texts.
#include "dates/date_formats.h"

#include <cstdint>

#include "dates/TimeDate.h"

namespace sorvel::dates {
namespace {

const DateFormat kDateFormats[] = {
    {0, PartOrder::kMonthDayYear, '/', Language::kEnglish},
    {1, PartOrder::kYearMonthDay, '.', Language::kEnglish},
    {2, PartOrder::kDayMonthYear, '/', Language::kEnglish},
    {3, PartOrder::kDayMonthYear, '-', Language::kItalian},
    {5, PartOrder::kDayMonthYear, '.', Language::kGerman},
};

constexpr size_t kPartLimit = 4;

bool IsControl(char c) { return static_cast<unsigned char>(c) < 33; }

}  // namespace

const DateFormat& DateFormatOf(uint8_t code) {
  for (const DateFormat& format : kDateFormats) {
    if (format.code == code) return format;
  }
  return kDateFormats[0];
}

bool IsKnownDateFormat(uint8_t code) { return DateFormatOf(code).code == code; }

std::string JoinDateParts(const DateFormat& format, const std::string& month, const std::string& day,
                          const std::string& year) {
  const char s = format.separator;
  switch (format.order) {
    case PartOrder::kMonthDayYear: return month + s + day + s + year;
    case PartOrder::kYearMonthDay: return year + s + month + s + day;
    case PartOrder::kDayMonthYear: return day + s + month + s + year;
  }
  return month + s + day + s + year;
}

PartNumber ReadPartNumber(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  std::string_view digits = text.substr(at);
  // Date parts are a few characters; anything long enough to overflow is not a date part.
  if (digits.empty() || digits.size() > 9 || !AllDigits(digits)) return {};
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
  if (first < 1 || first > text.size() || last < first) return {};
  return text.substr(first - 1, last - first + 1);
}

std::string TrimControls(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsControl(text[begin])) ++begin;
  while (end > begin && IsControl(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

DateParts SplitDateText(std::string_view text, char separator) {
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
  parts.third = part(rest.substr(second + 1));
  return parts;
}

std::string PadTwo(std::string part) {
  if (part.size() < 2) part.insert(0, 2 - part.size(), '0');
  return part;
}

void CutAtNul(std::string& text) {
  size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
}

void CutToDateLimit(std::string& text) {
  if (text.size() > kDateTextLimit) text.resize(kDateTextLimit);
}

bool IsEmptyAmerican(const std::string& american) {
  size_t end = american.find_last_not_of(' ');
  return american.substr(0, end == std::string::npos ? 0 : end + 1) == "  /  /";
}

}  // namespace sorvel::dates
