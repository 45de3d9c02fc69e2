// key_compare: the comparisons of keys in their stored form. They run at every step of every
// search, insertion and sort, so none of them allocates or decodes more than it must.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "index/SvNdxLow.h"

namespace sorvel {
namespace {

constexpr int kNumKeyDigitBytes = kNumKeyLength - kNumKeyDigitsOffset;

int SignOf(const uint8_t* key) { return key[kNumKeyFlagsByte] & kNumKeySignBit ? -1 : 1; }
int CountOf(const uint8_t* key) {
  return (key[kNumKeyFlagsByte] & kNumKeyCountMask) >> kNumKeyCountShift;
}

int CompareCharAscending(const uint8_t* a, const uint8_t* b, uint16_t length) {
  return CompareKeyBytes(a, b, length);
}
int CompareCharDescending(const uint8_t* a, const uint8_t* b, uint16_t length) {
  return CompareKeyBytes(b, a, length);
}
int CompareNumAscending(const uint8_t* a, const uint8_t* b, uint16_t) { return CompareNumKeys(a, b); }
int CompareNumDescending(const uint8_t* a, const uint8_t* b, uint16_t) { return CompareNumKeys(b, a); }
int CompareDateAscending(const uint8_t* a, const uint8_t* b, uint16_t) {
  return CompareDayNumbers(KeyToDayNumber(a), KeyToDayNumber(b));
}
int CompareDateDescending(const uint8_t* a, const uint8_t* b, uint16_t) {
  return CompareDayNumbers(KeyToDayNumber(b), KeyToDayNumber(a));
}

struct TagComparison {
  char key_type;
  KeyCompare ascending;
  KeyCompare descending;
};

constexpr TagComparison kTagComparisons[] = {
    {kCharKeyType, CompareCharAscending, CompareCharDescending},
    {kNumKeyType, CompareNumAscending, CompareNumDescending},
    {kFloatKeyType, CompareNumAscending, CompareNumDescending},
    {kDateKeyType, CompareDateAscending, CompareDateDescending},
};

}  // namespace

int CompareKeyBytes(const uint8_t* a, const uint8_t* b, uint16_t length) {
  size_t pos = 0;
  // Eight bytes at a time; the lowest differing byte in memory order is the first that differs.
  for (; pos + sizeof(uint64_t) <= length; pos += sizeof(uint64_t)) {
    uint64_t word_a, word_b;
    std::memcpy(&word_a, a + pos, sizeof word_a);
    std::memcpy(&word_b, b + pos, sizeof word_b);
    if (word_a != word_b) {
      const uint64_t differ = word_a ^ word_b;
      if constexpr (std::endian::native == std::endian::little) {
        pos += std::countr_zero(differ) / 8;
      } else {
        pos += std::countl_zero(differ) / 8;
      }
      return int{a[pos]} - int{b[pos]};
    }
  }
  for (; pos < length; ++pos) {
    if (a[pos] != b[pos]) return int{a[pos]} - int{b[pos]};
  }
  return 0;
}

int CompareNumKeys(const uint8_t* a, const uint8_t* b) {
  const int sign_a = SignOf(a);
  if (sign_a != SignOf(b)) return sign_a;
  const int count_a = CountOf(a);
  const int count_b = CountOf(b);
  const int exponent_a = count_a != 0 ? a[kNumKeyExponentByte] : 0;
  const int exponent_b = count_b != 0 ? b[kNumKeyExponentByte] : 0;
  if (exponent_a != exponent_b) return exponent_a < exponent_b ? -sign_a : sign_a;
  // A damaged key may claim more digits than a key holds.
  const int digit_bytes = std::min((std::max(count_a, count_b) + 1) / 2, kNumKeyDigitBytes);
  const uint16_t length = static_cast<uint16_t>(digit_bytes);
  return sign_a > 0 ? CompareKeyBytes(a + kNumKeyDigitsOffset, b + kNumKeyDigitsOffset, length)
                    : CompareKeyBytes(b + kNumKeyDigitsOffset, a + kNumKeyDigitsOffset, length);
}

int CompareDayNumbers(double a, double b) {
  if (a == b) return 0;
  if (a > b) return 1;
  if (a < b) return -1;
  // Unordered: at least one is NaN. Keep a total order, so sorting and searching stay sound.
  if (std::isnan(a)) return std::isnan(b) ? 0 : 1;
  return -1;
}

KeyCompare KeyCompareFor(char key_type, bool descending) {
  for (const TagComparison& comparison : kTagComparisons) {
    if (comparison.key_type == key_type) {
      return descending ? comparison.descending : comparison.ascending;
    }
  }
  return nullptr;
}

}  // namespace sorvel
