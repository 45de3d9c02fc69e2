// real6: correctly rounded conversions between decimal text and the 6-byte real.
#include "engine/real6.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sorvel {
namespace {

using u128 = unsigned __int128;

constexpr uint64_t kHiddenBit = uint64_t{1} << kReal6FractionBits;  // the implicit leading 1
constexpr uint64_t kMantissaLimit = kHiddenBit << 1;
constexpr int kMaxExponent = 255;
// Decimal scales that fit an unsigned 64-bit integer; beyond them the long double path is used.
constexpr int kMaxExactScale = 19;

// n must not exceed kMaxExactScale: 10^19 still fits 64 bits, 10^20 would wrap.
uint64_t PowerOfTen(int n) {
  uint64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

int BitLength(u128 v) {
  int bits = 0;
  while (v) {
    ++bits;
    v >>= 1;
  }
  return bits;
}

// mantissa in [2^39, 2^40), exponent already biased and in range.
void Pack(bool negative, uint64_t mantissa, int exponent, uint8_t* real) {
  // Removing the hidden bit leaves 39 bits in five bytes, so the top bit of the last byte is free
  // for the sign. 1.5 has fraction 2^38 and exponent 129 and is stored as 81 00 00 00 00 40; -1.5
  // ends in C0.
  const uint64_t fraction = mantissa - kHiddenBit;
  real[0] = static_cast<uint8_t>(exponent);
  for (int i = 0; i < 5; ++i) real[1 + i] = static_cast<uint8_t>(fraction >> (8 * i));
  if (negative) real[5] |= 0x80;
}

void PackZero(uint8_t* real) { std::memset(real, 0, kReal6Size); }

// Exponent byte 0 is reserved for zero, so a value too small for exponent 1 becomes zero and loses
// its sign; above 255 the largest magnitude is stored with the sign kept.
void PackClamped(bool negative, uint64_t mantissa, int exponent, uint8_t* real) {
  if (exponent < 1) return PackZero(real);
  if (exponent > kMaxExponent) return Pack(negative, kMantissaLimit - 1, kMaxExponent, real);
  Pack(negative, mantissa, exponent, real);
}

// The nearest real of units / 10^scale, rounding half to even, in integer arithmetic.
void UnitsToReal6(bool negative, uint64_t units, int scale, uint8_t* real) {
  // With zero units the quotient could never reach kHiddenBit and the loop below would not end.
  if (units == 0) return PackZero(real);
  const uint64_t divisor = PowerOfTen(scale);
  // The bit lengths put the first quotient between 2^38 and 2^40, so at most one correction
  // follows. For 9/10 both lengths are 4: shift 39 gives 0.9 * 2^39, too small, and shift 40 gives
  // 1.8 * 2^39.
  int shift = kReal6FractionBits + BitLength(divisor) - BitLength(units);
  u128 quotient = 0, remainder = 0, denominator = 0;
  for (;;) {
    u128 numerator = units;
    denominator = divisor;
    if (shift >= 0) numerator <<= shift;
    else denominator <<= -shift;
    // The usual field (a few decimals) divides in 64 bits, several times faster than in 128.
    if ((numerator >> 64) == 0 && (denominator >> 64) == 0) {
      const uint64_t narrow_numerator = static_cast<uint64_t>(numerator);
      const uint64_t narrow_denominator = static_cast<uint64_t>(denominator);
      quotient = narrow_numerator / narrow_denominator;
      remainder = narrow_numerator % narrow_denominator;
    } else {
      quotient = numerator / denominator;
      remainder = numerator % denominator;
    }
    if (quotient >= kMantissaLimit) --shift;
    else if (quotient < kHiddenBit) ++shift;
    else break;
  }
  if (2 * remainder > denominator || (2 * remainder == denominator && (quotient & 1))) ++quotient;
  // Rounding up can carry to 2^40, one bit too many; half of that with one shift less is the same
  // value.
  if (quotient == kMantissaLimit) {
    quotient = kHiddenBit;
    --shift;
  }
  // The value is quotient / 2^shift, so 0.9 with its shift of 40 gets exponent 39 - 40 + 129 =
  // 128.
  PackClamped(negative, static_cast<uint64_t>(quotient), kReal6FractionBits - shift + kReal6Bias,
              real);
}

std::string_view TrimBlanks(std::string_view text) {
  size_t first = 0, last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  return text.substr(first, last - first);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Asterisks(int width) { return std::string(static_cast<size_t>(width), '*'); }

// width must not be negative, or the cast makes it huge; Real6ToText returns early for such
// widths.
std::string RightAligned(std::string text, int width) {
  if (text.size() > static_cast<size_t>(width)) return Asterisks(width);
  return std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
}

std::string UnitsText(bool negative, u128 units, int decimals) {
  std::string digits;  // least significant first
  do {
    digits.push_back(static_cast<char>('0' + static_cast<int>(units % 10)));
    units /= 10;
  } while (units);
  // Padding to decimals + 1 digits puts a zero before the point: 5 units with two decimals become
  // 0.05.
  if (digits.size() < static_cast<size_t>(decimals) + 1) digits.resize(decimals + 1, '0');
  // A negative value that rounds to zero is shown without a minus sign.
  const bool nonzero = digits.find_first_not_of('0') != std::string::npos;
  std::string text;
  if (negative && nonzero) text.push_back('-');
  for (size_t i = digits.size(); i-- > 0;) {
    text.push_back(digits[i]);
    if (i == static_cast<size_t>(decimals) && decimals > 0) text.push_back('.');
  }
  return text;
}

}  // namespace

void LongDoubleToReal6(long double value, uint8_t* real) {
  if (value == 0 || std::isnan(value)) return PackZero(real);
  const bool negative = std::signbit(value);
  if (std::isinf(value)) return Pack(negative, kMantissaLimit - 1, kMaxExponent, real);
  int exponent = 0;
  long double fraction = std::frexp(std::fabs(value), &exponent);  // in [0.5, 1)
  auto mantissa =
      static_cast<uint64_t>(std::nearbyint(std::ldexp(fraction, kReal6FractionBits + 1)));
  if (mantissa == kMantissaLimit) {
    mantissa = kHiddenBit;
    ++exponent;
  }
  // The fraction from frexp is half the 1.x form, hence the exponent less one: 1.5 arrives as 0.75
  // * 2^1 and is packed with 129.
  PackClamped(negative, mantissa, exponent - 1 + kReal6Bias, real);
}

long double Real6ToLongDouble(const uint8_t* real) {
  if (real[0] == 0) return 0;
  uint64_t fraction = 0;
  for (int i = 0; i < 5; ++i) fraction |= static_cast<uint64_t>(real[1 + i]) << (8 * i);
  const bool negative = (fraction >> kReal6FractionBits) & 1;
  // Bit 39 held the sign; it is cleared because the implicit leading 1 takes the same place.
  fraction &= kHiddenBit - 1;
  long double value =
      std::ldexp(static_cast<long double>(kHiddenBit + fraction),
                 real[0] - kReal6Bias - kReal6FractionBits);
  return negative ? -value : value;
}

// Blank and malformed text both come back with readable false and are told apart by blank. Text
// with an exponent, such as 1.5E3, is readable too, but its number is in value, not in units.
FieldNumber ReadFieldNumber(std::string_view text) {
  FieldNumber number;
  text = TrimBlanks(text);
  if (text.empty()) {
    number.blank = true;
    return number;
  }
  size_t at = 0;
  if (text[at] == '-' || text[at] == '+') number.negative = text[at++] == '-';
  bool point = false, digits = false, exponent = false;
  number.fits_units = true;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (IsDigit(c)) {
      digits = true;
      // The bound leaves room for whatever digit comes next. Once it is passed, units stays as it
      // is, so later digits fail the test too, while fraction_digits goes on counting.
      if (number.units > (UINT64_MAX - 9) / 10) number.fits_units = false;
      else number.units = number.units * 10 + static_cast<uint64_t>(c - '0');
      if (point) ++number.fraction_digits;
    } else if (c == '.' && !point) {
      point = true;
    } else if ((c == 'e' || c == 'E') && digits) {
      exponent = true;
      break;
    } else {
      return FieldNumber{};
    }
  }
  if (!digits) return FieldNumber{};
  if (exponent) {
    size_t e = at + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    if (e == text.size()) return FieldNumber{};
    for (; e < text.size(); ++e) {
      if (!IsDigit(text[e])) return FieldNumber{};
    }
    number.fits_units = false;
  }
  number.readable = true;
  // Twenty or more fraction digits need a divisor beyond 64 bits, even when units is as small as
  // 1.
  if (!number.fits_units || number.fraction_digits > kMaxExactScale) {
    number.fits_units = false;
    // strtold needs a closing zero, which a string_view need not have.
    char copy[320];
    const size_t length = std::min(text.size(), sizeof copy - 1);
    std::memcpy(copy, text.data(), length);
    copy[length] = '\0';
    number.value = std::fabs(std::strtold(copy, nullptr));
    if (number.negative) number.value = -number.value;
  }
  return number;
}

long double ValueOf(const FieldNumber& number) {
  if (!number.fits_units) return number.value;
  const long double value = static_cast<long double>(number.units) /
                            static_cast<long double>(PowerOfTen(number.fraction_digits));
  return number.negative ? -value : value;
}

bool TextToReal6(std::string_view text, int decimals, uint8_t* real) {
  const FieldNumber number = ReadFieldNumber(text);
  if (!number.readable) {
    PackZero(real);
    return number.blank;
  }
  if (number.fits_units) {
    // Integer division rounds once, straight to the slot's precision; going through a long double
    // could round twice.
    UnitsToReal6(number.negative, number.units, number.fraction_digits, real);
  } else {
    LongDoubleToReal6(ValueOf(number), real);
  }
  // The slot is already written by now; false just tells the caller that the text may not come
  // back, here because the field shows fewer fraction digits than the text has or the digits did
  // not fit units.
  if (!number.fits_units || number.fraction_digits > decimals) return false;
  // The digits the field shows once the missing fraction digits are added as zeros.
  u128 shown = number.units;
  // 12.5 with two decimals is 125 units and becomes 1250. Stopping at the limit keeps the product
  // from overflowing, however large decimals is.
  for (int i = number.fraction_digits; i < decimals && shown < kReal6ExactUnits; ++i) shown *= 10;
  return shown < kReal6ExactUnits;
}

std::string Real6ToText(const uint8_t* real, int width, int decimals) {
  if (width <= 0) return "";
  if (decimals < 0) decimals = 0;
  if (real[0] == 0) return RightAligned(UnitsText(false, 0, decimals), width);
  uint64_t fraction = 0;
  for (int i = 0; i < 5; ++i) fraction |= static_cast<uint64_t>(real[1 + i]) << (8 * i);
  const bool negative = (fraction >> kReal6FractionBits) & 1;
  const u128 mantissa = kHiddenBit + (fraction & (kHiddenBit - 1));
  // value = mantissa * 2^(e - 168); digits = value * 10^decimals, rounded half away from zero.
  const int shift = kReal6Bias + kReal6FractionBits - real[0];
  if (decimals <= kMaxExactScale) {
    const u128 scaled = mantissa * PowerOfTen(decimals);
    if (shift >= 0) {
      // Adding half of 2^shift first does the rounding: 1.5 with one decimal is 15 * 2^39, shifted
      // by 39 to 15. scaled stays below 2^104, so from shift 120 on the result is zero, and
      // shifting by 128 or more would be undefined.
      const u128 units = shift >= 120 ? 0 : (scaled + (u128{1} << shift >> 1)) >> shift;
      return RightAligned(UnitsText(negative, units, decimals), width);
    }
    // shift is negative here, so subtracting it adds the bits the left shift will need.
    if (BitLength(scaled) - shift < 127) {
      return RightAligned(UnitsText(negative, scaled << -shift, decimals), width);
    }
  }
  // Values far beyond any field: printf's exact expansion of the binary value.
  // A 6-byte real stays below 2^127: at most 39 digits before the point, 255 after it.
  char text[320];
  const int length = std::snprintf(text, sizeof text, "%.*Lf", decimals, Real6ToLongDouble(real));
  // snprintf returns the length it wanted to write, so this is held to the 319 characters the
  // buffer can take, and to 0 on an error.
  return RightAligned(std::string(text, static_cast<size_t>(std::clamp(length, 0, 319))), width);
}

}  // namespace sorvel
