// real6: the 6-byte floating-point number of a typed record's N and F slots with decimals.
//   byte 0      exponent e, biased by 129; e = 0 is the value 0
//   bytes 1-5   39 fraction bits f below an implicit leading 1, least significant byte first;
//               the top bit of byte 5 is the sign s
//   value       (-1)^s * (1 + f / 2^39) * 2^(e - 129)
// Conversions from and to decimal text round correctly, so a field's text survives the trip
// through the slot whenever its digits, read as an integer, stay below 2^39.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sorvel {

inline constexpr size_t kReal6Size = 6;
inline constexpr int kReal6Bias = 129;
inline constexpr int kReal6FractionBits = 39;
// Field digits (the value times 10^decimals) below this come back as the same text.
inline constexpr uint64_t kReal6ExactUnits = uint64_t{1} << kReal6FractionBits;

// The nearest 6-byte real of a value; beyond the exponent range it saturates or becomes 0.
void LongDoubleToReal6(long double value, uint8_t* real);
long double Real6ToLongDouble(const uint8_t* real);

// A number read from a field's text.
struct FieldNumber {
  bool readable = false;  // a sign, digits and at most one point, nothing else but blanks
  bool blank = false;     // only blanks (or nothing): reads as 0
  bool negative = false;
  uint64_t units = 0;     // the digits as an integer, when they fit (fits_units)
  bool fits_units = false;
  int fraction_digits = 0;  // digits after the point
  long double value = 0;    // the value, when readable and the digits do not fit units
};
FieldNumber ReadFieldNumber(std::string_view text);
long double ValueOf(const FieldNumber& number);

// Reads a field's text into a 6-byte real (0 for blank or unreadable text). Returns whether the
// slot gives the text back: false when the digits reach 2^39 or the text cannot be read.
bool TextToReal6(std::string_view text, int decimals, uint8_t* real);

// The 6-byte real as a field stores it: right-aligned in `width` with `decimals` digits after the
// point, rounded half away from zero; asterisks when it does not fit.
std::string Real6ToText(const uint8_t* real, int width, int decimals);

}  // namespace sorvel
