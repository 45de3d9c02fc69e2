/*
 * Pins down how numbers become 12-byte index keys and how those keys compare. NumTextToKey encodes
 * the text of a number, NumToKey is held to the key of the text its value formats to, and
 * CompareNumKeys must then order keys by value, whichever way they were made. The first tests use
 * fixed tables. The later ones draw numbers from seeded generators, so a failure can be repeated,
 * and check the key order against the order of the numbers themselves.
 */
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "index/SvNdxLow.h"

namespace sorvel {
namespace {

using Key = std::array<uint8_t, kNumKeyLength>;

Key FromText(std::string_view text, int decimals) {
  Key key;
  key.fill(0xEE);  // whatever was there before must not show through
  NumTextToKey(key.data(), text, decimals);
  return key;
}

Key FromNumber(double value, int decimals) {
  Key key;
  key.fill(0xEE);
  NumToKey(key.data(), value, decimals);
  return key;
}

std::string Hex(const Key& key) {
  std::string text;
  char byte[4];
  for (uint8_t b : key) {
    std::snprintf(byte, sizeof byte, "%02X ", b);
    text += byte;
  }
  text.pop_back();
  return text;
}

int Sign(int result) { return (result > 0) - (result < 0); }

// Zero has one form whatever its sign or places. The two extremes are where values too large for
// the exponent byte end up, and they differ only in the sign bit, 0x51 against 0xD1.
const char* const kZeroKey = "34 01 00 00 00 00 00 00 00 00 00 00";
const char* const kLargestKey = "FF 51 99 99 99 99 99 99 99 99 99 99";
const char* const kLargestNegativeKey = "FF D1 99 99 99 99 99 99 99 99 99 99";

TEST(NumTextToKey, EncodesTheDocumentedBytes) {
  struct Case { std::string text; int decimals; const char* bytes; };
  // The first byte is 52 plus the decimal exponent: 123.45 is 0.12345E3, giving 55 or 0x37, and
  // 0.05 is 0.5E-1, giving 51 or 0x33. A 1 with 202 zeros needs 52 + 203 = 255, the most a byte
  // holds, so one more zero gives the largest key. The places asked for do not round the text:
  // 12.5 with 0 places keeps its fraction. Reading stops at the first character that cannot
  // continue the number, so 1.2.3 counts as 1.2.
  const Case cases[] = {
      {"123.45", 2, "37 15 12 34 50 00 00 00 00 00 00 00"},
      {"100", 0, "37 29 10 00 00 00 00 00 00 00 00 00"},
      {"0.05", 2, "33 05 50 00 00 00 00 00 00 00 00 00"},
      {"-7", 0, "35 A9 70 00 00 00 00 00 00 00 00 00"},
      {"-0.5", 1, "34 85 50 00 00 00 00 00 00 00 00 00"},
      {"  +007", 0, "35 29 70 00 00 00 00 00 00 00 00 00"},
      // Places asked for keep their trailing zeros in the count; without them the count is 10.
      {"12.5", 1, "36 0D 12 50 00 00 00 00 00 00 00 00"},
      {"12.500", 3, "36 15 12 50 00 00 00 00 00 00 00 00"},
      {"12.5", 0, "36 29 12 50 00 00 00 00 00 00 00 00"},
      {"12345678901234567890", 0, "48 4D 12 34 56 78 90 12 34 56 78 90"},
      {"-98765432109876543210.5", 1, "48 CD 98 76 54 32 10 98 76 54 32 10"},
      // Past the 20 digits kept, digits before the point still count in the exponent.
      {"100000000000000000000", 0, "49 29 10 00 00 00 00 00 00 00 00 00"},
      {"12345678901234567890123", 0, "4B 4D 12 34 56 78 90 12 34 56 78 90"},
      {"1" + std::string(202, '0'), 0, "FF 29 10 00 00 00 00 00 00 00 00 00"},
      {"1" + std::string(203, '0'), 0, kLargestKey},
      {"-9" + std::string(500, '9'), 0, kLargestNegativeKey},
      // The smallest exponent, and below it zero.
      {"0." + std::string(52, '0') + "1", 60, "00 05 10 00 00 00 00 00 00 00 00 00"},
      {"0." + std::string(52, '0') + "1", 0, "00 29 10 00 00 00 00 00 00 00 00 00"},
      {"-0." + std::string(53, '0') + "1", 60, kZeroKey},
      // Zero in all its spellings, and texts that are not numbers.
      {"   -0.000", 3, kZeroKey},
      {"0", 0, kZeroKey},
      {"", 0, kZeroKey},
      {"-", 0, kZeroKey},
      {"0.00x", 2, kZeroKey},
      {"abc", 0, kZeroKey},
      {"--5", 0, kZeroKey},
      {std::string("\0" "5", 2), 0, kZeroKey},
      {"1.2.3", 1, "35 09 12 00 00 00 00 00 00 00 00 00"},
      {"1e5", 0, "35 29 10 00 00 00 00 00 00 00 00 00"},
      {"42abc", 0, "36 29 42 00 00 00 00 00 00 00 00 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 30) + " with " + std::to_string(c.decimals));
    EXPECT_EQ(Hex(FromText(c.text, c.decimals)), c.bytes);
  }
}

TEST(NumToKey, FormatsWithItsPlacesThenEncodes) {
  struct Case { double value; int decimals; const char* text; };
  // A negative number of places counts as 0, so 2.5 with -3 rounds away from zero to 3. The double
  // nearest to 1.005 lies slightly below it, so rounding the binary value would give 1.00 instead
  // of 1.01.
  const Case cases[] = {
      {123.45, 2, "123.45"},  {100, 0, "100"},       {0.05, 2, "0.05"},
      {-7, 0, "-7"},          {12.5, 3, "12.500"},   {-0.0, 2, "0"},
      {0.004, 2, "0.00"},     {2.5, -3, "3"},        {1e20, 0, "100000000000000000000"},
      {1234.5678, 2, "1234.57"},
      // Rounded on the decimal value, as a field stores it, not on the binary one.
      {1.005, 2, "1.01"},     {0.285, 2, "0.29"},   {-0.001, 3, "-0.001"},
      {-0.005, 2, "-0.01"},   {0.1 + 0.2, 2, "0.30"}, {9007199254740992.0, 0, "9007199254740992"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Hex(FromNumber(c.value, c.decimals)), Hex(FromText(c.text, std::max(c.decimals, 0))));
  }
  // NaN becomes zero. Infinities stop at the extremes, and so does DBL_MAX, which has 309 digits
  // before the point. 1e-60 is 0.1E-59, below the lowest exponent of -52, and so becomes zero.
  EXPECT_EQ(Hex(FromNumber(std::nan(""), 2)), kZeroKey);
  EXPECT_EQ(Hex(FromNumber(HUGE_VAL, 2)), kLargestKey);
  EXPECT_EQ(Hex(FromNumber(-HUGE_VAL, 2)), kLargestNegativeKey);
  EXPECT_EQ(Hex(FromNumber(DBL_MAX, kMaxKeyDecimals)), kLargestKey);
  EXPECT_EQ(Hex(FromNumber(-DBL_MAX, 1000)), kLargestNegativeKey);
  EXPECT_EQ(Hex(FromNumber(1e-60, 100)), kZeroKey);
  EXPECT_EQ(FromNumber(1e-40, 60)[kNumKeyExponentByte], 52 - 39);  // 0.1E-39
  EXPECT_EQ(Hex(FromNumber(DBL_TRUE_MIN, kMaxKeyDecimals)), kZeroKey);
}

// Groups in ascending order; the keys within a group are equal.
TEST(CompareNumKeys, OrdersByValue) {
  // Members of a group differ in places, spelling or route. 1e300 shares a group with infinity
  // because both exceed the exponent byte, while 5e202, which is 0.5E203, just fits and stays
  // below them.
  const std::vector<std::vector<Key>> groups = {
      {FromNumber(-HUGE_VAL, 0), FromNumber(-DBL_MAX, 0), FromNumber(-1e300, 2)},
      {FromNumber(-1e22, 0)},
      {FromNumber(-2e21, 0)},
      {FromText("-99999999999999999999", 0)},
      {FromNumber(-12345.678, 3)},
      {FromNumber(-5, 0), FromText("-5.000", 3), FromText("-05", 0)},
      {FromNumber(-1, 0)},
      {FromNumber(-0.5, 1)},
      {FromNumber(-0.001, 3)},
      {FromNumber(-1e-40, 60)},
      {FromNumber(0, 0), FromText("   -0.000", 3), FromText("", 0), FromNumber(-0.0, 2),
       FromNumber(std::nan(""), 2), FromText("abc", 0), FromNumber(1e-60, 70)},
      {FromNumber(1e-40, 60)},
      {FromNumber(0.001, 3)},
      {FromNumber(0.05, 2), FromText("0.050", 3)},
      {FromNumber(0.5, 1)},
      {FromNumber(1, 0), FromText("1.", 0), FromText("1.0000", 4)},
      {FromNumber(5, 0)},
      {FromText("12.5", 1), FromText("12.500", 3), FromText("12.5", 0), FromNumber(12.5, 2)},
      {FromNumber(99.99, 2)},
      {FromNumber(100, 0)},
      {FromNumber(12345.678, 3)},
      {FromText("99999999999999999999", 0)},
      {FromNumber(1e20, 0)},
      {FromNumber(2e21, 0)},
      {FromNumber(1e22, 0)},
      {FromNumber(1e201, 0)},
      {FromNumber(5e202, 0)},
      {FromNumber(1e300, 0), FromNumber(DBL_MAX, 0), FromNumber(HUGE_VAL, 0)},
  };
  for (size_t i = 0; i < groups.size(); ++i) {
    for (size_t j = 0; j < groups.size(); ++j) {
      for (const Key& a : groups[i]) {
        for (const Key& b : groups[j]) {
          SCOPED_TRACE("group " + std::to_string(i) + " against " + std::to_string(j) + ": " +
                       Hex(a) + " / " + Hex(b));
          // The loops try each pair of groups both ways round, and i == j expects 0. The
          // descending comparer must give the opposite sign.
          const int expected = (i > j) - (i < j);
          EXPECT_EQ(Sign(CompareNumKeys(a.data(), b.data())), expected);
          EXPECT_EQ(Sign(KeyCompareFor(kNumKeyType, false)(a.data(), b.data(), kNumKeyLength)),
                    expected);
          EXPECT_EQ(Sign(KeyCompareFor(kFloatKeyType, true)(a.data(), b.data(), kNumKeyLength)),
                    -expected);
        }
      }
    }
  }
}

TEST(CompareNumKeys, EqualValuesWithOtherPlacesDifferOnlyInTheirCount) {
  const Key one_place = FromNumber(12.5, 1);
  const Key three_places = FromNumber(12.5, 3);
  // The flags byte carries the digit count, so the keys differ as bytes, and a plain memcmp would
  // not find them equal.
  EXPECT_NE(one_place[kNumKeyFlagsByte], three_places[kNumKeyFlagsByte]);
  EXPECT_EQ(CompareNumKeys(one_place.data(), three_places.data()), 0);
  EXPECT_EQ(CompareNumKeys(three_places.data(), one_place.data()), 0);
}

TEST(CompareNumKeys, DescendingTagPutsThreeBeforeTwoBeforeMinusOne) {
  std::vector<Key> keys = {FromNumber(-1, 0), FromNumber(3, 0), FromNumber(2, 0)};
  const KeyCompare descending = KeyCompareFor(kNumKeyType, true);
  std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
    return descending(a.data(), b.data(), kNumKeyLength) < 0;
  });
  EXPECT_EQ(keys[0], FromNumber(3, 0));
  EXPECT_EQ(keys[1], FromNumber(2, 0));
  EXPECT_EQ(keys[2], FromNumber(-1, 0));
  const Key& a = keys[0];
  const Key& b = keys[2];
  // Compares exact results, not signs: here the descending comparer equals the ascending one with
  // its arguments swapped.
  EXPECT_EQ(descending(a.data(), b.data(), kNumKeyLength), CompareNumKeys(b.data(), a.data()));
}

// Keys read from a damaged file may hold any bytes; comparing them stays inside the 12 bytes.
TEST(CompareNumKeys, DamagedKeysStayWithinTheirBytes) {
  const uint8_t patterns[][2] = {{0x34, 0x7D}, {0xFF, 0xFF}, {0x00, 0xFC}, {0x80, 0x7F}};
  for (const auto& a_head : patterns) {
    for (const auto& b_head : patterns) {
      // Exactly 12 bytes on the heap, so a read past them is caught.
      std::vector<uint8_t> a(kNumKeyLength, 0x99), b(kNumKeyLength, 0x99);
      a[0] = a_head[0];
      a[1] = a_head[1];
      b[0] = b_head[0];
      b[1] = b_head[1];
      b[11] = 0x98;
      const int forward = CompareNumKeys(a.data(), b.data());
      const int backward = CompareNumKeys(b.data(), a.data());
      // Both loops refer into the same array, so equal addresses mean the same pattern. The two
      // keys then differ only in their last byte, 0x99 against 0x98, and the comparison must
      // notice it. For other pairs the test is only that the calls stay within the bytes.
      if (&a_head == &b_head) {
        EXPECT_NE(forward, 0);
        EXPECT_EQ(Sign(forward), -Sign(backward));
      }
    }
  }
}

// Numbers as a digit string m scaled by 10^scale, so their order is known exactly.
struct Decimal {
  bool negative;
  uint64_t mantissa;  // at most 18 digits
  int scale;
};

int DigitCount(uint64_t value) {
  int digits = 0;
  for (; value != 0; value /= 10) ++digits;
  return digits;
}

int CompareDecimals(const Decimal& a, const Decimal& b) {
  // Zero has no sign, so the negative flag on a zero mantissa is ignored.
  auto sign_of = [](const Decimal& d) { return d.mantissa == 0 ? 0 : d.negative ? -1 : 1; };
  const int sign_a = sign_of(a), sign_b = sign_of(b);
  if (sign_a != sign_b) return sign_a < sign_b ? -1 : 1;
  if (sign_a == 0) return 0;
  int magnitude;
  // The top is the number of digits before the point: 125 at scale -1 is 12.5, so 3 - 1 = 2. A
  // larger top means a larger magnitude. With equal tops the scales differ by just as much as the
  // digit counts, so bringing both to the lower scale cannot overflow: 12 at scale 0 becomes 120,
  // against 125.
  const int top_a = DigitCount(a.mantissa) + a.scale, top_b = DigitCount(b.mantissa) + b.scale;
  if (top_a != top_b) {
    magnitude = top_a < top_b ? -1 : 1;
  } else {
    const int low = std::min(a.scale, b.scale);
    __int128 scaled_a = a.mantissa, scaled_b = b.mantissa;
    for (int i = low; i < a.scale; ++i) scaled_a *= 10;
    for (int i = low; i < b.scale; ++i) scaled_b *= 10;
    magnitude = (scaled_a > scaled_b) - (scaled_a < scaled_b);
  }
  return sign_a * magnitude;
}

std::string DecimalText(const Decimal& d, std::mt19937_64& random) {
  std::string digits = std::to_string(d.mantissa);
  if (d.scale >= 0) {
    digits += std::string(d.scale, '0');
  } else {
    const size_t fraction = -d.scale;
    // Pads so that a digit stands before the point: 5 at scale -3 becomes 0005 and then 0.005.
    if (digits.size() <= fraction) digits.insert(0, fraction - digits.size() + 1, '0');
    digits.insert(digits.size() - fraction, ".");
  }
  // Spellings that must not change the key's value.
  std::string text(random() % 3, ' ');
  if (d.negative) text += '-';
  else if (random() % 4 == 0) text += '+';
  text += std::string(random() % 3, '0') + digits;
  return text;
}

TEST(CompareNumKeys, RandomNumbersSortInNumericOrder) {
  std::mt19937_64 random(20240611);
  auto random_decimal = [&] {
    const int digits = 1 + static_cast<int>(random() % 18);
    uint64_t limit = 1;
    for (int i = 0; i < digits; ++i) limit *= 10;
    // At most 18 digits and a scale from -45 to 45 stay within the 20 digits and the exponent
    // range of a key, so nothing is cut or clamped and the exact order must hold.
    return Decimal{random() % 2 == 0, random() % limit, static_cast<int>(random() % 91) - 45};
  };
  for (int round = 0; round < 20000; ++round) {
    const Decimal a = random_decimal();
    // One time in eight b is a written with one more digit, as 125 at scale -1 becomes 1250 at
    // scale -2, because independent draws would seldom be equal.
    const Decimal b = random() % 8 == 0 ? Decimal{a.negative, a.mantissa * 10, a.scale - 1}
                                         : random_decimal();
    const std::string text_a = DecimalText(a, random), text_b = DecimalText(b, random);
    SCOPED_TRACE(text_a + " against " + text_b);
    const Key key_a = FromText(text_a, static_cast<int>(random() % 7));
    const Key key_b = FromText(text_b, static_cast<int>(random() % 7));
    ASSERT_EQ(Sign(CompareNumKeys(key_a.data(), key_b.data())), CompareDecimals(a, b));
    ASSERT_EQ(Sign(CompareNumKeys(key_b.data(), key_a.data())), CompareDecimals(b, a));
  }
}

// Any two finite doubles keep their order through NumToKey; rounding to the places may only
// make them equal.
TEST(CompareNumKeys, RandomDoublesKeepTheirOrder) {
  std::mt19937_64 random(7);
  auto random_double = [&] {
    for (;;) {
      // Random bit patterns spread over the whole exponent range of a double, which drawing from
      // an interval would not. Infinities and NaN are drawn again.
      const uint64_t bits = random();
      double value;
      std::memcpy(&value, &bits, sizeof value);
      if (std::isfinite(value)) return value;
    }
  };
  for (int round = 0; round < 5000; ++round) {
    const double a = random_double();
    // Odd rounds pair a with the next double above it, the closest two values can be without being
    // equal.
    const double b = round % 2 == 0 ? random_double() : std::nextafter(a, HUGE_VAL);
    const int decimals = static_cast<int>(random() % 5);
    const Key key_a = FromNumber(a, decimals), key_b = FromNumber(b, decimals);
    const int result = Sign(CompareNumKeys(key_a.data(), key_b.data()));
    SCOPED_TRACE(std::to_string(a) + " against " + std::to_string(b));
    if (a < b) {
      ASSERT_LE(result, 0);
    }
    if (a > b) {
      ASSERT_GE(result, 0);
    }
    // The converse check: keys may merge, but where they differ the numbers must differ in the
    // same direction.
    if (result < 0) {
      ASSERT_LT(a, b);
    }
    if (result > 0) {
      ASSERT_GT(a, b);
    }
  }
}

}  // namespace
}  // namespace sorvel
