// DateTime: the framework's two forms of a point in time.
//   TDateTime: days since 1899-12-30 as a double; the fraction is the time of day. Before that day
//     the whole part counts back and the fraction still counts forward from midnight, so
//     -1.25 is 1899-12-29 06:00.
//   TTimeStamp: Date, the day count since 0001-01-01 plus one (0001-01-01 is day 1), and Time,
//     milliseconds since midnight. A date field's value travels in this form's Date.
// Dates follow the Gregorian calendar back to the year 1.
#pragma once

#include <cstdint>

namespace sorvel {

using TDateTime = double;

struct TTimeStamp {
  int32_t Time = 0;  // milliseconds since midnight
  int32_t Date = 0;  // day count since 0001-01-01, plus one
};

inline constexpr int32_t kDateDelta = 693594;  // TTimeStamp.Date of 1899-12-30, TDateTime 0
inline constexpr int32_t kMSecsPerDay = 24 * 60 * 60 * 1000;
inline constexpr int kMinYear = 1;
inline constexpr int kMaxYear = 9999;

int DaysInMonth(int year, int month);
bool TryEncodeDate(int year, int month, int day, TDateTime& date);
TDateTime EncodeDate(int year, int month, int day);  // EConvertError for an impossible date
void DecodeDate(TDateTime date, int& year, int& month, int& day);

// EConvertError when the value lies outside the years 1 to 9999 or is not a number.
TTimeStamp DateTimeToTimeStamp(TDateTime value);
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);  // EConvertError for Date below 1

TDateTime CurrentDate();  // today at midnight, local time

}  // namespace sorvel
