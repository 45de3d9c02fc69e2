#include <gtest/gtest.h>

#include <string>

#include "dates/TimeDate.h"
#include "date_test_settings.h"

namespace sorvel {
namespace {

using test::DateSettingsScope;

TEST(DateNames, DayAndMonthNamesWithTheirPadding) {
  struct Case {
    uint8_t code; const char* display; int weekday; const char* day; const char* month;
  };
  const Case cases[] = {
      {0, "01/01/00", 7, "Saturday ", "January  "},
      {2, "05/09/01", 4, "Wednesday", "September"},
      {1, "98.03.15", 1, "Sunday   ", "March    "},
      {3, "02-02-99", 3, "Martedi  ", "Febbraio "},
      {3, "20-12-00", 4, "Mercoledi", "Dicembre "},
      {5, "15.03.98", 1, "Sonntag   ", "M\xE4rz     "},
      {5, "31.12.99", 6, "Freitag   ", "Dezember "},
      {5, "02.01.53", 5, "Donnerstag", "Januar   "},  // 2053 with the epoch of 1954
      {0, "  /  /  ", 0, "          ", "         "},
      {5, "  .  .  ", 0, "          ", "         "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display);
    DateSettingsScope settings(c.code, false, 1954);
    if (c.weekday != 0) {
      EXPECT_EQ(DayOfWeek(c.display), c.weekday);
    }
    EXPECT_EQ(CdowName(c.display), c.day);
    EXPECT_EQ(CmonthName(c.display), c.month);
  }
  // The names are ANSI text, like the texts they are compared with and joined to.
  DateSettingsScope settings(5, false);
  EXPECT_EQ(static_cast<uint8_t>(CmonthName("01.03.98")[1]), 0xE4);
}

// A month that is no month has no name rather than a piece of the table beside it.
TEST(DateNames, MonthOutsideTheYearHasNoName) {
  DateSettingsScope settings(0, false);
  for (const char* text : {"13/01/99", "00/01/99", "-1/01/99", "99/01/99", "ab/01/99"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(CmonthName(text), "         ");
    const int weekday = DayOfWeek(text);
    EXPECT_TRUE(weekday >= 1 && weekday <= 7);
  }
}

TEST(DateNames, WeekdaysOfAWholeCycleAgreeWithDayNumbers) {
  // 2000-01-02 is a Sunday; the weekday follows the day number from there in every pattern.
  for (uint8_t code : test::kDateFormatCodes) {
    DateSettingsScope settings(code, true);
    for (double x = 2451546 - 2000; x < 2451546 + 2000; x += 13) {
      const int expected = static_cast<int>(static_cast<int64_t>(x - 2451546 + 7000) % 7) + 1;
      ASSERT_EQ(DayOfWeek(DayNumberToDisplay(x)), expected) << DayNumberToDisplay(x);
    }
  }
}

TEST(DateParts, MonthDayAndYearAsDisplayed) {
  struct Case { uint8_t code; bool century; const char* display; int month, day, year; };
  const Case cases[] = {
      {0, false, "03/15/98", 3, 15, 98},   {0, true, "03/15/1998", 3, 15, 1998},
      {5, false, "15.03.98", 3, 15, 98},   {5, true, "15.03.1998", 3, 15, 1998},
      {1, true, "1998.03.15", 3, 15, 1998}, {3, false, "15-03-98", 3, 15, 98},
      {0, true, "03/15/98", 3, 15, 1998},  // the year is completed as it would be shown
      {0, false, "  /  /  ", 0, 0, 0},     {0, false, "ab/cd/ef", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display);
    DateSettingsScope settings(c.code, c.century);
    EXPECT_EQ(MonthOf(c.display), c.month);
    EXPECT_EQ(DayOf(c.display), c.day);
    EXPECT_EQ(YearOf(c.display), c.year);
  }
}

}  // namespace
}  // namespace sorvel
