/*
 * Checks how the date settings and the platform's date pattern are derived from each other, and
 * what start-up leaves in them. SetDateFormat goes from a code to a pattern,
 * SyncDateSettingsFromPlatform from a pattern back to a code, and PlatformDateSettingsFrom turns
 * locale strings into such a pattern. The settings are process-wide globals, so tests that change
 * them hold a DateSettingsScope, which restores both structures.
 */
#include <gtest/gtest.h>

#include <string>

#include "dates/TimeDate.h"
#include "engine/lifecycle.h"
#include "date_test_settings.h"

namespace sorvel {
namespace {

using test::DateSettingsScope;

TEST(DateSetup, SetDateFormatWritesThePlatformPattern) {
  struct Case { uint8_t code; bool century; uint8_t stored; const char* pattern; char separator; };
  const Case cases[] = {
      {0, false, 0, "MM/dd/yy", '/'},   {0, true, 0, "MM/dd/yyyy", '/'},
      {1, false, 1, "yy.MM.dd", '.'},   {1, true, 1, "yyyy.MM.dd", '.'},
      {2, true, 2, "dd/MM/yyyy", '/'},  {3, false, 3, "dd-MM-yy", '-'},
      {5, true, 5, "dd.MM.yyyy", '.'},
      {4, false, 0, "MM/dd/yy", '/'},  // an unknown code would show one pattern and read another
      {200, true, 0, "MM/dd/yyyy", '/'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.code));
    // CenturyOn must be set before SetDateFormat runs, because it decides between yy and yyyy in
    // the pattern.
    DateSettingsScope settings(0, c.century);
    SetDateFormat(c.code);
    EXPECT_EQ(date_settings.DateFormatCode, c.stored);
    EXPECT_EQ(platform_date_settings.ShortDateFormat, c.pattern);
    EXPECT_EQ(platform_date_settings.DateSeparator, c.separator);
  }
}

TEST(DateSetup, SyncTakesCodeCenturyAndSeparatorsFromThePlatform) {
  struct Case {
    const char* format; char separator; uint8_t code; bool century; const char* normalised;
  };
  // The order of the parts and the separator together give the code: day first is 5 with a point,
  // 3 with a hyphen and 2 with a slash or a blank. The pattern is then rewritten in the code's own
  // form, so yyyy-MM-dd becomes code 1 and yyyy.MM.dd.
  const Case cases[] = {
      {"M/d/yyyy", '/', 0, true, "MM/dd/yyyy"},     {"MM/dd/yy", '/', 0, false, "MM/dd/yy"},
      {"dd.MM.yyyy", '.', 5, true, "dd.MM.yyyy"},   {"d.M.yy", '.', 5, false, "dd.MM.yy"},
      {"dd-MM-yyyy", '-', 3, true, "dd-MM-yyyy"},   {"dd/MM/yyyy", '/', 2, true, "dd/MM/yyyy"},
      {"d MMM yyyy", ' ', 2, true, "dd/MM/yyyy"},   {"yyyy-MM-dd", '-', 1, true, "yyyy.MM.dd"},
      {"YY/MM/DD", '/', 1, false, "yy.MM.dd"},      {"", '/', 0, false, "MM/dd/yy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    DateSettingsScope settings(0, false);
    // A decimal comma and a grouping point, which the checks below expect to find in
    // date_settings.
    platform_date_settings = {c.format, c.separator, ',', '.'};
    SyncDateSettingsFromPlatform();
    EXPECT_EQ(date_settings.DateFormatCode, c.code);
    EXPECT_EQ(date_settings.CenturyOn, c.century);
    EXPECT_EQ(date_settings.DecimalChar, ',');
    EXPECT_EQ(date_settings.ThousandsChar, '.');
    EXPECT_EQ(platform_date_settings.ShortDateFormat, c.normalised);
  }
}

TEST(DateSetup, LocaleSettingsBecomePlatformSettings) {
  struct Case {
    const char* d_fmt; const char* radix; const char* thousands;
    const char* pattern; char separator; char decimal; char grouping;
  };
  // A thousands separator that is empty or longer than one byte is replaced by the counterpart of
  // the decimal character: a comma beside a point, a point beside a comma. The literal with month
  // and day signs is split before dd because a hex escape would otherwise take in those letters as
  // digits.
  const Case cases[] = {
      {"%m/%d/%y", ".", "", "MM/dd/yy", '/', '.', ','},          // C
      {"%m/%d/%Y", ".", ",", "MM/dd/yyyy", '/', '.', ','},
      {"%d.%m.%Y", ",", ".", "dd.MM.yyyy", '.', ',', '.'},
      {"%d/%m/%Y", ",", "\xe2\x80\xaf", "dd/MM/yyyy", '/', ',', '.'},  // a UTF-8 narrow space
      {"%Y-%m-%d", ",", " ", "yyyy-MM-dd", '-', ',', ' '},
      {"%F", ".", "'", "yyyy-MM-dd", '-', '.', '\''},
      {"%D", ".", ",", "MM/dd/yy", '/', '.', ','},
      {"%e.%m.%Ey", ".", ",", "d.MM.yy", '.', '.', ','},
      {"%Y\xe5\xb9\xb4%m\xe6\x9c\x88%d\xe6\x97\xa5", ".", ",",
       "yyyy\xe5\xb9\xb4MM\xe6\x9c\x88" "dd\xe6\x97\xa5", '/', '.', ','},
      {"%", "", "", "", '/', '.', ','},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d_fmt);
    const PlatformDateSettings settings = PlatformDateSettingsFrom(c.d_fmt, c.radix, c.thousands);
    EXPECT_EQ(settings.ShortDateFormat, c.pattern);
    EXPECT_EQ(settings.DateSeparator, c.separator);
    EXPECT_EQ(settings.DecimalSeparator, c.decimal);
    EXPECT_EQ(settings.ThousandsSeparator, c.grouping);
  }
  // Whatever the environment says, the result is something the library can use.
  const PlatformDateSettings environment = ReadPlatformDateSettings();
  EXPECT_NE(environment.DecimalSeparator, environment.ThousandsSeparator);
}

TEST(DateSetup, StartUpSetsTheEpochSeventyYearsBack) {
  DateSettingsScope settings(0, false, 1900);
  // Zero cannot pass for the expected epoch, so the check proves that the call below set it. In
  // 2024 the epoch would be 1954.
  date_settings.EpochYear = 0;
  InitDateSettings();
  int year, month, day, weekday;
  Today(year, month, day, weekday);
  EXPECT_EQ(date_settings.EpochYear, year - 70);
  EXPECT_EQ(date_settings.DateFormatCode, 0);
  EXPECT_FALSE(date_settings.CenturyOn);

  // The library's start-up runs it as well.
  date_settings.EpochYear = 0;
  StartSorvel();
  EXPECT_EQ(date_settings.EpochYear, year - 70);
}

TEST(DateSetup, TodayAgreesWithItsOwnWeekday) {
  int year, month, day, weekday;
  Today(year, month, day, weekday);
  // The text built below is month/day/year with four digits, which is read correctly only under
  // code 0 with the century on.
  DateSettingsScope settings(0, true);
  char display[16];
  std::snprintf(display, sizeof display, "%02d/%02d/%04d", month, day, year);
  EXPECT_NE(DisplayToDayNumber(display), kNoDate);
  EXPECT_EQ(DayOfWeek(display), weekday);
  const int64_t before = ElapsedSeconds();
  EXPECT_GE(ElapsedSeconds(), before);
}

}  // namespace
}  // namespace sorvel
