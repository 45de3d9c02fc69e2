// The interface's decimal numbers: digits kept as written, rounding half away from zero.
#include <gtest/gtest.h>

#include "api/table.h"

namespace sorvel {
namespace {

// Exercises the decimal type from text to text: parsing keeps the scale as written, so trailing
// zeros count, but drops outer spaces, a plus sign and leading zeros. Text that is no number ends
// in an Error with code 220. The last test covers rounding, comparison and conversion.
TEST(Decimal, KeepsTheDigitsItIsWrittenWith) {
  struct Case { const char* text; const char* str; int scale; };
  const Case cases[] = {
      {"12.50", "12.50", 2}, {"  -0.5 ", "-0.5", 1}, {"+3", "3", 0},        {".5", "0.5", 1},
      {"007.10", "7.10", 2}, {"-0.00", "0.00", 2},   {"12345678901234567890.123", "12345678901234567890.123", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Decimal number = Decimal::parse(c.text);
    EXPECT_EQ(number.str(), c.str);
    EXPECT_EQ(number.scale(), c.scale);
  }
}

TEST(Decimal, RefusesWhatIsNoNumber) {
  for (const char* text : {"", "-", ".", "1e5", "12,5", "1.2.3", "abc", "--1"}) {
    SCOPED_TRACE(text);
    try {
      Decimal::parse(text);
      // Reached only when parse accepts the text; nothing is thrown then, so the failure is
      // recorded here.
      ADD_FAILURE() << "parsed";
    } catch (const Error& error) {
      EXPECT_EQ(error.code(), 220);
      EXPECT_NE(std::string(error.what()).find("Not a decimal number"), std::string::npos);
    }
  }
}

TEST(Decimal, RoundsHalfAwayFromZeroAndCompares) {
  EXPECT_EQ(Decimal::parse("2.345").rounded(2).str(), "2.35");
  EXPECT_EQ(Decimal::parse("-2.345").rounded(2).str(), "-2.35");
  // The carry runs through all the digits and lengthens the number: 9.995 becomes 10.00.
  EXPECT_EQ(Decimal::parse("9.995").rounded(2).str(), "10.00");
  EXPECT_EQ(Decimal::parse("-0.004").rounded(2).str(), "0.00");
  EXPECT_EQ(Decimal::parse("7").rounded(1).str(), "7.0");
  EXPECT_EQ(Decimal::parse("1.5"), Decimal::parse("1.50"));
  EXPECT_FALSE(Decimal::parse("1.5") == Decimal::parse("-1.5"));
  EXPECT_EQ(Decimal(INT64_MIN).str(), "-9223372036854775808");
  EXPECT_EQ(Decimal(INT64_MIN).to_int(), INT64_MIN);
  // One more than INT64_MAX, so there is no integer to give; 2.50 gives none because of its
  // fraction.
  EXPECT_EQ(Decimal::parse("9223372036854775808").to_int(), std::nullopt);
  EXPECT_EQ(Decimal::parse("2.50").to_int(), std::nullopt);
  EXPECT_EQ(Decimal::parse("2.00").to_int(), 2);
  EXPECT_EQ(Decimal::from_double(0.1).str(), "0.1");
  EXPECT_DOUBLE_EQ(Decimal::parse("-12.25").to_double(), -12.25);
}

}  // namespace
}  // namespace sorvel
