/*
 * Checks date and time conversion, date and number text, variants and the memory stream, with no
 * dataset involved. Dates run through two forms, a serial number whose day 0 is 30 December 1899
 * and a time stamp that counts 1 January of year 1 as day 1, and are converted back to show that
 * nothing is lost. Text conversion takes its formats from a settings object or, when none is
 * passed, from the defaults. Bad input has to throw EConvertError or, with TryEncodeDate, return
 * false.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "platform/data/DatabaseError.h"
#include "platform/data/DateTime.h"
#include "platform/data/Stream.h"
#include "platform/data/TextConversions.h"
#include "platform/data/Variant.h"

namespace sorvel {
namespace {

// Day counts checked against the standard library's own calendar.
int32_t ChronoTimeStampDate(int y, unsigned m, unsigned d) {
  using namespace std::chrono;
  // Adding 1 makes 1 January of year 1 day 1 instead of day 0. For 30 December 1899 the result is
  // 693594, which is serial 0 plus the offset kDateDelta.
  return static_cast<int32_t>(
      (sys_days(year(y) / month(m) / day(d)) - sys_days(year(1) / January / 1)).count() + 1);
}

TEST(DateTime, DayNumbersOfBothForms) {
  struct Case {
    int y, m, d;
    double serial;
  };
  // The serials pin down the calendar: 1 January 1900 is 2 and 1 March is 61, 59 days later, so
  // February 1900 has 28 days.
  const Case cases[] = {
      {1899, 12, 30, 0},    {1899, 12, 29, -1},  {1900, 1, 1, 2},    {1900, 3, 1, 61},
      {2000, 2, 29, 36585}, {1970, 1, 1, 25569}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    const TDateTime date = EncodeDate(c.y, c.m, c.d);
    EXPECT_EQ(date, c.serial);
    EXPECT_EQ(DateTimeToTimeStamp(date).Date, ChronoTimeStampDate(c.y, c.m, c.d));
    int y = 0, m = 0, d = 0;
    DecodeDate(date, y, m, d);
    EXPECT_EQ(std::tie(y, m, d), std::tie(c.y, c.m, c.d));
    EXPECT_EQ(TimeStampToDateTime(DateTimeToTimeStamp(date)), date);
  }
  EXPECT_EQ(DateTimeToTimeStamp(0).Date, kDateDelta);
  EXPECT_EQ(DateTimeToTimeStamp(EncodeDate(1, 1, 1)).Date, 1);
}

TEST(DateTime, TimeOfDayAndTheDaysBefore1899) {
  const TTimeStamp noon = DateTimeToTimeStamp(36585.5);
  EXPECT_EQ(noon.Time, kMSecsPerDay / 2);
  // Before day 0 the fraction still counts forward from midnight.
  const TTimeStamp morning = DateTimeToTimeStamp(-1.25);
  EXPECT_EQ(morning.Date, kDateDelta - 1);
  EXPECT_EQ(morning.Time, kMSecsPerDay / 4);
  // The way back has to subtract the time from a negative day: -1 and a quarter day give -1.25,
  // where adding would give -0.75.
  EXPECT_EQ(TimeStampToDateTime(morning), -1.25);
}

TEST(DateTime, ImpossibleDatesAndValuesAreRefused) {
  TDateTime date = 0;
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29, date));
  EXPECT_FALSE(TryEncodeDate(2001, 13, 1, date));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, date));
  EXPECT_TRUE(TryEncodeDate(2000, 2, 29, date));
  EXPECT_THROW(EncodeDate(2023, 4, 31), EConvertError);
  // The last valid day, 31 December 9999, is 2958465, so 3000000 lies past the end. NaN needs its
  // own case because it compares false with both limits.
  EXPECT_THROW(DateTimeToTimeStamp(3e6), EConvertError);
  EXPECT_THROW(DateTimeToTimeStamp(std::nan("")), EConvertError);
  EXPECT_THROW(TimeStampToDateTime(TTimeStamp{0, 0}), EConvertError);
}

TEST(TextConversions, DatesInTheShortDateFormat) {
  struct Case {
    const char* format;
    char separator;
    const char* text;
  };
  // A slash in the format stands for DateSeparator, so yyyy/MM/dd with a dash gives 1999-02-09. A
  // single d or M writes no leading zero.
  const Case cases[] = {
      {"MM/dd/yyyy", '/', "02/09/1999"}, {"dd.MM.yyyy", '.', "09.02.1999"},
      {"yyyy/MM/dd", '-', "1999-02-09"}, {"d/M/yyyy", '/', "9/2/1999"},
      {"dd/MM/yy", '/', "09/02/99"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    FormatSettings settings;
    settings.ShortDateFormat = c.format;
    settings.DateSeparator = c.separator;
    settings.TwoDigitYearCenturyWindow = 0;
    EXPECT_EQ(DateToStr(EncodeDate(1999, 2, 9), settings), c.text);
    if (std::string(c.format).find("yyyy") != std::string::npos) {
      EXPECT_EQ(StrToDate(c.text, settings), EncodeDate(1999, 2, 9));
    }
  }
}

TEST(TextConversions, ReadingDates) {
  FormatSettings settings;
  settings.ShortDateFormat = "dd.MM.yyyy";
  settings.DateSeparator = '.';
  EXPECT_EQ(StrToDate(" 31.12.1999 ", settings), EncodeDate(1999, 12, 31));
  // The slash is accepted although the separator is a dot, and the format decides the order, so
  // this is 1 February.
  EXPECT_EQ(StrToDate("1/2/2003", settings), EncodeDate(2003, 2, 1));
  for (const char* bad : {"", "31.02.1999", "1.2.3.4", "ab.cd.efgh", "12..1999", "1.2.12345"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(StrToDate(bad, settings), EConvertError);
  }
  int this_year = 0, y = 0, m = 0, d = 0;
  DecodeDate(CurrentDate(), this_year, m, d);
  DecodeDate(StrToDate("31.12", settings), y, m, d);  // without a year: this year
  EXPECT_EQ(std::tie(y, m, d), std::make_tuple(this_year, 12, 31));
  // Two-digit years land in the hundred years that start 50 years ago.
  for (int back : {50, 49, 0, -49}) {
    SCOPED_TRACE(back);
    char text[16];
    std::snprintf(text, sizeof text, "1.1.%02d", (this_year - back) % 100);
    DecodeDate(StrToDate(text, settings), y, m, d);
    EXPECT_EQ(y, this_year - back);
  }
}

TEST(TextConversions, Numbers) {
  FormatSettings comma;
  comma.DecimalSeparator = ',';
  EXPECT_EQ(FloatToStr(3.25), "3.25");
  EXPECT_EQ(FloatToStr(3.25, comma), "3,25");
  // The sum is held as 0.30000000000000004; rounding to 15 significant digits hides the error.
  EXPECT_EQ(FloatToStr(0.1 + 0.2), "0.3");
  EXPECT_EQ(FloatToStr(-1e20), "-1.00000000000000E+20");
  EXPECT_EQ(StrToFloat(" 3,25 ", comma), 3.25);
  EXPECT_THROW(StrToFloat("3.25", comma), EConvertError);
  EXPECT_THROW(StrToFloat("1e999"), EConvertError);
  EXPECT_THROW(StrToFloat(""), EConvertError);
  EXPECT_EQ(StrToInt(" +42 "), 42);
  EXPECT_EQ(StrToInt("-7"), -7);
  for (const char* bad : {"", "4 2", "0x10", "12a", "99999999999999999999"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(StrToInt(bad), EConvertError);
  }
  try {
    StrToInt("12a");
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'12a' is not a valid integer value");
  }
}

TEST(Variant, TypesAndEquality) {
  EXPECT_TRUE(Variant().IsNull());
  EXPECT_EQ(Variant(true).Type(), VarType::Boolean);
  EXPECT_EQ(Variant(5).Type(), VarType::Integer);
  EXPECT_EQ(Variant(2.5).Type(), VarType::Float);
  // A character pointer converts to bool more readily than to a string class, so this guards
  // against text becoming a Boolean.
  EXPECT_EQ(Variant("x").Type(), VarType::String);
  EXPECT_EQ(Variant::FromDateTime(36585).Type(), VarType::Date);
  EXPECT_EQ(Variant(2), Variant(2.0));  // numbers compare by value
  EXPECT_FALSE(Variant(1) == Variant(true));
  EXPECT_FALSE(Variant::FromDateTime(5) == Variant(5.0));  // a date is no number
  EXPECT_FALSE(Variant("1") == Variant(1));
  EXPECT_EQ(Variant(), Variant());
  EXPECT_EQ(Variant::FromDateTime(5).AsDouble(), 5.0);
}

TEST(Stream, MemoryStreamReadsWritesAndSeeks) {
  TMemoryStream stream;
  stream.WriteString("hello world");
  EXPECT_EQ(stream.Size(), 11);
  EXPECT_EQ(stream.Position(), 11);
  stream.SetPosition(6);
  EXPECT_EQ(stream.ReadAll(), "world");
  EXPECT_EQ(stream.Seek(-5, soEnd), 6);
  stream.WriteString("there!");
  stream.SetPosition(0);
  EXPECT_EQ(stream.ReadAll(), "hello there!");
  char byte;
  EXPECT_EQ(stream.Read(&byte, 1), 0);         // at the end
  EXPECT_EQ(stream.Seek(-100, soCurrent), 0);  // never before the start
  // Position 14 lies two bytes past the end at 12, so the write fills bytes 12 and 13 with zero
  // and puts x at 14.
  stream.Seek(14, soBeginning);
  stream.WriteString("x");  // past the end: the gap is zero-filled
  EXPECT_EQ(stream.Size(), 15);
  EXPECT_EQ(stream.Bytes()[13], 0);
}

}  // namespace
}  // namespace sorvel
