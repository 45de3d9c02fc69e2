/*
 * Feeds random text to the date functions under each tested format code, with and without century,
 * and checks that the results keep to fixed bounds. One generator runs on through all the
 * settings, so changing the number of rounds also changes the texts that later settings see. Each
 * input goes through ValidateDate first and then, unvalidated, through the converters and the
 * functions that pick out parts and names.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "dates/TimeDate.h"
#include "date_test_settings.h"

namespace sorvel {
namespace {

using test::DateSettingsScope;

// Arbitrary bytes, and arbitrary mixes of the characters dates are made of.
std::string RandomText(std::mt19937& random) {
  using namespace std::string_literals;
  // The s suffix keeps the NUL as the seventeenth character; a string built from the plain literal
  // would end before it.
  static const std::string kDateCharacters = "0123456789/-. +\t\0"s;
  std::uniform_int_distribution<size_t> length(0, 300);
  std::uniform_int_distribution<int> byte(0, 255);
  const bool date_like = random() % 2 == 0;
  // One text in four may reach 300 characters; the others have 0 to 13, around the length of a
  // real date.
  std::string text(random() % 4 == 0 ? length(random) : length(random) % 14, ' ');
  for (char& c : text) {
    c = date_like ? kDateCharacters[random() % kDateCharacters.size()]
                  : static_cast<char>(byte(random));
  }
  return text;
}

TEST(DateGarbage, AnyTextConvertsWithinItsBounds) {
  std::mt19937 random(20240229);
  for (uint8_t code : test::kDateFormatCodes) {
    for (bool century : {false, true}) {
      DateSettingsScope settings(code, century);
      for (int round = 0; round < 4000; ++round) {
        const std::string input = RandomText(random);
        SCOPED_TRACE(testing::PrintToString(input));

        std::string text = input;
        if (ValidateDate(text)) {
          ASSERT_LE(text.size(), kDateTextLimit);
          // A validated date is already normal, and is stored as a date or as blanks.
          std::string again = text;
          ASSERT_TRUE(ValidateDate(again));
          ASSERT_EQ(again, text);
          const double day_number = DtosToDayNumber(DateToDtos(text));
          ASSERT_EQ(day_number, DisplayToDayNumber(text));
          if (day_number == kNoDate) {
            ASSERT_EQ(DateToDtos(text), "        ");
          }
        } else {
          ASSERT_EQ(text, input);
        }

        // ValidateDate may have rewritten text, so the conversions start again from the raw input.
        text = input;
        ToAmericanDate(text);
        ASSERT_LE(text.size(), kDateTextLimit);
        ToDisplayDate(text);
        ASSERT_LE(text.size(), kDateTextLimit);

        const double day_number = DtosToDayNumber(input);
        ASSERT_TRUE(day_number == kNoDate ||
                    (day_number >= kFirstDayNumber && day_number <= kLastDayNumber));
        ASSERT_EQ(DateToDtos(input).size(), kStoredDateLength);
        const double shown = DisplayToDayNumber(input);
        ASSERT_TRUE(shown == kNoDate || (shown >= kFirstDayNumber && shown <= kLastDayNumber));
        const int weekday = DayOfWeek(input);
        // The weekday stays within 1 to 7 even when the input holds no date.
        ASSERT_TRUE(weekday >= 1 && weekday <= 7);
        ASSERT_LE(CdowName(input).size(), 10u);
        ASSERT_EQ(CmonthName(input).size(), 9u);
        ASSERT_LE(MonthOf(input) + DayOf(input), 99 + 99);
        ASSERT_LE(YearOf(input), 9999);
      }
    }
  }
}

}  // namespace
}  // namespace sorvel
