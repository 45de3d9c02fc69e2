// decimal_round: rounding numbers on their decimal digits rather than on their binary value.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/SvUtils.h"

namespace sorvel {
namespace {

// Turns a double into its shortest decimal digits, rounds those digits as text, and writes them
// out or parses them back. DecimalText and RoundDecimal both pass through ShortestDecimal and then
// RoundTo; NearlyEqual compares printed digits instead, and CompareNumbers relies on it. Rounding
// sees the digits a person would write, so 1.005 to two decimals gives 1.01 although its binary
// value lies just below 1.005.
constexpr int kSignificantDigits = 15;

// value = (negative ? -1 : 1) * 0.digits * 10^exponent, digits without leading or trailing zeros.
struct Decimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

// Zero and non-finite values give empty digits. 12.5 prints as 1.25e+01 and becomes digits 125
// with exponent 2, one more than printed because the point here stands before the first digit.
Decimal ShortestDecimal(double value) {
  Decimal d;
  if (value == 0 || !std::isfinite(value)) return d;
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  if (error != std::errc()) return d;
  const char* at = text;
  if (*at == '-') {
    d.negative = true;
    ++at;
  }
  for (; at < end && *at != 'e'; ++at) {
    if (*at != '.') d.digits.push_back(*at);
  }
  // The exponent after "e": a sign, then digits; the text has no terminating NUL.
  const bool negative_exponent = at + 1 < end && at[1] == '-';
  int exponent = 0;
  std::from_chars(at + 2, end, exponent);
  d.exponent = (negative_exponent ? -exponent : exponent) + 1;
  d.digits.erase(d.digits.find_last_not_of('0') + 1);
  return d;
}

// Keeps the digits down to 10^-decimals, the first dropped one rounding half away from zero.
void RoundTo(Decimal& d, int decimals) {
  const long keep = static_cast<long>(d.exponent) + decimals;
  if (keep >= static_cast<long>(d.digits.size())) return;
  // With keep 0 the first digit is itself dropped but still decides; below 0 the first dropped
  // digit is a zero, so nothing rounds up.
  const bool up = keep >= 0 && d.digits[static_cast<size_t>(keep)] >= '5';
  d.digits.resize(static_cast<size_t>(std::max(keep, 0L)));
  if (up) {
    const size_t before = d.digits.size();
    IncrementDigits(d.digits);
    if (d.digits.size() > before) ++d.exponent;  // 0.999 became 1.000
  }
  d.digits.erase(d.digits.find_last_not_of('0') + 1);
  // Resetting drops the sign too: -0.001 to two decimals reads 0.00, not -0.00.
  if (d.digits.empty()) d = Decimal{};
}

}  // namespace

std::string DecimalText(double value, int decimals) {
  if (!std::isfinite(value)) {
    char text[32];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
  }
  decimals = std::max(decimals, 0);
  Decimal d = ShortestDecimal(value);
  RoundTo(d, decimals);
  std::string text = d.negative ? "-" : "";
  const int units = std::max(d.exponent, 0);
  if (units == 0) {
    text += '0';
  } else {
    text += d.digits.substr(0, static_cast<size_t>(units));
    // 1200 is held as digits 12 with exponent 4, so two zeros are put back.
    text.append(static_cast<size_t>(units) - std::min<size_t>(d.digits.size(), units), '0');
  }
  if (decimals > 0) {
    text += '.';
    std::string fraction(static_cast<size_t>(decimals), '0');
    for (size_t i = static_cast<size_t>(units); i < d.digits.size(); ++i) {
      // RoundTo has bounded the digits, so the index fits. A negative exponent shifts right: 0.05
      // has exponent -1, and its 5 lands at index 1.
      fraction[i - static_cast<size_t>(d.exponent)] = d.digits[i];
    }
    text += fraction;
  }
  return text;
}

double RoundDecimal(double value, int decimals) {
  if (!std::isfinite(value)) return value;
  Decimal d = ShortestDecimal(value);
  // Negative decimals round left of the point here: 1250 with -2 gives 1300.
  RoundTo(d, decimals);
  if (d.digits.empty()) return 0;
  const std::string text = (d.negative ? "-0." : "0.") + d.digits + "e" + std::to_string(d.exponent);
  double rounded = 0;
  std::from_chars(text.data(), text.data() + text.size(), rounded);
  return rounded;
}

bool NearlyEqual(double a, double b) {
  if (a == b) return true;
  if (!std::isfinite(a) || !std::isfinite(b)) return false;
  // Far apart: no need to look at the digits.
  if (std::fabs(a - b) > 1e-13 * std::max(std::fabs(a), std::fabs(b))) return false;
  char first[32];
  char second[32];
  // One digit before the point and 14 after: 0.1 + 0.2 and 0.3 print alike.
  std::snprintf(first, sizeof first, "%.*e", kSignificantDigits - 1, a);
  std::snprintf(second, sizeof second, "%.*e", kSignificantDigits - 1, b);
  return std::strcmp(first, second) == 0;
}

int CompareNumbers(double a, double b) {
  if (NearlyEqual(a, b)) return 0;
  return a < b ? -1 : 1;
}

}  // namespace sorvel
