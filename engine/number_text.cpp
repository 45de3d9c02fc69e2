// number_text: numbers as the table files and option strings write them.
#include <algorithm>
#include <limits>

#include "dates/date_settings.h"
#include "engine/SvUtils.h"

namespace sorvel {
namespace {

std::string RightAligned(std::string text, int width) {
  if (width > 0 && text.size() < static_cast<size_t>(width)) {
    text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
  }
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string IntToText(int32_t value, int width) { return RightAligned(std::to_string(value), width); }

std::string RealToText(double value, int width, int decimals) {
  decimals = std::max(decimals, 0);
  std::string text = DecimalText(value, decimals);
  const char decimal_char = date_settings.DecimalChar;
  if (decimal_char != '.' && decimals > 0) std::replace(text.begin(), text.end(), '.', decimal_char);
  return RightAligned(std::move(text), width);
}

int32_t TextToInt(const std::string& text) {
  // Grouping is the other of point and comma: "1,234.5" with a point, "1.234,5" with a comma.
  const char grouping = date_settings.DecimalChar == '.' ? ',' : '.';
  std::string number;
  for (char c : text) {
    if (c != '$' && c != grouping) number.push_back(c);
  }
  size_t at = 0;
  while (at < number.size() && (number[at] == ' ' || number[at] == '+')) ++at;
  const bool negative = at < number.size() && number[at] == '-';
  if (negative) ++at;

  // The decimal character, a blank or anything else that is not a digit ends the number; beyond
  // 32 bits it is held at the limit.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t magnitude = 0;
  for (; at < number.size() && IsDigit(number[at]); ++at) {
    magnitude = std::min(magnitude * 10 + (number[at] - '0'), kLimit);
  }
  if (negative) return static_cast<int32_t>(-magnitude);
  return static_cast<int32_t>(std::min(magnitude, kLimit - 1));
}

int16_t TextToSmallInt(const std::string& text) {
  std::string number = TrimBlanksAndControls(text);
  if (!number.empty() && number.front() == '+') number.erase(0, 1);
  const int32_t value = TextToInt(number);
  return static_cast<int16_t>(std::clamp<int32_t>(value, std::numeric_limits<int16_t>::min(),
                                                  std::numeric_limits<int16_t>::max()));
}

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void IncrementDigits(std::string& digits) {
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
}

}  // namespace sorvel
