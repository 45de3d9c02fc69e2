/*
 * Checks the conversions between decimal field text, long double and the 6-byte real. Fixed cases
 * pin the byte layout, the rounding and the exactness result of TextToReal6. A randomised test
 * then sends field texts through the real and back, demanding the same text whenever the
 * conversion was called exact. The last test covers values outside the format's range.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/real6.h"

namespace sorvel {
namespace {

using Real = std::array<uint8_t, kReal6Size>;

// Passes on the exactness result only when the caller asks for it.
Real FromText(const std::string& text, int decimals, bool* exact = nullptr) {
  Real real{};
  bool result = TextToReal6(text, decimals, real.data());
  if (exact) *exact = result;
  return real;
}

TEST(Real6, EncodesExponentFractionAndSign) {
  struct Case {
    const char* text;
    Real bytes;
  };
  // Byte 0 is the exponent, 129 for 2^0, and 0 means zero. The top bit of byte 5 is the sign, and
  // the bits below it start the fraction without its leading 1. For -12.5 that gives 129 + 3 = 132
  // and 0.5625 * 128 = 0x48, with the sign 0xC8.
  const Case cases[] = {
      {"0", {0, 0, 0, 0, 0, 0}},
      {"1", {129, 0, 0, 0, 0, 0}},
      {"-1", {129, 0, 0, 0, 0, 0x80}},
      {"2", {130, 0, 0, 0, 0, 0}},
      {"1.5", {129, 0, 0, 0, 0, 0x40}},
      {"0.75", {128, 0, 0, 0, 0, 0x40}},
      {"-12.5", {132, 0, 0, 0, 0, 0xC8}},  // 1.5625 * 2^3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FromText(c.text, 2), c.bytes);
    EXPECT_EQ(Real6ToLongDouble(c.bytes.data()), std::stold(c.text));
  }
}

TEST(Real6, ReadsFieldTextAndWritesItBack) {
  struct Case {
    const char* stored;
    int width, decimals;
    const char* written;
    bool exact;
  };
  // A blank field is an exact zero, while text that is no number gives zero and is not exact.
  // "1e3" is read as 1000 but still not called exact.
  const Case cases[] = {
      {"  12.50", 7, 2, "  12.50", true},
      {"12.5   ", 7, 2, "  12.50", true},
      {"       ", 7, 2, "   0.00", true},
      {" -0.00 ", 7, 2, "   0.00", true},
      {"  *****", 7, 2, "   0.00", false},
      {"  1,5  ", 7, 2, "   0.00", false},
      {"  1.234", 7, 2, "   1.23", false},  // more digits than the field shows
      {"   1e3 ", 7, 2, "1000.00", false},
      {"-999.99", 7, 2, "-999.99", true},
      {"  0.005", 7, 2, "   0.01", false},  // half away from zero
      {"123456.7", 8, 1, "123456.7", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    bool exact = false;
    const Real real = FromText(c.stored, c.decimals, &exact);
    EXPECT_EQ(exact, c.exact);
    EXPECT_EQ(Real6ToText(real.data(), c.width, c.decimals), c.written);
  }
  // 123456.00 does not fit into 4 places, so the field is filled with asterisks.
  EXPECT_EQ(Real6ToText(FromText("123456", 2).data(), 4, 2), "****");
}

// Every stored form whose digits stay below 2^39 comes back as the same text.
TEST(Real6, RoundTripsEveryValueItCanHoldExactly) {
  // A fixed seed makes a failure repeatable.
  std::mt19937_64 random(20240229);
  int checked = 0;
  for (int width = 1; width <= 20; ++width) {
    for (int decimals = 1; decimals <= width - 2 && decimals <= 15; ++decimals) {
      const int digits = width - 1;  // the point takes one place; a sign may take another
      for (int i = 0; i < 1000; ++i) {
        const int used = 1 + static_cast<int>(random() % digits);
        std::string number;
        for (int d = 0; d < used; ++d) number.push_back(static_cast<char>('0' + random() % 10));
        if (static_cast<int>(number.size()) <= decimals) {
          // Leaves at least one digit before the point: "7" with 2 decimals becomes "007", then
          // "0.07".
          number.insert(0, static_cast<size_t>(decimals + 1) - number.size(), '0');
        }
        number.insert(number.size() - static_cast<size_t>(decimals), ".");
        while (number.size() > 1 && number[0] == '0' && number[1] != '.') number.erase(0, 1);
        if (random() % 2 && number.size() < static_cast<size_t>(width)) number.insert(0, "-");
        if (number.size() > static_cast<size_t>(width)) continue;
        const std::string stored = std::string(width - number.size(), ' ') + number;
        // The value in units of its last decimal: "-12.50" counts 1250. At most 19 digits occur,
        // which fit in 64 bits.
        uint64_t units = 0;
        for (char c : number) {
          if (c >= '0' && c <= '9') units = units * 10 + static_cast<uint64_t>(c - '0');
        }
        if (units == 0) continue;  // "-0.00" is written without its sign
        bool exact = false;
        const Real real = FromText(stored, decimals, &exact);
        SCOPED_TRACE(stored);
        EXPECT_EQ(exact, units < kReal6ExactUnits);
        if (exact) {
          ASSERT_EQ(Real6ToText(real.data(), width, decimals), stored);
          ++checked;
        }
      }
    }
  }
  // Guards against a run that passes because few values were exact; 165,000 are generated.
  EXPECT_GT(checked, 50000);
}

TEST(Real6, SaturatesBeyondItsRangeInsteadOfWrapping) {
  Real real{};
  LongDoubleToReal6(1e300L, real.data());
  EXPECT_EQ(real[0], 255);
  EXPECT_GT(Real6ToLongDouble(real.data()), 1e38L);
  // Too small a value becomes zero, and the bytes of the previous result must all be cleared.
  LongDoubleToReal6(1e-300L, real.data());
  EXPECT_EQ(real, Real{});
  LongDoubleToReal6(-3.0L, real.data());
  EXPECT_EQ(Real6ToLongDouble(real.data()), -3.0L);
  // Near 1e30 neighbouring reals lie 2^60 apart, about 1.15e18, so the printed value may differ
  // from 1e30 by up to half of that.
  EXPECT_EQ(Real6ToText(FromText("1e30", 2).data(), 40, 2),
            "       999999999999534741748122124288.00")
      << "the nearest 6-byte real of 1e30, printed exactly";
}

}  // namespace
}  // namespace sorvel
