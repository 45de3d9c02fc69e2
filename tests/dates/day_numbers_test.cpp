/*
 * Checks the conversion between calendar dates and day numbers, first on chosen dates and then on
 * each day from 0001-01-01 to 9999-12-31. Day numbers are doubles, with kNoDate standing for an
 * empty or impossible date. The full run takes its expected dates from std::chrono and sends each
 * day through the stored text and one display pattern and back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <string>
#include <limits>

#include "dates/TimeDate.h"
#include "date_test_settings.h"

namespace sorvel {
namespace {

using test::DateSettingsScope;

TEST(DayNumber, CountsJulianDaysOfTheGregorianCalendar) {
  struct Case { int year, month, day; double expected; };
  const Case cases[] = {
      {1, 1, 1, 1721426},     {2000, 1, 1, 2451545},   {9999, 12, 31, 5373484},
      {2000, 2, 29, 2451604}, {1999, 2, 29, kNoDate},  {1900, 2, 29, kNoDate},
      {1970, 1, 1, 2440588},  {1999, 12, 31, 2451544}, {2024, 12, 31, 2460676},
      {0, 1, 1, kNoDate},     {-1, 1, 1, kNoDate},     {2000, 0, 1, kNoDate},
      {2000, 13, 1, kNoDate}, {2000, 1, 0, kNoDate},   {2000, 4, 31, kNoDate},
      {2001, 12, 32, kNoDate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    EXPECT_EQ(DayNumber(c.year, c.month, c.day), c.expected);
  }
  EXPECT_EQ(DayOfYear(2000, 12, 31), 366);
  EXPECT_EQ(DayOfYear(1900, 3, 1), 60);
  // 1999 years of 365 days make 729635, and 499 - 19 + 4 = 484 leap days bring that to 730119.
  // Adding 1721426, the number of 0001-01-01, gives 2451545 for 2000-01-01.
  EXPECT_EQ(DaysBeforeYear(2000), 730119);
}

TEST(DayNumber, StoredTextsAndTheEmptyDate) {
  struct Case { const char* text; double expected; };
  // Only the first eight characters count, and each must be a digit: a blank inside or a missing
  // digit makes the text no date.
  const Case cases[] = {
      {"20000101", 2451545}, {"00010101", 1721426}, {"99991231", 5373484},
      {"        ", kNoDate}, {"", kNoDate},          {"19990229", kNoDate},
      {"00000101", kNoDate},  // no year 0: it must not read as 0001-01-01
      {"2000011", kNoDate},  {"20001 01", kNoDate},  {"abcdefgh", kNoDate},
      {"20000101 trailing", 2451545},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DtosToDayNumber(c.text), c.expected);
  }

  // 1721425.9 must not be rounded up into the first day. NaN compares false with everything, so a
  // range check has to be written in a way that turns it away too.
  const double outside[] = {kNoDate, 1721425, 1721425.9, 5373485, -1, 0,
                            std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
  for (double x : outside) {
    SCOPED_TRACE(x);
    EXPECT_EQ(DayNumberToDtos(x), "        ");
    DateSettingsScope settings(5, true);
    EXPECT_EQ(DayNumberToDisplay(x), "  .  .    ");
  }
  // Parts of a day belong to the day.
  EXPECT_EQ(DayNumberToDtos(2451545.75), "20000101");
  // The last day runs up to, but not including, 5373485, so a number slightly above kLastDayNumber
  // is still a date.
  EXPECT_EQ(DayNumberToDtos(5373484.5), "99991231");
}

// Every day of the calendar against the standard library's civil calendar, in four slices of the
// day numbers so that they run side by side.
class EveryDay : public testing::TestWithParam<int> {};

TEST_P(EveryDay, RoundTripsThroughStoredAndDisplayText) {
  using namespace std::chrono;
  constexpr int kUnixDayNumber = 2440588;
  constexpr int kSlices = 4;
  constexpr int kFirst = 1721426, kLast = 5373484;
  // The 3652059 days give slices of 913015, which is one day too many over four slices; the min
  // below cuts the last slice at kLast.
  const int slice_length = (kLast - kFirst) / kSlices + 1;
  const int first = kFirst + GetParam() * slice_length;
  const int last = std::min(kLast, first + slice_length - 1);

  // The century must be on, since two-digit years could bring back only the hundred years from the
  // epoch.
  DateSettingsScope settings(0, true);
  size_t format_index = 0;
  for (int x = first; x <= last; ++x) {
    const year_month_day ymd{sys_days{days{x - kUnixDayNumber}}};
    const int y = int(ymd.year()), m = unsigned(ymd.month()), d = unsigned(ymd.day());
    char stored[16];
    std::snprintf(stored, sizeof stored, "%04d%02d%02d", y, m, d);
    const std::string dtos = DayNumberToDtos(x);
    // FAIL leaves the test, so a slice reports its first wrong day and stops.
    if (DayNumber(y, m, d) != x || dtos != stored || DtosToDayNumber(stored) != x) {
      FAIL() << "day " << x << " is " << stored << ", got " << dtos;
    }
    // Each day goes through one display pattern, the patterns taking turns, so every pattern sees
    // every month of every year.
    date_settings.DateFormatCode = test::kDateFormatCodes[format_index];
    format_index = (format_index + 1) % std::size(test::kDateFormatCodes);
    const std::string display = DayNumberToDisplay(x);
    if (DisplayToDayNumber(display) != x) FAIL() << "day " << x << " shown as " << display;
  }
}

// The upper bound must equal kSlices: a smaller one would leave the last days untested without any
// failure.
INSTANTIATE_TEST_SUITE_P(DayNumber, EveryDay, testing::Range(0, 4));

TEST(DayNumber, DayArithmeticCrossesMonthsAndYears) {
  EXPECT_EQ(DayNumberToDtos(DtosToDayNumber("20000228") + 1), "20000229");
  EXPECT_EQ(DayNumberToDtos(DtosToDayNumber("19990228") + 1), "19990301");
  EXPECT_EQ(DayNumberToDtos(DtosToDayNumber("19991231") + 1), "20000101");
  // 2000 is a leap year, so the two New Year's days lie 366 apart.
  EXPECT_EQ(DtosToDayNumber("20010101") - DtosToDayNumber("20000101"), 366);
}

}  // namespace
}  // namespace sorvel
