/*
 * Checks the conversions between the three text forms of a date: the display text of the current
 * format code, the American month/day/year text and the eight-character stored text.
 * ToAmericanDate and ToDisplayDate rewrite their argument in place, while DateToDtos returns a new
 * text. All of them depend on the global format code, century flag and epoch, so each case sets
 * these through a DateSettingsScope before it converts.
 */
#include <gtest/gtest.h>

#include <string>

#include "dates/TimeDate.h"
#include "date_test_settings.h"

namespace sorvel {
namespace {

using test::DateSettingsScope;

TEST(DateTexts, DisplayPatternsOfEveryCode) {
  struct Case { uint8_t code; bool century; double day_number; const char* display; };
  // Day number 2450888 is 15 March 1998. With kNoDate the separators stay and the digits become
  // blanks, and that text reads back as kNoDate.
  const Case cases[] = {
      {0, false, 2451545, "01/01/00"},   {0, true, 2451545, "01/01/2000"},
      {1, false, 2451545, "00.01.01"},   {1, true, 2451545, "2000.01.01"},
      {2, false, 2451545, "01/01/00"},   {2, true, 2451545, "01/01/2000"},
      {3, false, 2450888, "15-03-98"},   {3, true, 2450888, "15-03-1998"},
      {5, false, 2450888, "15.03.98"},   {5, true, 1721426, "01.01.0001"},
      {0, true, 5373484, "12/31/9999"},  {1, false, kNoDate, "  .  .  "},
      {3, true, kNoDate, "  -  -    "},  {0, false, kNoDate, "  /  /  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << int(c.code) << " century " << c.century << " "
                                    << c.display);
    DateSettingsScope settings(c.code, c.century);
    EXPECT_EQ(DayNumberToDisplay(c.day_number), c.display);
    // Two-digit years read back through the epoch; the 1998 and 2000 cases are inside it.
    EXPECT_EQ(DisplayToDayNumber(c.display), c.day_number);
  }
}

TEST(DateTexts, EmptyTextOfEachCode) {
  struct Case { uint8_t code; const char* without_century; const char* with_century; };
  // The century adds two blanks where the year stands: in front for code 1, at the end for the
  // others.
  const Case cases[] = {
      {0, "  /  /  ", "  /  /    "}, {1, "  .  .  ", "    .  .  "}, {2, "  /  /  ", "  /  /    "},
      {3, "  -  -  ", "  -  -    "}, {5, "  .  .  ", "  .  .    "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.code));
    // The code in the settings stays 0 throughout, so the pattern must come from the argument;
    // only the century is taken from the settings.
    DateSettingsScope settings(0, false);
    EXPECT_EQ(EmptyDateText(c.code), c.without_century);
    date_settings.CenturyOn = true;
    EXPECT_EQ(EmptyDateText(c.code), c.with_century);
  }
}

// Two-digit years below the epoch's last two digits belong to the century after the epoch's.
TEST(DateTexts, EpochDecidesTheCentury) {
  // With 1954 the years 54 to 99 fall in the 1900s and 00 to 53 in the 2000s. Text that is no
  // number counts as 00.
  DateSettingsScope settings(0, true, 1954);
  EXPECT_EQ(CenturyOf("53"), 2000);
  EXPECT_EQ(CenturyOf("54"), 1900);
  EXPECT_EQ(CenturyOf("xx"), 2000);
  struct Case { const char* text; const char* american; };
  // A single digit is padded to two before the century is added, so 5 becomes 05 and then 2005.
  // Three digits are already past that point and only get a leading zero.
  const Case cases[] = {
      {"1/2/53", "01/02/2053"}, {"1/2/54", "01/02/1954"}, {"1/2/99", "01/02/1999"},
      {"1/2/00", "01/02/2000"}, {"1/2/2053", "01/02/2053"}, {"1/2/953", "01/02/0953"},
      {"1/2/5", "01/02/2005"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    ToAmericanDate(text);
    EXPECT_EQ(text, c.american);
  }
  EXPECT_EQ(CompleteYear("54"), "1954");
  // CompleteYear pads a lone digit straight to four places, unlike ToAmericanDate, which makes
  // 2005 out of 5.
  EXPECT_EQ(CompleteYear("7"), "0007");
  date_settings.CenturyOn = false;
  EXPECT_EQ(CompleteYear("54"), "54");
  // An epoch before the year 1000 still gives four-digit years.
  date_settings = {0, true, 150};
  // The epoch 150 ends in 50, so 49 lies below it and moves to the next century, 200 + 49, while
  // 50 stays at 100 + 50.
  EXPECT_EQ(CompleteYear("49"), "0249");
  EXPECT_EQ(CompleteYear("50"), "0150");
}

TEST(DateTexts, AmericanTextFromEachPattern) {
  // The text is a std::string rather than a char pointer so that the case with an embedded NUL
  // keeps the characters behind it.
  struct Case { uint8_t code; bool century; std::string text; const char* american; };
  const Case cases[] = {
      {0, false, "12/31/99", "12/31/99"},
      {1, false, "99.12.31", "12/31/99"},
      {1, true, "1999.12.31", "12/31/1999"},
      {2, false, "31/12/99", "12/31/99"},
      {3, false, "31-12-99", "12/31/99"},
      {5, false, " 1. 2.99 ", "02/01/99"},
      {5, false, "  .  .  ", "  /  /  "},
      {5, true, "  .  .  ", "  /  /    "},
      {5, false, "31.12", "12/31/00"},          // a missing part reads as zeros
      {2, false, "no date", "no date"},         // without a separator nothing changes
      {2, false, "1/2/3/4/5/6/7", "02/01/3/4/"},  // cut to 10, the rest is the year, cut to 4
      {0, false, "12/31/99 and more", "12/31/99 a"},
      {0, false, std::string("1/2\0/99", 7), "01/02/00"},  // a NUL ends the text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DateSettingsScope settings(c.code, c.century);
    std::string text = c.text;
    ToAmericanDate(text);
    EXPECT_EQ(text, c.american);
  }
}

TEST(DateTexts, DisplayTextFromAmerican) {
  struct Case { uint8_t code; bool century; const char* american; const char* display; };
  // The American text is always month first, so 1/2/2003 is 2 January and shows as 02/01/2003
  // under code 2. A two-digit year is completed when the century is on, and an empty text becomes
  // the empty date.
  const Case cases[] = {
      {0, false, "12/31/99", "12/31/99"},   {1, false, "12/31/99", "99.12.31"},
      {1, true, "12/31/99", "1999.12.31"},  {2, true, "1/2/2003", "02/01/2003"},
      {3, false, "12/31/99", "31-12-99"},   {5, false, "12/31/99", "31.12.99"},
      {5, true, "  /  /    ", "  .  .    "}, {3, false, "", "  -  -  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.american);
    DateSettingsScope settings(c.code, c.century);
    std::string text = c.american;
    ToDisplayDate(text);
    EXPECT_EQ(text, c.display);
  }
}

TEST(DateTexts, StoredTextFromDisplay) {
  struct Case { uint8_t code; bool century; const char* display; const char* stored; };
  // The stored year has four digits even when the display shows two: with the default epoch of
  // 1954, 53 is stored as 2053 and 54 as 1954.
  const Case cases[] = {
      {5, false, "01.02.53", "20530201"}, {5, false, "01.02.54", "19540201"},
      {1, true, "1998.03.15", "19980315"}, {0, false, "12/31/99", "19991231"},
      {5, false, "  .  .  ", "        "},  // the empty date is blanks, not "19" and blanks
      {0, true, "  /  /    ", "        "}, {0, false, "1/2/953", "09530102"},
      {0, false, "1234/5/6", "5/06124/"},  // nonsense stays nonsense, but 8 characters of it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display);
    DateSettingsScope settings(c.code, c.century);
    EXPECT_EQ(DateToDtos(c.display), c.stored);
  }
}

}  // namespace
}  // namespace sorvel
