// decimal: the interface's decimal number, digits and a scale, so a stored number keeps every
// digit it was written with.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "api/internal/engine_call.h"
#include "engine/SvUtils.h"
#include "engine/svcommon.h"

namespace sorvel {

// Keeps a number as one string of digits with a scale and a sign: 12.50 is "1250" with scale 2.
// The constructors and parse keep two rules: at least one unit digit stands before the fraction,
// and zero is not negative. str, to_int and rounded find the point by the first rule, and
// operator== relies on the second.
Decimal::Decimal(int64_t value) : negative_(value < 0) {
  // The magnitude of the smallest int64_t has no positive twin, so it goes through unsigned.
  const uint64_t magnitude = negative_ ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  digits_ = std::to_string(magnitude);
}

Decimal Decimal::parse(std::string_view text) {
  const std::string_view original = text;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  Decimal number;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    number.negative_ = text.front() == '-';
    text.remove_prefix(1);
  }
  // Without a point, find gives npos, so units takes the whole text and fraction stays empty. In
  // "1.2.3" the second point falls into fraction and fails the digit test.
  const size_t point = text.find('.');
  const std::string_view units = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
  if ((units.empty() && fraction.empty()) || !AllDigits(units) || !AllDigits(fraction)) {
    api::Fail(code::kInvalidParameter,
              "Not a decimal number: \"" + std::string(original) + "\" [sorvel::Decimal]");
  }
  // Leading zeros carry nothing; one unit digit stays.
  std::string_view kept_units = units;
  while (kept_units.size() > 1 && kept_units.front() == '0') kept_units.remove_prefix(1);
  // ".5" has no unit digit, so it is kept as "05" with scale 1 and str gives "0.5".
  if (kept_units.empty()) kept_units = "0";
  number.digits_.reserve(kept_units.size() + fraction.size());
  number.digits_.assign(kept_units).append(fraction);
  number.scale_ = static_cast<int>(fraction.size());
  // "-0.00" drops its sign here; otherwise it would compare unequal to 0.
  if (number.digits_.find_first_not_of('0') == std::string::npos) number.negative_ = false;
  return number;
}

Decimal Decimal::from_double(double value) {
  if (!std::isfinite(value)) {
    api::Fail(code::kInvalidParameter, "Not a finite number [sorvel::Decimal]");
  }
  char buffer[64];
  // Fixed format never writes an exponent, which parse would refuse.
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return parse(std::string_view(buffer, static_cast<size_t>(written.ptr - buffer)));
}

std::string Decimal::str() const {
  std::string text = negative_ ? "-" : "";
  const size_t units = digits_.size() - static_cast<size_t>(scale_);
  text.append(digits_, 0, units);
  if (scale_ > 0) text.append(".").append(digits_, units, std::string::npos);
  return text;
}

std::optional<int64_t> Decimal::to_int() const {
  const size_t units = digits_.size() - static_cast<size_t>(scale_);
  // A fraction of zeros still counts as whole: 12.00 gives 12, while 12.50 gives nullopt.
  if (digits_.find_first_not_of('0', units) != std::string::npos) return std::nullopt;
  uint64_t magnitude = 0;
  const auto read = std::from_chars(digits_.data(), digits_.data() + units, magnitude);
  if (read.ec != std::errc()) return std::nullopt;
  // The negative side reaches one further: -9223372036854775808 fits, +9223372036854775808 does
  // not.
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (negative_ ? 1 : 0);
  if (magnitude > limit) return std::nullopt;
  return negative_ ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

double Decimal::to_double() const {
  const std::string text = str();
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

Decimal Decimal::rounded(int decimals) const {
  if (decimals >= scale_) {
    Decimal widened = *this;
    widened.digits_.append(static_cast<size_t>(decimals - scale_), '0');
    widened.scale_ = decimals;
    return widened;
  }
  Decimal result = *this;
  // Only the first dropped digit decides. For 12.345 to two decimals, cut is 5 - 1 = 4, digits_[4]
  // is '5', and the kept "1234" is raised.
  const size_t cut = digits_.size() - static_cast<size_t>(scale_ - decimals);
  const bool round_up = digits_[cut] >= '5';
  result.digits_.resize(cut);
  result.scale_ = decimals;
  if (round_up) IncrementDigits(result.digits_);
  if (result.digits_.size() < static_cast<size_t>(decimals) + 1) {
    result.digits_.insert(0, static_cast<size_t>(decimals) + 1 - result.digits_.size(), '0');
  }
  // -0.04 to one decimal leaves "00", which must not stay negative.
  if (result.digits_.find_first_not_of('0') == std::string::npos) result.negative_ = false;
  return result;
}

bool operator==(const Decimal& a, const Decimal& b) {
  const int scale = std::max(a.scale_, b.scale_);
  // Widening to the larger scale only appends zeros, so 1.5 and 1.50 both become "150" and can be
  // compared digit by digit.
  const Decimal wide_a = a.rounded(scale), wide_b = b.rounded(scale);
  return wide_a.negative_ == wide_b.negative_ && wide_a.digits_ == wide_b.digits_;
}

}  // namespace sorvel
