// DateTime: calendar arithmetic and the conversions between the two forms.
#include "platform/data/DateTime.h"

#include <cmath>
#include <ctime>

#include "platform/data/DatabaseError.h"

namespace sorvel {
namespace {

// Days from 0001-01-01 (day 0) to the given Gregorian date.
int64_t DaysFromYearOne(int year, int month, int day) {
  const int64_t y = year - 1;
  int64_t days = y * 365 + y / 4 - y / 100 + y / 400;
  for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
  return days + day - 1;
}

TDateTime SerialOf(int64_t days_from_year_one) {
  return static_cast<TDateTime>(days_from_year_one + 1 - kDateDelta);
}

// Private to the framework: the date library of the core has its own IsLeapYear, and both live
// in one program.
bool LeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

}  // namespace

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& date) {
  if (year < kMinYear || year > kMaxYear || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month)) {
    return false;
  }
  date = SerialOf(DaysFromYearOne(year, month, day));
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime date = 0;
  if (!TryEncodeDate(year, month, day, date)) throw EConvertError(kTextDateEncode);
  return date;
}

void DecodeDate(TDateTime date, int& year, int& month, int& day) {
  const TTimeStamp stamp = DateTimeToTimeStamp(date);
  int64_t days = stamp.Date - 1;  // from 0001-01-01
  // Whole 400-, 100-, 4- and 1-year periods, then months.
  constexpr int64_t kDays400 = 146097, kDays100 = 36524, kDays4 = 1461;
  int64_t y = 400 * (days / kDays400);
  days %= kDays400;
  int64_t centuries = days / kDays100;
  if (centuries == 4) centuries = 3;  // the last day of a 400-year period
  y += 100 * centuries;
  days -= centuries * kDays100;
  y += 4 * (days / kDays4);
  days %= kDays4;
  int64_t years = days / 365;
  if (years == 4) years = 3;  // the last day of a leap period
  y += years;
  days -= years * 365;
  year = static_cast<int>(y + 1);
  month = 1;
  while (days >= DaysInMonth(year, month)) days -= DaysInMonth(year, month++);
  day = static_cast<int>(days + 1);
}

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
  constexpr double kFirst = 1 - kDateDelta;   // 0001-01-01
  constexpr double kLast = 2958465.99999999;  // 9999-12-31, the last moment
  if (!(value >= kFirst - 0.99999999 && value <= kLast)) throw EConvertError(kTextDateRange);
  const double whole = std::trunc(value);
  TTimeStamp stamp;
  stamp.Date = static_cast<int32_t>(whole) + kDateDelta;
  stamp.Time = static_cast<int32_t>(std::llround(std::fabs(value - whole) * kMSecsPerDay));
  if (stamp.Time >= kMSecsPerDay) stamp.Time = kMSecsPerDay - 1;
  if (stamp.Date < 1) throw EConvertError(kTextDateRange);
  return stamp;
}

TDateTime TimeStampToDateTime(const TTimeStamp& stamp) {
  if (stamp.Date < 1 || stamp.Time < 0 || stamp.Time >= kMSecsPerDay) {
    throw EConvertError(kTextDateRange);
  }
  const double days = static_cast<double>(stamp.Date - kDateDelta);
  const double fraction = static_cast<double>(stamp.Time) / kMSecsPerDay;
  return days < 0 ? days - fraction : days + fraction;
}

TDateTime CurrentDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

}  // namespace sorvel
