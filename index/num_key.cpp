// num_key: making the packed decimal key of a number or of a number's text.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/SvUtils.h"
#include "index/SvNdxLow.h"

namespace sorvel {
namespace {

constexpr int kMaxExponent = UINT8_MAX;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void ZeroKey(uint8_t* key) {
  std::memset(key, 0, kNumKeyLength);
  key[kNumKeyExponentByte] = kNumKeyExponentBias;
  key[kNumKeyFlagsByte] = kNumKeyMarkerBit;
}

// Stands for every magnitude the exponent byte cannot hold, so such keys still sort past all
// others of their sign, and equal to each other.
void LargestKey(uint8_t* key, bool negative) {
  key[kNumKeyExponentByte] = kMaxExponent;
  key[kNumKeyFlagsByte] = static_cast<uint8_t>((negative ? kNumKeySignBit : 0) |
                                               (kNumKeyDigits << kNumKeyCountShift) |
                                               kNumKeyMarkerBit);
  std::memset(key + kNumKeyDigitsOffset, 0x99, kNumKeyLength - kNumKeyDigitsOffset);
}

}  // namespace

void NumTextToKey(uint8_t* key, std::string_view text, int decimals) {
  std::memset(key, 0, kNumKeyLength);
  size_t pos = 0;
  const size_t end = text.size();
  auto next_is = [&](char c) { return pos < end && text[pos] == c; };

  while (next_is(' ')) ++pos;
  bool negative = false;
  if (next_is('+')) {
    ++pos;
  } else if (next_is('-')) {
    negative = true;
    ++pos;
  }
  while (next_is(' ') || next_is('0')) ++pos;

  int exponent = kNumKeyExponentBias;
  bool point_seen = false;
  if (next_is('.')) {
    point_seen = true;
    ++pos;
    size_t zeros = 0;
    while (next_is('0')) {
      ++zeros;
      ++pos;
    }
    if (pos < end) {
      // Below the smallest exponent the value is taken as zero, whatever follows.
      if (zeros > kNumKeyExponentBias) return ZeroKey(key);
      exponent -= static_cast<int>(zeros);
    }
  }

  int digits = 0;          // stored so far
  int trailing_zeros = 0;  // among the stored digits
  for (; pos < end; ++pos) {
    const char c = text[pos];
    if (IsDigit(c)) {
      if (digits == kNumKeyDigits) {
        // Digits past those kept still tell the magnitude when they come before the point.
        if (point_seen) break;
        exponent = std::min(exponent + 1, kMaxExponent + 1);
        continue;
      }
      trailing_zeros = c == '0' ? trailing_zeros + 1 : 0;
      const uint8_t digit = static_cast<uint8_t>(c - '0');
      key[kNumKeyDigitsOffset + digits / 2] |= digits % 2 == 0 ? digit << 4 : digit;
      if (!point_seen) ++exponent;
      ++digits;
    } else if (c == '.' && !point_seen) {
      point_seen = true;
    } else {
      break;
    }
  }

  int count;
  if (point_seen && decimals > trailing_zeros) {
    count = digits;  // the places asked for keep their zeros
  } else {
    count = digits - trailing_zeros;
    if (count != 0 && count < kNumKeyMinCount) count = kNumKeyMinCount;
  }
  count = std::min(count, kNumKeyDigits);

  if (count == 0) return ZeroKey(key);
  if (exponent > kMaxExponent) return LargestKey(key, negative);
  key[kNumKeyExponentByte] = static_cast<uint8_t>(exponent);
  key[kNumKeyFlagsByte] = static_cast<uint8_t>((negative ? kNumKeySignBit : 0) |
                                               (count << kNumKeyCountShift) | kNumKeyMarkerBit);
}

void NumToKey(uint8_t* key, double value, int decimals) {
  if (std::isnan(value)) return ZeroKey(key);
  if (std::isinf(value)) return LargestKey(key, value < 0);
  decimals = std::clamp(decimals, 0, kMaxKeyDecimals);
  // Locale-free, and rounded on the decimal value as a field stores it.
  NumTextToKey(key, DecimalText(value, decimals), decimals);
}

}  // namespace sorvel
